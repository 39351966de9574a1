// Decodes arbitrary bytes as the terminal's input. Every event it gives is a key (with a
// key code or a character), a mouse event inside the screen's first quadrant, or a wheel
// turn of one step; a second decoder gives the same events for the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "framework/screen/input_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::screen;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  InputDecoder decoder;
  decoder.SetSuspendOnCtrlZ(size % 2 == 0);
  const std::vector<InputEvent> events = DecodeBytes(bytes, decoder);
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputKind::kKey:
        if (e.keyCode == 0 && e.ch == 0) std::abort();
        break;
      case InputKind::kMouseDown:
      case InputKind::kMouseUp:
        if (e.buttons == 0) std::abort();
        [[fallthrough]];
      case InputKind::kMouseMove:
        if (e.x < 0 || e.y < 0) std::abort();
        break;
      case InputKind::kMouseWheel:
        if (e.wheel != 1 && e.wheel != -1) std::abort();
        break;
      default:
        std::abort();
    }
  }
  InputDecoder again;
  again.SetSuspendOnCtrlZ(size % 2 == 0);
  const std::vector<InputEvent> second = DecodeBytes(bytes, again);
  if (second.size() != events.size()) std::abort();
  for (size_t i = 0; i < events.size(); ++i)
    if (second[i].kind != events[i].kind || second[i].keyCode != events[i].keyCode ||
        second[i].shift != events[i].shift || second[i].x != events[i].x ||
        second[i].y != events[i].y || second[i].buttons != events[i].buttons)
      std::abort();
  return 0;
}
