/*
 * Tests queue input with the Push methods, and each Poll runs the hook and then hands out the
 * oldest event. A scripted resize changes the backend's own size when Poll reaches it. Show
 * compares the frame cell by cell with a copy of what it last drew, and counts the changes. Dump,
 * Find and the row readers look only at that copy.
 */
#include "framework/screen/headless_backend.h"

#include <algorithm>

#include "framework/screen/keys.h"
#include "host/national_case.h"

namespace qv::screen {

// Sizes below 1 become 1, and the shown copy starts at that size.
HeadlessBackend::HeadlessBackend(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), shown_(width_, height_) {}

void HeadlessBackend::PushKey(uint16_t keyCode, uint16_t shift) {
  InputEvent e;
  e.kind = InputKind::kKey;
  e.keyCode = keyCode;
  // The character is the key code's low byte when it is printable (0x20 upward, except 0x7F), e.g.
  // low byte 0x41 types 'A'; other keys type nothing.
  uint8_t low = keyCode & 0xFF;
  e.ch = (low >= 0x20 && low != 0x7F) ? low : 0;
  e.shift = shift;
  script_.push_back(e);
}

void HeadlessBackend::PushText(std::string_view utf8) {
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c = DecodeUtf8(utf8, pos);
    InputEvent e;
    e.kind = InputKind::kKey;
    e.keyCode = KeyCodeOfChar(c);
    e.ch = c;
    // Capital ASCII letters carry left Shift, as the input decoder reports them.
    if (c >= 'A' && c <= 'Z') e.shift = kbLeftShift;
    script_.push_back(e);
  }
}

void HeadlessBackend::PushMouse(InputKind kind, int x, int y, uint8_t buttons, bool doubleClick,
                                uint16_t shift) {
  InputEvent e;
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.buttons = buttons;
  e.doubleClick = doubleClick;
  e.shift = shift;
  script_.push_back(e);
}

void HeadlessBackend::PushClick(int x, int y, uint8_t buttons) {
  PushMouse(InputKind::kMouseDown, x, y, buttons);
  PushMouse(InputKind::kMouseUp, x, y, buttons);
}

// The second press is marked double by the script itself; no timing is involved.
void HeadlessBackend::PushDoubleClick(int x, int y) {
  PushClick(x, y);
  PushMouse(InputKind::kMouseDown, x, y, mbLeftButton, true);
  PushMouse(InputKind::kMouseUp, x, y, mbLeftButton);
}

void HeadlessBackend::PushWheel(int x, int y, int direction) {
  InputEvent e;
  e.kind = InputKind::kMouseWheel;
  e.x = x;
  e.y = y;
  // Any negative direction is up; zero or positive is down.
  e.wheel = direction < 0 ? -1 : 1;
  script_.push_back(e);
}

void HeadlessBackend::PushResize(int width, int height) {
  InputEvent e;
  e.kind = InputKind::kResize;
  e.width = width;
  e.height = height;
  script_.push_back(e);
}

bool HeadlessBackend::Poll(InputEvent& event, int /*timeoutMs*/) {
  // The hook runs even when the script is empty, before the backend marks itself exhausted.
  if (hook_) hook_(*this);
  if (script_.empty()) {
    exhausted_ = true;
    return false;
  }
  event = script_.front();
  script_.pop_front();
  // A resize is clamped to 1..1000 in each direction, and the event is rewritten to the clamped
  // size. The next Show then counts every cell as changed. Other events set the state ShiftState
  // reports.
  if (event.kind == InputKind::kResize) {
    // A terminal is never smaller than one cell.
    width_ = std::clamp(event.width, 1, 1000);
    height_ = std::clamp(event.height, 1, 1000);
    event.width = width_;
    event.height = height_;
    shown_.Resize(width_, height_);
    invalid_ = true;
  } else {
    shift_ = event.shift;
  }
  return true;
}

bool HeadlessBackend::RequestRows(int rows) {
  if (rows < 1 || rows > 1000) return false;
  // The rows come as a resize queued behind the rest of the script, so they take effect only when
  // Poll reaches them.
  PushResize(width_, rows);
  return true;
}

void HeadlessBackend::Show(const CellBuffer& frame, const CursorState& cursor) {
  ++shows_;
  last_changed_ = 0;
  // Frame cells outside the screen are ignored, and screen cells the frame lacks are drawn blank.
  if (shown_.Width() != width_ || shown_.Height() != height_) shown_.Resize(width_, height_);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      Cell c = frame.Inside(x, y) ? frame.At(x, y) : Cell{};
      // Characters are stored as VisibleChar shows them, so Find and RowText see the glyph, not
      // the raw code point.
      c.ch = VisibleChar(c.ch);
      // After Invalidate or a resize every cell counts as changed, even one that already matches.
      if (invalid_ || !(shown_.At(x, y) == c)) {
        shown_.Set(x, y, c);
        ++last_changed_;
      }
    }
  invalid_ = false;
  cursor_ = cursor;
}

std::string HeadlessBackend::Dump() const {
  std::string out;
  for (int y = 0; y < height_; ++y) out += shown_.RowText(y) + "\n";
  return out;
}

bool HeadlessBackend::Find(std::string_view text, int* x, int* y) const {
  for (int row = 0; row < height_; ++row) {
    std::string line = shown_.RowText(row);
    size_t at = line.find(text);
    if (at == std::string::npos) continue;
    if (y) *y = row;
    if (x) {
      int col = 0;
      size_t pos = 0;
      // The byte offset of the match becomes a column by counting the characters before it.
      while (pos < at) {
        DecodeUtf8(line, pos);
        ++col;
      }
      *x = col;
    }
    return true;
  }
  return false;
}

}  // namespace qv::screen
