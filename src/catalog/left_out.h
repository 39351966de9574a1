// What a backup's selection left out of the tree, by reason: the end of every backup tells
// the counts (jobs/job_frame.h) and qvtool's --list names the entries, so that nothing is
// left out in silence.
//
//   qv::catalog::LeftOut left = qv::catalog::CountLeftOut(set);
//   std::string lines = qv::catalog::LeftOutLines(left);   // empty: nothing was left out
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "catalog/backup_set.h"

namespace qv::catalog {

struct LeftOut {
  enum Reason : uint8_t {
    kHidden,          // a name starting with "." while hidden files are off
    kEmpty,           // an empty file while empty files are not marked
    kExcludedByMask,  // an exclusion mask (the set's or a directory's) leaves it out
    kNotFile,         // a device, pipe or socket: never read (links are told apart, DRL005)
    kHostRule,        // refused by a rule of this host (DRL001, DRL002)
  };
  static constexpr size_t kReasons = 5;

  std::array<int32_t, kReasons> counts{};
  // The catalog's files in catalog order, then the reading's entries in the order read:
  // DOS paths (a refused name holding U+F05C by its host path).
  std::vector<std::pair<std::string, Reason>> paths;

  int32_t Count(Reason reason) const { return counts[reason]; }
  int32_t Total() const;
  void Add(std::string path, Reason reason) {
    ++counts[reason];
    paths.emplace_back(std::move(path), reason);
  }
};

// Walks the set as the selection stands (after the backup: its marks and states are the
// ones the run used) and takes what the last reading of the drives passed over or refused
// (set.unlisted). A file counts once: the exclusion mask before the hidden attribute; a file
// untagged by hand is the user's own choice and not counted, nor is a file whose newest
// version is backed up.
LeftOut CountLeftOut(const BackupSet& set);

// Text 7271, then one line (7272 to 7276) per reason that left anything out, each after a
// line break; empty when nothing was left out.
std::string LeftOutLines(const LeftOut& left);

// The heading and the line of each reason, for callers that lay the lines out themselves.
constexpr uint16_t kMsgLeftOutHeading = 7271;
constexpr uint16_t kMsgLeftOutReason = 7272;  // + the reason
std::string LeftOutReasonLine(LeftOut::Reason reason, int32_t count);

}  // namespace qv::catalog
