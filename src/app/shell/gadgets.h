// The desktop's gadgets: the clock on the menu row, the free-memory figure on the status
// row, the banner in the middle of the desktop (the program's title and a message line)
// and the launch bar with its Backup and Restore buttons.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "framework/ui/controls.h"
#include "framework/ui/view.h"

namespace qv::app {

// The time of day as the gadget shows it: hours, minutes and seconds, two digits each,
// joined by the country's time separator; with a 12-hour clock the hour is taken modulo 12
// and "a" or "p" follows.
std::string ClockText(int hour, int minute, int second);

// The rightmost 9 columns of the menu row.
class ClockView : public ui::View {
 public:
  // The time of day comes from `time_source` (tests fix it); empty: the system clock.
  explicit ClockView(const ui::Rect& bounds, std::function<std::tm()> time_source = {});
  void Draw() override;
  ui::Palette GetPalette() const override;
  // Redraws when the second has advanced since the last drawing; true when it did.
  bool Update();
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::function<std::tm()> time_source_;
};

// "Mem " and the free memory, right-aligned. The figure is written in bytes with the
// country's thousands separator while it fits the gadget; larger figures are written in
// kilobytes or megabytes ("Mem 15,432M"), so that the gadget always shows a real figure.
std::string MemoryText(uint32_t bytes, int width);

// The rightmost 15 columns of the status row.
class MemoryView : public ui::View {
 public:
  // The free memory comes from `memory_source` (tests fix it); empty: the host's figure.
  explicit MemoryView(const ui::Rect& bounds, std::function<uint32_t()> memory_source = {});
  void Draw() override;
  ui::Palette GetPalette() const override;
  // Redraws when the figure changed; true when it did.
  bool Update();
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  std::function<uint32_t()> memory_source_;
};

// Two rows across the middle of the desktop: the program's title line, and the current
// message (text 7097 when there is none). The message comes with broadcast 209 as a text
// the banner copies. The rows outside the texts show the desktop's pattern.
class BannerView : public ui::View {
 public:
  static constexpr const char* kTitle = "QV Pro Backup 1.0";
  explicit BannerView(const ui::Rect& bounds);
  void Draw() override;
  void HandleEvent(ui::Event& e) override;
  ui::Palette GetPalette() const override;
  // Takes a new message (empty: the default text) and redraws.
  void SetMessage(std::string text);
  // While deferred, a new message is drawn only by DrawPending (long work names every
  // directory it reads; the screen shows a few of them a second). Ending the deferral
  // draws the last one.
  void Defer(bool on);
  void DrawPending();
  const std::string& Message() const { return message_; }
  // The bounds for a desktop of `extent`: the top row at half its height, 10 columns in
  // from either side, two rows high.
  static ui::Rect BoundsFor(const ui::Rect& extent);

 private:
  std::string message_;
  bool deferred_ = false, pending_ = false;
};

// The two start buttons on the desktop: "~B~ackup" (212) sends 214 to the application,
// "~R~estore" (213) sends 215. Each button is greyed while the command it leads to is
// disabled.
class LaunchBar : public ui::Group {
 public:
  explicit LaunchBar(const ui::Rect& bounds);
  void HandleEvent(ui::Event& e) override;
  ui::Palette GetPalette() const override;
  ui::Button* backupButton = nullptr;
  ui::Button* restoreButton = nullptr;
};

}  // namespace qv::app
