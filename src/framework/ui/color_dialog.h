// The colour dialog: the groups of the application palette and the items of the chosen
// group in two lists, a foreground selector (16 colours), a background selector (8
// colours) and a sample of the chosen item. Data record: the palette bytes as a short
// string (a length byte, then up to 255 attribute bytes; entry n of the palette is byte
// n), 256 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/ui/controls.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace qv::ui {

struct ColorItem {
  std::string name;
  uint8_t index = 1;  // palette entry, 1-based
};
struct ColorGroup {
  std::string name;
  std::vector<ColorItem> items;
};

// The groups of the framework's application palette (palette.h).
std::vector<ColorGroup> DefaultColorGroups();

// Broadcast to the dialog when a selector's colour changed (info: the selector).
constexpr uint16_t cmColorChanged = 810;

// A grid of colour swatches; the chosen one carries a mark.
class ColorSelector : public View {
 public:
  enum Kind { kForeground, kBackground };
  ColorSelector(const Rect& r, Kind kind);
  Kind kind;
  uint8_t color = 0;
  int Count() const { return kind == kForeground ? 16 : 8; }
  void Draw() override;
  void HandleEvent(Event& e) override;
  void SetColor(uint8_t c);
  void Store(stream::ObjectStream& s) const override;
};

// "Text " repeated in the chosen attribute.
class ColorDisplay : public View {
 public:
  explicit ColorDisplay(const Rect& r);
  uint8_t attr = 0x07;
  void Draw() override;
  void Store(stream::ObjectStream& s) const override;
};

// A list of names whose focus changes are handed to a function.
class ColorNameList : public ListViewer {
 public:
  ColorNameList(const Rect& r, ScrollBar* bar);
  std::vector<std::string> names;
  std::function<void(int)> onFocus;
  void SetNames(std::vector<std::string> list);
  std::string GetText(int item, int maxChars) override;
  void FocusItem(int item) override;
  void Store(stream::ObjectStream& s) const override;
};

class ColorDialog : public Dialog {
  struct LoadTag {};

 public:
  // An empty dialog for its loader to fill (the tag keeps it to the loader).
  explicit ColorDialog(LoadTag);
  ColorDialog(std::string palette, std::vector<ColorGroup> groups);
  std::string palette;  // the attribute bytes being edited
  std::vector<ColorGroup> groups;

  size_t DataSize() override { return 256; }
  void GetData(void* rec) override;
  void SetData(const void* rec) override;
  void HandleEvent(Event& e) override;

  int GroupIndex() const { return group_; }
  int ItemIndex() const { return item_; }
  // The palette entry being edited (0 when none).
  uint8_t CurrentEntry() const;

  // Stored form: the dialog's, then the groups with their items (name and palette entry).
  // The palette comes with the data record.
  void Store(stream::ObjectStream& s) const override;
  static std::unique_ptr<stream::Streamable> Load(stream::ObjectStream& s);

  ColorNameList* groupList = nullptr;
  ColorNameList* itemList = nullptr;
  ColorSelector* foreground = nullptr;
  ColorSelector* background = nullptr;
  ColorDisplay* display = nullptr;

 private:
  // Connects the parts found among the subviews; false when one is missing.
  bool Wire();
  void GroupFocused(int g);
  void ItemFocused(int i);
  int group_ = 0, item_ = 0;
};

}  // namespace qv::ui
