/*
 * Writes characters and colour attributes into a one-line cell buffer, clipping every write to
 * columns 0 to Width() - 1, and measures UTF-8 text by code points, counting one column for each.
 * MoveCStr and CStrLen treat '~' as a switch between normal and highlight attributes that takes no
 * column. TextPrefix and WordPrefix cut strings to a column count, and HotKeyOf reads the
 * character after the first '~'.
 */
#include <algorithm>

#include "framework/ui/view.h"
#include "host/national_case.h"

namespace qv::ui {

void DrawBuffer::MoveChar(int x, char32_t ch, uint8_t attr, int count) {
  for (int i = 0; i < count && x + i < Width(); ++i) {
    if (x + i < 0) continue;
    // A zero character or zero attribute leaves that part of the cell unchanged.
    if (ch) cells_[size_t(x + i)].ch = ch;
    if (attr) cells_[size_t(x + i)].attr = attr;
  }
}

int DrawBuffer::MoveStr(int x, std::string_view s, uint8_t attr, int maxColumns) {
  size_t pos = 0;
  int n = 0;
  while (pos < s.size() && (maxColumns < 0 || n < maxColumns)) {
    char32_t c = DecodeUtf8(s, pos);
    if (x + n >= 0 && x + n < Width()) {
      cells_[size_t(x + n)].ch = c;
      if (attr) cells_[size_t(x + n)].attr = attr;
    }
    ++n;
  }
  return n;
}

int DrawBuffer::MoveCStr(int x, std::string_view s, uint16_t attrs) {
  size_t pos = 0;
  int n = 0;
  bool hot = false;
  while (pos < s.size()) {
    char32_t c = DecodeUtf8(s, pos);
    if (c == U'~') {
      hot = !hot;
      continue;
    }
    if (x + n >= 0 && x + n < Width()) {
      cells_[size_t(x + n)].ch = c;
      // The low byte colours normal text and the high byte text between tildes; "~F~iles" draws F
      // highlighted and returns 5.
      cells_[size_t(x + n)].attr = hot ? uint8_t(attrs >> 8) : uint8_t(attrs);
    }
    ++n;
  }
  return n;
}

void DrawBuffer::PutAttribute(int x, uint8_t attr) {
  if (x >= 0 && x < Width()) cells_[size_t(x)].attr = attr;
}
void DrawBuffer::PutChar(int x, char32_t ch) {
  if (x >= 0 && x < Width()) cells_[size_t(x)].ch = ch;
}

int TextWidth(std::string_view s) {
  size_t pos = 0;
  int n = 0;
  while (pos < s.size()) {
    DecodeUtf8(s, pos);
    ++n;
  }
  return n;
}

int CStrLen(std::string_view s) {
  size_t pos = 0;
  int n = 0;
  while (pos < s.size())
    if (DecodeUtf8(s, pos) != U'~') ++n;
  return n;
}

char32_t HotKeyOf(std::string_view s) {
  size_t at = s.find('~');
  if (at == std::string_view::npos || at + 1 >= s.size()) return 0;
  size_t pos = at + 1;
  return NationalUpCase(DecodeUtf8(s, pos));
}

std::string TextPrefix(std::string_view s, int columns) {
  size_t pos = 0;
  for (int n = 0; n < columns && pos < s.size(); ++n) DecodeUtf8(s, pos);
  return std::string(s.substr(0, pos));
}

std::string WordPrefix(std::string_view s, int columns) {
  size_t pos = 0, word_end = 0;
  int n = 0;
  while (pos < s.size()) {
    size_t at = pos;
    char32_t c = DecodeUtf8(s, pos);
    // word_end marks a space that follows a non-space. For "ab cd" with 4 columns the space sets
    // word_end to 2, 'd' makes n 5, and the result is "ab"; text with no such space is cut to
    // empty.
    if (c == U' ' && at > 0 && s[at - 1] != ' ') word_end = at;
    if (++n > columns) return std::string(s.substr(0, word_end));
  }
  return std::string(s);
}

}  // namespace qv::ui
