// A screen without a terminal: tests script keys, clicks and size changes, and read the
// frame back as rows of text with their attributes.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/screen/backend.h"

namespace qv::screen {

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(int width = 80, int height = 25);

  // The script. Keys carry the shift state given; text is typed character by character.
  void PushKey(uint16_t keyCode, uint16_t shift = 0);
  void PushText(std::string_view utf8);
  void PushMouse(InputKind kind, int x, int y, uint8_t buttons = mbLeftButton,
                 bool doubleClick = false, uint16_t shift = 0);
  void PushClick(int x, int y, uint8_t buttons = mbLeftButton);  // press and release
  void PushDoubleClick(int x, int y);  // two clicks, the second marked double
  void PushWheel(int x, int y, int direction);
  void PushResize(int width, int height);
  void PushEvent(const InputEvent& e) { script_.push_back(e); }
  size_t Pending() const { return script_.size(); }
  // Called at every Poll, before the next scripted event is taken: tests look at the screen
  // as it stands while a loop waits for input.
  void SetPollHook(std::function<void(const HeadlessBackend&)> hook) { hook_ = std::move(hook); }

  // Reading back what the last Show drew.
  const CellBuffer& Frame() const { return shown_; }
  std::string RowText(int y) const { return shown_.RowText(y); }
  std::vector<uint8_t> RowAttrs(int y) const { return shown_.RowAttrs(y); }
  uint8_t AttrAt(int x, int y) const { return shown_.At(x, y).attr; }
  std::string Dump() const;  // every row, one a line
  // Finds `text` on the screen; false when absent. x and y get its first cell.
  bool Find(std::string_view text, int* x = nullptr, int* y = nullptr) const;
  const CursorState& Cursor() const { return cursor_; }
  // Cells that the last Show changed, and all shows so far.
  size_t LastChangedCells() const { return last_changed_; }
  int Shows() const { return shows_; }
  int Beeps() const { return beeps_; }

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Show(const CellBuffer& frame, const CursorState& cursor) override;
  void Invalidate() override { invalid_ = true; }
  bool Poll(InputEvent& event, int timeoutMs) override;
  uint16_t ShiftState() const override { return shift_; }
  // The headless screen can say which modifiers are held: what the test sets here.
  void SetHeldModifiers(uint16_t shift) { held_ = shift; }
  bool HeldModifiers(uint16_t* shift) const override {
    *shift = held_;
    return true;
  }
  void Beep() override { ++beeps_; }
  bool Exhausted() const override { return exhausted_; }
  bool RequestRows(int rows) override;

 private:
  int width_, height_;
  std::deque<InputEvent> script_;
  CellBuffer shown_;
  CursorState cursor_;
  uint16_t shift_ = 0;
  uint16_t held_ = 0;
  size_t last_changed_ = 0;
  int shows_ = 0, beeps_ = 0;
  bool invalid_ = true;
  bool exhausted_ = false;
  std::function<void(const HeadlessBackend&)> hook_;
};

}  // namespace qv::screen
