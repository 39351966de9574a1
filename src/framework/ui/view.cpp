#include "framework/ui/view.h"

#include <algorithm>
#include <climits>

#include "framework/ui/program.h"
#include "host/national_case.h"

namespace qv::ui {
namespace {

CommandSet& CurrentCommands() {
  static CommandSet set = [] {
    CommandSet s = CommandSet::All();
    // Window commands are enabled while a window is selected.
    s.Disable(cmZoom);
    s.Disable(cmClose);
    s.Disable(cmResize);
    s.Disable(cmNext);
    s.Disable(cmPrev);
    return s;
  }();
  return set;
}
bool g_command_set_changed = false;

Rect GlobalBounds(const View* v) {
  Point a = v->MakeGlobal({0, 0});
  return Rect(a, a + v->size);
}

// The cells below and to the right that a shadowed view darkens.
Point g_shadow_size{2, 1};

void ShadowRects(const Rect& b, Rect out[2]) {
  const Point s = g_shadow_size;
  out[0] = Rect(b.b.x, b.a.y + 1, b.b.x + s.x, b.b.y + s.y);
  out[1] = Rect(b.a.x + s.x, b.b.y, b.b.x, b.b.y + s.y);
}

// True when some part of r (global) is not covered by the views in front of `v`.
bool Uncovered(Rect r, const View* v);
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
    return false;
  }
  return Uncovered(r, g);
}
bool Uncovered(Rect r, const View* v) {
  const Group* g = v->Owner();
  if (!g) return true;
  int idx = g->IndexOf(v);
  size_t pos = g->Children().size() - 1 - size_t(idx);
  return UncoveredFrom(r, g, pos + 1);
}

}  // namespace

// ---- DrawBuffer and text helpers ----

void DrawBuffer::MoveChar(int x, char32_t ch, uint8_t attr, int count) {
  for (int i = 0; i < count && x + i < Width(); ++i) {
    if (x + i < 0) continue;
    if (ch) cells_[size_t(x + i)].ch = ch;
    if (attr) cells_[size_t(x + i)].attr = attr;
  }
}

int DrawBuffer::MoveStr(int x, std::string_view s, uint8_t attr, int maxColumns) {
  size_t pos = 0;
  int n = 0;
  while (pos < s.size() && (maxColumns < 0 || n < maxColumns)) {
    char32_t c = DecodeUtf8(s, pos);
    if (x + n >= 0 && x + n < Width()) {
      cells_[size_t(x + n)].ch = c;
      if (attr) cells_[size_t(x + n)].attr = attr;
    }
    ++n;
  }
  return n;
}

int DrawBuffer::MoveCStr(int x, std::string_view s, uint16_t attrs) {
  size_t pos = 0;
  int n = 0;
  bool hot = false;
  while (pos < s.size()) {
    char32_t c = DecodeUtf8(s, pos);
    if (c == U'~') {
      hot = !hot;
      continue;
    }
    if (x + n >= 0 && x + n < Width()) {
      cells_[size_t(x + n)].ch = c;
      cells_[size_t(x + n)].attr = hot ? uint8_t(attrs >> 8) : uint8_t(attrs);
    }
    ++n;
  }
  return n;
}

void DrawBuffer::PutAttribute(int x, uint8_t attr) {
  if (x >= 0 && x < Width()) cells_[size_t(x)].attr = attr;
}
void DrawBuffer::PutChar(int x, char32_t ch) {
  if (x >= 0 && x < Width()) cells_[size_t(x)].ch = ch;
}

int TextWidth(std::string_view s) {
  size_t pos = 0;
  int n = 0;
  while (pos < s.size()) {
    DecodeUtf8(s, pos);
    ++n;
  }
  return n;
}

int CStrLen(std::string_view s) {
  size_t pos = 0;
  int n = 0;
  while (pos < s.size())
    if (DecodeUtf8(s, pos) != U'~') ++n;
  return n;
}

