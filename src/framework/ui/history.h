// History lists of input lines. Each list has an id (0-255) shared by every input line
// that names it; texts are kept most recent first, without repeats, at most
// kHistoryLimit per id, for the whole run. A History view is the small arrow beside an
// input line: a click on it, or the Down key in the line, drops the list down; the chosen
// text replaces the line's. The line's text is recorded when a button of its dialog is
// pressed (the buttons broadcast cmRecordHistory) and when the line loses the focus.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ui/controls.h"
#include "framework/ui/scroll.h"
#include "framework/ui/window.h"

namespace qv::ui {

inline constexpr size_t kHistoryLimit = 20;

// Adds a text to the front of a list (an empty or all-blank text is not kept; a repeat
// moves to the front).
void HistoryAdd(uint8_t id, std::string_view text);
// The texts of a list, most recent first (empty for an unknown id).
const std::vector<std::string>& HistoryItems(uint8_t id);
// Empties every list (tests; a new session).
void HistoryClear();

class History : public View {
 public:
  History(const Rect& r, InputLine* link, uint8_t historyId);
  InputLine* link;
  uint8_t historyId;

  void Draw() override;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  // Drops the list down and runs it modally; true when a text was chosen.
  bool DropDown();
  // Records the linked line's text.
  void Record();
  void Store(stream::ObjectStream& s) const override;
  void ResolveLinks(const std::vector<View*>& siblings) override;
};

// The dropped-down list: a window holding a list of the texts.
class HistoryWindow : public Window {
 public:
  HistoryWindow(const Rect& r, uint8_t historyId);
  // The chosen text, valid after Execute returned cmOK.
  std::string Selection() const;
  void HandleEvent(Event& e) override;
  Palette GetPalette() const override;
  ListBox* list = nullptr;
};

}  // namespace qv::ui
