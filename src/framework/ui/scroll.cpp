/*
 * Scroll bars, a scroller, list viewers with a list box over a vector of strings, and an outline
 * viewer over a tree reached through virtual node operations. A scroll bar keeps its value clamped
 * to its range and, when the value changes, broadcasts cmScrollBarChanged to its owner with itself
 * as infoPtr. Scroller and ListViewer answer that broadcast by moving their delta or focused item,
 * and they push their own state back into the bars through SetParams. The outline viewer flattens
 * the expanded part of the tree into lines_ in Update, so Update must run after any expansion or
 * tree change before lines are drawn, focused or hit-tested.
 */
#include "framework/ui/scroll.h"

#include <algorithm>
#include <cstring>

#include "framework/ui/program.h"

namespace qv::ui {
namespace {
constexpr char kScrollBarPalette[] = "\x04\x05\x05";
constexpr char kScrollerPalette[] = "\x06\x07";
// Active normal, inactive normal, focused, selected, divider.
constexpr char kListPalette[] = "\x1A\x1A\x1B\x1C\x1D";
// Normal, focused, selected, not expanded.
constexpr char kOutlinePalette[] = "\x06\x07\x03\x08";
// Values returned by Part; Part returns -1 for a point outside the bar.
enum { kArrowBack, kArrowFwd, kPageBack, kPageFwd, kIndicator };
}  // namespace

// ---- ScrollBar ----

ScrollBar::ScrollBar(const Rect& r) : View(r) {
  // Vertical() reads size.x, so the orientation is fixed by the rectangle passed in: a bar one
  // column wide gets the first set of grow flags.
  growMode = Vertical() ? uint8_t(gfGrowLoX | gfGrowHiX | gfGrowHiY)
                        : uint8_t(gfGrowLoY | gfGrowHiX | gfGrowHiY);
}

Palette ScrollBar::GetPalette() const { return Palette(kScrollBarPalette, 3); }

// A max below min is raised to min, and the value is clamped into the range, so SetParams(50, 0,
// -5, ...) stores max 0 and value 0. A change of value or range redraws the bar, but only a value
// change notifies the owner, so setting steps alone never broadcasts.
void ScrollBar::SetParams(int v, int mn, int mx, int pg, int ar) {
  mx = std::max(mx, mn);
  v = std::clamp(v, mn, mx);
  bool changed = v != value;
  bool redraw = changed || mn != minVal || mx != maxVal;
  value = v;
  minVal = mn;
  maxVal = mx;
  pgStep = pg;
  arStep = ar;
  if (redraw) DrawView();
  if (changed) ScrollDraw();
}

// Receivers tell their bars apart by comparing this pointer with their own hScrollBar and
// vScrollBar.
void ScrollBar::ScrollDraw() { Message(Owner(), evBroadcast, cmScrollBarChanged, this); }

// The track is the bar length minus three cells, and the result runs from 1 to len + 1, the last
// cell before the forward arrow. For example, size 12, range 0..100 and value 50 give len 9 and 1
// + 50 * 9 / 100 = 5, while value 100 gives 10.
int ScrollBar::IndicatorPos() const {
  int len = (Vertical() ? size.y : size.x) - 3;
  // For a bar shorter than three cells, Draw places no indicator at all.
  if (len < 0) return 1;
  if (maxVal <= minVal) return 1;
  // In 64 bits: a range may span the whole of int. The value lies within the range.
  long long span = (long long)maxVal - minVal;
  long long at = std::clamp((long long)value - minVal, 0LL, span);
  return 1 + int(at * len / span);
}

void ScrollBar::Draw() {
  int len = Vertical() ? size.y : size.x;
  uint8_t page = MapColor(1), arrows = MapColor(2), ind = MapColor(3);
  std::vector<Cell> cells(size_t(std::max(len, 0)));
  // The page fill comes first, and the arrows and indicator then overwrite their cells. Each cell
  // is written separately so that a vertical bar runs down a column.
  for (int i = 0; i < len; ++i) cells[size_t(i)] = Cell{U'▒', page};
  if (len >= 1) cells[0] = Cell{Vertical() ? U'▲' : U'◄', arrows};
  if (len >= 2) cells[size_t(len - 1)] = Cell{Vertical() ? U'▼' : U'►', arrows};
  if (len >= 3) cells[size_t(IndicatorPos())] = Cell{U'■', ind};
  for (int i = 0; i < len; ++i) {
    if (Vertical())
      WriteBuf(0, i, 1, 1, &cells[size_t(i)]);
    else
      WriteBuf(i, 0, 1, 1, &cells[size_t(i)]);
  }
}

// Arrows take precedence over the indicator, so a bar one cell long reports only kArrowBack. Any
// other cell counts as page back or page forward depending on its side of the indicator.
int ScrollBar::Part(Point p) const {
  if (!GetExtent().Contains(p)) return -1;
  int at = Vertical() ? p.y : p.x;
  int len = Vertical() ? size.y : size.x;
  if (at == 0) return kArrowBack;
  if (at == len - 1) return kArrowFwd;
  int ind = IndicatorPos();
  if (at == ind) return kIndicator;
  return at < ind ? kPageBack : kPageFwd;
}

// SetValue clamps the result, so a step past either end stops at minVal or maxVal. Keys that do
// not apply to this orientation return false, which leaves them to the caller.
bool ScrollBar::HandleKey(uint16_t k) {
  int v = value;
  if (Vertical()) {
    if (k == kbUp)
      v -= arStep;
    else if (k == kbDown)
      v += arStep;
    else if (k == kbPgUp)
      v -= pgStep;
    else if (k == kbPgDn)
      v += pgStep;
    else if (k == kbCtrlPgUp)
      v = minVal;
    else if (k == kbCtrlPgDn)
      v = maxVal;
    else
      return false;
  } else {
    if (k == kbLeft)
      v -= arStep;
    else if (k == kbRight)
      v += arStep;
    else if (k == kbCtrlLeft)
      v -= pgStep;
    else if (k == kbCtrlRight)
      v += pgStep;
    else if (k == kbHome)
      v = minVal;
    else if (k == kbEnd)
      v = maxVal;
    else
      return false;
  }
  SetValue(v);
  return true;
}

void ScrollBar::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evMouseWheel) {
    // Each wheel notch moves three arrow steps, and the step counts as at least 1 so the wheel
    // still moves when arStep is 0. For example, wheel -1 with arStep 1 lowers the value by 3.
    SetValue(value + e.mouse.wheel * 3 * std::max(arStep, 1));
    ClearEvent(e);
    return;
  }
  if (e.what != evMouseDown) return;
  // Every mouse down on the bar tells the owner it was clicked, before the click is acted on.
  Message(Owner(), evBroadcast, cmScrollBarClicked, this);
  int part = Part(MakeLocal(e.mouse.where));
  // Dragging maps the pointer onto the track: at = position - 1, clamped to 0..len, and value =
  // min + at * (max - min) / len. For example, size 12 (len 9), range 0..100 and the pointer on
  // cell 5 give at 4 and value 44.
  if (part == kIndicator) {
    int len = (Vertical() ? size.y : size.x) - 3;
    do {
      Point p = MakeLocal(e.mouse.where);
      int at = (Vertical() ? p.y : p.x) - 1;
      at = std::clamp(at, 0, std::max(len, 0));
      if (len > 0) SetValue(minVal + int((long long)at * (maxVal - minVal) / len));
    } while (MouseEvent(e, evMouseMove));
  } else {
    // Arrows and page areas repeat on auto-repeat events while the button is held, but only while
    // the pointer is still over the part that was first pressed.
    do {
      if (Part(MakeLocal(e.mouse.where)) == part) {
        switch (part) {
          case kArrowBack:
            SetValue(value - arStep);
            break;
          case kArrowFwd:
            SetValue(value + arStep);
            break;
          case kPageBack:
            SetValue(value - pgStep);
            break;
          case kPageFwd:
            SetValue(value + pgStep);
            break;
          default:
            break;
        }
      }
    } while (MouseEvent(e, evMouseAuto));
  }
  ClearEvent(e);
}