char32_t HotKeyOf(std::string_view s) {
  size_t at = s.find('~');
  if (at == std::string_view::npos || at + 1 >= s.size()) return 0;
  size_t pos = at + 1;
  return NationalUpCase(DecodeUtf8(s, pos));
}

std::string TextPrefix(std::string_view s, int columns) {
  size_t pos = 0;
  for (int n = 0; n < columns && pos < s.size(); ++n) DecodeUtf8(s, pos);
  return std::string(s.substr(0, pos));
}

// ---- View ----

View::View(const Rect& bounds) { SetBounds(bounds); }

View::~View() = default;

void View::SetBounds(const Rect& bounds) {
  origin = bounds.a;
  size = bounds.b - bounds.a;
  if (size.x < 0) size.x = 0;
  if (size.y < 0) size.y = 0;
}

Rect View::GetClipRect() const {
  Rect g = GlobalClip();
  Point o = MakeGlobal({0, 0});
  return g.Move(-o.x, -o.y);
}

Rect View::GlobalClip() const {
  Rect r = GlobalBounds(this);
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
  bounds.b.x = bounds.a.x + std::clamp(bounds.b.x - bounds.a.x, mn.x, std::max(mn.x, mx.x));
  bounds.b.y = bounds.a.y + std::clamp(bounds.b.y - bounds.a.y, mn.y, std::max(mn.y, mx.y));
}

void View::ChangeBounds(const Rect& bounds) {
  SetBounds(bounds);
  if (Program::application) Program::application->RequestRedraw();
}

void View::Locate(Rect r) {
  Point mn, mx;
  SizeLimits(mn, mx);
  r.b.x = r.a.x + std::clamp(r.Width(), mn.x, std::max(mn.x, mx.x));
  r.b.y = r.a.y + std::clamp(r.Height(), mn.y, std::max(mn.y, mx.y));
  if (r == GetBounds()) return;
  ChangeBounds(r);
  if (Program::application) Program::application->RequestRedraw();
}

void View::MoveTo(int x, int y) { Locate(Rect(x, y, x + size.x, y + size.y)); }
void View::GrowTo(int x, int y) { Locate(Rect(origin.x, origin.y, origin.x + x, origin.y + y)); }

Point View::MakeGlobal(Point p) const {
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
  Rect r = GlobalClip();
  if (r.Empty()) return true;
  const View* v = this;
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
  draw_soon_ = true;
  app->NoteDrawSoon();
}

void View::DrawView() {
  Program* app = Program::application;
  if (!app || !Visible()) return;
  // Only views of the program's own tree reach the screen.
  const View* top = this;
  while (top->owner_) top = top->owner_;
  if (top != app) return;
  if (app->RedrawPending()) return;
  if (Unobscured()) {
    Rect clip = owner_ ? owner_->GlobalClip() : GlobalBounds(this);
    DrawInto(clip);
    app->NoteDrawn();
  } else {
    app->RequestRedraw();
  }
}

bool View::Exposed() const {
  if (!Visible()) return false;
  Rect r = GlobalClip();
  if (r.Empty()) return false;
  return Uncovered(r, this);
}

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
  if (colors >> 8) r |= uint16_t(MapColor(uint8_t(colors >> 8)) << 8);
  return r;
}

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
  for (int row = 0; row < h; ++row) WriteBuf(x, y + row, std::min(w, b.Width()), 1, b.Data());
}

void View::WriteChar(int x, int y, char32_t ch, uint8_t color, int count) {
  if (count <= 0) return;
  DrawBuffer b(count);
  b.MoveChar(0, ch, MapColor(color), count);
  WriteBuf(x, y, count, 1, b);
}

void View::WriteStr(int x, int y, std::string_view s, uint8_t color) {
  int w = TextWidth(s);
  if (w <= 0) return;
  DrawBuffer b(w);
  b.MoveStr(0, s, MapColor(color));
  WriteBuf(x, y, w, 1, b);
}

void View::SetCursor(int x, int y) { cursor = {x, y}; }

