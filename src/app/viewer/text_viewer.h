// The text viewer: a scrolling view of lines, a file's or lines given in memory (the log
// window). It reads only the lines it shows and those beside them, so a file of any size
// opens at once and scrolls without delay; lines of any length scroll sideways.
//
// Drawing never lets a file's bytes reach the terminal as they are: a tab advances to the
// next multiple of 8 columns, control characters show as their code page 437 glyphs, and
// bytes that are not UTF-8 show as the code page 437 characters they would be on DOS.
// Columns are counted by characters, never by bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/viewer/line_source.h"
#include "app/viewer/viewer_find.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace qv::ui {
class Desktop;
}

namespace qv::app {

// The string-list text shown before the name of a file that cannot be opened.
constexpr uint16_t kCannotOpenFileText = 7174;

// The cells of a line from column `first` on, at most `count` of them, as the viewer draws
// them; *columns gets the width of all of `bytes`.
std::u32string DisplayCells(std::string_view bytes, int first, int count, int* columns = nullptr);

class TextViewer : public ui::Scroller {
 public:
  // A viewer of `source` (never null).
  TextViewer(const ui::Rect& bounds, ui::ScrollBar* h, ui::ScrollBar* v,
             std::unique_ptr<LineSource> source);

  LineSource& Source() { return *source_; }
  // The position of the top line.
  uint64_t Top() const { return top_; }
  bool IsLoaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }

  // Appends a line to memory lines and extends the range; when the last line was in view,
  // the view follows the new one.
  void AppendLine(std::string line);
  // Scrolls by `lines` (negative: up), as far as there are lines.
  void ScrollLines(int64_t lines);
  // Scrolls to the first line, or so that the last line is at the bottom.
  void ScrollHome();
  void ScrollEnd();
  // The top line becomes the one that holds `pos`, kept within the scrolling range.
  void ScrollToPosition(uint64_t pos);

  // Find over a file's lines (nothing over lines in memory): the dialog, then the search;
  // a repeat searches again from the match shown in the direction asked (`reverse`: the
  // other way), or asks first when nothing was looked for yet. A match is shown in view and
  // highlighted.
  void Find();
  void FindAgain(bool reverse);
  bool HasMatch() const { return has_match_; }
  uint64_t MatchOffset() const { return match_; }

  void Draw() override;
  void HandleEvent(ui::Event& e) override;
  void ChangeBounds(const ui::Rect& bounds) override;
  void SetState(uint16_t flag, bool enable) override;
  bool Valid(uint16_t command) override;

 private:
  void RunSearch(bool forward);
  void ShowMatch(uint64_t offset, size_t length);
  // The top position at which the last line is at the bottom.
  uint64_t MaxTop();
  void UpdateBar();
  void BarMoved();
  int BarValueOf(uint64_t pos);
  // Widens the horizontal range to the whole of the lines shown (up to a megabyte each).
  void MeasureShownLines();

  std::unique_ptr<LineSource> source_;
  uint64_t top_ = 0;
  bool loaded_ = true;
  bool syncing_ = false;
  int bar_value_ = 0;
  uint64_t max_top_ = 0;
  bool max_top_known_ = false;
  FindRequest find_;
  bool find_asked_ = false;
  bool has_match_ = false;
  uint64_t match_ = 0;
  // The match's line and its columns there ([begin, end)); end 0 when not measured (a line
  // too long to measure up to the match).
  uint64_t match_line_ = 0;
  int match_begin_ = 0, match_end_ = 0;
};

class TextViewerWindow : public ui::Window {
 public:
  // A window titled `title` (no number) with both scroll bars on its frame and a viewer of
  // `source` filling its inside. A viewer of a file's lines closes on Esc and has the text
  // viewer's help context.
  TextViewerWindow(const ui::Rect& bounds, std::string title, std::unique_ptr<LineSource> source);
  TextViewer* Viewer() { return viewer_; }
  void HandleEvent(ui::Event& e) override;

 private:
  TextViewer* viewer_ = nullptr;
};

// Opens a text viewer window on a file (a DOS path) on the desktop: the size of the
// desktop, or `size` centred on it. When the file cannot be opened the user is told (text
// 7174, the name) and no window appears: nullptr.
TextViewerWindow* OpenTextViewer(ui::Desktop& desktop, std::string_view dos_path,
                                 ui::Point size = {0, 0});

}  // namespace qv::app