// ---- Scroller ----

Scroller::Scroller(const Rect& r, ScrollBar* h, ScrollBar* v)
    : View(r), hScrollBar(h), vScrollBar(v) {
  options |= ofSelectable;
  eventMask |= evBroadcast | evMouseWheel;
  growMode = gfGrowHiX | gfGrowHiY;
}

Palette Scroller::GetPalette() const { return Palette(kScrollerPalette, 2); }

// Each bar's range is the content limit minus the view size, never below 0, and its page step is
// one less than the view, at least 1. For example, limit.y 100 and size.y 20 give range 0..80 and
// page 19.
void Scroller::SyncBars() {
  if (hScrollBar)
    hScrollBar->SetParams(delta.x, 0, std::max(0, limit.x - size.x), std::max(1, size.x - 1), 1);
  if (vScrollBar)
    vScrollBar->SetParams(delta.y, 0, std::max(0, limit.y - size.y), std::max(1, size.y - 1), 1);
}

// A missing bar keeps that axis of delta as it is. The cursor shifts by old delta minus new delta
// so it stays on the same content cell: delta.y going from 10 to 15 moves cursor.y from 7 to 2.
void Scroller::ScrollDraw() {
  Point d{hScrollBar ? hScrollBar->value : delta.x, vScrollBar ? vScrollBar->value : delta.y};
  if (d != delta) {
    SetCursor(cursor.x + delta.x - d.x, cursor.y + delta.y - d.y);
    delta = d;
    DrawView();
  }
}

