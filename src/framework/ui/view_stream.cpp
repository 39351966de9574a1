// Stored forms of the framework's views (see view_stream.h). Every count and size read
// from a stream is checked before it is used: a stored view comes from a file.
#include "framework/ui/view_stream.h"

#include <algorithm>

#include "framework/stream/byte_stream.h"
#include "framework/ui/controls.h"
#include "framework/ui/menu.h"
#include "framework/ui/scroll.h"
#include "framework/ui/status_line.h"
#include "framework/ui/validator.h"
#include "framework/ui/window.h"
#include "host/national_case.h"

namespace qv::ui {

using stream::ObjectStream;
using stream::Streamable;
using stream::StreamStatus;

namespace {

// Bounds beyond any screen: a stored view is at most this many cells across or down, and
// lies at most this far from its owner's corner.
constexpr int kMaxExtent = 1024;
// LoadViewFields fails the whole load when either coordinate of a stored origin is further than
// this from zero: an origin of (5000, 0) is rejected, and (-4096, 12) is accepted.
constexpr int kMaxOffset = 4096;
// States a stored view keeps; the others describe its place in a running program.
constexpr uint16_t kStoredStates = sfVisible | sfCursorVis | sfCursorIns | sfShadow | sfDisabled;
// Written in place of a sibling index when a view has no link to store; ReadLinkIndex turns it
// back into -1.
constexpr uint16_t kNoLink = 0xFFFF;
// Submenus and outline levels nest at most this deep.
constexpr int kMaxNesting = 32;

// Marks the stream as holding a malformed object and returns false, so a bool loader can end with
// `return Fail(s);` or chain it after a test with `||`.
bool Fail(ObjectStream& s) {
  s.SetError(StreamStatus::kFormatError);
  return false;
}

// Each coordinate is clamped into 16 signed bits before it is written: x = 40000 is stored as
// 32767, and x = -50000 as -32768.
void WritePoint(ObjectStream& s, Point p) {
  s.WriteInteger(int16_t(std::clamp(p.x, -32768, 32767)));
  s.WriteInteger(int16_t(std::clamp(p.y, -32768, 32767)));
}
// Reads x before y, the order WritePoint wrote them. Nothing is checked here; LoadViewFields
// range-checks origin and size itself.
Point ReadPoint(ObjectStream& s) {
  int x = s.ReadInteger();
  int y = s.ReadInteger();
  return {x, y};
}

// The index is the link's position in the owner's Children(), counted from the back (index 0 is
// the back-most), not the front-first numbering of Group::IndexOf. The result is kNoLink when
// there is no link, the view has no owner, or the link belongs to another owner.
uint16_t SiblingIndex(const View& view, const View* link) {
  if (!link || !view.Owner() || link->Owner() != view.Owner()) return kNoLink;
  const std::vector<View*>& siblings = view.Owner()->Children();
  auto it = std::find(siblings.begin(), siblings.end(), link);
  return it == siblings.end() ? kNoLink : uint16_t(it - siblings.begin());
}
// Any value other than kNoLink is passed on unchecked; Sibling range-checks it only after all
// siblings exist.
int ReadLinkIndex(ObjectStream& s) {
  uint16_t index = s.ReadWord();
  return index == kNoLink ? -1 : index;
}
// Turns a stored index into a sibling of the wanted type. The result is nullptr for an index
// outside the list, and also when the view at that index is of another class (the dynamic_cast
// fails), so a damaged index cannot make a Label a scroll bar.
template <class T>
T* Sibling(const std::vector<View*>& siblings, int index) {
  if (index < 0 || size_t(index) >= siblings.size()) return nullptr;
  return dynamic_cast<T*>(siblings[size_t(index)]);
}

// Bounded count: at least `min_bytes` bytes must remain per item.
bool CountFits(ObjectStream& s, size_t count, size_t min_bytes) {
  // Rejects a count before any item is read: 200 menu items at 10 bytes each need 2000 bytes, so
  // with 500 bytes left the stream is failed at once instead of building 200 items from nothing.
  return count * min_bytes <= size_t(s.Remaining()) || Fail(s);
}

// Writes the item count, then each item's fields, with a submenu written inline right after its
// flag (depth first), then the default item's index.
void StoreMenu(ObjectStream& s, const Menu* menu) {
  // The count is a single byte, so items beyond the 255th are not stored.
  size_t n = menu ? std::min<size_t>(menu->items.size(), 255) : 0;
  s.WriteByte(uint8_t(n));
  for (size_t i = 0; i < n; ++i) {
    const MenuItem& item = menu->items[i];
    s.WriteStr(item.name);
    s.WriteWord(item.command);
    s.WriteWord(item.keyCode);
    s.WriteWord(item.helpCtx);
    s.WriteStr(item.param);
    s.WriteBool(item.disabled);
    s.WriteBool(item.subMenu != nullptr);
    if (item.subMenu) StoreMenu(s, item.subMenu.get());
  }
  // The default index is clamped into the byte range; a menu of nothing stores 0.
  s.WriteByte(uint8_t(menu ? std::clamp(menu->deflt, 0, 255) : 0));
}

// Reads what StoreMenu writes, in the same order. `nesting` counts submenu levels from 0, so
// stored data cannot drive the recursion deeper than kMaxNesting.
std::unique_ptr<Menu> LoadMenu(ObjectStream& s, int nesting) {
  if (nesting > kMaxNesting) {
    Fail(s);
    return nullptr;
  }
  auto menu = std::make_unique<Menu>();
  size_t n = s.ReadByte();
  // Each stored item takes at least 10 bytes.
  if (!CountFits(s, n, 10)) return nullptr;
  // The loop also stops as soon as a read fails, so no further fields are read from a broken
  // stream.
  for (size_t i = 0; i < n && s.ok(); ++i) {
    MenuItem item;
    item.name = s.ReadStr();
    item.command = s.ReadWord();
    item.keyCode = s.ReadWord();
    item.helpCtx = s.ReadWord();
    item.param = s.ReadStr();
    item.disabled = s.ReadBool();
    if (s.ReadBool()) {
      item.subMenu = LoadMenu(s, nesting + 1);
      // A failed submenu fails the whole menu, up to the top call.
      if (!item.subMenu) return nullptr;
    }
    menu->items.push_back(std::move(item));
  }
  menu->deflt = s.ReadByte();
  // The stream is checked before deflt is used.
  if (!s.ok()) return nullptr;
  // An out-of-range default falls back to the first item: deflt 7 with 3 items becomes 0. An empty
  // menu also gets 0.
  if (menu->deflt >= int(menu->items.size())) menu->deflt = 0;
  return menu;
}

// Writes the node's text and expanded flag, then its child count, then each child's subtree in
// turn (pre-order).
void StoreNode(ObjectStream& s, const OutlineNode* node) {
  s.WriteStr(node->text);
  s.WriteBool(node->expanded);
  s.WriteWord(uint16_t(std::min<size_t>(node->children.size(), 0xFFFF)));
  // The same cap as the count just written, so the number of subtrees stored always matches the
  // stored count.
  size_t n = std::min<size_t>(node->children.size(), 0xFFFF);
  for (size_t i = 0; i < n; ++i) StoreNode(s, node->children[i].get());
}

// Mirrors StoreNode; depth is limited by kMaxNesting like menus.
std::unique_ptr<OutlineNode> LoadNode(ObjectStream& s, int nesting) {
  if (nesting > kMaxNesting) {
    Fail(s);
    return nullptr;
  }
  auto node = std::make_unique<OutlineNode>();
  node->text = s.ReadStr();
  node->expanded = s.ReadBool();
  size_t n = s.ReadWord();
  // Each stored child takes at least 4 bytes.
  if (!CountFits(s, n, 4)) return nullptr;
  for (size_t i = 0; i < n && s.ok(); ++i) {
    auto child = LoadNode(s, nesting + 1);
    if (!child) return nullptr;
    node->children.push_back(std::move(child));
  }
  // Returns nullptr if any read failed, even when every child loaded.
  return s.ok() ? std::move(node) : nullptr;
}

// Uses StrRead, the pair of StaticText::Store's StrWrite and not of WriteStr; the two pairs must
// stay matched or the stream goes out of step.
bool LoadStaticTextFields(ObjectStream& s, StaticText& t) {
  if (!LoadViewFields(s, t)) return false;
  t.text = s.StrRead();
  return s.ok();
}

// The two scroll-bar links are only remembered in linkIndex here; Scroller::ResolveLinks turns
// them into pointers once the owner has loaded every sibling.
bool LoadScrollerFields(ObjectStream& s, Scroller& v) {
  if (!LoadViewFields(s, v)) return false;
  v.linkIndex[0] = ReadLinkIndex(s);
  v.linkIndex[1] = ReadLinkIndex(s);
  v.delta = ReadPoint(s);
  v.limit = ReadPoint(s);
  if (!s.ok()) return false;
  // Negative steps and limits from the stream are raised to 0.
  v.delta.x = std::max(v.delta.x, 0), v.delta.y = std::max(v.delta.y, 0);
  v.limit.x = std::max(v.limit.x, 0), v.limit.y = std::max(v.limit.y, 0);
  return true;
}

// Reads the fields in the order Cluster::Store writes them: the item count, each item's text,
// value, the selected item and enableMask.
bool LoadClusterFields(ObjectStream& s, Cluster& c) {
  if (!LoadViewFields(s, c)) return false;
  size_t n = s.ReadByte();
  if (n > 32) return Fail(s);  // one bit of the value per item
  if (!CountFits(s, n, 1)) return false;
  c.items.clear();
  for (size_t i = 0; i < n && s.ok(); ++i) c.items.push_back(s.ReadStr());
  c.value = uint32_t(s.ReadLongint());
  c.sel = s.ReadByte();
  c.enableMask = uint32_t(s.ReadLongint());
  if (!s.ok()) return false;
  // A selection past the last item falls back to 0; with no items sel is always 0.
  if (c.sel >= int(n)) c.sel = 0;
  return true;
}

// The base validator stores only its option word.
bool LoadValidatorFields(ObjectStream& s, Validator& v) {
  v.options = s.ReadWord();
  return s.ok();
}

// Turns a loader's result into the registry's return type, giving nullptr when the field loader
// reported failure or the stream went bad during it.
template <class T>
std::unique_ptr<Streamable> Done(ObjectStream& s, std::unique_ptr<T> object, bool loaded) {
  if (!loaded || !s.ok()) return nullptr;
  return object;
}

// Bounds given to each constructor before loading; LoadViewFields then overwrites origin and size
// with the stored ones.
const Rect kScratch(0, 0, 1, 1);

// Concrete list box and scroller classes loaded as such.
std::unique_ptr<Streamable> LoadView_(ObjectStream& s) {
  // A plain View: nothing follows its base fields.
  auto v = std::make_unique<View>(kScratch);
  bool ok = LoadViewFields(s, *v);
  return Done(s, std::move(v), ok);
}
std::unique_ptr<Streamable> LoadFrame(ObjectStream& s) {
  auto v = std::make_unique<Frame>(kScratch);
  bool ok = LoadViewFields(s, *v);
  return Done(s, std::move(v), ok);
}
// A plain Group: its base fields, then its stored subviews.
std::unique_ptr<Streamable> LoadGroup(ObjectStream& s) {
  auto v = std::make_unique<Group>(kScratch);
  bool ok = LoadGroupFields(s, *v);
  return Done(s, std::move(v), ok);
}
// The constructor's own subviews (its frame) are removed by LoadGroupFields; the frame pointer is
// found again among the stored children.
std::unique_ptr<Streamable> LoadWindow(ObjectStream& s) {
  auto v = std::make_unique<Window>(kScratch, std::string(), wnNoNumber);
  bool ok = LoadWindowFields(s, *v);
  return Done(s, std::move(v), ok);
}
std::unique_ptr<Streamable> LoadDialog(ObjectStream& s) { return LoadAsDialog<Dialog>(s); }
// The five values are read in ScrollBar::Store's order (value, minimum, maximum, page step, arrow
// step) and applied through SetParams only when all five were read.
std::unique_ptr<Streamable> LoadScrollBar(ObjectStream& s) {
  auto v = std::make_unique<ScrollBar>(kScratch);
  if (!LoadViewFields(s, *v)) return nullptr;
  int value = s.ReadLongint(), mn = s.ReadLongint(), mx = s.ReadLongint();
  int pg = s.ReadLongint(), ar = s.ReadLongint();
  if (!s.ok()) return nullptr;
  v->SetParams(value, mn, mx, pg, ar);
  return v;
}
// Built with no scroll bars; they are attached in Scroller::ResolveLinks.
std::unique_ptr<Streamable> LoadScroller(ObjectStream& s) {
  auto v = std::make_unique<Scroller>(kScratch, nullptr, nullptr);
  bool ok = LoadScrollerFields(s, *v);
  return Done(s, std::move(v), ok);
}
std::unique_ptr<Streamable> LoadListBox(ObjectStream& s) {
  auto v = std::make_unique<ListBox>(kScratch, 1, nullptr);
  bool ok = LoadListViewerFields(s, *v);
  return Done(s, std::move(v), ok);
}
// The focused line is read before the tree but applied after Update, once the line count is known.
// It is clamped to the lines: foc 50 with 10 lines becomes 9, and with no lines it becomes 0.
std::unique_ptr<Streamable> LoadOutline(ObjectStream& s) {
  auto v = std::make_unique<Outline>(kScratch, nullptr, nullptr, nullptr);
  if (!LoadScrollerFields(s, *v)) return nullptr;
  int foc = s.ReadLongint();
  auto root = LoadNode(s, 0);
  if (!root || !s.ok()) return nullptr;
  v->root = std::move(root);
  v->Update();
  v->foc = std::clamp(foc, 0, std::max(0, v->LineCount() - 1));
  return v;
}
// The button's own fields are taken as read; Done still returns nullptr when any read failed.
std::unique_ptr<Streamable> LoadButton(ObjectStream& s) {
  auto v = std::make_unique<Button>(kScratch, std::string(), 0, bfNormal);
  if (!LoadViewFields(s, *v)) return nullptr;
  v->title = s.ReadStr();
  v->command = s.ReadWord();
  v->flags = s.ReadByte();
  v->amDefault = s.ReadBool();
  return Done(s, std::move(v), true);
}
std::unique_ptr<Streamable> LoadStaticText(ObjectStream& s) {
  auto v = std::make_unique<StaticText>(kScratch, std::string());
  bool ok = LoadStaticTextFields(s, *v);
  return Done(s, std::move(v), ok);
}
// Only the parameter count is stored; the parameters start as paramCount zeros.
std::unique_ptr<Streamable> LoadParamText(ObjectStream& s) {
  auto v = std::make_unique<ParamText>(kScratch, std::string(), 0);
  if (!LoadStaticTextFields(s, *v)) return nullptr;
  v->paramCount = s.ReadByte();
  v->params.assign(v->paramCount, 0);
  return Done(s, std::move(v), true);
}
// The linked view is found later by Label::ResolveLinks.
std::unique_ptr<Streamable> LoadLabel(ObjectStream& s) {
  auto v = std::make_unique<Label>(kScratch, std::string(), nullptr);
  if (!LoadStaticTextFields(s, *v)) return nullptr;
  v->linkIndex[0] = ReadLinkIndex(s);
  v->light = s.ReadBool();
  return Done(s, std::move(v), true);
}
std::unique_ptr<Streamable> LoadInputLine(ObjectStream& s) {
  auto v = std::make_unique<InputLine>(kScratch, 1);
  bool ok = LoadInputLineFields(s, *v);
  return Done(s, std::move(v), ok);
}
// Shared by RadioButtons and CheckBoxes, which store the same cluster fields.
template <class T>
std::unique_ptr<Streamable> LoadCluster(ObjectStream& s) {
  auto v = std::make_unique<T>(kScratch, std::vector<std::string>{});
  bool ok = LoadClusterFields(s, *v);
  return Done(s, std::move(v), ok);
}
// The scratch bar `v` only holds the fields read; it is discarded once they are copied.
std::unique_ptr<Streamable> LoadMenuBar(ObjectStream& s) {
  auto v = std::make_unique<MenuBar>(kScratch, std::make_unique<Menu>());
  if (!LoadViewFields(s, *v)) return nullptr;
  auto menu = LoadMenu(s, 0);
  if (!menu) return nullptr;
  // The bar owns its menu: a fresh bar over the loaded one takes the stored fields.
  auto bar = std::make_unique<MenuBar>(v->GetBounds(), std::move(menu));
  // Copies every field LoadViewFields set except origin and size, which reach the new bar through
  // the bounds given to its constructor.
  bar->cursor = v->cursor, bar->growMode = v->growMode, bar->dragMode = v->dragMode;
  bar->helpCtx = v->helpCtx, bar->state = v->state, bar->options = v->options;
  bar->eventMask = v->eventMask;
  return bar;
}
// The loaded menu is kept in ownedMenu, and `menu` points into it, so the box owns the menu it
// shows.
std::unique_ptr<Streamable> LoadMenuBox(ObjectStream& s) {
  auto v = std::make_unique<MenuBox>(kScratch, nullptr, nullptr);
  if (!LoadViewFields(s, *v)) return nullptr;
  v->ownedMenu = LoadMenu(s, 0);
  if (!v->ownedMenu) return nullptr;
  v->menu = v->ownedMenu.get();
  return v;
}
std::unique_ptr<Streamable> LoadStatusLine(ObjectStream& s) {
  auto v = std::make_unique<StatusLine>(kScratch, std::vector<StatusDef>{});
  if (!LoadStatusLineFields(s, *v)) return nullptr;
  return v;
}
std::unique_ptr<Streamable> LoadValidator(ObjectStream& s) {
  auto v = std::make_unique<Validator>();
  bool ok = LoadValidatorFields(s, *v);
  return Done(s, std::move(v), ok);
}
// The allowed characters are stored as one UTF-8 string, written by FilterValidator::Store with
// AppendUtf8 per character, and decoded back into characters here.
std::unique_ptr<Streamable> LoadFilterValidator(ObjectStream& s) {
  uint16_t options = s.ReadWord();
  std::string allowed = s.StrRead();
  if (!s.ok()) return nullptr;
  std::u32string chars;
  for (size_t pos = 0; pos < allowed.size();) chars.push_back(DecodeUtf8(allowed, pos));
  auto v = std::make_unique<FilterValidator>(std::move(chars));
  v->options = options;
  return v;
}
// Both limits are read as 32-bit values, matching RangeValidator::Store's clamping; they are not
// checked against each other.
std::unique_ptr<Streamable> LoadRangeValidator(ObjectStream& s) {
  uint16_t options = s.ReadWord();
  long mn = s.ReadLongint(), mx = s.ReadLongint();
  if (!s.ok()) return nullptr;
  auto v = std::make_unique<RangeValidator>(mn, mx);
  v->options = options;
  return v;
}
std::unique_ptr<Streamable> LoadPictureValidator(ObjectStream& s) {
  uint16_t options = s.ReadWord();
  std::string picture = s.ReadStr();
  if (!s.ok()) return nullptr;
  auto v = std::make_unique<PictureValidator>(std::move(picture), false);
  v->options = options;
  return v;
}

}  // namespace

// Public entry to the outline loader, for loaders outside this file.
std::unique_ptr<Streamable> LoadOutlineView(ObjectStream& s) { return LoadOutline(s); }

// ---- loading helpers ----

uint16_t StoredSiblingIndex(const View& view, const View* link) { return SiblingIndex(view, link); }
// Exported wrappers, so other view classes' loaders use the same link and error conventions as
// this file.
int ReadSiblingIndex(ObjectStream& s) { return ReadLinkIndex(s); }
bool FailFormat(ObjectStream& s) { return Fail(s); }

// topItem, focused and range are read only to keep the stream in step with ListViewer::Store. A
// stored column count of 0 is raised to 1, so the later divisions by numCols in ResolveLinks never
// divide by zero.
bool LoadListViewerFields(ObjectStream& s, ListViewer& v) {
  if (!LoadViewFields(s, v)) return false;
  v.numCols = std::max<int>(1, s.ReadByte());
  v.topItem = s.ReadLongint();
  v.focused = s.ReadLongint();
  v.range = s.ReadLongint();
  v.linkIndex[0] = ReadLinkIndex(s);
  v.linkIndex[1] = ReadLinkIndex(s);
  if (!s.ok()) return false;
  // Items come with the data record: until then the list is empty.
  v.range = 0, v.topItem = 0, v.focused = 0;
  return true;
}

bool LoadInputLineFields(ObjectStream& s, InputLine& v) {
  if (!LoadViewFields(s, v)) return false;
  int max_len = s.ReadByte();
  // An input line must hold at least one character; InputLine::Store always writes 1 to 255.
  if (s.ok() && max_len < 1) Fail(s);
  v.maxLen = max_len;
  // The validator is a nested stored object, read through the type registry.
  v.validator = s.GetAs<Validator>();
  return s.ok();
}

// All fields are read and checked before any is assigned, so a failed load leaves the view's
// fields untouched. Size must lie within 0..kMaxExtent and origin within ±kMaxOffset; the cursor
// is not checked.
bool LoadViewFields(ObjectStream& s, View& v) {
  Point origin = ReadPoint(s), size = ReadPoint(s), cursor = ReadPoint(s);
  uint8_t grow = s.ReadByte(), drag = s.ReadByte();
  uint16_t help = s.ReadWord(), state = s.ReadWord(), options = s.ReadWord(), mask = s.ReadWord();
  if (!s.ok()) return false;
  if (size.x < 0 || size.y < 0 || size.x > kMaxExtent || size.y > kMaxExtent ||
      std::abs(origin.x) > kMaxOffset || std::abs(origin.y) > kMaxOffset)
    return Fail(s);
  v.origin = origin;
  v.size = size;
  v.cursor = cursor;
  v.growMode = grow;
  v.dragMode = drag;
  v.helpCtx = help;
  // Only the stored state bits replace the view's own; the rest stay as the constructor set them.
  // A stored 0x041 (visible and focused) sets only sfVisible.
  v.state = uint16_t((v.state & ~kStoredStates) | (state & kStoredStates));
  v.options = options;
  v.eventMask = mask;
  return true;
}

bool LoadGroupFields(ObjectStream& s, Group& g) {
  if (!LoadViewFields(s, g)) return false;
  // A constructor may have inserted subviews (a window's frame): the stored ones replace
  // them.
  while (!g.Children().empty()) g.Remove(g.Children().back());
  // Each stored child takes at least 2 bytes.
  size_t n = s.ReadWord();
  if (!CountFits(s, n, 2)) return false;
  for (size_t i = 0; i < n; ++i) {
    std::unique_ptr<View> child = s.GetAs<View>();
    // A missing child is a format error even when the stream itself is still good.
    if (!child) return s.ok() ? Fail(s) : false;
    // Insert puts each view in front of the others, so inserting in stored order (back to front)
    // rebuilds the same Z-order Group::Store saw.
    g.Insert(std::move(child));
  }
  int current = ReadLinkIndex(s);
  if (!s.ok()) return false;
  // Positions in this list are the back-to-front indexes SiblingIndex wrote, so each child's
  // linkIndex values point at the right siblings.
  std::vector<View*> children = g.Children();
  for (View* child : children) child->ResolveLinks(children);
  if (current >= 0 && size_t(current) < children.size()) {
    View* v = children[size_t(current)];
    // The stored current view is restored only if it can be selected and is visible; otherwise the
    // group keeps whatever Insert made current.
    if ((v->options & ofSelectable) && (v->state & sfVisible)) g.SetCurrent(v, SelectMode::kNormal);
  }
  return true;
}

bool LoadWindowFields(ObjectStream& s, Window& w) {
  if (!LoadGroupFields(s, w)) return false;
  w.flags = s.ReadByte();
  w.title = s.ReadStr();
  w.number = s.ReadInteger();
  w.palette = s.ReadByte();
  Point a = ReadPoint(s), b = ReadPoint(s);
  if (!s.ok()) return false;
  // An unknown palette number falls back to wpBlueWindow.
  if (w.palette > wpGrayWindow) w.palette = wpBlueWindow;
  w.zoomRect = Rect(a, b);
  // frame is set to the last Frame among the stored children, or nullptr when there is none.
  w.frame = nullptr;
  for (View* child : w.Children())
    if (auto* f = dynamic_cast<Frame*>(child)) w.frame = f;
  return true;
}

bool LoadDialogFields(ObjectStream& s, Dialog& d) {
  if (!LoadWindowFields(s, d)) return false;
  d.dialogPalette = s.ReadByte();
  if (!s.ok()) return false;
  // An unknown dialog palette falls back to dpGrayDialog.
  if (d.dialogPalette > dpCyanDialog) d.dialogPalette = dpGrayDialog;
  return true;
}

// The definitions are built in a local vector and replace line.defs only when all of them were
// read, and DefsChanged runs only after the swap.
bool LoadStatusLineFields(ObjectStream& s, StatusLine& line) {
  if (!LoadViewFields(s, line)) return false;
  size_t n = s.ReadWord();
  if (!CountFits(s, n, 5)) return false;
  std::vector<StatusDef> defs;
  for (size_t i = 0; i < n && s.ok(); ++i) {
    StatusDef def;
    def.min = s.ReadWord();
    def.max = s.ReadWord();
    size_t items = s.ReadByte();
    // Each definition's item count is checked the same way, 5 bytes per item.
    if (!CountFits(s, items, 5)) return false;
    for (size_t k = 0; k < items && s.ok(); ++k) {
      StatusItem item;
      item.text = s.ReadStr();
      item.keyCode = s.ReadWord();
      item.command = s.ReadWord();
      def.items.push_back(std::move(item));
    }
    defs.push_back(std::move(def));
  }
  if (!s.ok()) return false;
  line.defs = std::move(defs);
  line.DefsChanged();
  return true;
}

// ---- storing ----

void View::Store(ObjectStream& s) const {
  WritePoint(s, origin);
  WritePoint(s, size);
  WritePoint(s, cursor);
  s.WriteByte(growMode);
  s.WriteByte(dragMode);
  s.WriteWord(helpCtx);
  // Only kStoredStates bits are written; LoadViewFields keeps only those too.
  s.WriteWord(uint16_t(state & kStoredStates));
  s.WriteWord(options);
  s.WriteWord(eventMask);
}

// Writes the base fields, the child count, every child as a full object back to front, then the
// current child's back-to-front index, or kNoLink when there is none.
void Group::Store(ObjectStream& s) const {
  View::Store(s);
  const std::vector<View*>& children = Children();
  s.WriteWord(uint16_t(std::min<size_t>(children.size(), 0xFFFF)));
  for (const View* child : children) s.Put(child);
  uint16_t current = kNoLink;
  auto it = std::find(children.begin(), children.end(), Current());
  if (Current() && it != children.end()) current = uint16_t(it - children.begin());
  s.WriteWord(current);
}

// The field order here must match LoadWindowFields exactly.
void Window::Store(ObjectStream& s) const {
  Group::Store(s);
  s.WriteByte(flags);
  s.WriteStr(title);
  // The window number is stored in 16 bits.
  s.WriteInteger(int16_t(number));
  s.WriteByte(uint8_t(palette));
  WritePoint(s, zoomRect.a);
  WritePoint(s, zoomRect.b);
}

void Dialog::Store(ObjectStream& s) const {
  Window::Store(s);
  s.WriteByte(uint8_t(dialogPalette));
}

void ScrollBar::Store(ObjectStream& s) const {
  View::Store(s);
  s.WriteLongint(value);
  s.WriteLongint(minVal);
  s.WriteLongint(maxVal);
  s.WriteLongint(pgStep);
  s.WriteLongint(arStep);
}

void Scroller::Store(ObjectStream& s) const {
  View::Store(s);
  // Scroll bars are stored as sibling indexes, kNoLink when absent or owned elsewhere.
  s.WriteWord(SiblingIndex(*this, hScrollBar));
  s.WriteWord(SiblingIndex(*this, vScrollBar));
  WritePoint(s, delta);
  WritePoint(s, limit);
}

void Scroller::ResolveLinks(const std::vector<View*>& siblings) {
  hScrollBar = Sibling<ScrollBar>(siblings, linkIndex[0]);
  vScrollBar = Sibling<ScrollBar>(siblings, linkIndex[1]);
  // Called only after both pointers are set from the loaded siblings.
  SyncBars();
}

void ListViewer::Store(ObjectStream& s) const {
  View::Store(s);
  // Clamped to 1..255, the range LoadListViewerFields accepts.
  s.WriteByte(uint8_t(std::clamp(numCols, 1, 255)));
  s.WriteLongint(topItem);
  s.WriteLongint(focused);
  s.WriteLongint(range);
  s.WriteWord(SiblingIndex(*this, hScrollBar));
  s.WriteWord(SiblingIndex(*this, vScrollBar));
}

void ListViewer::ResolveLinks(const std::vector<View*>& siblings) {
  hScrollBar = Sibling<ScrollBar>(siblings, linkIndex[0]);
  vScrollBar = Sibling<ScrollBar>(siblings, linkIndex[1]);
  if (vScrollBar) {
    // One column pages by the visible rows minus one, with arrow step 1; several columns page by a
    // whole screen of items, with arrow step one column. size.y = 10 gives page 9 and arrow 1 for
    // one column, and page 30 and arrow 10 for three.
    int pg = numCols == 1 ? std::max(1, size.y - 1) : size.y * numCols;
    vScrollBar->SetStep(pg, numCols == 1 ? 1 : size.y);
  }
  // The horizontal page step is one column's width, at least 1: 40 columns across 3 columns gives
  // 13.
  if (hScrollBar) hScrollBar->SetStep(std::max(1, size.x / numCols), 1);
  // range was reset to 0 on loading, so the list starts empty until its data record arrives.
  SetRange(range);
}

void Outline::Store(ObjectStream& s) const {
  Scroller::Store(s);
  s.WriteLongint(foc);
  OutlineNode empty;
  // A missing root is stored as an empty node, so LoadOutline always finds a tree to read.
  StoreNode(s, root ? root.get() : &empty);
}

void Button::Store(ObjectStream& s) const {
  View::Store(s);
  s.WriteStr(title);
  s.WriteWord(command);
  s.WriteByte(flags);
  s.WriteBool(amDefault);
}

void StaticText::Store(ObjectStream& s) const {
  View::Store(s);
  s.StrWrite(text);
}

void ParamText::Store(ObjectStream& s) const {
  StaticText::Store(s);
  // Only the count is written; parameter values are not stored.
  s.WriteByte(uint8_t(std::min<size_t>(paramCount, 255)));
}

void Label::Store(ObjectStream& s) const {
  StaticText::Store(s);
  s.WriteWord(SiblingIndex(*this, link));
  s.WriteBool(light);
}

void Label::ResolveLinks(const std::vector<View*>& siblings) {
  link = Sibling<View>(siblings, linkIndex[0]);
  // A link to the label itself is dropped.
  if (link == this) link = nullptr;
}

void InputLine::Store(ObjectStream& s) const {
  View::Store(s);
  // Clamped so a stored line always passes the load check on maxLen.
  s.WriteByte(uint8_t(std::clamp(maxLen, 1, 255)));
  s.Put(validator.get());
}

void Cluster::Store(ObjectStream& s) const {
  View::Store(s);
  // At most 32 items, one bit per item in value and enableMask.
  size_t n = std::min<size_t>(items.size(), 32);
  s.WriteByte(uint8_t(n));
  for (size_t i = 0; i < n; ++i) s.WriteStr(items[i]);
  s.WriteLongint(int32_t(value));
  s.WriteByte(uint8_t(std::clamp(sel, 0, 255)));
  s.WriteLongint(int32_t(enableMask));
}

void MenuBar::Store(ObjectStream& s) const {
  View::Store(s);
  StoreMenu(s, menu);
}

void MenuBox::Store(ObjectStream& s) const {
  View::Store(s);
  StoreMenu(s, menu);
}

void StatusLine::Store(ObjectStream& s) const {
  View::Store(s);
  s.WriteWord(uint16_t(std::min<size_t>(defs.size(), 0xFFFF)));
  for (size_t i = 0; i < std::min<size_t>(defs.size(), 0xFFFF); ++i) {
    const StatusDef& def = defs[i];
    s.WriteWord(def.min);
    s.WriteWord(def.max);
    size_t n = std::min<size_t>(def.items.size(), 255);
    s.WriteByte(uint8_t(n));
    for (size_t k = 0; k < n; ++k) {
      s.WriteStr(def.items[k].text);
      s.WriteWord(def.items[k].keyCode);
      s.WriteWord(def.items[k].command);
    }
  }
}

void Validator::Store(ObjectStream& s) const { s.WriteWord(options); }

void FilterValidator::Store(ObjectStream& s) const {
  Validator::Store(s);
  std::string utf8;
  for (char32_t c : allowed_) AppendUtf8(utf8, c);
  s.StrWrite(utf8);
}

void RangeValidator::Store(ObjectStream& s) const {
  Validator::Store(s);
  // Each limit is clamped to 32 bits before it is written.
  s.WriteLongint(int32_t(std::clamp<long>(min, INT32_MIN, INT32_MAX)));
  s.WriteLongint(int32_t(std::clamp<long>(max, INT32_MIN, INT32_MAX)));
}

void PictureValidator::Store(ObjectStream& s) const {
  Validator::Store(s);
  s.WriteStr(picture);
}

// ---- registration ----

bool RegisterViewTypes(stream::TypeRegistry& r) {
  // Every type is registered even after one fails, because the call comes before `&& all`; the
  // result is true only if each registration succeeded.
  bool all = true;
  auto reg = [&](uint16_t code, std::type_index type, const char* name, stream::LoadFunction f) {
    all = r.Register(code, type, name, f) && all;
  };
  reg(kCodeView, typeid(View), "View", LoadView_);
  reg(kCodeFrame, typeid(Frame), "Frame", LoadFrame);
  reg(kCodeScrollBar, typeid(ScrollBar), "ScrollBar", LoadScrollBar);
  reg(kCodeScroller, typeid(Scroller), "Scroller", LoadScroller);
  reg(kCodeGroup, typeid(Group), "Group", LoadGroup);
  reg(kCodeWindow, typeid(Window), "Window", LoadWindow);
  reg(kCodeDialog, typeid(Dialog), "Dialog", LoadDialog);
  reg(kCodeInputLine, typeid(InputLine), "InputLine", LoadInputLine);
  reg(kCodeButton, typeid(Button), "Button", LoadButton);
  reg(kCodeRadioButtons, typeid(RadioButtons), "RadioButtons", LoadCluster<RadioButtons>);
  reg(kCodeCheckBoxes, typeid(CheckBoxes), "CheckBoxes", LoadCluster<CheckBoxes>);
  reg(kCodeListBox, typeid(ListBox), "ListBox", LoadListBox);
  reg(kCodeStaticText, typeid(StaticText), "StaticText", LoadStaticText);
  reg(kCodeLabel, typeid(Label), "Label", LoadLabel);
  reg(kCodeParamText, typeid(ParamText), "ParamText", LoadParamText);
  reg(kCodeMenuBar, typeid(MenuBar), "MenuBar", LoadMenuBar);
  reg(kCodeMenuBox, typeid(MenuBox), "MenuBox", LoadMenuBox);
  reg(kCodeStatusLine, typeid(StatusLine), "StatusLine", LoadStatusLine);
  reg(kCodeOutline, typeid(Outline), "Outline", LoadOutline);
  reg(kCodeValidator, typeid(Validator), "Validator", LoadValidator);
  reg(kCodeFilterValidator, typeid(FilterValidator), "FilterValidator", LoadFilterValidator);
  reg(kCodeRangeValidator, typeid(RangeValidator), "RangeValidator", LoadRangeValidator);
  reg(kCodePictureValidator, typeid(PictureValidator), "PictureValidator", LoadPictureValidator);
  // Standard dialog types are registered in the same registry and count towards the result.
  all = RegisterStandardDialogTypes(r) && all;
  return all;
}

// Returns an empty vector when storing failed.
std::vector<uint8_t> StoreView(const View& view, const stream::TypeRegistry& registry) {
  stream::MemoryStream bytes;
  ObjectStream s(bytes, registry);
  s.Put(&view);
  if (!s.ok()) return {};
  return bytes.TakeBytes();
}

std::unique_ptr<View> LoadView(std::span<const uint8_t> data, StreamStatus* status,
                               const stream::TypeRegistry& registry) {
  stream::MemoryStream bytes(data.data(), data.size());
  ObjectStream s(bytes, registry);
  std::unique_ptr<View> view = s.GetAs<View>();
  // A stream that holds no view is a format error, not a success.
  if (s.ok() && !view) s.SetError(StreamStatus::kFormatError);
  // The status is reported whether or not loading succeeded.
  if (status) *status = s.status();
  return s.ok() ? std::move(view) : nullptr;
}

}  // namespace qv::ui
