// The hex viewer: a window that shows a file as a hexadecimal dump, sixteen bytes a row,
// each row its offset, the bytes in hexadecimal, a vertical line and the bytes as
// characters (every byte value has its glyph). The file is paged in as rows are shown, so
// a file of any size opens at once and its last row is one keystroke away. The window
// does not follow later changes of the file.
//
// Offsets take as many hexadecimal digits as the file's last row needs, at least four
// (eight up to 4 GB); every digit beyond four widens the row, and the window, by one
// column. Row layout for d digits (columns from 0): the offset in 0..d-1, ":" at d, byte j
// in hexadecimal at d+2+3j and d+3+3j, the line at d+50, byte j as a character at d+51+j:
// d+67 columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/viewer/file_data.h"
#include "app/viewer/viewer_find.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace qv::ui {
class Desktop;
}

namespace qv::app {

// Texts: the file cannot be opened (its name follows), a read failed, the size in the title.
constexpr uint16_t kHexCannotOpenText = 7174, kHexReadErrorText = 7203, kHexSizeText = 7204;

class HexViewer : public ui::Scroller {
 public:
  // Opens the file; when it cannot be opened the user is told and the view stays empty
  // (only the vertical line shows).
  HexViewer(const ui::Rect& bounds, ui::ScrollBar* v, std::string_view dos_path);

  bool IsOpen() const { return open_; }
  uint64_t FileSize() const { return open_ ? data_.Size() : 0; }
  uint64_t Rows() const { return (FileSize() + 15) / 16; }
  uint64_t TopRow() const { return top_; }
  int OffsetDigits() const { return digits_; }
  FileData& Data() { return data_; }

  static int DigitsFor(uint64_t size);
  static int RowWidth(int digits) { return digits + 67; }
  // Row `row` as it is drawn, RowWidth columns.
  std::u32string RowCells(uint64_t row);

  void ScrollRows(int64_t rows);
  void ScrollHome();
  void ScrollEnd();

  // Find text or hexadecimal bytes (F7), and its repeats in the direction asked or the other
  // way (`reverse`); a repeat before any Find asks first. A match is brought into view and
  // its bytes highlighted on both sides of the row.
  void Find();
  void FindAgain(bool reverse);
  bool HasMatch() const { return match_length_ > 0; }
  uint64_t MatchOffset() const { return match_; }

  void Draw() override;
  void HandleEvent(ui::Event& e) override;
  void ChangeBounds(const ui::Rect& bounds) override;

 private:
  void RunSearch(bool forward);
  uint64_t MaxTop() const;
  void SetTop(uint64_t row);
  void UpdateBar();
  void BarMoved();
  int BarValueOf(uint64_t row) const;
  void ReportReadError();

  FileData data_;
  bool open_ = false;
  int digits_ = 4;
  uint64_t top_ = 0;
  int bar_value_ = 0;
  bool syncing_ = false;
  bool read_error_told_ = false;
  FindRequest find_;
  bool find_asked_ = false;
  uint64_t match_ = 0;
  size_t match_length_ = 0;  // 0: no match shown
};

class HexViewerWindow : public ui::Window {
 public:
  // Titled with the file's name and size; the viewer fills the inside, its scroll bar on
  // the right edge.
  HexViewerWindow(const ui::Rect& bounds, std::string_view dos_path);
  HexViewer* Viewer() { return viewer_; }
  ui::Palette GetPalette() const override;
  void SizeLimits(ui::Point& min, ui::Point& max) override;
  // Esc closes the window (the key, or the Cancel command a status line makes of it).
  void HandleEvent(ui::Event& e) override;
  // The window's full width for rows of `digits` offset digits (74 for four).
  static int WidthFor(int digits) { return HexViewer::RowWidth(digits) + 3; }

 private:
  HexViewer* viewer_ = nullptr;
};

// Opens a hex viewer window on the desktop, centred, 15 rows high and as wide as its rows.
HexViewerWindow* OpenHexViewer(ui::Desktop& desktop, std::string_view dos_path);

}  // namespace qv::app