// delta is set before SyncBars. The bar's change broadcast then comes back to HandleEvent and
// ScrollDraw, finds the bar values equal to delta, and does nothing more.
void Scroller::ScrollTo(int x, int y) {
  x = std::clamp(x, 0, std::max(0, limit.x - size.x));
  y = std::clamp(y, 0, std::max(0, limit.y - size.y));
  delta = {x, y};
  SyncBars();
  DrawView();
}

void Scroller::SetLimit(int x, int y) {
  limit = {x, y};
  // A shrinking limit pulls delta back so the view never starts past the new end.
  delta.x = std::clamp(delta.x, 0, std::max(0, limit.x - size.x));
  delta.y = std::clamp(delta.y, 0, std::max(0, limit.y - size.y));
  SyncBars();
  DrawView();
}

void Scroller::ChangeBounds(const Rect& bounds) {
  View::ChangeBounds(bounds);
  // Reapplying the same limit re-clamps delta and resizes the bar ranges and page steps for the
  // new size.
  SetLimit(limit.x, limit.y);
}

void Scroller::HandleEvent(Event& e) {
  View::HandleEvent(e);
  // Only broadcasts from this scroller's own bars count. The null check keeps a broadcast with no
  // sender from matching a missing bar.
  if (e.what == evBroadcast && e.message.command == cmScrollBarChanged &&
      (e.message.infoPtr == hScrollBar || e.message.infoPtr == vScrollBar) &&
      e.message.infoPtr != nullptr) {
    ScrollDraw();
  } else if (e.what == evMouseWheel) {
    // The wheel scrolls vertically by three lines per notch, clamped by ScrollTo.
    ScrollTo(delta.x, delta.y + e.mouse.wheel * 3);
    ClearEvent(e);
  } else if (e.what == evKeyDown && (state & sfFocused)) {
    // The vertical bar gets the key first. A bar that moves broadcasts its change, and that
    // broadcast scrolls the view through ScrollDraw.
    bool done = (vScrollBar && vScrollBar->HandleKey(e.keyDown.keyCode)) ||
                (hScrollBar && hScrollBar->HandleKey(e.keyDown.keyCode));
    if (done) ClearEvent(e);
  }
}

// ---- ListViewer ----

