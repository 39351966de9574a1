// The job frames: what the desktop does around the backup run and the restore run. Every
// step is here except opening and drawing the status window, which the caller's hooks do.
//
//   qv::jobs::JobResult r = qv::jobs::BackupJob(set, {open_status, close_status});
//
// Messages, tones and boxes go through App() and the error log, never to a screen.
#pragma once

#include <cstdint>
#include <functional>

#include "catalog/backup_set.h"
#include "volume/run_context.h"

namespace qv::jobs {

enum class JobResult { kCompleted, kCancelled };  // kCancelled: AbortFlag was set

// The desktop's side of a job's status window; empty functions when there is no screen.
struct StatusWindowHooks {
  std::function<void()> open;   // open the job's status window and make it current
  std::function<void()> close;  // restore the desktop state and close the window
  // The job's checkpoints (a backup's, at a change of disk and at its end): write the
  // definition as the catalog stands. The front end knows the file and how to tell of a
  // failure; none: nothing is saved.
  std::function<void()> save;
};

// The program-wide values the jobs share with the desktop (ElapsedSeconds, TimeFactor,
// CopyDefinitionOnClose) are program state: base/program_state.h.

// Message numbers of the completion boxes.
constexpr uint16_t kMsgBackupComplete = 7082;
constexpr uint16_t kMsgRestoreComplete = 7083;
// A restore that ran to its end but could not restore every file whole (the count); what
// follows it when the log window lists them; that list's heading.
constexpr uint16_t kMsgRestoreIncomplete = 7184;
constexpr uint16_t kMsgListedInLogWindow = 7231;
constexpr uint16_t kMsgNotRestoredHeading = 7232;
// Follows the name of a file asked for whose every version is incomplete.
constexpr uint16_t kMsgNoWholeBackup = 7307;
// A backup that ran to its end with files it could not read (the count); the list's heading.
constexpr uint16_t kMsgBackupIncomplete = 7233;
constexpr uint16_t kMsgNotBackedUpHeading = 7234;

// The run of the backup or restore job in progress, for what the status windows show of it
// (the file being read, the restore's target); nullptr between jobs. A job publishes its run
// with a ScopedRunInProgress for as long as it works.
const volume::RunContext* RunInProgress();
class ScopedRunInProgress {
 public:
  explicit ScopedRunInProgress(const volume::RunContext& run);
  ~ScopedRunInProgress();
  ScopedRunInProgress(const ScopedRunInProgress&) = delete;
  ScopedRunInProgress& operator=(const ScopedRunInProgress&) = delete;

 private:
  const volume::RunContext* previous_;
};

// Advances the generation when due, estimates, runs the backup and reports completion
// (done tone, box 7082); a run that left anything of the tree out ends the box with the
// counts by reason (catalog/left_out.h), which the log window also gets when it is open.
// The set becomes the current set. The current directory of the default drive is the same
// afterwards as before. The job saves the definition (cmSave to
// the application) at each checkpoint of the run, and at its end when the current volume's
// free list was behind.
JobResult BackupJob(catalog::BackupSet& set, const StatusWindowHooks& hooks = {});
// Writes back every version marked for restore and reports completion: box 7083, or an
// error box 7184 with the number of files that could not be restored whole or are still
// marked (their blocks on a disk given up, or on none the set has), which names each of
// them: in the log window when the application lists them there (cm::kJobEndList), else
// in the box, a name a line. The generation is left alone. The second form runs in the caller's
// context, whose restore tally stays to be read afterwards.
JobResult RestoreJob(catalog::BackupSet& set, const StatusWindowHooks& hooks = {});
JobResult RestoreJob(volume::RunContext& run, const StatusWindowHooks& hooks = {});

}  // namespace qv::jobs
