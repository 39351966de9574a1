// The definition files of the application: open (with the file-open dialog or from the
// command line), new, save, save as, close (with the copy to the destination drive), and
// the preparation of an opened definition for the desktop.
#include <algorithm>
#include <array>
#include <cstring>

#include "app/jobs/status_dialogs.h"
#include "app/shell/backup_app.h"
#include "app/shell/commands.h"
#include "app/shell/desktop_link.h"
#include "app/viewer/log_window.h"
#include "app/viewer/text_viewer.h"
#include "app/views/backup_set_window.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "catalog/drive_logging.h"
#include "catalog/entries.h"
#include "catalog/open_definition.h"
#include "errors/error_log.h"
#include "errors/file_copier.h"
#include "framework/ui/controls.h"
#include "framework/ui/file_dialog.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/window.h"
#include "host/host.h"
#include "host/visible_text.h"
#include "settings/preferences.h"

namespace qv::app {

using namespace qv::ui;

namespace {

constexpr uint16_t kSaveQuestion = 7030, kReplaceQuestion = 7031, kBackupRenameQuestion = 7117,
                   kCopyQuestion = 7118, kSaveFailed = 7195, kLoggingCancelled = 7196,
                   kNotCopied = 7197, kSaveButton = 7237, kDontSaveButton = 7238;
std::string FormatText(uint16_t number, std::string_view value) {
  FormatValue v = FormatValue::Text(value);
  return ProgramStrings().Format(number, std::span(&v, 1));
}

bool Confirm(const std::string& text) {
  return MessageBox(text, mfConfirmation | mfOKButton | mfCancelButton) == cmOK;
}

// The save question of a changed definition being closed: Save (cmYes), Don't save (cmNo)
// or Cancel (cmCancel, also Esc and the close box), which backs out of the whole close.
// Save is the default: Enter never throws work away.
uint16_t AskToSave(const std::string& text, Program& program) {
  constexpr int kWidth = 50, kButtonWidth = 14, kGap = 2;
  int lines = std::max(1, (TextWidth(text) + kWidth - 7) / (kWidth - 6));
  const int height = std::clamp(lines + 6, 8, 20);
  Dialog d(Rect(0, 0, kWidth, height), MessageBoxTitle(mfConfirmation));
  d.Insert(std::make_unique<StaticText>(Rect(3, 2, d.size.x - 2, d.size.y - 3), text));
  struct Choice {
    std::string title;
    uint16_t command;
  };
  const Choice choices[] = {{ProgramStrings().Get(kSaveButton), cmYes},
                            {ProgramStrings().Get(kDontSaveButton), cmNo},
                            {"Cancel", cmCancel}};
  int x = (kWidth - (3 * kButtonWidth + 2 * kGap)) / 2;
  Button* first = nullptr;
  for (const Choice& c : choices) {
    auto button = std::make_unique<Button>(Rect(x, height - 3, x + kButtonWidth, height - 1),
                                           c.title, c.command, first ? bfNormal : bfDefault);
    button->SetState(sfDisabled, false);
    auto* inserted = static_cast<Button*>(d.Insert(std::move(button)));
    if (!first) first = inserted;
    x += kButtonWidth + kGap;
  }
  first->Select();
  const Point extent = program.desktop ? program.desktop->size : program.size;
  d.origin = {extent.x / 2 - d.size.x / 2, extent.y / 2 - d.size.y / 2};
  CommandSet saved = View::GetCommands();
  View::EnableCommands(CommandSet{cmCancel, cmYes, cmNo});
  const uint16_t answer = program.ExecuteDialog(d, nullptr);
  View::SetCommands(saved);
  return answer == cmYes || answer == cmNo ? answer : cmCancel;
}

// A DOS file name as a full path, resolved against the current directory now.
bool FullName(const std::string& name, std::string* full) {
  DosPath path;
  if (!Ok(CurrentHost().ResolvePath(name, &path))) return false;
  *full = path.ToString();
  return true;
}

// True when a regular file of that name exists.
bool FileExists(const std::string& name) {
  uint8_t attr = 0;
  return Ok(CurrentHost().GetAttr(name, &attr)) && !(attr & kAttrDirectory);
}

// A name the user typed names the file of exactly that name, else one that differs only
// in case (names on this system keep their case). *found gets the file's own name.
bool FindTypedFile(const std::string& name, std::string* found) {
  if (FileExists(name)) {
    *found = name;
    return true;
  }
  std::string match;
  if (Ok(CurrentHost().MatchName(name, &match)) && FileExists(match)) {
    *found = match;
    return true;
  }
  return false;
}

// The file name a definition dialog gives back: its record's text, with ".BDF" added
// when the name has no extension.
std::string DialogFileName(const std::array<uint8_t, 256>& record) {
  std::string name(reinterpret_cast<const char*>(record.data() + 1), record[0]);
  size_t start = name.find_last_of(":\\");
  start = start == std::string::npos ? 0 : start + 1;
  if (name.find('.', start) == std::string::npos && start < name.size()) name += ".BDF";
  return name;
}

// The copier of the desktop: what it would write to standard output (which the screen
// owns) is shown in an error box.
class DesktopFileCopier : public FileCopier {
 public:
  using FileCopier::FileCopier;
  void ShowLine(std::string_view text) override {
    SoundTone(Tone::kError);
    MessageBox(std::string(text), mfError | mfOKButton);
  }
};

std::array<uint8_t, 256> NameRecord(std::string_view name) {
  std::array<uint8_t, 256> record{};
  std::string_view cut = stream::CutAtCharBoundary(name, 255);
  record[0] = uint8_t(cut.size());
  std::memcpy(record.data() + 1, cut.data(), cut.size());
  return record;
}

}  // namespace

namespace {

// What taking a lock said: a refusal (another run holds it) in an error box, a lock that
// could not be had here as a warning. `taken`: the work may go on.
bool TellLockOutcome(bool taken, const std::string& message) {
  if (!taken) {
    SoundTone(Tone::kError);
    MessageBox(message, mfError | mfOKButton);
    return false;
  }
  if (!message.empty()) MessageBox(message, mfWarning | mfOKButton);
  return true;
}

}  // namespace

bool BackupApp::LockDefinitionFile(const std::string& full_name) {
  if (definition_lock_ && locked_name_ == full_name) return true;
  std::unique_ptr<HostLock> lock;
  std::string message;
  if (!TellLockOutcome(catalog::LockDefinition(full_name, &lock, &message), message)) return false;
  definition_lock_ = std::move(lock);
  locked_name_ = full_name;
  return true;
}

bool BackupApp::LockMediaForJob(char drive, std::unique_ptr<HostLock>* lock) {
  std::string message;
  return TellLockOutcome(catalog::LockMedia(drive, lock, &message), message);
}

bool BackupApp::NewDefinitionWindow(const std::string& name, const std::string& drives) {
  std::string full;
  if (!FullName(name, &full)) {
    SoundTone(Tone::kError);
    MessageBox(FormatText(kCannotOpenText, name + ": " + IoResultText(IoResult::kPathNotFound)),
               mfError | mfOKButton);
    return false;
  }
  if (!LockDefinitionFile(full)) return false;
  Rect bounds = desktop ? desktop->GetExtent() : GetExtent();
  pending_window_ =
      std::make_unique<BackupSetWindow>(bounds, full, drives, kDefaultIncludeSpec,
                                        kDefaultCompressSpec, WindowCounter(), BackupSetServices());
  window_ = pending_window_.get();
  SetCurrentSet(window_->Set());
  return true;
}

bool BackupApp::LoadDefinitionWindow(const std::string& full_name) {
  // Taken before the file is read: what another run is writing is not read half done.
  if (!LockDefinitionFile(full_name)) return false;
  Rect bounds = desktop ? desktop->GetExtent() : GetExtent();
  pending_window_ = BackupSetWindow::Load(full_name, bounds, WindowCounter(), BackupSetServices());
  window_ = pending_window_.get();
  if (!window_) {
    definition_lock_.reset();
    locked_name_.clear();
    return false;
  }
  SetCurrentSet(window_->Set());
  if (!window_->HasViews()) {
    // Memory ran low while the catalog was read: nothing of it is shown.
    DisposeWindow();
    OutOfMemory();
    return false;
  }
  return true;
}

void BackupApp::HandleCommandLine(const CommandLineRequest& request) {
  switch (request.kind) {
    case CommandLineRequest::Kind::kNothing:
      break;
    case CommandLineRequest::Kind::kNewForDrives:
      ++WindowCounter();
      NewDefinitionWindow(kDefaultDefinitionName, request.drives);
      break;
    case CommandLineRequest::Kind::kOpenDialog:
      // The dialog opens the chosen file itself, into the desktop.
      FileOpenDialog(request.mask);
      break;
    case CommandLineRequest::Kind::kDefinitionFile: {
      std::string full;
      if (!FullName(request.file, &full)) {
        SoundTone(Tone::kError);
        MessageBox(FormatText(kCannotOpenText,
                              request.file + ": " + IoResultText(IoResult::kPathNotFound)),
                   mfError | mfOKButton);
        break;
      }
      ++WindowCounter();
      std::string found;
      if (FindTypedFile(full, &found))
        LoadDefinitionWindow(found);
      else
        NewDefinitionWindow(full, " ");
      break;
    }
  }
}

int BackupApp::FileOpenDialog(const std::string& mask) {
  ElapsedSeconds() = 0;
  std::unique_ptr<FileDialog> dialog = resources_.Get<FileDialog>("FileOpenDialog");
  if (!dialog) return 99;
  dialog->helpCtx = hcDefinitionFile;
  std::array<uint8_t, 256> record = NameRecord(mask);
  if (ExecuteDialog(*dialog, record.data()) == cmCancel) return -1;
  std::string name = DialogFileName(record);
  if (!CloseDefinition()) return -1;
  int result;
  ++WindowCounter();
  std::string found;
  if (FindTypedFile(name, &found)) {
    if (!LoadDefinitionWindow(found)) return -1;
    result = 0;
  } else {
    if (!NewDefinitionWindow(name, " ")) return -1;
    result = 1;
  }
  CopyDefinitionOnClose() = false;
  ElapsedSeconds() = 0;
  if (LowMemory()) {
    DisposeWindow();
    return -1;
  }
  OpenDefinitionIntoDesktop();
  return result;
}

bool BackupApp::SaveDefinition() {
  catalog::BackupSet* set = Set();
  if (!set) return false;
  catalog::DefinitionError error;
  const std::string& name = window_->FileName();
  if (catalog::SaveDefinitionFile(*set, name, {}, &error)) return true;
  if (error.step == catalog::DefinitionStep::kBackup) {
    if (!Confirm(ProgramStrings().Get(kBackupRenameQuestion))) return false;
    catalog::SaveOptions replace;
    replace.replace_without_backup = true;
    if (catalog::SaveDefinitionFile(*set, name, replace, &error)) return true;
  }
  JobSaveFailures& failures = job_save_failures_;
  if (failures.counting && failures.shown == error.Text()) {
    ++failures.repeats;
    return false;
  }
  if (failures.counting) failures.shown = error.Text();
  SoundTone(Tone::kError);
  MessageBox(FormatText(kSaveFailed, VisibleText(error.Text())), mfError | mfOKButton);
  return false;
}

bool BackupApp::SetDefinitionFileName(const std::string& name) {
  if (!window_) return false;
  if (!LockDefinitionFile(name)) return false;
  window_->SetFileName(name);
  if (window_->frame) window_->frame->DrawView();
  return true;
}

void BackupApp::SaveDefinitionAs() {
  if (!window_ || !Set()) return;
  std::unique_ptr<FileDialog> dialog = resources_.Get<FileDialog>("SaveAsDialog");
  if (!dialog) return;
  dialog->helpCtx = hcDefinitionFile;
  std::array<uint8_t, 256> record = NameRecord(window_->FileName());
  if (ExecuteDialog(*dialog, record.data()) == cmCancel) return;
  std::string name;
  if (!FullName(DialogFileName(record), &name)) return;
  if (FileExists(name)) {
    SoundTone(Tone::kQuestion);
    if (!Confirm(FormatText(kReplaceQuestion, name))) return;
  }
  std::string old_name = window_->FileName();
  if (!SetDefinitionFileName(name)) return;
  // Not saved: the definition keeps the name of the file that holds it.
  if (!SaveDefinition()) SetDefinitionFileName(old_name);
}

void BackupApp::CopyDefinitionToDestination() {
  catalog::BackupSet* set = Set();
  if (!set) return;
  const std::string source = window_->FileName();
  const std::string dest_root = std::string(1, set->dest_drive) + ":\\";
  const std::string dest = dest_root + FileNamePart(source);
  // A definition kept in the destination's root is there already.
  std::string source_host, dest_host;
  if (Ok(CurrentHost().HostPath(source, &source_host)) &&
      Ok(CurrentHost().HostPath(dest, &dest_host)) && source_host == dest_host)
    return;
  std::unique_ptr<File> file;
  int64_t size = 0;
  if (Ok(CurrentHost().Open(source, OpenMode::kRead, &file))) {
    file->Size(&size);
    file->Close();
  }
  int32_t total = int32_t(std::min<int64_t>(size, INT32_MAX));
  OpenCopyStatusWindow(total);
  do {
    // The Copy Status window's bar takes its total from this broadcast.
    App().Broadcast(cm::kCopyProgressLimit, EventInfo::Number(total));
    DesktopFileCopier copier(1);
    copier.set_access(FileAccess::kOwnerOnly);
    copier.CopyFile(source, dest);
    copier.Finish();
  } while (CopyResult() == 1);
  CloseStatusWindow();
  if (CopyResult() == 0) {
    SoundTone(Tone::kError);
    MessageBox(FormatText(kNotCopied, dest_root), mfError | mfOKButton);
  }
}

bool BackupApp::CloseDefinition() {
  if (!window_) return true;
  catalog::BackupSet* set = Set();
  if (set && !set->source_drives.empty()) {
    const std::string dest = std::string(1, set->dest_drive) + ":";
    if (set->source_drives[0] != ' ' && set->modified) {
      switch (AskToSave(ProgramStrings().Get(kSaveQuestion) + window_->FileName() + "?", *this)) {
        case cmYes:
          // Not saved: the definition stays open, so that nothing the user asked to keep
          // is lost (Save as can put it elsewhere).
          if (!SaveDefinition()) return false;
          CopyDefinitionOnClose() = true;
          break;
        case cmNo:
          break;  // the changes go with the window
        default:
          // Cancel or Esc backs out of what closed the definition: it stays open, changed.
          return false;
      }
    }
    if (CopyDefinitionOnClose()) {
      if (Confirm(FormatText(kCopyQuestion, dest))) CopyDefinitionToDestination();
      CopyDefinitionOnClose() = false;
    }
  }
  DisposeWindow();
  return true;
}

void BackupApp::DisposeWindow() {
  if (!window_) return;
  if (pending_window_) {
    pending_window_.reset();
  } else if (desktop) {
    // Disposed once the event in progress is done: the window's own handler may be on
    // the way back through it.
    Dispose(desktop->Remove(window_));
  }
  window_ = nullptr;
  definition_lock_.reset();
  locked_name_.clear();
  SetCurrentSet(nullptr);
  EnableCommandsForState();
  RefreshMenuTexts();
}

void BackupApp::InsertWindow() {
  if (!pending_window_ || !desktop) return;
  desktop->Insert(std::move(pending_window_));
  window_->Select();
  // Errors met while the window was being prepared are in the log window: in front.
  if (TextViewerWindow* log = LogWindow()) log->Select();
}

bool BackupApp::OpenDefinitionIntoDesktop(Reading reading) {
  catalog::BackupSet* set = Set();
  if (!set) {
    RefreshMenuTexts();
    return true;
  }
  EnableCommandsForState();
  Message(this, evBroadcast, cmCommandSetChanged, nullptr);
  RefreshMenuTexts();
  if (!pending_window_ && desktop) {
    std::unique_ptr<View> taken = desktop->Remove(window_);
    pending_window_.reset(static_cast<BackupSetWindow*>(taken.release()));
  }
  window_->ResetViews();

  // The first directory read looks at the keyboard at once (Esc cancels).
  link_->ResetPumpTimer();
  link_->SetMarkBroadcasts(false);
  if (bannerView) bannerView->Defer(true);
  double factor = 0;
  auto rebuild = [this] { window_->RebuildLines(); };
  const bool reread = reading != Reading::kOpening;
  bool complete = reread ? catalog::RereadOpenDefinition(*set, &factor, rebuild)
                         : catalog::PrepareOpenedDefinition(*set, &factor, rebuild);
  if (bannerView) bannerView->Defer(false);
  link_->SetMarkBroadcasts(true);
  TimeFactor() = factor;
  const bool cancelled = AbortFlag();
  AbortFlag() = false;

  InsertWindow();
  if (!complete || LowMemory()) OutOfMemory();
  // Links, sockets, pipes and devices are never backed up: the log says how many there are
  // (once: a backup's own reading does not hold it up with the same notice).
  if (reading != Reading::kBeforeBackup) catalog::ReportUnlistedEntries(*set);
  Message(this, evBroadcast, cm::kSetChanged, &set->statistics);
  if (cancelled) MessageBox(ProgramStrings().Get(kLoggingCancelled), mfInformation | mfOKButton);
  return !cancelled;
}

}  // namespace qv::app