ListViewer::ListViewer(const Rect& r, int cols, ScrollBar* h, ScrollBar* v)
    : View(r), numCols(std::max(cols, 1)), hScrollBar(h), vScrollBar(v) {
  options |= ofFirstClick | ofSelectable;
  eventMask |= evBroadcast | evMouseWheel;
  if (vScrollBar) {
    // A single column pages by one screen less one line and steps by one item. With several
    // columns it pages by a whole screen of items and steps by one column, so 3 columns of 10 rows
    // give page 30 and step 10.
    int pg = numCols == 1 ? std::max(1, size.y - 1) : size.y * numCols;
    vScrollBar->SetStep(pg, numCols == 1 ? 1 : size.y);
  }
  // The horizontal bar pages by one column width.
  if (hScrollBar) hScrollBar->SetStep(std::max(1, size.x / numCols), 1);
}

Palette ListViewer::GetPalette() const { return Palette(kListPalette, 5); }

void ListViewer::SetRange(int r) {
  // A negative range counts as empty. The focus is pulled back to the last item, and the vertical
  // bar tracks the focused item index over 0..range-1, not the top row.
  range = std::max(r, 0);
  if (focused >= range) focused = range > 0 ? range - 1 : 0;
  if (vScrollBar)
    vScrollBar->SetParams(focused, 0, std::max(0, range - 1), vScrollBar->pgStep,
                          vScrollBar->arStep);
  DrawView();
}

void ListViewer::SetRangeKeepingPlace(int r) {
  // SetRange has already clamped focused; topItem is clamped here, and FocusItem scrolls so the
  // focused item is visible again.
  SetRange(r);
  if (range > 0) {
    topItem = std::clamp(topItem, 0, range - 1);
    FocusItem(std::clamp(focused, 0, range - 1));
  } else {
    focused = topItem = 0;
  }
  DrawView();
}

// focused is set before the bar moves. The bar's change broadcast then finds vScrollBar->value
// equal to focused and does not refocus. item is not clamped here; FocusItemNum does that.
void ListViewer::FocusItem(int item) {
  focused = item;
  if (vScrollBar) vScrollBar->SetValue(item);
  int page = size.y * numCols;
  if (item < topItem) {
    // An item above the view becomes the top in a single column. With several columns the top
    // moves back to the start of the item's column: size.y 10 and item 47 give top 40.
    topItem = numCols == 1 ? item : item - item % std::max(size.y, 1);
  } else if (page > 0 && item >= topItem + page) {
    // An item below the view ends up in the bottom row, or with several columns in the last
    // column. For example, size.y 10 and 3 columns with item 47 give top 47 - 7 - 20 = 20, showing
    // items 20..49.
    topItem = numCols == 1 ? item - size.y + 1 : item - item % size.y - size.y * (numCols - 1);
  }
  topItem = std::max(topItem, 0);
}

void ListViewer::FocusItemNum(int item) {
  // With an empty list nothing is focused. Otherwise the item is clamped, and FocusItem is skipped
  // when the item is already focused and visible.
  if (range <= 0) return;
  item = std::clamp(item, 0, range - 1);
  if (item != focused || item < topItem || item >= topItem + size.y * numCols) FocusItem(item);
  DrawView();
}

// The item number is unused; receivers learn which list sent the broadcast from infoPtr and read
// focused themselves.
void ListViewer::SelectItem(int) { Message(Owner(), evBroadcast, cmListItemSelected, this); }

void ListViewer::ChangeBounds(const Rect& bounds) {
  View::ChangeBounds(bounds);
  // Only the page step follows the new column width; the arrow step is kept.
  if (hScrollBar) hScrollBar->SetStep(std::max(1, size.x / numCols), hScrollBar->arStep);
}

void ListViewer::SetState(uint16_t flag, bool enable) {
  View::SetState(flag, enable);
  if (flag & (sfSelected | sfActive | sfVisible)) DrawView();
}

