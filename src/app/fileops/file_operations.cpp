#include "app/fileops/file_operations.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <memory>

#include "app/fileops/file_dialogs.h"
#include "app/fileops/messages.h"
#include "app/jobs/status_dialogs.h"
#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/entries.h"
#include "catalog/entry_moves.h"
#include "errors/error_log.h"
#include "errors/file_copier.h"
#include "framework/ui/chdir_dialog.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "host/host.h"

namespace qv::app {

using catalog::DirectoryEntry;
using catalog::FileVersion;

namespace {

// The change-directory dialog's history list (the framework's ids are one byte).
constexpr uint8_t kTargetHistory = 69;
constexpr uint16_t kCopierCapacity = 20;
// The longest path "ConfirmDelete" shows on its line (columns): a longer one keeps its end.
constexpr int kShownPathColumns = 56;

bool FrameworkChooseDirectory(uint16_t help_context) {
  ui::Program* app = ui::Program::application;
  if (!app) return false;
  ui::ChDirDialog dialog(ui::cdHelpButton, kTargetHistory);
  dialog.helpCtx = help_context;
  return app->ExecuteDialog(dialog, nullptr) == ui::cmOK;
}

bool ChooseDirectory(const WindowServices& services, uint16_t help_context) {
  return services.choose_directory ? services.choose_directory(help_context)
                                   : FrameworkChooseDirectory(help_context);
}

// The current directory of the current drive ("C:\" or "C:\DOCS"), empty when unknown.
std::string CurrentDirectory() {
  std::string dir;
  if (!Ok(CurrentHost().GetCurrentDir(0, &dir))) dir.clear();
  return dir;
}

// Puts the current drive and directory back when the operation ends, however it ends.
class SavedDirectory {
 public:
  SavedDirectory() : dir_(CurrentDirectory()) {}
  ~SavedDirectory() {
    if (!dir_.empty()) CurrentHost().ChangeDir(dir_);
  }
  SavedDirectory(const SavedDirectory&) = delete;
  SavedDirectory& operator=(const SavedDirectory&) = delete;

 private:
  std::string dir_;
};

// The screen shows a long loop's status window at most every tenth of a second: nothing
// else draws while the loop runs.
class ProgressPace {
 public:
  void Tick() {
    auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    if (ui::Program* app = ui::Program::application) app->Flush();
  }

 private:
  std::chrono::steady_clock::time_point last_{};
};

// True (and the key taken) when Esc is waiting: the user stops a long loop.
bool EscapeWaiting() {
  ui::Program* app = ui::Program::application;
  ui::Event e;
  if (!app || !app->PeekEvent(e) || e.what != ui::evKeyDown || e.keyDown.keyCode != kbEsc)
    return false;
  app->GetEvent(e);
  return true;
}

// The copier of the list's copy command: its messages go to boxes (never to the terminal
// under the desktop), its progress to the Copy Status window, and it notes each copy
// written whole.
class ListCopier : public FileCopier {
 public:
  explicit ListCopier(std::vector<std::string>* written)
      : FileCopier(kCopierCapacity), written_(written) {}
  void ReadProgress(std::string_view name, uint32_t bytes) override {
    FileCopier::ReadProgress(name, bytes);
    pace_.Tick();
  }
  void WriteProgress(std::string_view name, uint32_t bytes) override {
    FileCopier::WriteProgress(name, bytes);
    pace_.Tick();
  }
  void ShowLine(std::string_view text) override {
    ui::MessageBox(std::string(text), ui::mfError | ui::mfOKButton);
  }
  void Written(std::string_view, std::string_view dest) override { written_->emplace_back(dest); }

