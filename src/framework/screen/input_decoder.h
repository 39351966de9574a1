// The terminal's input turned into key and mouse events: plain and control characters,
// Alt as an Escape before a key, the escape sequences that terminals send for cursor,
// editing and function keys with their modifiers, and xterm's SGR mouse reports. It reads
// from an InputSource, so it runs as well over the terminal library as over bytes held in
// memory (DecodeBytes, for tests and fuzzing). What the terminal library recognises itself
// from the terminal description arrives as a key code, looked up in the table MapCode
// fills; its mouse reports arrive as a MouseReport.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/screen/backend.h"

namespace qv::screen {

// One read of the terminal's input.
struct InputUnit {
  enum class Kind : uint8_t {
    kNone,  // nothing came within the wait
    kChar,  // a character (Unicode)
    kCode,  // a key code of the terminal library
  };
  Kind kind = Kind::kNone;
  uint32_t value = 0;
};

class InputSource {
 public:
  virtual ~InputSource() = default;
  // The next unit, waiting at most `wait_ms` milliseconds for it.
  virtual InputUnit Next(int wait_ms) = 0;
  // Puts a character back: the next Next gives it.
  virtual void PutBack(char32_t c) = 0;
  // Key codes the source decodes itself, before the decoder's table is asked (a resize,
  // a mouse report the library read): true when `code` is one of them, and then *decoded
  // says whether `e` holds an event.
  virtual bool DecodeOwnCode(uint32_t code, InputEvent& e, bool* decoded) {
    (void)code;
    (void)e;
    (void)decoded;
    return false;
  }
  // A steady clock in milliseconds, for double clicks.
  virtual int64_t NowMs() = 0;
};

// A mouse report as the terminal library decoded it.
struct MouseReport {
  enum class Action : uint8_t { kNone, kPress, kRelease, kWheel, kMove };
  Action action = Action::kNone;
  uint8_t button = 0;  // mbXXX, for a press or a release
  int wheel = 0;       // -1 up, +1 down
  int x = 0, y = 0;    // screen cells
  uint16_t shift = 0;
};

class InputDecoder {
 public:
  enum class Result : uint8_t {
    kNone,     // the input made no event (an unknown sequence, a control code)
    kEvent,    // the event is filled in
    kSuspend,  // Ctrl+Z while it suspends the program: the caller stops the process
  };

  // The key and shift state a key code of the terminal library stands for; kbNoKey makes
  // the code ignored.
  void MapCode(uint32_t code, uint16_t key, uint16_t shift) { codes_[code] = {key, shift}; }
  // Ctrl+Z suspends (the default); off, it arrives as the key kbCtrlZ.
  void SetSuspendOnCtrlZ(bool on) { suspend_on_ctrl_z_ = on; }
  void SetDoubleClickInterval(int ms) { clicks_ = ClickTracker(ms); }
  // The shift state reported with the last key or mouse event.
  uint16_t shift() const { return shift_; }

  // Decodes the unit just read; after an Escape the rest of a sequence is read from `src`
  // (which waits a little for it: a busy terminal or a multiplexer may send it late).
  Result Decode(const InputUnit& unit, InputSource& src, InputEvent& e);
  // Decodes a mouse report read by the terminal library; `now_ms` dates a press.
  bool DecodeMouse(const MouseReport& m, int64_t now_ms, InputEvent& e);

 private:
  bool DecodeCode(uint32_t code, InputSource& src, InputEvent& e);
  Result DecodeChar(char32_t c, InputSource& src, InputEvent& e);
  bool DecodeEscape(InputSource& src, InputEvent& e);
  bool DecodeSequence(char intro, const std::string& seq, InputSource& src, InputEvent& e);
  bool DecodeSgrMouse(const std::string& params, bool press, int64_t now_ms, InputEvent& e);

  std::map<uint32_t, std::pair<uint16_t, uint16_t>> codes_;  // code -> (kbXXX, shift)
  uint16_t shift_ = 0;
  uint8_t buttons_down_ = 0;
  ClickTracker clicks_;
  bool suspend_on_ctrl_z_ = true;
};

// Every event that bytes (UTF-8; a byte that starts no character stands for itself) give
// when nothing waits for more: an Escape at the end is the Escape key. Ctrl+Z gives no
// event when the decoder suspends on it. The clock stands still at `now_ms`.
std::vector<InputEvent> DecodeBytes(std::string_view bytes, InputDecoder& decoder,
                                    int64_t now_ms = 0);

}  // namespace qv::screen