void View::HandleEvent(Event& e) {
  if (e.what == evMouseDown) {
    if (!(state & (sfSelected | sfDisabled)) && (options & ofSelectable)) {
      if (!Focus() || !(options & ofFirstClick)) ClearEvent(e);
    }
  }
}

void View::ClearEvent(Event& e) {
  e.what = evNothing;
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
  GetEvent(e);
  if (e.what != evNothing) PutEvent(e);
  return e.what != evNothing;
}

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
  if (!owner_ || before == state) return;
  switch (flag) {
    case sfVisible:
      if (Program::application) Program::application->RequestRedraw();
      if (options & ofSelectable) owner_->SetCurrent(owner_->Current(), SelectMode::kNormal);
      if (!enable && owner_->Current() == this) owner_->SelectNext(false);
      break;
    case sfShadow:
      if (Program::application) Program::application->RequestRedraw();
      break;
    case sfFocused:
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
  if (options & ofTopSelect) owner_->MoveInFront(this, nullptr);
  owner_->SetCurrent(this, SelectMode::kNormal);
}

bool View::Focus() {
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
  View* top = TopView();
  if (top && top != this) top->EndModal(command);
}

View* View::TopView() {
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
      Point d = origin - owner_->MakeLocal(e.mouse.where);
      do {
        moveGrow(owner_->MakeLocal(e.mouse.where) + d, size);
      } while (MouseEvent(e, evMouseMove));
      // The release counts too: a terminal may report it without the moves before it.
      if (ReleaseReported(e)) moveGrow(owner_->MakeLocal(e.mouse.where) + d, size);
    } else {
      Point d = origin + size - owner_->MakeLocal(e.mouse.where);
      do {
        moveGrow(origin, owner_->MakeLocal(e.mouse.where) + d - origin);
      } while (MouseEvent(e, evMouseMove));
      if (ReleaseReported(e)) moveGrow(origin, owner_->MakeLocal(e.mouse.where) + d - origin);
    }
  } else {
    Rect save = GetBounds();
    for (;;) {
      Point p = origin, s = size;
      KeyEvent(e);
      uint16_t k = e.keyDown.keyCode;
      bool shift = (e.keyDown.shift & kbShift) != 0;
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
      moveGrow(p, s);
    }
  }
  SetState(sfDragging, false);
}

bool View::CommandEnabled(uint16_t command) { return CurrentCommands().Has(command); }

void View::EnableCommand(uint16_t command) {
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
  CommandSet before = CurrentCommands();
  CurrentCommands().Enable(commands);
  if (!(before == CurrentCommands())) g_command_set_changed = true;
}

void View::DisableCommands(const CommandSet& commands) {
  CommandSet before = CurrentCommands();
  CurrentCommands().Disable(commands);
  if (!(before == CurrentCommands())) g_command_set_changed = true;
}

CommandSet View::GetCommands() { return CurrentCommands(); }

void View::SetCommands(const CommandSet& commands) {
  if (!(CurrentCommands() == commands)) g_command_set_changed = true;
  CurrentCommands() = commands;
}

void View::SetCmdState(const CommandSet& commands, bool enable) {
  if (enable)
    EnableCommands(commands);
  else
    DisableCommands(commands);
}

bool View::CommandSetChanged() { return g_command_set_changed; }
void View::ClearCommandSetChanged() { g_command_set_changed = false; }

void* Message(View* receiver, uint16_t what, uint16_t command, void* infoPtr) {
  if (!receiver) return nullptr;
  Event e;
  e.what = what;
  e.message.command = command;
  e.message.infoPtr = infoPtr;
  receiver->HandleEvent(e);
  return e.what == evNothing ? e.message.infoPtr : nullptr;
}

// ---- Group ----

Group::Group(const Rect& bounds) : View(bounds) {
  options |= ofSelectable;
  eventMask = 0xFFFF;
}

Group::~Group() {
  // Children go first, front to back, while the group is still whole.
  current_ = nullptr;
  for (View* v : order_) v->owner_ = nullptr;
  order_.clear();
  while (!owned_.empty()) owned_.pop_back();
}

