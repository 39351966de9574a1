/*
 * Runs the program as the root group over the screen: its bounds are at least kMinWidth by
 * kMinHeight, while its cell buffer matches the real terminal. GetEvent serves queued events
 * first, then input polled from the backend and translated, and runs the idle work and Flush only
 * when nothing is waiting. Removed views are kept with the loop depth that removed them and
 * deleted when GetEvent is next reached at that depth or shallower. Desktop lays its children out
 * again on resize and arranges tileable windows in a grid or a cascade.
 */
#include "framework/ui/program.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/stream/object_stream.h"
#include "framework/ui/menu.h"
#include "framework/ui/status_line.h"
#include "framework/ui/ui_state.h"
#include "framework/ui/window.h"

namespace qv::ui {

bool LowMemory() { return stream::LowMemory(); }

MouseSettings& Mouse() { return FrameworkState().mouse; }

void SetDoubleDelay(int ms) {
  // 50 becomes 100 and 5000 becomes 1000. Before any program exists, only the setting changes; the
  // constructor hands it to the backend later.
  Mouse().doubleDelay = uint16_t(std::clamp(ms, kMinDoubleDelay, kMaxDoubleDelay));
  if (Program::application)
    Program::application->Backend().SetDoubleClickInterval(Mouse().doubleDelay);
}

namespace {
// White on red: the notice of a terminal too small for a window.
constexpr uint8_t kSmallScreenNoticeAttr = 0x4F;

// The left and right buttons exchanged (the reverse switch).
uint8_t SwapButtons(uint8_t b) {
  // Only the two button bits trade places; any other bit is kept as it is.
  uint8_t left = b & screen::mbLeftButton, right = b & screen::mbRightButton;
  b = uint8_t(b & ~(screen::mbLeftButton | screen::mbRightButton));
  if (left) b |= screen::mbRightButton;
  if (right) b |= screen::mbLeftButton;
  return b;
}
}  // namespace

Program* Program::application = nullptr;

Program::Program(screen::Backend& backend)
    : Group(
          Rect(0, 0, std::max(backend.Width(), kMinWidth), std::max(backend.Height(), kMinHeight))),
      backend_(backend),
      buffer_(backend.Width(), backend.Height()),
      palette_(ColorPalette()) {
  // The destructor clears this pointer only while it still names this program.
  application = this;
  backend.SetDoubleClickInterval(Mouse().doubleDelay);
  state = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
  options = 0;
}

// Depth -1 matches every entry recorded at depth 0 or more. The loop repeats because deleting
// views may dispose of further ones.
Program::~Program() {
  while (!graveyard_.empty()) BuryRemoved(-1);
  if (application == this) application = nullptr;
}

void Program::Initialize() {
  // Later calls do nothing, so creating the desktop, status line and menu bar happens once.
  if (initialized_) return;
  initialized_ = true;
  Rect r = GetExtent();
  // An Init that returns null leaves its pointer nullptr, and everything below checks for that.
  if (auto d = InitDesktop(r)) desktop = static_cast<Desktop*>(Insert(std::move(d)));
  if (auto s = InitStatusLine(r)) statusLine = static_cast<StatusLine*>(Insert(std::move(s)));
  if (auto m = InitMenuBar(r)) menuBar = static_cast<MenuBar*>(Insert(std::move(m)));
  if (desktop) SetCurrent(desktop, SelectMode::kNormal);
  RequestRedraw();
}

std::unique_ptr<Desktop> Program::InitDesktop(const Rect& r) {
  Rect d = r;
  // On 80x25 the desktop is (0,1)-(80,24), leaving row 0 for the menu bar and row 24 for the
  // status line.
  d.a.y += 1;
  d.b.y -= 1;
  return std::make_unique<Desktop>(d);
}

std::unique_ptr<MenuBar> Program::InitMenuBar(const Rect& r) {
  return std::make_unique<MenuBar>(Rect(r.a.x, r.a.y, r.b.x, r.a.y + 1), std::make_unique<Menu>());
}

std::unique_ptr<StatusLine> Program::InitStatusLine(const Rect& r) {
  std::vector<StatusDef> defs;
  StatusDef d{0, 0xFFFF, {}};
  d.items.push_back({"~Alt+X~ Exit", kbAltX, cmQuit});
  defs.push_back(std::move(d));
  return std::make_unique<StatusLine>(Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y), std::move(defs));
}

