// The commands and broadcasts of the backup-set window and its views, what each broadcast
// carries, and the keys that reach the tree's and the list's commands.
//
// Broadcast payloads (the event's message.infoPtr):
//   cmGetExitDirectory 126  std::string*: the tree writes the path of the directory under
//                           its cursor (nothing on the "Logged Drives" line)
//   cmCatalogChanged   174  catalog::DirectoryEntry* acted on (may be null)
//   cmShowItem         176  catalog::DirectoryEntry* to list, or null
//   cmTagChanged       177  VersionItem* whose tag changed
//   cmTagCounted       178  VersionItem* of a tagged version found while listing
//   cmMarkToggled      179  catalog::FileVersion*
//   cmExclusionChanged 180, cmRestoreMarkChanged 182, cmBackupMarkChanged 184,
//   cmVersionScratched 206  catalog::FileVersion*
//   cmSetChanged       183  catalog::SetStatistics* of the set
//   cmListedTotals     218, cmDirTotals 219  const Totals*
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/commands.h"
#include "base/program_state.h"
#include "framework/ui/event.h"

namespace qv::ui {
struct Menu;
}

namespace qv::app {

// The views' names for the program's numbers (base/commands.h).
// clang-format off
// Commands of the tree and the list.
constexpr uint16_t
    cmOpenFile = cm::kOpenFile, cmHexView = cm::kViewHex, cmTextView = cm::kViewText,
    cmViewExternal = cm::kViewExternal, cmCopyFiles = cm::kCopyFiles,
    cmDeleteFiles = cm::kDeleteFiles, cmRenameFile = cm::kRenameFile,
    cmFileAttributes = cm::kFileAttributes, cmTagToggle = cm::kTagToggle,
    cmTagClear = cm::kTagClear, cmTagByName = cm::kTagByName,
    cmBackupMarkDir = cm::kBackupMarkDir, cmBackupMarkAll = cm::kBackupMarkAll,
    cmExcludeDir = cm::kExcludeDir, cmExcludeAll = cm::kExcludeAll,
    cmDiscardDir = cm::kDiscardDir, cmDiscardAll = cm::kDiscardAll,
    cmRestoreMarkDir = cm::kRestoreMarkDir, cmRestoreMarkAll = cm::kRestoreMarkAll,
    cmExitToDirectory = cm::kExitToDirectory, cmLocalSpecs = cm::kLocalSpecs,
    cmMoveToDirectory = cm::kMoveToDirectory, cmRenameDir = cm::kRenameDir,
    cmRebackupDir = cm::kRebackupDir, cmMasterAttributes = cm::kMasterAttributes;
// Broadcasts.
constexpr uint16_t
    cmGetExitDirectory = cm::kGetExitDirectory, cmSortItems = cm::kSortItems,
    cmCatalogChanged = cm::kCatalogChanged, cmShowItem = cm::kShowItem,
    cmTagChanged = cm::kTagChanged, cmTagCounted = cm::kTagCounted,
    cmMarkToggled = cm::kMarkToggled, cmExclusionChanged = cm::kExclusionChanged,
    cmRestoreMarkChanged = cm::kRestoreMarkChanged, cmSetChanged = cm::kSetChanged,
    cmBackupMarkChanged = cm::kBackupMarkChanged, cmIdleTick = cm::kIdle,
    cmTreeIgnored = cm::kTreeIgnored, cmVersionScratched = cm::kVersionScratched,
    cmResort = cm::kResort, cmListedTotals = cm::kListedTotals, cmDirTotals = cm::kDirTotals,
    cmListingStep = cm::kListingStep;
// clang-format on

// String-list text `number` formatted with one text value.
std::string FormatWith(uint16_t number, std::string_view text);
std::string FormatWith(uint16_t number, int64_t value);

// The count and bytes that 218 and 219 carry.
struct Totals {
  int32_t count = 0;
  int32_t bytes = 0;
  // Adds one version, saturating at the 32-bit limits like the set's statistics.
  void Add(int64_t size);
  bool operator==(const Totals&) const = default;
};

// Keys that run the type-ahead search: letters and digits (any letter of a host name,
// not only A-Z), and Backspace.
bool IsTypeAheadKey(const ui::Event& e);

// Commands that later work builds (none at present): disabled (greyed) while the tree or
// the list has the focus, so that they are never silently ignored.
ui::CommandSet UnbuiltViewCommands();
// The list's commands that act on files: enabled while the list has the focus, disabled
// while the tree has it (its own 169 excepted).
ui::CommandSet FileCommands();

// The keys of the tree's and the list's commands that no menu or status line carries.
// Keys that type letters or digits belong to the type-ahead search and are never used.
struct ViewKey {
  uint16_t keyCode;
  uint16_t command;
  const char* keyName;  // as the help text and the local menu write it
  bool listOnly = false;  // a command of the files, which the tree does not have
};
// The binding of a key in the tree's set (`tree`) or the list's, or null.
const ViewKey* FindViewKey(uint16_t keyCode, bool tree);
// Opens the local menu of the pane (F4, or Alt+F10) with every command of the pane, greyed
// where disabled.
constexpr uint16_t kLocalMenuKey = 0x3E00;  // F4
std::unique_ptr<ui::Menu> LocalMenu(bool tree);

}  // namespace qv::app