View* Group::Insert(std::unique_ptr<View> view) { return InsertBefore(std::move(view), nullptr); }

View* Group::InsertBefore(std::unique_ptr<View> view, View* target) {
  if (!view) return nullptr;
  View* v = view.get();
  owned_.push_back(std::move(view));
  v->owner_ = this;
  auto it = target ? std::find(order_.begin(), order_.end(), target) : order_.end();
  order_.insert(it, v);
  if (v->options & ofCenterX) v->origin.x = (size.x - v->size.x) / 2;
  if (v->options & ofCenterY) v->origin.y = (size.y - v->size.y) / 2;
  if ((v->options & ofSelectable) && (v->state & sfVisible) && !current_)
    SetCurrent(v, SelectMode::kNormal);
  if (state & sfActive) v->SetState(sfActive, true);
  if (Program::application) Program::application->RequestRedraw();
  return v;
}

void Group::InsertBorrowed(View* v) {
  if (!v) return;
  v->owner_ = this;
  order_.push_back(v);
  // A borrowed view (a modal dialog fetched from the resource file) is centred as an owned
  // one is.
  if (v->options & ofCenterX) v->origin.x = (size.x - v->size.x) / 2;
  if (v->options & ofCenterY) v->origin.y = (size.y - v->size.y) / 2;
  if (state & sfActive) v->SetState(sfActive, true);
  if (Program::application) Program::application->RequestRedraw();
}

std::unique_ptr<View> Group::Remove(View* v) {
  auto it = std::find(order_.begin(), order_.end(), v);
  if (it == order_.end()) return nullptr;
  bool wasCurrent = current_ == v;
  if (wasCurrent) {
    FocusView(v, false);
    v->SetState(sfSelected, false);
    current_ = nullptr;
  }
  order_.erase(it);
  v->owner_ = nullptr;
  if (Program::application) Program::application->RequestRedraw();
  std::unique_ptr<View> out;
  for (auto o = owned_.begin(); o != owned_.end(); ++o)
    if (o->get() == v) {
      out = std::move(*o);
      owned_.erase(o);
      break;
    }
  if (wasCurrent) {
    for (auto r = order_.rbegin(); r != order_.rend(); ++r)
      if (((*r)->options & ofSelectable) && ((*r)->state & sfVisible) &&
          !((*r)->state & sfDisabled)) {
        SetCurrent(*r, SelectMode::kNormal);
        break;
      }
  }
  return out;
}

void Group::Destroy(View* v) {
  std::unique_ptr<View> p = Remove(v);
  if (p && Program::application) Program::application->Dispose(std::move(p));
}

View* Group::At(int index) const {
  if (index < 0 || size_t(index) >= order_.size()) return nullptr;
  return order_[order_.size() - 1 - size_t(index)];
}

int Group::IndexOf(const View* v) const {
  for (size_t i = 0; i < order_.size(); ++i)
    if (order_[i] == v) return int(order_.size() - 1 - i);
  return -1;
}

View* Group::FirstThat(bool (*test)(View*, void*), void* arg) const {
  for (auto r = order_.rbegin(); r != order_.rend(); ++r)
    if (test(*r, arg)) return *r;
  return nullptr;
}

void Group::MoveInFront(View* v, View* target) {
  auto it = std::find(order_.begin(), order_.end(), v);
  if (it == order_.end()) return;
  order_.erase(it);
  auto at = target ? std::find(order_.begin(), order_.end(), target) : order_.end();
  if (at != order_.end()) ++at;  // in front of target
  order_.insert(at, v);
  if (Program::application) Program::application->RequestRedraw();
}

void Group::FocusView(View* v, bool enable) {
  if ((state & sfFocused) && v) v->SetState(sfFocused, enable);
}

void Group::SelectView(View* v, bool enable) {
  if (v) v->SetState(sfSelected, enable);
}