void Program::Run() {
  Initialize();
  SetModalView(this);
  Execute();
  SetModalView(nullptr);
}

void Program::Dispose(std::unique_ptr<View> view) {
  // Each entry is tagged with the loop depth current when it is disposed; a null view is ignored.
  if (view) graveyard_.emplace_back(loop_depth_, std::move(view));
}

void Program::BuryRemoved(int depth) {
  // Taken out first, deleted after: a view's destructor may dispose of another (a
  // definition's window closes its log window), which then waits for the next time.
  std::vector<std::unique_ptr<View>> dead;
  for (auto it = graveyard_.begin(); it != graveyard_.end();) {
    // A view disposed at depth 2 is deleted by BuryRemoved(1) or BuryRemoved(2), but not by
    // BuryRemoved(3).
    if (it->first >= depth) {
      dead.push_back(std::move(it->second));
      it = graveyard_.erase(it);
    } else {
      ++it;
    }
  }
  dead.clear();
}

bool Program::Translate(const screen::InputEvent& input, Event& e) {
  using screen::InputKind;
  screen::InputEvent in = input;
  // The swap comes before translation, so the held-button tracking below also sees the exchanged
  // buttons.
  if (Mouse().reverseButtons & 1) in.buttons = SwapButtons(in.buttons);
  e = Event{};
  switch (in.kind) {
    case InputKind::kKey:
      e.what = evKeyDown;
      e.keyDown.keyCode = in.keyCode;
      e.keyDown.ch = in.ch;
      e.keyDown.shift = in.shift;
      return true;
    case InputKind::kMouseDown:
    case InputKind::kMouseUp:
    case InputKind::kMouseMove:
    case InputKind::kMouseWheel:
      e.mouse.where = {in.x, in.y};
      e.mouse.shift = in.shift;
      e.mouse.doubleClick = in.doubleClick;
      e.mouse.wheel = in.wheel;
      // Kept for evMouseAuto, which repeats at the last known position.
      last_mouse_ = e.mouse.where;
      if (in.kind == InputKind::kMouseDown) {
        e.what = evMouseDown;
        // buttons_ holds the buttons pressed so far. If left and right are down and right is
        // released, buttons_ keeps left and the up event reports left.
        buttons_ |= in.buttons;
        e.mouse.buttons = in.buttons;
      } else if (in.kind == InputKind::kMouseUp) {
        e.what = evMouseUp;
        buttons_ &= uint8_t(~in.buttons);
        e.mouse.buttons = buttons_;
      } else if (in.kind == InputKind::kMouseMove) {
        e.what = evMouseMove;
        e.mouse.buttons = in.buttons ? in.buttons : buttons_;
      } else {
        e.what = evMouseWheel;
      }
      return true;
    case InputKind::kResize:
      // A resize is applied here and yields no event, so the callers go on polling.
      SetScreenSize(in.width, in.height);
      return false;
    default:
      return false;
  }
}

