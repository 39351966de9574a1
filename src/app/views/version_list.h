// The right pane of the backup-set window: the file versions of the directory under the
// tree cursor, one line per version, with the version's four state characters and, as the
// display preferences ask, its size, date and time and attributes. The user sets the
// backup, exclusion, discard and restore states of one version or of all listed versions
// here, tags versions (Space, a double click) and finds a version by typing its name.
//
// Listing a directory of any size answers the keyboard: a navigation key waiting stops the
// listing at once and leaves the key for the views; the listing is taken up again when the
// key did not move the tree to another directory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/views/view_commands.h"
#include "framework/ui/scroll.h"

namespace qv::catalog {
class BackupSet;
class DirectoryEntry;
class FileVersion;
}  // namespace qv::catalog

namespace qv::app {

// One line of the list: a version of the catalog (not owned) and, when present, a text
// that replaces its name (a deleted file's marker, a name after a catalog rename).
struct VersionItem {
  catalog::FileVersion* version = nullptr;
  std::unique_ptr<std::string> item_text;

  // The item's text: item_text when present, else the version's name and age ("NAME(0)");
  // a name is shown from after its last "\\" (a ":" is part of a host name).
  std::string Text() const;
  // The name of the file, without the age: what tag-by-name matches.
  std::string FileName() const;
};

// The order of items: by the sort preference, ties falling back to name, extension, size
// and time; reversed when the descending preference is on. -1, 0 or 1.
int CompareItems(const VersionItem& a, const VersionItem& b);

// The size column: in full up to 999,999 (with a blank after it), in k up to 99,999 k,
// else in m; empty for a volume label.
std::string SizeText(int32_t size, uint8_t attr);

class VersionList : public ui::ListViewer {
 public:
  VersionList(const ui::Rect& bounds, ui::ScrollBar* h, ui::ScrollBar* v, catalog::BackupSet* set);
  ~VersionList() override;

  catalog::DirectoryEntry* Directory() const { return directory_; }
  const std::vector<VersionItem>& Items() const { return items_; }
  const Totals& ListedTotals() const { return listed_; }
  int SearchLength() const { return search_length_; }
  // True while a listing was stopped by a key and waits to be taken up again.
  bool FillPending() const { return fill_pending_; }

  // Rebuilds the items from Directory; false when a navigation key stopped it.
  bool Fill();
  // Lists `directory` (null: nothing), as cmShowItem does.
  void ShowDirectory(catalog::DirectoryEntry* directory);
  // Empties the list and scrolls it back to the start (the definition is opened again).
  void Reset();

  std::string GetText(int item, int maxChars) override;
  void HandleEvent(ui::Event& e) override;
  void SetState(uint16_t flag, bool enable) override;
  ui::Palette GetPalette() const override;

  // The focused item, or null.
  VersionItem* FocusedItem();

 private:
  void Command(uint16_t command);
  void ToggleTag(VersionItem& item);
  void SetTag(VersionItem& item, bool on);
  void MarkVersion(uint16_t command, catalog::FileVersion& v);
  void TagByName();
  void RenameFocused();
  void RequeueFocused();
  void Refill();
  void Search(const ui::Event& e);
  void SortItems();

  catalog::BackupSet* set_;
  catalog::DirectoryEntry* directory_ = nullptr;
  std::vector<VersionItem> items_;
  Totals listed_;
  int search_length_ = 0;
  int last_focus_ = 0;
  bool fill_pending_ = false;
};

}  // namespace qv::app
