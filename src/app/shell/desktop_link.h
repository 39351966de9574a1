// The engine's way to the desktop: commands and broadcasts become events handed to the
// application at once, message boxes are the framework's, and the disk prompt is the
// prompt command (164).
//
// While the engine works no event loop runs. So that the screen still shows how far it
// has got and the user can stop it, the link takes a look at the terminal at most every
// kPumpIntervalMs milliseconds whenever the engine reports progress (a banner text, a
// gadget refresh, a waiting-event call): it draws the screen, applies a resize, and turns
// Esc into AbortFlag (asking first when a job's status window is open). Other keys typed meanwhile wait in the event queue until the work is
// done; mouse events are dropped. When a status window is open, a waiting event is handed
// to that window instead (its Cancel button).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/app_link.h"
#include "framework/ui/program.h"

namespace qv::app {

class DesktopLink : public AppLink {
 public:
  static constexpr int kPumpIntervalMs = 100;
  // Keys kept for after the work; more are dropped (as a keyboard buffer fills).
  static constexpr size_t kKeptKeys = 16;

  explicit DesktopLink(ui::Program& program) : program_(program) {}

  bool DeliverCommand(uint16_t command, EventInfo info) override;
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget target) override;
  void HandleWaitingEvent() override;
  uint16_t MessageBox(std::string_view text, MessageKind kind, uint16_t button_set) override;
  void PromptForDisk(const DiskPromptRecord& record) override;

  // Draws and looks at the terminal now if the interval has passed (`force`: now).
  void Pump(bool force = false);
  // The next Pump looks at the terminal whatever the time.
  void ResetPumpTimer() { last_pump_ = {}; }
  // Runs before each frame Pump shows (views that draw only then).
  void SetBeforeShow(std::function<void()> hook) { before_show_ = std::move(hook); }
  // The broadcasts of mark changes go nowhere while this is off (the definition's window
  // is not on the desktop while it is being prepared; its panels take the totals after).
  // While it is on, a mark that changes makes the current definition modified.
  void SetMarkBroadcasts(bool on) { mark_broadcasts_ = on; }

 private:
  bool HandleInput(bool one_event);

  ui::Program& program_;
  std::chrono::steady_clock::time_point last_pump_{};
  bool mark_broadcasts_ = true;
  std::function<void()> before_show_;
};

}  // namespace qv::app