void Program::GetEvent(Event& e) {
  // Handlers of this loop and of nested loops have returned by now, so their removed views can go.
  BuryRemoved(loop_depth_);
  e = Event{};
  if (!queue_.empty()) {
    e = queue_.front();
    queue_.pop_front();
  } else {
    screen::InputEvent in;
    bool got = false;
    // Input already waiting is taken without running the idle work or drawing.
    while (backend_.Poll(in, 0)) {
      // Any real input clears a pending abort.
      aborting_ = false;
      if (Translate(in, e)) {
        got = true;
        break;
      }
    }
    if (!got) {
      // Idle work may post events, and these are served before any waiting.
      Idle();
      if (!queue_.empty()) {
        e = queue_.front();
        queue_.pop_front();
        got = true;
      } else {
        // The frame is drawn only when about to wait, so a burst of input is drawn once.
        Flush();
        while (backend_.Poll(in, idle_wait_ms_)) {
          aborting_ = false;
          if (Translate(in, e)) {
            got = true;
            break;
          }
        }
        // With nothing to return, e stays evNothing and the status line is skipped. A held button
        // yields evMouseAuto, and an exhausted script sets aborting_ instead.
        if (!got) {
          if (buttons_) {
            // A button held still repeats, for scroll bar arrows and the like.
            e.what = evMouseAuto;
            e.mouse.where = last_mouse_;
            e.mouse.buttons = buttons_;
          } else if (stop_when_idle_ && backend_.Exhausted()) {
            aborting_ = true;
          }
          return;
        }
      }
    }
  }
  // The status line sees every key press, and a mouse press only when it contains the point and is
  // also the first child that FirstThat finds containing it.
  if (statusLine && !aborting_) {
    if (e.what == evKeyDown ||
        (e.what == evMouseDown && statusLine->ContainsMouse(e) &&
         FirstThat([](View* v, void* arg) { return v->ContainsMouse(*static_cast<Event*>(arg)); },
                   &e) == statusLine))
      statusLine->HandleEvent(e);
  }
}

bool Program::PeekEvent(Event& e) {
  if (queue_.empty()) {
    screen::InputEvent in;
    while (backend_.Poll(in, 0)) {
      Event next;
      // The translated event is queued, so GetEvent later returns this same event.
      if (Translate(in, next)) {
        queue_.push_back(next);
        break;
      }
    }
  }
  if (queue_.empty()) return false;
  e = queue_.front();
  return true;
}

bool Program::GetWaitingEvent(Event& e) {
  e = Event{};
  if (!queue_.empty()) {
    e = queue_.front();
    queue_.pop_front();
    return true;
  }
  // A cheap check first; when it says no input is waiting, no poll is made.
  if (!backend_.InputMayBeWaiting()) return false;
  return PollInput(e);
}

bool Program::PollInput(Event& e) {
  e = Event{};
  screen::InputEvent in;
  while (backend_.Poll(in, 0)) {
    aborting_ = false;
    if (Translate(in, e)) return true;
  }
  return false;
}

void Program::PutEvent(const Event& e) {
  if (e.what != evNothing) queue_.push_back(e);
}

void Program::HandleEvent(Event& e) {
  if (e.what == evKeyDown) {
    char32_t c = CharOfAltKey(e.keyDown.keyCode);
    // Alt+3 sends the number 3 in the message pointer. The key is consumed only when some view
    // answers the broadcast.
    if (c >= '1' && c <= '9') {
      if (Message(desktop, evBroadcast, cmSelectWindowNum,
                  reinterpret_cast<void*>(intptr_t(c - '0'))))
        ClearEvent(e);
    }
  }
  Group::HandleEvent(e);
  // Group handling goes first, so a view may take cmQuit before it ends the program's loop.
  if (e.what == evCommand && e.message.command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(e);
  }
}

