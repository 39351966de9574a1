// Key codes with their PC keyboard identity: the high byte is the scan code of the key, the
// low byte the character it types (0 for keys that type none). Letters and digits typed
// plainly carry their scan code too, so a view can tell a typed key from a synthesized one.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Shift state bits, as the PC keyboard flags hold them.
constexpr uint16_t kbRightShift = 0x0001;
constexpr uint16_t kbLeftShift = 0x0002;
constexpr uint16_t kbShift = kbRightShift | kbLeftShift;
constexpr uint16_t kbCtrlShift = 0x0004;
constexpr uint16_t kbAltShift = 0x0008;
constexpr uint16_t kbScrollState = 0x0010;
constexpr uint16_t kbNumState = 0x0020;
constexpr uint16_t kbCapsState = 0x0040;
constexpr uint16_t kbInsState = 0x0080;

constexpr uint16_t kbNoKey = 0x0000;
constexpr uint16_t kbEsc = 0x011B;
constexpr uint16_t kbBack = 0x0E08;
constexpr uint16_t kbCtrlBack = 0x0E7F;
constexpr uint16_t kbTab = 0x0F09;
constexpr uint16_t kbShiftTab = 0x0F00;
constexpr uint16_t kbEnter = 0x1C0D;
constexpr uint16_t kbCtrlEnter = 0x1C0A;
constexpr uint16_t kbSpace = 0x3920;

constexpr uint16_t kbUp = 0x4800, kbDown = 0x5000, kbLeft = 0x4B00, kbRight = 0x4D00;
constexpr uint16_t kbHome = 0x4700, kbEnd = 0x4F00, kbPgUp = 0x4900, kbPgDn = 0x5100;
constexpr uint16_t kbIns = 0x5200, kbDel = 0x5300;
constexpr uint16_t kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400, kbCtrlHome = 0x7700,
                   kbCtrlEnd = 0x7500, kbCtrlPgUp = 0x8400, kbCtrlPgDn = 0x7600, kbCtrlUp = 0x8D00,
                   kbCtrlDown = 0x9100, kbCtrlIns = 0x9200, kbCtrlDel = 0x9300;
constexpr uint16_t kbAltUp = 0x9800, kbAltDown = 0xA000, kbAltLeft = 0x9B00, kbAltRight = 0x9D00,
                   kbAltHome = 0x9700, kbAltEnd = 0x9F00, kbAltPgUp = 0x9900, kbAltPgDn = 0xA100,
                   kbAltIns = 0xA200, kbAltDel = 0xA300, kbAltSpace = 0x3900, kbAltBack = 0x0E00;

constexpr uint16_t kbF1 = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00, kbF5 = 0x3F00,
                   kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200, kbF9 = 0x4300, kbF10 = 0x4400,
                   kbF11 = 0x8500, kbF12 = 0x8600;
// Function keys with a modifier, n = 1..12.
uint16_t FunctionKey(int n, uint16_t shift = 0);

constexpr uint16_t kbAltA = 0x1E00, kbAltB = 0x3000, kbAltC = 0x2E00, kbAltD = 0x2000,
                   kbAltE = 0x1200, kbAltF = 0x2100, kbAltG = 0x2200, kbAltH = 0x2300,
                   kbAltI = 0x1700, kbAltJ = 0x2400, kbAltK = 0x2500, kbAltL = 0x2600,
                   kbAltM = 0x3200, kbAltN = 0x3100, kbAltO = 0x1800, kbAltP = 0x1900,
                   kbAltQ = 0x1000, kbAltR = 0x1300, kbAltS = 0x1F00, kbAltT = 0x1400,
                   kbAltU = 0x1600, kbAltV = 0x2F00, kbAltW = 0x1100, kbAltX = 0x2D00,
                   kbAltY = 0x1500, kbAltZ = 0x2C00;
constexpr uint16_t kbAlt1 = 0x7800, kbAlt0 = 0x8100, kbAltMinus = 0x8200, kbAltEqual = 0x8300;

constexpr uint16_t kbCtrlA = 0x1E01, kbCtrlB = 0x3002, kbCtrlC = 0x2E03, kbCtrlD = 0x2004,
                   kbCtrlE = 0x1205, kbCtrlF = 0x2106, kbCtrlG = 0x2207, kbCtrlH = 0x2308,
                   kbCtrlI = 0x1709, kbCtrlJ = 0x240A, kbCtrlK = 0x250B, kbCtrlL = 0x260C,
                   kbCtrlM = 0x320D, kbCtrlN = 0x310E, kbCtrlO = 0x180F, kbCtrlP = 0x1910,
                   kbCtrlQ = 0x1011, kbCtrlR = 0x1312, kbCtrlS = 0x1F13, kbCtrlT = 0x1414,
                   kbCtrlU = 0x1615, kbCtrlV = 0x2F16, kbCtrlW = 0x1117, kbCtrlX = 0x2D18,
                   kbCtrlY = 0x1519, kbCtrlZ = 0x2C1A;

// The scan code of the key that types an ASCII character on a US keyboard (0 for none).
uint8_t ScanCodeOf(char32_t ch);
// The key code of a typed character: scan code and character for ASCII, only the
// character byte for Latin-1, kbNoKey beyond (the character itself travels beside it).
uint16_t KeyCodeOfChar(char32_t ch);
// Alt+letter or Alt+digit: kbAltA..kbAltZ, kbAlt1..kbAlt0; 0 for other characters.
uint16_t AltKeyOf(char32_t ch);
// Ctrl+letter: kbCtrlA..kbCtrlZ; 0 for other characters.
uint16_t CtrlKeyOf(char32_t ch);
// The letter or digit whose Alt key this is, or 0.
char32_t CharOfAltKey(uint16_t keyCode);
// A readable name ("Alt+X", "F10", "Ctrl+PgDn", "a") for tests and traces.
std::string KeyName(uint16_t keyCode);

}  // namespace qv
