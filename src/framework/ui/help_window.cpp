/*
 * Shows one help topic in a scrolling viewer and runs it in a modal window. HelpViewer splits the
 * topic's text into lines by byte offset, counts code points for its scroll width, and highlights
 * cross-references: Tab and Shift-Tab move between them, Enter or a double click follows one, and
 * a back stack brings back the earlier topic with its scroll and selection. HelpWindow adds the
 * scroll bars and ends on Esc or close. ShowHelpWindow uses a shared flag so that only one help
 * window runs at a time.
 */
#include "framework/ui/help_window.h"

#include <algorithm>

#include "framework/ui/program.h"
#include "framework/ui/ui_state.h"
#include "host/national_case.h"

namespace qv::ui {
namespace {

// Help window entries (application 128-135) for frame, icons and scroll bars; the viewer
// takes text, keyword and selected keyword.
constexpr char kHelpWindowPalette[] = "\x80\x81\x82\x83\x84\x85\x86\x87";
constexpr char kHelpViewerPalette[] = "\x06\x07\x08";

// The column of a byte offset within a line.
int ColumnOf(std::string_view line, size_t bytes) {
  // bytes is clamped to the line's length before its width is taken.
  return TextWidth(line.substr(0, std::min(bytes, line.size())));
}

}  // namespace

HelpViewer::HelpViewer(const Rect& r, ScrollBar* h, ScrollBar* v, const HelpFile& file,
                       uint16_t context)
    : Scroller(r, h, v), file_(file) {
  options |= ofSelectable | ofFirstClick;
  eventMask |= evMouseWheel | evBroadcast;
  growMode = gfGrowHiX | gfGrowHiY;
  missing_.title = "No help";
  missing_.text = "No help is available for this item.";
  SwitchToTopic(context, false);
}

Palette HelpViewer::GetPalette() const { return Palette(kHelpViewerPalette, 3); }

void HelpViewer::SwitchToTopic(uint16_t context, bool remember) {
  // Only a topic already shown is pushed, with its context, scroll position and selected
  // reference.
  if (remember && topic_) back_.push_back({context_, delta, selected_});
  context_ = context;
  topic_ = file_.Find(context);
  // A context that is not found shows missing_, which records the context that was asked for.
  if (!topic_) {
    missing_.context = context;
    topic_ = &missing_;
  }
  // Byte offset of each line's first byte: "ab\ncd" gives {0, 3}; a trailing newline adds an empty
  // last line.
  line_starts_.clear();
  line_starts_.push_back(0);
  int width = 0, col = 0;
  const std::string& t = topic_->text;
  size_t pos = 0;
  while (pos < t.size()) {
    if (t[pos] == '\n') {
      width = std::max(width, col);
      col = 0;
      ++pos;
      line_starts_.push_back(pos);
      continue;
    }
    // The width counts decoded code points, one column each; DecodeUtf8 advances pos.
    DecodeUtf8(t, pos);
    ++col;
  }
  width = std::max(width, col);
  selected_ = topic_->refs.empty() ? -1 : 0;
  delta = {0, 0};
  SetLimit(width, int(line_starts_.size()));
  ScrollTo(0, 0);
  if (Owner()) Owner()->DrawView();
}

bool HelpViewer::GoBack() {
  if (back_.empty()) return false;
  Visit v = back_.back();
  back_.pop_back();
  SwitchToTopic(v.context, false);
  // The saved selection is kept only if the topic still has that many references.
  if (v.selected < int(topic_->refs.size())) selected_ = v.selected;
  ScrollTo(v.delta.x, v.delta.y);
  if (Owner()) Owner()->DrawView();
  return true;
}

Point HelpViewer::RefPosition(int ref) const {
  uint32_t off = topic_->refs[size_t(ref)].offset;
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), size_t(off));
  int line = int(it - line_starts_.begin()) - 1;
  std::string_view text(topic_->text);
  size_t start = line_starts_[size_t(line)];
  return Point{ColumnOf(text.substr(start), off - start), line};
}

