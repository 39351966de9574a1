#include "app/views/view_commands.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <span>

#include "base/program_state.h"
#include "framework/ui/menu.h"

namespace qv::app {

namespace {

// Letters with Ctrl or Alt: a terminal delivers them as keys of their own. Ctrl+A and
// Ctrl+B are left alone (the prefixes of the common terminal multiplexers), as are Ctrl+H,
// Ctrl+I, Ctrl+J and Ctrl+M (Backspace, Tab, Ctrl+Enter, Enter), Ctrl+S and Ctrl+Z; no Alt
// letter of the menu bar is taken.
constexpr ViewKey kKeys[] = {
    {kbCtrlK, cmBackupMarkDir, "Ctrl+K"},  {kbAltK, cmBackupMarkAll, "Alt+K"},
    {kbCtrlE, cmExcludeDir, "Ctrl+E"},     {kbAltE, cmExcludeAll, "Alt+E"},
    {kbCtrlD, cmDiscardDir, "Ctrl+D"},     {kbAltD, cmDiscardAll, "Alt+D"},
    {kbCtrlR, cmRestoreMarkDir, "Ctrl+R"}, {kbAltR, cmRestoreMarkAll, "Alt+R"},
    {kbCtrlT, cmTagToggle, "Ctrl+T"},      {kbCtrlU, cmTagClear, "Ctrl+U"},
    {kbCtrlG, cmTagByName, "Ctrl+G"},      {kbCtrlL, cmLocalSpecs, "Ctrl+L"},
    {kbCtrlN, cmRenameDir, "Ctrl+N"},      {kbCtrlQ, cmRebackupDir, "Ctrl+Q"},
    {kbCtrlF, cmMoveToDirectory, "Ctrl+F"},
    // The files' commands, in the list only. F7 and F8 copy and delete as in the file
    // managers; Del deletes too; Enter opens the file (the tree's Enter is its own).
    {kbEnter, cmOpenFile, "Enter", true},        {kbAltV, cmViewExternal, "Alt+V", true},
    {kbCtrlV, cmTextView, "Ctrl+V", true},       {kbCtrlX, cmHexView, "Ctrl+X", true},
    {kbF7, cmCopyFiles, "F7", true},             {kbF8, cmDeleteFiles, "F8", true},
    {kbDel, cmDeleteFiles, "Del", true},         {kbCtrlO, cmRenameFile, "Ctrl+O", true},
    {kbCtrlW, cmFileAttributes, "Ctrl+W", true}, {kbCtrlP, cmMasterAttributes, "Ctrl+P", true},
};

const char* KeyNameOf(uint16_t command) {
  for (const ViewKey& k : kKeys)
    if (k.command == command) return k.keyName;
  return "";
}

}  // namespace

void Totals::Add(int64_t size) {
  count = count < INT32_MAX ? count + 1 : count;
  int64_t b = int64_t(bytes) + size;
  bytes = int32_t(std::clamp<int64_t>(b, INT32_MIN, INT32_MAX));
}

std::string FormatWith(uint16_t number, std::string_view text) {
  FormatValue v = FormatValue::Text(text);
  return ProgramStrings().Format(number, std::span(&v, 1));
}

std::string FormatWith(uint16_t number, int64_t value) {
  FormatValue v = FormatValue::Number(value);
  return ProgramStrings().Format(number, std::span(&v, 1));
}

bool IsTypeAheadKey(const ui::Event& e) {
  if (e.what != ui::evKeyDown) return false;
  if (e.keyDown.keyCode == kbBack) return true;
  char32_t c = e.keyDown.ch;
  if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  // Letters beyond ASCII (names are the host's, in any script); the symbols of Latin-1
  // are no letters.
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

ui::CommandSet UnbuiltViewCommands() { return ui::CommandSet{}; }

ui::CommandSet FileCommands() {
  return ui::CommandSet{cmOpenFile,       cmViewExternal,    cmHexView,
                        cmTextView,       cmCopyFiles,
                        cmDeleteFiles,    cmRenameFile,      cmFileAttributes,
                        cmMasterAttributes};
}

const ViewKey* FindViewKey(uint16_t keyCode, bool tree) {
  if (keyCode == 0) return nullptr;
  auto it = std::find_if(std::begin(kKeys), std::end(kKeys), [keyCode, tree](const ViewKey& k) {
    return k.keyCode == keyCode && !(tree && k.listOnly);
  });
  return it == std::end(kKeys) ? nullptr : &*it;
}

std::unique_ptr<ui::Menu> LocalMenu(bool tree) {
  std::vector<ui::MenuItem> v;
  auto item = [&v](const char* name, uint16_t command) {
    v.push_back(ui::MakeItem(name, command, 0, ui::hcNoContext, KeyNameOf(command)));
  };
  if (tree) {
    item("Mark directory for ~b~ackup", cmBackupMarkDir);
    item("Mark ~a~ll for backup", cmBackupMarkAll);
    item("E~x~clude directory", cmExcludeDir);
    item("Exclude a~l~l", cmExcludeAll);
    item("~D~iscard directory", cmDiscardDir);
    item("Discard all", cmDiscardAll);
    item("Select directory for ~r~estore", cmRestoreMarkDir);
    item("Select all for restore", cmRestoreMarkAll);
  } else {
    item("Mark file for ~b~ackup", cmBackupMarkDir);
    item("Mark ~a~ll listed for backup", cmBackupMarkAll);
    item("E~x~clude file", cmExcludeDir);
    item("Exclude all listed", cmExcludeAll);
    item("~D~iscard file", cmDiscardDir);
    item("Discard all listed", cmDiscardAll);
    item("Select file for ~r~estore", cmRestoreMarkDir);
    item("Select all listed for restore", cmRestoreMarkAll);
  }
  v.push_back(ui::MakeLine());
  item("~T~oggle tags", cmTagToggle);
  item("~U~ntag all", cmTagClear);
  item("Tag by ~n~ame...", cmTagByName);
  v.push_back(ui::MakeLine());
  item("Local ~s~pecification...", cmLocalSpecs);
  item(tree ? "Rename director~y~..." : "Rename in ~c~atalog...", cmRenameDir);
  item("Back up a~g~ain", cmRebackupDir);
  item(tree ? "~M~ove catalog data..." : "~M~ove versions...", cmMoveToDirectory);
  if (!tree) {
    v.push_back(ui::MakeLine());
    item("~O~pen", cmOpenFile);
    item("~V~iew as text", cmTextView);
    item("View as ~h~ex", cmHexView);
    item("~E~xternal viewer", cmViewExternal);
    item("Co~p~y to...", cmCopyFiles);
    item("De~l~ete...", cmDeleteFiles);
    item("Rename ~f~ile...", cmRenameFile);
    item("Attr~i~butes...", cmFileAttributes);
    item("Backup attributes...", cmMasterAttributes);
  }
  return ui::MakeMenu(std::move(v));
}

}  // namespace qv::app
