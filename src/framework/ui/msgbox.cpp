/*
 * Builds the standard message and input dialogs and runs them modally through
 * Program::ExecuteDialog. MessageBox sizes a 40-column box from its text and hands it to
 * MessageBoxRect, which adds the text and one button for each answer flag; InputBox builds a
 * one-line prompt with OK and Cancel. Both save the command set, enable their answer commands
 * while the dialog runs, and restore the saved set afterwards.
 */
#include "framework/ui/msgbox.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/ui/controls.h"
#include "framework/ui/program.h"
#include "framework/ui/window.h"

namespace qv::ui {

const char* MessageBoxTitle(uint16_t options) {
  // The low two bits pick the kind, and any value other than the three named kinds gets the
  // Warning title.
  switch (options & 0x03) {
    case mfError:
      return "Error";
    case mfInformation:
      return "Information";
    case mfConfirmation:
      return "Confirm";
    default:
      return "Warning";
  }
}

uint16_t MessageBoxRect(const Rect& r, const std::string& text, uint16_t options) {
  Program* app = Program::application;
  if (!app) return cmCancel;
  Dialog d(r, MessageBoxTitle(options));
  d.Insert(std::make_unique<StaticText>(Rect(3, 2, d.size.x - 2, d.size.y - 3), text));
  struct B {
    uint16_t flag;
    const char* title;
    uint16_t command;
  };
  static constexpr B kButtons[] = {{mfYesButton, "~Y~es", cmYes},
                                   {mfNoButton, "~N~o", cmNo},
                                   {mfOKButton, "O~K~", cmOK},
                                   {mfCancelButton, "Cancel", cmCancel}};
  std::vector<const B*> chosen;
  for (const B& b : kButtons)
    if (options & b.flag) chosen.push_back(&b);
  // Buttons are 10 columns wide with 2-column gaps; for example, Yes, No and Cancel take 3*12-2 =
  // 34 columns, so in a 40-wide box they start at x = 3.
  int total = int(chosen.size()) * 12 - 2;
  int x = std::max(1, (d.size.x - total) / 2);
  Button* first = nullptr;
  for (size_t i = 0; i < chosen.size(); ++i) {
    auto b = std::make_unique<Button>(Rect(x, d.size.y - 3, x + 10, d.size.y - 1), chosen[i]->title,
                                      chosen[i]->command, i == 0 ? bfDefault : bfNormal);
    // The answers of a message box are always available, whatever the command set says.
    b->SetState(sfDisabled, false);
    Button* pb = static_cast<Button*>(d.Insert(std::move(b)));
    if (!first) first = pb;
    x += 12;
  }
  if (first) first->Select();
  d.options |= ofCentered;
  // The box is centred on the desktop, or on the program when there is no desktop; a rectangle
  // whose corner is not at 0,0 places the box at that corner instead.
  d.origin = {(app->desktop ? app->desktop->size.x : app->size.x) / 2 - d.size.x / 2,
              (app->desktop ? app->desktop->size.y : app->size.y) / 2 - d.size.y / 2};
  if (r.a.x != 0 || r.a.y != 0) d.origin = r.a;
  // Answer commands must get through even when the program disabled them.
  CommandSet saved = View::GetCommands();
  View::EnableCommands(CommandSet{cmOK, cmCancel, cmYes, cmNo});
  uint16_t result = app->ExecuteDialog(d, nullptr);
  View::SetCommands(saved);
  return result;
}

uint16_t MessageBox(const std::string& text, uint16_t options) {
  // 40 columns; tall enough for the wrapped text.
  int lines = 0;
  size_t start = 0;
  // Each line break starts a paragraph counted at 34 columns a row, and every paragraph takes at
  // least one row even when it is empty; for example, a 70-column paragraph takes (70+33)/34 = 3
  // rows.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    int w = TextWidth(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    lines += std::max(1, (w + 33) / 34);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Six rows are added for the frame, the margins and the buttons, and the height is kept between
  // 9 and 20.
  int h = std::clamp(lines + 6, 9, 20);
  return MessageBoxRect(Rect(0, 0, 40, h), text, options);
}

uint16_t InputBox(const std::string& title, const std::string& label, std::string& text,
                  uint8_t limit) {
  Program* app = Program::application;
  if (!app) return cmCancel;
  int lw = CStrLen(label);
  // The width fits the label, the input (at least 10 columns) and the margins, kept between 40 and
  // 70; for example, a 6-column label with limit 20 gives 6+4+20+4 = 34, raised to 40.
  int w = std::clamp(lw + 4 + std::max<int>(limit, 10) + 4, 40, 70);
  Dialog d(Rect(0, 0, w, 8), title);
  auto input = std::make_unique<InputLine>(Rect(4 + lw, 2, w - 3, 3), std::max<int>(limit, 1));
  InputLine* in = static_cast<InputLine*>(d.Insert(std::move(input)));
  d.Insert(std::make_unique<Label>(Rect(2, 2, 3 + lw, 3), label, in));
  // OK and Cancel are 10 columns wide with a 2-column gap, so together they span 22 columns
  // centred from w/2-11.
  int x = w / 2 - 11;
  auto ok = std::make_unique<Button>(Rect(x, 5, x + 10, 7), "O~K~", cmOK, bfDefault);
  ok->SetState(sfDisabled, false);
  d.Insert(std::move(ok));
  auto cancel = std::make_unique<Button>(Rect(x + 12, 5, x + 22, 7), "Cancel", cmCancel, bfNormal);
  cancel->SetState(sfDisabled, false);
  d.Insert(std::move(cancel));
  in->Select();
  Group* host = app->desktop ? static_cast<Group*>(app->desktop) : app;
  d.origin = {host->size.x / 2 - w / 2, host->size.y / 2 - 4};
  in->SetText(text);
  CommandSet saved = View::GetCommands();
  View::EnableCommands(CommandSet{cmOK, cmCancel});
  uint16_t r = app->ExecuteDialog(d, nullptr);
  View::SetCommands(saved);
  // The caller's text is replaced only when the dialog was not cancelled.
  if (r != cmCancel) text = in->data;
  return r;
}

}  // namespace qv::ui
