// The window of the open definition. It owns the definition's BackupSet and shows, inside
// its frame, the directory tree on the left, the version list on the right and, below them,
// five information views with the totals. The views talk to each other by broadcasts.
//
// Layout, in the window's own frame (W wide, H high, divisions truncating), made again
// whenever the window's size changes:
//   tree      (1, 1)-(A-1, H-9), A = W/3 - 3; its bars at (A-1, 1)-(A, H-9) and
//             (2, H-9)-(A-2, H-8)
//   list      (L+1, 1)-(W-1, H-9), L = W/3 - 4; its bars at (W-1, 1)-(W, H-9) and
//             (L+2, H-9)-(W-2, H-8), the horizontal one ranging 0 to 40
//   directory totals (M-39, H-8)-(W-39, H-6), M = W - W/2; listed (M, H-8)-(W-1, H-7);
//             tagged (M, H-7)-(W-1, H-6); catalog panel (M, H-6)-(W-1, H-1); selection
//             panel (1, H-6)-(W/2, H-1)
//
// Quitting, closing and exiting to a directory with unsaved changes ask first (text 7063):
// OK leaves the command to the application, Cancel drops it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app/fileops/window_services.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/window.h"

namespace qv::lists {
class PersistentObject;
}  // namespace qv::lists

namespace qv::catalog {
class BackupSet;
class DirectoryEntry;
using lists::PersistentObject;
}  // namespace qv::catalog

namespace qv::ui {
class ScrollBar;
}  // namespace qv::ui

namespace qv::app {

class DirectoryTree;
class VersionList;
class DirectoryTotalsLine;
class ListedTotalsLine;
class TaggedTotalsLine;
class CatalogTotalsPanel;
class SelectionTotalsPanel;

constexpr uint16_t hcBackupSetWindow = 2021;
// The question asked before a changed definition is left.
constexpr uint16_t kUnsavedChangesText = 7063;
// The message of a definition file that cannot be read (its path and what failed).
constexpr uint16_t kCannotOpenText = 7194;

constexpr uint16_t kCodeBackupSetWindow = stream::TypeCode('!', 'm');
constexpr uint16_t kCodeDirectoryTree = stream::TypeCode('!', 'n');
// Registers "!m" (the window, read back as a framework window) and "!n" (the tree, read
// back as a framework outline). The program never stores either: the definition file
// holds the set, and the window is built anew on every opening. False when either was
// registered before.
bool RegisterBackupSetViews(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

class BackupSetWindow : public ui::Window {
 public:
  // A new definition: its file name (a full path; also the title), source drives, include
  // and compression specifications, bounds and window number. The window hands `services`
  // to its tree and its list.
  BackupSetWindow(ui::Rect bounds, std::string file_name, std::string_view drives,
                  std::string_view include_spec, std::string_view compress_spec, int number,
                  WindowServices services = {});
  // A window over a set read from a definition file.
  BackupSetWindow(ui::Rect bounds, std::string file_name, std::unique_ptr<catalog::BackupSet> set,
                  int number, WindowServices services = {});
  // The destructor closes the error log first (its window goes with the definition), then
  // disposes of the set; the set stops being the current one.
  ~BackupSetWindow() override;

  // Loads the BackupSet of a definition file (the window itself is never stored). nullptr
  // after telling the user, when the file cannot be read or is damaged. When memory runs
  // low while loading, the window comes without views (HasViews() false): the caller
  // discards it.
  static std::unique_ptr<BackupSetWindow> Load(std::string_view file_name, ui::Rect bounds,
                                               int number, WindowServices services = {});

  catalog::BackupSet* Set() { return set_.get(); }
  const std::string& FileName() const { return file_name_; }
  // The file name, the title and the set's name (BaseName) follow `name`.
  void SetFileName(std::string name);
  bool HasViews() const { return tree_ != nullptr; }

  DirectoryTree* Tree() { return tree_; }
  VersionList* List() { return list_; }
  // Tree cursor to the first line and scrolled to the start, list emptied and scrolled to
  // the start (before the definition's drives are read again).
  void ResetViews();
  // The tree builds its lines again from the catalog (after the drives were read).
  void RebuildLines();
  // The node under the tree cursor (the set, a drive or a subdirectory link) and the
  // directory that line stands for (null on the set's line when it has no drive).
  catalog::PersistentObject* CursorNode() const;
  catalog::DirectoryEntry* CursorDirectory() const;

  // The file at `dos_path` ("C:\\DOCS\\A.TXT") in view: the tree on its directory, the list
  // focused on its newest version. False (nothing moves) when the catalog does not hold it.
  bool ShowFile(const std::string& dos_path);

  void HandleEvent(ui::Event& e) override;
  void ChangeBounds(const ui::Rect& bounds) override;

 private:
  void BuildViews();
  void Layout();

  std::string file_name_;
  std::unique_ptr<catalog::BackupSet> set_;
  WindowServices services_;
  DirectoryTree* tree_ = nullptr;
  VersionList* list_ = nullptr;
  ui::ScrollBar* tree_v_ = nullptr;
  ui::ScrollBar* tree_h_ = nullptr;
  ui::ScrollBar* list_v_ = nullptr;
  ui::ScrollBar* list_h_ = nullptr;
  DirectoryTotalsLine* dir_line_ = nullptr;
  ListedTotalsLine* listed_line_ = nullptr;
  TaggedTotalsLine* tagged_line_ = nullptr;
  CatalogTotalsPanel* catalog_panel_ = nullptr;
  SelectionTotalsPanel* selection_panel_ = nullptr;
};

}  // namespace qv::app
