// The program: the root group over the screen, owner of the desktop, the menu bar and the
// status line; it turns terminal input into events, keeps the event queue, runs the idle
// work and shows the drawn frame. Application adds window arrangement.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "framework/screen/backend.h"
#include "framework/ui/view.h"

namespace qv::ui {

class Desktop;
class MenuBar;
class StatusLine;
class Window;

// How the mouse works for the user. A mouse dialog's data record is this record: it
// begins with the reverse switch as a check box exchanges it (16 bits).
#pragma pack(push, 1)
struct MouseSettings {
  uint16_t reverseButtons = 0;  // bit 0: the right button acts as the left one and back
  uint16_t doubleDelay = 400;   // milliseconds between two presses of a double click
};
#pragma pack(pop)
static_assert(sizeof(MouseSettings) == 4);
MouseSettings& Mouse();
constexpr int kMinDoubleDelay = 100, kMaxDoubleDelay = 1000;
// Sets the double-click delay (held within the limits above) and hands it to the screen of
// the running program at once.
void SetDoubleDelay(int ms);

// True when the process is short of memory. Always false unless the environment variable
// QV_HEAP_LIMIT gives a heap budget in bytes (how tests reach the low-memory paths).
bool LowMemory();

class Program : public Group {
 public:
  // The smallest layout: a smaller terminal shows the top-left part of it, so that
  // shrinking the terminal to a single cell and back leaves every view where it was.
  static constexpr int kMinWidth = 40, kMinHeight = 12;

  explicit Program(screen::Backend& backend);
  ~Program() override;

  // Creates the desktop, menu bar and status line through the Init functions. A derived
  // class calls it first in its constructor (virtual calls do not reach it from here).
  void Initialize();
  virtual std::unique_ptr<Desktop> InitDesktop(const Rect& r);
  virtual std::unique_ptr<MenuBar> InitMenuBar(const Rect& r);
  virtual std::unique_ptr<StatusLine> InitStatusLine(const Rect& r);

  static Program* application;
  Desktop* desktop = nullptr;
  MenuBar* menuBar = nullptr;
  StatusLine* statusLine = nullptr;

  // Runs the event loop until cmQuit.
  virtual void Run();
  void GetEvent(Event& e) override;
  // The next event without waiting and without the idle work: a queued one, else input
  // the terminal already holds. False when there is none (a resize is applied on the way,
  // or at the next PollInput).
  bool GetWaitingEvent(Event& e);
  // Input the terminal already holds, without waiting (the event queue is left alone).
  bool PollInput(Event& e);
  void PutEvent(const Event& e) override;
  size_t QueuedEvents() const { return queue_.size(); }
  // The next event waiting, left in place; false when none is waiting. Never waits, runs no
  // idle work and draws nothing, so a long loop may look at the keyboard between steps.
  bool PeekEvent(Event& e);
  void HandleEvent(Event& e) override;
  virtual void Idle();
  virtual void OutOfMemory() {}
  // While an out-of-memory report runs, ExecuteDialog does not refuse a dialog for low
  // memory (the report's own box must show, and must not report again). Begin answers
  // false when a report already runs: the caller then reports nothing.
  bool BeginOutOfMemoryReport();
  void EndOutOfMemoryReport() { oom_report_ = false; }
  // The view unless memory is low: then it is dropped and OutOfMemory() reports it.
  std::unique_ptr<View> ValidView(std::unique_ptr<View> view);
  // Inserts a window into the desktop and selects it; nullptr when memory is low.
  Window* InsertWindow(std::unique_ptr<Window> window);
  // Runs a view modally on the desktop with a data record (may be null): SetData before,
  // GetData after unless cancelled. Returns the ending command.
  uint16_t ExecuteDialog(View& dialog, void* data);

  Palette GetPalette() const override { return palette_; }
  void SetPaletteKind(AppPalette kind);
  AppPalette PaletteKind() const { return palette_kind_; }
  // Replaces the application palette (a palette file); at most 255 bytes are taken.
  void SetPaletteBytes(std::string bytes);
  const std::string& PaletteBytes() const { return palette_; }

