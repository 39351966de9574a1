/*
 * Implements the mouse settings dialog and its click test area, both loaded from a resource
 * stream. Loading the dialog binds its first scroll bar as the delay bar. Every change of that bar
 * applies the double-click delay at once, and Cancel restores the delay remembered by Attach. The
 * test area draws its text centred and flips its colour on each double click inside it.
 */
#include "app/settings/mouse_dialog.h"

#include <algorithm>

#include "framework/ui/view_stream.h"

namespace qv::app {

using namespace qv::ui;

namespace {
// Dialog palette entries 19 and 20 (input line normal and selected): a field that stands
// out from the dialog, in two colours that differ in every palette.
constexpr char kClickTesterPalette[] = "\x13\x14";
}  // namespace

bool MouseDialog::Attach() {
  delayBar = nullptr;
  for (View* v : Children())
    if (auto* bar = dynamic_cast<ScrollBar*>(v)) {
      delayBar = bar;
      break;
    }
  openingDelay = Mouse().doubleDelay;
  if (!delayBar) return false;
  // Both steps are raised to at least 1, so page and arrow moves always change the value.
  delayBar->SetParams(openingDelay, kMinDoubleDelay, kMaxDoubleDelay, std::max(1, delayBar->pgStep),
                      std::max(1, delayBar->arStep));
  return true;
}

void MouseDialog::HandleEvent(Event& e) {
  // A focused bar takes the arrows, Home and End itself (a bar alone does not).
  if (e.what == evKeyDown && delayBar && (delayBar->state & sfFocused) &&
      delayBar->HandleKey(e.keyDown.keyCode)) {
    ClearEvent(e);
    return;
  }
  Dialog::HandleEvent(e);
  // Only broadcasts from the delay bar count; any other scroll bar in the dialog leaves the delay
  // alone.
  if (e.what == evBroadcast && e.message.command == cmScrollBarChanged && delayBar &&
      e.message.infoPtr == delayBar) {
    SetDoubleDelay(delayBar->value);
    ClearEvent(e);
  }
}

void MouseDialog::EndModal(uint16_t command) {
  if (command == cmCancel) SetDoubleDelay(openingDelay);
  Dialog::EndModal(command);
}

std::unique_ptr<stream::Streamable> MouseDialog::Load(stream::ObjectStream& s) {
  auto d = std::make_unique<MouseDialog>(Rect(0, 0, 16, 6), std::string());
  if (!LoadDialogFields(s, *d)) return nullptr;
  // A stored dialog without a scroll bar marks the stream as badly formed and loads as nothing.
  if (!d->Attach()) {
    FailFormat(s);
    return nullptr;
  }
  return d;
}

void ClickTester::Draw() {
  uint8_t color = MapColor(clicked ? 2 : 1);
  // Lines of the text, each centred; a 03h in front of a line is the centring mark.
  std::vector<std::string> lines;
  std::string t = GetText();
  for (size_t start = 0;;) {
    size_t end = t.find('\n', start);
    std::string line = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line[0] == '\x03') line.erase(0, 1);
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // With a height of 5 and 2 lines, top is 1. When there are more lines than rows, top is 0 and
  // the lines past the bottom are not drawn.
  int top = std::max(0, (size.y - int(lines.size())) / 2);
  for (int y = 0; y < size.y; ++y) {
    DrawBuffer b(size.x);
    b.MoveChar(0, U' ', color, size.x);
    int i = y - top;
    if (i >= 0 && i < int(lines.size())) {
      int w = TextWidth(lines[size_t(i)]);
      // A 10-column line in a view 16 wide starts at column 3; a line wider than the view starts
      // at column 0.
      b.MoveStr(std::max(0, (size.x - w) / 2), lines[size_t(i)], color, size.x);
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

void ClickTester::HandleEvent(Event& e) {
  StaticText::HandleEvent(e);
  // Every mouse press inside the area is consumed, but only a double click toggles the colour.
  if (e.what == evMouseDown && ContainsMouse(e)) {
    if (e.mouse.doubleClick) {
      clicked = !clicked;
      DrawView();
    }
    ClearEvent(e);
  }
}

Palette ClickTester::GetPalette() const { return Palette(kClickTesterPalette, 2); }

std::unique_ptr<stream::Streamable> ClickTester::Load(stream::ObjectStream& s) {
  auto v = std::make_unique<ClickTester>(Rect(0, 0, 1, 1), std::string());
  if (!LoadViewFields(s, *v)) return nullptr;
  v->text = s.StrRead();
  if (!s.ok()) return nullptr;
  return v;
}

uint16_t RunMouseDialog(Program& program, const ResourceFile& resources) {
  std::unique_ptr<MouseDialog> dialog = resources.Get<MouseDialog>("MouseDialog");
  if (!dialog) return cmCancel;
  return program.ExecuteDialog(*dialog, &Mouse());
}

bool RegisterMouseDialog(stream::TypeRegistry& registry) {
  bool a = registry.Register<MouseDialog>(kCodeMouseDialog, "MouseDialog");
  bool b = registry.Register<ClickTester>(kCodeClickTester, "ClickTester");
  return a && b;
}

}  // namespace qv::app
