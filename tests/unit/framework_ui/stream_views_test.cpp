// Views through object streams: a stored and reloaded dialog draws the same rows and
// exchanges the same data record; menus and status lines keep their items; damaged bytes
// fail the load without a crash.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/ui/controls.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/scroll.h"
#include "framework/ui/view_stream.h"
#include "ui_fixture.h"

namespace qv::ui {
namespace {

// LoadView can only turn type codes into views once the types are registered. The function-local
// static runs both registrations on the first call only, however many tests call this.
void RegisterOnce() {
  static bool done = [] {
    RegisterViewTypes();
    RegisterHintStatusLine();
    return true;
  }();
  (void)done;
}

#pragma pack(push, 1)
// Packed, so the fields line up byte for byte with what the dialog's controls exchange, in their
// insertion order. That order is the name line (20 chars plus a length byte), count (5 plus 1),
// date (8 plus 1), check boxes, radio buttons, the param text's two values and the list box. The
// test asserts DataSize equals sizeof(Record).
struct Record {
  uint8_t name[21];
  uint8_t count[6];
  uint8_t date[9];
  uint16_t checks;
  uint16_t radios;
  int64_t params[2];
  ListBoxRec list;
};
#pragma pack(pop)

// One control of each kind. Add returns the control so the label inserted after it can link to it.
// Selecting the name line last makes it the current view when the dialog is stored.
std::unique_ptr<Dialog> MakeDialog() {
  auto d = std::make_unique<Dialog>(Rect(5, 2, 70, 21), "Every control");
  auto* name = d->Add(std::make_unique<InputLine>(Rect(14, 2, 40, 3), 20,
                                                  std::make_unique<FilterValidator>(U"abcxyz")));
  d->Insert(std::make_unique<Label>(Rect(2, 2, 13, 3), "~N~ame", name));
  auto* count = d->Add(
      std::make_unique<InputLine>(Rect(14, 3, 22, 4), 5, std::make_unique<RangeValidator>(1, 999)));
  d->Insert(std::make_unique<Label>(Rect(2, 3, 13, 4), "~C~ount", count));
  auto* date = d->Add(std::make_unique<InputLine>(
      Rect(14, 4, 26, 5), 8, std::make_unique<PictureValidator>("##/##/##", true)));
  d->Insert(std::make_unique<Label>(Rect(2, 4, 13, 5), "~D~ate", date));
  d->Insert(std::make_unique<CheckBoxes>(
      Rect(2, 6, 24, 9), std::vector<std::string>{"~A~rchive", "~H~idden", "S~y~stem"}));
  d->Insert(std::make_unique<RadioButtons>(Rect(26, 6, 46, 9),
                                           std::vector<std::string>{"~O~ne", "~T~wo", "Th~r~ee"}));
  d->Insert(std::make_unique<StaticText>(Rect(2, 10, 46, 11),
                                         "\x03"
                                         "Centred text"));
  // Two parameters, matching the two params slots of Record: a text pointer for %s and a number
  // for %d.
  d->Insert(std::make_unique<ParamText>(Rect(2, 11, 46, 12), "%s has %d files", 2));
  // The scroll bar is added before the list so the list can be built with it.
  auto* bar = d->Add(std::make_unique<ScrollBar>(Rect(62, 2, 63, 9)));
  auto* list = d->Add(std::make_unique<ListBox>(Rect(48, 2, 62, 9), 1, bar));
  d->Insert(std::make_unique<Label>(Rect(48, 1, 60, 2), "~L~ist", list));
  d->Insert(std::make_unique<Button>(Rect(20, 15, 30, 17), "O~K~", cmOK, bfDefault));
  d->Insert(std::make_unique<Button>(Rect(32, 15, 44, 17), "Cancel", cmCancel, bfNormal));
  d->helpCtx = 2150;
  name->Select();
  return d;
}

// Nine items; the sample selection 7 is "theta".
const std::vector<std::string> kItems = {"alpha", "beta", "gamma", "delta", "epsilon",
                                         "zeta",  "eta",  "theta", "iota"};

// Strings are length byte followed by text. "\x03" and "123" are written as separate literals
// because a hex escape would otherwise swallow the following hex digits; the same holds for the
// date.
Record SampleRecord() {
  Record r{};
  std::memcpy(r.name, "\x05xyzzy", 6);
  std::memcpy(r.count,
              "\x03"
              "123",
              4);
  std::memcpy(r.date,
              "\x08"
              "12/03/94",
              9);
  r.checks = 5;
  r.radios = 2;
  // Static, so the pointer placed in params stays valid after the function returns.
  static const char* kText = "C:\\DATA";
  r.params[0] = reinterpret_cast<int64_t>(kText);
  r.params[1] = 42;
  r.list.items = &kItems;
  r.list.selection = 7;
  return r;
}

class StreamViewsTest : public UiTest {
 protected:
  void SetUp() override {
    RegisterOnce();
    UiTest::SetUp();
  }
  // All 25 rows of the fixture's 80x25 screen.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int y = 0; y < 25; ++y) rows.push_back(Row(y));
    return rows;
  }
  // The rows with the dialog on the desktop, filled from the sample record.
  std::vector<std::string> Shown(std::unique_ptr<Dialog> d) {
    Record r = SampleRecord();
    d->SetData(&r);
    View* v = app->desktop->Insert(std::move(d));
    app->Flush();
    std::vector<std::string> rows = Rows();
    // Removed again so the next call draws on an empty desktop and the two results can be
    // compared.
    app->desktop->Remove(v);
    app->Flush();
    return rows;
  }
};

TEST_F(StreamViewsTest, ReloadedDialogDrawsTheSameAndExchangesTheSameRecord) {
  std::vector<uint8_t> bytes = StoreView(*MakeDialog());
  ASSERT_FALSE(bytes.empty());
  // The stream starts with the view's type code as a little-endian 16-bit value.
  EXPECT_EQ(bytes[0] | bytes[1] << 8, kCodeDialog);
  stream::StreamStatus status;
  std::unique_ptr<View> loaded = LoadView(bytes, &status);
  ASSERT_TRUE(loaded) << stream::StreamStatusText(status);
  auto* dialog = dynamic_cast<Dialog*>(loaded.get());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title, "Every control");
  EXPECT_EQ(dialog->helpCtx, 2150);
  ASSERT_NE(dialog->frame, nullptr);

