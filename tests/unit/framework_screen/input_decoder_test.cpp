/*
 * Tests the decoder that turns terminal input into InputEvents: raw bytes through DecodeBytes,
 * units from a scripted InputSource through Decode, and the terminal library's mouse reports
 * through DecodeMouse. Show renders each event as one line of text, so that a failed comparison
 * prints what differs. Key, Char, Mouse and Wheel build the expected events. Every byte case uses
 * a new decoder, while the mouse-report test keeps one decoder on purpose, so that held buttons
 * and click timing carry from case to case.
 */
#include "framework/screen/input_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/screen/keys.h"

namespace qv::screen {
namespace {

// One event in a form that a failed comparison prints readably.
std::string Show(const InputEvent& e) {
  // snprintf cuts off any text longer than the buffer, and the result stays terminated.
  char buf[96];
  switch (e.kind) {
    case InputKind::kKey:
      std::snprintf(buf, sizeof buf, "key %04X shift %X ch %X", e.keyCode, e.shift, unsigned(e.ch));
      break;
    case InputKind::kMouseDown:
    case InputKind::kMouseUp:
    case InputKind::kMouseMove:
      std::snprintf(buf, sizeof buf, "%s %d,%d buttons %X shift %X%s",
                    e.kind == InputKind::kMouseDown ? "down"
                    : e.kind == InputKind::kMouseUp ? "up"
                                                    : "move",
                    e.x, e.y, e.buttons, e.shift, e.doubleClick ? " double" : "");
      break;
    case InputKind::kMouseWheel:
      std::snprintf(buf, sizeof buf, "wheel %d %d,%d shift %X", e.wheel, e.x, e.y, e.shift);
      break;
    // Any other kind, such as a resize, prints only its number.
    default:
      std::snprintf(buf, sizeof buf, "kind %d", int(e.kind));
  }
  return buf;
}

std::vector<std::string> Show(const std::vector<InputEvent>& events) {
  std::vector<std::string> out;
  for (const InputEvent& e : events) out.push_back(Show(e));
  return out;
}

InputEvent Key(uint16_t key, uint16_t shift = 0, char32_t ch = 0) {
  InputEvent e;
  e.kind = InputKind::kKey;
  e.keyCode = key;
  e.shift = shift;
  e.ch = ch;
  return e;
}

// The key code comes from the character through KeyCodeOfChar, and the character itself is kept in
// ch.
InputEvent Char(char32_t ch, uint16_t shift = 0) { return Key(KeyCodeOfChar(ch), shift, ch); }

InputEvent Mouse(InputKind kind, int x, int y, uint8_t buttons, bool dbl = false) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.buttons = buttons;
  e.doubleClick = dbl;
  return e;
}

InputEvent Wheel(int wheel, int x, int y) {
  // A wheel event is a mouse event with no buttons held; only the wheel amount is added.
  InputEvent e = Mouse(InputKind::kMouseWheel, x, y, 0);
  e.wheel = wheel;
  return e;
}

// What the terminal sends, byte for byte, and the events it stands for.
TEST(InputDecoder, TurnsBytesIntoEvents) {
  const uint16_t kAlt = kbAltShift, kCtrl = kbCtrlShift;
  // Mouse reports are one-based and events are zero-based: the report 10;5 becomes the event 9,4.
  // Code 32 is a move with the left button held, 64 and 65 give wheel amounts of -1 and +1, a
  // third press at the same cell follows as a double click, and a zero coordinate or a short
  // report yields nothing.
  struct Case {
    std::string bytes;
    std::vector<InputEvent> events;
  } cases[] = {
      {"a", {Char('a')}},
      {"A", {Char('A', kbLeftShift)}},
      {"\xC3\xA9", {Char(U'\u00E9')}},
      {"\r\n\t\x7F\b",
       {Key(kbEnter), Key(kbCtrlEnter, kCtrl), Key(kbTab), Key(kbBack), Key(kbBack)}},
      {"\x01", {Key(kbCtrlA, kCtrl)}},
      {"\x1A", {}},                    // Ctrl+Z suspends
      {std::string("\x85\0", 2), {}},  // C1 controls and NUL type nothing
      {"\x1B", {Key(kbEsc)}},
      {"\x1B\x1B", {Key(kbEsc), Key(kbEsc)}},
      {"\x1Bx", {Key(kbAltX, kAlt)}},
      {"\x1B\x7F", {Key(kbAltBack, kAlt)}},
      {"\x1B ", {Key(kbAltSpace, kAlt)}},
      {"\x1B[A\x1BOB\x1B[C\x1B[D", {Key(kbUp), Key(kbDown), Key(kbRight), Key(kbLeft)}},
      {"\x1B[1;5A", {Key(kbCtrlUp, kCtrl)}},
      {"\x1B[1;3D", {Key(kbAltLeft, kAlt)}},
      {"\x1B[1;2H", {Key(kbHome, kbLeftShift)}},
      {"\x1B[3~\x1B[5;3~\x1B[6;5~", {Key(kbDel), Key(kbAltPgUp, kAlt), Key(kbCtrlPgDn, kCtrl)}},
      {"\x1BOP\x1B[15~\x1B[24;2~",
       {Key(kbF1), Key(kbF5), Key(FunctionKey(12, kbLeftShift), kbLeftShift)}},
      {"\x1B[1;5S", {Key(FunctionKey(4, kCtrl), kCtrl)}},
      {"\x1B[Z", {Key(kbShiftTab, kbLeftShift)}},
      // Unknown sequences are swallowed whole; what follows stays a key of its own.
      {"\x1B[99x"
       "b",
       {Char('b')}},
      {"\x1B[?1h", {}},
      // A sequence cut short: the part that came is dropped.
      {"\x1B[1;5", {}},
      {"\x1B[", {Key(KeyCodeOfChar('['), kAlt, '[')}},
      // SGR mouse reports: press, drag, release, wheel.
      {"\x1B[<0;10;5M\x1B[<32;11;5M\x1B[<0;11;5m",
       {Mouse(InputKind::kMouseDown, 9, 4, mbLeftButton),
        Mouse(InputKind::kMouseMove, 10, 4, mbLeftButton),
        Mouse(InputKind::kMouseUp, 10, 4, mbLeftButton)}},
      {"\x1B[<2;1;1M\x1B[<2;1;1m",
       {Mouse(InputKind::kMouseDown, 0, 0, mbRightButton),
        Mouse(InputKind::kMouseUp, 0, 0, mbRightButton)}},
      {"\x1B[<64;3;4M\x1B[<65;3;4M\x1B[<65;3;4m", {Wheel(-1, 2, 3), Wheel(1, 2, 3)}},
      {"\x1B[<0;1;1M\x1B[<0;1;1m\x1B[<0;1;1M",
       {Mouse(InputKind::kMouseDown, 0, 0, mbLeftButton),
        Mouse(InputKind::kMouseUp, 0, 0, mbLeftButton),
        Mouse(InputKind::kMouseDown, 0, 0, mbLeftButton, true)}},
      {"\x1B[<0;0;1M\x1B[<0;1M", {}},
  };
  for (const Case& c : cases) {
    // A new decoder for each case keeps the shift state and click timing of one case out of the
    // next.
    InputDecoder decoder;
    // The first byte is dropped from the failure message, so that a leading ESC is not printed
    // raw.
    EXPECT_EQ(Show(DecodeBytes(c.bytes, decoder)), Show(c.events))
        << "bytes: " << c.bytes.substr(1);
  }
}

TEST(InputDecoder, KeepsTheShiftStateOfTheLastEvent) {
  InputDecoder decoder;
  DecodeBytes("\x1B[1;5A", decoder);
  // The shift state follows the last event only: Ctrl after Ctrl+Up, then 0 after a plain 'a'.
  EXPECT_EQ(decoder.shift(), kbCtrlShift);
  DecodeBytes("a", decoder);
  EXPECT_EQ(decoder.shift(), 0);
}

TEST(InputDecoder, CtrlZIsAKeyWhenItDoesNotSuspend) {
  InputDecoder decoder;
  const std::string bytes = "\x1A";
  EXPECT_TRUE(DecodeBytes(bytes, decoder).empty());
  // By default Ctrl+Z produces no event. With suspending turned off, the same byte becomes kbCtrlZ
  // with Ctrl held.
  decoder.SetSuspendOnCtrlZ(false);
  EXPECT_EQ(Show(DecodeBytes(bytes, decoder)),
            Show(std::vector<InputEvent>{Key(kbCtrlZ, kbCtrlShift)}));
}

// Units as the terminal library gives them: characters and its own key codes.
class ScriptSource final : public InputSource {
 public:
  explicit ScriptSource(std::vector<InputUnit> units) : units_(std::move(units)) {}
  // The wait time is ignored. Past the end of the script a default unit is returned, and the loop
  // below stops on its kNone kind.
  InputUnit Next(int) override {
    if (pos_ >= units_.size()) return {};
    return units_[pos_++];
  }
  void PutBack(char32_t c) override {
    // The unit is inserted at the read position, so the next call to Next returns it first.
    units_.insert(units_.begin() + long(pos_), {InputUnit::Kind::kChar, uint32_t(c)});
  }
  bool DecodeOwnCode(uint32_t code, InputEvent& e, bool* decoded) override {
    // Only the resize code is handled here. Any other code is left to the decoder's own table.
    if (code != kResizeCode) return false;
    e.kind = InputKind::kResize;
    *decoded = true;
    return true;
  }
  int64_t NowMs() override { return 0; }
  static constexpr uint32_t kResizeCode = 900;

