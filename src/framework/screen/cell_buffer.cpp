/*
 * Cells live row by row in one vector at index y * width + x. Every access checks Inside, so
 * out-of-range coordinates read a blank and write nothing.
 */
#include "framework/screen/cell_buffer.h"

#include <algorithm>

#include "host/national_case.h"

namespace qv::screen {

CellBuffer::CellBuffer(int width, int height, Cell fill) { Resize(width, height, fill); }

// The new grid is built first, and the overlapping top-left rectangle is copied through At, which
// still uses the old width. Only then are the vector and sizes swapped in.
void CellBuffer::Resize(int width, int height, Cell fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<Cell> cells(size_t(width) * height, fill);
  for (int y = 0; y < std::min(height, height_); ++y)
    for (int x = 0; x < std::min(width, width_); ++x) cells[size_t(y) * width + x] = At(x, y);
  cells_.swap(cells);
  width_ = width;
  height_ = height;
}

void CellBuffer::Fill(Cell c) { std::fill(cells_.begin(), cells_.end(), c); }

Cell CellBuffer::At(int x, int y) const {
  if (!Inside(x, y)) return Cell{};
  return cells_[size_t(y) * width_ + x];
}

void CellBuffer::Set(int x, int y, Cell c) {
  if (Inside(x, y)) cells_[size_t(y) * width_ + x] = c;
}

// Each decoded code point takes one column. Set drops cells past the row's end, yet the returned
// count includes them.
int CellBuffer::PutText(int x, int y, std::string_view utf8, uint8_t attr) {
  int start = x;
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = DecodeUtf8(utf8, pos);
    Set(x++, y, Cell{c, attr});
  }
  return x - start;
}

std::string CellBuffer::RowText(int y) const {
  std::string out;
  if (y < 0 || y >= height_) return out;
  // Each code point is written as UTF-8, so the string can be longer in bytes than the row's
  // width.
  for (int x = 0; x < width_; ++x) AppendUtf8(out, At(x, y).ch);
  return out;
}

std::vector<uint8_t> CellBuffer::RowAttrs(int y) const {
  std::vector<uint8_t> out;
  if (y < 0 || y >= height_) return out;
  for (int x = 0; x < width_; ++x) out.push_back(At(x, y).attr);
  return out;
}

}  // namespace qv::screen