 private:
  std::vector<std::string>* written_;
  ProgressPace pace_;
};

// The items an operation acts on: the tagged ones in list order, or the focused one.
std::vector<size_t> Chosen(const std::vector<VersionItem>& items, int focused) {
  std::vector<size_t> chosen;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Tagged()) chosen.push_back(i);
  if (chosen.empty() && focused >= 0 && size_t(focused) < items.size())
    chosen.push_back(size_t(focused));
  return chosen;
}

// A directory's path as the host resolves it: a drive's root with its "\" ("C:" alone
// would be the drive's current directory), any other without a trailing one.
std::string DirectoryPath(std::string dir) {
  if (!dir.empty() && dir.back() == ':') return dir + "\\";
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

std::string HostPathOf(const std::string& dos_path) {
  std::string host;
  return Ok(CurrentHost().HostPath(dos_path, &host)) ? host : std::string();
}

// Reads or changes the attributes of `name` as DeleteWithConfirmation does: a DOS error
// asks Retry or Abort. 0 when it worked, -1 when cancelled, else the error.
template <class Call>
int AttributeStep(const std::string& name, Call call) {
  for (;;) {
    AbortFlag() = false;
    SetLastDosError(0);
    IoResult r = call();
    if (AbortFlag()) {
      AbortFlag() = false;
      return -1;
    }
    int error = LastDosError() != 0 ? LastDosError() : (Ok(r) ? 0 : ToInt(r));
    if (error == 0) return 0;
    if (DosErrorBox(uint16_t(error), name) != 0) {
      AbortFlag() = false;  // Abort stops this file only
      return error;
    }
  }
}

void Tell(uint16_t command, void* info) {
  if (ui::Program::application)
    ui::Message(ui::Program::application, ui::evBroadcast, command, info);
}

// The totals of the whole catalog again, for the window's panels.
void Retotal() {
  catalog::BackupSet* set = qv::CurrentSet();
  if (!set) return;
  set->ComputeStatistics();
  Tell(cm::kSetChanged, &set->statistics);
}

}  // namespace

uint16_t RunResourceDialog(const WindowServices& services, std::string_view key, void* record) {
  return services.run_dialog ? services.run_dialog(key, record) : ui::cmCancel;
}

std::string FilePath(const std::string& dir_path, const std::string& name) {
  return dir_path + "\\" + name;
}

// ---- Copy ----

bool CopyFiles(const WindowServices& services, const std::string& dir_path,
               std::vector<VersionItem>& items, int focused) {
  SavedDirectory saved;
  if (!ChooseDirectory(services, hcCopyTarget)) return false;
  std::string target = CurrentDirectory();
  if (target.empty()) return false;
  if (target.back() != '\\' && target.back() != ':') target += '\\';

  std::vector<size_t> chosen = Chosen(items, focused);
  if (chosen.empty()) return true;
  const std::string source_dir = HostPathOf(DirectoryPath(dir_path));
  if (!source_dir.empty() && HostPathOf(DirectoryPath(target)) == source_dir) {
    ErrorBox(kOntoThemselvesText);
    return true;
  }
  // A file of the same name there is replaced only when the user says so.
  struct Copy {
    size_t item;
    std::string source, dest;
    bool written = false;
  };
  std::vector<Copy> copies;
  int64_t total = 0;
  for (size_t i : chosen) {
    const std::string name = items[i].FullName();
    Copy c{i, FilePath(dir_path, name), target + name};
    uint8_t attr = 0;
    if (Ok(CurrentHost().GetAttr(c.dest, &attr)) &&
        !AskOk(kReplaceText, {FormatValue::Text(c.dest)}))
      continue;
    if (items[i].version) total += std::max(0, items[i].version->GetSize());
    copies.push_back(std::move(c));
  }
  OpenCopyStatusWindow(int32_t(std::min<int64_t>(total, INT32_MAX)));
  // A write failure answered Retry copies again what was not written yet.
  for (bool again = true; again;) {
    std::vector<std::string> written;
    {
      ListCopier copier(&written);
      for (const Copy& c : copies)
        if (!c.written) copier.CopyFile(c.source, c.dest);
      copier.Finish();
    }
    for (Copy& c : copies)
      if (std::find(written.begin(), written.end(), c.dest) != written.end()) c.written = true;
    again = CopyError() != 0 && CopyResult() == 1 &&
            std::any_of(copies.begin(), copies.end(), [](const Copy& c) { return !c.written; });
  }
  CloseStatusWindow();
  // Only what reached its destination joins the catalog.
  if (catalog::BackupSet* set = qv::CurrentSet()) {
    for (const Copy& c : copies)
      if (c.written && items[c.item].version)
        catalog::RegisterCopy(*set, c.dest, *items[c.item].version);
    Retotal();
  }
  return true;
}

// ---- Delete ----

int DeleteWithConfirmation(const WindowServices& services, const std::string& path,
                           bool confirm_each) {
  const std::string& name = path;
  uint8_t attr = 0;
  if (int r = AttributeStep(name, [&] { return CurrentHost().GetAttr(name, &attr); }); r != 0)
    return r;
  const bool read_only = (attr & kAttrReadOnly) != 0;
  if (confirm_each || read_only) {
    const std::string shown = TailOf(name, kShownPathColumns);
    const std::string note = read_only ? ProgramStrings().Get(kReadOnlyNote) : std::string();
    ConfirmDeleteRecord record{shown.c_str(), note.c_str()};
    if (RunResourceDialog(services, "ConfirmDelete", &record) != ui::cmYes) return -1;
  }
  if (read_only) {
    const uint8_t writable = attr & uint8_t(~kAttrReadOnly);
    if (int r = AttributeStep(name, [&] { return CurrentHost().SetAttr(name, writable); }); r != 0)
      return r;
  }
  AbortFlag() = false;
  IoResult r = CurrentHost().Erase(name);
  if (AbortFlag()) {
    AbortFlag() = false;
    if (read_only) CurrentHost().SetAttr(name, attr);
    return -1;
  }
  if (!Ok(r)) {
    // The file stays as it was, read-only again when it was.
    if (read_only) CurrentHost().SetAttr(name, attr);
    ErrorBox(kDeleteFailedText, {FormatValue::Number(ToInt(r)), FormatValue::Text(name)});
    return ToInt(r);
  }
  return 0;
}

void MarkDeletedItems(std::vector<VersionItem>& items) {
  const std::string& marker = ProgramStrings().Get(kDeletedMarker);
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    VersionItem& item = items[i];
    FileVersion* v = item.version;
    if (item.item_text && *item.item_text == marker && v) {
      if (v->tag) {
        v->tag = 0;
        Tell(cm::kTagChanged, &item);
      }
      if (v->HasBackup()) {
        // The backup stays: the version shows again, to be discarded (or asked about when
        // it is excluded).
        item.item_text.reset();
        if (v->IsExcluded()) {
          if (v->status.discard_state != 'd') v->SetDiscardState('?');
        } else {
          v->SetDiscardState('d');
        }
      } else {
        v->SetBackupState('-');
        v->ClearMark();
        continue;  // the item leaves the list
      }
    }
    if (kept != i) items[kept] = std::move(item);
    ++kept;
  }
  items.resize(kept);
}

