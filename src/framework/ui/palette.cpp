/*
 * Builds the three application palettes as attribute strings and the standard window and dialog
 * palettes whose bytes point into them. The colour palette is a fixed table. The black-and-white
 * and monochrome palettes are derived from that table byte by byte on first use and kept in
 * function-local statics. Window palettes are eight consecutive entry numbers and dialog palettes
 * thirty-two, so a view's colour n maps to one fixed entry of the application palette.
 */
#include "framework/ui/palette.h"

namespace qv::ui {
namespace {

constexpr uint8_t kColor[] = {
    0x71,  // desktop
    0x70,
    0x78,
    0x74,
    0x20,
    0x28,
    0x24,  // menus
    0x17,
    0x1F,
    0x1A,
    0x31,
    0x31,
    0x1E,
    0x71,
    0x1B,  // blue window
    0x37,
    0x3F,
    0x3A,
    0x13,
    0x13,
    0x3E,
    0x21,
    0x3B,  // cyan window
    0x70,
    0x7F,
    0x7A,
    0x13,
    0x13,
    0x70,
    0x7F,
    0x7E,  // gray window
    // gray dialog
    0x70,
    0x7F,
    0x7A,
    0x13,
    0x13,
    0x70,
    0x70,
    0x7F,
    0x7E,
    0x20,
    0x2B,
    0x2F,
    0x78,
    0x2E,
    0x70,
    0x30,
    0x3F,
    0x3E,
    0x1F,
    0x2F,
    0x1A,
    0x20,
    0x72,
    0x31,
    0x31,
    0x30,
    0x2F,
    0x3E,
    0x31,
    0x13,
    0x38,
    0x70,
    // blue dialog
    0x17,
    0x1F,
    0x1A,
    0x71,
    0x71,
    0x1E,
    0x17,
    0x1F,
    0x1E,
    0x20,
    0x2B,
    0x2F,
    0x78,
    0x2E,
    0x10,
    0x30,
    0x3F,
    0x3E,
    0x70,
    0x2F,
    0x7A,
    0x20,
    0x12,
    0x31,
    0x31,
    0x30,
    0x2F,
    0x3E,
    0x31,
    0x13,
    0x38,
    0x17,
    // cyan dialog
    0x37,
    0x3F,
    0x3A,
    0x13,
    0x13,
    0x3E,
    0x30,
    0x3F,
    0x3E,
    0x20,
    0x2B,
    0x2F,
    0x78,
    0x2E,
    0x30,
    0x70,
    0x7F,
    0x7E,
    0x1F,
    0x2F,
    0x1A,
    0x20,
    0x32,
    0x31,
    0x71,
    0x71,
    0x2F,
    0x7E,
    0x71,
    0x13,
    0x78,
    0x37,
    // help window
    0x37,
    0x3F,
    0x3A,
    0x13,
    0x13,
    0x30,
    0x3E,
    0x1E,
};
// Keeps the table at the 135 entries of the application layout, numbered 1 to 135.
static_assert(sizeof kColor == 135);

// Black and white: plain, bright, reverse and bright reverse. Monochrome adds underline
// (attribute 01h) for shortcuts.
std::string Derive(bool mono) {
  std::string p;
  for (size_t i = 0; i < sizeof kColor; ++i) {
    uint8_t a = kColor[i];
    // The low nibble is the foreground and the high nibble the background: for 0x3E, fg is 0x0E
    // and bg is 3.
    uint8_t fg = a & 0x0F, bg = a >> 4;
    uint8_t out;
    // Backgrounds 0 and 1 become plain or bright on black, chosen by the foreground's 08h bit.
    if (bg == 0 || bg == 1) {
      out = (fg & 0x08) ? 0x0F : 0x07;
    } else if (bg == 2 || bg == 4) {
      // Selection colours stand out as bright on black.
      out = (fg & 0x08) ? 0x0F : 0x07;
      // A foreground of 0 on these backgrounds gives 0x0F, not 0x07.
      if (fg == 0) out = 0x0F;
    } else {
      // Other backgrounds become reverse, bright or plain; a foreground of exactly 0x08 keeps
      // 0x78. For 0x3E, the 08h bit is set, so the result is 0x7F.
      out = (fg & 0x08) ? 0x7F : 0x70;
      if (fg == 0x08) out = 0x78;
    }
    if (mono) {
      if (out == 0x78) out = 0x70;
      // For 0x3E, fg 0x0E on bg 3 becomes 0x01 in monochrome, whatever the black-and-white value
      // was.
      if ((fg == 0x04 || fg == 0x0E || fg == 0x0A) && bg >= 3) out = 0x01;
    }
    p.push_back(char(out));
  }
  return p;
}

constexpr char kBlueWindow[] = "\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F";
constexpr char kCyanWindow[] = "\x10\x11\x12\x13\x14\x15\x16\x17";
constexpr char kGrayWindow[] = "\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F";

std::string DialogPalette(int first) {
  std::string p;
  for (int i = 0; i < 32; ++i) p.push_back(char(first + i));
  return p;
}

}  // namespace

const std::string& ColorPalette() {
  static const std::string p(reinterpret_cast<const char*>(kColor), sizeof kColor);
  return p;
}
const std::string& BlackWhitePalette() {
  static const std::string p = Derive(false);
  return p;
}
const std::string& MonochromePalette() {
  static const std::string p = Derive(true);
  return p;
}

// The length is given because each array also holds its terminating nul, nine bytes in all.
Palette BlueWindowPalette() { return Palette(kBlueWindow, 8); }
Palette CyanWindowPalette() { return Palette(kCyanWindow, 8); }
Palette GrayWindowPalette() { return Palette(kGrayWindow, 8); }
Palette GrayDialogPalette() {
  // A static string outlives the call, so the string_view returned stays valid.
  static const std::string p = DialogPalette(32);
  return p;
}
Palette BlueDialogPalette() {
  static const std::string p = DialogPalette(64);
  return p;
}
Palette CyanDialogPalette() {
  static const std::string p = DialogPalette(96);
  return p;
}

}  // namespace qv::ui
