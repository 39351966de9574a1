// The engine's part of opening a definition into the desktop: bring the catalog up to date
// with the source drives, select, total, and measure how fast this machine logs.
//
//   double time_factor = 0;
//   bool ok = qv::catalog::PrepareOpenedDefinition(*set, &time_factor,
//                                                  [&] { tree->RebuildLines(); });
//
// Order of what the application receives: for every directory read "Now logging <path>"
// (cmShowMessage with a text) and cmRefreshGadgets; after each drive an empty cmShowMessage
// and cmRefreshGadgets; then cmShowMessage with the number 7098; then, after the selection,
// the pending marks and the totals, cmShowMessage with three blanks. The rebuild callback
// runs last, inside the measured time.
#pragma once

#include <cstdint>
#include <functional>

#include "catalog/backup_set.h"

namespace qv::catalog {

// The largest TimeFactor, and the one used when nothing could be measured: 3 / 2^20.
constexpr double kMaxTimeFactor = 2.86102294921875e-06;

// TimeFactor from the time logging took (hundredths of a second; 0 counts as 1) and the
// number of catalogued files: elapsed × 6 ÷ files ÷ 2^20, at most kMaxTimeFactor; zero
// files or a zero result give kMaxTimeFactor.
double ComputeTimeFactor(int64_t elapsed_hundredths, int32_t files);

// Makes `set` current, reconciles its drives, logs every source drive, shows 7098, applies
// the selection, sets every eligible file pending, recomputes the totals, clears the banner,
// runs `rebuild_view` (may be empty) and stores the measured TimeFactor. AbortFlag set while
// the drives are read (the user cancelled) stops the reading at the next directory and is
// still set on return. False when memory
// ran low on the way (the caller raises its out-of-memory report); what was read stays.
bool PrepareOpenedDefinition(BackupSet& set, double* time_factor,
                             const std::function<void()>& rebuild_view = {});

// The same for a definition that is open already (a reading of the drives on request, or
// before a backup): what the user set by hand since it was opened — marks, backup, exclusion,
// discard and restore states of files and directories — survives the reading wherever the
// file is as it was (same time, attributes and size). A file changed or added on disk is
// taken as the reading finds it (pending); a file gone keeps what the reading gives it.
bool RereadOpenDefinition(BackupSet& set, double* time_factor,
                          const std::function<void()>& rebuild_view = {});

}  // namespace qv::catalog
