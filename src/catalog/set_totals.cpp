#include "catalog/set_totals.h"

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"

namespace qv::catalog {

namespace {

using O = SetStatistics;

void Move(SetStatistics& s, size_t files, size_t bytes, int sign, int64_t size) {
  s.Add(files, sign);
  s.Add(bytes, int64_t{sign} * size);
}

// The versions ComputeStatistics counts: the newest of its file (the last in the file's
// list), marked.
bool Counted(const FileVersion& v) { return v.Next() == nullptr && v.IsMarked(); }

// In the pending figures: pending, or incomplete (the next run writes it again; see the
// header).
bool InPending(char state) { return state == '+' || state == 'i'; }

void CountBackupState(SetStatistics& s, const FileVersion& v) {
  const char before = v.previous_backup_state;
  const int pending = int{InPending(v.status.backup_state)} - int{InPending(before)};
  if (pending != 0) Move(s, O::kPendingFiles, O::kPendingBytes, pending, CatalogSize(v));
  if (before == 'b') {
    Move(s, O::kBackedUpFiles, O::kCopiedBytes, -1, BackedUpSize(v));
    s.Add(O::kStoredBytes, -int64_t{v.backup_info.stored_size});
  }
}

}  // namespace

void CountVersionChange(SetStatistics& s, const FileVersion& v, VersionChange change) {
  // Every version marked for restore is restored, an older one too: the restore figures
  // count them all.
  if (change == VersionChange::kRestoreMark) {
    Move(s, O::kRestoreFiles, O::kRestoreBytes, v.IsRestoreMarked() ? 1 : -1, CatalogSize(v));
    return;
  }
  if (change == VersionChange::kScratched && v.IsRestoreMarked())
    Move(s, O::kRestoreFiles, O::kRestoreBytes, -1, CatalogSize(v));
  if (!Counted(v)) return;
  switch (change) {
    case VersionChange::kBackupState:
      CountBackupState(s, v);
      break;
    case VersionChange::kRestoreMark:
      break;
    case VersionChange::kExclusion:
      Move(s, O::kExcludedFiles, O::kExcludedBytes, v.IsExcluded() ? 1 : -1, BackedUpSize(v));
      break;
    case VersionChange::kScratched:
      // Nothing of it can be restored any more (the next full count finds it incomplete).
      if (v.IsBackedUp()) Move(s, O::kBackedUpFiles, O::kCopiedBytes, -1, BackedUpSize(v));
      if (v.IsExcluded()) Move(s, O::kExcludedFiles, O::kExcludedBytes, -1, BackedUpSize(v));
      break;
    case VersionChange::kSuperseded:
      // Its figures leave with it; the new version brings its own through its setters.
      if (InPending(v.status.backup_state))
        Move(s, O::kPendingFiles, O::kPendingBytes, -1, CatalogSize(v));
      if (v.IsBackedUp()) {
        Move(s, O::kBackedUpFiles, O::kCopiedBytes, -1, BackedUpSize(v));
        s.Add(O::kStoredBytes, -int64_t{v.backup_info.stored_size});
      }
      if (v.IsExcluded()) Move(s, O::kExcludedFiles, O::kExcludedBytes, -1, BackedUpSize(v));
      break;
  }
}

void CountInCurrentSet(const FileVersion& version, VersionChange change) {
  if (TotalsPaused() != 0) return;
  if (BackupSet* set = CurrentSet()) CountVersionChange(set->statistics, version, change);
}

PauseCounting::PauseCounting() { ++TotalsPaused(); }
PauseCounting::~PauseCounting() { --TotalsPaused(); }

}  // namespace qv::catalog
