/*
 * Walks the catalog depth first with an explicit stack: levels_ holds each open directory's next
 * node and directories_ that directory, pushed and popped together; when the stack empties, the
 * next drive's root is pushed.
 */
#include "jobs/pending_walk.h"

namespace qv::jobs {

using catalog::CatalogEntry;
using catalog::FileEntry;
using catalog::ListNode;
using catalog::SubdirLink;

FileEntry* PendingWalk::Next() {
  for (;;) {
    if (levels_.empty()) {
      if (next_drive_ >= set_.DriveCount()) return nullptr;
      catalog::DirectoryEntry& root = set_.DriveAt(next_drive_++)->root();
      levels_.push_back(root.First());
      directories_.push_back(&root);
      continue;
    }
    ListNode* node = levels_.back();
    if (node == nullptr) {
      levels_.pop_back();
      directories_.pop_back();
      // The parent's cursor still stands on the link that opened this level, so it moves past the
      // link only now.
      if (!levels_.empty()) levels_.back() = levels_.back()->Next();
      continue;
    }
    auto* entry = static_cast<CatalogEntry*>(node);
    // A link is entered without advancing its own level.
    if (entry->IsLink()) {
      catalog::DirectoryEntry& dir = static_cast<SubdirLink*>(entry)->directory();
      levels_.push_back(dir.First());
      directories_.push_back(&dir);
      continue;
    }
    levels_.back() = node->Next();
    auto* file = static_cast<FileEntry*>(entry);
    if (file->Newest() != nullptr && file->IsPending()) {
      directory_ = directories_.back();
      return file;
    }
  }
}

}  // namespace qv::jobs
