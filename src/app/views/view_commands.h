// The commands and broadcasts of the backup-set window and its views, what each broadcast
// carries, and the table of the tree's and the list's commands.
//
// Broadcast payloads (the event's message.infoPtr):
//   cm::kGetExitDirectory    126  std::string*: the tree writes the path of the directory
//                                 under its cursor (nothing on the "Logged Drives" line)
//   cm::kCatalogChanged      174  catalog::DirectoryEntry* acted on (may be null)
//   cm::kShowItem            176  catalog::DirectoryEntry* to list, or null
//   cm::kTagChanged          177  VersionItem* whose tag changed
//   cm::kTagCounted          178  VersionItem* of a tagged version found while listing
//   cm::kMarkToggled         179  catalog::FileVersion*
//   cm::kExclusionChanged    180, cm::kRestoreMarkChanged 182, cm::kBackupMarkChanged 184,
//   cm::kVersionScratched    206  catalog::FileVersion*
//   cm::kSetChanged          183  catalog::SetStatistics* of the set
//   cm::kListedTotals        218, cm::kDirTotals 219  const Totals*
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/commands.h"
#include "base/program_state.h"
#include "framework/ui/event.h"

namespace qv::ui {
struct Menu;
}

namespace qv::app {

class DirectoryTree;
class VersionList;

// String-list text `number` formatted with one text value.
std::string FormatWith(uint16_t number, std::string_view text);
std::string FormatWith(uint16_t number, int64_t value);

// The count and bytes that 218 and 219 carry.
struct Totals {
  int64_t count = 0;
  int64_t bytes = 0;
  // Adds one version.
  void Add(int64_t size);
  bool operator==(const Totals&) const = default;
};

// Keys that run the type-ahead search: letters and digits (any letter of a host name,
// not only A-Z), and Backspace.
bool IsTypeAheadKey(const ui::Event& e);

// ---- The commands of the window's panes ----
// One table gives every command of the directory tree and the version list: its key, its
// lines in the panes' local menus, where it acts and what it needs, and the handler each
// pane runs for it. The keys, the local menus, the enabled sets and the dispatch of both
// panes are read from it; a new command of the panes is a number in base/commands.h, a row
// and its handler.

// The panes a command acts in.
enum class Panes : uint8_t { kTree = 1, kList = 2, kBoth = 3 };
constexpr bool Has(Panes where, Panes pane) { return (uint8_t(where) & uint8_t(pane)) != 0; }
// What a command acts on.
enum class Reach : uint8_t {
  kOne,     // the tree: the cursor line's directory and all below it; the list: the focused
            // version
  kAll,     // the tree: every drive of the set; the list: every listed version
  kListed,  // the tree: the cursor line's directory and all below it; the list: every listed
            // version
};
// What a command needs before it acts, beyond the open definition that every command of
// the panes needs; without it the command does nothing.
enum class Needs : uint8_t {
  kNothing,
  kBackedUp,     // a backed-up version: no other version changes
  kFocusedFile,  // the list: a listed directory and a focused version, once the listing is
                 // complete
};

struct PaneCommand;
// A pane's handler. The tree's returns true when the catalog changed (the window then hears
// kCatalogChanged about the cursor's directory); the list's when the list is to be drawn.
using TreeHandler = bool (DirectoryTree::*)(const PaneCommand& row);
using ListHandler = bool (VersionList::*)(const PaneCommand& row);

struct PaneCommand {
  uint16_t command;
  // The key, as the help text and the local menu write it (0: none). Keys that type letters
  // or digits belong to the type-ahead search and are never used.
  uint16_t keyCode;
  const char* keyName;
  uint16_t secondKey;  // another key of the same command, never shown (0: none)
  Panes where;
  Reach reach;
  Needs needs;
  // The command's line in each pane's local menu; a line divides rows of different groups.
  uint8_t group;
  const char* treeText;
  const char* listText;
  TreeHandler tree;  // null where the tree lacks the command
  ListHandler list;  // null where the list lacks it
};

// Every row, in the order of the local menus.
std::span<const PaneCommand> PaneCommandTable();
// The row of a command, or of a key, in `pane`; null when the pane has none.
const PaneCommand* FindPaneCommand(uint16_t command, Panes pane);
const PaneCommand* FindPaneKey(uint16_t keyCode, Panes pane);
// Every command of either pane (they need an open definition).
ui::CommandSet PaneCommands();
// The list's own commands (the files'): enabled while the list has the focus, disabled
// while the tree has it.
ui::CommandSet FileCommands();

// Opens the local menu of the pane (F4, or Alt+F10) with every command of the pane, greyed
// where disabled.
constexpr uint16_t kLocalMenuKey = 0x3E00;  // F4
std::unique_ptr<ui::Menu> LocalMenu(Panes pane);

}  // namespace qv::app
