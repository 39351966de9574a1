/*
 * A one-line status bar that, from defs, picks the first StatusDef whose min..max range holds the
 * top view's help context, and draws that definition's items left to right with an optional hint
 * after them. Clicks and shortcut keys on the items become commands. Update has to be called for
 * the bar to follow help-context changes; it re-runs FindItems, which keeps current_ as a pointer
 * into defs. ItemAt repeats Draw's layout so that hit-testing matches what is drawn.
 */
#include "framework/ui/status_line.h"

#include <algorithm>

#include "framework/ui/program.h"

namespace qv::ui {
namespace {
constexpr char kStatusPalette[] = "\x02\x03\x04\x05\x06\x07";
}

StatusLine::StatusLine(const Rect& r, std::vector<StatusDef> d) : View(r), defs(std::move(d)) {
  options |= ofPreProcess;
  eventMask |= evBroadcast;
  growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  // The first context is set before FindItems so a definition can be chosen at once.
  help_ctx_ = 0;
  FindItems();
}

Palette StatusLine::GetPalette() const { return Palette(kStatusPalette, 6); }

std::string StatusLine::Hint(uint16_t) { return {}; }

void StatusLine::FindItems() {
  current_ = nullptr;
  for (const StatusDef& d : defs)
    if (help_ctx_ >= d.min && help_ctx_ <= d.max) {
      current_ = &d;
      break;
    }
}

void StatusLine::Update() {
  View* top = TopView();
  uint16_t h = top ? top->GetHelpCtx() : hcNoContext;
  if (h != help_ctx_) {
    help_ctx_ = h;
    FindItems();
    DrawView();
  }
}

int StatusLine::ItemAt(Point p) const {
  if (!current_ || p.y != 0) return -1;
  // reserveRight keeps that many columns, plus one more, free at the right end.
  const int limit = std::max(0, size.x - (reserveRight > 0 ? reserveRight + 1 : 0));
  int x = 0;
  for (size_t i = 0; i < current_->items.size(); ++i) {
    const StatusItem& it = current_->items[i];
    if (it.text.empty()) continue;
    int w = CStrLen(it.text) + 2;
    // This matches Draw's cut-off: w here includes both padding spaces. For example, with limit
    // 20, x 10 and an 8-column text, 10 + 9 is below 20, so the item is drawn over columns 10..19.
    if (x + w - 1 >= limit) break;  // not drawn
    if (p.x >= x && p.x < x + w) return int(i);
    x += w;
  }
  return -1;
}

void StatusLine::Draw() {
  uint16_t normal = GetColor(0x0301), disabled = GetColor(0x0202), selected = GetColor(0x0604),
           selDisabled = GetColor(0x0505);
  DrawBuffer b(size.x);
  b.MoveChar(0, U' ', uint8_t(normal), size.x);
  const int limit = std::max(0, size.x - (reserveRight > 0 ? reserveRight + 1 : 0));
  int x = 0;
  if (current_) {
    for (size_t i = 0; i < current_->items.size(); ++i) {
      const StatusItem& it = current_->items[i];
      // Items with empty text take no room and cannot be clicked.
      if (it.text.empty()) continue;
      int w = CStrLen(it.text);
      if (x + w + 1 >= limit) break;
      bool en = CommandEnabled(it.command);
      bool sel = int(i) == pressed_;
      uint16_t c = en ? (sel ? selected : normal) : (sel ? selDisabled : disabled);
      b.MoveChar(x, U' ', uint8_t(c), w + 2);
      b.MoveCStr(x + 1, it.text, c);
      x += w + 2;
    }
  }
  // A hint too long for the room left is cut after its last whole word, or left out.
  std::string hint = x + 3 < limit ? WordPrefix(Hint(help_ctx_), limit - x - 2) : std::string();
  if (!hint.empty()) {
    b.MoveStr(x, "│ ", uint8_t(normal));
    b.MoveStr(x + 2, hint, uint8_t(normal), limit - x - 2);
  }
  WriteLine(0, 0, size.x, 1, b);
}

void StatusLine::HandleEvent(Event& e) {
  View::HandleEvent(e);
  switch (e.what) {
    case evMouseDown: {
      int at = ItemAt(MakeLocal(e.mouse.where));
      pressed_ = at;
      DrawView();
      // While the button is held, the item under the pointer is shown pressed. Leaving the view
      // clears the pressed item.
      while (MouseEvent(e, evMouseMove)) {
        int now = MouseInView(e.mouse.where) ? ItemAt(MakeLocal(e.mouse.where)) : -1;
        if (now != pressed_) {
          pressed_ = now;
          DrawView();
        }
      }
      int chosen = pressed_;
      pressed_ = -1;
      DrawView();
      ClearEvent(e);
      if (chosen >= 0 && current_) {
        uint16_t cmd = current_->items[size_t(chosen)].command;
        // The command is posted only if the button is released over an item whose command is still
        // enabled.
        if (cmd && CommandEnabled(cmd)) PutEvent(Event::Command(cmd));
      }
      break;
    }
    case evKeyDown:
      if (current_) {
        for (const StatusItem& it : current_->items)
          if (it.keyCode && it.keyCode == e.keyDown.keyCode && CommandEnabled(it.command)) {
            e = Event::Command(it.command);
            break;
          }
      }
      break;
    case evBroadcast:
      if (e.message.command == cmCommandSetChanged) DrawView();
      break;
    default:
      break;
  }
}

}  // namespace qv::ui