void HelpViewer::ScrollToRef(int ref) {
  if (ref < 0) return;
  Point p = RefPosition(ref);
  int len =
      TextWidth(std::string_view(topic_->text)
                    .substr(topic_->refs[size_t(ref)].offset, topic_->refs[size_t(ref)].length));
  int dx = delta.x, dy = delta.y;
  // Scrolls only as far as needed: with size.x 40, a reference at column 50 and 6 wide gives dx
  // 16.
  if (p.y < dy) dy = p.y;
  if (p.y >= dy + size.y) dy = p.y - size.y + 1;
  if (p.x < dx) dx = p.x;
  if (p.x + len > dx + size.x) dx = std::max(0, p.x + len - size.x);
  ScrollTo(dx, dy);
}

void HelpViewer::SelectRef(int step) {
  int n = int(topic_->refs.size());
  if (n == 0) return;
  // Wraps both ways and, with nothing selected, starts at the first or last: with n 3, selected 0
  // and step -1 gives 2.
  selected_ = selected_ < 0 ? (step > 0 ? 0 : n - 1) : ((selected_ + step) % n + n) % n;
  ScrollToRef(selected_);
  DrawView();
}

bool HelpViewer::FollowSelected() {
  if (selected_ < 0 || selected_ >= int(topic_->refs.size())) return false;
  SwitchToTopic(topic_->refs[size_t(selected_)].target);
  return true;
}

int HelpViewer::RefAt(Point tp) const {
  for (size_t i = 0; i < topic_->refs.size(); ++i) {
    Point p = RefPosition(int(i));
    int len = TextWidth(
        std::string_view(topic_->text).substr(topic_->refs[i].offset, topic_->refs[i].length));
    // A reference matches only on the line where it starts.
    if (p.y == tp.y && tp.x >= p.x && tp.x < p.x + len) return int(i);
  }
  return -1;
}

