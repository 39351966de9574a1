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
      levels_.push_back(set_.DriveAt(next_drive_++)->root().First());
      continue;
    }
    ListNode* node = levels_.back();
    if (node == nullptr) {
      levels_.pop_back();
      if (!levels_.empty()) levels_.back() = levels_.back()->Next();
      continue;
    }
    auto* entry = static_cast<CatalogEntry*>(node);
    if (entry->IsLink()) {
      levels_.push_back(static_cast<SubdirLink*>(entry)->directory().First());
      continue;
    }
    levels_.back() = node->Next();
    auto* file = static_cast<FileEntry*>(entry);
    if (file->Newest() != nullptr && file->IsPending()) return file;
  }
}

}  // namespace qv::jobs