  // Storing the loaded dialog gives the same bytes: nothing is lost on the way.
  EXPECT_EQ(StoreView(*dialog), bytes);

  // Same data record shape and the same bytes back.
  auto original = MakeDialog();
  ASSERT_EQ(dialog->DataSize(), sizeof(Record));
  ASSERT_EQ(original->DataSize(), sizeof(Record));
  Record in = SampleRecord(), out_original{}, out_loaded{};
  original->SetData(&in);
  dialog->SetData(&in);
  original->GetData(&out_original);
  dialog->GetData(&out_loaded);
  // The output records start zero-filled and Record is packed, so memcmp compares only the written
  // data.
  EXPECT_EQ(std::memcmp(&out_original, &out_loaded, sizeof(Record)), 0);
  EXPECT_EQ(out_loaded.list.selection, 7);

  // Links found again: each label's control, the list's scroll bar; validators kept.
  int labels = 0;
  for (View* child : dialog->Children()) {
    if (auto* label = dynamic_cast<Label*>(child)) {
      ++labels;
      ASSERT_NE(label->link, nullptr) << label->text;
      EXPECT_EQ(label->link->Owner(), dialog);
    }
    if (auto* list = dynamic_cast<ListBox*>(child)) {
      ASSERT_NE(list->vScrollBar, nullptr);
      EXPECT_EQ(list->vScrollBar->Owner(), dialog);
    }
    if (auto* line = dynamic_cast<InputLine*>(child)) {
      ASSERT_NE(line->validator, nullptr);
    }
  }
  // Name, Count, Date and List.
  EXPECT_EQ(labels, 4);
  auto* range = dynamic_cast<InputLine*>(dialog->Current());
  ASSERT_NE(range, nullptr);  // the name line was current when stored
  EXPECT_NE(dynamic_cast<FilterValidator*>(range->validator.get()), nullptr);

  // The Dialog pointer is handed to a new unique_ptr, so loaded must give up ownership or the
  // dialog would have two owners.
  loaded.release();
  EXPECT_EQ(Shown(std::unique_ptr<Dialog>(dialog)), Shown(MakeDialog()));
}

