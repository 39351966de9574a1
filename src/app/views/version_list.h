// The right pane of the backup-set window: the file versions of the directory under the
// tree cursor, one line per version, with the version's four state characters and, as the
// display preferences ask, its size, date and time and attributes. The user sets the
// backup, exclusion, discard and restore states of one version or of all listed versions
// here, tags versions (Space, a double click) and finds a version by typing its name.
//
// Listing a directory of any size answers the keyboard: the listing runs in steps of a few
// tens of milliseconds, the first rows shown after the first step, and a navigation key
// waiting stops it at once and is left for the views; the listing goes on in later steps
// unless the key moved the tree to another directory, which is then listed instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/fileops/version_item.h"
#include "app/fileops/window_services.h"
#include "app/views/view_commands.h"
#include "framework/ui/scroll.h"

namespace qv::catalog {
class BackupSet;
class DirectoryEntry;
class FileVersion;
}  // namespace qv::catalog

namespace qv::app {

// Texts of a command that cannot act on the focused version (the command, the version's
// name): the version has no whole backup ("i"), or has not been backed up.
constexpr uint16_t kIncompleteVersionText = 7266, kNotBackedUpVersionText = 7267;

// The order of items: by the sort preference, ties falling back to name, extension, size
// and time; reversed when the descending preference is on. -1, 0 or 1.
int CompareItems(const VersionItem& a, const VersionItem& b);

// A file name and its age suffix ("(2)", or empty) in `columns` screen columns: whole when
// they fit, else the name is cut in its middle (its start, "…", its end) and the suffix kept
// whole, so that the extension and the version still show.
std::string FitNameColumn(std::string_view name, std::string_view suffix, int columns);

// The size column: in full up to 999,999 (with a blank after it), in k up to 99,999 k,
// else in m; empty for a volume label.
std::string SizeText(int64_t size, uint8_t attr);

class VersionList : public ui::ListViewer {
 public:
  VersionList(const ui::Rect& bounds, ui::ScrollBar* h, ui::ScrollBar* v, catalog::BackupSet* set,
              WindowServices services = {});
  ~VersionList() override;

  catalog::DirectoryEntry* Directory() const { return directory_; }
  const std::vector<VersionItem>& Items() const { return items_; }
  const Totals& ListedTotals() const { return listed_; }
  int SearchLength() const { return search_length_; }
  // True while a listing is under way: stopped by a key, or by its time for one step.
  bool FillPending() const { return listing_.active; }

  // Rebuilds the items from Directory. A large directory is listed in steps of about
  // `SliceMilliseconds` each, the event loop answering between them; a navigation key
  // waiting stops a step at once (false) and is left for the views. Either way the listing
  // goes on in later steps (cm::kListingStep, posted to the program) until it is complete.
  bool Fill();
  void SetSliceMilliseconds(int ms) { slice_ms_ = ms; }
  // Lists `directory` (null: nothing), as cm::kShowItem does.
  void ShowDirectory(catalog::DirectoryEntry* directory);
  // Empties the list and scrolls it back to the start (the definition is opened again).
  void Reset();

  std::string GetText(int item, int maxChars) override;
  void HandleEvent(ui::Event& e) override;
  void SetState(uint16_t flag, bool enable) override;
  ui::Palette GetPalette() const override;

  // The focused item, or null.
  VersionItem* FocusedItem();
  // Lists the rest of a listing under way at once (a file operation needs every item).
  void FinishListing();

 private:
  friend std::span<const PaneCommand> PaneCommandTable();
  // Runs a row of the table in this pane.
  void Run(const PaneCommand& row);
  // The table's handlers (see PaneCommand). The file commands (kFocusedFile) run only on a
  // listed directory with a focused item.
  bool MarkBackup(const PaneCommand& row);
  bool MarkExclusion(const PaneCommand& row);
  bool MarkDiscard(const PaneCommand& row);
  bool MarkRestore(const PaneCommand& row);
  bool ToggleTags(const PaneCommand& row);
  bool ClearTags(const PaneCommand& row);
  bool TagByName(const PaneCommand& row);
  bool EditSpecs(const PaneCommand& row);
  bool Rename(const PaneCommand& row);
  bool Requeue(const PaneCommand& row);
  bool Move(const PaneCommand& row);
  bool Open(const PaneCommand& row);
  bool View(const PaneCommand& row);
  bool ViewExternal(const PaneCommand& row);
  bool Copy(const PaneCommand& row);
  bool Delete(const PaneCommand& row);
  bool RenameFile(const PaneCommand& row);
  bool Attributes(const PaneCommand& row);
  bool MasterAttributes(const PaneCommand& row);
  // Changes the versions the row reaches that are listed (and backed up, when the row
  // needs it) by `change`. A row that reaches the focused version alone and cannot act on it
  // (it needs a backed-up version) tells why in a box instead (TellWhyNot).
  void Mark(const PaneCommand& row, void (*change)(catalog::FileVersion& v));
  void TellWhyNot(const PaneCommand& row, const catalog::FileVersion& v);
  void ToggleTag(VersionItem& item);
  void SetTag(VersionItem& item, bool on);
  void RenameFocused();
  void RequeueFocused();
  // The full path of an item's file.
  std::string PathOf(const VersionItem& item) const;
  // After items left the list: the range follows and the focus stays within the items.
  void ItemsChanged();
  void Refill();
  // Lists on from where the listing stopped; false when a navigation key stopped it again.
  bool Step();
  // Shows the items listed so far when they are in their final order.
  void Publish();
  void Search(const ui::Event& e);
  void SortItems();

  // A listing under way.
  struct Listing {
    bool active = false;
    int32_t entry = 0;    // position of the entry to go on with
    int32_t version = 0;  // position of the version within it
    int seen = 0;         // versions looked at
    int step_start = 0;   // versions looked at when this step began
    bool in_order = true;
    Totals all;            // every version of the directory, listable or not
    bool restore = false;  // a refill: the focus goes back once listed
    int keep_focus = 0, keep_top = 0;
  };

  catalog::BackupSet* set_;
  WindowServices services_;
  catalog::DirectoryEntry* directory_ = nullptr;
  std::vector<VersionItem> items_;
  Totals listed_;
  int search_length_ = 0;
  int last_focus_ = 0;
  Listing listing_;
  int slice_ms_ = 25;
  bool finishing_ = false;  // FinishListing: no step stops for a key or its time
};

}  // namespace qv::app
