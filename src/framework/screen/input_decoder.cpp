/*
 * Turns terminal input into InputEvents, one unit at a time from an InputSource. A code the
 * terminal layer already recognised goes first to the source's own decoder, then to the code
 * table. A character goes through DecodeChar, and an Escape pulls more units to tell Alt keys from
 * escape sequences. The last shift state, the mouse buttons held and a click tracker carry over
 * between calls, so units must be fed in arrival order. DecodeBytes runs the same path over a
 * string of bytes.
 */
#include "framework/screen/input_decoder.h"

#include <cstdio>
#include <deque>

#include "framework/screen/keys.h"

namespace qv::screen {

InputDecoder::Result InputDecoder::Decode(const InputUnit& unit, InputSource& src, InputEvent& e) {
  e = InputEvent{};
  switch (unit.kind) {
    case InputUnit::Kind::kNone:
      return Result::kNone;
    case InputUnit::Kind::kCode:
      return DecodeCode(unit.value, src, e) ? Result::kEvent : Result::kNone;
    case InputUnit::Kind::kChar:
      break;
  }
  return DecodeChar(char32_t(unit.value), src, e);
}

// When the source claims a code, its own decoded flag is the result. Otherwise a code absent from
// the table, or one mapped to kbNoKey, gives no event.
bool InputDecoder::DecodeCode(uint32_t code, InputSource& src, InputEvent& e) {
  e = InputEvent{};
  bool decoded = false;
  if (src.DecodeOwnCode(code, e, &decoded)) return decoded;
  auto it = codes_.find(code);
  if (it == codes_.end() || it->second.first == kbNoKey) return false;
  e.kind = InputKind::kKey;
  e.keyCode = it->second.first;
  e.shift = shift_ = it->second.second;
  return true;
}

InputDecoder::Result InputDecoder::DecodeChar(char32_t c, InputSource& src, InputEvent& e) {
  e.kind = InputKind::kKey;
  shift_ = 0;
  switch (c) {
    case 27:
      return DecodeEscape(src, e) ? Result::kEvent : Result::kNone;
    case 13:
      e.keyCode = kbEnter;
      break;
    case 10:
      e.keyCode = kbCtrlEnter;
      shift_ = kbCtrlShift;
      break;
    case 9:
      e.keyCode = kbTab;
      break;
    case 8:
    case 127:
      e.keyCode = kbBack;
      break;
    case 0:
      return Result::kNone;
    default:
      // Ctrl+Z suspends only when the flag is set; otherwise it is an ordinary Ctrl key.
      if (c == 26 && suspend_on_ctrl_z_) return Result::kSuspend;
      // Bytes 1..26 become Ctrl with a letter, e.g. 1 is Ctrl+A and 26 Ctrl+Z; bytes 28..31 keep
      // their value as the key code.
      if (c < 27) {
        e.keyCode = CtrlKeyOf(char32_t('A' + c - 1));
        shift_ = kbCtrlShift;
      } else if (c < 32) {
        e.keyCode = uint16_t(c);
        shift_ = kbCtrlShift;
      } else if ((c >= 0x80 && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        // C1 controls, surrogates and values beyond Unicode give no event.
        return Result::kNone;
      } else {
        e.keyCode = KeyCodeOfChar(c);
        e.ch = c;
        if (c >= 'A' && c <= 'Z') shift_ = kbLeftShift;
      }
  }
  e.shift = shift_;
  return Result::kEvent;
}

bool InputDecoder::DecodeEscape(InputSource& src, InputEvent& e) {
  // An Escape followed at once by more input is Alt with that key, or a sequence the
  // terminal description does not know, which is swallowed whole.
  // The rest of a sequence can trail the Escape (a multiplexer writing byte by byte, a
  // busy machine): a little patience here costs a lone Escape 40 ms.
  InputUnit next = src.Next(40);
  e.kind = InputKind::kKey;
  // A lone Escape, or Escape followed by another Escape, is the Escape key. The second Escape is
  // put back so it is decoded on its own next.
  if (next.kind == InputUnit::Kind::kNone ||
      (next.kind == InputUnit::Kind::kChar && next.value == 27)) {
    if (next.kind == InputUnit::Kind::kChar) src.PutBack(char32_t(27));
    e.keyCode = kbEsc;
    e.shift = shift_ = 0;
    return true;
  }
  // A recognised key after Escape gets Alt added, and cursor and editing keys change to their Alt
  // codes, e.g. Escape then Up gives kbAltUp. A mouse event from the source passes through
  // unchanged.
  if (next.kind == InputUnit::Kind::kCode) {
    if (!DecodeCode(next.value, src, e)) return false;
    if (e.kind == InputKind::kKey) {
      e.shift = shift_ = uint16_t(e.shift | kbAltShift);
      for (const auto& [from, to] : {std::pair{kbUp, kbAltUp},
                                     {kbDown, kbAltDown},
                                     {kbLeft, kbAltLeft},
                                     {kbRight, kbAltRight},
                                     {kbHome, kbAltHome},
                                     {kbEnd, kbAltEnd},
                                     {kbPgUp, kbAltPgUp},
                                     {kbPgDn, kbAltPgDn},
                                     {kbIns, kbAltIns},
                                     {kbDel, kbAltDel}})
        if (e.keyCode == from) e.keyCode = to;
    }
    return true;
  }
  char32_t c = char32_t(next.value);
  // For CSI ('[') and SS3 ('O'), bytes are gathered until a final byte in 0x40..0x7E; after 'O',
  // the single next byte ends the sequence. A non-printable unit or 50 ms of silence stops the
  // gathering, and it stops at 256 bytes at most.
  if (c == '[' || c == 'O') {
    std::string seq;
    int n = 0;
    // Inside a sequence the rest may come a little later (a busy terminal, a multiplexer
    // writing byte by byte): wait for it briefly rather than split it.
    while (n++ < 256) {
      InputUnit u = src.Next(50);
      if (u.kind != InputUnit::Kind::kChar || u.value < 0x20 || u.value > 0x7E) break;
      seq += char(u.value);
      if (c == 'O' || (u.value >= 0x40 && u.value <= 0x7E)) break;
    }
    // With nothing gathered, the '[' or 'O' falls through and is taken as Alt with that character.
    if (!seq.empty()) return DecodeSequence(char(c), seq, src, e);
  }
  shift_ = kbAltShift;
  e.shift = shift_;
  // Backspace and Enter keep their meaning with Alt in the shift state. Characters AltKeyOf knows
  // become Alt keys, and other printable ASCII types itself. Anything else gives no event.
  if (c == 127 || c == 8) {
    e.keyCode = kbAltBack;
  } else if (c == 13) {
    e.keyCode = kbEnter;
  } else if (uint16_t alt = AltKeyOf(c)) {
    e.keyCode = alt;
  } else if (c == ' ') {
    e.keyCode = kbAltSpace;
  } else if (c >= 0x20 && c < 0x7F) {
    e.keyCode = KeyCodeOfChar(c);
    e.ch = c;
  } else {
    return false;
  }
  return true;
}

bool InputDecoder::DecodeSequence(char intro, const std::string& seq, InputSource& src,
                                  InputEvent& e) {
  // Sequences the terminal description lacks but terminals send anyway: cursor keys in
  // normal mode ("CSI A"), with modifiers ("CSI 1;5 A"), editing keys ("CSI 3 ~"), the
  // function keys of the VT220 and xterm families. Anything else is dropped.
  char final = seq.back();
  std::string params = seq.substr(0, seq.size() - 1);
  // An SGR mouse report, "CSI < b;x;y" ending in M for press or m for release.
  if (intro == '[' && !params.empty() && params[0] == '<' && (final == 'M' || final == 'm'))
    return DecodeSgrMouse(params.substr(1), final == 'M', src.NowMs(), e);
  int p1 = 0, p2 = 1;
  // Parameters must start with a digit or ';'; private forms such as "?..." give no event.
  if (!params.empty() && (params[0] < '0' || params[0] > '9') && params[0] != ';') return false;
  // The modifier parameter is 1 plus bits 1 Shift, 2 Alt, 4 Ctrl. E.g. "CSI 1;5 A" has p2 5 and
  // bits 4, which is Ctrl, so kbCtrlUp. A missing or out-of-range p2 counts as 1, no modifier.
  if (std::sscanf(params.c_str(), "%d;%d", &p1, &p2) < 1) p1 = 0;
  if (p2 < 1 || p2 > 16) p2 = 1;
  int bits = p2 - 1;
  uint16_t shift = uint16_t(((bits & 1) ? kbLeftShift : 0) | ((bits & 2) ? kbAltShift : 0) |
                            ((bits & 4) ? kbCtrlShift : 0));
  struct Cursor {
    char final;
    uint16_t plain, ctrl, alt;
  };
  static constexpr Cursor kCursor[] = {
      {'A', kbUp, kbCtrlUp, kbAltUp},          {'B', kbDown, kbCtrlDown, kbAltDown},
      {'C', kbRight, kbCtrlRight, kbAltRight}, {'D', kbLeft, kbCtrlLeft, kbAltLeft},
      {'H', kbHome, kbCtrlHome, kbAltHome},    {'F', kbEnd, kbCtrlEnd, kbAltEnd},
  };
  static constexpr Cursor kTilde[] = {
      {1, kbHome, kbCtrlHome, kbAltHome}, {2, kbIns, kbCtrlIns, kbAltIns},
      {3, kbDel, kbCtrlDel, kbAltDel},    {4, kbEnd, kbCtrlEnd, kbAltEnd},
      {5, kbPgUp, kbCtrlPgUp, kbAltPgUp}, {6, kbPgDn, kbCtrlPgDn, kbAltPgDn},
      {7, kbHome, kbCtrlHome, kbAltHome}, {8, kbEnd, kbCtrlEnd, kbAltEnd},
  };
  auto pick = [&](const Cursor& k) {
    // Ctrl wins over Alt; Shift alone keeps the plain key and shows only in the shift state.
    return (shift & kbCtrlShift) ? k.ctrl : (shift & kbAltShift) ? k.alt : k.plain;
  };
  uint16_t key = kbNoKey;
  for (const Cursor& k : kCursor)
    if (final == k.final) key = pick(k);
  // Back-tab, which always carries Shift.
  if (final == 'Z' && intro == '[') {
    key = kbShiftTab;
    shift |= kbLeftShift;
  }
  // 'P'..'S' are F1..F4, after either CSI or SS3.
  if (final >= 'P' && final <= 'S') key = FunctionKey(final - 'P' + 1, shift);
  if (final == '~' && intro == '[') {
    for (const Cursor& k : kTilde)
      if (p1 == k.final) key = pick(k);
    // The '~' numbers of F1..F12, with gaps at 16 and 22, e.g. "CSI 15~" is F5.
    static constexpr int kFn[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int i = 0; i < 12; ++i)
      if (p1 == kFn[i]) key = FunctionKey(i + 1, shift);
  }
  if (key == kbNoKey) return false;
  e = InputEvent{};
  e.kind = InputKind::kKey;
  e.keyCode = key;
  e.shift = shift_ = shift;
  return true;
}

// In the button byte, the low two bits pick the button (3 is none), and 4, 8 and 16 are Shift, Alt
// and Ctrl. Bit 32 marks motion, and 64 the wheel, whose low bit means down. Coordinates are
// 1-based and become 0-based.
bool InputDecoder::DecodeSgrMouse(const std::string& params, bool press, int64_t now_ms,
                                  InputEvent& e) {
  // An xterm mouse report that reached us unparsed ("CSI < b ; x ; y M/m").
  int b = 0, x = 0, y = 0;
  if (std::sscanf(params.c_str(), "%d;%d;%d", &b, &x, &y) != 3 || x < 1 || y < 1) return false;
  e = InputEvent{};
  e.x = x - 1;
  e.y = y - 1;
  e.shift = shift_ = uint16_t(((b & 4) ? kbLeftShift : 0) | ((b & 8) ? kbAltShift : 0) |
                              ((b & 16) ? kbCtrlShift : 0));
  if (b & 64) {
    // Wheel reports count only as presses; a wheel release gives no event.
    if (!press) return false;
    e.kind = InputKind::kMouseWheel;
    e.wheel = (b & 1) ? 1 : -1;
    return true;
  }
  static constexpr uint8_t kButtons[4] = {mbLeftButton, mbMiddleButton, mbRightButton, 0};
  uint8_t button = kButtons[b & 3];
  // Motion reports the buttons held as tracked from earlier presses and releases, not the report's
  // own button bits.
  if (b & 32) {
    e.kind = InputKind::kMouseMove;
    e.buttons = buttons_down_;
    return true;
  }
  if (!button) return false;
  if (press) {
    buttons_down_ |= button;
    e.kind = InputKind::kMouseDown;
    e.buttons = button;
    // The tracker marks a second press of the same button at the same cell within its interval as
    // a double click.
    e.doubleClick = clicks_.Press(button, e.x, e.y, now_ms);
  } else {
    buttons_down_ &= uint8_t(~button);
    e.kind = InputKind::kMouseUp;
    e.buttons = button;
  }
  return true;
}

// The same button and click bookkeeping, for a mouse report the terminal layer has already parsed.
bool InputDecoder::DecodeMouse(const MouseReport& m, int64_t now_ms, InputEvent& e) {
  e.x = m.x;
  e.y = m.y;
  e.shift = shift_ = m.shift;
  switch (m.action) {
    case MouseReport::Action::kWheel:
      e.kind = InputKind::kMouseWheel;
      e.wheel = m.wheel;
      return true;
    case MouseReport::Action::kPress:
      buttons_down_ |= m.button;
      e.kind = InputKind::kMouseDown;
      e.buttons = m.button;
      e.doubleClick = clicks_.Press(m.button, e.x, e.y, now_ms);
      return true;
    case MouseReport::Action::kRelease:
      buttons_down_ &= uint8_t(~m.button);
      e.kind = InputKind::kMouseUp;
      e.buttons = m.button;
      return true;
    case MouseReport::Action::kMove:
      e.kind = InputKind::kMouseMove;
      e.buttons = buttons_down_;
      return true;
    case MouseReport::Action::kNone:
      break;
  }
  return false;
}

namespace {

// Bytes held in memory as the terminal's input: UTF-8 characters, nothing more once they
// are read.
class ByteSource final : public InputSource {
 public:
  // Time stands still here and Next never waits, so a byte not already in the string never
  // arrives.
  ByteSource(std::string_view bytes, int64_t now_ms) : bytes_(bytes), now_ms_(now_ms) {}

  InputUnit Next(int /*wait_ms*/) override {
    if (!put_back_.empty()) {
      char32_t c = put_back_.front();
      put_back_.pop_front();
      return {InputUnit::Kind::kChar, uint32_t(c)};
    }
    if (pos_ >= bytes_.size()) return {};
    return {InputUnit::Kind::kChar, uint32_t(NextChar())};
  }
  // Put-back characters are handed out before the next byte.
  void PutBack(char32_t c) override { put_back_.push_front(c); }
  int64_t NowMs() override { return now_ms_; }

 private:
  // One UTF-8 character; a byte that starts none (or a sequence cut short) is itself.
  char32_t NextChar() {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes_[i]); };
    const unsigned char lead = byte(pos_);
    // Lead bytes 0xC2..0xF4 announce 1 to 3 continuation bytes; the character is taken only when
    // all of them are present.
    const size_t more = lead >= 0xC2 && lead <= 0xDF   ? 1
                        : lead >= 0xE0 && lead <= 0xEF ? 2
                        : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                       : 0;
    if (more > 0 && pos_ + more < bytes_.size()) {
      // 0x3F >> more keeps the lead's payload bits: 0x1F, 0x0F or 0x07. E.g. bytes C3 A9 give
      // (0x03 << 6) | 0x29 = 0xE9.
      char32_t c = lead & (0x3F >> more);
      bool whole = true;
      for (size_t i = 1; i <= more && whole; ++i) {
        whole = (byte(pos_ + i) & 0xC0) == 0x80;
        c = (c << 6) | (byte(pos_ + i) & 0x3F);
      }
      if (whole) {
        pos_ += more + 1;
        return c;
      }
    }
    // Otherwise the lead byte alone is the character, e.g. a stray 0xFF becomes U+00FF.
    ++pos_;
    return lead;
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  std::deque<char32_t> put_back_;
  int64_t now_ms_;
};

}  // namespace

// Units are fed until the string is used up; units that give no event, or a suspend, are dropped.
std::vector<InputEvent> DecodeBytes(std::string_view bytes, InputDecoder& decoder, int64_t now_ms) {
  ByteSource src(bytes, now_ms);
  std::vector<InputEvent> events;
  for (;;) {
    InputUnit unit = src.Next(0);
    if (unit.kind == InputUnit::Kind::kNone) break;
    InputEvent e;
    if (decoder.Decode(unit, src, e) == InputDecoder::Result::kEvent) events.push_back(e);
  }
  return events;
}

}  // namespace qv::screen
