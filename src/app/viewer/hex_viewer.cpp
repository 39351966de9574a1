/*
 * Shows an open file as a paged hexadecimal dump in a scrollable view, framed by a window with a
 * vertical scroll bar. The view keeps only its top row index. Each row it draws asks FileData for
 * that row's sixteen bytes, so only the pages on screen are read. Up to kBarUnits rows, row
 * indices are the scroll bar's units one to one; beyond that they are scaled, and BarMoved turns
 * bar moves back into rows. Searches go through the shared find dialog and RunFind, and the match
 * found is kept as an offset and a length that Draw highlights.
 */
#include "app/viewer/hex_viewer.h"

#include <algorithm>

#include "app/viewer/viewer_find.h"
#include "base/commands.h"
#include "base/program_state.h"
#include "framework/screen/cell_buffer.h"
#include "framework/stream/string_list.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/palette.h"
#include "framework/ui/program.h"
#include "util/country_settings.h"

namespace qv::app {

using ui::Event;
using ui::Rect;

namespace {

// Bar units over a long file: rows are scaled down to this many.
constexpr uint64_t kBarUnits = 1u << 20;

// Indexed by a nibble, 0 to 15, to give that nibble's uppercase digit.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The size part is added only when the viewer opened the file; otherwise the title is the path
// alone.
std::string TitleFor(std::string_view dos_path, const HexViewer* viewer) {
  std::string title(dos_path);
  if (viewer && viewer->IsOpen()) {
    FormatValue size = FormatValue::Text(GroupedNumber(viewer->FileSize()));
    title += ProgramStrings().Format(kHexSizeText, std::span(&size, 1));
  }
  return title;
}

}  // namespace

// ---- HexViewer ----

int HexViewer::DigitsFor(uint64_t size) {
  // The offset of the last row's first byte is the widest offset ever drawn. For example, 65536
  // bytes end at row offset 0xFFF0 and need four digits, while 65537 bytes end at 0x10000 and need
  // five.
  uint64_t last = size > 0 ? ((size - 1) / 16) * 16 : 0;
  int digits = 1;
  while (last >>= 4) ++digits;
  // Four digits at least, so small and empty files keep the 74-column window.
  return std::max(4, digits);
}

HexViewer::HexViewer(const Rect& bounds, ui::ScrollBar* v, std::string_view dos_path)
    : Scroller(bounds, nullptr, v) {
  growMode = ui::gfGrowHiX | ui::gfGrowHiY;
  IoResult error = IoResult::kOk;
  // A failed open leaves open_ false, which makes FileSize zero and so Rows zero; the view then
  // draws only the vertical line.
  open_ = data_.Open(dos_path, &error);
  if (!open_) {
    ui::MessageBox(ProgramStrings().Get(kHexCannotOpenText) + std::string(dos_path),
                   ui::mfInformation | ui::mfOKButton);
  }
  digits_ = DigitsFor(FileSize());
  // The horizontal limit is the full row width; the view has no horizontal bar, and the arrow keys
  // scroll within this width.
  limit = {RowWidth(digits_), 0};
  UpdateBar();
}

std::u32string HexViewer::RowCells(uint64_t row) {
  const int d = digits_;
  std::u32string cells(size_t(RowWidth(d)), U' ');
  // The vertical line is set before the row check, so rows past the end still show it.
  cells[size_t(d + 50)] = screen::Cp437ToUnicode(0xB3);
  if (row >= Rows()) return cells;
  const uint64_t offset = row * 16;
  uint64_t o = offset;
  // Offset digits are written from the right, one nibble each: row 2 with four digits gives offset
  // 32, drawn as "0020".
  for (int i = d - 1; i >= 0; --i, o >>= 4) cells[size_t(i)] = char32_t(kHexDigits[o & 15]);
  cells[size_t(d)] = U':';
  std::string bytes;
  // Fewer than 16 bytes come back on the last row or where the medium fails; the cells of missing
  // bytes stay blank.
  size_t got = data_.Read(offset, 16, &bytes);
  for (size_t j = 0; j < got; ++j) {
    auto b = uint8_t(bytes[j]);
    cells[size_t(d + 2) + 3 * j] = char32_t(kHexDigits[b >> 4]);
    cells[size_t(d + 3) + 3 * j] = char32_t(kHexDigits[b & 15]);
    cells[size_t(d + 51) + j] = screen::Cp437ToUnicode(b);
  }
  return cells;
}

uint64_t HexViewer::MaxTop() const {
  uint64_t rows = Rows();
  uint64_t shown = uint64_t(std::max(1, size.y));
  // At least one row counts as shown, so a view with no height still has a defined last top row.
  return rows > shown ? rows - shown : 0;
}

int HexViewer::BarValueOf(uint64_t row) const {
  uint64_t rows = Rows();
  if (rows <= kBarUnits) return int(row);
  // The 128-bit product keeps row times 2^20 from overflowing for any 64-bit row count.
  return int((unsigned __int128)row * kBarUnits / rows);
}

void HexViewer::UpdateBar() {
  // syncing_ marks the bar changes made here, so a cmScrollBarChanged arriving while it is set is
  // not taken for the user's move. bar_value_ keeps the value set here, and BarMoved measures the
  // user's step against it.
  syncing_ = true;
  if (vScrollBar) {
    vScrollBar->SetParams(BarValueOf(top_), 0, BarValueOf(MaxTop()), std::max(1, size.y - 1), 1);
    bar_value_ = vScrollBar->value;
  }
  syncing_ = false;
}

void HexViewer::SetTop(uint64_t row) {
  // Every scroll ends here, so top_ never exceeds MaxTop.
  top_ = std::min(row, MaxTop());
  UpdateBar();
  DrawView();
}

void HexViewer::ScrollRows(int64_t rows) {
  if (rows < 0)
    SetTop(uint64_t(-rows) > top_ ? 0 : top_ - uint64_t(-rows));
  else
    SetTop(top_ + uint64_t(rows));
}

void HexViewer::ScrollHome() { SetTop(0); }
void HexViewer::ScrollEnd() { SetTop(MaxTop()); }

void HexViewer::BarMoved() {
  int v = vScrollBar->value;
  int d = v - bar_value_;
  if (d == 0) return;
  uint64_t rows = Rows();
  // Up to kBarUnits rows, the bar value is the row itself. Beyond that, one bar unit spans several
  // rows, so the bar's arrow and page steps are recognised by their size and move by exact rows;
  // only a drag or jump is scaled back.
  if (rows <= kBarUnits) {
    SetTop(uint64_t(std::max(0, v)));
  } else if (d == 1 || d == -1) {
    ScrollRows(d);
  } else if (d == vScrollBar->pgStep || d == -vScrollBar->pgStep) {
    ScrollRows(d > 0 ? size.y - 1 : -(size.y - 1));
  } else {
    // Example with 4194304 rows, four per unit: bar value 1000 gives row 4000.
    SetTop(uint64_t((unsigned __int128)uint64_t(std::max(0, v)) * rows / kBarUnits));
  }
}

void HexViewer::Draw() {
  const uint8_t color = MapColor(1);
  for (int y = 0; y < size.y; ++y) {
    ui::DrawBuffer b(size.x);
    b.MoveChar(0, U' ', color, size.x);
    // Rows below the last one stay blank apart from the vertical line.
    std::u32string cells = RowCells(top_ + uint64_t(y));
    for (int x = 0; x < size.x && size_t(x + delta.x) < cells.size(); ++x)
      b.PutChar(x, cells[size_t(x + delta.x)]);
    const uint64_t row_start = (top_ + uint64_t(y)) * 16;
    // Tests whether the match's bytes [match_, match_ + match_length_) overlap this row's sixteen;
    // a match that crosses rows is marked piece by piece on each row.
    if (match_length_ > 0 && match_ < row_start + 16 && match_ + match_length_ > row_start) {
      const uint64_t first = std::max(match_, row_start);
      const uint64_t end = std::min<uint64_t>(match_ + match_length_, row_start + 16);
      for (uint64_t at = first; at < end; ++at) {
        const int j = int(at - row_start);
        // Both hex digits and the character cell of each matched byte are coloured; each cell is
        // moved left by the horizontal scroll and skipped when off screen.
        for (int column : {digits_ + 2 + 3 * j, digits_ + 3 + 3 * j, digits_ + 51 + j}) {
          const int x = column - delta.x;
          if (x >= 0 && x < size.x) b.PutAttribute(x, MapColor(2));
        }
      }
    }
    WriteLine(0, y, size.x, 1, b);
  }
  // The first failing read is reported once per viewer, by a posted broadcast that HandleEvent
  // handles later rather than a message box opened from inside Draw.
  if (!read_error_told_ && !Ok(data_.ReadError())) {
    read_error_told_ = true;
    if (ui::Program* app = ui::Program::application)
      app->PutEvent(Event::Broadcast(cm::kHexReadFailed, this));
  }
}

void HexViewer::ReportReadError() {
  FormatValue values[] = {FormatValue::Text(GroupedNumber(data_.ReadErrorOffset())),
                          FormatValue::Number(ToInt(data_.ReadError()))};
  ui::MessageBox(ProgramStrings().Format(kHexReadErrorText, values),
                 ui::mfInformation | ui::mfOKButton);
}

void HexViewer::ChangeBounds(const Rect& bounds) {
  View::ChangeBounds(bounds);
  // A taller view lowers MaxTop, so top_ is pulled back, and delta.x is kept within the row width
  // for the new view width.
  top_ = std::min(top_, MaxTop());
  delta.x = std::clamp(delta.x, 0, std::max(0, limit.x - size.x));
  UpdateBar();
  DrawView();
}

void HexViewer::Find() {
  if (!open_ || !RunFindDialog(&find_, true)) return;
  find_asked_ = true;
  RunSearch(find_.forward);
}

void HexViewer::FindAgain(bool reverse) {
  if (!open_) return;
  if (!find_asked_) {
    Find();
    return;
  }
  RunSearch(find_.forward != reverse);
}

void HexViewer::RunSearch(bool forward) {
  std::string pattern;
  if (!FindPattern(find_, &pattern)) return;
  // From the match shown, else from the top row.
  const uint64_t from = match_length_ > 0 ? (forward ? match_ + 1 : match_) : top_ * 16;
  FindRequest request = find_;
  request.forward = forward;
  uint64_t at = 0;
  if (RunFind(data_.Name(), pattern, request, from, &at) == FindOutcome::kFound) {
    match_ = at;
    match_length_ = pattern.size();
    const uint64_t row = at / 16, last_row = (at + pattern.size() - 1) / 16;
    // The view scrolls only when the match's first or last row lies outside the shown rows, and
    // then puts the match's first row on top.
    if (row < top_ || last_row >= top_ + uint64_t(size.y)) SetTop(row);
  }
  DrawView();
}

void HexViewer::HandleEvent(Event& e) {
  if (e.what == ui::evCommand) {
    switch (e.message.command) {
      case cm::kViewerFind:
        ClearEvent(e);
        Find();
        return;
      case cm::kViewerFindNext:
        ClearEvent(e);
        FindAgain(false);
        return;
      case cm::kViewerFindPrevious:
        ClearEvent(e);
        FindAgain(true);
        return;
      default:
        break;
    }
  }
  if (e.what == ui::evKeyDown && (state & ui::sfFocused)) {
    // The same commands by their keys where no status line sends them, and "n" and "N".
    uint16_t command = 0;
    // F7 opens the dialog, Shift+F7 or "n" repeats the search, and "N" repeats it the other way.
    // The key is turned into a command event and fed back through this method, so keys and
    // commands share one path.
    if (e.keyDown.keyCode == kbF7) command = cm::kViewerFind;
    if (e.keyDown.keyCode == FunctionKey(7, kbShift) || e.keyDown.ch == U'n')
      command = cm::kViewerFindNext;
    if (e.keyDown.ch == U'N') command = cm::kViewerFindPrevious;
    if (command) {
      ClearEvent(e);
      Event c = Event::Command(command);
      HandleEvent(c);
      return;
    }
  }
  if (e.what == ui::evKeyDown && (state & ui::sfFocused)) {
    // A page is one row less than the view's height, so one row stays in view across a page move.
    const int page = std::max(1, size.y - 1);
    int x = delta.x;
    switch (e.keyDown.keyCode) {
      case kbUp:
        ScrollRows(-1);
        break;
      case kbDown:
        ScrollRows(1);
        break;
      case kbPgUp:
        ScrollRows(-page);
        break;
      case kbPgDn:
        ScrollRows(page);
        break;
      case kbHome:
      case kbCtrlHome:
      case kbCtrlPgUp:
        ScrollHome();
        break;
      case kbEnd:
      case kbCtrlEnd:
      case kbCtrlPgDn:
        ScrollEnd();
        break;
      case kbLeft:
        x -= 1;
        break;
      case kbRight:
        x += 1;
        break;
      default:
        Scroller::HandleEvent(e);
        return;
    }
    // Left and right move one column within the row width; the view redraws only when the offset
    // actually changes.
    x = std::clamp(x, 0, std::max(0, limit.x - size.x));
    if (x != delta.x) {
      delta.x = x;
      DrawView();
    }
    ClearEvent(e);
    return;
  }
  if (e.what == ui::evMouseWheel) {
    // Scrolls three rows per wheel step; the sign of wheel gives the direction.
    ScrollRows(int64_t(e.mouse.wheel) * 3);
    ClearEvent(e);
    return;
  }
  if (e.what == ui::evBroadcast) {
    // infoPtr is checked so that each viewer answers only its own read failure.
    if (e.message.command == cm::kHexReadFailed && e.message.infoPtr == this) {
      ClearEvent(e);
      ReportReadError();
      return;
    }
    if (e.message.command == ui::cmScrollBarChanged && e.message.infoPtr &&
        e.message.infoPtr == vScrollBar) {
      // Bar changes made by UpdateBar are ignored, and the event is not passed on in either case.
      if (!syncing_) BarMoved();
      return;
    }
  }
  Scroller::HandleEvent(e);
}

// ---- HexViewerWindow ----

HexViewerWindow::HexViewerWindow(const Rect& bounds, std::string_view dos_path)
    : Window(bounds, std::string(dos_path), ui::wnNoNumber) {
  palette = ui::wpCyanWindow;
  // The scroll bar takes the right frame column between the top and bottom frame rows.
  auto* v = Add(std::make_unique<ui::ScrollBar>(Rect(size.x - 1, 1, size.x, size.y - 1)));
  Rect inside = GetExtent();
  inside.Grow(-1, -1);
  viewer_ = Add(std::make_unique<HexViewer>(inside, v, dos_path));
  // Set after the viewer exists, because the size shown in the title comes from the file the
  // viewer opened.
  title = TitleFor(dos_path, viewer_);
  viewer_->Select();
  helpCtx = viewer_->helpCtx = hcHexViewer;
}

void HexViewerWindow::HandleEvent(Event& e) {
  // Esc closes the viewer, as a key or as the Cancel a status line makes of it.
  if ((e.what == ui::evKeyDown && e.keyDown.keyCode == kbEsc) ||
      (e.what == ui::evCommand && e.message.command == ui::cmCancel)) {
    ClearEvent(e);
    Close();
    return;
  }
  Window::HandleEvent(e);
}

ui::Palette HexViewerWindow::GetPalette() const { return ui::CyanWindowPalette(); }

void HexViewerWindow::SizeLimits(ui::Point& min, ui::Point& max) {
  Window::SizeLimits(min, max);
  // The window cannot grow wider than its rows; four digits are assumed while viewer_ is still
  // null.
  max.x = WidthFor(viewer_ ? viewer_->OffsetDigits() : 4);
}

HexViewerWindow* OpenHexViewer(ui::Desktop& desktop, std::string_view dos_path) {
  ui::Program* app = ui::Program::application;
  if (!app) return nullptr;
  constexpr int kHeight = 15;
  // The window is made at the four-digit width first, because the offset width is known only once
  // the viewer has opened the file.
  auto window = std::make_unique<HexViewerWindow>(Rect(0, 0, HexViewerWindow::WidthFor(4), kHeight),
                                                  dos_path);
  // Wider offsets widen the window; it is centred on the desktop.
  const int width = HexViewerWindow::WidthFor(window->Viewer()->OffsetDigits());
  const Rect d = desktop.GetExtent();
  // Centred on the desktop, with the corner held at zero when the desktop is smaller than the
  // window.
  const int x = std::max(0, (d.Width() - width) / 2), y = std::max(0, (d.Height() - kHeight) / 2);
  window->Locate(Rect(x, y, x + width, y + kHeight));
  return static_cast<HexViewerWindow*>(app->InsertWindow(std::move(window)));
}

}  // namespace qv::app
