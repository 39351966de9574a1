/*
 * Draws lines from a LineSource in a view with both scroll bars, framed by a window. DisplayCells
 * turns a line's bytes into screen cells, expanding tabs and showing control and invalid bytes as
 * CP437 glyphs. The view keeps only the position of its top line and steps with the source's Next
 * and Prev, so a file is read only around what is shown. The last top position is worked out when
 * first needed and cached until the size or the lines change. The known width of the lines grows
 * as they are drawn, and the horizontal bar follows it.
 */
#include "app/viewer/text_viewer.h"

#include <algorithm>

#include "base/commands.h"
#include "base/program_state.h"
#include "framework/screen/cell_buffer.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/program.h"
#include "host/national_case.h"

namespace qv::app {

using ui::Event;
using ui::Rect;

namespace {

// Bar units over a file: positions are scaled down to this many when the file is larger.
constexpr uint64_t kBarUnits = 1u << 20;
// The page step of the bar over a file, in bar units: a click on the bar's page area moves
// it by this much, which the viewer takes as a page of lines.
constexpr int kFilePageUnits = 16;
// Tab stops fall on every eighth column.
constexpr int kTabColumns = 8;

}  // namespace

std::u32string DisplayCells(std::string_view bytes, int first, int count, int* columns) {
  std::u32string out;
  int col = 0;
  const int stop = first + count;
  size_t pos = 0;
  auto put = [&](char32_t c) {
    // Every cell counts toward col, but only those in [first, first + count) are kept. A caller
    // can therefore ask for a window of columns or, with count 0, for the width alone.
    if (col >= first && col < stop) out.push_back(c);
    ++col;
  };
  // Every byte given is decoded, so that *columns is the width of all of it.
  while (pos < bytes.size()) {
    size_t at = pos;
    bool valid = true;
    // at keeps the first byte of the sequence, so an invalid sequence is shown as that one byte's
    // glyph.
    char32_t c = DecodeUtf8(bytes, pos, &valid);
    if (!valid) {
      put(screen::Cp437ToUnicode(uint8_t(bytes[at])));
    } else if (c == U'\t') {
      // A tab fills at least one cell and continues to the next stop: "a\tb" puts a at column 0,
      // spaces at 1 to 7 and b at 8, nine columns in all.
      do put(U' ');
      while (col % kTabColumns != 0);
    } else if (c < 0x20 || c == 0x7F) {
      put(screen::Cp437ToUnicode(uint8_t(c)));
    } else {
      put(c);
    }
  }
  if (columns) *columns = col;
  return out;
}

// ---- TextViewer ----

TextViewer::TextViewer(const Rect& bounds, ui::ScrollBar* h, ui::ScrollBar* v,
                       std::unique_ptr<LineSource> source)
    : Scroller(bounds, h, v), source_(std::move(source)) {
  growMode = ui::gfGrowHiX | ui::gfGrowHiY;
  // The width starts at zero and grows as lines are drawn or appended.
  limit = {0, 0};
  UpdateBar();
}

int TextViewer::BarValueOf(uint64_t pos) {
  uint64_t end = source_->End();
  if (end <= kBarUnits) return int(pos);
  // Positions are line numbers for lines in memory and byte offsets for a file; either is scaled
  // to at most 2^20 units by a 128-bit product.
  return int((unsigned __int128)pos * kBarUnits / end);
}

uint64_t TextViewer::MaxTop() {
  if (max_top_known_) return max_top_;
  // Walks back from the last line by one screen less a line. For example, 100 lines in a 10-row
  // view give Prev(100) = 99 and then nine more steps to 90. With no lines, the result stays 0.
  uint64_t p = 0;
  if (source_->End() > 0) {
    p = source_->Prev(source_->End());
    for (int i = 1; i < size.y && p > 0; ++i) p = source_->Prev(p);
  }
  max_top_ = p;
  // The cached value holds until ChangeBounds or AppendLine clears the flag.
  max_top_known_ = true;
  return p;
}

void TextViewer::UpdateBar() {
  syncing_ = true;
  if (vScrollBar) {
    // A page of lines has no fixed byte size, so file sources get a fixed page step of
    // kFilePageUnits bar units, which BarMoved recognises and turns into a page of lines.
    int pg = source_->Numbered() ? std::max(1, size.y - 1) : kFilePageUnits;
    vScrollBar->SetParams(BarValueOf(top_), 0, BarValueOf(MaxTop()), pg, 1);
    bar_value_ = vScrollBar->value;
  }
  if (hScrollBar)
    hScrollBar->SetParams(delta.x, 0, std::max(0, limit.x - size.x), std::max(1, size.x - 1), 1);
  syncing_ = false;
}

void TextViewer::ScrollLines(int64_t lines) {
  if (lines > 0) {
    uint64_t max_top = MaxTop();
    // Forward steps stop at MaxTop so the last screen stays full, and the min keeps top_ there.
    for (; lines > 0 && top_ < max_top; --lines) top_ = source_->Next(top_);
    top_ = std::min(top_, max_top);
  } else {
    for (; lines < 0 && top_ > 0; ++lines) top_ = source_->Prev(top_);
  }
  UpdateBar();
  DrawView();
}

void TextViewer::ScrollHome() {
  top_ = 0;
  UpdateBar();
  DrawView();
}

void TextViewer::ScrollEnd() {
  top_ = MaxTop();
  UpdateBar();
  DrawView();
}

void TextViewer::ScrollToPosition(uint64_t pos) {
  uint64_t end = source_->End();
  // A position at or past the end shows the last line; any other position is moved back to the
  // start of its line.
  uint64_t start = pos >= end ? (end > 0 ? source_->Prev(end) : 0) : source_->LineStart(pos);
  top_ = std::min(start, MaxTop());
  UpdateBar();
  DrawView();
}

void TextViewer::BarMoved() {
  int v = vScrollBar->value;
  int d = v - bar_value_;
  if (d == 0) return;
  if (source_->Numbered()) {
    // For numbered sources, the bar value is taken as the line number itself.
    ScrollToPosition(uint64_t(v));
  } else if (d == 1 || d == -1) {
    ScrollLines(d);
  } else if (d == vScrollBar->pgStep || d == -vScrollBar->pgStep) {
    ScrollLines(d > 0 ? size.y - 1 : -(size.y - 1));
  } else if (v <= vScrollBar->minVal) {
    ScrollHome();
  } else if (v >= vScrollBar->maxVal) {
    ScrollEnd();
  } else {
    uint64_t end = source_->End();
    // Other bar values are scaled back to a byte offset, and the view is shown from the start of
    // that offset's line.
    uint64_t pos =
        end <= kBarUnits ? uint64_t(v) : uint64_t((unsigned __int128)v * end / kBarUnits);
    ScrollToPosition(pos);
  }
}

void TextViewer::AppendLine(std::string line) {
  auto* lines = dynamic_cast<MemoryLines*>(source_.get());
  if (!lines) return;
  // A view showing the last screen keeps following new lines; a view scrolled up stays where it
  // is.
  bool following = top_ >= MaxTop();
  int width = 0;
  // The column count is large enough to cover the whole line; only its width is wanted here.
  DisplayCells(line, 0, 1 << 20, &width);
  lines->lines.push_back(std::move(line));
  // The new line moves the last screen, so MaxTop must be worked out again.
  max_top_known_ = false;
  limit.x = std::max(limit.x, width);
  if (following) top_ = MaxTop();
  UpdateBar();
  DrawView();
}

void TextViewer::Draw() {
  uint8_t color = MapColor(1);
  uint64_t pos = top_;
  const uint64_t end = source_->End();
  int widest = limit.x;
  for (int y = 0; y < size.y; ++y) {
    ui::DrawBuffer b(size.x);
    b.MoveChar(0, U' ', color, size.x);
    if (pos < end) {
      // Enough bytes for the columns shown: four per character, eight per tab at most.
      size_t want = size_t(delta.x + size.x) * 8 + 8;
      bool complete = false;
      std::string text = source_->Text(pos, want, &complete);
      int columns = 0;
      std::u32string cells = DisplayCells(text, delta.x, size.x, &columns);
      for (size_t i = 0; i < cells.size(); ++i) b.PutChar(int(i), cells[i]);
      if (has_match_ && pos == match_line_ && match_end_ > 0) {
        const int from = std::max(0, match_begin_ - delta.x);
        const int to = std::min(size.x, match_end_ - delta.x);
        for (int x = from; x < to; ++x) b.PutAttribute(x, MapColor(2));
      }
      // A line not read to its end is wider than what was decoded of it.
      widest = std::max(widest, complete ? columns : columns + 1);
      // pos follows the lines drawn; once it reaches the end, the remaining rows stay blank.
      pos = source_->Next(pos);
    }
    WriteLine(0, y, size.x, 1, b);
  }
  // The bars are updated only when the width changed, so plain redraws leave them alone.
  if (widest != limit.x) {
    limit.x = widest;
    UpdateBar();
  }
}

void TextViewer::MeasureShownLines() {
  // Drawing decodes only as much of a line as the columns shown need, so the width known
  // grows as the view moves right; End needs the whole width of the lines on the screen.
  constexpr size_t kScanBytes = size_t(1) << 20;
  uint64_t pos = top_;
  const uint64_t end = source_->End();
  int widest = limit.x;
  for (int y = 0; y < size.y && pos < end; ++y) {
    bool complete = false;
    std::string text = source_->Text(pos, kScanBytes, &complete);
    int columns = 0;
    DisplayCells(text, 0, 0, &columns);
    // Lines longer than 1 MiB still count one extra column, as in Draw.
    widest = std::max(widest, complete ? columns : columns + 1);
    pos = source_->Next(pos);
  }
  if (widest != limit.x) {
    limit.x = widest;
    UpdateBar();
  }
}

void TextViewer::ChangeBounds(const Rect& bounds) {
  View::ChangeBounds(bounds);
  // A new height changes the last screen, so the cached MaxTop is dropped before top_ is clamped.
  max_top_known_ = false;
  top_ = std::min(top_, MaxTop());
  delta.x = std::clamp(delta.x, 0, std::max(0, limit.x - size.x));
  UpdateBar();
  DrawView();
}

void TextViewer::SetState(uint16_t flag, bool enable) {
  Scroller::SetState(flag, enable);
  // The bars are set again whenever the view is exposed.
  if ((flag & ui::sfExposed) && enable) UpdateBar();
}

// Only cmValid depends on loaded_; every other command is valid.
bool TextViewer::Valid(uint16_t command) { return command != ui::cmValid || loaded_; }

void TextViewer::Find() {
  // Searching needs a file, so a viewer on lines in memory ignores Find.
  if (!dynamic_cast<FileLines*>(source_.get())) return;
  if (!RunFindDialog(&find_, false)) return;
  find_asked_ = true;
  RunSearch(find_.forward);
}

void TextViewer::FindAgain(bool reverse) {
  if (!dynamic_cast<FileLines*>(source_.get())) return;
  if (!find_asked_) {
    Find();
    return;
  }
  RunSearch(find_.forward != reverse);
}

void TextViewer::RunSearch(bool forward) {
  auto* lines = dynamic_cast<FileLines*>(source_.get());
  std::string pattern;
  if (!lines || !FindPattern(find_, &pattern)) return;
  // From the match shown, else from the top line: forward, the matches after it; backward,
  // those before it.
  uint64_t from = has_match_ ? (forward ? match_ + 1 : match_) : top_;
  FindRequest request = find_;
  request.forward = forward;
  uint64_t at = 0;
  if (app::RunFind(lines->Data().Name(), pattern, request, from, &at) == FindOutcome::kFound)
    ShowMatch(at, pattern.size());
  DrawView();
}

void TextViewer::ShowMatch(uint64_t offset, size_t length) {
  // Columns are measured from the line's start; a line longer than this before the match is
  // shown from its start, the match unmarked.
  constexpr uint64_t kMeasureBytes = uint64_t(1) << 20;
  has_match_ = true;
  match_ = offset;
  match_line_ = source_->LineStart(offset);
  match_begin_ = match_end_ = 0;
  // The columns before the match are measured only when the match lies within 1 MiB of its line's
  // start. Otherwise match_end_ stays 0 and Draw marks nothing.
  if (offset - match_line_ <= kMeasureBytes) {
    bool complete = false;
    const std::string text =
        source_->Text(match_line_, size_t(offset - match_line_) + length, &complete);
    // The match's start column is the width of the bytes before it, and its end column the width
    // through its last byte. In "\tab", a match of "a" starts at column 8 and ends at 9.
    DisplayCells(std::string_view(text).substr(0, size_t(offset - match_line_)), 0, 0,
                 &match_begin_);
    DisplayCells(text, 0, 0, &match_end_);
    // The known width is raised past the match so the horizontal scroll can reach it.
    limit.x = std::max(limit.x, match_end_ + 1);
  }
  // The match's line in view: where it is when already shown, else at the top.
  uint64_t last_shown = top_;
  // Finds the start of the last line shown by walking forward from top_.
  for (int i = 1; i < size.y && last_shown < source_->End(); ++i)
    last_shown = source_->Next(last_shown);
  if (match_line_ < top_ || match_line_ > last_shown) top_ = std::min(match_line_, MaxTop());
  if (match_end_ > 0 && (match_begin_ < delta.x || match_end_ > delta.x + size.x))
    delta.x = std::clamp(match_begin_ - size.x / 4, 0, std::max(0, limit.x - size.x));
  UpdateBar();
  DrawView();
}

void TextViewer::HandleEvent(Event& e) {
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
  // These keys are taken only for file sources; a viewer on lines in memory passes them on.
  if (e.what == ui::evKeyDown && (state & ui::sfFocused) &&
      dynamic_cast<FileLines*>(source_.get())) {
    // The same commands by their keys where no status line sends them, and "n" and "N".
    uint16_t command = 0;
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
    int page = std::max(1, size.y - 1);
    // hmax is the farthest right the view can scroll for the width known so far.
    int hmax = std::max(0, limit.x - size.x);
    int x = delta.x;
    switch (e.keyDown.keyCode) {
      case kbUp:
        ScrollLines(-1);
        break;
      case kbDown:
        ScrollLines(1);
        break;
      case kbPgUp:
        ScrollLines(-page);
        break;
      case kbPgDn:
        ScrollLines(page);
        break;
      case kbCtrlPgUp:
      case kbCtrlHome:
        ScrollHome();
        break;
      case kbCtrlPgDn:
      case kbCtrlEnd:
        ScrollEnd();
        break;
      case kbLeft:
        x -= 1;
        break;
      case kbRight:
        x += 1;
        break;
      case kbCtrlLeft:
        // Ctrl+Left and Ctrl+Right move by the view's width less one column.
        x -= std::max(1, size.x - 1);
        break;
      case kbCtrlRight:
        x += std::max(1, size.x - 1);
        break;
      case kbHome:
        x = 0;
        break;
      case kbEnd:
        // End first measures the shown lines in full, since drawing may have decoded only part of
        // them, and then raises hmax to the new width.
        MeasureShownLines();
        hmax = x = std::max(0, limit.x - size.x);
        break;
      default:
        Scroller::HandleEvent(e);
        return;
    }
    x = std::clamp(x, 0, hmax);
    if (x != delta.x) {
      delta.x = x;
      UpdateBar();
      DrawView();
    }
    ClearEvent(e);
    return;
  }
  if (e.what == ui::evMouseWheel) {
    ScrollLines(int64_t(e.mouse.wheel) * 3);
    ClearEvent(e);
    return;
  }
  if (e.what == ui::evBroadcast && e.message.command == ui::cmScrollBarChanged) {
    // Bar changes made by UpdateBar are ignored.
    if (syncing_) return;
    if (e.message.infoPtr && e.message.infoPtr == vScrollBar) {
      BarMoved();
      return;
    }
    if (e.message.infoPtr && e.message.infoPtr == hScrollBar) {
      // The horizontal bar's value is the column offset itself.
      delta.x = hScrollBar->value;
      DrawView();
      return;
    }
  }
  Scroller::HandleEvent(e);
}

// ---- TextViewerWindow ----

TextViewerWindow::TextViewerWindow(const Rect& bounds, std::string title,
                                   std::unique_ptr<LineSource> source)
    : Window(bounds, std::move(title), ui::wnNoNumber) {
  options |= ui::ofTileable;
  // The vertical bar takes the right frame column; the horizontal bar takes the bottom frame row,
  // two columns in from each corner.
  auto* v = Add(std::make_unique<ui::ScrollBar>(Rect(size.x - 1, 1, size.x, size.y - 1)));
  auto* h = Add(std::make_unique<ui::ScrollBar>(Rect(2, size.y - 1, size.x - 2, size.y)));
  Rect inside = GetExtent();
  inside.Grow(-1, -1);
  viewer_ = Add(std::make_unique<TextViewer>(inside, h, v, std::move(source)));
  viewer_->Select();
  // Only file viewers get the text viewer's help context.
  if (dynamic_cast<FileLines*>(&viewer_->Source())) helpCtx = viewer_->helpCtx = hcTextViewer;
}

void TextViewerWindow::HandleEvent(Event& e) {
  // Esc closes a file's viewer, as a key or as the Cancel a status line makes of it.
  const bool esc = (e.what == ui::evKeyDown && e.keyDown.keyCode == kbEsc) ||
                   (e.what == ui::evCommand && e.message.command == ui::cmCancel);
  // Esc closes only a file's viewer; for lines in memory, it goes on to the window's own handling.
  if (esc && dynamic_cast<FileLines*>(&viewer_->Source())) {
    ClearEvent(e);
    Close();
    return;
  }
  Window::HandleEvent(e);
}

TextViewerWindow* OpenTextViewer(ui::Desktop& desktop, std::string_view dos_path, ui::Point size) {
  FileData data;
  IoResult error = IoResult::kOk;
  // A file that cannot be opened is reported, and no window is made.
  if (!data.Open(dos_path, &error)) {
    ui::MessageBox(ProgramStrings().Get(kCannotOpenFileText) + std::string(dos_path) + ".",
                   ui::mfError | ui::mfOKButton);
    return nullptr;
  }
  Rect bounds = desktop.GetExtent();
  // A size with both sides positive gives a centred window of that size; otherwise the window
  // fills the desktop.
  if (size.x > 0 && size.y > 0) {
    const int x = std::max(0, (bounds.Width() - size.x) / 2);
    const int y = std::max(0, (bounds.Height() - size.y) / 2);
    bounds = Rect(x, y, x + size.x, y + size.y);
  }
  auto window = std::make_unique<TextViewerWindow>(bounds, std::string(dos_path),
                                                   std::make_unique<FileLines>(std::move(data)));
  ui::Program* app = ui::Program::application;
  // Without an application, the window is dropped and nothing is shown.
  if (!app) return nullptr;
  return static_cast<TextViewerWindow*>(app->InsertWindow(std::move(window)));
}

}  // namespace qv::app
