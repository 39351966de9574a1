#include "app/media/drive_tools.h"

#include <chrono>
#include <vector>

#include "app/jobs/status_dialogs.h"
#include "app/tools/run_command.h"
#include "base/program_preferences.h"
#include "base/program_state.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/controls.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/scroll.h"
#include "host/critical_error.h"
#include "host/dos_attributes.h"
#include "host/host.h"

namespace qv::app {

using namespace qv::ui;

namespace {

constexpr int kCriticalErrorCancelled = 42;
constexpr size_t kMaxFormatCommand = 80;

std::string WithBackslash(std::string directory) {
  if (directory.size() > 3 && directory.back() != '\\') directory += '\\';
  return directory;
}

}  // namespace

// ---- Inspect Drive ------------------------------------------------------------------------

InspectDriveDialog::InspectDriveDialog(char drive)
    : Dialog(Rect(15, 1, 64, 20), std::string("Inspect Drive ") + drive + ":"), drive_(drive) {
  options |= ofCentered;
  helpCtx = hcInspectDrive;
  auto* bar = Add(std::make_unique<ScrollBar>(Rect(3, 14, 34, 15)));
  fileList = Add(std::make_unique<FileList>(Rect(3, 1, 34, 14), bar));
  Insert(std::make_unique<Button>(Rect(35, 3, 46, 5), "~E~rase", cm::kErase, bfNormal));
  Insert(std::make_unique<Button>(Rect(35, 6, 46, 8), "~F~ormat", cm::kFormat, bfNormal));
  Insert(std::make_unique<Button>(Rect(35, 9, 46, 11), "~I~nspect", cm::kInspect, bfDefault));
  Insert(std::make_unique<Button>(Rect(35, 12, 46, 14), "Cancel", cmCancel, bfNormal));
  info = Add(std::make_unique<FileInfoPane>(Rect(1, 16, 48, 18)));
  fileList->Select();
  std::string current;
  if (!Ok(CurrentHost().GetCurrentDir(drive, &current))) current = std::string(1, drive) + ":\\";
  ShowDirectory(WithBackslash(current));
}

void InspectDriveDialog::ShowDirectory(const std::string& directory) {
  if (LastDosError() == kCriticalErrorCancelled) {
    // The user gave up on the drive at the critical-error question: the list stays.
    AbortFlag() = false;
    SetLastDosError(0);
    return;
  }
  directory_ = directory;
  std::vector<FileEntry> entries;
  ReadFileEntries(directory_, "*.*", &entries);
  // Only this drive is inspected: the other drives' entries are left out.
  std::erase_if(entries, [](const FileEntry& f) { return f.kind == FileEntry::kDrive; });
  fileList->NewList(std::move(entries));
  info->path = directory_ + "*.*";
  info->hasEntry = false;
  if (!fileList->entries.empty()) fileList->FocusItem(0);
  info->DrawView();
}

void InspectDriveDialog::InspectFocused() {
  const FileEntry* entry = fileList->Focused();
  if (entry == nullptr || !entry->IsDir()) return;
  DosPath path;
  // ".." at the root stays at the root: a path never climbs out of its drive.
  if (!Ok(CurrentHost().ResolvePath(directory_ + entry->name, &path))) return;
  std::string next = path.ToString();
  if (next.size() < 2 || next[0] != directory_[0]) return;
  ShowDirectory(WithBackslash(next));
}

void InspectDriveDialog::HandleEvent(Event& e) {
  if (e.what == evBroadcast && e.message.command == cmFileDoubleClicked) {
    ClearEvent(e);
    InspectFocused();
    return;
  }
  Dialog::HandleEvent(e);
  if (e.what != evCommand) return;
  switch (e.message.command) {
    case cm::kInspect:
      ClearEvent(e);
      InspectFocused();
      break;
    case cm::kErase:
    case cm::kFormat:
      EndModal(e.message.command);
      ClearEvent(e);
      break;
    default:
      break;
  }
}

void InspectDrive(Program& program, char drive) {
  auto dialog = std::make_unique<InspectDriveDialog>(drive);
  const uint16_t answer = program.ExecuteDialog(*dialog, nullptr);
  dialog.reset();
  // The dialog is gone before the drive is erased or formatted.
  if (answer == cm::kErase) Message(&program, evCommand, cm::kEraseDrive, nullptr);
  if (answer == cm::kFormat) Message(&program, evCommand, cm::kSelectFormat, nullptr);
}

// ---- Erase ---------------------------------------------------------------------------------

namespace {

// The name being deleted, on the screen a few times a second (no event loop runs meanwhile).
// `last` is when one erasure last showed the screen.
void ShowDeleting(const std::string& full, std::chrono::steady_clock::time_point& last) {
  ShowDeletionStatus(ProgramStrings().Get(kErasingText) + full);
  const auto now = std::chrono::steady_clock::now();
  if (now - last < std::chrono::milliseconds(100) || Program::application == nullptr) return;
  last = now;
  Program::application->Flush();
}

void EraseTree(const std::string& path, std::chrono::steady_clock::time_point& last) {
  Host& host = CurrentHost();
  SearchRec rec;
  IoResult r = host.FindFirst(path + "\\*.*", kAttrAnyFile, &rec);
  while (Ok(r) && LastDosError() != kCriticalErrorCancelled) {
    const std::string full = path + "\\" + rec.name;
    if (!(rec.attr & kAttrVolume) && rec.name != "." && rec.name != "..") {
      if (rec.attr & kAttrDirectory) {
        EraseTree(full, last);
        ShowDeleting(full, last);
        host.RemoveDir(full);
      } else {
        ShowDeleting(full, last);
        if (rec.attr & kAttrReadOnly) host.SetAttr(full, 0);
        // A file that cannot be deleted is passed over; the walk goes on.
        host.Erase(full);
      }
    }
    r = host.FindNext(&rec);
  }
}

}  // namespace

void EraseTree(const std::string& path) {
  std::chrono::steady_clock::time_point last{};
  EraseTree(path, last);
}

void EraseDrive(char drive) {
  OpenDeletionStatusWindow();
  EraseTree(std::string(1, drive) + ":");
  CloseDeletionWindow();
}

// ---- Format --------------------------------------------------------------------------------

bool FormatCommandFor(std::string_view entry, char drive, std::string* command) {
  *command = std::string(stream::CutAtCharBoundary(entry, kMaxFormatCommand));
  const size_t at = command->find('%');
  if (at == std::string::npos) return true;
  Host& host = CurrentHost();
  DriveInfo info = host.Drive(drive);
  if (info.changer) {
    // The folder of the disk in the drive (the first one when none is in yet), made when
    // the box does not hold it.
    host.InsertDisk(drive, info.disk > 0 ? info.disk : 1, true);
    info = host.Drive(drive);
  }
  if (info.host_root.empty()) return false;
  // The drive goes in as its host path, quoted, so that no folder name can change what the
  // command does. The command is not cut afterwards: a cut could end inside the quotes.
  command->replace(at, 1, QuoteForShell(info.host_root));
  return true;
}

bool SelectFormat(Program& program, char drive) {
  auto dialog =
      std::make_unique<Dialog>(Rect(0, 0, 38, 15), std::string("Select Format For Disk ") + drive);
  dialog->options |= ofCentered;
  dialog->helpCtx = hcSelectFormat;
  auto* bar = dialog->Add(std::make_unique<ScrollBar>(Rect(32, 2, 33, 11)));
  auto* list = dialog->Add(std::make_unique<ListBox>(Rect(5, 2, 32, 11), 1, bar));
  dialog->Insert(std::make_unique<Button>(Rect(5, 12, 15, 14), "~O~K", cmOK, bfDefault));
  dialog->Insert(std::make_unique<Button>(Rect(20, 12, 32, 14), "~C~ancel", cmCancel, bfNormal));
  list->Select();
  settings::FormatTable& table = Prefs().formats;
  std::vector<std::string> names(table.names.begin(), table.names.end());
  ListBoxRec record{&names, table.last_index};
  if (program.ExecuteDialog(*dialog, &record) != cmOK) return false;
  dialog.reset();
  if (record.selection >= settings::FormatTable::kEntries) return false;
  table.last_index = record.selection;
  std::string command;
  if (!FormatCommandFor(table.commands[record.selection], drive, &command)) {
    const std::array<FormatValue, 1> values = {FormatValue::Text(std::string(1, drive) + ":")};
    SoundTone(Tone::kError);
    MessageBox(ProgramStrings().Format(kNoDiskFolderText, values), mfError | mfOKButton);
    return false;
  }
  RunCommand(command, false);
  return true;
}

void FormatSetup(Program& program, const ResourceFile& resources) {
  std::unique_ptr<Dialog> dialog = resources.Get<Dialog>("FormatSetup");
  if (!dialog) return;
  std::array<uint8_t, 684> record = Prefs().formats.Record();
  if (program.ExecuteDialog(*dialog, record.data()) == cmOK)
    Prefs().formats.SetFromRecord(std::span<const uint8_t, 684>(record));
}

}  // namespace qv::app