void ListViewer::Draw() {
  // The normal colour uses index 1 only while the view is both selected and active, and index 2
  // otherwise. Focus highlighting also needs that active state.
  bool active = (state & (sfSelected | sfActive)) == (sfSelected | sfActive);
  uint8_t normal = MapColor(active ? 1 : 2), focusedColor = MapColor(3),
          selectedColor = MapColor(4), divider = MapColor(5);
  // Columns are size.x / numCols + 1 wide, and the last one is cut at the right edge. For example,
  // width 40 with 3 columns gives columns at 0, 14 and 28, the third only 12 wide.
  int colWidth = size.x / numCols + 1;
  // The horizontal bar's value is an indent: each text loses its TextPrefix of that many columns
  // before it is drawn.
  int indent = hScrollBar ? hScrollBar->value : 0;
  for (int i = 0; i < size.y; ++i) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', normal, size.x);
    for (int j = 0; j < numCols; ++j) {
      int item = j * size.y + i + topItem;
      int x = j * colWidth;
      int w = std::min(colWidth, size.x - x);
      if (w <= 0) break;
      uint8_t c = normal;
      if (item < range) {
        if (active && item == focused && range > 0) {
          c = focusedColor;
          // The cursor sits on the focused item's first text cell.
          SetCursor(x + 1, i);
        } else if (IsSelected(item)) {
          c = selectedColor;
        }
      }
      b.MoveChar(x, U' ', c, w);
      if (item < range) {
        std::string t = GetText(item, 255);
        std::string rest = t.substr(TextPrefix(t, indent).size());
        b.MoveStr(x + 1, rest, c, w - 1);
      } else if (i == 0 && j == 0 && range == 0) {
        b.MoveStr(x + 1, "<empty>", MapColor(1), w - 1);
      }
      if (j < numCols - 1) b.MoveChar(x + colWidth - 1, U'│', divider, 1);
    }
    WriteLine(0, i, size.x, 1, b);
  }
}

int ListViewer::ItemAt(Point p) const {
  int colWidth = size.x / numCols + 1;
  // A point past the last column counts as the last column. The result is not checked against
  // range, so callers compare it with range.
  int col = std::min(p.x / std::max(colWidth, 1), numCols - 1);
  return topItem + col * size.y + p.y;
}

void ListViewer::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (e.what == evMouseDown) {
    // A double click focuses and selects the item under the pointer. It is ignored past the end of
    // the list.
    if (e.mouse.doubleClick && range > 0) {
      int at = ItemAt(MakeLocal(e.mouse.where));
      if (at < range) {
        FocusItemNum(at);
        SelectItem(focused);
      }
      ClearEvent(e);
      return;
    }
    do {
      Point p = MakeLocal(e.mouse.where);
      if (GetExtent().Contains(p)) {
        int at = ItemAt(p);
        if (at < range) FocusItemNum(at);
      } else if (e.what == evMouseAuto || e.what == evMouseMove) {
        FocusItemNum(focused + (p.y < 0 ? -1 : 1));
      }
    } while (MouseEvent(e, evMouseMove | evMouseAuto));
    ClearEvent(e);
  } else if (e.what == evMouseWheel) {
    // Each wheel notch moves the focus three items, clamped by FocusItemNum.
    FocusItemNum(focused + e.mouse.wheel * 3);
    ClearEvent(e);
  } else if (e.what == evKeyDown) {
    if (e.keyDown.ch == U' ' && range > 0) {
      SelectItem(focused);
      ClearEvent(e);
      return;
    }
    int n = focused;
    int page = size.y * numCols;
    switch (e.keyDown.keyCode) {
      case kbUp:
        n = focused - 1;
        break;
      case kbDown:
        n = focused + 1;
        break;
      case kbRight:
        // Left and right do nothing in a single column, and the event stays unhandled for others.
        if (numCols == 1) return;
        n = focused + size.y;
        break;
      case kbLeft:
        if (numCols == 1) return;
        n = focused - size.y;
        break;
      case kbPgDn:
        n = focused + (numCols == 1 ? size.y - 1 : page);
        break;
      case kbPgUp:
        n = focused - (numCols == 1 ? size.y - 1 : page);
        break;
      case kbHome:
        // Home and End go to the first and last visible items, not the list ends. FocusItemNum
        // clamps End when the page runs past range.
        n = topItem;
        break;
      case kbEnd:
        n = topItem + page - 1;
        break;
      case kbCtrlPgDn:
        n = range - 1;
        break;
      case kbCtrlPgUp:
        n = 0;
        break;
      default:
        return;
    }
    FocusItemNum(n);
    ClearEvent(e);
  } else if (e.what == evBroadcast && e.message.infoPtr) {
    if (e.message.command == cmScrollBarChanged) {
      // A bar moved by the user refocuses its item. When FocusItem moved the bar, value already
      // equals focused and nothing happens.
      if (e.message.infoPtr == vScrollBar && vScrollBar->value != focused)
        FocusItemNum(vScrollBar->value);
      else if (e.message.infoPtr == hScrollBar)
        DrawView();
    }
  }
}

