// The set's totals (SetStatistics) kept right as its versions change, so that every front
// end reads the same figures and none counts anything itself.
//
// ComputeStatistics counts each file once, by its newest version, and only when that
// version is marked; the restore figures alone count every version marked for restore (an
// older version is restored as well). A change applied here agrees with it: a change of
// any other version moves no figure but the restore figures. Two figures follow the backup run's own bookkeeping:
//   - An incomplete version stays in (or enters) the pending figures: the run sets the
//     version it is writing incomplete without a setter, and the pending bytes give the
//     run's progress (bytes done = run-start pending bytes - pending bytes) by whole files;
//     one left incomplete is queued again. A full count leaves incomplete versions out, so
//     the two agree again once the version is backed up or superseded.
//   - The run adds the backed-up figures itself once the version's stored size is known;
//     becoming backed up here only leaves the pending figures.
#pragma once

#include "catalog/blocks.h"

namespace qv::catalog {

class FileVersion;

enum class VersionChange {
  kBackupState,  // SetBackupState; the state before is previous_backup_state
  kRestoreMark,  // SetRestoreMark, after an actual change
  kExclusion,    // SetExclusion, after an actual change
  kScratched,    // the version's last blocks were reclaimed from the media
  kSuperseded,   // a newer version is about to be appended to the version's file
};

// Applies to `statistics` the change `version` has just had. Byte figures: pending and
// restore bytes are the file's size, excluded and copied bytes its backed-up size.
void CountVersionChange(SetStatistics& statistics, const FileVersion& version,
                        VersionChange change);

// CountVersionChange on the current set's statistics (CurrentSet()); nothing when there is
// none. The version's setters call this.
void CountInCurrentSet(const FileVersion& version, VersionChange change);

// While one lives, CountInCurrentSet counts nothing: for changes made by a full count
// itself, which has counted the version already.
class PauseCounting {
 public:
  PauseCounting();
  ~PauseCounting();
  PauseCounting(const PauseCounting&) = delete;
  PauseCounting& operator=(const PauseCounting&) = delete;
};

}  // namespace qv::catalog