void DeleteFiles(const WindowServices& services, const std::string& dir_path,
                 std::vector<VersionItem>& items, int focused) {
  const bool any_tagged =
      std::any_of(items.begin(), items.end(), [](const VersionItem& i) { return i.Tagged(); });
  uint16_t answer = ui::cmNo;
  if (any_tagged) answer = RunResourceDialog(services, "DeleteWhich", nullptr);
  const std::string& marker = ProgramStrings().Get(kDeletedMarker);
  if (answer == ui::cmNo) {
    if (focused >= 0 && size_t(focused) < items.size()) {
      VersionItem& item = items[size_t(focused)];
      if (DeleteWithConfirmation(services, FilePath(dir_path, item.FullName()), true) == 0)
        item.item_text = std::make_unique<std::string>(marker);
    }
  } else if (answer == ui::cmYes) {
    StatusText().clear();
    OpenStatusWindow();
    ProgressPace pace;
    size_t done = 0;
    for (VersionItem& item : items) {
      if (!item.Tagged()) continue;
      if (++done % 64 == 0 && EscapeWaiting()) break;
      const std::string path = FilePath(dir_path, item.FullName());
      ShowStatus(ProgramStrings().Get(kDeletingText) + path);
      pace.Tick();
      if (DeleteWithConfirmation(services, path, false) == 0)
        item.item_text = std::make_unique<std::string>(marker);
    }
    CloseStatusWindow();
  }
  MarkDeletedItems(items);
  Retotal();
}

// ---- Rename ----

