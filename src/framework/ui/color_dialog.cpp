/*
 * Implements the colour dialog that edits a palette string in which each byte is a text attribute,
 * foreground in the low four bits and background above them. Focusing a group in the left list
 * fills the item list with that group's entries. Focusing an item loads its palette byte into the
 * two ColorSelector views and the ColorDisplay sample. A selector that changes broadcasts
 * cmColorChanged, and the dialog writes the combined attribute back into the palette.
 * DefaultColorGroups supplies the names with each item's 1-based palette position, and GetData and
 * SetData move the palette as a length-prefixed record.
 */
#include "framework/ui/color_dialog.h"

#include <algorithm>
#include <cstring>

namespace qv::ui {

// Positions are 1-based palette indices. Windows take eight per kind with seven used: Blue 8 to
// 14, Cyan 16 to 22, Gray 24 to 30. Dialogs take 32 each with 31 used: Gray 32 to 62, Blue 64 to
// 94, Cyan 96 to 126; Help uses 128 to 135.
std::vector<ColorGroup> DefaultColorGroups() {
  std::vector<ColorGroup> g;
  g.push_back({"Desktop", {{"Color", 1}}});
  g.push_back({"Menus",
               {{"Normal", 2},
                {"Disabled", 3},
                {"Shortcut", 4},
                {"Selected", 5},
                {"Selected disabled", 6},
                {"Shortcut selected", 7}}});
  const char* windowItems[] = {"Frame passive",   "Frame active",     "Frame icons",
                               "Scroll bar page", "Scroll bar icons", "Normal text",
                               "Selected text"};
  const char* windows[] = {"Blue window", "Cyan window", "Gray window"};
  for (int w = 0; w < 3; ++w) {
    ColorGroup cg{windows[w], {}};
    for (int i = 0; i < 7; ++i) cg.items.push_back({windowItems[i], uint8_t(8 + w * 8 + i)});
    g.push_back(std::move(cg));
  }
  const char* dialogItems[] = {
      "Frame passive",     "Frame active",     "Frame icons",     "Scroll bar page",
      "Scroll bar icons",  "Static text",      "Label normal",    "Label selected",
      "Label shortcut",    "Button normal",    "Button default",  "Button selected",
      "Button disabled",   "Button shortcut",  "Button shadow",   "Cluster normal",
      "Cluster selected",  "Cluster shortcut", "Input normal",    "Input selected",
      "Input arrows",      "History arrow",    "History sides",   "History bar page",
      "History bar icons", "List normal",      "List focused",    "List selected",
      "List divider",      "Information pane", "Cluster disabled"};
  const char* dialogs[] = {"Gray dialog", "Blue dialog", "Cyan dialog"};
  for (int d = 0; d < 3; ++d) {
    ColorGroup cg{dialogs[d], {}};
    for (int i = 0; i < 31; ++i) cg.items.push_back({dialogItems[i], uint8_t(32 + d * 32 + i)});
    g.push_back(std::move(cg));
  }
  g.push_back({"Help",
               {{"Frame passive", 128},
                {"Frame active", 129},
                {"Frame icons", 130},
                {"Scroll bar page", 131},
                {"Scroll bar icons", 132},
                {"Normal text", 133},
                {"Keyword", 134},
                {"Selected keyword", 135}}});
  return g;
}

// ---- ColorSelector ----------------------------------------------------------------------

ColorSelector::ColorSelector(const Rect& r, Kind k) : View(r), kind(k) {
  options |= ofSelectable | ofFirstClick;
}

void ColorSelector::SetColor(uint8_t c) {
  // An out-of-range colour is wrapped into the selector's range rather than refused.
  color = uint8_t(c % Count());
  DrawView();
}

void ColorSelector::Draw() {
  // Four swatches a row, three columns each; the chosen one shows a mark in a colour
  // that stands out on it.
  for (int y = 0; y < size.y; ++y) {
    DrawBuffer b(size.x);
    // Each row starts as blanks on attribute 70h; swatches stop at Count(), so the last row may be
    // partly filled.
    b.MoveChar(0, U' ', 0x70, size.x);
    for (int x = 0; x < 4; ++x) {
      int c = y * 4 + x;
      if (c >= Count()) break;
      // Each swatch is three full blocks drawn with attribute c, that is colour c on background 0.
      b.MoveChar(x * 3, U'█', uint8_t(c), 3);
      if (c == color) {
        b.PutChar(x * 3 + 1, U'•');
        // The mark takes colour c as its background with a black foreground, except on colour 0
        // where it is bright white so it stays visible.
        b.PutAttribute(x * 3 + 1, uint8_t((c == 0 ? 0x0F : 0x00) | (c << 4)));
      }
    }
    WriteLine(0, y, size.x, 1, b);
  }
  // The cursor sits on the mark's cell: colour 6 puts it at column 7, row 1.
  SetCursor((color % 4) * 3 + 1, color / 4);
  if (state & sfFocused) ShowCursor();
}

void ColorSelector::HandleEvent(Event& e) {
  View::HandleEvent(e);
  int n = color;
  // While the button is held, each move maps the pointer to a swatch as row times four plus column
  // divided by three. Points right of the fourth swatch or past Count() keep the previous choice,
  // and the owner is told only when the colour actually changes.
  if (e.what == evMouseDown) {
    do {
      Point p = MakeLocal(e.mouse.where);
      if (GetExtent().Contains(p)) {
        int c = p.y * 4 + p.x / 3;
        if (p.x / 3 < 4 && c < Count()) n = c;
        if (n != color) {
          color = uint8_t(n);
          DrawView();
          Message(Owner(), evBroadcast, cmColorChanged, this);
        }
      }
    } while (MouseEvent(e, evMouseMove));
    ClearEvent(e);
    return;
  }
  if (e.what != evKeyDown) return;
  // Arrow keys move through the swatches as one grid in reading order, wrapping at both ends, with
  // up and down stepping by four; other keys pass on untouched.
  switch (e.keyDown.keyCode) {
    case kbLeft:
      n = (n + Count() - 1) % Count();
      break;
    case kbRight:
      n = (n + 1) % Count();
      break;
    case kbUp:
      n = (n + Count() - 4) % Count();
      break;
    case kbDown:
      n = (n + 4) % Count();
      break;
    default:
      return;
  }
  color = uint8_t(n);
  DrawView();
  // Every handled arrow key broadcasts cmColorChanged, which the dialog turns into a palette
  // write.
  Message(Owner(), evBroadcast, cmColorChanged, this);
  ClearEvent(e);
}

// ---- ColorDisplay -----------------------------------------------------------------------

ColorDisplay::ColorDisplay(const Rect& r) : View(r) {}

// Fills each row with the current attribute and repeats "Text " in whole five-cell blocks; a
// remainder narrower than five stays blank.
void ColorDisplay::Draw() {
  for (int y = 0; y < size.y; ++y) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', attr, size.x);
    for (int x = 0; x + 5 <= size.x; x += 5) b.MoveStr(x, "Text ", attr);
    WriteLine(0, y, size.x, 1, b);
  }
}

