// The screen as a grid of cells, kept apart from any terminal. A cell is one character (a
// Unicode code point) and a PC text attribute byte: foreground in the low nibble, background
// in the high nibble. Bit 3 is the bright foreground; bit 7 is a bright background (the
// "blink" bit of the PC, always taken as bright background here, never as blinking).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/visible_text.h"

namespace qv::screen {

struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

constexpr uint8_t MakeAttr(uint8_t fg, uint8_t bg) {
  return uint8_t((bg & 0x0F) << 4 | (fg & 0x0F));
}
constexpr uint8_t AttrForeground(uint8_t a) { return a & 0x0F; }
constexpr uint8_t AttrBackground(uint8_t a) { return a >> 4; }

// The glyphs and stand-ins of characters: host/visible_text.h.
using qv::Cp437ToUnicode;
using qv::VisibleChar;

class CellBuffer {
 public:
  CellBuffer() = default;
  CellBuffer(int width, int height, Cell fill = {});

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Keeps the cells that stay inside; new cells get `fill`. Negative sizes count as 0.
  void Resize(int width, int height, Cell fill = {});
  void Fill(Cell c);

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Out-of-range reads give a blank, out-of-range writes are dropped.
  Cell At(int x, int y) const;
  void Set(int x, int y, Cell c);
  Cell* Row(int y) { return cells_.data() + size_t(y) * width_; }
  const Cell* Row(int y) const { return cells_.data() + size_t(y) * width_; }
  // Writes UTF-8 text from (x, y) with one attribute, clipped to the row; returns columns used.
  int PutText(int x, int y, std::string_view utf8, uint8_t attr);

  // A row as UTF-8 text and as its attribute bytes (for tests and screen dumps).
  std::string RowText(int y) const;
  std::vector<uint8_t> RowAttrs(int y) const;

  bool operator==(const CellBuffer&) const = default;

 private:
  int width_ = 0, height_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace qv::screen