  // Screen.
  screen::Backend& Backend() { return backend_; }
  screen::CellBuffer& ScreenBuffer() { return buffer_; }
  void RequestRedraw() { redraw_ = true; }
  bool RedrawPending() const { return redraw_; }
  void NoteDrawn() { dirty_ = true; }
  // Some view waits to be drawn at the next Flush (View::DrawSoon).
  void NoteDrawSoon() { draw_soon_ = true; }
  // Draws what is pending and shows the frame.
  void Flush();
  // The line shown across the last row of a terminal too small for a window of the desktop
  // (a dialog, a status window), asking for at least width x height; empty: none is shown.
  virtual std::string SmallScreenNotice(int /*width*/, int /*height*/) { return {}; }
  // Lays the program out for a new terminal size.
  void SetScreenSize(int width, int height);
  // Releases the cached screen and draws everything anew (after a palette change).
  void RedrawAll();

  // Modal view in progress (the innermost).
  View* ModalView() const { return modal_; }
  void SetModalView(View* v) { modal_ = v; }
  // Takes ownership of a removed view until the event in progress is done.
  void Dispose(std::unique_ptr<View> view);
  // With a scripted backend: when the script runs out, every modal loop ends (cancel).
  void SetStopWhenIdle(bool on) { stop_when_idle_ = on; }
  bool Aborting() const { return aborting_; }
  // Milliseconds GetEvent waits for input before it runs the idle work again.
  void SetIdleWait(int ms) { idle_wait_ms_ = ms; }
  int IdleWait() const { return idle_wait_ms_; }
  int IdleCalls() const { return idle_calls_; }
  // Event loops (modal executions) in progress.
  int LoopDepth() const { return loop_depth_; }
  void EnterLoop() { ++loop_depth_; }
  void LeaveLoop() { --loop_depth_; }

 private:
  bool Translate(const screen::InputEvent& in, Event& e);
  // Deletes the removed views of event loops at `depth` or deeper.
  void BuryRemoved(int depth);
  void Cursor(screen::CursorState& c);
  void DrawSmallScreenNotice();

  screen::Backend& backend_;
  screen::CellBuffer buffer_;
  std::deque<Event> queue_;
  // Removed views with the depth of the event loop that removed them: a view is deleted
  // only once control is back in that loop, never while its handler is still running a
  // nested loop.
  std::vector<std::pair<int, std::unique_ptr<View>>> graveyard_;
  std::string palette_;
  AppPalette palette_kind_ = AppPalette::kColor;
  View* modal_ = nullptr;
  bool redraw_ = true, dirty_ = true;
  bool draw_soon_ = false;
  bool stop_when_idle_ = false, aborting_ = false;
  bool oom_report_ = false;
  bool initialized_ = false;
  int idle_wait_ms_ = 100;
  int idle_calls_ = 0;
  int loop_depth_ = 0;
  uint8_t buttons_ = 0;
  Point last_mouse_;
};

class Application : public Program {
 public:
  explicit Application(screen::Backend& backend) : Program(backend) {}
  void HandleEvent(Event& e) override;
  void Tile();
  void Cascade();
};

// The desktop background: a pattern character in colour 1.
class Background : public View {
 public:
  Background(const Rect& r, char32_t pattern);
  void Draw() override;
  Palette GetPalette() const override;
  char32_t pattern;
};

class Desktop : public Group {
 public:
  explicit Desktop(const Rect& r);
  Background* background = nullptr;
  void HandleEvent(Event& e) override;
  // Lays the desktop out again for its new size: the views that grow with it grow, the
  // others keep their size; a centred view (a dialog, a status window) is centred again,
  // and every view is moved back inside where it fits, its top-left corner first when it
  // is larger.
  void ChangeBounds(const Rect& bounds) override;
  // Arranges the tileable windows side by side or stacked within r.
  void Tile(const Rect& r);
  void Cascade(const Rect& r);
  // Number of tileable visible windows.
  int TileableCount() const;
};

}  // namespace qv::ui