// ---- ColorNameList ----------------------------------------------------------------------

ColorNameList::ColorNameList(const Rect& r, ScrollBar* bar) : ListViewer(r, 1, nullptr, bar) {}

// Sets the focus to 0 directly, not through FocusItem, so onFocus is not called; callers needing
// the callback make it themselves.
void ColorNameList::SetNames(std::vector<std::string> list) {
  names = std::move(list);
  topItem = 0;
  focused = 0;
  SetRange(int(names.size()));
  DrawView();
}

std::string ColorNameList::GetText(int item, int) { return names[size_t(item)]; }

void ColorNameList::FocusItem(int item) {
  ListViewer::FocusItem(item);
  // onFocus is optional; ColorDialog sets it for both of its lists.
  if (onFocus) onFocus(item);
}

// ---- ColorDialog ------------------------------------------------------------------------

ColorDialog::ColorDialog(std::string pal, std::vector<ColorGroup> g)
    : Dialog(Rect(0, 0, 62, 19), "Colors"), palette(std::move(pal)), groups(std::move(g)) {
  options |= ofCentered;
  eventMask |= evBroadcast;
  auto* gbar = Add(std::make_unique<ScrollBar>(Rect(20, 3, 21, 15)));
  groupList = Add(std::make_unique<ColorNameList>(Rect(3, 3, 20, 15), gbar));
  Add(std::make_unique<Label>(Rect(2, 2, 10, 3), "~G~roup", groupList));
  auto* ibar = Add(std::make_unique<ScrollBar>(Rect(41, 3, 42, 15)));
  itemList = Add(std::make_unique<ColorNameList>(Rect(23, 3, 41, 15), ibar));
  Add(std::make_unique<Label>(Rect(22, 2, 30, 3), "~I~tem", itemList));
  foreground = Add(std::make_unique<ColorSelector>(Rect(45, 3, 57, 7), ColorSelector::kForeground));
  Add(std::make_unique<Label>(Rect(44, 2, 57, 3), "~F~oreground", foreground));
  background =
      Add(std::make_unique<ColorSelector>(Rect(45, 9, 57, 11), ColorSelector::kBackground));
  Add(std::make_unique<Label>(Rect(44, 8, 57, 9), "~B~ackground", background));
  display = Add(std::make_unique<ColorDisplay>(Rect(44, 12, 58, 15)));
  Add(std::make_unique<Button>(Rect(37, 16, 47, 18), "O~K~", cmOK, bfDefault));
  Add(std::make_unique<Button>(Rect(49, 16, 59, 18), "Cancel", cmCancel, bfNormal));

  std::vector<std::string> names;
  for (const ColorGroup& cg : groups) names.push_back(cg.name);
  // The callbacks are set before the lists are filled. GroupFocused(0) is still called explicitly
  // because SetNames does not trigger them.
  groupList->onFocus = [this](int i) { GroupFocused(i); };
  itemList->onFocus = [this](int i) { ItemFocused(i); };
  groupList->SetNames(std::move(names));
  GroupFocused(0);
  groupList->Select();
}

