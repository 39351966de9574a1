// Windows with frames, and dialogs.
#pragma once

#include <string>

#include "framework/ui/view.h"

namespace qv::ui {

// Window flags.
constexpr uint8_t wfMove = 0x01, wfGrow = 0x02, wfClose = 0x04, wfZoom = 0x08;
constexpr int wnNoNumber = 0;
// Window palettes.
enum WindowPaletteKind { wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2 };
// Dialog palettes.
enum DialogPaletteKind { dpGrayDialog = 0, dpBlueDialog = 1, dpCyanDialog = 2 };

class Window;

// The border of a window: title, number, close and zoom icons; moves and resizes its
// window by mouse. It fills the window's interior too.
class Frame : public View {
 public:
  explicit Frame(const Rect& r);
  void Draw() override;
  void HandleEvent(Event& e) override;
  void SetState(uint16_t flag, bool enable) override;
  Palette GetPalette() const override;
};

class Window : public Group {
 public:
  Window(const Rect& bounds, std::string title, int number);
  uint8_t flags = wfMove | wfGrow | wfClose | wfZoom;
  std::string title;
  int number;
  int palette = wpBlueWindow;
  Rect zoomRect;
  Frame* frame = nullptr;

  virtual void Close();
  virtual std::string GetTitle(int maxSize) const;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  void SetState(uint16_t flag, bool enable) override;
  void SizeLimits(Point& min, Point& max) override;
  virtual void Zoom();
  // The interior rectangle (inside the frame) in window coordinates.
  Rect Interior() const { return Rect(1, 1, size.x - 1, size.y - 1); }
  static constexpr Point kMinSize{16, 6};
  void Store(stream::ObjectStream& s) const override;
};

class Dialog : public Window {
 public:
  Dialog(const Rect& bounds, std::string title);
  int dialogPalette = dpGrayDialog;
  Palette GetPalette() const override;
  void HandleEvent(Event& e) override;
  bool Valid(uint16_t command) override;
  void Store(stream::ObjectStream& s) const override;
};

}  // namespace qv::ui