 private:
  std::vector<InputUnit> units_;
  size_t pos_ = 0;
};

TEST(InputDecoder, LooksUpTheLibrarysKeyCodes) {
  const InputUnit esc{InputUnit::Kind::kChar, 27}, up{InputUnit::Kind::kCode, 1000},
      f13{InputUnit::Kind::kCode, 1001}, unknown{InputUnit::Kind::kCode, 1002},
      ignored{InputUnit::Kind::kCode, 1003},
      resize{InputUnit::Kind::kCode, ScriptSource::kResizeCode};
  InputDecoder decoder;
  decoder.MapCode(1000, kbUp, 0);
  decoder.MapCode(1001, FunctionKey(1, kbLeftShift), kbLeftShift);
  decoder.MapCode(1003, kbNoKey, 0);
  // Seven units give four events. ESC followed by the up code becomes Alt+Up. Code 1002 has no
  // mapping and 1003 maps to kbNoKey, so neither yields an event. The resize code is handled
  // through DecodeOwnCode.
  ScriptSource src({up, esc, up, f13, unknown, ignored, resize});
  std::vector<std::string> got;
  for (InputUnit u = src.Next(0); u.kind != InputUnit::Kind::kNone; u = src.Next(0)) {
    InputEvent e;
    if (decoder.Decode(u, src, e) == InputDecoder::Result::kEvent) got.push_back(Show(e));
  }
  InputEvent resized;
  resized.kind = InputKind::kResize;
  EXPECT_EQ(got,
            Show(std::vector<InputEvent>{Key(kbUp), Key(kbAltUp, kbAltShift),
                                         Key(FunctionKey(1, kbLeftShift), kbLeftShift), resized}));
}

TEST(InputDecoder, TracksTheButtonsOfTheLibrarysMouseReports) {
  using A = MouseReport::Action;
  // A single decoder serves every case, because the cases depend on the state left by the ones
  // before them.
  InputDecoder decoder;
  struct Case {
    MouseReport report;
    int64_t now;
    InputEvent event;
  } cases[] = {
      {{A::kPress, mbLeftButton, 0, 3, 4, 0}, 0, Mouse(InputKind::kMouseDown, 3, 4, mbLeftButton)},
      {{A::kMove, 0, 0, 5, 4, 0}, 10, Mouse(InputKind::kMouseMove, 5, 4, mbLeftButton)},
      {{A::kRelease, mbLeftButton, 0, 5, 4, 0}, 20, Mouse(InputKind::kMouseUp, 5, 4, mbLeftButton)},
      {{A::kMove, 0, 0, 6, 4, 0}, 30, Mouse(InputKind::kMouseMove, 6, 4, 0)},
      {{A::kPress, mbLeftButton, 0, 5, 4, 0},
       100,
       Mouse(InputKind::kMouseDown, 5, 4, mbLeftButton)},
      {{A::kPress, mbLeftButton, 0, 5, 4, 0},
       200,
       Mouse(InputKind::kMouseDown, 5, 4, mbLeftButton, true)},
      {{A::kPress, mbLeftButton, 0, 5, 4, 0},
       1000,
       Mouse(InputKind::kMouseDown, 5, 4, mbLeftButton)},
      {{A::kWheel, 0, 1, 1, 2, 0}, 0, Wheel(1, 1, 2)},
  };
  // Move reports carry no buttons, but the decoder keeps the left button held from its press until
  // the release at time 20. Presses 100 ms apart at the same cell make a double click, while the
  // press 800 ms later is single again.
  for (const Case& c : cases) {
    InputEvent e;
    ASSERT_TRUE(decoder.DecodeMouse(c.report, c.now, e));
    EXPECT_EQ(Show(e), Show(c.event));
  }
  InputEvent e;
  // A report with no action yields no event, yet the decoder still takes the shift state from it.
  EXPECT_FALSE(decoder.DecodeMouse({A::kNone, 0, 0, 1, 1, kbCtrlShift}, 0, e));
  EXPECT_EQ(decoder.shift(), kbCtrlShift);
}

}  // namespace
}  // namespace qv::screen
