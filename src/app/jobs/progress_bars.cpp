/*
 * Draws progress as views that listen for broadcasts. HandleEvent picks the bar's three command
 * codes out of each broadcast and updates total or reached, and SetReached schedules a redraw.
 * Percent turns reached and total into a rounded percentage, Cells turns that into filled cells,
 * and each Draw lays out its own scale and fills it from the left. Store and LoadBarFields write
 * and read total and reached after the view's fields, and RegisterProgressBars ties each stored
 * class to a loader.
 */
#include "app/jobs/progress_bars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "framework/screen/cell_buffer.h"
#include "framework/ui/msgbox.h"
#include "framework/ui/view_stream.h"

namespace qv::app {

using ui::DrawBuffer;
using ui::Event;
using ui::Rect;

namespace {

// Code page 437 characters of the bars.
const char32_t kLine = screen::Cp437ToUnicode(0xC4);
const char32_t kLeftTee = screen::Cp437ToUnicode(0xC3);
const char32_t kRightTee = screen::Cp437ToUnicode(0xB4);
const char32_t kCross = screen::Cp437ToUnicode(0xC5);
const char32_t kUpTee = screen::Cp437ToUnicode(0xC1);
const char32_t kDownTee = screen::Cp437ToUnicode(0xC2);
const char32_t kFullBlock = screen::Cp437ToUnicode(0xDB);
const char32_t kLightShade = screen::Cp437ToUnicode(0xB0);

constexpr uint8_t kScaleColor = 7;
constexpr uint8_t kOverallColor = 2;

// Saturates instead of wrapping: INT32_MAX plus 5 gives INT32_MAX.
int32_t ClampToInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// The filled cells of a bar of width w: the cells of the percent, within 0 and w.
int FilledCells(int w, int32_t percent) {
  // A reached past the total gives more than 100 percent: with w 31 and 150 percent, Cells gives
  // 47, which is cut to 31. The max keeps the upper bound from falling below the lower one when w
  // is negative.
  return int(std::clamp<int64_t>(ProgressBar::Cells(w, percent), 0, std::max(w, 0)));
}

template <class T>
std::unique_ptr<stream::Streamable> LoadBar(stream::ObjectStream& s) {
  // The bounds and the total are placeholders that LoadBarFields overwrites. The command codes are
  // not stored, so T's constructor supplies them, and the type code decides which codes a loaded
  // bar listens to.
  auto bar = std::make_unique<T>(Rect(0, 0, 1, 1), 0);
  if (!ProgressBar::LoadBarFields(s, *bar)) return nullptr;
  return bar;
}

}  // namespace

Event BroadcastEvent(uint16_t command, const EventInfo& info) {
  Event e = Event::Broadcast(command);
  switch (info.kind) {
    case EventInfo::Kind::kObject:
      // The message field is not const, hence the cast; a bar ignores any broadcast whose infoPtr
      // is set.
      e.message.infoPtr = const_cast<void*>(info.object);
      break;
    case EventInfo::Kind::kNumber:
      e.message.infoLong = info.number;
      break;
    case EventInfo::Kind::kNone:
      break;
  }
  return e;
}

// ---- ProgressBar ----

ProgressBar::ProgressBar(const Rect& bounds, int32_t total) : ProgressBar(bounds, total, kCodes) {}

ProgressBar::ProgressBar(const Rect& bounds, int32_t t, BarCodes codes)
    : View(bounds), total(t), codes_(codes) {
  // Broadcasts are what drive the bar, so they are added to the view's event mask.
  eventMask |= ui::evBroadcast;
}

void ProgressBar::SetReached(int32_t value) {
  reached = value;
  // A job moves its bars block by block; the screen shows them a few times a second.
  DrawSoon();
}

void ProgressBar::HandleEvent(Event& e) {
  View::HandleEvent(e);
  // A broadcast that carries an address (the rebuild sends the statistics record with the
  // file code) holds no number for a bar.
  if (e.what != ui::evBroadcast || e.message.infoPtr) return;
  int32_t value = e.message.infoLong;
  uint16_t command = e.message.command;
  if (command == codes_.setValue) {
    SetReached(value);
  } else if (command == codes_.setTotal) {
    total = value;
    SetReached(0);
  } else if (command == codes_.add) {
    // A sum past the 32-bit range stays at its end rather than wrapping to the other.
    SetReached(ClampToInt32(int64_t(reached) + value));
  }
}

int32_t ProgressBar::Percent() const {
  // A zero total would divide by zero. Otherwise 2 of 3 gives 66.67, rounded to 67, and 1 of 3
  // gives 33.
  if (total == 0) return 0;
  return ClampToInt32(std::llround(double(reached) * 100.0 / double(total)));
}

int64_t ProgressBar::Cells(int width, int32_t percent) {
  // Rounds half away from zero: width 31 at 50 percent is 15.5 cells, which gives 16.
  return std::llround(double(width) * double(percent) / 100.0);
}

void ProgressBar::DrawBlank(uint8_t color) {
  DrawBuffer b(size.x);
  b.MoveChar(0, U' ', MapColor(color), size.x);
  WriteLine(0, 0, size.x, size.y, b);
}

void ProgressBar::Draw() {
  const int w = size.x;
  DrawBlank(kScaleColor);
  if (reached < 0) return;
  const uint8_t attr = MapColor(kScaleColor);
  DrawBuffer row(w);
  row.MoveChar(0, kLine, attr, w);
  row.PutChar(0, kLeftTee);
  row.PutChar(w - 1, kRightTee);
  row.PutChar(w / 2, kCross);
  // Ticks go at each tenth when the inner width divides by 10, else at the quarters. w 31 gives m
  // 3 and ticks at 3, 6, 9, 12, 18, 21, 24 and 27, with the cross at 15 where the fifth tick would
  // be. w 9 gives ticks at 2 and 6 around the cross at 4.
  if (w > 1 && (w - 1) % 10 == 0) {
    int m = (w - 1) / 10;
    for (int k : {1, 2, 3, 4, 6, 7, 8, 9}) row.PutChar(k * m, kUpTee);
  } else if (w > 1 && (w - 1) % 4 == 0) {
    int q = (w - 1) / 4;
    row.PutChar(q, kUpTee);
    row.PutChar(3 * q, kUpTee);
  }
  // Full blocks overwrite the scale from the left over the filled cells.
  row.MoveChar(0, kFullBlock, 0, FilledCells(w, Percent()));
  WriteLine(0, 0, w, 1, row);
  if (size.y < 2) return;
  DrawBuffer labels(w);
  labels.MoveChar(0, U' ', attr, w);
  labels.MoveStr(0, "0", attr);
  labels.MoveStr(w / 2, "50", attr);
  labels.MoveStr(w - 3, "100", attr);
  WriteLine(0, 1, w, 1, labels);
}

void ProgressBar::Store(stream::ObjectStream& s) const {
  View::Store(s);
  s.WriteLongint(total);
  s.WriteLongint(reached);
}

bool ProgressBar::LoadBarFields(stream::ObjectStream& s, ProgressBar& bar) {
  if (!ui::LoadViewFields(s, bar)) return false;
  bar.total = s.ReadLongint();
  bar.reached = s.ReadLongint();
  // Total and reached are read in the order Store wrote them, and the stream's state tells whether
  // every read succeeded.
  return s.ok();
}

// ---- OverallProgressBar ----

int OverallProgressBar::FillOrInvalid() const {
  int64_t f = std::min<int64_t>(Cells(size.x, Percent()), size.x);
  // Unlike FilledCells this has no lower clamp: a negative count, or one above kMaxFill, gives -1.
  // With w 41 and 50 of 100, Percent is 50 and the fill of 20.5 rounds to 21.
  return f < 0 || f > kMaxFill ? -1 : int(f);
}

std::string OverallProgressBar::InvalidText() const {
  char text[120];
  // The last figure is the fill before the validity test, so the box shows the value that failed.
  std::snprintf(text, sizeof text, "Backup percent invalid CV=%d, MV=%d, PD=%d, FS=%lld",
                int(reached), int(total), int(Percent()),
                static_cast<long long>(std::min<int64_t>(Cells(size.x, Percent()), size.x)));
  return text;
}

void OverallProgressBar::SetReached(int32_t value) {
  reached = value;
  // The box is shown when the value arrives, not from Draw: a modal box redraws the screen,
  // and a box raised by drawing would raise itself again.
  if (reached >= 0 && FillOrInvalid() < 0)
    ui::MessageBox(InvalidText(), ui::mfError | ui::mfOKButton);
  DrawSoon();
}

void OverallProgressBar::Draw() {
  const int w = size.x;
  DrawBlank(kOverallColor);
  if (reached < 0) return;
  const int f = FillOrInvalid();
  // A fill that FillOrInvalid rejects draws nothing past the blank rows; SetReached has already
  // raised the box for it.
  if (f < 0) return;
  const uint8_t attr = MapColor(kOverallColor);

  DrawBuffer bar(w);
  // Shaded cells go across the whole width first, then full blocks cover the first f of them.
  bar.MoveChar(0, kLightShade, attr, w);
  bar.MoveChar(0, kFullBlock, 0, f);
  WriteLine(0, 0, w, 1, bar);
  if (size.y < 2) return;

  DrawBuffer scale(w);
  scale.MoveChar(0, kLine, attr, w);
  scale.PutChar(0, kLeftTee);
  scale.PutChar(w - 1, kRightTee);
  scale.PutChar(w / 2, kDownTee);
  DrawBuffer labels(w);
  labels.MoveChar(0, U' ', attr, w);
  labels.MoveStr(0, "0", attr);
  labels.MoveStr(w - 3, "100%", attr);
  if (w > 1 && (w - 1) % 10 == 0) {
    int m = (w - 1) / 10;
    for (int k = 1; k <= 9; ++k) {
      scale.PutChar(k * m, kDownTee);
      // Each label starts one column left of its tick: w 41 gives m 4, the tee at column 4 and
      // "10" in columns 3 and 4.
      labels.MoveStr(k * m - 1, std::to_string(10 * k), attr);
    }
  } else if (w > 1 && (w - 1) % 4 == 0) {
    int q = (w - 1) / 4;
    for (int k = 1; k <= 3; ++k) {
      scale.PutChar(k * q, kDownTee);
      labels.MoveStr(k * q - 1, std::to_string(25 * k), attr);
    }
  }
  WriteLine(0, 1, w, 1, scale);
  // The labels need a third row, so a two-row bar shows only the bar and the scale.
  if (size.y >= 3) WriteLine(0, 2, w, 1, labels);
}

// ---- PercentText ----

void PercentText::Draw() {
  DrawBlank(kOverallColor);
  char text[16];
  // %3d pads to three columns, so 7 percent gives "  7%".
  std::snprintf(text, sizeof text, "%3d%%", int(Percent()));
  DrawBuffer b(size.x);
  b.MoveChar(0, U' ', MapColor(kOverallColor), size.x);
  b.MoveStr(0, text, MapColor(kOverallColor));
  WriteLine(0, 0, size.x, 1, b);
}

// ---- SeparatorLine ----

void SeparatorLine::Draw() {
  const uint8_t attr = MapColor(kOverallColor);
  DrawBuffer blank(size.x);
  blank.MoveChar(0, U' ', attr, size.x);
  WriteLine(0, 0, size.x, size.y, blank);
  DrawBuffer line(size.x);
  line.MoveChar(0, kLine, attr, size.x);
  WriteLine(0, 0, size.x, 1, line);
}

bool RegisterProgressBars(stream::TypeRegistry& registry) {
  // Every registration is attempted even after one fails; the result is true only when each one
  // was new.
  bool all = true;
  all &= registry.Register(kCodeFileProgressBar, typeid(FileProgressBar), "FileProgressBar",
                           LoadBar<FileProgressBar>);
  all &= registry.Register(kCodeVolumeProgressBar, typeid(VolumeProgressBar), "VolumeProgressBar",
                           LoadBar<VolumeProgressBar>);
  all &= registry.Register(kCodeOverallProgressBar, typeid(OverallProgressBar),
                           "OverallProgressBar", LoadBar<OverallProgressBar>);
  all &=
      registry.Register(kCodePercentText, typeid(PercentText), "PercentText", LoadBar<PercentText>);
  all &= registry.Register(kCodeSeparatorLine, typeid(SeparatorLine), "SeparatorLine",
                           [](stream::ObjectStream& s) -> std::unique_ptr<stream::Streamable> {
                             // A lambda is used because SeparatorLine's constructor takes no
                             // total, and the class stores nothing beyond the view's fields.
                             auto line = std::make_unique<SeparatorLine>(Rect(0, 0, 1, 1));
                             if (!ui::LoadViewFields(s, *line)) return nullptr;
                             return line;
                           });
  return all;
}

}  // namespace qv::app