TEST_F(StreamViewsTest, LabelHotKeySelectsTheLinkedControlAfterLoading) {
  std::unique_ptr<View> loaded = LoadView(StoreView(*MakeDialog()));
  ASSERT_TRUE(loaded);
  auto* dialog = static_cast<Dialog*>(loaded.get());
  app->desktop->Insert(std::move(loaded));
  // Alt+L is the hot key of the "~L~ist" label, so this works only if the loaded label points at
  // the loaded list.
  screen->PushKey(kbAltL);
  Pump();
  EXPECT_NE(dynamic_cast<ListBox*>(dialog->Current()), nullptr);
}

TEST_F(StreamViewsTest, MenuBarAndStatusLineKeepTheirItems) {
  std::unique_ptr<View> bar = LoadView(StoreView(*app->menuBar));
  ASSERT_TRUE(bar);
  auto* menu_bar = dynamic_cast<MenuBar*>(bar.get());
  ASSERT_NE(menu_bar, nullptr);
  // TestApp's bar holds File and Window. File holds Open, Save, a line and Exit, so item 1 is Save
  // with its F2 shortcut, help context and parameter text.
  ASSERT_EQ(menu_bar->menu->items.size(), 2u);
  const MenuItem& file = menu_bar->menu->items[0];
  EXPECT_EQ(file.name, "~F~ile");
  ASSERT_TRUE(file.subMenu);
  ASSERT_EQ(file.subMenu->items.size(), 4u);
  EXPECT_EQ(file.subMenu->items[1].command, 102);
  EXPECT_EQ(file.subMenu->items[1].keyCode, kbF2);
  EXPECT_EQ(file.subMenu->items[1].helpCtx, 1002);
  EXPECT_EQ(file.subMenu->items[1].param, "F2");
  EXPECT_TRUE(file.subMenu->items[2].IsLine());
  EXPECT_EQ(StoreView(*menu_bar), StoreView(*app->menuBar));

  // Built from the application's status definitions. Its registered type code is 100, and the
  // second definition covers help contexts from 1000 up.
  HintStatusLine hints(Rect(0, 24, 80, 25), app->statusLine->defs);
  std::vector<uint8_t> bytes = StoreView(hints);
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 100);
  std::unique_ptr<View> line = LoadView(bytes);
  auto* status = dynamic_cast<HintStatusLine*>(line.get());
  ASSERT_NE(status, nullptr);
  ASSERT_EQ(status->defs.size(), 2u);
  EXPECT_EQ(status->defs[1].min, 1000);
  EXPECT_EQ(status->defs[0].items[1].text, "~Alt+X~ Exit");
  EXPECT_EQ(status->defs[0].items[2].keyCode, kbF10);

  // Hint looks a help context up in the string list installed by the static SetStrings; a context
  // with no string gives an empty hint. The list is unset afterwards because it is a local that
  // dies with the test.
  StringList strings;
  strings.Set(1000, "Cancels the dialog");
  HintStatusLine::SetStrings(&strings);
  EXPECT_EQ(status->Hint(1000), "Cancels the dialog");
  EXPECT_EQ(status->Hint(1001), "");
  HintStatusLine::SetStrings(nullptr);
}

TEST_F(StreamViewsTest, DamagedBytesFailCleanly) {
  std::vector<uint8_t> bytes = StoreView(*MakeDialog());
  // Every cut short: never a dialog.
  for (size_t n = 0; n < bytes.size(); ++n) {
    // Every prefix shorter than the full stream, from empty up, must fail and report a non-ok
    // status.
    stream::StreamStatus status = stream::StreamStatus::kOk;
    EXPECT_FALSE(LoadView(std::span(bytes.data(), n), &status)) << n;
    EXPECT_NE(status, stream::StreamStatus::kOk) << n;
  }
  // Every byte turned over: a dialog or a failure, never a crash (the sanitizers watch).
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::vector<uint8_t> damaged = bytes;
    // Flipping all eight bits of one byte at a time.
    damaged[i] ^= 0xFF;
    std::unique_ptr<View> v = LoadView(damaged);
    if (v) {
      Record r = SampleRecord();
      // Data is written only when the loaded view claims the sample's size, so SetData stays
      // inside r.
      if (v->DataSize() == sizeof(Record)) v->SetData(&r);
    }
  }
  // A type code of the wrong kind where a view belongs.
  std::vector<uint8_t> validator = {kCodeRangeValidator, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0};
  stream::StreamStatus status;
  // The stream begins with a validator's type code, which LoadView must refuse where it expects a
  // view.
  EXPECT_FALSE(LoadView(validator, &status));
  EXPECT_EQ(status, stream::StreamStatus::kFormatError);
}

}  // namespace
}  // namespace qv::ui