// ---- ListBox ----

ListBox::ListBox(const Rect& r, int cols, ScrollBar* v) : ListViewer(r, cols, nullptr, v) {}

// The list is taken by value and owned by the box. Top and focus are reset before SetRange so a
// shorter list cannot leave them past its end.
void ListBox::NewList(std::vector<std::string> i) {
  items = std::move(i);
  focused = 0;
  topItem = 0;
  SetRange(int(items.size()));
  if (range > 0) FocusItem(0);
  DrawView();
}

std::string ListBox::GetText(int item, int maxChars) {
  // Indexes outside the list give an empty string, and the text is cut to maxChars columns with
  // TextPrefix.
  if (item < 0 || size_t(item) >= items.size()) return {};
  return TextPrefix(items[size_t(item)], maxChars);
}

void ListBox::GetData(void* rec) {
  // The items pointer goes back as the caller gave it: a pointer into the list box's own
  // copy would dangle once the dialog is gone.
  ListBoxRec r{source_, uint16_t(focused)};
  // The record is packed, so it is copied bytewise rather than assigned through a cast pointer.
  std::memcpy(rec, &r, sizeof r);
}

void ListBox::SetData(const void* rec) {
  ListBoxRec r;
  std::memcpy(&r, rec, sizeof r);
  source_ = r.items;
  // A null items pointer leaves the list as it is. A pointer to this box's own vector skips the
  // rebuild; any other vector is copied in.
  if (r.items && r.items != &items) NewList(*r.items);
  // The stored selection is clamped to the last item.
  if (range > 0) FocusItemNum(std::min<int>(r.selection, range - 1));
  DrawView();
}

// ---- OutlineViewer ----

OutlineViewer::OutlineViewer(const Rect& r, ScrollBar* h, ScrollBar* v) : Scroller(r, h, v) {
  options |= ofFirstClick;
}

Palette OutlineViewer::GetPalette() const { return Palette(kOutlinePalette, 4); }

// Builds the lines in depth-first order, parents before children. self is taken before the
// children are pushed so each child can record its parent's line. A collapsed node adds only its
// own line, and last is decided by child index.
void OutlineViewer::Build(Node node, int level, int parent, bool last) {
  int self = int(lines_.size());
  lines_.push_back({node, parent, level, last});
  if (!IsExpanded(node)) return;
  int n = GetNumChildren(node);
  for (int i = 0; i < n; ++i) {
    Node c = GetChild(node, i);
    if (c) Build(c, level + 1, self, i == n - 1);
  }
}

void OutlineViewer::Update() {
  lines_.clear();
  Node root = GetRoot();
  if (root) Build(root, 0, -1, true);
  int maxW = 0;
  for (int i = 0; i < LineCount(); ++i)
    maxW = std::max(maxW, GraphWidth(i) + TextWidth(GetText(lines_[size_t(i)].node)));
  SetLimit(maxW, LineCount());
  // foc is pulled back when collapsing removed lines below it.
  if (foc >= LineCount()) foc = std::max(0, LineCount() - 1);
  DrawView();
}

void OutlineViewer::ExpandAll(Node node) {
  if (!node) return;
  // Leaf nodes are not adjusted; each node that has children is expanded, and so are its
  // descendants.
  if (HasChildren(node)) {
    Adjust(node, true);
    int n = GetNumChildren(node);
    for (int i = 0; i < n; ++i) ExpandAll(GetChild(node, i));
  }
}

