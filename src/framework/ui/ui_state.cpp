/*
 * Builds the starting command set and holds the single process-wide UiState, which
 * ScopedFrameworkState swaps out and puts back.
 */
#include "framework/ui/ui_state.h"

#include <utility>

namespace qv::ui {

CommandSet UiState::InitialCommands() {
  CommandSet s = CommandSet::All();
  s.Disable(cmZoom);
  s.Disable(cmClose);
  s.Disable(cmResize);
  s.Disable(cmNext);
  s.Disable(cmPrev);
  return s;
}

UiState& FrameworkState() {
  static UiState state;
  return state;
}

// Moves the live state into saved_ and leaves a default-built one in its place.
ScopedFrameworkState::ScopedFrameworkState()
    : saved_(std::make_unique<UiState>(std::exchange(FrameworkState(), UiState()))) {}

ScopedFrameworkState::~ScopedFrameworkState() { FrameworkState() = std::move(*saved_); }

}  // namespace qv::ui