void Program::Idle() {
  ++idle_calls_;
  if (statusLine) statusLine->Update();
  // The flag is cleared before the broadcast, so each change is announced once.
  if (CommandSetChanged()) {
    ClearCommandSetChanged();
    Message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
}

std::unique_ptr<View> Program::ValidView(std::unique_ptr<View> view) {
  if (!view) return nullptr;
  if (LowMemory()) {
    // The view is deleted before OutOfMemory runs, which frees its memory for the report.
    view.reset();
    OutOfMemory();
    return nullptr;
  }
  if (!view->Valid(cmValid)) return nullptr;
  return view;
}

Window* Program::InsertWindow(std::unique_ptr<Window> window) {
  if (!desktop || !window) return nullptr;
  // The raw pointer is taken before ownership moves; the desktop owns the window afterwards, so
  // the pointer stays good.
  Window* w = window.get();
  std::unique_ptr<View> v = ValidView(std::move(window));
  if (!v) return nullptr;
  desktop->Insert(std::move(v));
  w->Select();
  return w;
}

bool Program::BeginOutOfMemoryReport() {
  if (oom_report_) return false;
  oom_report_ = true;
  return true;
}

uint16_t Program::ExecuteDialog(View& dialog, void* data) {
  // While a report runs, the dialog is allowed through so the report's own box can show.
  if (LowMemory() && !oom_report_) {
    OutOfMemory();
    return cmCancel;
  }
  if (data) dialog.SetData(data);
  Group* host = desktop ? static_cast<Group*>(desktop) : this;
  uint16_t r = host->ExecView(&dialog);
  // A cancelled dialog leaves the caller's record untouched.
  if (r != cmCancel && data) dialog.GetData(data);
  return r;
}

void Program::SetPaletteKind(AppPalette kind) {
  palette_kind_ = kind;
  palette_ = kind == AppPalette::kColor        ? ColorPalette()
             : kind == AppPalette::kBlackWhite ? BlackWhitePalette()
                                               : MonochromePalette();
  RedrawAll();
}

void Program::SetPaletteBytes(std::string bytes) {
  if (bytes.size() > 255) bytes.resize(255);
  palette_ = std::move(bytes);
  RedrawAll();
}

void Program::RedrawAll() {
  backend_.Invalidate();
  RequestRedraw();
}

void Program::SetScreenSize(int width, int height) {
  // 30x5 gives a 30x5 buffer but 40x12 bounds; ChangeBounds runs only when the bounds differ.
  width = std::max(width, 1);
  height = std::max(height, 1);
  buffer_.Resize(width, height);
  backend_.Invalidate();
  Rect r(0, 0, std::max(width, kMinWidth), std::max(height, kMinHeight));
  if (!(r == GetBounds())) ChangeBounds(r);
  RequestRedraw();
}

void Program::Cursor(screen::CursorState& c) {
  c = {};
  View* v = this;
  while (v->IsGroup() && static_cast<Group*>(v)->Current()) v = static_cast<Group*>(v)->Current();
  if (!(v->state & sfCursorVis) || !(v->state & sfFocused)) return;
  if (!v->GetExtent().Contains(v->cursor)) return;
  Point g = v->MakeGlobal(v->cursor);
  if (!v->GlobalClip().Contains(g)) return;
  // Hidden when a view in front covers the cursor cell.
  for (const View* w = v; w->Owner(); w = w->Owner()) {
    const auto& o = w->Owner()->Children();
    auto it = std::find(o.begin(), o.end(), w);
    for (++it; it < o.end(); ++it) {
      if (!((*it)->state & sfVisible)) continue;
      Point a = (*it)->MakeGlobal({0, 0});
      if (Rect(a, a + (*it)->size).Contains(g)) return;
    }
  }
  c.x = g.x;
  c.y = g.y;
  c.visible = true;
  // sfCursorIns asks for a block cursor.
  c.block = (v->state & sfCursorIns) != 0;
}

namespace {

// Draws the views that asked to be drawn at this frame.
void DrawWaitingViews(View& v) {
  if (v.TakeDrawSoon()) v.DrawView();
  if (v.IsGroup())
    for (View* child : static_cast<Group&>(v).Children()) DrawWaitingViews(*child);
}

}  // namespace

void Program::Flush() {
  if (buffer_.Width() != backend_.Width() || buffer_.Height() != backend_.Height())
    SetScreenSize(backend_.Width(), backend_.Height());
  if (redraw_) {
    redraw_ = false;
    // A full redraw clears the buffer to blanks and draws every view into it.
    buffer_.Fill(Cell{U' ', 0x07});
    DrawInto(Rect(0, 0, buffer_.Width(), buffer_.Height()));
    dirty_ = true;
  }
  if (draw_soon_) {
    draw_soon_ = false;
    // Only the views that flagged themselves are drawn again.
    DrawWaitingViews(*this);
  }
  // Drawn after the views, so the notice lies over them.
  DrawSmallScreenNotice();
  screen::CursorState c;
  Cursor(c);
  backend_.Show(buffer_, c);
  dirty_ = false;
}

void Program::DrawSmallScreenNotice() {
  if (!desktop) return;
  // What the windows on the desktop need: their far edges, and a row for the status line.
  int need_x = 0, need_y = 0;
  for (const View* v : desktop->Children()) {
    if (v == desktop->background || !(v->state & sfVisible)) continue;
    // A window at global (0,1) of size 60x20 reaches (60,21), so it needs 60x22 with the status
    // line row. On a 50x20 terminal, the notice asks for 60x22.
    Point far = v->MakeGlobal({v->size.x, v->size.y});
    need_x = std::max(need_x, far.x);
    need_y = std::max(need_y, far.y + 1);
  }
  int w = buffer_.Width(), h = buffer_.Height();
  if (need_x <= w && need_y <= h) return;
  std::string notice = SmallScreenNotice(std::max(w, need_x), std::max(h, need_y));
  if (notice.empty() || h <= 0) return;
  // A row of its own, redrawn whole when the terminal is large enough again.
  for (int x = 0; x < w; ++x) buffer_.Set(x, h - 1, Cell{U' ', kSmallScreenNoticeAttr});
  buffer_.PutText(0, h - 1, WordPrefix(notice, w), kSmallScreenNoticeAttr);
  dirty_ = true;
}

// ---- Application ----

void Application::HandleEvent(Event& e) {
  Program::HandleEvent(e);
  // Tile and cascade are handled only after Program has seen the event, and only with a desktop.
  if (e.what != evCommand || !desktop) return;
  switch (e.message.command) {
    case cmTile:
      Tile();
      ClearEvent(e);
      break;
    case cmCascade:
      Cascade();
      ClearEvent(e);
      break;
    default:
      break;
  }
}

void Application::Tile() {
  if (desktop) desktop->Tile(desktop->GetExtent());
}

void Application::Cascade() {
  if (desktop) desktop->Cascade(desktop->GetExtent());
}

// ---- Desktop ----

namespace {
constexpr char kBackgroundPalette[] = "\x01";
}

Background::Background(const Rect& r, char32_t p) : View(r), pattern(p) {
  growMode = gfGrowHiX | gfGrowHiY;
}

void Background::Draw() {
  DrawBuffer b(size.x);
  // The palette's only byte sends colour 1 to entry 1 of the owner's palette.
  b.MoveChar(0, pattern, MapColor(1), size.x);
  WriteLine(0, 0, size.x, size.y, b);
}

Palette Background::GetPalette() const { return Palette(kBackgroundPalette, 1); }

Desktop::Desktop(const Rect& r) : Group(r) {
  growMode = gfGrowHiX | gfGrowHiY;
  // The background is inserted first and covers the desktop's whole extent.
  background =
      static_cast<Background*>(Insert(std::make_unique<Background>(GetExtent(), U'\u2591')));
}

void Desktop::HandleEvent(Event& e) {
  Group::HandleEvent(e);
  if (e.what == evCommand) {
    switch (e.message.command) {
      case cmNext:
        if (Current()) {
          // The front window goes to the back; the one behind it comes forward.
          View* front = Current();
          MoveInFront(front, background);
          SelectNext(true);
          // Scanning from the end selects the visible, selectable child listed last after the
          // move.
          for (auto r = Children().rbegin(); r != Children().rend(); ++r)
            if (((*r)->options & ofSelectable) && ((*r)->state & sfVisible)) {
              (*r)->Select();
              break;
            }
        }
        ClearEvent(e);
        break;
      case cmPrev:
        // The first visible, selectable child in list order other than the background is selected.
        for (View* v : Children())
          if ((v->options & ofSelectable) && (v->state & sfVisible) && v != background) {
            v->Select();
            break;
          }
        ClearEvent(e);
        break;
      default:
        break;
    }
  }
}

void Desktop::ChangeBounds(const Rect& bounds) {
  // The change is taken before SetBounds, because size changes with it.
  Point d{bounds.Width() - size.x, bounds.Height() - size.y};
  SetBounds(bounds);
  // A copy is iterated, so changes to the child list during the loop do not upset it.
  for (View* v : std::vector<View*>(Children())) {
    Rect r = v->GetBounds();
    // A view that follows the desktop's edges grows and shrinks with it. Any other keeps its
    // size: a dialog or a status window cut down to a small desktop would stay cut when the
    // desktop grows again. Larger than the desktop, it shows from its top-left corner.
    if (v->growMode != 0 && (d.x != 0 || d.y != 0)) v->CalcBounds(r, d);
    Point s{r.Width(), r.Height()};
    Point o = r.a;
    // A 50x10 centred dialog on an 80x23 desktop goes to (15,6). On a desktop 30 wide, o.x is
    // (30-50)/2 = -10, and the clamp gives max(0, min(-10,-20)) = 0.
    if (v->options & ofCenterX) o.x = (size.x - s.x) / 2;
    if (v->options & ofCenterY) o.y = (size.y - s.y) / 2;
    o.x = std::max(0, std::min(o.x, size.x - s.x));
    o.y = std::max(0, std::min(o.y, size.y - s.y));
    r = Rect(o.x, o.y, o.x + s.x, o.y + s.y);
    if (!(r == v->GetBounds())) v->ChangeBounds(r);
  }
  if (Program::application) Program::application->RequestRedraw();
}

int Desktop::TileableCount() const {
  int n = 0;
  for (View* v : Children())
    if ((v->options & ofTileable) && (v->state & sfVisible)) ++n;
  return n;
}

void Desktop::Tile(const Rect& r) {
  int n = TileableCount();
  if (n == 0) return;
  // As square a grid as fits: columns first, rows share the remainder.
  int cols = int(std::ceil(std::sqrt(double(n))));
  int rows = (n + cols - 1) / cols;
  int i = 0;
  for (View* v : std::vector<View*>(Children())) {
    if (!(v->options & ofTileable) || !(v->state & sfVisible)) continue;
    int col = i / rows, row = i % rows;
    // The last column may hold fewer rows.
    int inCol = std::min(rows, n - col * rows);
    // Integer division spreads any leftover cells over the columns and rows instead of leaving a
    // gap.
    int x0 = r.a.x + r.Width() * col / cols, x1 = r.a.x + r.Width() * (col + 1) / cols;
    int y0 = r.a.y + r.Height() * row / inCol, y1 = r.a.y + r.Height() * (row + 1) / inCol;
    v->Locate(Rect(x0, y0, x1, y1));
    ++i;
  }
}

void Desktop::Cascade(const Rect& r) {
  int n = TileableCount();
  if (n == 0) return;
  int i = 0;
  // Back to front, each one step right and down of the one behind.
  for (View* v : std::vector<View*>(Children())) {
    if (!(v->options & ofTileable) || !(v->state & sfVisible)) continue;
    int k = n - 1 - i;
    (void)k;
    // All the windows share r's bottom-right corner. The third one starts at (a.x+2, a.y+2).
    v->Locate(Rect(r.a.x + i, r.a.y + i, r.b.x, r.b.y));
    ++i;
  }
}

}  // namespace qv::ui