OutlineViewer::Node OutlineViewer::GetNode(int line) const {
  if (line < 0 || line >= LineCount()) return nullptr;
  return lines_[size_t(line)].node;
}

int OutlineViewer::Level(int line) const {
  if (line < 0 || line >= LineCount()) return 0;
  return lines_[size_t(line)].level;
}

int OutlineViewer::GraphWidth(int line) const {
  if (line < 0 || line >= LineCount()) return 0;
  int level = lines_[size_t(line)].level;
  // "│  " or "   " per ancestor below the root, "├─" or "└─", then "+" or "─".
  return 3 * std::max(level - 1, 0) + (level > 0 ? 2 : 0) + 1;
}

std::string OutlineViewer::GetGraph(int line) const {
  if (line < 0 || line >= LineCount()) return {};
  const Line& l = lines_[size_t(line)];
  // The node operations are non-const virtuals, so this const method calls them through a cast.
  auto* self = const_cast<OutlineViewer*>(this);
  // An ancestor below the root that is not its parent's last child has more siblings
  // after it: its column carries a line down.
  std::vector<bool> open(size_t(std::max(l.level - 1, 0)));
  for (int p = l.parent; p > 0 && lines_[size_t(p)].level > 0; p = lines_[size_t(p)].parent)
    open[size_t(lines_[size_t(p)].level - 1)] = !lines_[size_t(p)].last;
  std::string g;
  for (bool o : open) g += o ? "│  " : "   ";
  // The root has no branch, only its expander.
  if (l.level > 0) g += l.last ? "└─" : "├─";
  bool kids = self->HasChildren(l.node);
  // A collapsed node with children shows "+", and any other node shows a plain line.
  g += (kids && !self->IsExpanded(l.node)) ? "+" : "─";
  return g;
}

void OutlineViewer::FocusLine(int line) {
  if (LineCount() == 0) return;
  line = std::clamp(line, 0, LineCount() - 1);
  int y = delta.y;
  if (line < y) y = line;
  // The focused line is scrolled just into view vertically, at the top or the bottom.
  if (line >= y + size.y) y = line - size.y + 1;
  // Sideways the focused name comes into view: whole, with as much of the graph before it
  // as fits; a name wider than the view from its first character.
  int g = GraphWidth(line), w = TextWidth(GetText(GetNode(line)));
  int x = delta.x;
  if (g + w <= size.x)
    x = 0;
  else if (g < x || g + w > x + size.x)
    x = w > size.x ? g : g + w - size.x;
  if (y != delta.y || x != delta.x) ScrollTo(x, y);
  // Focused runs after scrolling, so an override sees the new delta. The cursor goes to the line's
  // row.
  Focused(line);
  SetCursor(0, line - delta.y);
  DrawView();
}

