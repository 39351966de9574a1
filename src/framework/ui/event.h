// Events, the framework's command numbers and the command set.
#pragma once

#include <bitset>
#include <cstdint>

#include "framework/screen/keys.h"
#include "framework/stream/commands.h"
#include "framework/ui/geometry.h"

namespace qv::ui {

// Event classes.
constexpr uint16_t evNothing = 0x0000;
constexpr uint16_t evMouseDown = 0x0001;
constexpr uint16_t evMouseUp = 0x0002;
constexpr uint16_t evMouseMove = 0x0004;
constexpr uint16_t evMouseAuto = 0x0008;
constexpr uint16_t evKeyDown = 0x0010;
constexpr uint16_t evMouseWheel = 0x0020;
constexpr uint16_t evCommand = 0x0100;
constexpr uint16_t evBroadcast = 0x0200;
// The program's own event class (sent on every idle pass).
constexpr uint16_t evProgram = 0x0400;
// Wheel events count as mouse events, so positionalEvents routes them by position too.
constexpr uint16_t evMouse = evMouseDown | evMouseUp | evMouseMove | evMouseAuto | evMouseWheel;
constexpr uint16_t evKeyboard = evKeyDown;
// Covers the high-byte classes: command, broadcast and the program's own class.
constexpr uint16_t evMessage = 0xFF00;
// Events routed to the focused view, and by mouse position.
constexpr uint16_t focusedEvents = evKeyboard | evCommand;
constexpr uint16_t positionalEvents = evMouse;

// Help contexts.
constexpr uint16_t hcNoContext = 0, hcDragging = 1;

struct KeyDownEvent {
  uint16_t keyCode = 0;
  char32_t ch = 0;  // the character typed, 0 for keys that type none
  uint16_t shift = 0;
  // The low byte of keyCode is the character code and the high byte the scan code.
  uint8_t CharCode() const { return keyCode & 0xFF; }
  uint8_t ScanCode() const { return keyCode >> 8; }
};

struct MouseEventData {
  Point where;  // screen coordinates
  uint8_t buttons = 0;
  bool doubleClick = false;
  int wheel = 0;
  uint16_t shift = 0;
};

struct MessageEvent {
  uint16_t command = 0;
  void* infoPtr = nullptr;
  int32_t infoLong = 0;
};

struct Event {
  uint16_t what = evNothing;
  KeyDownEvent keyDown;
  MouseEventData mouse;
  MessageEvent message;

  static Event Command(uint16_t cmd, void* info = nullptr) {
    Event e;
    e.what = evCommand;
    e.message.command = cmd;
    e.message.infoPtr = info;
    return e;
  }
  static Event Broadcast(uint16_t cmd, void* info = nullptr) {
    // A broadcast is a command event with only its class changed.
    Event e = Command(cmd, info);
    e.what = evBroadcast;
    return e;
  }
  static Event Key(uint16_t keyCode, uint16_t shift = 0) {
    Event e;
    e.what = evKeyDown;
    e.keyDown.keyCode = keyCode;
    uint8_t low = keyCode & 0xFF;
    // Only low bytes of 0x20 and above, other than 0x7F, type a character: keyCode 0x1E61 gives ch
    // 0x61, while 0x011B gives 0 because 0x1B is below 0x20.
    e.keyDown.ch = (low >= 0x20 && low != 0x7F) ? low : 0;
    e.keyDown.shift = shift;
    return e;
  }
};

// Commands 0-255 can be disabled; higher numbers are always enabled.
class CommandSet {
 public:
  CommandSet() = default;
  CommandSet(std::initializer_list<uint16_t> cmds) {
    for (uint16_t c : cmds) Enable(c);
  }
  static CommandSet Range(uint16_t from, uint16_t to) {
    CommandSet s;
    // The 32-bit counter keeps a `to` of 0xFFFF from wrapping, and the loop stops at 255, so
    // Range(250, 300) enables 250 through 255.
    for (uint32_t c = from; c <= to && c < 256; ++c) s.Enable(uint16_t(c));
    return s;
  }
  static CommandSet All() {
    CommandSet s;
    s.bits_.set();
    return s;
  }
  // Commands above 255 report enabled whatever the bits say, and Enable and Disable ignore them.
  bool Has(uint16_t cmd) const { return cmd > 255 || bits_.test(cmd); }
  void Enable(uint16_t cmd) {
    if (cmd < 256) bits_.set(cmd);
  }
  void Disable(uint16_t cmd) {
    if (cmd < 256) bits_.reset(cmd);
  }
  void Enable(const CommandSet& s) { bits_ |= s.bits_; }
  void Disable(const CommandSet& s) { bits_ &= ~s.bits_; }
  // Only commands 0 to 255 are considered.
  bool Empty() const { return bits_.none(); }
  CommandSet operator&(const CommandSet& o) const {
    CommandSet s;
    s.bits_ = bits_ & o.bits_;
    return s;
  }
  bool operator==(const CommandSet&) const = default;

 private:
  std::bitset<256> bits_;
};

}  // namespace qv::ui
