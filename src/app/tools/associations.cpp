/*
 * Builds the association dialogs and starts listed files with outside programs. EditAssociations
 * copies the preferences' table and hands it by pointer, in a FileAssociationsRecord, to
 * FileAssociationsDialog. The dialog's list view reads the copy through SetData, and Add, Edit and
 * Delete change it in place; on OK the copy replaces the table. OpenFile and ViewExternally both
 * check the file first and turn its DOS path into a shell-quoted host path. They build a command
 * line from the runnable file itself, its extension's association or the viewer setting, and pass
 * it to RunCommand.
 */
#include "app/tools/associations.h"

#include <algorithm>
#include <cstring>

#include "app/tools/run_command.h"
#include "base/program_state.h"
#include "errors/error_log.h"
#include "errors/file_check.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/controls.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "host/critical_error.h"
#include "host/dos_attributes.h"
#include "host/host.h"
#include "util/text_routines.h"

namespace qv::app {

using settings::Association;
using settings::AssociationList;
using ui::Rect;

namespace {

// Copies `text` into a record's string field (length byte first), cut on a character
// boundary to `capacity` bytes.
void PutField(std::string_view text, uint8_t* length, char* chars, size_t capacity) {
  // The cut drops a multi-byte character rather than split it, so the field never ends
  // mid-character; capacity is at most 255 here, so the length fits its byte.
  std::string_view cut = stream::CutAtCharBoundary(text, capacity);
  *length = uint8_t(cut.size());
  std::memcpy(chars, cut.data(), cut.size());
}

// Fills the program string numbered `number` with `text` as its single value, for example
// kNoAssociationText with the file's path.
std::string Formatted(uint16_t number, std::string_view text) {
  FormatValue v = FormatValue::Text(text);
  return ProgramStrings().Format(number, std::span(&v, 1));
}

void ErrorBox(const std::string& text) { ui::MessageBox(text, ui::mfError | ui::mfOKButton); }

// The extension line: a text that starts with ".".
class ExtensionValidator : public ui::Validator {
 public:
  // Only the first character is checked here; the input line's 4 bytes limit the rest.
  bool IsValid(const std::string& text) override { return !text.empty() && text[0] == '.'; }
  void Error() override {
    ui::MessageBox("Enter an valid file extension in the form \".xxx\"",
                   ui::mfInformation | ui::mfOKButton);
  }
};

// The command line: something besides blanks.
class NotBlankValidator : public ui::Validator {
 public:
  bool IsValid(const std::string& text) override { return !SqueezeBlanks(text).empty(); }
  void Error() override {
    ui::MessageBox("Field can not be blank.", ui::mfInformation | ui::mfOKButton);
  }
};

// Without a running application no dialog can show, and cmCancel makes every caller behave as if
// the user had cancelled.
uint16_t Execute(ui::Dialog& dialog, void* record) {
  ui::Program* app = ui::Program::application;
  return app != nullptr ? app->ExecuteDialog(dialog, record) : ui::cmCancel;
}

uint16_t RunEditAssociation(EditAssociationRecord* record) {
  std::unique_ptr<ui::Dialog> dialog = MakeEditAssociationDialog();
  return Execute(*dialog, record);
}

// The Execute Program dialog (50 x 8) for `program` as shown to the user.
std::unique_ptr<ui::Dialog> MakeExecuteProgramDialog(const std::string& program) {
  auto d = std::make_unique<ui::Dialog>(Rect(0, 0, 50, 8), "Execute Program");
  d->options |= ui::ofCentered;
  d->helpCtx = hcExecuteProgram;
  d->Insert(std::make_unique<ui::StaticText>(Rect(2, 2, 15, 3), " Executing:"));
  // The program's end says most about it: a long one keeps its tail.
  std::string shown = program;
  // The room is the static text's width, columns 15 to 48. The loop drops leading characters,
  // skipping UTF-8 continuation bytes so pos lands on a character start, until the tail fits in
  // one column less; the ellipsis takes that column. A 40-column ASCII name keeps its last 32
  // columns and, with the ellipsis, fills 33.
  const int room = 33;
  if (ui::TextWidth(shown) > room) {
    size_t pos = 0;
    while (pos < shown.size() && ui::TextWidth(std::string_view(shown).substr(pos)) > room - 1) {
      ++pos;
      while (pos < shown.size() && (uint8_t(shown[pos]) & 0xC0) == 0x80) ++pos;
    }
    shown = "\u2026" + shown.substr(pos);
  }
  // A name may hold "~": shown as it is, never as a shortcut.
  d->Insert(std::make_unique<ui::StaticText>(Rect(15, 2, 48, 3), shown));
  // The input line takes 255 bytes, the size of the record's parameters field.
  auto* line = d->Add(
      std::make_unique<ui::InputLine>(Rect(15, 3, 48, 4), int(sizeof(ExecuteProgramRecord) - 1)));
  d->Insert(std::make_unique<ui::Label>(Rect(2, 3, 15, 4), "~P~arameters", line));
  d->Insert(std::make_unique<ui::Button>(Rect(12, 5, 24, 7), "~O~K", ui::cmOK, ui::bfDefault));
  d->Insert(
      std::make_unique<ui::Button>(Rect(26, 5, 38, 7), "~C~ancel", ui::cmCancel, ui::bfNormal));
  line->Select();
  return d;
}

// Whether the file may be run: a regular file its owner may execute.
bool IsProgram(const std::string& path) {
  // A failing attribute read counts as no program, so such a file goes through its association
  // instead.
  uint8_t attr = 0;
  return Ok(CurrentHost().GetAttr(path, &attr)) && (attr & kAttrExecute) &&
         !(attr & kAttrDirectory);
}

// The host path of a listed file, quoted for the shell; empty (reported) when the path
// has none.
std::string QuotedHostPath(const std::string& path) {
  std::string host_path;
  // Cleared first so that a DOS error set during HostPath is reported in preference to the general
  // code of its result.
  SetLastDosError(0);
  IoResult r = CurrentHost().HostPath(path, &host_path);
  if (!Ok(r)) {
    int error = LastDosError() != 0 ? LastDosError() : ToInt(r);
    DosErrorBox(uint16_t(error), path);
    return {};
  }
  return QuoteForShell(host_path);
}

}  // namespace

std::string AssociationLine(const Association& item, int width) {
  std::string ext = item.extension;
  // The extension is padded to 13 columns before the command. For example, with width 20 and a
  // 26-column line, the result is its columns 1 to 15, then "...", then its columns 19 and 20: 20
  // columns in all. A width under 6 leaves the line whole.
  int pad = 13 - ui::TextWidth(ext);
  if (pad > 0) ext.append(size_t(pad), ' ');
  std::string line = ext + " " + item.command;
  if (width < 6 || ui::TextWidth(line) <= width) return line;
  // Columns 1 to width-5 of the text, three dots, then columns width-1 and width.
  const std::string cut = ui::TextPrefix(line, width);
  const std::string kept_tail = cut.substr(ui::TextPrefix(cut, width - 2).size());
  return ui::TextPrefix(cut, width - 5) + "..." + kept_tail;
}

// ---- The list of associations -------------------------------------------------------

AssociationListView::AssociationListView(const Rect& r, ui::ScrollBar* vScrollBar)
    : ListViewer(r, 1, nullptr, vScrollBar) {}

std::string AssociationListView::GetText(int item, int maxChars) {
  if (!list_ || item < 0 || size_t(item) >= list_->size()) return {};
  return ui::TextPrefix(AssociationLine(list_->at(size_t(item)), size.x), maxChars);
}

void AssociationListView::GetData(void* rec) {
  // No focus (a negative value) is given back as item 0.
  FileAssociationsRecord r{list_, uint16_t(std::max(focused, 0))};
  std::memcpy(rec, &r, sizeof r);
}

void AssociationListView::SetData(const void* rec) {
  FileAssociationsRecord r;
  std::memcpy(&r, rec, sizeof r);
  list_ = r.list;
  Update();
  // The focus is clamped into the new range; an empty table leaves it unset.
  if (range > 0) FocusItem(std::min<int>(r.focused, range - 1));
}

void AssociationListView::Update() {
  // Called after each change of the table, so that the scroll range follows its length.
  SetRangeKeepingPlace(list_ ? int(list_->size()) : 0);
}

// ---- The dialogs ----------------------------------------------------------------------

std::unique_ptr<ui::Dialog> MakeEditAssociationDialog() {
  auto d = std::make_unique<ui::Dialog>(Rect(0, 0, 60, 9), "Edit Association");
  d->options |= ui::ofCentered;
  d->helpCtx = hcEditAssociation;
  auto* ext = d->Add(std::make_unique<ui::InputLine>(Rect(17, 2, 58, 3), 4,
                                                     std::make_unique<ExtensionValidator>()));
  d->Insert(std::make_unique<ui::Label>(Rect(2, 2, 17, 3), "~E~xtension", ext));
  auto* command = d->Add(std::make_unique<ui::InputLine>(Rect(17, 3, 58, 4), 255,
                                                         std::make_unique<NotBlankValidator>()));
  d->Insert(std::make_unique<ui::Label>(Rect(2, 3, 17, 4), "Co~m~mmand", command));
  // The single check box's value is bit 0 of the record's boxes.
  d->Insert(std::make_unique<ui::CheckBoxes>(Rect(17, 4, 58, 5),
                                             std::vector<std::string>{"~P~rompt for parameters"}));
  d->Insert(std::make_unique<ui::Button>(Rect(2, 6, 12, 8), "~O~K", ui::cmOK, ui::bfDefault));
  d->Insert(
      std::make_unique<ui::Button>(Rect(14, 6, 24, 8), "~C~ancel", ui::cmCancel, ui::bfNormal));
  ext->Select();
  return d;
}

FileAssociationsDialog::FileAssociationsDialog(std::string initial_extension)
    : Dialog(Rect(0, 0, 65, 15), "File Associations"),
      initial_extension_(std::move(initial_extension)) {
  options |= ui::ofCentered;
  helpCtx = hcFileAssociations;
  // The scroll bar is added first so that the list view can be handed it.
  auto* bar = Add(std::make_unique<ui::ScrollBar>(Rect(62, 3, 63, 11)));
  list_ = Add(std::make_unique<AssociationListView>(Rect(2, 3, 62, 11), bar));
  Insert(std::make_unique<ui::StaticText>(Rect(2, 2, 32, 3), "Extension      Command line"));
  struct {
    const char* title;
    int x;
    uint16_t command;
    uint8_t flags;
  } const buttons[] = {{"~A~dd", 2, cm::kAddAssociation, ui::bfNormal},
                       {"~E~dit", 13, cm::kEditAssociation, ui::bfNormal},
                       {"~D~elete", 24, cm::kDeleteAssociation, ui::bfNormal},
                       {"~O~K", 40, ui::cmOK, ui::bfDefault},
                       {"~C~ancel", 51, ui::cmCancel, ui::bfNormal}};
  for (const auto& b : buttons)
    Insert(std::make_unique<ui::Button>(Rect(b.x, 12, b.x + 10, 14), b.title, b.command, b.flags));
  list_->Select();
}

void FileAssociationsDialog::HandleEvent(ui::Event& e) {
  // Edit and Delete are turned on or off on every event, before the base class sees it, so their
  // buttons follow whether the table has items after each add or delete.
  AssociationList* list = list_->List();
  const bool any = list != nullptr && !list->empty();
  const ui::CommandSet item_commands{cm::kEditAssociation, cm::kDeleteAssociation};
  if (any)
    EnableCommands(item_commands);
  else
    DisableCommands(item_commands);
  Dialog::HandleEvent(e);
  if (e.what != ui::evCommand) return;
  // Add always runs; Edit and Delete run only while the table has items, else the answer stays
  // cmCancel. Any other command, OK and Cancel included, is left as the base class left it.
  uint16_t answer = ui::cmCancel;
  switch (e.message.command) {
    case cm::kAddAssociation:
      answer = AddItem();
      break;
    case cm::kEditAssociation:
      if (any) answer = EditItem();
      break;
    case cm::kDeleteAssociation:
      if (any) answer = DeleteItem();
      break;
    default:
      return;
  }
  // The buttons' numbers are the shell's and the run dialog's outside: never let one out.
  ClearEvent(e);
  // Only an OK changes the table, so the list is shown again only then.
  if (answer == ui::cmOK) list_->Update();
}

uint16_t FileAssociationsDialog::AddItem() {
  AssociationList* list = list_->List();
  if (list == nullptr) return ui::cmCancel;
  EditAssociationRecord record;
  // Add proposes the dialog's initial extension and an empty command; the extension is stored in
  // upper case.
  PutField(initial_extension_, &record.extension_length, record.extension, sizeof record.extension);
  const uint16_t answer = RunEditAssociation(&record);
  if (answer != ui::cmOK) return answer;
  std::string extension = UpCaseText(std::string(record.extension, record.extension_length));
  std::string command(record.command, record.command_length);
  // An empty command adds nothing, though OK is still returned.
  if (!command.empty()) {
    list->Append(Association(std::move(extension), std::move(command), (record.boxes & 1) != 0));
    // The new item is the one the user looks at next.
    list_->Update();
    list_->FocusItem(int(list->size()) - 1);
  }
  return answer;
}

uint16_t FileAssociationsDialog::EditItem() {
  AssociationList* list = list_->List();
  if (list == nullptr || list->empty()) return ui::cmCancel;
  // The focus is clamped into the table, so a stale or missing focus still names an item.
  const size_t at = size_t(std::clamp(list_->focused, 0, int(list->size()) - 1));
  Association& item = list->at(at);
  EditAssociationRecord record;
  PutField(item.extension, &record.extension_length, record.extension, sizeof record.extension);
  PutField(item.command, &record.command_length, record.command, sizeof record.command);
  record.boxes = item.prompt_for_params ? 1 : 0;
  const uint16_t answer = RunEditAssociation(&record);
  if (answer != ui::cmOK) return answer;
  // The item changes only on OK; Cancel leaves it as it was.
  item.extension = UpCaseText(std::string(record.extension, record.extension_length));
  item.command.assign(record.command, record.command_length);
  item.prompt_for_params = (record.boxes & 1) != 0;
  return answer;
}

uint16_t FileAssociationsDialog::DeleteItem() {
  AssociationList* list = list_->List();
  if (list == nullptr || list->empty()) return ui::cmCancel;
  const size_t at = size_t(std::clamp(list_->focused, 0, int(list->size()) - 1));
  const uint16_t answer = ui::MessageBox("Delete association for " + list->at(at).extension + "?",
                                         ui::mfConfirmation | ui::mfOKCancel);
  // Removed only after the user confirms.
  if (answer == ui::cmOK) list->RemoveAt(at);
  return answer;
}

void EditAssociations(std::string_view initial_extension) {
  // A working copy: Cancel leaves the program's table as it was, whatever was done.
  AssociationList working(Prefs().associations);
  working.limit = 20;
  working.delta = 5;
  FileAssociationsDialog dialog(
      std::string(stream::CutAtCharBoundary(initial_extension, Association::kMaxExtension)));
  // The record hands the dialog a pointer to the working copy, with item 0 focused.
  FileAssociationsRecord record{&working, 0};
  // The dialog's Edit and Delete share their numbers with the shell and the run dialog,
  // which it turns off while the table is empty: they are given back as they were.
  ui::CommandSet were_on, were_off;
  for (uint16_t c : {cm::kEditAssociation, cm::kDeleteAssociation})
    (ui::View::CommandEnabled(c) ? were_on : were_off).Enable(c);
  const uint16_t answer = Execute(dialog, &record);
  ui::View::EnableCommands(were_on);
  ui::View::DisableCommands(were_off);
  if (answer != ui::cmOK) return;
  AssociationList& table = Prefs().associations;
  // The table keeps its own limit and delta: only the items come from the working copy, whose 20
  // and 5 held just while it was edited.
  const uint16_t limit = table.limit, delta = table.delta;
  table = working;
  table.limit = limit;
  table.delta = delta;
}

// ---- Opening and viewing files ---------------------------------------------------------

std::string FileExtension(std::string_view dos_path) {
  // The name starts after the last backslash, else after a drive's colon: "C:REPORT.TXT" gives
  // "REPORT.TXT" and then ".TXT".
  size_t start = dos_path.rfind('\\');
  if (start == std::string_view::npos)
    start = dos_path.size() > 1 && dos_path[1] == ':' ? 2 : 0;
  else
    ++start;
  std::string_view name = dos_path.substr(start);
  size_t dot = name.rfind('.');
  // "NAME." has no extension, nor has a name whose only dot leads it (".profile").
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return std::string(name.substr(dot));
}

void OpenFile(std::string_view dos_path) {
  const std::string path(dos_path);
  // A file gone since it was listed is told (Retry or Abort) before anything runs.
  if (!FileCheck(path)) return;
  // An empty result means the failure was already reported.
  const std::string quoted = QuotedHostPath(path);
  if (quoted.empty()) return;

  std::string program, shown, parameters;
  bool ask = true;
  // A program runs itself: its quoted host path is the program, its DOS path is shown in the
  // dialog, the parameters start empty and are always asked.
  if (IsProgram(path)) {
    program = quoted;
    shown = path;
  } else {
    const Association* item = Prefs().associations.Find(FileExtension(path));
    const std::string command = item != nullptr ? TrimBlanks(item->command) : std::string();
    if (command.empty()) {
      ErrorBox(Formatted(kNoAssociationText, path));
      return;
    }
    // The command is split at its first blank: "EDIT /R" runs EDIT with "/R " and the quoted path,
    // while "EDIT" alone gets only the quoted path. Whether to ask comes from the association.
    const size_t blank = command.find(' ');
    if (blank != std::string::npos) {
      program = command.substr(0, blank);
      parameters = command.substr(blank + 1) + " " + quoted;
    } else {
      program = command;
      parameters = quoted;
    }
    shown = program;
    ask = item->prompt_for_params;
  }
  if (ask) {
    ExecuteProgramRecord record;
    // The whole line is checked before PutField could cut it; 255 bytes is the size of the
    // record's field.
    if (parameters.size() > sizeof record.parameters) {
      // Cut, the line would name another file: nothing runs.
      ErrorBox(Formatted(kParametersTooLongText, path));
      return;
    }
    PutField(parameters, &record.length, record.parameters, sizeof record.parameters);
    std::unique_ptr<ui::Dialog> dialog = MakeExecuteProgramDialog(shown);
    if (Execute(*dialog, &record) != ui::cmOK) return;
    // What the user typed replaces the proposed parameters and runs as typed.
    parameters.assign(record.parameters, record.length);
  }
  RunCommand(program + " " + parameters, true);
}

void ViewExternally(std::string_view dos_path) {
  const std::string viewer = TrimBlanks(Prefs().viewer_path);
  // The viewer setting is checked before the file, so a missing viewer is reported without
  // touching the file.
  if (viewer.empty()) {
    ErrorBox(ProgramStrings().Get(kNoViewerText));
    return;
  }
  const std::string path(dos_path);
  if (!FileCheck(path)) return;
  const std::string quoted = QuotedHostPath(path);
  if (quoted.empty()) return;
  // The viewer is a program's host path (the viewer setup finds it): quoted as well.
  RunCommand(QuoteForShell(viewer) + " " + quoted, true);
}

}  // namespace qv::app
