#include "jobs/job_frame.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "catalog/left_out.h"
#include "catalog/open_definition.h"
#include "errors/error_log.h"
#include "host/host.h"
#include "host/visible_text.h"
#include "jobs/backup_run.h"
#include "volume/volume_ops.h"

namespace qv::jobs {

using catalog::BackupSet;
using catalog::SetStatistics;

namespace {

// The current directory of the default drive ("C:\WORK"); empty when it cannot be read.
std::string RememberDirectory() {
  std::string directory;
  if (!Ok(CurrentHost().GetCurrentDir(0, &directory))) directory.clear();
  return directory;
}

void RestoreDirectory(const std::string& directory) {
  // A directory removed meanwhile cannot become current again; the drive's current
  // directory then stays where the run left it.
  if (!directory.empty()) CurrentHost().ChangeDir(directory);
}

void MakeCurrent(BackupSet& set) {
  SetCurrentSet(&set);
  set.volumes().set_volume_number_ref(set.statistics.data() + SetStatistics::kVolumeNumber);
  set.volumes().SetVolumeNumber(0);
}

void OpenStatus(const StatusWindowHooks& hooks) {
  if (hooks.open) hooks.open();
}

void CloseStatus(const StatusWindowHooks& hooks) {
  if (hooks.close) hooks.close();
}

// After the engine's run: no volume is in use. A volume still open is closed first, so its
// free list reaches the medium.
void LeaveVolumes(BackupSet& set) {
  volume::VolumeSet& volumes = set.volumes();
  volumes.SetVolumeNumber(0);
  if (volumes.current != nullptr && volumes.current->is_open()) volume::Close(*volumes.current);
  volumes.current = nullptr;
}

// The targets of the versions still marked for restore below `directory`.
void RestoreMarkedBelow(const BackupSet& set, const catalog::DirectoryEntry& directory,
                        std::vector<std::string>* targets) {
  for (int32_t i = 0, n = directory.Count(); i < n; ++i) {
    const catalog::CatalogEntry* entry = directory.EntryAt(i);
    if (entry == nullptr) continue;
    if (entry->IsLink()) {
      RestoreMarkedBelow(set, static_cast<const catalog::SubdirLink*>(entry)->directory(), targets);
      continue;
    }
    const auto* file = static_cast<const catalog::FileEntry*>(entry);
    for (const catalog::ListNode* p = file->versions().First(); p != nullptr; p = p->Next()) {
      const auto* version = static_cast<const catalog::FileVersion*>(p);
      if (version->IsRestoreMarked()) targets->push_back(volume::RestoreTarget(set, *version));
    }
  }
}

// The closing box of a job that could not do all it was asked: `message` with the number of
// names, and the names themselves, listed in the log window when the application can, else
// in the box, each on a line of its own.
// `after` (may be empty) ends the box after an empty line.
void ReportNamed(uint16_t message, uint16_t heading, const std::vector<std::string>& names,
                 const std::string& after = {}) {
  SoundTone(Tone::kDone);
  const FormatValue values[] = {FormatValue::Number(static_cast<int64_t>(names.size()))};
  std::string text = ProgramStrings().Format(message, values);
  const JobEndList list{ProgramStrings().Get(heading), names};
  if (App().DeliverCommand(cm::kJobEndList, EventInfo::Object(&list))) {
    text += ProgramStrings().Get(kMsgListedInLogWindow);
  } else {
    // A name's own line breaks would split it over the box's lines: shown as stand-ins.
    for (const std::string& name : names) text += "\n" + VisibleText(name);
  }
  if (!after.empty()) text += "\n\n" + after;
  App().MessageBox(text, MessageKind::kError, buttons::kOk);
}

void ReportCompletion(uint16_t message, const std::string& after = {}) {
  SoundTone(Tone::kDone);
  std::string text = ProgramStrings().Get(message);
  if (!after.empty()) text += "\n\n" + after;
  App().MessageBox(text, MessageKind::kConfirmation, buttons::kOk);
}

}  // namespace

const volume::RunContext* RunInProgress() { return RunningJob(); }

ScopedRunInProgress::ScopedRunInProgress(const volume::RunContext& run) : previous_(RunningJob()) {
  RunningJob() = &run;
}

ScopedRunInProgress::~ScopedRunInProgress() { RunningJob() = previous_; }

JobResult BackupJob(BackupSet& set, const StatusWindowHooks& hooks) {
  BackupContext run(set);
  run.job = volume::RunJob::kBackup;
  run.checkpoint = hooks.save;
  const ScopedRunInProgress shown(run);
  AbortFlag() = false;
  ElapsedSeconds() = 0;
  const std::string directory = RememberDirectory();
  if (set.advance_generation) {
    ++set.generation;
    set.advance_generation = false;
  }
  SetStatistics& s = set.statistics;
  EstimateVolumes(set, &run.store_measure);
  run.ClearCurrentFilePath();
  MakeCurrent(set);
  OpenStatus(hooks);
  // The time is told once the run has measured its throughput (backup_run.cpp).
  s.SetLong(SetStatistics::kEstimatedSeconds, 0);
  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&s));

  set.volumes().SetVolumeNumber(0);
  RunBackup(run);
  LeaveVolumes(set);

  const bool completed = !AbortFlag();
  if (completed) {
    // The disks the run needed are the disks it wrote.
    s.SetLong(SetStatistics::kEstimatedVolumes, s.Long(SetStatistics::kVolumeCount));
    App().Broadcast(cm::kStatusRecord, EventInfo::Object(&s));
    CopyDefinitionOnClose() = true;
    set.advance_generation = true;
    App().Broadcast(cm::kSetChanged, EventInfo::Object(&s), BroadcastTarget::kDesktop);
    // What the selection left out, by reason: nothing is left out in silence. The log window,
    // when open, keeps the lines after the box is gone.
    const std::string left_out = catalog::LeftOutLines(catalog::CountLeftOut(set));
    if (!left_out.empty()) ShowInLogWindow(left_out);
    // Never "complete" over files that could not be read.
    if (!run.not_backed_up.empty())
      ReportNamed(kMsgBackupIncomplete, kMsgNotBackedUpHeading, run.not_backed_up, left_out);
    else
      ReportCompletion(kMsgBackupComplete, left_out);
  }
  CloseStatus(hooks);
  RestoreDirectory(directory);
  return completed ? JobResult::kCompleted : JobResult::kCancelled;
}

