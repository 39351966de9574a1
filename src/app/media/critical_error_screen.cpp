#include "app/media/critical_error_screen.h"

#include <algorithm>
#include <utility>

#include "app/jobs/status_dialogs.h"
#include "framework/screen/keys.h"
#include "framework/ui/palette.h"

namespace qv {

bool ScreenCriticalErrorPrompt::Monochrome() {
  return program_.PaletteKind() == ui::AppPalette::kMonochrome;
}

int ScreenCriticalErrorPrompt::BottomRowWidth() { return program_.ScreenBuffer().Width(); }

void ScreenCriticalErrorPrompt::Show() {
  screen::CursorState cursor;  // hidden
  program_.Backend().Show(program_.ScreenBuffer(), cursor);
}

void ScreenCriticalErrorPrompt::SwapBottomRow(std::span<PromptCell> cells) {
  screen::CellBuffer& buffer = program_.ScreenBuffer();
  if (!swapped_) {
    // The job's status window says it waits while the question stands.
    waiting_ = std::make_unique<app::WaitingOnQuestion>();
    program_.Flush();  // the row borrowed is the one the user sees
  }
  const int row = buffer.Height() - 1;
  const size_t n = std::min(cells.size(), static_cast<size_t>(buffer.Width()));
  screen::Cell* line = buffer.Row(row);
  for (size_t i = 0; i < n; ++i) {
    screen::Cell screenCell = line[i];
    line[i] = screen::Cell{cells[i].ch, cells[i].attr};
    cells[i] = PromptCell{screenCell.ch, screenCell.attr};
  }
  swapped_ = !swapped_;
  if (swapped_) {
    Show();
    return;
  }
  // The row is back: show the program's own frame again, laid out anew if the terminal
  // changed size meanwhile.
  waiting_.reset();
  if (resized_width_ > 0) {
    program_.SetScreenSize(std::exchange(resized_width_, 0), std::exchange(resized_height_, 0));
  }
  program_.NoteDrawn();
  program_.Flush();
}

int ScreenCriticalErrorPrompt::ReadKey() {
  screen::Backend& backend = program_.Backend();
  for (;;) {
    screen::InputEvent in;
    if (!backend.Poll(in, 100)) {
      if (backend.Exhausted()) return -1;
      continue;
    }
    if (in.kind == screen::InputKind::kResize) {
      // The row the question stands on has moved: take the resize as a cancel.
      resized_width_ = in.width;
      resized_height_ = in.height;
      return kKeyEscape;
    }
    if (in.kind != screen::InputKind::kKey) continue;
    if (in.keyCode == kbEnter) return kKeyEnter;
    if (in.keyCode == kbEsc) return kKeyEscape;
    return in.keyCode == kKeyEnter || in.keyCode == kKeyEscape ? 0 : in.keyCode;
  }
}

}  // namespace qv
