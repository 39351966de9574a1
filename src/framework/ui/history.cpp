/*
 * Keeps the per-id history lists in the framework state, draws the arrow view beside an input
 * line, and runs the dropped-down list. History::HandleEvent records the linked line's text when
 * the line releases the focus or cmRecordHistory is broadcast, and it calls DropDown on a click or
 * the Down key. DropDown records the text first, sizes a HistoryWindow around the line, runs it
 * modally in the owner and copies the chosen text back into the line.
 */
#include "framework/ui/history.h"

#include <algorithm>
#include <map>
#include <memory>

#include "framework/ui/program.h"
#include "framework/ui/ui_state.h"

namespace qv::ui {
namespace {

std::map<uint8_t, std::vector<std::string>>& Lists() { return FrameworkState().histories; }

// Dialog palette entries 22-25 (history arrow, sides, scroll bar page, controls).
constexpr char kHistoryPalette[] = "\x16\x17";
// The list window: frame passive/active/icons from the history sides, scroll bar, list
// colours from the dialog's list entries.
constexpr char kHistoryWindowPalette[] = "\x17\x17\x17\x18\x19\x1A\x1B\x1A";

}  // namespace

void HistoryAdd(uint8_t id, std::string_view text) {
  // An empty or all-blank text has no non-blank character and is dropped before its list is even
  // created.
  if (text.find_first_not_of(' ') == std::string_view::npos) return;
  auto& list = Lists()[id];
  // Removing an earlier copy before inserting at the front keeps each text once; for example [a,
  // b, c] plus b becomes [b, a, c].
  auto it = std::find(list.begin(), list.end(), text);
  if (it != list.end()) list.erase(it);
  list.insert(list.begin(), std::string(text));
  if (list.size() > kHistoryLimit) list.resize(kHistoryLimit);
}

const std::vector<std::string>& HistoryItems(uint8_t id) {
  // The static empty vector lets an unknown id return a reference without adding an entry to the
  // map.
  static const std::vector<std::string> empty;
  auto it = Lists().find(id);
  return it == Lists().end() ? empty : it->second;
}

void HistoryClear() { Lists().clear(); }

History::History(const Rect& r, InputLine* l, uint8_t id) : View(r), link(l), historyId(id) {
  options |= ofPostProcess;
  eventMask |= evBroadcast;
}

Palette History::GetPalette() const { return Palette(kHistoryPalette, 2); }

void History::Draw() {
  DrawBuffer b(size.x);
  b.MoveChar(0, U'▐', MapColor(2), size.x);
  if (size.x > 1) b.PutChar(1, U'↓');
  if (size.x > 1) b.PutAttribute(1, MapColor(1));
  if (size.x > 2) b.PutChar(2, U'▌');
  WriteLine(0, 0, size.x, size.y, b);
}

void History::Record() {
  if (link) HistoryAdd(historyId, link->data);
}

bool History::DropDown() {
  if (!link || !Owner()) return false;
  // If the line cannot take the focus, nothing drops down and nothing is recorded.
  if (!link->Focus()) return false;
  Record();
  // The list covers the line widened by one column on each side, from one row above it to seven
  // rows below, clipped to the owner's extent less a one-cell border; for example, a line at
  // (5,10)-(25,11) in a 40x15 owner gives (4,9)-(26,14). If clipping leaves fewer than three rows,
  // the top is moved up.
  Rect r = link->GetBounds();
  r.a.x -= 1;
  r.b.x += 1;
  r.b.y += 7;
  r.a.y -= 1;
  Rect lim = Owner()->GetExtent();
  lim.a.x += 1;
  lim.a.y += 1;
  lim.b.x -= 1;
  lim.b.y -= 1;
  r.b.y = std::min(r.b.y, lim.b.y);
  r.b.x = std::min(r.b.x, lim.b.x);
  r.a.x = std::max(r.a.x, 0);
  if (r.b.y - r.a.y < 3) r.a.y = std::max(0, r.b.y - 3);
  HistoryWindow w(r, historyId);
  uint16_t c = Owner()->ExecView(&w);
  // Anything but cmOK (Esc, a click outside, closing) leaves the line's text untouched.
  if (c != cmOK) return false;
  link->SetText(w.Selection());
  link->SelectAll(true);
  link->DrawView();
  return true;
}

void History::HandleEvent(Event& e) {
  View::HandleEvent(e);
  if (!link) return;
  if (e.what == evMouseDown ||
      (e.what == evKeyDown && e.keyDown.keyCode == kbDown && (link->state & sfFocused))) {
    // A click is ignored while the line is disabled; the Down key only reaches this point while
    // the line has the focus.
    if (e.what == evKeyDown || !(link->state & sfDisabled)) {
      ClearEvent(e);
      DropDown();
    }
  } else if (e.what == evBroadcast) {
    if ((e.message.command == cmReleasedFocus && e.message.infoPtr == link) ||
        e.message.command == cmRecordHistory) {
      Record();
    }
  }
}

HistoryWindow::HistoryWindow(const Rect& r, uint8_t historyId) : Window(r, "", wnNoNumber) {
  flags = wfClose;
  Rect in = Interior();
  auto* bar = Add(std::make_unique<ScrollBar>(Rect(in.b.x, in.a.y, in.b.x + 1, in.b.y)));
  list = Add(std::make_unique<ListBox>(in, 1, bar));
  list->NewList(HistoryItems(historyId));
  list->Select();
}

Palette HistoryWindow::GetPalette() const { return Palette(kHistoryWindowPalette, 8); }

std::string HistoryWindow::Selection() const {
  if (list->range <= 0) return {};
  return list->items[size_t(list->focused)];
}

void HistoryWindow::HandleEvent(Event& e) {
  // A press outside the window, or Esc, cancels before the window's own handling can see the
  // event.
  if ((e.what == evMouseDown && !ContainsMouse(e)) ||
      (e.what == evKeyDown && e.keyDown.keyCode == kbEsc)) {
    EndModal(cmCancel);
    ClearEvent(e);
    return;
  }
  if (e.what == evKeyDown && e.keyDown.keyCode == kbEnter) {
    // Enter on an empty list cancels, so Selection is never asked for an item that does not exist.
    EndModal(list->range > 0 ? cmOK : cmCancel);
    ClearEvent(e);
    return;
  }
  Window::HandleEvent(e);
  if (e.what == evBroadcast && e.message.command == cmListItemSelected) {
    EndModal(cmOK);
    ClearEvent(e);
  } else if (e.what == evCommand && e.message.command == cmClose) {
    EndModal(cmCancel);
    ClearEvent(e);
  }
}

}  // namespace qv::ui