void HelpViewer::Draw() {
  uint8_t normal = MapColor(1), keyword = MapColor(2), selected = MapColor(3);
  std::string_view text(topic_->text);
  for (int y = 0; y < size.y; ++y) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', normal, size.x);
    int line = y + delta.y;
    if (line < int(line_starts_.size())) {
      size_t pos = line_starts_[size_t(line)];
      // The line ends before its newline, at the next line's start minus one.
      size_t end =
          line + 1 < int(line_starts_.size()) ? line_starts_[size_t(line) + 1] - 1 : text.size();
      // The references are few per topic: a linear look per character is cheap.
      int col = 0;
      while (pos < end) {
        size_t at = pos;
        // Decoding from text cut at end keeps a sequence from running past the line.
        char32_t ch = DecodeUtf8(text.substr(0, end), pos);
        uint8_t attr = normal;
        for (size_t r = 0; r < topic_->refs.size(); ++r) {
          const HelpCrossRef& ref = topic_->refs[r];
          if (at >= ref.offset && at < size_t(ref.offset) + ref.length) {
            attr = int(r) == selected_ ? selected : keyword;
            break;
          }
        }
        // Characters left of delta.x or past the width are counted but not drawn.
        int x = col - delta.x;
        if (x >= 0 && x < size.x) {
          b.PutChar(x, ch);
          b.PutAttribute(x, attr);
        }
        ++col;
      }
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

void HelpViewer::HandleEvent(Event& e) {
  if (e.what == evKeyDown) {
    uint16_t k = e.keyDown.keyCode;
    // Alt+Shift+F1 is treated as the back key.
    if (k == FunctionKey(1, kbAltShift)) k = kbBack;
    bool done = true;
    switch (k) {
      case kbTab:
        SelectRef(1);
        break;
      case kbShiftTab:
        SelectRef(-1);
        break;
      case kbEnter:
        FollowSelected();
        break;
      case kbBack:
        GoBack();
        break;
      case kbF1:
        break;  // help inside help: nothing more to open
      case kbUp:
        ScrollTo(delta.x, delta.y - 1);
        break;
      case kbDown:
        ScrollTo(delta.x, delta.y + 1);
        break;
      case kbLeft:
        ScrollTo(delta.x - 1, delta.y);
        break;
      case kbRight:
        ScrollTo(delta.x + 1, delta.y);
        break;
      case kbPgUp:
        ScrollTo(delta.x, delta.y - std::max(1, size.y - 1));
        break;
      case kbPgDn:
        ScrollTo(delta.x, delta.y + std::max(1, size.y - 1));
        break;
      case kbHome:
      case kbCtrlPgUp:
        ScrollTo(0, 0);
        break;
      case kbEnd:
      case kbCtrlPgDn:
        ScrollTo(0, limit.y - size.y);
        break;
      default:
        done = false;
    }
    if (done) {
      ClearEvent(e);
      return;
    }
  } else if (e.what == evMouseDown) {
    Point p = MakeLocal(e.mouse.where);
    // The click is turned into text coordinates; a click that hits no reference is swallowed too.
    int ref = RefAt({p.x + delta.x, p.y + delta.y});
    bool dbl = e.mouse.doubleClick;
    ClearEvent(e);
    if (ref >= 0) {
      selected_ = ref;
      DrawView();
      if (dbl) FollowSelected();
    }
    return;
  } else if (e.what == evCommand && e.message.command == cmHelp) {
    ClearEvent(e);
    return;
  }
  Scroller::HandleEvent(e);
}

HelpWindow::HelpWindow(const Rect& r, const HelpFile& file, uint16_t context)
    : Window(r, "Help", wnNoNumber) {
  options |= ofCentered;
  Rect in = Interior();
  // The vertical bar takes the column just right of the interior and the horizontal bar the row
  // below it; their grow modes keep them on those edges when the window is resized.
  auto* v = Add(std::make_unique<ScrollBar>(Rect(in.b.x, in.a.y, in.b.x + 1, in.b.y)));
  v->growMode = gfGrowLoX | gfGrowHiX | gfGrowHiY;
  auto* h = Add(std::make_unique<ScrollBar>(Rect(in.a.x + 1, in.b.y, in.b.x - 1, in.b.y + 1)));
  h->growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  viewer = Add(std::make_unique<HelpViewer>(in, h, v, file, context));
  viewer->Select();
}

Palette HelpWindow::GetPalette() const { return Palette(kHelpWindowPalette, 8); }

std::string HelpWindow::GetTitle(int maxSize) const {
  std::string t = "Help: " + viewer->Topic().title;
  // Titles wider than maxSize are cut to that width; a negative size gives an empty prefix.
  return TextWidth(t) > maxSize ? TextPrefix(t, std::max(0, maxSize)) : t;
}

void HelpWindow::HandleEvent(Event& e) {
  // F1 and the help command are swallowed here so that nothing below opens a second window.
  if ((e.what == evKeyDown && e.keyDown.keyCode == kbF1) ||
      (e.what == evCommand && e.message.command == cmHelp)) {
    ClearEvent(e);
    return;
  }
  Window::HandleEvent(e);
  // Window handles the event first; Esc, or close while modal, then ends the window with cmCancel.
  if (e.what == evKeyDown && e.keyDown.keyCode == kbEsc) {
    EndModal(cmCancel);
    ClearEvent(e);
  } else if (e.what == evCommand && e.message.command == cmClose && (state & sfModal)) {
    EndModal(cmCancel);
    ClearEvent(e);
  }
}

bool ShowHelpWindow(const HelpFile& file, uint16_t context) {
  Program* app = Program::application;
  // False, opening nothing, while a help window is already running or there is no application.
  if (FrameworkState().help_active || !app) return false;
  FrameworkState().help_active = true;
  Rect r(0, 0, 50, 18);
  if (app->desktop) {
    Point s = app->desktop->size;
    // Wide enough for a help line plus 4 columns and 18 rows high, both capped at the desktop's
    // size.
    r = Rect(0, 0, std::min(int(kHelpLineWidth) + 4, s.x), std::min(18, s.y));
  }
  HelpWindow w(r, file, context);
  Group* host = app->desktop ? static_cast<Group*>(app->desktop) : app;
  // ExecView inserts the window as a borrowed view and removes it afterwards, so the stack object
  // is never owned by the group; the flag is cleared once it returns.
  host->ExecView(&w);
  FrameworkState().help_active = false;
  return true;
}

bool HelpWindowActive() { return FrameworkState().help_active; }

}  // namespace qv::ui
