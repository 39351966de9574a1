// What the views need of a screen: its size, a way to show a frame of cells, the input
// events, the cursor and the keyboard's shift state. The terminal backend implements it
// over ncursesw; the headless backend replays a script for tests.
#pragma once

#include <cstdint>

#include "framework/screen/cell_buffer.h"

namespace qv::screen {

// Mouse buttons as the event carries them.
constexpr uint8_t mbLeftButton = 0x01;
constexpr uint8_t mbRightButton = 0x02;
constexpr uint8_t mbMiddleButton = 0x04;

enum class InputKind : uint8_t {
  kNone,
  kKey,
  kMouseDown,
  kMouseUp,
  kMouseMove,
  kMouseWheel,
  kResize
};

struct InputEvent {
  InputKind kind = InputKind::kNone;
  uint16_t keyCode = 0;  // kbXXX, for kKey
  char32_t ch = 0;       // the character typed, 0 for keys that type none
  uint16_t shift = 0;    // shift state reported with this key or mouse event
  int x = 0, y = 0;      // mouse position in screen cells
  uint8_t buttons = 0;   // buttons down (for kMouseUp: the button released)
  bool doubleClick = false;
  int wheel = 0;              // -1 up, +1 down
  int width = 0, height = 0;  // new size, for kResize
};

struct CursorState {
  int x = 0, y = 0;
  bool visible = false;
  bool block = false;  // insert-off (overwrite) cursor
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Shows `frame`, sending only what differs from the frame shown last. A frame whose size
  // differs from the screen is drawn from its top-left corner, clipped.
  virtual void Show(const CellBuffer& frame, const CursorState& cursor) = 0;
  // Forgets what the terminal shows, so the next Show sends every cell.
  virtual void Invalidate() = 0;
  // Waits at most `timeoutMs` (0: do not wait) for an input event; false when none came.
  virtual bool Poll(InputEvent& event, int timeoutMs) = 0;
  // False only when Poll(event, 0) would surely find nothing; asked between two steps of
  // long work, far more often than the screen changes, so it must cost next to nothing.
  // A resize may wait for the next Poll.
  virtual bool InputMayBeWaiting() { return true; }
  // The shift state reported with the last key or mouse event. A terminal reports
  // modifiers only together with a key, never a modifier held alone.
  virtual uint16_t ShiftState() const = 0;
  // The modifier keys held right now (kbShift, kbCtrlShift, kbAltShift bits), where the
  // screen can tell; false when it cannot. A terminal cannot: it reports a modifier only
  // with the key it modifies.
  virtual bool HeldModifiers(uint16_t* /*shift*/) const { return false; }
  virtual void Beep() {}
  // True when a script has run out (headless only): loops waiting for input should end.
  virtual bool Exhausted() const { return false; }
  // Asks the terminal for a number of rows (the 25/43/50-line toggle); false when it cannot.
  virtual bool RequestRows(int /*rows*/) { return false; }
  // The longest time between two presses that make a double click, in milliseconds. A
  // backend that is told its double clicks (a script) ignores it.
  virtual void SetDoubleClickInterval(int /*ms*/) {}
  // Gives the terminal to a child process: modes and screen as the shell had them, until
  // TakeTerminal. False when there is no terminal to give (a script): nothing changes.
  virtual bool ReleaseTerminal() { return false; }
  // Takes the terminal back after ReleaseTerminal: its modes set again, every cell sent
  // anew at the next frame, and a resize reported (the size may have changed meanwhile).
  virtual void TakeTerminal() {}
};

// Tells a double click from two clicks: a press of the same button at the same cell within
// `intervalMs` of the previous press.
class ClickTracker {
 public:
  explicit ClickTracker(int intervalMs = 400) : interval_(intervalMs) {}
  bool Press(uint8_t button, int x, int y, int64_t nowMs) {
    bool dbl = !last_was_double_ && button == button_ && x == x_ && y == y_ && nowMs - time_ >= 0 &&
               nowMs - time_ <= interval_;
    button_ = button;
    x_ = x;
    y_ = y;
    time_ = nowMs;
    last_was_double_ = dbl;
    return dbl;
  }

 private:
  int interval_;
  uint8_t button_ = 0;
  int x_ = -1, y_ = -1;
  int64_t time_ = -1000000;
  bool last_was_double_ = false;
};

}  // namespace qv::screen
