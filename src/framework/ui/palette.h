// Palettes: a view's palette maps its colour numbers (1-based) to entries of its owner's
// palette, and so on up to the application, whose palette gives the attribute bytes. A view
// without a palette passes numbers through unchanged.
//
// Application palette layout:
//   1        desktop background
//   2-7      menus and status line: normal, disabled, shortcut, selected, selected
//            disabled, selected shortcut
//   8-15     blue window, 16-23 cyan window, 24-31 gray window; each: frame passive,
//            frame active, frame icons, scroll bar page, scroll bar controls, scroller
//            normal text, scroller selected text, reserved (outline: not expanded)
//   32-63    gray dialog, 64-95 blue dialog, 96-127 cyan dialog; each (1-based inside):
//            1 frame passive, 2 frame active, 3 frame icons, 4 scroll bar page, 5 scroll
//            bar controls, 6 static text, 7 label normal, 8 label selected, 9 label
//            shortcut, 10 button normal, 11 button default, 12 button selected, 13 button
//            disabled, 14 button shortcut, 15 button shadow, 16 cluster normal, 17 cluster
//            selected, 18 cluster shortcut, 19 input normal, 20 input selected, 21 input
//            arrows, 22 history arrow, 23 history sides, 24 history scroll bar page, 25
//            history scroll bar controls, 26 list normal, 27 list focused, 28 list selected,
//            29 list divider, 30 information pane, 31 cluster disabled, 32 reserved
//   128-135  help window: frame passive, frame active, icons, scroll bar page, scroll bar
//            controls, text, keyword, selected keyword
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::ui {

using Palette = std::string_view;

enum class AppPalette { kColor = 0, kBlackWhite = 1, kMonochrome = 2 };

// The three application palettes.
const std::string& ColorPalette();
const std::string& BlackWhitePalette();
const std::string& MonochromePalette();

// What a colour number maps to when a palette lacks it: bright white on red, plainly wrong.
constexpr uint8_t kErrorAttr = 0xCF;
// The attribute of a shadow (dark gray on black); shadowed characters stay.
constexpr uint8_t kShadowAttr = 0x08;

// Standard view palettes (bytes are entries of the owner's palette).
Palette BlueWindowPalette();
Palette CyanWindowPalette();
Palette GrayWindowPalette();
Palette GrayDialogPalette();
Palette BlueDialogPalette();
Palette CyanDialogPalette();

}  // namespace qv::ui
