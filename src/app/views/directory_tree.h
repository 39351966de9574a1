// The left pane of the backup-set window: an outline of the set's catalog. Its first line is
// the set itself ("Logged Drives"), below it the drives, below each drive its directories;
// files are listed by the version list. The line under the cursor decides which directory
// the list shows (cm::kShowItem to the owner whenever the cursor moves to another line).
//
// The tree's commands act on the directory of the cursor line and everything below it,
// or on every drive: backup, exclusion, discard and restore marks, tags, the directory's
// own selection specifications, renaming a directory in the catalog and queueing its
// backed-up files again. The directory of a line: the set's line stands for the first
// drive's root, a drive's line for its root, a directory's line for itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/fileops/window_services.h"
#include "app/views/view_commands.h"
#include "framework/ui/scroll.h"

namespace qv::lists {
class PersistentObject;
}  // namespace qv::lists

namespace qv::catalog {
class BackupSet;
class DirectoryEntry;
using lists::PersistentObject;
}  // namespace qv::catalog

namespace qv::app {

// Edits a directory's own selection specifications (its LocalSpec) in the program's
// dialog (the services' editor; without one a plain input box asks for the text); true
// when the user confirmed it.
bool EditLocalSpec(const WindowServices& services, catalog::DirectoryEntry& directory);

class DirectoryTree : public ui::OutlineViewer {
 public:
  DirectoryTree(const ui::Rect& bounds, ui::ScrollBar* h, ui::ScrollBar* v, catalog::BackupSet* set,
                WindowServices services = {});

  catalog::BackupSet* Set() const { return set_; }
  int SearchLength() const { return search_length_; }
  int LastFocus() const { return last_focus_; }

  // The node of a line (the set, a drive or a subdirectory link), null beyond the lines.
  catalog::PersistentObject* NodeAt(int line) const;
  // The directory a line stands for (see above); null for a line that has none.
  catalog::DirectoryEntry* DirectoryOf(int line) const;
  catalog::DirectoryEntry* CursorDirectory() const { return DirectoryOf(foc); }
  // Rebuilds the lines from the catalog (after logging or any change of the directories).
  void RebuildLines();
  // Opens the lines down to `directory` and puts the cursor on its line (the list then
  // shows it). False when no line stands for it.
  bool FocusDirectory(const catalog::DirectoryEntry& directory);
  // Cursor to the first line, scrolled to the start.
  void ResetCursor();

  // Node operations.
  Node GetRoot() override;
  int GetNumChildren(Node node) override;
  Node GetChild(Node node, int i) override;
  std::string GetText(Node node) override;
  bool IsExpanded(Node node) override;
  bool HasChildren(Node node) override;
  void Adjust(Node node, bool expand) override;

  void HandleEvent(ui::Event& e) override;
  void SetState(uint16_t flag, bool enable) override;
  ui::Palette GetPalette() const override;
  // Stored in the outline viewer's form without its lines (the catalog is the definition
  // file's, never a view's); it reads back as a framework outline.
  void Store(stream::ObjectStream& s) const override;

 private:
  friend std::span<const PaneCommand> PaneCommandTable();
  // Runs a row of the table in this pane.
  void Run(const PaneCommand& row);
  // The table's handlers (see PaneCommand).
  bool MarkBackup(const PaneCommand& row);
  bool MarkExclusion(const PaneCommand& row);
  bool MarkDiscard(const PaneCommand& row);
  bool MarkRestore(const PaneCommand& row);
  bool Tag(const PaneCommand& row);
  bool TagByName(const PaneCommand& row);
  bool EditSpecs(const PaneCommand& row);
  bool Rename(const PaneCommand& row);
  bool Requeue(const PaneCommand& row);
  bool Move(const PaneCommand& row);
  // The directory a mark acts on: the cursor line's, or for every drive the first drive's
  // root, whose state stands for the set's.
  catalog::DirectoryEntry* MarkTarget(const PaneCommand& row) const;
  void Search(const ui::Event& e);
  void AfterMove();
  void ShowCursorItem(bool toApplication);
  void TagSubtree(uint16_t command, catalog::DirectoryEntry& dir, const std::string& pattern);
  void LocalSpecs();
  void RenameDirectory();
  void MoveDirectory();
  void Resort();

  catalog::BackupSet* set_;
  WindowServices services_;
  int search_length_ = 0;
  int last_focus_ = 0;
};

}  // namespace qv::app