bool RenameInCatalog(DirectoryEntry& directory, VersionItem& item, bool rename_entry,
                     const std::string& new_name) {
  int error = 0;
  const char drive = directory.path().empty() ? 0 : directory.path()[0];
  if (uint16_t problem = CheckNewName(new_name, drive, &error)) {
    ShowNameProblem(problem, error, new_name);
    return false;
  }
  switch (catalog::RenameFileInCatalog(directory, item.version, rename_entry, new_name)) {
    case catalog::CatalogRename::kNoEntry:
      ErrorBox(kCannotRenameText, {FormatValue::Number(17)});
      item.item_text = std::make_unique<std::string>(new_name);
      return false;
    case catalog::CatalogRename::kCannotJoin:
      ErrorBox(kCannotJoinText);
      return false;
    case catalog::CatalogRename::kNoMemory:
      ErrorBox(kNoMemoryText);
      return false;
    case catalog::CatalogRename::kRenamed:
    case catalog::CatalogRename::kNewEntry:
      break;
  }
  if (catalog::BackupSet* set = qv::CurrentSet()) set->ApplySelection();
  Tell(cm::kCatalogChanged, &directory);
  Retotal();
  return true;
}

bool RenameFileCommand(DirectoryEntry& directory, VersionItem& item) {
  const std::string full_path = FilePath(directory.path(), item.FullName());
  RenameRecord result;
  RenameFileDialog dialog(full_path, ProgramStrings().Get(kKeepHistoryText), &result);
  // The file keeps its name on the disk when the catalog could not follow: two histories
  // that cannot be joined are refused before anything is renamed.
  dialog.precheck = [&](const RenameRecord& r) {
    if (catalog::CheckRenameInCatalog(directory, item.version, (r.check & 1) != 0, r.Name()) ==
        catalog::CatalogRename::kCannotJoin) {
      ErrorBox(kCannotJoinText);
      return false;
    }
    return true;
  };
  ui::Program* app = ui::Program::application;
  if (!app) return false;
  RenameRecord start;
  if (app->ExecuteDialog(dialog, &start) != ui::cmOK) return false;
  RenameInCatalog(directory, item, (result.check & 1) != 0, result.Name());
  return true;
}

// ---- Move ----

bool MoveVersions(const WindowServices& services, DirectoryEntry& directory,
                  std::vector<VersionItem>& items, int focused) {
  catalog::BackupSet* set = qv::CurrentSet();
  if (!set) return false;
  SavedDirectory saved;
  if (!ChooseDirectory(services, hcMoveTarget)) return false;
  std::string target = CurrentDirectory();
  if (!target.empty() && target.back() == '\\') target.pop_back();
  if (target == directory.path()) {
    ErrorBox(kTargetIsItselfText);
    return false;
  }
  DirectoryEntry* target_dir = set->FindDirectory(target);
  if (!target_dir) {
    ErrorBox(kTargetNotCataloguedText);
    return false;
  }
  std::vector<size_t> chosen = Chosen(items, focused);
  auto ask = [](const std::string& name) {
    return AskOk(kNotInTargetText, {FormatValue::Text(name)});
  };
  bool moved = false;
  // Last to first, as the list shows them.
  for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
    VersionItem& item = items[*it];
    if (!item.version) continue;
    const std::string name = item.version->GetFullName();
    switch (catalog::MoveVersion(directory, *item.version, *target_dir, ask)) {
      case catalog::VersionMove::kMoved:
        moved = true;
        break;
      case catalog::VersionMove::kNoSourceEntry:
        ErrorBox(kNotCataloguedText, {FormatValue::Text(name)});
        break;
      case catalog::VersionMove::kNoMemory:
        ErrorBox(kNoMemoryText);
        break;
      case catalog::VersionMove::kDeclined:
        break;
    }
  }
  if (moved) {
    set->modified = true;
    // Once for all the items: the list is filled again from the catalog.
    Tell(cm::kCatalogChanged, &directory);
    Retotal();
  }
  return moved;
}

bool MoveDirectoryData(const WindowServices& services, DirectoryEntry& directory) {
  catalog::BackupSet* set = qv::CurrentSet();
  if (!set) return false;
  SavedDirectory saved;
  if (!ChooseDirectory(services, hcMoveTarget)) return false;
  switch (catalog::MoveDirectoryData(*set, directory, CurrentDirectory())) {
    case catalog::DirectoryMove::kMoved:
      return true;
    case catalog::DirectoryMove::kSameDirectory:
      ErrorBox(kTargetIsItselfText);
      break;
    case catalog::DirectoryMove::kIntoItself:
      ErrorBox(kIntoItselfText);
      break;
    case catalog::DirectoryMove::kNoTarget:
      ErrorBox(kTargetNotCataloguedText);
      break;
    case catalog::DirectoryMove::kNoPlace:
      ErrorBox(kNoPlaceText);
      break;
  }
  return false;
}

}  // namespace qv::app
