/*
 * Builds the desktop's gadgets. The clock and memory views format a figure into text_ and redraw
 * through Update only when that text changes, so a caller can poll them often and cheaply. The
 * banner gets its message either from the show-message broadcast or from SetMessage, and while
 * deferred it keeps only the newest message for one later redraw. The launch bar is a group of two
 * buttons over a patterned background, and it turns each button's command into the matching
 * open-and-run command when that command is enabled.
 */
#include "app/shell/gadgets.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/shell/commands.h"
#include "base/program_state.h"
#include "host/host.h"
#include "util/country_settings.h"
#include "util/text_routines.h"

namespace qv::app {

using namespace qv::ui;

namespace {

// Colours, as entries of the application's palette: 1 the desktop, 2 menu text.
constexpr char kGadgetPalette[] = "\x02";
constexpr char kBannerPalette[] = "\x01\x02";
constexpr uint16_t kBannerDefaultText = 7097;

// With no source, the local time is read from the system clock; localtime_r fills the caller's own
// tm rather than a shared one.
std::tm Now(const std::function<std::tm()>& source) {
  if (source) return source();
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string Two(int n) { return TwoDigits(n, true); }

// `text` centred in `width` columns (cut at the right when wider).
int CentredStart(const std::string& text, int width) {
  // Example: a 20-column text in 60 columns starts at column 20; a text wider than the width gives
  // a negative half, which is clamped to 0.
  return std::max(0, (width - TextWidth(text)) / 2);
}

}  // namespace

// ---- Clock ----------------------------------------------------------------------------

std::string ClockText(int hour, int minute, int second) {
  const char sep = CountrySettings.TimeSeparator;
  // Example with ':' as separator: 13:05:09 gives "13:05:09" on a 24-hour clock and "01:05:09p" on
  // a 12-hour clock.
  if (CountrySettings.Clock24) return Two(hour) + sep + Two(minute) + sep + Two(second);
  return Two(hour % 12) + sep + Two(minute) + sep + Two(second) + (hour < 12 ? "a" : "p");
}

ClockView::ClockView(const Rect& bounds, std::function<std::tm()> time_source)
    : View(bounds), time_source_(std::move(time_source)) {
  growMode = gfGrowLoX | gfGrowHiX;
  // An event mask of 0 means the clock receives no events. The text is computed here so the first
  // Draw already shows a time.
  eventMask = 0;
  std::tm t = Now(time_source_);
  text_ = ClockText(t.tm_hour, t.tm_min, t.tm_sec);
}

Palette ClockView::GetPalette() const { return Palette(kGadgetPalette, 1); }

void ClockView::Draw() {
  DrawBuffer b(size.x);
  uint8_t c = MapColor(1);
  b.MoveChar(0, U' ', c, size.x);
  // Right-aligned, one blank before the menu's right edge.
  int x = std::max(0, size.x - 1 - TextWidth(text_));
  b.MoveStr(x, text_, c, size.x - x);
  WriteLine(0, 0, size.x, size.y, b);
}

bool ClockView::Update() {
  std::tm t = Now(time_source_);
  std::string now = ClockText(t.tm_hour, t.tm_min, t.tm_sec);
  if (now == text_) return false;
  text_ = std::move(now);
  DrawView();
  return true;
}

// ---- Memory ---------------------------------------------------------------------------

std::string MemoryText(uint32_t bytes, int width) {
  const std::string prefix = "Mem ";
  auto fits = [&](const std::string& figure) {
    return int(prefix.size() + figure.size()) <= width;
  };
  // Plain bytes are only tried while the count fits a signed 32-bit figure; larger counts go
  // straight to kilobytes.
  if (bytes <= uint32_t(INT32_MAX)) {
    std::string figure = NumberText(int32_t(bytes));
    // A figure too long for its separators comes without them: kilobytes read better.
    bool grouped = bytes < 1000 || figure.find_first_not_of("0123456789") != std::string::npos;
    if (grouped && fits(figure)) return prefix + figure;
  }
  // Example with a comma separator and width 14: 123456 bytes fit as "Mem 123,456" (11 columns),
  // while 4000000000 bytes give "Mem 3,906,250K", exactly 14 columns.
  std::string k = NumberText(int32_t(bytes / 1024)) + "K";
  if (fits(k)) return prefix + k;
  return prefix + NumberText(int32_t(bytes / (1024 * 1024))) + "M";
}

MemoryView::MemoryView(const Rect& bounds, std::function<uint32_t()> memory_source)
    : View(bounds), memory_source_(std::move(memory_source)) {
  growMode = gfGrowAll;
  // text_ stays empty until the first Update, so until then Draw shows only blanks.
  eventMask = 0;
}

Palette MemoryView::GetPalette() const { return Palette(kGadgetPalette, 1); }

void MemoryView::Draw() {
  DrawBuffer b(size.x);
  uint8_t c = MapColor(1);
  b.MoveChar(0, U' ', c, size.x);
  int x = std::max(0, size.x - 1 - TextWidth(text_));
  b.MoveStr(x, text_, c, size.x - x);
  WriteLine(0, 0, size.x, size.y, b);
}

bool MemoryView::Update() {
  uint32_t bytes = memory_source_ ? memory_source_() : CurrentHost().MemAvailable();
  // The width is one column less than the view, matching the blank that Draw leaves at the right
  // edge.
  std::string now = MemoryText(bytes, size.x - 1);
  if (now == text_) return false;
  text_ = std::move(now);
  DrawView();
  return true;
}

// ---- Banner ---------------------------------------------------------------------------

BannerView::BannerView(const Rect& bounds) : View(bounds) {
  eventMask = evBroadcast;
  growMode = gfGrowHiX;
}

Rect BannerView::BoundsFor(const Rect& extent) {
  int top = extent.a.y + extent.Height() / 2;
  // Example: an extent from (0,0) to (80,23) gives top row 11 and bounds (10,11)-(70,13). The
  // right edge is kept at least at a.x + 11, so a desktop narrower than 21 columns still gets a
  // banner one column wide.
  return Rect(extent.a.x + 10, top, std::max(extent.a.x + 11, extent.b.x - 10), top + 2);
}

Palette BannerView::GetPalette() const { return Palette(kBannerPalette, 2); }

void BannerView::Draw() {
  // An empty message is drawn as program string kBannerDefaultText.
  std::string message = message_.empty() ? ProgramStrings().Get(kBannerDefaultText) : message_;
  const std::string rows[2] = {kTitle, message};
  // Each row is first filled with the pattern in colour 1. The text is then cut to leave room for
  // a blank on each side and centred in colour 2; a text of blanks only leaves the row as pure
  // pattern.
  for (int y = 0; y < std::min(size.y, 2); ++y) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U'\u2591', MapColor(1), size.x);
    std::string text = TextPrefix(rows[y], std::max(0, size.x - 2));
    if (!TrimBlanks(text).empty()) {
      int x = CentredStart(" " + text + " ", size.x);
      b.MoveStr(x, " " + text + " ", MapColor(2), size.x - x);
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

void BannerView::SetMessage(std::string text) {
  message_ = std::move(text);
  // While deferred, only the newest text is kept and marked pending, so many messages in a row
  // cost at most one later redraw.
  if (deferred_) {
    pending_ = true;
    return;
  }
  DrawView();
}

void BannerView::Defer(bool on) {
  deferred_ = on;
  // Turning the deferral off draws the message that arrived during it, if there was one.
  if (!on) DrawPending();
}

void BannerView::DrawPending() {
  if (!pending_) return;
  pending_ = false;
  DrawView();
}

void BannerView::HandleEvent(Event& e) {
  // The banner does not clear the event, so other views can receive the same broadcast. A null
  // text pointer sets the message to empty, which shows the default text.
  View::HandleEvent(e);
  if (e.what == evBroadcast && e.message.command == cm::kShowMessage) {
    const auto* text = static_cast<const std::string*>(e.message.infoPtr);
    SetMessage(text ? *text : std::string());
  }
}

// ---- Launch bar -----------------------------------------------------------------------

namespace {

// The launch bar's palette: entries 1-32 are the gray dialog's (so its buttons look as in
// a dialog), entry 33 the desktop's colour for the cells between the buttons.
const std::string& LaunchPalette() {
  static const std::string palette = [] {
    std::string p(GrayDialogPalette());
    p += '\x01';
    return p;
  }();
  return palette;
}

// The cells of the bar that no button covers show the desktop's pattern.
class LaunchBackground : public View {
 public:
  explicit LaunchBackground(const Rect& r) : View(r) {
    // The background grows with the bar's right and bottom edges, so it keeps covering the bar;
    // its event mask of 0 means it receives no events.
    growMode = gfGrowHiX | gfGrowHiY;
    eventMask = 0;
  }
  void Draw() override {
    DrawBuffer b(size.x);
    // Entry 33 is the one appended after the gray dialog's entries.
    b.MoveChar(0, U'\u2591', MapColor(33), size.x);
    WriteLine(0, 0, size.x, size.y, b);
  }
};

}  // namespace

LaunchBar::LaunchBar(const Rect& bounds) : Group(bounds) {
  // The background spans the bar's whole extent. The two buttons are 15 columns wide and two rows
  // high, placed side by side from column 1, row 1.
  Insert(std::make_unique<LaunchBackground>(GetExtent()));
  backupButton =
      Add(std::make_unique<Button>(Rect(1, 1, 16, 3), "~B~ackup", cm::kLaunchBackup, bfNormal));
  restoreButton =
      Add(std::make_unique<Button>(Rect(17, 1, 32, 3), "~R~estore", cm::kLaunchRestore, bfNormal));
  // The bar is made selectable so it can take the focus and receive keys.
  options |= ofSelectable;
  eventMask |= evBroadcast;
}

Palette LaunchBar::GetPalette() const { return Palette(LaunchPalette()); }

void LaunchBar::HandleEvent(Event& e) {
  Group::HandleEvent(e);
  // This part runs only when the event is still a key after the group's own handling and the bar
  // has the focus.
  if (e.what == evKeyDown && (state & sfFocused)) {
    // The bar is a row of buttons: Tab, Shift+Tab and the arrows go along it, Enter
    // presses the focused one as Space does.
    switch (e.keyDown.keyCode) {
      case kbTab:
      case kbRight:
      case kbDown:
        FocusNext(true);
        ClearEvent(e);
        return;
      case kbShiftTab:
      case kbLeft:
      case kbUp:
        FocusNext(false);
        ClearEvent(e);
        return;
      case kbEnter:
        // Enter presses the current button only if it is enabled, and only then is the key
        // cleared; on a disabled button the key is left as it came.
        if (auto* button = dynamic_cast<Button*>(Current());
            button && !(button->state & sfDisabled)) {
          ClearEvent(e);
          button->Press();
        }
        return;
      default:
        return;
    }
  }
  if (e.what != evCommand) return;
  uint16_t next = 0;
  if (e.message.command == cm::kLaunchBackup) next = cm::kOpenAndBackup;
  if (e.message.command == cm::kLaunchRestore) next = cm::kOpenAndRestore;
  if (next == 0) return;
  // The button's command is always cleared here. It is re-queued as the open-and-run command only
  // while that command is enabled; otherwise the press does nothing.
  ClearEvent(e);
  if (CommandEnabled(next)) PutEvent(Event::Command(next));
}

}  // namespace qv::app