// Gives the focused item's palette position, or 0 when group or item is out of range; since
// positions are 1-based, 0 matches no palette byte.
uint8_t ColorDialog::CurrentEntry() const {
  if (group_ < 0 || group_ >= int(groups.size())) return 0;
  const auto& items = groups[size_t(group_)].items;
  if (item_ < 0 || item_ >= int(items.size())) return 0;
  return items[size_t(item_)].index;
}

void ColorDialog::GroupFocused(int g) {
  if (g < 0 || g >= int(groups.size())) return;
  group_ = g;
  std::vector<std::string> names;
  for (const ColorItem& it : groups[size_t(g)].items) names.push_back(it.name);
  itemList->SetNames(std::move(names));
  // Focuses the first item explicitly, since SetNames moved the item list's focus without a
  // callback.
  ItemFocused(0);
}

void ColorDialog::ItemFocused(int i) {
  item_ = i;
  uint8_t entry = CurrentEntry();
  // Position 0, or one past the end of the palette, shows as attribute 0. Attribute 1Eh loads
  // foreground 14 and background 1, and bit 7 appears in neither selector.
  uint8_t attr = (entry >= 1 && entry <= palette.size()) ? uint8_t(palette[entry - 1]) : 0;
  foreground->SetColor(attr & 0x0F);
  background->SetColor((attr >> 4) & 0x07);
  display->attr = attr;
  display->DrawView();
}

void ColorDialog::HandleEvent(Event& e) {
  Dialog::HandleEvent(e);
  if (e.what == evBroadcast && e.message.command == cmColorChanged) {
    uint8_t entry = CurrentEntry();
    if (entry >= 1 && entry <= palette.size()) {
      // With old byte 9Eh, background 2 and foreground 15, the new byte is 80h, 20h and 0Fh
      // combined, AFh.
      uint8_t old = uint8_t(palette[entry - 1]);
      // The blink / bright-background bit stays as it was.
      uint8_t attr = uint8_t((old & 0x80) | (background->color << 4) | foreground->color);
      palette[entry - 1] = char(attr);
      display->attr = attr;
      display->DrawView();
    }
    // The broadcast is consumed even when the current entry has no palette byte.
    ClearEvent(e);
  }
}

// Writes a 256-byte record, so rec must hold that much: byte 0 is the length, capped at 255, then
// the palette bytes, then zeros.
void ColorDialog::GetData(void* rec) {
  auto* b = static_cast<uint8_t*>(rec);
  size_t n = std::min<size_t>(palette.size(), 255);
  std::memset(b, 0, 256);
  b[0] = uint8_t(n);
  std::memcpy(b + 1, palette.data(), n);
}

void ColorDialog::SetData(const void* rec) {
  const auto* b = static_cast<const uint8_t*>(rec);
  // Takes the length from byte 0 and that many bytes after it, then reloads the focused item so
  // the selectors and sample match the new palette.
  palette.assign(reinterpret_cast<const char*>(b + 1), b[0]);
  ItemFocused(item_);
}

}  // namespace qv::ui
