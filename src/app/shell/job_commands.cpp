// The jobs as the desktop starts them: backup, restore, the restore directory, rebuild,
// integrity check, giving up a disk, and the launch bar's two sequences. The work is the
// engine's (jobs/); here are the status windows made current while it runs, the dialogs,
// and the window brought up to date afterwards.
#include <array>
#include <string>
#include <utility>

#include "app/jobs/job_dialogs.h"
#include "app/jobs/status_dialogs.h"
#include "app/jobs/status_views.h"
#include "app/settings/option_dialogs.h"
#include "app/shell/backup_app.h"
#include "app/shell/commands.h"
#include "app/shell/desktop_link.h"
#include "app/views/backup_set_window.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "framework/ui/chdir_dialog.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/msgbox.h"
#include "host/host.h"
#include "host/visible_text.h"
#include "jobs/job_frame.h"
#include "jobs/media_jobs.h"

namespace qv::app {

using namespace qv::ui;

namespace {

constexpr uint16_t hcRestoreDirectory = 2114;
// A backup's saves of the definition that failed for one cause (how many, the cause).
constexpr uint16_t kMsgSaveFailedTimes = 7306;

}  // namespace

jobs::StatusWindowHooks BackupApp::JobWindowHooks(StatusOpener open) {
  jobs::StatusWindowHooks hooks;
  hooks.open = [this, open] {
    job_window_ = {};
    if (!desktop) return;
    Dialog* window = open(resources_, *desktop);
    if (!window) return;
    // The window takes the keys while the job runs; what was current before comes back.
    job_window_.window = window;
    job_window_.options = window->options;
    job_window_.previous = desktop->Current() == window ? nullptr : desktop->Current();
    job_window_.commands = View::GetCommands();
    window->options |= ofSelectable | ofValidate;
    window->Select();
    link_->ResetPumpTimer();
    link_->Pump(true);
  };
  hooks.close = [this] {
    // A job the user stopped says so before its window goes: the window shows how far it
    // got.
    auto* job = dynamic_cast<CancellableStatusDialog*>(job_window_.window);
    if (job && StatusSlot() == job && job->StopConfirmed()) {
      const std::array<FormatValue, 1> values = {FormatValue::Text(JobName(*job))};
      SoundTone(Tone::kDone);
      MessageBox(ProgramStrings().Format(kMsgJobStopped, values), mfInformation | mfOKButton);
    }
    CloseJobWindow();
  };
  return hooks;
}

void BackupApp::CloseJobWindow() {
  if (job_window_.window && StatusSlot() == job_window_.window) {
    job_window_.window->SetState(sfModal, false);
    job_window_.window->options = job_window_.options;
    CloseStatusWindow();
    View::SetCommands(job_window_.commands);
    if (job_window_.previous && window_ && job_window_.previous == window_) window_->Select();
  }
  job_window_ = {};
}

void BackupApp::AfterJob() {
  catalog::BackupSet* set = Set();
  if (!set || !window_) return;
  // The panels show the catalog as the job left it.
  set->ComputeStatistics();
  Message(this, evBroadcast, cm::kSetChanged, &set->statistics);
  window_->DrawView();
  RefreshMenuTexts();
  RedrawAll();
}

void BackupApp::BackupCommand(bool read_first) {
  catalog::BackupSet* set = Set();
  if (!set) return;
  std::unique_ptr<HostLock> media_lock;
  if (!LockMediaForJob(set->dest_drive, &media_lock)) return;
  // What is backed up is the disk as it is now, not as it was when the definition was
  // read: files changed or added since are found. Esc while the drives are read cancels
  // the backup too (the window shows what was read).
  if (read_first) {
    if (!OpenDefinitionIntoDesktop(Reading::kBeforeBackup)) return;
    set = Set();
    if (!set) return;
  }
  jobs::StatusWindowHooks hooks = JobWindowHooks(OpenBackupStatus);
  hooks.save = [this] { SaveDefinition(); };
  job_save_failures_ = {};
  job_save_failures_.counting = true;
  jobs::BackupJob(*set, hooks);
  // What was written is in the catalog: a cancelled run keeps the blocks it wrote.
  if (set->modified) SaveDefinition();
  const JobSaveFailures failures = std::exchange(job_save_failures_, {});
  if (failures.repeats > 0) {
    const std::array<FormatValue, 2> values = {FormatValue::Number(failures.repeats + 1),
                                               FormatValue::Text(VisibleText(failures.shown))};
    SoundTone(Tone::kError);
    MessageBox(ProgramStrings().Format(kMsgSaveFailedTimes, values), mfError | mfOKButton);
  }
  AfterJob();
}

void BackupApp::RestoreCommand() {
  catalog::BackupSet* set = Set();
  if (!set) return;
  jobs::RestoreJob(*set, JobWindowHooks(OpenRestoreStatus));
  AfterJob();
}

void BackupApp::ChooseRestoreDirectory() {
  catalog::BackupSet* set = Set();
  if (!set) return;
  Host& host = CurrentHost();
  std::string remembered;
  if (!Ok(host.GetCurrentDir(0, &remembered))) remembered.clear();
  if (!set->restore_to.empty()) host.ChangeDir(set->restore_to);
  auto dialog = std::make_unique<ChDirDialog>(cdHelpButton | cdClearButton, 0);
  dialog->helpCtx = hcRestoreDirectory;
  dialog->options |= ofCentered;
  const uint16_t answer = ExecuteDialog(*dialog, nullptr);
  if (answer == cmOK) {
    std::string chosen;
    if (Ok(host.GetCurrentDir(0, &chosen))) {
      while (!chosen.empty() && chosen.back() == '\\') chosen.pop_back();
      set->restore_to = chosen;
      set->modified = true;
    }
  } else if (answer == cmDirClear) {
    set->restore_to.clear();
    set->modified = true;
  }
  if (!remembered.empty()) host.ChangeDir(remembered);
  RefreshMenuTexts();
}

void BackupApp::RebuildCommand() {
  if (!CloseDefinition()) return;
  ++WindowCounter();
  if (!NewDefinitionWindow(kDefaultDefinitionName, " ")) return;
  CopyDefinitionOnClose() = false;
  OpenDefinitionIntoDesktop();
  catalog::BackupSet* set = Set();
  if (!set || !window_) return;
  if (std::optional<jobs::RebuildRequest> request = RunRebuildDialog(*this)) {
    DosPath path;
    if (!request->name.empty() && Ok(CurrentHost().ResolvePath(request->name + ".BDF", &path))) {
      if (!SetDefinitionFileName(path.ToString())) return;
      set->modified = true;
    }
    jobs::RebuildJob(*set, *request, JobWindowHooks(OpenRebuildStatus), [this] {
      if (window_) {
        window_->RebuildLines();
        window_->DrawView();
      }
      link_->Pump(true);
    });
    // The tree and the list start afresh on the rebuilt catalog.
    window_->ResetViews();
    set->ComputeStatistics();
    window_->RebuildLines();
    AfterJob();
  }
  SaveDefinition();
  CopyDefinitionOnClose() = true;
}

void BackupApp::IntegrityCommand() {
  catalog::BackupSet* set = Set();
  if (!set) return;
  const int disk = RunDiskNumberDialog(*this, DiskDialogKind::kIntegrity, set->volumes().Count());
  if (disk == 0) return;
  jobs::IntegrityJob(*set, disk, nullptr, JobWindowHooks(OpenIntegrityStatus));
  if (set->modified) {
    // Damaged blocks made their versions incomplete: the next backup takes those files.
    set->RequeueAllIncomplete();
    set->ComputeStatistics();
  }
  AfterJob();
}

void BackupApp::ReuseDiskCommand() {
  catalog::BackupSet* set = Set();
  if (!set) return;
  const int disk = RunDiskNumberDialog(*this, DiskDialogKind::kReuse, set->volumes().Count());
  if (disk == 0) return;
  std::unique_ptr<HostLock> media_lock;
  if (!LockMediaForJob(set->dest_drive, &media_lock)) return;
  jobs::ReuseDiskJob(*set, disk);
  set->ComputeStatistics();
  AfterJob();
}

void BackupApp::OpenAndBackup(Event& e) {
  const int opened = FileOpenDialog("*.BDF");
  if (opened == 0) {
    // Opening has just read the drives.
    BackupCommand(false);
    return;
  }
  if (opened != 1) return;
  catalog::BackupSet* set = Set();
  if (!set) return;
  // The new definition's walk; a cancelled dialog ends it, the definition stays open.
  EditSourceDrives(Runner(), *set);
  if (AbortFlag()) return;
  EditDestination(Runner(), *set);
  if (AbortFlag()) return;
  AbortFlag() = false;
  if (!EditGlobalSpec(Runner(), *set)) return;
  Reselect();
  OpenDefinitionIntoDesktop();
  set = Set();
  if (!set) return;
  EditCompressSpec(Runner(), *set);
  if (AbortFlag()) return;
  BackupCommand(false);
  (void)e;
}

void BackupApp::OpenAndRestore() {
  AbortFlag() = false;
  if (FileOpenDialog("*.BDF") == 0) RestoreCommand();
}

}  // namespace qv::app
