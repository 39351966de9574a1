// Progress bars: small views driven entirely by broadcasts. Whoever does the work sends a
// broadcast that sets the value, sets the total or adds to the value; every bar that
// listens to that code updates and redraws itself at once. The bars have no palette of
// their own: their colours are entries of the owner's palette (a dialog's).
//
// A broadcast's number travels in the event's message.infoLong (BroadcastEvent builds
// such an event from the engine's EventInfo); an address travels in message.infoPtr and is
// never read as a number: a broadcast that carries an address moves no bar.
//
// Stored forms (after the type code): a bar is the view's stored fields, then Total and
// Reached (longint each); the separator line is the view's stored fields alone.
#pragma once

#include <cstdint>

#include "base/program_state.h"
#include "framework/stream/object_stream.h"
#include "framework/ui/view.h"

namespace qv::app {

// Type codes of the stored bars (the plain ProgressBar is never stored).
constexpr uint16_t kCodeFileProgressBar = stream::TypeCode('!', '"');
constexpr uint16_t kCodeVolumeProgressBar = stream::TypeCode('!', '#');
constexpr uint16_t kCodeOverallProgressBar = stream::TypeCode('!', '$');
constexpr uint16_t kCodePercentText = stream::TypeCode('!', '%');
constexpr uint16_t kCodeSeparatorLine = stream::TypeCode('!', '&');

// The three codes a bar listens to.
struct BarCodes {
  uint16_t setValue;
  uint16_t setTotal;
  uint16_t add;
};

// The event a broadcast of the engine becomes on the desktop: a number goes in infoLong,
// an address in infoPtr.
ui::Event BroadcastEvent(uint16_t command, const EventInfo& info);

// The plain bar (codes 191 / 192 / 193): a scale bar of two rows in colour 7 — a line with
// tees, a cross at the middle and ticks, filled with full blocks up to the percent reached,
// and under it the labels 0, 50 and 100.
class ProgressBar : public ui::View {
 public:
  static constexpr BarCodes kCodes{191, 192, 193};

  ProgressBar(const ui::Rect& bounds, int32_t total);

  int32_t total = 0;    // the value that means 100 %
  int32_t reached = 0;  // the value reached

  virtual void SetReached(int32_t value);
  void HandleEvent(ui::Event& e) override;
  void Draw() override;
  void Store(stream::ObjectStream& s) const override;

  // 0 when Total is 0, else Reached × 100 / Total rounded (half away from zero), within
  // the 32-bit range.
  int32_t Percent() const;
  // Cells of a width that a percent fills, rounded; not limited to the width.
  static int64_t Cells(int width, int32_t percent);

  // Reads Total and Reached after the view's fields.
  static bool LoadBarFields(stream::ObjectStream& s, ProgressBar& bar);

 protected:
  ProgressBar(const ui::Rect& bounds, int32_t total, BarCodes codes);
  // Rows of blanks in a colour over the whole view.
  void DrawBlank(uint8_t color);

 private:
  BarCodes codes_;
};

// Percent of the current file (the volume engine and the backup run).
class FileProgressBar : public ProgressBar {
 public:
  static constexpr BarCodes kCodes{cm::kFileProgress, cm::kFileProgressLimit, cm::kFileProgressAdd};
  FileProgressBar(const ui::Rect& bounds, int32_t total) : ProgressBar(bounds, total, kCodes) {}
};

// Percent of the volume in use, or blocks checked / pages scanned against their limit.
class VolumeProgressBar : public ProgressBar {
 public:
  static constexpr BarCodes kCodes{cm::kVolumeProgress, cm::kVolumeProgressLimit,
                                   cm::kVolumeProgressAdd};
  VolumeProgressBar(const ui::Rect& bounds, int32_t total) : ProgressBar(bounds, total, kCodes) {}
};

// The overall bar of backups and restores: three rows in colour 2 — shaded cells filled
// with full blocks, a line with downward tees at the ticks, and the labels under them.
class OverallProgressBar : public ProgressBar {
 public:
  static constexpr BarCodes kCodes{cm::kOverallProgress, cm::kOverallProgressLimit,
                                   cm::kOverallProgressAdd};
  // More filled cells than this is a value the bar cannot stand for.
  static constexpr int kMaxFill = 70;

  OverallProgressBar(const ui::Rect& bounds, int32_t total) : ProgressBar(bounds, total, kCodes) {}
  void SetReached(int32_t value) override;
  void Draw() override;
  // The filled cells when they can be drawn (0 to kMaxFill), else -1.
  int FillOrInvalid() const;
  // The text of the error box for a value the bar cannot draw.
  std::string InvalidText() const;
};

// The percent as text ("%3d%%") in colour 2.
class PercentText : public ProgressBar {
 public:
  static constexpr BarCodes kCodes{203, 204, 205};
  PercentText(const ui::Rect& bounds, int32_t total) : ProgressBar(bounds, total, kCodes) {}
  void Draw() override;
};

// One row of horizontal line characters in colour 2; a plain view otherwise.
class SeparatorLine : public ui::View {
 public:
  explicit SeparatorLine(const ui::Rect& bounds) : View(bounds) {}
  void Draw() override;
};

// Registers the five stored classes; true when all were new to the registry.
bool RegisterProgressBars(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

}  // namespace qv::app
