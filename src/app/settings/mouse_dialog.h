// The mouse dialog (stored under "MouseDialog"): the reverse-buttons check box, a scroll bar
// for the double-click delay and a test area that changes its colour on every double click
// inside it. Its data record is the framework's MouseSettings, of which the dialog
// exchanges the first field (the reverse switch, 16 bits).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/stream/object_stream.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/controls.h"
#include "framework/ui/program.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace qv::app {

constexpr uint16_t kCodeMouseDialog = stream::TypeCode('!', '7');
constexpr uint16_t kCodeClickTester = stream::TypeCode('!', '8');

// Every change of the delay bar sets the framework's double-click delay at once, so that
// the test area tries it; Cancel brings back the delay in effect when the dialog was made
// or loaded. Stored with the dialog's form; the first scroll bar among its subviews is the
// delay bar (a stored mouse dialog without one is refused).
class MouseDialog : public ui::Dialog {
 public:
  using Dialog::Dialog;
  ui::ScrollBar* delayBar = nullptr;
  int openingDelay = 0;

  // Takes the delay bar (the first scroll bar), sets it to the current delay and remembers
  // that delay; false when there is no scroll bar.
  bool Attach();
  void HandleEvent(ui::Event& e) override;
  void EndModal(uint16_t command) override;
  static std::unique_ptr<stream::Streamable> Load(stream::ObjectStream& s);
};

// The test area: its text on a field of palette colour 1, or colour 2 after an odd number
// of double clicks inside it. Stored as a static text.
class ClickTester : public ui::StaticText {
 public:
  using StaticText::StaticText;
  bool clicked = false;
  void Draw() override;
  void HandleEvent(ui::Event& e) override;
  ui::Palette GetPalette() const override;
  static std::unique_ptr<stream::Streamable> Load(stream::ObjectStream& s);
};

// The mouse command: fetches "MouseDialog", runs it on the framework's mouse settings and
// stores its data back unless it was cancelled. Nothing happens without the dialog.
uint16_t RunMouseDialog(ui::Program& program, const ResourceFile& resources);

bool RegisterMouseDialog(stream::TypeRegistry& registry = stream::TypeRegistry::Global());

}  // namespace qv::app
