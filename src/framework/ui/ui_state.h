// The framework's own state for the whole run, in one place: what the views share beyond
// any one of them. Reached through FrameworkState(); a test gets a fresh one for its scope
// with ScopedFrameworkState. (The running program is Program::application.)
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/stream/string_list.h"
#include "framework/ui/geometry.h"
#include "framework/ui/program.h"

namespace qv::ui {

struct UiState {
  // The mouse: buttons exchanged and the double-click delay. First, so that the packed
  // record's 16-bit fields stay aligned when read by reference.
  MouseSettings mouse;
  // A press that a menu box handed back to the menus that opened it, and where it was.
  bool menu_handoff = false;
  Point menu_handoff_where;
  // The texts of the hint status line's contexts (not owned), or null.
  const StringList* hint_strings = nullptr;
  // The input lines' histories by their one-byte ids, newest first.
  std::map<uint8_t, std::vector<std::string>> histories;
  // True while the help window runs (it never opens over itself).
  bool help_active = false;
  // The commands enabled now (window commands only while a window is selected), and
  // whether they changed since the status line last looked.
  CommandSet commands = InitialCommands();
  bool commands_changed = false;
  // The cells below and to the right that a shadowed view darkens.
  Point shadow_size{2, 1};

  // Every command but the window commands.
  static CommandSet InitialCommands();
};

UiState& FrameworkState();

// For one scope (a test), a fresh framework state; the one before comes back when the scope
// ends.
class ScopedFrameworkState {
 public:
  ScopedFrameworkState();
  ~ScopedFrameworkState();
  ScopedFrameworkState(const ScopedFrameworkState&) = delete;
  ScopedFrameworkState& operator=(const ScopedFrameworkState&) = delete;

 private:
  std::unique_ptr<UiState> saved_;
};

}  // namespace qv::ui
