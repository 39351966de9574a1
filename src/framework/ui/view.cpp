/*
 * Implements the base view. It covers geometry and coordinate conversion along the owner chain,
 * clipped drawing into the program's screen buffer, palette color mapping, focus and selection,
 * modal event loops for dragging, and the shared command set held in FrameworkState. Drawing runs
 * from DrawView through the Unobscured check to DrawInto, which sets the clip and origin that
 * WriteBuf uses and then calls Draw. WriteBuf writes nothing outside that window or outside a
 * DrawInto. A view that a sibling or its shadow overlaps asks the program for a full redraw
 * instead of drawing itself. Every real change to the command set raises commands_changed, which
 * stays set until ClearCommandSetChanged.
 */
#include "framework/ui/view.h"

#include <algorithm>
#include <climits>

#include "framework/ui/program.h"
#include "framework/ui/ui_state.h"
#include "framework/ui/view_detail.h"
#include "host/national_case.h"

namespace qv::ui {

// Takes the local origin to screen coordinates and extends it by the size.
Rect GlobalBounds(const View* v) {
  Point a = v->MakeGlobal({0, 0});
  return Rect(a, a + v->size);
}

// out[0] is the strip to the right of b, starting one row below its top and reaching s.y rows
// below its bottom; out[1] is the strip under b, from s.x columns in to its right edge. With s =
// {2,1} and b = (0,0)-(10,5), they are (10,1)-(12,6) and (2,5)-(10,6).
void ShadowRects(const Rect& b, Rect out[2]) {
  const Point s = ShadowSize();
  out[0] = Rect(b.b.x, b.a.y + 1, b.b.x + s.x, b.b.y + s.y);
  out[1] = Rect(b.a.x + s.x, b.b.y, b.b.x, b.b.y + s.y);
}

namespace {

CommandSet& CurrentCommands() { return FrameworkState().commands; }

// True when some part of r (global) is not covered by the views in front of `v`.
bool Uncovered(Rect r, const View* v);
// Scans the siblings from index i in Children() order. At the first visible one that overlaps r,
// it splits r into up to four pieces outside that sibling and checks each against the siblings
// after it. If none overlaps, it goes on to the owner's own siblings.
bool UncoveredFrom(Rect r, const Group* g, size_t i) {
  const auto& order = g->Children();
  for (; i < order.size(); ++i) {
    const View* s = order[i];
    if (!(s->state & sfVisible)) continue;
    Rect sb = GlobalBounds(s);
    if (!sb.Intersects(r)) continue;
    // r minus sb: the parts above, below, left and right of it.
    Rect parts[4] = {Rect(r.a.x, r.a.y, r.b.x, sb.a.y), Rect(r.a.x, sb.b.y, r.b.x, r.b.y),
                     Rect(r.a.x, std::max(r.a.y, sb.a.y), sb.a.x, std::min(r.b.y, sb.b.y)),
                     Rect(sb.b.x, std::max(r.a.y, sb.a.y), r.b.x, std::min(r.b.y, sb.b.y))};
    for (Rect& p : parts) {
      p.Intersect(r);
      if (!p.Empty() && UncoveredFrom(p, g, i + 1)) return true;
    }
    // r met a sibling and no piece outside it is uncovered, so r is fully covered.
    return false;
  }
  return Uncovered(r, g);
}
bool Uncovered(Rect r, const View* v) {
  const Group* g = v->Owner();
  // The root of the tree has nothing that can cover it.
  if (!g) return true;
  int idx = g->IndexOf(v);
  // Mirrors the IndexOf index against Children() and starts the search just past that position.
  size_t pos = g->Children().size() - 1 - size_t(idx);
  return UncoveredFrom(r, g, pos + 1);
}

}  // namespace

View::View(const Rect& bounds) { SetBounds(bounds); }

View::~View() = default;

// Negative extents become zero, so a rectangle given backwards gives an empty view at its first
// corner.
void View::SetBounds(const Rect& bounds) {
  origin = bounds.a;
  size = bounds.b - bounds.a;
  if (size.x < 0) size.x = 0;
  if (size.y < 0) size.y = 0;
}

Rect View::GetClipRect() const {
  Rect g = GlobalClip();
  Point o = MakeGlobal({0, 0});
  // Shifts the global clip so it is relative to the view's own origin.
  return g.Move(-o.x, -o.y);
}

Rect View::GlobalClip() const {
  Rect r = GlobalBounds(this);
  // Intersects with the bounds of every owner up the chain, so any part outside an owner is cut
  // off.
  for (const Group* g = owner_; g; g = g->Owner()) r.Intersect(GlobalBounds(g));
  return r;
}

void View::SizeLimits(Point& min, Point& max) {
  min = {0, 0};
  if (owner_)
    max = owner_->size;
  else
    max = {INT_MAX / 2, INT_MAX / 2};
}

void View::CalcBounds(Rect& bounds, Point delta) {
  bounds = GetBounds();
  // gfGrowRel scales the coordinate with the owner, where s is the owner's new size and s - d its
  // old one, rounded to nearest. For example, v = 10 with old 40 and new 80 gives (800 + 20) / 40
  // = 20. Otherwise the coordinate just moves by the delta.
  auto grow = [&](int& v, int s, int d) {
    if ((growMode & gfGrowRel) && s - d > 0)
      v = (v * s + ((s - d) >> 1)) / (s - d);
    else
      v += d;
  };
  int sx = owner_ ? owner_->size.x : 0, sy = owner_ ? owner_->size.y : 0;
  if (growMode & gfGrowLoX) grow(bounds.a.x, sx, delta.x);
  if (growMode & gfGrowHiX) grow(bounds.b.x, sx, delta.x);
  if (growMode & gfGrowLoY) grow(bounds.a.y, sy, delta.y);
  if (growMode & gfGrowHiY) grow(bounds.b.y, sy, delta.y);
  Point mn, mx;
  SizeLimits(mn, mx);
  // Clamps the size to SizeLimits; std::max keeps clamp's bounds in order when the minimum exceeds
  // the maximum.
  bounds.b.x = bounds.a.x + std::clamp(bounds.b.x - bounds.a.x, mn.x, std::max(mn.x, mx.x));
  bounds.b.y = bounds.a.y + std::clamp(bounds.b.y - bounds.a.y, mn.y, std::max(mn.y, mx.y));
}

void View::ChangeBounds(const Rect& bounds) {
  SetBounds(bounds);
  // Changing bounds requests a full redraw rather than drawing this view alone.
  if (Program::application) Program::application->RequestRedraw();
}

void View::Locate(Rect r) {
  Point mn, mx;
  SizeLimits(mn, mx);
  r.b.x = r.a.x + std::clamp(r.Width(), mn.x, std::max(mn.x, mx.x));
  r.b.y = r.a.y + std::clamp(r.Height(), mn.y, std::max(mn.y, mx.y));
  // Returns early after clamping when nothing changed, so no redraw is requested.
  if (r == GetBounds()) return;
  ChangeBounds(r);
  if (Program::application) Program::application->RequestRedraw();
}

void View::MoveTo(int x, int y) { Locate(Rect(x, y, x + size.x, y + size.y)); }
void View::GrowTo(int x, int y) { Locate(Rect(origin.x, origin.y, origin.x + x, origin.y + y)); }

Point View::MakeGlobal(Point p) const {
  // Adds the origin of this view and of every owner; MakeLocal subtracts the same chain.
  for (const View* v = this; v; v = v->owner_) p += v->origin;
  return p;
}

Point View::MakeLocal(Point p) const {
  for (const View* v = this; v; v = v->owner_) p -= v->origin;
  return p;
}

bool View::MouseInView(Point global) const { return GetExtent().Contains(MakeLocal(global)); }

bool View::ContainsMouse(const Event& e) const {
  return (state & sfVisible) && MouseInView(e.mouse.where);
}

void View::Draw() {
  // One row of spaces in palette color 1 is written on every row.
  DrawBuffer b(size.x);
  b.MoveChar(0, U' ', MapColor(1), size.x);
  WriteLine(0, 0, size.x, size.y, b);
}

bool View::Visible() const {
  for (const View* v = this; v; v = v->owner_)
    if (!(v->state & sfVisible)) return false;
  return true;
}

void View::DrawInto(const Rect& parentClip) {
  if (!(state & sfVisible)) return;
  Rect gb = GlobalBounds(this);
  Rect clip = gb;
  clip.Intersect(parentClip);
  if (clip.Empty()) return;
  // Saves drawing_, the clip and the origin around Draw and restores them afterwards, so a
  // re-entrant DrawInto of this view leaves them as found.
  bool was = drawing_;
  Rect save_clip = draw_clip_;
  Point save_origin = draw_origin_;
  drawing_ = true;
  draw_clip_ = clip;
  draw_origin_ = gb.a;
  Draw();
  drawing_ = was;
  draw_clip_ = save_clip;
  draw_origin_ = save_origin;
}

bool View::Unobscured() const {
  // An empty clip counts as unobscured because there is nothing to draw.
  Rect r = GlobalClip();
  if (r.Empty()) return true;
  const View* v = this;
  // For this view and then each owner in turn, any visible later entry in the owner's Children(),
  // or its shadow, that overlaps the clip counts as obscuring. A view missing from its owner's
  // list also counts as obscured.
  for (const Group* g = owner_; g; v = g, g = g->Owner()) {
    const auto& order = g->Children();
    auto it = std::find(order.begin(), order.end(), v);
    if (it == order.end()) return false;
    for (++it; it != order.end(); ++it) {
      const View* s = *it;
      if (!(s->state & sfVisible)) continue;
      Rect sb = GlobalBounds(s);
      if (sb.Intersects(r)) return false;
      if (s->state & sfShadow) {
        Rect sh[2];
        ShadowRects(sb, sh);
        if (sh[0].Intersects(r) || sh[1].Intersects(r)) return false;
      }
    }
  }
  return true;
}

void View::DrawSoon() {
  Program* app = Program::application;
  if (!app) return;
  // Only marks the view and notifies the program; nothing is drawn here.
  draw_soon_ = true;
  app->NoteDrawSoon();
}

void View::DrawView() {
  Program* app = Program::application;
  if (!app || !Visible()) return;
  // Only views of the program's own tree reach the screen.
  const View* top = this;
  while (top->owner_) top = top->owner_;
  // Views outside the program's tree, hidden views or a missing program draw nothing.
  if (top != app) return;
  // Skips drawing while a full redraw is already pending.
  if (app->RedrawPending()) return;
  if (Unobscured()) {
    // The draw is clipped to the owner's clip, or to the view's own bounds at the top.
    Rect clip = owner_ ? owner_->GlobalClip() : GlobalBounds(this);
    DrawInto(clip);
    app->NoteDrawn();
  } else {
    // An obscured view does not draw part of itself; the program is asked for a full redraw
    // instead.
    app->RequestRedraw();
  }
}

bool View::Exposed() const {
  if (!Visible()) return false;
  Rect r = GlobalClip();
  if (r.Empty()) return false;
  // Unlike Unobscured, this subtracts the covering views and is true when any cell of the clip
  // still shows.
  return Uncovered(r, this);
}

// Maps through the palette of each view up the owner chain that has one, where color n picks entry
// n (1-based) and the result feeds the next palette. For example, color 2 with palette {5,7}
// becomes 7 for the owner. Color 0, an index past the palette's end, or a 0 entry gives
// kErrorAttr; views with empty palettes pass the color through.
uint8_t View::MapColor(uint8_t color) const {
  if (color == 0) return kErrorAttr;
  for (const View* v = this; v; v = v->owner_) {
    Palette p = v->GetPalette();
    if (p.empty()) continue;
    if (color > p.size()) return kErrorAttr;
    color = uint8_t(p[color - 1]);
    if (color == 0) return kErrorAttr;
  }
  return color;
}

uint16_t View::GetColor(uint16_t colors) const {
  uint16_t r = MapColor(uint8_t(colors));
  // The low and high bytes map separately, and a zero high byte stays zero instead of becoming
  // kErrorAttr.
  if (colors >> 8) r |= uint16_t(MapColor(uint8_t(colors >> 8)) << 8);
  return r;
}

// Writes only while inside DrawInto and only cells within draw_clip_. x and y are relative to
// draw_origin_, and cells holds w by h cells row after row.
void View::WriteBuf(int x, int y, int w, int h, const Cell* cells) {
  if (!drawing_ || !Program::application) return;
  screen::CellBuffer& buf = Program::application->ScreenBuffer();
  for (int row = 0; row < h; ++row) {
    int gy = draw_origin_.y + y + row;
    if (gy < draw_clip_.a.y || gy >= draw_clip_.b.y) continue;
    for (int col = 0; col < w; ++col) {
      int gx = draw_origin_.x + x + col;
      if (gx < draw_clip_.a.x || gx >= draw_clip_.b.x) continue;
      buf.Set(gx, gy, cells[size_t(row) * w + col]);
    }
  }
}

void View::WriteLine(int x, int y, int w, int h, const DrawBuffer& b) {
  // Writes the same buffer on each of the h rows, cut to the buffer's width.
  for (int row = 0; row < h; ++row) WriteBuf(x, y + row, std::min(w, b.Width()), 1, b.Data());
}

void View::WriteChar(int x, int y, char32_t ch, uint8_t color, int count) {
  if (count <= 0) return;
  DrawBuffer b(count);
  b.MoveChar(0, ch, MapColor(color), count);
  WriteBuf(x, y, count, 1, b);
}

void View::WriteStr(int x, int y, std::string_view s, uint8_t color) {
  // The buffer is sized by the display width of s, so nothing is written for empty text.
  int w = TextWidth(s);
  if (w <= 0) return;
  DrawBuffer b(w);
  b.MoveStr(0, s, MapColor(color));
  WriteBuf(x, y, w, 1, b);
}

void View::SetCursor(int x, int y) { cursor = {x, y}; }

void View::HandleEvent(Event& e) {
  if (e.what == evMouseDown) {
    // A press on an unselected, enabled, selectable view focuses it. The event is consumed unless
    // focusing worked and ofFirstClick lets the click through.
    if (!(state & (sfSelected | sfDisabled)) && (options & ofSelectable)) {
      if (!Focus() || !(options & ofFirstClick)) ClearEvent(e);
    }
  }
}

void View::ClearEvent(Event& e) {
  e.what = evNothing;
  // infoPtr names the view that consumed the event, which is what Message returns.
  e.message.infoPtr = this;
}

void View::GetEvent(Event& e) {
  if (owner_)
    owner_->GetEvent(e);
  else
    e.what = evNothing;
}

void View::PutEvent(const Event& e) {
  if (owner_) owner_->PutEvent(e);
}

bool View::EventAvail() {
  Event e;
  // Peeks by taking one event and putting it back when there was one.
  GetEvent(e);
  if (e.what != evNothing) PutEvent(e);
  return e.what != evNothing;
}

// Waits for an event in mask or a release. While the program is aborting and no event comes, it
// makes up a release so drag loops end. Returns false on the release.
bool View::MouseEvent(Event& e, uint16_t mask) {
  for (;;) {
    GetEvent(e);
    if (e.what & (mask | evMouseUp)) break;
    if (e.what == evNothing && Program::application && Program::application->Aborting()) {
      e.what = evMouseUp;
      break;
    }
  }
  return e.what != evMouseUp;
}

void View::KeyEvent(Event& e) {
  for (;;) {
    GetEvent(e);
    if (e.what == evKeyDown) return;
    if (e.what == evNothing && Program::application && Program::application->Aborting()) {
      // While aborting with no event, Esc is made up so keyboard loops end.
      e = Event::Key(kbEsc);
      return;
    }
  }
}

void View::SetState(uint16_t flag, bool enable) {
  uint16_t before = state;
  if (enable)
    state |= flag;
  else
    state &= uint16_t(~flag);
  // Nothing more is done for a view without an owner or when the state did not change.
  if (!owner_ || before == state) return;
  switch (flag) {
    case sfVisible:
      if (Program::application) Program::application->RequestRedraw();
      // Re-applies the owner's current selection, and hiding the current view moves the selection
      // to the next one.
      if (options & ofSelectable) owner_->SetCurrent(owner_->Current(), SelectMode::kNormal);
      if (!enable && owner_->Current() == this) owner_->SelectNext(false);
      break;
    case sfShadow:
      if (Program::application) Program::application->RequestRedraw();
      break;
    case sfFocused:
      // Focus changes are broadcast to the owner, with this view as infoPtr, before redrawing.
      Message(owner_, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
      DrawView();
      break;
    case sfSelected:
    case sfActive:
    case sfDisabled:
      DrawView();
      break;
    default:
      break;
  }
}

void View::Select() {
  if (!(options & ofSelectable) || !owner_) return;
  // ofTopSelect brings the view to the front before it becomes current.
  if (options & ofTopSelect) owner_->MoveInFront(this, nullptr);
  owner_->SetCurrent(this, SelectMode::kNormal);
}

bool View::Focus() {
  // A selected or modal view, or one without an owner, counts as focused. Otherwise the owner must
  // take focus first, and the owner's current view, when it has ofValidate, must pass
  // Valid(cmReleasedFocus) before this view is selected.
  if ((state & (sfSelected | sfModal)) || !owner_) return true;
  if (!owner_->Focus()) return false;
  View* cur = owner_->Current();
  if (cur && (cur->options & ofValidate) && !cur->Valid(cmReleasedFocus)) return false;
  Select();
  return true;
}

void View::Show() {
  if (!(state & sfVisible)) SetState(sfVisible, true);
}
void View::Hide() {
  if (state & sfVisible) SetState(sfVisible, false);
}

void View::MakeFirst() {
  if (owner_) owner_->MoveInFront(this, nullptr);
}

void View::PutInFrontOf(View* target) {
  if (owner_ && target != this) owner_->MoveInFront(this, target);
}

View* View::NextView() const {
  if (!owner_) return nullptr;
  const auto& o = owner_->Children();
  auto it = std::find(o.begin(), o.end(), this);
  // Null at the end of the list, or when the view is not in its owner's list.
  if (it == o.end() || it + 1 == o.end()) return nullptr;
  return *(it + 1);
}

View* View::PrevView() const {
  if (!owner_) return nullptr;
  const auto& o = owner_->Children();
  auto it = std::find(o.begin(), o.end(), this);
  if (it == o.end() || it == o.begin()) return nullptr;
  return *(it - 1);
}

bool View::Valid(uint16_t) { return true; }

uint16_t View::Execute() { return cmCancel; }

void View::EndModal(uint16_t command) {
  // Passes the command on to the top view; the base view ends nothing itself.
  View* top = TopView();
  if (top && top != this) top->EndModal(command);
}

View* View::TopView() {
  // The program's modal view comes first. Otherwise the nearest modal view among this view and its
  // owners is returned, or the root when there is none.
  if (Program::application && Program::application->ModalView())
    return Program::application->ModalView();
  View* v = this;
  while (v->owner_) {
    if (v->state & sfModal) return v;
    v = v->owner_;
  }
  return v;
}

uint16_t View::GetHelpCtx() {
  if (state & sfDragging) return hcDragging;
  return helpCtx;
}

namespace {

// True when `e` is a button release the terminal reported (not the one MouseEvent makes up
// when the program is ending), so its position can be trusted.
bool ReleaseReported(const Event& e) {
  return e.what == evMouseUp && !(Program::application && Program::application->Aborting());
}

}  // namespace

void View::DragView(Event& e, uint8_t mode, Rect limits, Point minSize, Point maxSize) {
  if (!owner_) return;
  // Clamps the size to [minSize, maxSize], then keeps at least one column and one row of the view
  // inside limits; each dmLimit flag instead keeps that whole edge inside. With limits x 0..80 and
  // width 10, p.x ranges from -9 to 79, and with dmLimitHiX to at most 70.
  auto moveGrow = [&](Point p, Point s) {
    s.x = std::clamp(s.x, minSize.x, std::max(minSize.x, maxSize.x));
    s.y = std::clamp(s.y, minSize.y, std::max(minSize.y, maxSize.y));
    p.x = std::min(std::max(p.x, limits.a.x - s.x + 1), limits.b.x - 1);
    p.y = std::min(std::max(p.y, limits.a.y - s.y + 1), limits.b.y - 1);
    if (mode & dmLimitLoX) p.x = std::max(p.x, limits.a.x);
    if (mode & dmLimitLoY) p.y = std::max(p.y, limits.a.y);
    if (mode & dmLimitHiX) p.x = std::min(p.x, limits.b.x - s.x);
    if (mode & dmLimitHiY) p.y = std::min(p.y, limits.b.y - s.y);
    Locate(Rect(p, p + s));
  };
  SetState(sfDragging, true);
  if (e.what == evMouseDown) {
    if (mode & dmDragMove) {
      // d is the offset from the pointer to the origin, kept so the grabbed point stays under the
      // pointer.
      Point d = origin - owner_->MakeLocal(e.mouse.where);
      do {
        moveGrow(owner_->MakeLocal(e.mouse.where) + d, size);
      } while (MouseEvent(e, evMouseMove));
      // The release counts too: a terminal may report it without the moves before it.
      if (ReleaseReported(e)) moveGrow(owner_->MakeLocal(e.mouse.where) + d, size);
    } else {
      // d runs from the pointer to the bottom-right corner, so that corner follows the pointer
      // while the origin stays put.
      Point d = origin + size - owner_->MakeLocal(e.mouse.where);
      do {
        moveGrow(origin, owner_->MakeLocal(e.mouse.where) + d - origin);
      } while (MouseEvent(e, evMouseMove));
      if (ReleaseReported(e)) moveGrow(origin, owner_->MakeLocal(e.mouse.where) + d - origin);
    }
  } else {
    // In keyboard mode, the bounds are saved first so Esc can put them back.
    Rect save = GetBounds();
    for (;;) {
      Point p = origin, s = size;
      KeyEvent(e);
      uint16_t k = e.keyDown.keyCode;
      bool shift = (e.keyDown.shift & kbShift) != 0;
      // Arrows grow the view when the mode only grows, or with Shift when it both moves and grows;
      // Ctrl+Left and Ctrl+Right step by 8.
      bool grow = (mode & dmDragGrow) && (shift || !(mode & dmDragMove));
      int step = 1;
      if (k == kbCtrlLeft || k == kbCtrlRight) step = 8;
      if (k == kbLeft || k == kbCtrlLeft)
        (grow ? s.x : p.x) -= step;
      else if (k == kbRight || k == kbCtrlRight)
        (grow ? s.x : p.x) += step;
      else if (k == kbUp)
        (grow ? s.y : p.y) -= 1;
      else if (k == kbDown)
        (grow ? s.y : p.y) += 1;
      else if (k == kbHome)
        p.x = limits.a.x;
      else if (k == kbEnd)
        p.x = limits.b.x - s.x;
      else if (k == kbPgUp)
        p.y = limits.a.y;
      else if (k == kbPgDn)
        p.y = limits.b.y - s.y;
      else if (k == kbEnter)
        break;
      else if (k == kbEsc) {
        Locate(save);
        break;
      }
      // Keys not handled above leave p and s as they were, which moveGrow simply re-clamps.
      moveGrow(p, s);
    }
  }
  SetState(sfDragging, false);
}

bool View::CommandEnabled(uint16_t command) { return CurrentCommands().Has(command); }

void View::EnableCommand(uint16_t command) {
  // Builds a one-command set and goes through EnableCommands, so commands_changed is raised only
  // on a real change.
  CommandSet s;
  s.Enable(command);
  EnableCommands(s);
}

void View::DisableCommand(uint16_t command) {
  CommandSet s;
  s.Enable(command);
  DisableCommands(s);
}

void View::EnableCommands(const CommandSet& commands) {
  // Compares before and after, so enabling commands that are already on leaves commands_changed
  // alone.
  CommandSet before = CurrentCommands();
  CurrentCommands().Enable(commands);
  if (!(before == CurrentCommands())) FrameworkState().commands_changed = true;
}

void View::DisableCommands(const CommandSet& commands) {
  CommandSet before = CurrentCommands();
  CurrentCommands().Disable(commands);
  if (!(before == CurrentCommands())) FrameworkState().commands_changed = true;
}

CommandSet View::GetCommands() { return CurrentCommands(); }

void View::SetCommands(const CommandSet& commands) {
  // Compared before assigning, since the comparison needs the old set.
  if (!(CurrentCommands() == commands)) FrameworkState().commands_changed = true;
  CurrentCommands() = commands;
}

void View::SetCmdState(const CommandSet& commands, bool enable) {
  if (enable)
    EnableCommands(commands);
  else
    DisableCommands(commands);
}

bool View::CommandSetChanged() { return FrameworkState().commands_changed; }
void View::ClearCommandSetChanged() { FrameworkState().commands_changed = false; }

void* Message(View* receiver, uint16_t what, uint16_t command, void* infoPtr) {
  // Delivers the event straight to the receiver's HandleEvent. It returns infoPtr only when the
  // handler consumed the event, and null when it did not or when there is no receiver.
  if (!receiver) return nullptr;
  Event e;
  e.what = what;
  e.message.command = command;
  e.message.infoPtr = infoPtr;
  receiver->HandleEvent(e);
  return e.what == evNothing ? e.message.infoPtr : nullptr;
}

Point ShadowSize() { return FrameworkState().shadow_size; }
void SetShadowSize(Point size) {
  // Negative shadow sizes become zero.
  FrameworkState().shadow_size = Point{std::max(size.x, 0), std::max(size.y, 0)};
}

}  // namespace qv::ui
