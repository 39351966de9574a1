/*
 * Converts between characters and the PC-style key codes of keys.h. Scan codes come from a
 * US-layout table indexed by ASCII, and the Alt, Ctrl and function-key builders combine them with
 * fixed code blocks. CharOfAltKey and KeyName go the other way: they try the builders' outputs
 * until one matches, so they agree with the builders without separate reverse tables.
 */
#include "framework/screen/keys.h"

#include <cstdio>

namespace qv {
namespace {

// Scan codes of the US keyboard by ASCII character (0x20-0x7E).
constexpr uint8_t kScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34,
    0x35,  // space ! " # $ % & ' ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  // 0-9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                    // : ; < = > ? @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // A-Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                // [ \ ] ^ _ `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // a-z
    0x1A, 0x2B, 0x1B, 0x29,                                            // { | } ~
};

}  // namespace

// Codes outside 1..12 give kbNoKey. Alt beats Ctrl, which beats Shift, so Ctrl+Alt+F2 is coded as
// Alt+F2. Either Shift bit selects the Shift block.
uint16_t FunctionKey(int n, uint16_t shift) {
  if (n < 1 || n > 12) return kbNoKey;
  if (n <= 10) {
    uint16_t base = 0x3B;
    if (shift & kbAltShift)
      base = 0x68;
    else if (shift & kbCtrlShift)
      base = 0x5E;
    else if (shift & kbShift)
      base = 0x54;
    // F1..F10 sit in one contiguous block per modifier. Plain F1 is (0x3B + 0) << 8 = 0x3B00 =
    // kbF1, and F10 is 0x4400 = kbF10.
    return uint16_t((base + n - 1) << 8);
  }
  // F11 and F12 lie in a separate block: plain F11 is 0x85 << 8 = kbF11. Each modifier moves the
  // pair by two.
  uint16_t base = 0x85;
  if (shift & kbAltShift)
    base = 0x8B;
  else if (shift & kbCtrlShift)
    base = 0x89;
  else if (shift & kbShift)
    base = 0x87;
  return uint16_t((base + n - 11) << 8);
}

// Control characters, DEL and everything past ASCII have no entry and give 0. In range, the table
// is indexed from space, so 'A' (0x41) reads entry 0x21.
uint8_t ScanCodeOf(char32_t ch) {
  if (ch < 0x20 || ch > 0x7E) return 0;
  return kScan[ch - 0x20];
}

uint16_t KeyCodeOfChar(char32_t ch) {
  // Below 0x20, ScanCodeOf gives 0, so a control character keeps only its own byte.
  if (ch < 0x80) return uint16_t(ScanCodeOf(ch) << 8 | ch);
  // A Latin-1 character keeps only its byte, with no scan code.
  if (ch < 0x100) return uint16_t(ch);
  return kbNoKey;
}

// Letters are folded to upper case first, so 'x' and 'X' both give the same Alt code.
uint16_t AltKeyOf(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') ch -= 32;
  if (ch >= 'A' && ch <= 'Z') return uint16_t(ScanCodeOf(ch) << 8);
  // Alt digits are consecutive: '3' gives 0x7800 + (2 << 8) = 0x7A00. '0' comes after '9' in that
  // run, as kbAlt0 = 0x8100.
  if (ch >= '1' && ch <= '9') return uint16_t(kbAlt1 + ((ch - '1') << 8));
  if (ch == '0') return kbAlt0;
  if (ch == '-') return kbAltMinus;
  if (ch == '=') return kbAltEqual;
  return kbNoKey;
}

// The low byte is the control character: 'c' becomes 'C', then ScanCodeOf('C') << 8 | 3, which is
// kbCtrlC = 0x2E03.
uint16_t CtrlKeyOf(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') ch -= 32;
  if (ch >= 'A' && ch <= 'Z') return uint16_t(ScanCodeOf(ch) << 8 | (ch - 'A' + 1));
  return kbNoKey;
}

char32_t CharOfAltKey(uint16_t keyCode) {
  // Any key with a character byte is a typed key, never an Alt key, so only the scan-code byte is
  // compared.
  if (keyCode & 0xFF) return 0;
  for (char32_t c = 'A'; c <= 'Z'; ++c)
    if (AltKeyOf(c) == keyCode) return c;
  for (char32_t c = '0'; c <= '9'; ++c)
    if (AltKeyOf(c) == keyCode) return c;
  return 0;
}

// The checks run from most to least specific: named keys, function keys, Alt, Ctrl, printable
// character, and finally hex. This order means kbTab is named "Tab" rather than "Ctrl+I".
std::string KeyName(uint16_t k) {
  struct Named {
    uint16_t code;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {kbEsc, "Esc"},
      {kbBack, "Backspace"},
      {kbTab, "Tab"},
      {kbShiftTab, "Shift+Tab"},
      {kbEnter, "Enter"},
      {kbCtrlEnter, "Ctrl+Enter"},
      {kbUp, "Up"},
      {kbDown, "Down"},
      {kbLeft, "Left"},
      {kbRight, "Right"},
      {kbHome, "Home"},
      {kbEnd, "End"},
      {kbPgUp, "PgUp"},
      {kbPgDn, "PgDn"},
      {kbIns, "Ins"},
      {kbDel, "Del"},
      {kbCtrlLeft, "Ctrl+Left"},
      {kbCtrlRight, "Ctrl+Right"},
      {kbCtrlHome, "Ctrl+Home"},
      {kbCtrlEnd, "Ctrl+End"},
      {kbCtrlPgUp, "Ctrl+PgUp"},
      {kbCtrlPgDn, "Ctrl+PgDn"},
      {kbCtrlIns, "Ctrl+Ins"},
      {kbCtrlDel, "Ctrl+Del"},
      {kbSpace, "Space"},
  };
  for (const Named& n : kNames)
    if (n.code == k) return n.name;
  static constexpr const char* kMods[] = {"F", "Shift+F", "Ctrl+F", "Alt+F"};
  static constexpr uint16_t kShifts[] = {0, kbShift, kbCtrlShift, kbAltShift};
  // Each of the 48 function-key codes is built and compared, which keeps the names in step with
  // FunctionKey.
  for (int n = 1; n <= 12; ++n)
    for (int m = 0; m < 4; ++m)
      if (FunctionKey(n, kShifts[m]) == k) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%d", kMods[m], n);
        return buf;
      }
  char buf[16];
  if (char32_t c = CharOfAltKey(k)) {
    std::snprintf(buf, sizeof buf, "Alt+%c", char(c));
    return buf;
  }
  uint8_t ch = k & 0xFF;
  // The whole code must match CtrlKeyOf, so a bare 0x0008 without its scan code is not "Ctrl+H"
  // and falls through to hex.
  if (ch >= 1 && ch <= 26 && CtrlKeyOf(char32_t('A' + ch - 1)) == k) {
    std::snprintf(buf, sizeof buf, "Ctrl+%c", char('A' + ch - 1));
    return buf;
  }
  if (ch >= 0x20 && ch < 0x7F) return std::string(1, char(ch));
  // Whatever nothing above recognises prints as four hex digits, e.g. "0x0008".
  std::snprintf(buf, sizeof buf, "0x%04X", k);
  return buf;
}

}  // namespace qv