void OutlineViewer::Draw() {
  uint8_t normal = MapColor(1), focusedColor = MapColor(2), selectedColor = MapColor(3),
          collapsed = MapColor(4);
  for (int y = 0; y < size.y; ++y) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', normal, size.x);
    int line = delta.y + y;
    if (line < LineCount()) {
      Node n = lines_[size_t(line)].node;
      uint8_t c = normal;
      // Colour precedence is focused (only while the view has focus), then selected, then
      // collapsed with children.
      if (line == foc && (state & sfFocused))
        c = focusedColor;
      else if (IsSelected(line))
        c = selectedColor;
      else if (HasChildren(n) && !IsExpanded(n))
        c = collapsed;
      std::string text = GetGraph(line) + GetText(n);
      // The row shows the text's columns from delta.x up to delta.x + size.x.
      std::string shown = TextPrefix(text, delta.x + size.x);
      shown = shown.substr(TextPrefix(shown, delta.x).size());
      b.MoveChar(0, U' ', c, size.x);
      b.MoveStr(0, shown, c);
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

void OutlineViewer::HandleEvent(Event& e) {
  // Keys are handled only while the view is focused. Moves go through FocusLine, which clamps and
  // scrolls.
  if (e.what == evKeyDown && (state & sfFocused)) {
    uint16_t k = e.keyDown.keyCode;
    int n = foc;
    bool move = true;
    switch (k) {
      case kbUp:
        n = foc - 1;
        break;
      case kbDown:
        n = foc + 1;
        break;
      case kbPgUp:
        n = foc - (size.y - 1);
        break;
      case kbPgDn:
        n = foc + (size.y - 1);
        break;
      case kbHome:
        // Home and End go to the first and last visible rows, not the ends of the outline.
        n = delta.y;
        break;
      case kbEnd:
        n = delta.y + size.y - 1;
        break;
      case kbCtrlPgUp:
        n = 0;
        break;
      case kbCtrlPgDn:
        n = LineCount() - 1;
        break;
      case kbEnter:
      case kbCtrlEnter:
        Selected(foc);
        move = false;
        break;
      default:
        move = false;
        // "+" expands, "-" collapses and "*" expands the whole subtree, after which the lines are
        // rebuilt.
        if (e.keyDown.ch == U'+' || e.keyDown.ch == U'-' || e.keyDown.ch == U'*') {
          Node node = GetNode(foc);
          if (node && HasChildren(node)) {
            if (e.keyDown.ch == U'*')
              ExpandAll(node);
            else
              Adjust(node, e.keyDown.ch == U'+');
            Update();
          }
        } else if (hScrollBar && (k == kbLeft || k == kbRight)) {
          hScrollBar->HandleKey(k);
        } else {
          // Any other key goes to Scroller, which passes it to the vertical and then the
          // horizontal bar.
          Scroller::HandleEvent(e);
          return;
        }
    }
    if (move) FocusLine(n);
    ClearEvent(e);
    return;
  }
  if (e.what == evMouseDown) {
    View::HandleEvent(e);
    // View::HandleEvent may already have consumed the click.
    if (e.what == evNothing) return;
    Point p = MakeLocal(e.mouse.where);
    int line = delta.y + p.y;
    if (line >= 0 && line < LineCount()) {
      int graphW = GraphWidth(line);
      if (e.mouse.doubleClick) {
        Selected(line);
      } else if (p.x + delta.x < graphW && HasChildren(GetNode(line))) {
        Node node = GetNode(line);
        // The line is focused before Update rebuilds lines_, and Update clamps foc if the rebuilt
        // outline is shorter.
        FocusLine(line);
        Adjust(node, !IsExpanded(node));
        Update();
      } else {
        FocusLine(line);
      }
    }
    // While the button is held, the focus follows the pointer over lines inside the view.
    while (MouseEvent(e, evMouseMove)) {
      Point q = MakeLocal(e.mouse.where);
      if (GetExtent().Contains(q)) FocusLine(delta.y + q.y);
    }
    ClearEvent(e);
    return;
  }
  Scroller::HandleEvent(e);
}

Outline::Outline(const Rect& r, ScrollBar* h, ScrollBar* v, std::unique_ptr<OutlineNode> rt)
    : OutlineViewer(r, h, v), root(std::move(rt)) {
  // The lines are built at once so the outline can be drawn and focused before any other call.
  Update();
}

// Every node handed back by GetRoot and GetChild is an OutlineNode, so these casts recover it.
int Outline::GetNumChildren(Node n) { return int(static_cast<OutlineNode*>(n)->children.size()); }
OutlineViewer::Node Outline::GetChild(Node n, int i) {
  auto* o = static_cast<OutlineNode*>(n);
  if (i < 0 || size_t(i) >= o->children.size()) return nullptr;
  return o->children[size_t(i)].get();
}
std::string Outline::GetText(Node n) { return static_cast<OutlineNode*>(n)->text; }
bool Outline::IsExpanded(Node n) { return static_cast<OutlineNode*>(n)->expanded; }
bool Outline::HasChildren(Node n) { return !static_cast<OutlineNode*>(n)->children.empty(); }
void Outline::Adjust(Node n, bool expand) { static_cast<OutlineNode*>(n)->expanded = expand; }

}  // namespace qv::ui
