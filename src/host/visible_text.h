// What a terminal is shown of a character: the PC glyphs the screen draws, and the stand-ins
// for characters that must never reach a terminal as they are. The screen draws with them,
// and every line-oriented output that carries a name (the command-line tool's lines, the
// error log file) writes names through VisibleText: a file name is shown, never obeyed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The code page 437 glyph of a byte, as the Unicode character a terminal draws. Control
// bytes 01h-1Fh and 7Fh give their PC glyphs (smileys, arrows, the house), 00h a blank.
char32_t Cp437ToUnicode(uint8_t byte);

// A stand-in for characters that must not reach a terminal as they are (C0 and C1
// controls, unassigned surrogates): their PC glyph, or a middle dot. U+F05C, the "\" of a
// host name, is drawn as U+244A (a double backslash), never as a separator.
char32_t VisibleChar(char32_t c);

// UTF-8 text with every character through VisibleChar; a byte that is no UTF-8 becomes
// its code page 437 glyph. Text without such characters comes back as it was.
std::string VisibleText(std::string_view utf8);

}  // namespace qv