void Group::SetCurrent(View* v, SelectMode mode) {
  if (current_ == v) return;
  Lock();
  FocusView(current_, false);
  if (mode != SelectMode::kEnter) SelectView(current_, false);
  if (mode != SelectMode::kLeave) SelectView(v, true);
  FocusView(v, true);
  current_ = v;
  Unlock();
}

void Group::SelectNext(bool forwards) {
  // Tab order is the order of insertion: back to front.
  if (order_.empty()) return;
  int n = int(order_.size());
  int start = 0;
  for (int i = 0; i < n; ++i)
    if (order_[size_t(i)] == current_) start = i;
  for (int step = 1; step <= n; ++step) {
    int i = ((start + (forwards ? step : -step)) % n + n) % n;
    View* v = order_[size_t(i)];
    if ((v->options & ofSelectable) && (v->state & sfVisible) && !(v->state & sfDisabled)) {
      v->Select();
      return;
    }
  }
}

bool Group::FocusNext(bool forwards) {
  if (order_.empty()) return true;
  int n = int(order_.size());
  int start = 0;
  for (int i = 0; i < n; ++i)
    if (order_[size_t(i)] == current_) start = i;
  for (int step = 1; step <= n; ++step) {
    int i = ((start + (forwards ? step : -step)) % n + n) % n;
    View* v = order_[size_t(i)];
    if ((v->options & ofSelectable) && (v->state & sfVisible) && !(v->state & sfDisabled))
      return v->Focus();
  }
  return true;
}

void Group::Redraw() { DrawView(); }

void Group::Unlock() {
  if (lock_ > 0) --lock_;
}

void Group::Draw() {
  // Back to front; each shadow darkens what lies under it.
  std::vector<View*> snapshot = order_;
  for (View* v : snapshot) {
    if (!(v->state & sfVisible)) continue;
    v->DrawInto(draw_clip_);
    if ((v->state & sfShadow) && Program::application) {
      Rect sh[2];
      ShadowRects(GlobalBounds(v), sh);
      screen::CellBuffer& buf = Program::application->ScreenBuffer();
      for (Rect r : sh) {
        r.Intersect(draw_clip_);
        for (int y = r.a.y; y < r.b.y; ++y)
          for (int x = r.a.x; x < r.b.x; ++x) {
            Cell c = buf.At(x, y);
            c.attr = kShadowAttr;
            buf.Set(x, y, c);
          }
      }
    }
  }
}

void Group::DoHandle(View* p, Event& e) {
  if (!p) return;
  if ((p->state & sfDisabled) && (e.what & (positionalEvents | focusedEvents))) return;
  switch (phase) {
    case Phase::kPreProcess:
      if (!(p->options & ofPreProcess)) return;
      break;
    case Phase::kPostProcess:
      if (!(p->options & ofPostProcess)) return;
      break;
    default:
      break;
  }
  if (e.what & p->eventMask) p->HandleEvent(e);
}

void Group::HandleEvent(Event& e) {
  View::HandleEvent(e);
  auto stillHere = [this](View* v) {
    return std::find(order_.begin(), order_.end(), v) != order_.end();
  };
  if (e.what & focusedEvents) {
    std::vector<View*> snap(order_.rbegin(), order_.rend());
    phase = Phase::kPreProcess;
    for (View* v : snap) {
      if (e.what == evNothing) break;
      if (stillHere(v)) DoHandle(v, e);
    }
    phase = Phase::kFocused;
    if (e.what != evNothing) DoHandle(current_, e);
    phase = Phase::kPostProcess;
    for (View* v : snap) {
      if (e.what == evNothing) break;
      if (stillHere(v)) DoHandle(v, e);
    }
    phase = Phase::kFocused;
  } else {
    phase = Phase::kFocused;
    if (e.what & positionalEvents) {
      for (auto r = order_.rbegin(); r != order_.rend(); ++r)
        if ((*r)->ContainsMouse(e)) {
          DoHandle(*r, e);
          break;
        }
    } else if (e.what != evNothing) {
      std::vector<View*> snap(order_.rbegin(), order_.rend());
      for (View* v : snap) {
        if (e.what == evNothing) break;
        if (stillHere(v)) DoHandle(v, e);
      }
    }
  }
}

