#include "framework/ui/ui_state.h"

#include <utility>

namespace qv::ui {

UiState& FrameworkState() {
  static UiState state;
  return state;
}

ScopedFrameworkState::ScopedFrameworkState()
    : saved_(std::make_unique<UiState>(std::exchange(FrameworkState(), UiState()))) {}

ScopedFrameworkState::~ScopedFrameworkState() { FrameworkState() = std::move(*saved_); }

}  // namespace qv::ui
