/*
 * Screens() hands out one lasting ScreenState; ScopedScreenState swaps in a fresh one and moves
 * the saved one back when it ends.
 */
#include "app/state/screen_state.h"

#include <utility>

namespace qv::app {

ScreenState& Screens() {
  static ScreenState state;
  return state;
}

ScopedScreenState::ScopedScreenState()
    : saved_(std::make_unique<ScreenState>(std::exchange(Screens(), ScreenState()))) {}

ScopedScreenState::~ScopedScreenState() { Screens() = std::move(*saved_); }

}  // namespace qv::app
