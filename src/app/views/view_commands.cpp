/*
 * Holds the window panes' command table and the helpers read from it: counting totals, formatting
 * one value into a program string, the type-ahead key test, finding a row by command or key, the
 * enabled command sets and the local menu. Every lookup walks PaneCommandTable from its start, so
 * the first matching row wins, and the menu takes its order from the table's order. A row holds
 * member-function pointers that are called on a DirectoryTree or a VersionList. A row for the list
 * alone leaves the tree's handler and text null.
 */
#include "app/views/view_commands.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <vector>

#include "app/views/directory_tree.h"
#include "app/views/version_list.h"
#include "base/program_state.h"
#include "framework/ui/menu.h"

namespace qv::app {

// Counts one version and adds its size to the bytes, with no check on the sum.
void Totals::Add(int64_t size) {
  ++count;
  bytes += size;
}

std::string FormatWith(uint16_t number, std::string_view text) {
  // The single value goes in as a one-element span, so the program string's one slot takes it; the
  // numeric overload below does the same with a number.
  FormatValue v = FormatValue::Text(text);
  return ProgramStrings().Format(number, std::span(&v, 1));
}

std::string FormatWith(uint16_t number, int64_t value) {
  FormatValue v = FormatValue::Number(value);
  return ProgramStrings().Format(number, std::span(&v, 1));
}

bool IsTypeAheadKey(const ui::Event& e) {
  // Only key-down events count. Backspace is matched by its key code before the character tests.
  if (e.what != ui::evKeyDown) return false;
  if (e.keyDown.keyCode == kbBack) return true;
  char32_t c = e.keyDown.ch;
  // Examples: 'é' (0xE9) counts, while '×' (0xD7), '÷' (0xF7) and any character below 0xC0 outside
  // these ranges, such as '.' or '_', do not.
  if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  // Letters beyond ASCII (names are the host's, in any script); the symbols of Latin-1
  // are no letters.
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

std::span<const PaneCommand> PaneCommandTable() {
  using enum Panes;
  using enum Reach;
  using enum Needs;
  using T = DirectoryTree;
  using L = VersionList;
  // Letters with Ctrl or Alt: a terminal delivers them as keys of their own. Ctrl+A and
  // Ctrl+B are left alone (the prefixes of the common terminal multiplexers), as are Ctrl+H,
  // Ctrl+I, Ctrl+J and Ctrl+M (Backspace, Tab, Ctrl+Enter, Enter), Ctrl+S and Ctrl+Z; no Alt
  // letter of the menu bar is taken. The files' commands are the list's: F7 and F8 copy and
  // delete as in the file managers, Del deletes too, Enter opens the file (the tree's Enter
  // is its own).
  // clang-format off
  static constexpr PaneCommand kRows[] = {
    {cm::kBackupMarkDir, kbCtrlK, "Ctrl+K", 0, kBoth, kOne, kNothing, 0,
     "Mark directory for ~b~ackup", "Mark file for ~b~ackup", &T::MarkBackup, &L::MarkBackup},
    {cm::kBackupMarkAll, kbAltK, "Alt+K", 0, kBoth, kAll, kNothing, 0,
     "Mark ~a~ll for backup", "Mark ~a~ll listed for backup", &T::MarkBackup, &L::MarkBackup},
    {cm::kExcludeDir, kbCtrlE, "Ctrl+E", 0, kBoth, kOne, kBackedUp, 0,
     "E~x~clude directory", "E~x~clude file", &T::MarkExclusion, &L::MarkExclusion},
    {cm::kExcludeAll, kbAltE, "Alt+E", 0, kBoth, kAll, kBackedUp, 0,
     "Exclude a~l~l", "Exclude all listed", &T::MarkExclusion, &L::MarkExclusion},
    {cm::kDiscardDir, kbCtrlD, "Ctrl+D", 0, kBoth, kOne, kBackedUp, 0,
     "~D~iscard directory", "~D~iscard file", &T::MarkDiscard, &L::MarkDiscard},
    {cm::kDiscardAll, kbAltD, "Alt+D", 0, kBoth, kAll, kBackedUp, 0,
     "Discard all", "Discard all listed", &T::MarkDiscard, &L::MarkDiscard},
    {cm::kRestoreMarkDir, kbCtrlR, "Ctrl+R", 0, kBoth, kOne, kBackedUp, 0,
     "Select directory for ~r~estore", "Select file for ~r~estore", &T::MarkRestore, &L::MarkRestore},
    {cm::kRestoreMarkAll, kbAltR, "Alt+R", 0, kBoth, kAll, kBackedUp, 0,
     "Select all for restore", "Select all listed for restore", &T::MarkRestore, &L::MarkRestore},
    {cm::kTagToggle, kbCtrlT, "Ctrl+T", 0, kBoth, kListed, kNothing, 1,
     "~T~oggle tags", "~T~oggle tags", &T::Tag, &L::ToggleTags},
    {cm::kTagClear, kbCtrlU, "Ctrl+U", 0, kBoth, kListed, kNothing, 1,
     "~U~ntag all", "~U~ntag all", &T::Tag, &L::ClearTags},
    {cm::kTagByName, kbCtrlG, "Ctrl+G", 0, kBoth, kListed, kNothing, 1,
     "Tag by ~n~ame...", "Tag by ~n~ame...", &T::TagByName, &L::TagByName},
    {cm::kLocalSpecs, kbCtrlL, "Ctrl+L", 0, kBoth, kOne, kNothing, 2,
     "Local ~s~pecification...", "Local ~s~pecification...", &T::EditSpecs, &L::EditSpecs},
    {cm::kRenameDir, kbCtrlN, "Ctrl+N", 0, kBoth, kOne, kNothing, 2,
     "Rename director~y~...", "Rename in ~c~atalog...", &T::Rename, &L::Rename},
    {cm::kRebackupDir, kbCtrlQ, "Ctrl+Q", 0, kBoth, kOne, kNothing, 2,
     "Back up a~g~ain", "Back up a~g~ain", &T::Requeue, &L::Requeue},
    {cm::kMoveToDirectory, kbCtrlF, "Ctrl+F", 0, kBoth, kOne, kFocusedFile, 2,
     "~M~ove catalog data...", "~M~ove versions...", &T::Move, &L::Move},
    {cm::kOpenFile, kbEnter, "Enter", 0, kList, kOne, kFocusedFile, 3,
     nullptr, "~O~pen", nullptr, &L::Open},
    {cm::kViewText, kbCtrlV, "Ctrl+V", 0, kList, kOne, kFocusedFile, 3,
     nullptr, "~V~iew as text", nullptr, &L::View},
    {cm::kViewHex, kbCtrlX, "Ctrl+X", 0, kList, kOne, kFocusedFile, 3,
     nullptr, "View as ~h~ex", nullptr, &L::View},
    {cm::kViewExternal, kbAltV, "Alt+V", 0, kList, kOne, kFocusedFile, 3,
     nullptr, "~E~xternal viewer", nullptr, &L::ViewExternal},
    {cm::kCopyFiles, kbF7, "F7", 0, kList, kOne, kFocusedFile, 3,
     nullptr, "Co~p~y to...", nullptr, &L::Copy},
    {cm::kDeleteFiles, kbF8, "F8", kbDel, kList, kOne, kFocusedFile, 3,
     nullptr, "De~l~ete...", nullptr, &L::Delete},
    {cm::kRenameFile, kbCtrlO, "Ctrl+O", 0, kList, kOne, kFocusedFile, 3,
     nullptr, "Rename ~f~ile...", nullptr, &L::RenameFile},
    {cm::kFileAttributes, kbCtrlW, "Ctrl+W", 0, kList, kOne, kFocusedFile, 3,
     nullptr, "Attr~i~butes...", nullptr, &L::Attributes},
    {cm::kMasterAttributes, kbCtrlP, "Ctrl+P", 0, kList, kOne, kFocusedFile, 3,
     nullptr, "Backup attributes...", nullptr, &L::MasterAttributes},
  };
  // clang-format on
  return kRows;
}

const PaneCommand* FindPaneCommand(uint16_t command, Panes pane) {
  // Gives the first row whose command matches and whose panes include `pane`. A list-only command
  // asked for in the tree pane gives null.
  for (const PaneCommand& row : PaneCommandTable())
    if (row.command == command && Has(row.where, pane)) return &row;
  return nullptr;
}

const PaneCommand* FindPaneKey(uint16_t keyCode, Panes pane) {
  // Returns at once for 0, because rows with no second key hold 0 in secondKey and would otherwise
  // match. Del finds the F8 row through its second key.
  if (keyCode == 0) return nullptr;
  for (const PaneCommand& row : PaneCommandTable())
    if ((row.keyCode == keyCode || row.secondKey == keyCode) && Has(row.where, pane)) return &row;
  return nullptr;
}

ui::CommandSet PaneCommands() {
  ui::CommandSet s;
  // Takes every row's command, whether it belongs to the tree, the list or both.
  for (const PaneCommand& row : PaneCommandTable()) s.Enable(row.command);
  return s;
}

ui::CommandSet FileCommands() {
  ui::CommandSet s;
  for (const PaneCommand& row : PaneCommandTable())
    if (!Has(row.where, Panes::kTree)) s.Enable(row.command);
  return s;
}

std::unique_ptr<ui::Menu> LocalMenu(Panes pane) {
  // Tree pane: the kBoth rows of groups 0 to 2. List pane: those rows plus the group 3 file
  // commands, each with its list text.
  std::vector<ui::MenuItem> v;
  const PaneCommand* last = nullptr;
  for (const PaneCommand& row : PaneCommandTable()) {
    if (!Has(row.where, pane)) continue;
    // A divider goes only between two shown rows whose groups differ, never before the first row.
    // The list menu thus gets three dividers: 0|1, 1|2 and 2|3.
    if (last && last->group != row.group) v.push_back(ui::MakeLine());
    last = &row;
    const char* text = pane == Panes::kTree ? row.treeText : row.listText;
    v.push_back(ui::MakeItem(text, row.command, 0, ui::hcNoContext, row.keyName));
  }
  return ui::MakeMenu(std::move(v));
}

}  // namespace qv::app