JobResult RestoreJob(BackupSet& set, const StatusWindowHooks& hooks) {
  volume::RunContext run(set);
  return RestoreJob(run, hooks);
}

JobResult RestoreJob(volume::RunContext& run, const StatusWindowHooks& hooks) {
  BackupSet& set = run.set();
  const ScopedRunInProgress shown(run);
  AbortFlag() = false;
  ElapsedSeconds() = 0;
  const std::string directory = RememberDirectory();
  SetStatistics& s = set.statistics;
  run.ClearCurrentFilePath();
  MakeCurrent(set);
  OpenStatus(hooks);
  // The time is told once the run has measured its throughput (restore.cpp).
  s.SetLong(SetStatistics::kEstimatedSeconds, 0);
  App().Broadcast(cm::kStatusRecord, EventInfo::Object(&s));

  volume::RunRestore(run);
  LeaveVolumes(set);

  const bool completed = !AbortFlag();
  if (completed) {
    App().Broadcast(cm::kStatusRecord, EventInfo::Object(&s));
    App().Broadcast(cm::kSetChanged, EventInfo::Object(&s), BroadcastTarget::kDesktop);
    CopyDefinitionOnClose() = true;
    // Files that were not restored whole, and files still marked: their blocks lie on a disk
    // given up, or on none the set has.
    std::vector<std::string> failed = run.not_restored;
    for (const std::string& path : run.not_restorable)
      failed.push_back(path + ProgramStrings().Get(kMsgNoWholeBackup));
    for (int32_t i = 0; i < set.DriveCount(); ++i)
      if (const catalog::DriveEntry* drive = set.DriveAt(i))
        RestoreMarkedBelow(set, drive->root(), &failed);
    if (!failed.empty()) {
      // Never "complete" over files that were not restored whole.
      ReportNamed(kMsgRestoreIncomplete, kMsgNotRestoredHeading, failed);
    } else {
      ReportCompletion(kMsgRestoreComplete);
    }
  }
  CloseStatus(hooks);
  RestoreDirectory(directory);
  return completed ? JobResult::kCompleted : JobResult::kCancelled;
}

}  // namespace qv::jobs