void Group::ChangeBounds(const Rect& bounds) {
  Point d{bounds.Width() - size.x, bounds.Height() - size.y};
  SetBounds(bounds);
  if (d.x != 0 || d.y != 0) {
    std::vector<View*> snap = order_;
    for (View* v : snap) {
      Rect r;
      v->CalcBounds(r, d);
      v->ChangeBounds(r);
    }
  }
  if (Program::application) Program::application->RequestRedraw();
}

void Group::SetState(uint16_t flag, bool enable) {
  View::SetState(flag, enable);
  if (flag == sfActive || flag == sfDragging) {
    for (View* v : std::vector<View*>(order_)) v->SetState(flag, enable);
  } else if (flag == sfFocused) {
    if (current_) current_->SetState(sfFocused, enable);
  }
}

bool Group::Valid(uint16_t command) {
  if (command == cmReleasedFocus) {
    if (current_ && (current_->options & ofValidate)) return current_->Valid(command);
    return true;
  }
  for (View* v : std::vector<View*>(order_))
    if (!v->Valid(command)) return false;
  return true;
}

uint16_t Group::Execute() {
  Program* app = Program::application;
  if (app) app->EnterLoop();
  do {
    endState = 0;
    do {
      Event e;
      GetEvent(e);
      HandleEvent(e);
      if (e.what != evNothing) EventError(e);
      if (endState == 0 && app && app->Aborting()) endState = (this == app) ? cmQuit : cmCancel;
    } while (endState == 0);
  } while (!Valid(endState) && !(app && app->Aborting()));
  if (app) app->LeaveLoop();
  return endState;
}

void Group::EndModal(uint16_t command) {
  if (state & sfModal)
    endState = command;
  else
    View::EndModal(command);
}

uint16_t Group::ExecView(View* p) {
  if (!p) return cmCancel;
  Program* app = Program::application;
  uint16_t saveOptions = p->options;
  Group* saveOwner = p->owner_;
  View* saveTop = app ? app->ModalView() : nullptr;
  View* saveCurrent = current_;
  CommandSet saveCommands = GetCommands();
  if (app) app->SetModalView(p);
  p->options &= uint16_t(~ofSelectable);
  p->SetState(sfModal, true);
  if (!saveOwner) InsertBorrowed(p);
  SetCurrent(p, SelectMode::kEnter);
  uint16_t result = p->Execute();
  if (!saveOwner) {
    if (current_ == p) {
      FocusView(p, false);
      current_ = nullptr;
    }
    Remove(p);
  }
  SetCurrent(saveCurrent, SelectMode::kLeave);
  p->SetState(sfModal, false);
  p->options = saveOptions;
  if (app) {
    app->SetModalView(saveTop);
    app->RequestRedraw();
  }
  SetCommands(saveCommands);
  return result;
}

uint16_t Group::GetHelpCtx() {
  uint16_t h = current_ ? current_->GetHelpCtx() : hcNoContext;
  return h != hcNoContext ? h : View::GetHelpCtx();
}

size_t Group::DataSize() {
  size_t n = 0;
  for (View* v : order_) n += v->DataSize();
  return n;
}

void Group::GetData(void* rec) {
  auto* p = static_cast<uint8_t*>(rec);
  for (View* v : order_) {
    v->GetData(p);
    p += v->DataSize();
  }
}

void Group::SetData(const void* rec) {
  auto* p = static_cast<const uint8_t*>(rec);
  for (View* v : order_) {
    v->SetData(p);
    p += v->DataSize();
  }
}

void Group::Awaken() {
  for (View* v : order_) v->Awaken();
}

Point ShadowSize() { return g_shadow_size; }
void SetShadowSize(Point size) { g_shadow_size = Point{std::max(size.x, 0), std::max(size.y, 0)}; }

}  // namespace qv::ui
