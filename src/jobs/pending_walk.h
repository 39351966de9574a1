// The backup run's order over a set's catalog: drives in order, each directory's entries in
// order, a subdirectory's entries where its link stands. The run and its read-ahead each
// walk it, so that the read-ahead reads the files the run asks for next.
//
//   PendingWalk walk(set);
//   while (catalog::FileEntry* file = walk.Next()) ...   // its newest version is pending
#pragma once

#include <cstdint>
#include <vector>

#include "catalog/backup_set.h"
#include "catalog/entries.h"

namespace qv::jobs {

class PendingWalk {
 public:
  explicit PendingWalk(catalog::BackupSet& set) : set_(set) {}

  // The next file whose newest version is pending when the walk reaches it; nullptr at the
  // end. The walk has moved past the file before handing it out, so that the file may gain
  // versions (a requeue) without disturbing it.
  catalog::FileEntry* Next();
  // The directory of the file Next handed out last (nullptr before the first).
  catalog::DirectoryEntry* directory() const { return directory_; }

 private:
  catalog::BackupSet& set_;
  // Per level, the entry to look at next (nullptr: level done), and the level's directory.
  std::vector<catalog::ListNode*> levels_;
  std::vector<catalog::DirectoryEntry*> directories_;
  catalog::DirectoryEntry* directory_ = nullptr;
  int32_t next_drive_ = 0;
};

}  // namespace qv::jobs
