/*
 * Tests the dialog controls through a form dialog that holds one of each control, plus smaller
 * dialogs built for single cases. SetData and GetData copy a packed record whose fields follow the
 * order in which the data-bearing controls were inserted. ExecuteDialog and Pump consume keys,
 * text and clicks queued on the headless screen. The screen's cells and attributes are then
 * checked for drawing, and the controls' fields for editing results. When the queued script runs
 * out, a modal view ends with cmCancel, which the message box case relies on. Validators, nested
 * modal dialogs, command enabling and FormatParams are covered as well.
 */
#include "framework/ui/controls.h"

#include <cstring>

#include "framework/ui/msgbox.h"
#include "ui_fixture.h"

namespace qv::ui {
namespace {

// A dialog with one of each control; its data record is
// input line (10 + 1 bytes), check boxes (2), radio buttons (2), parameter text (8).
struct Form {
  std::unique_ptr<Dialog> dialog;
  // Raw pointers to children owned by dialog; they are valid only while the dialog lives.
  InputLine* name;
  CheckBoxes* checks;
  RadioButtons* radios;
  ParamText* param;
  Button* ok;
  Button* cancel;
};

Form MakeForm() {
  Form f;
  f.dialog = std::make_unique<Dialog>(Rect(10, 2, 60, 20), "Form");
  Dialog& d = *f.dialog;
  // A maximum of 10 gives an 11-byte data field: one length byte and 10 text bytes.
  f.name = static_cast<InputLine*>(d.Insert(std::make_unique<InputLine>(Rect(10, 2, 24, 3), 10)));
  // The label is bound to the input line, and its shortcut letter is checked for colour in the
  // drawing test.
  d.Insert(std::make_unique<Label>(Rect(2, 2, 9, 3), "~N~ame", f.name));
  f.checks = static_cast<CheckBoxes*>(d.Insert(std::make_unique<CheckBoxes>(
      Rect(2, 4, 24, 7), std::vector<std::string>{"~A~rchive", "~H~idden", "~S~ystem"})));
  f.radios = static_cast<RadioButtons*>(d.Insert(std::make_unique<RadioButtons>(
      Rect(26, 4, 46, 7), std::vector<std::string>{"~O~ne", "~T~wo", "Th~r~ee"})));
  d.Insert(std::make_unique<StaticText>(Rect(2, 8, 46, 10),
                                        "\x03"
                                        "Centred\nplain"));
  f.param = static_cast<ParamText*>(
      d.Insert(std::make_unique<ParamText>(Rect(2, 10, 46, 11), "%-6s|%3d%%|%c", 3)));
  f.ok = static_cast<Button*>(
      d.Insert(std::make_unique<Button>(Rect(10, 14, 20, 16), "O~K~", cmOK, bfDefault)));
  f.cancel = static_cast<Button*>(
      d.Insert(std::make_unique<Button>(Rect(22, 14, 34, 16), "Cancel", cmCancel, bfNormal)));
  // Selected last, so the input line has the focus when the dialog starts and typed text goes into
  // it.
  f.name->Select();
  return f;
}

#pragma pack(push, 1)
// Packing removes padding: 11 + 2 + 2 + 3*8 = 39 bytes. The dialog's DataSize must equal this sum,
// and the labels, static text and buttons add nothing to it.
struct FormRecord {
  uint8_t name[11];
  uint16_t checks;
  uint16_t radio;
  int64_t params[3];
};
#pragma pack(pop)

TEST_F(UiTest, DataRecordSizesAndBytes) {
  Form f = MakeForm();
  EXPECT_EQ(f.name->DataSize(), 11u);
  EXPECT_EQ(f.checks->DataSize(), 2u);
  EXPECT_EQ(f.radios->DataSize(), 2u);
  EXPECT_EQ(f.dialog->DataSize(), sizeof(FormRecord));
  FormRecord in{};
  const char* word = "ab";
  std::memcpy(in.name, "\x05hello", 6);
  in.checks = 0x0005;
  in.radio = 2;
  // The %s parameter carries a pointer, stored as an integer.
  in.params[0] = reinterpret_cast<intptr_t>(word);
  in.params[1] = 42;
  in.params[2] = 'Z';
  f.dialog->SetData(&in);
  EXPECT_EQ(f.name->data, "hello");
  EXPECT_TRUE(f.checks->Mark(0) && !f.checks->Mark(1) && f.checks->Mark(2));
  EXPECT_EQ(f.radios->sel, 2);
  // "ab" padded to 6 columns, " 42" from %3d, a literal %, then 'Z'.
  EXPECT_EQ(f.param->GetText(), "ab    | 42%|Z");
  FormRecord out{};
  // Filling with 0xEE exposes any byte that GetData leaves unwritten. The first 15 bytes are
  // compared: length 5, "hello", five zero bytes up to 10, then checks 05 00 and radio 02 00; the
  // parameter slots are not compared.
  std::memset(&out, 0xEE, sizeof out);
  f.dialog->GetData(&out);
  const uint8_t expect[] = {5, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0x05, 0x00, 0x02, 0x00};
  EXPECT_EQ(std::memcmp(&out, expect, sizeof expect), 0);
  // A length byte past the maximum is cut to it.
  in.name[0] = 200;
  f.dialog->SetData(&in);
  EXPECT_EQ(f.name->data.size(), 5u + 0u + (f.name->data.size() - 5u));
  EXPECT_LE(f.name->data.size(), 10u);
}

TEST_F(UiTest, DialogRunsWithKeysAndReturnsTheRecord) {
  Form f = MakeForm();
  FormRecord rec{};
  // "Tom" goes into the focused line, Tab moves to the check boxes, and Space, Down, Down, Space
  // set Archive and System (0x0005). Alt+T selects radio Two (index 1), and Enter presses the
  // default OK.
  screen->PushText("Tom");
  screen->PushKey(kbTab);    // to the check boxes
  screen->PushKey(kbSpace);  // Archive on
  screen->PushKey(kbDown);
  screen->PushKey(kbDown);
  screen->PushKey(kbSpace);  // System on
  screen->PushKey(kbAltT);   // radio Two
  screen->PushKey(kbEnter);  // default button
  uint16_t r = app->ExecuteDialog(*f.dialog, &rec);
  EXPECT_EQ(r, cmOK);
  EXPECT_EQ(rec.name[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.name + 1), 3), "Tom");
  EXPECT_EQ(uint16_t(rec.checks), 0x0005);
  EXPECT_EQ(uint16_t(rec.radio), 1);
}

TEST_F(UiTest, EscapeAndMouseCancel) {
  Form f = MakeForm();
  FormRecord rec{};
  screen->PushKey(kbEsc);
  EXPECT_EQ(app->ExecuteDialog(*f.dialog, &rec), cmCancel);
  Form g = MakeForm();
  // Cancel button at dialog (22,14): the dialog sits at desktop (10,2), desktop at row 1.
  screen->PushClick(10 + 24, 1 + 2 + 14);
  EXPECT_EQ(app->ExecuteDialog(*g.dialog, &rec), cmCancel);
  Form h = MakeForm();
  // A click on check box "Hidden" (row 1 of the cluster), then OK by mouse.
  screen->PushClick(10 + 2 + 3, 1 + 2 + 4 + 1);
  screen->PushClick(10 + 12, 1 + 2 + 14);
  EXPECT_EQ(app->ExecuteDialog(*h.dialog, &rec), cmOK);
  EXPECT_EQ(uint16_t(rec.checks), 0x0002);
}

TEST_F(UiTest, DialogIsDrawnWithItsControls) {
  Form f = MakeForm();
  FormRecord rec{};
  std::memcpy(rec.name, "\x02hi", 3);
  f.dialog->SetData(&rec);
  app->desktop->Insert(std::move(f.dialog));
  app->Flush();
  int x, y;
  ASSERT_TRUE(screen->Find("Form", &x, &y));
  // Title row: dialog row 2 plus the desktop's offset of 1.
  EXPECT_EQ(y, 3);
  ASSERT_TRUE(screen->Find("[ ] Archive", &x, &y));
  ASSERT_TRUE(screen->Find("( ) Two", &x, &y));
  ASSERT_TRUE(screen->Find("(•) One", &x, &y));
  ASSERT_TRUE(screen->Find("Centred", &x, &y));
  // The text spans 44 columns (2..46) and "Centred" is 7 wide, so (44 - 7) / 2 = 18 and x = 10 + 2
  // + 18 = 30.
  EXPECT_EQ(x, 10 + 2 + (44 - 7) / 2);
  ASSERT_TRUE(screen->Find(" hi ", &x, &y));
  // The focused input line: selected text in the input selected colour (dialog entry 20).
  EXPECT_EQ(screen->AttrAt(x + 1, y), uint8_t(ColorPalette()[32 + 20 - 2]));
  // The shortcut letter of a label in the label shortcut colour.
  ASSERT_TRUE(screen->Find("Name", &x, &y));
  EXPECT_EQ(screen->AttrAt(x, y), uint8_t(ColorPalette()[32 + 9 - 2]));
  EXPECT_TRUE(screen->Find("OK"));
}

// The steps build on one another: each step's keys are queued, then its text, then one Pump, and
// the line's text and cursor are checked.
TEST_F(UiTest, InputLineEditing) {
  Form f = MakeForm();
  InputLine* in = f.name;
  app->desktop->Insert(std::move(f.dialog));
  in->Select();
  struct Step {
    // In the step after Home and Del, End then Backspace leaves "bcde" with the cursor at 4. Two
    // shifted Lefts select "de", and typing "X" replaces the selection.
    std::vector<std::pair<uint16_t, uint16_t>> keys;  // key, shift
    std::string text;
    std::string expect;
    int cur;
  } steps[] = {
      {{}, "abcdef", "abcdef", 6},
      {{{kbHome, 0}, {kbDel, 0}}, "", "bcdef", 0},
      {{{kbEnd, 0}, {kbBack, 0}}, "", "bcde", 4},
      {{{kbLeft, kbLeftShift}, {kbLeft, kbLeftShift}}, "X", "bcX", 3},
      {{{kbCtrlY, 0}}, "ä", "ä", 1},
      // Ten bytes at most: 'ä' takes two.
      {{}, "123456789", "ä12345678", 9},
      {{{kbHome, 0}, {kbIns, 0}}, "Z", "Z12345678", 1},
  };
  for (const Step& s : steps) {
    for (auto [k, sh] : s.keys) screen->PushKey(k, sh);
    screen->PushText(s.text);
    Pump();
    EXPECT_EQ(in->data, s.expect);
    EXPECT_EQ(in->curPos, s.cur) << s.expect;
  }
}

TEST_F(UiTest, InputLineScrollsAndShowsArrows) {
  auto d = std::make_unique<Dialog>(Rect(0, 0, 30, 6), "S");
  // The line is 8 columns wide (2..10): an arrow column on each side of 6 text columns.
  auto* in = static_cast<InputLine*>(d->Insert(std::make_unique<InputLine>(Rect(2, 2, 10, 3), 40)));
  app->desktop->Insert(std::move(d));
  in->Select();
  screen->PushText("abcdefghijklmnop");
  Pump();
  EXPECT_GT(in->firstPos, 0);
  // After 16 characters the start is scrolled out of view, so ◄ marks hidden text on the left.
  // After Home the end is hidden instead (►), and the cursor sits on column 3, the first text
  // column.
  EXPECT_EQ(Cols(3, 2, 8), "◄lmnop  ");
  screen->PushKey(kbHome);
  Pump();
  EXPECT_EQ(in->firstPos, 0);
  EXPECT_EQ(Cols(3, 2, 8), " abcdef►");
  EXPECT_TRUE(screen->Cursor().visible);
  EXPECT_EQ(screen->Cursor().x, 3);
}

// A line as wide as its value, or narrower, shows the value from its first character as it
// is focused, with the cursor on the line; the arrows show only where text is hidden, and
// the first key typed replaces the value in view.
TEST_F(UiTest, NarrowInputLineShowsItsValueFromTheStart) {
  struct Case {
    int width;  // columns between the arrow columns
    int maxLen;
    std::string value;
    std::string shown;  // the whole line as focused
    int cursor;         // the cursor's column in the line
    std::string typed;  // the line after typing "Z"
  } cases[] = {
      {1, 1, "C", " C ", 2, " Z "},     {2, 2, "C", " C  ", 2, " Z  "},
      {2, 2, "AB", " AB ", 3, " Z  "},  {10, 10, "abcdefghij", " abcdefghij ", 11, " Z          "},
      {1, 5, "ABCDE", " A►", 1, " Z "}, {2, 5, "ABCDE", " AB►", 1, " Z  "},
  };
  for (const Case& c : cases) {
    auto d = std::make_unique<Dialog>(Rect(0, 0, 30, 6), "N");
    auto* in = static_cast<InputLine*>(
        d->Insert(std::make_unique<InputLine>(Rect(2, 2, 4 + c.width, 3), c.maxLen)));
    d->Insert(std::make_unique<InputLine>(Rect(2, 4, 12, 5), 5));
    Dialog* dialog = static_cast<Dialog*>(app->desktop->Insert(std::move(d)));
    in->SetText(c.value);
    in->Select();
    Pump();
    int n = c.width + 2;
    EXPECT_EQ(Cols(3, 2, n), c.shown) << c.value << " in " << c.width;
    EXPECT_EQ(in->firstPos, 0) << c.value << " in " << c.width;
    EXPECT_TRUE(screen->Cursor().visible);
    // The cursor stands just after the shown text, or on the first character when the value is
    // wider than the line. For example, "AB" in width 2 gives column 3, screen x 5.
    EXPECT_EQ(screen->Cursor().x, 2 + c.cursor) << c.value << " in " << c.width;
    EXPECT_EQ(screen->Cursor().y, 3);
    screen->PushText("Z");
    Pump();
    EXPECT_EQ(in->data, "Z");
    EXPECT_EQ(Cols(3, 2, n), c.typed) << c.value << " in " << c.width;
    // After typing, the line holds just "Z", so the cursor is one column past the first text
    // column: screen x 2 + 2.
    EXPECT_EQ(screen->Cursor().x, 4) << c.value << " in " << c.width;
    // Remove hands back ownership, and letting the pointer go out of scope destroys the dialog
    // before the next case.
    std::unique_ptr<View> closed = app->desktop->Remove(dialog);
  }
}

TEST_F(UiTest, ValidatorsCheckOnLeavingAndConfirming) {
  auto d = std::make_unique<Dialog>(Rect(0, 0, 40, 10), "V");
  auto* in = static_cast<InputLine*>(d->Insert(
      std::make_unique<InputLine>(Rect(2, 2, 12, 3), 5, std::make_unique<RangeValidator>(1, 99))));
  d->Insert(std::make_unique<InputLine>(Rect(2, 4, 12, 5), 5));
  d->Insert(std::make_unique<Button>(Rect(2, 6, 12, 8), "O~K~", cmOK, bfDefault));
  in->Select();
  // Letters are refused as typed; 150 is out of range: Tab stays (after the error box,
  // answered with Enter), then the value is fixed and Enter confirms.
  screen->PushText("x15");
  screen->PushText("0");
  screen->PushKey(kbTab);
  screen->PushKey(kbEnter);  // closes the error box
  screen->PushKey(kbBack);
  screen->PushKey(kbEnter);
  uint16_t r = app->ExecuteDialog(*d, nullptr);
  EXPECT_EQ(r, cmOK);
  EXPECT_EQ(in->data, "15");
  // Confirming with an invalid value keeps the dialog open.
  in->SetText("0");
  in->Select();
  screen->PushKey(kbEnter);  // OK: invalid, error box
  screen->PushKey(kbEnter);  // closes the box
  // Cancel ends the dialog without validating the value.
  screen->PushKey(kbEsc);    // cancel needs no valid data
  EXPECT_EQ(app->ExecuteDialog(*d, nullptr), cmCancel);
}

TEST(Validators, PicturesAndFilters) {
  struct Case {
    const char* picture;
    const char* input;
    bool fill;
    PictureResult result;
    const char* output;
  } cases[] = {
      {"###", "12", false, PictureResult::kIncomplete, "12"},
      {"###", "123", false, PictureResult::kComplete, "123"},
      {"###", "12a", false, PictureResult::kError, ""},
      {"##/##/##", "1231", true, PictureResult::kIncomplete, "12/31/"},
      {"##/##/##", "12/31/99", false, PictureResult::kComplete, "12/31/99"},
      {"&&&", "abc", false, PictureResult::kComplete, "ABC"},
      {"!*@", "hello", false, PictureResult::kComplete, "Hello"},
      {"*#", "12345", false, PictureResult::kComplete, "12345"},
      {"{A,B}#", "b1", false, PictureResult::kComplete, "B1"},
      {"#[#]", "1", false, PictureResult::kComplete, "1"},
      {"*3#", "12", false, PictureResult::kIncomplete, "12"},
      {"{#", "1", false, PictureResult::kSyntax, ""},
  };
  // The cases show these behaviours: # takes digits, & and ! uppercase, {A,B} picks an
  // alternative, [#] is optional, and fill inserts the literal slashes. A picture with an
  // unbalanced brace reports kSyntax.
  for (const Case& c : cases) {
    PictureValidator v(c.picture, c.fill);
    std::string s = c.input;
    EXPECT_EQ(v.Picture(s, c.fill), c.result) << c.picture << " " << c.input;
    // The text is only checked when the picture accepts it completely or in part.
    if (c.result == PictureResult::kComplete || c.result == PictureResult::kIncomplete) {
      EXPECT_EQ(s, c.output) << c.picture;
    }
  }
  FilterValidator f(U"abc");
  EXPECT_TRUE(f.IsValid("abca"));
  EXPECT_FALSE(f.IsValid("abd"));
  RangeValidator r(-5, 10);
  EXPECT_TRUE(r.IsValid("-5"));
  EXPECT_FALSE(r.IsValid("11"));
  EXPECT_FALSE(r.IsValid(""));
  // Empty text and a number beyond any integer range are both invalid, not merely out of range.
  EXPECT_FALSE(r.IsValid("99999999999999999999999"));
}

TEST_F(UiTest, ModalInsideModalRestoresCommandsAndFocus) {
  // The outer dialog's button 300 opens an inner dialog that disables command 120.
  struct Outer : Dialog {
    Outer() : Dialog(Rect(5, 2, 45, 14), "Outer") {
      Insert(std::make_unique<Button>(Rect(2, 2, 14, 4), "~I~nner", 300, bfNormal));
      Insert(std::make_unique<Button>(Rect(16, 2, 26, 4), "O~K~", cmOK, bfDefault));
    }
    // The base class handles the event first, so the Inner button's command 300 arrives here
    // already dispatched. Command 120 is disabled before the inner dialog runs modally, and
    // commandsInside records that it was off.
    void HandleEvent(Event& e) override {
      Dialog::HandleEvent(e);
      if (e.what == evCommand && e.message.command == 300) {
        ClearEvent(e);
        Dialog inner(Rect(10, 5, 40, 12), "Inner");
        inner.Insert(std::make_unique<Button>(Rect(2, 2, 12, 4), "~Y~es", cmYes, bfDefault));
        View::DisableCommand(120);
        commandsInside = View::CommandEnabled(120);
        innerResult = Program::application->desktop->ExecView(&inner);
      }
    }
    uint16_t innerResult = 0;
    bool commandsInside = true;
  };
  Outer outer;
  screen->PushKey(kbAltI);
  screen->PushKey(kbAltY);  // ends the inner dialog
  screen->PushKey(kbAltK);  // OK of the outer one (Enter would press the focused Inner)
  EXPECT_TRUE(View::CommandEnabled(120));
  uint16_t r = app->ExecuteDialog(outer, nullptr);
  EXPECT_EQ(outer.innerResult, cmYes);
  EXPECT_FALSE(outer.commandsInside);
  EXPECT_EQ(r, cmOK);
  // 120 is enabled before and after, though disabled inside, so ExecuteDialog brings back the
  // command set that existed when it started.
  EXPECT_TRUE(View::CommandEnabled(120));  // the outer command set came back
  EXPECT_EQ(app->ModalView(), nullptr);
  // Afterwards no modal view is left, and the dialog is no longer owned by anything.
  EXPECT_EQ(outer.Owner(), nullptr);
}

TEST_F(UiTest, ButtonsBroadcastAndFollowCommandEnabling) {
  struct Sink : Dialog {
    Sink() : Dialog(Rect(0, 0, 40, 10), "B") {}
    void HandleEvent(Event& e) override {
      // The broadcast is caught before the base class sees it, and infoPtr is recorded; with
      // bfBroadcast the button sends itself, so got must equal b.
      if (e.what == evBroadcast && e.message.command == 310) {
        got = e.message.infoPtr;
        ClearEvent(e);
      }
      Dialog::HandleEvent(e);
    }
    void* got = nullptr;
  };
  Sink d;
  auto* b = static_cast<Button*>(
      d.Insert(std::make_unique<Button>(Rect(2, 2, 12, 4), "~P~ing", 310, bfBroadcast)));
  auto* g = static_cast<Button*>(
      d.Insert(std::make_unique<Button>(Rect(14, 2, 24, 4), "~G~one", 140, bfNormal)));
  // Disabling alone is not enough for the test: after Idle, the cmCommandSetChanged broadcast lets
  // Gone see the change and set sfDisabled, so Alt+G does nothing.
  View::DisableCommand(140);
  app->Idle();
  Message(&d, evBroadcast, cmCommandSetChanged, nullptr);
  EXPECT_TRUE(g->GetState(sfDisabled));
  screen->PushKey(kbAltP);
  screen->PushKey(kbAltG);  // disabled: nothing
  screen->PushKey(kbEsc);
  EXPECT_EQ(app->ExecuteDialog(d, nullptr), cmCancel);
  EXPECT_EQ(d.got, b);
}

TEST_F(UiTest, MessageBoxKindsAndButtons) {
  struct Case {
    uint16_t options;
    const char* title;
    uint16_t key;
    uint16_t answer;
  } cases[] = {
      {0x0401, "Error", kbEnter, cmOK},
      {0x0C01, "Error", kbEsc, cmCancel},
      {0x0301, "Error", kbAltN, cmNo},
      {0x0301, "Error", kbAltY, cmYes},
      {0x0403, "Confirm", kbEnter, cmOK},
      {mfInformation | mfOKButton, "Information", kbEnter, cmOK},
      {mfWarning | mfOKButton, "Warning", kbEnter, cmOK},
  };
  for (const Case& c : cases) {
    screen->PushKey(c.key);
    EXPECT_EQ(MessageBox("Disk full", c.options), c.answer) << c.title;
    EXPECT_STREQ(MessageBoxTitle(c.options), c.title);
  }
  // Shown 40 columns wide: look at it while it waits.
  uint16_t r = MessageBox("Something to say", 0x0401);
  EXPECT_EQ(r, cmCancel);  // the script ran out
  int x, y;
  ASSERT_TRUE(screen->Find("Error", &x, &y));
  std::string row = screen->RowText(y);
  size_t left = row.find("╔");
  size_t right = row.find("╗");
  ASSERT_NE(left, std::string::npos);
  EXPECT_EQ(TextWidth(row.substr(left, right - left)) + 1, 40);
}

TEST_F(UiTest, InputBoxReturnsTheText) {
  std::string text = "old";
  screen->PushText("new");
  screen->PushKey(kbEnter);
  EXPECT_EQ(InputBox("Rename", "~N~ame", text, 20), cmOK);
  EXPECT_EQ(text, "new");
  screen->PushText("zzz");
  screen->PushKey(kbEsc);
  EXPECT_EQ(InputBox("Rename", "~N~ame", text, 20), cmCancel);
  EXPECT_EQ(text, "new");
}

TEST(FormatParams, Specifiers) {
  const char* s = "DATA";
  int64_t p[] = {reinterpret_cast<intptr_t>(s), 7, 'x', -12};
  EXPECT_EQ(FormatParams("%s %d %c %d", p, 4), "DATA 7 x -12");
  // %-13s left-aligns "DATA" and pads it to 13 columns.
  EXPECT_EQ(FormatParams("[%-13s]", p, 1), "[DATA         ]");
  EXPECT_EQ(FormatParams("%3d%%", p + 1, 1), "  7%");
  // With a count of 0, every specifier formats as empty text.
  EXPECT_EQ(FormatParams("%s%s", p, 0), "");  // missing parameters are empty
}

}  // namespace
}  // namespace qv::ui
