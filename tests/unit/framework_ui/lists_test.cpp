/*
 * Drives list boxes, scroll bars and outlines with scripted keys and mouse events on a headless
 * screen, then checks focus, top item, scroll bar value, drawn text and colour attributes.
 * MakeList builds a dialog whose scroll bar is bound to a thirty-item list box. Tests keep raw
 * pointers to the children and hand the dialog to the desktop or a window. Scripted input takes
 * effect only when Pump runs. The outline tests build a small tree and check its drawn graph,
 * collapsing and expanding, and focusing in a tree of twenty thousand lines.
 */
#include <cstring>

#include "framework/ui/scroll.h"
#include "ui_fixture.h"

namespace qv::ui {
namespace {

// The dialog owns both children; list and bar point into it, so they stay usable only while the
// dialog, or whatever it was handed to, is alive.
struct ListForm {
  std::unique_ptr<Dialog> dialog;
  ListBox* list;
  ScrollBar* bar;
};

ListForm MakeList(int cols) {
  ListForm f;
  f.dialog = std::make_unique<Dialog>(Rect(0, 0, 40, 12), "L");
  // The bar is inserted first so its pointer can be passed to the list box; column 31 sits just
  // right of the list's columns 2 to 30, on the same five rows.
  f.bar =
      static_cast<ScrollBar*>(f.dialog->Insert(std::make_unique<ScrollBar>(Rect(31, 2, 32, 7))));
  f.list = static_cast<ListBox*>(
      f.dialog->Insert(std::make_unique<ListBox>(Rect(2, 2, 31, 7), cols, f.bar)));
  std::vector<std::string> items;
  for (int i = 0; i < 30; ++i) items.push_back("item" + std::to_string(i));
  // Thirty items, "item0" to "item29", in a list five rows high, which gives the paging numbers in
  // the tests.
  f.list->NewList(items);
  return f;
}

TEST_F(UiTest, ListBoxKeysFocusAndScroll) {
  ListForm f = MakeList(1);
  ListBox* l = f.list;
  app->desktop->Insert(std::move(f.dialog));
  l->Select();
  struct Step {
    uint16_t key;
    int focused, top;
  } steps[] = {
      {kbDown, 1, 0}, {kbPgDn, 5, 1},   {kbEnd, 5, 1},      {kbCtrlPgDn, 29, 25},
      {kbUp, 28, 25}, {kbHome, 25, 25}, {kbCtrlPgUp, 0, 0}, {kbPgUp, 0, 0},
  };
  // Each step checks focus and top item after one key, and the bar's value always follows the
  // focused item. End from 5 with top 1 stays on 5, the last visible row, and Home from 29 with
  // top 25 goes to 25. Only Ctrl+PgUp returns to item 0.
  for (const Step& s : steps) {
    screen->PushKey(s.key);
    Pump();
    EXPECT_EQ(l->focused, s.focused) << KeyName(s.key);
    EXPECT_EQ(l->topItem, s.top) << KeyName(s.key);
    EXPECT_EQ(f.bar->value, s.focused);
  }
  // The list is back at its top, so item0 is on screen row 3: desktop row 1 plus the list's row 2
  // in the dialog.
  EXPECT_NE(Row(3).find("item0"), std::string::npos);
  // The focused item in the list's focused colour (dialog entry 27).
  int x, y;
  ASSERT_TRUE(screen->Find("item0", &x, &y));
  EXPECT_EQ(screen->AttrAt(x, y), uint8_t(ColorPalette()[32 + 27 - 2]));
  // The row below is not focused and uses dialog entry 26.
  EXPECT_EQ(screen->AttrAt(x, y + 1), uint8_t(ColorPalette()[32 + 26 - 2]));
}

TEST_F(UiTest, ListBoxSelectsBySpaceAndDoubleClick) {
  struct Sink : Group {
    Sink() : Group(Rect(0, 0, 60, 20)) {}
    void HandleEvent(Event& e) override {
      // Counts only selection broadcasts, then passes every event on so the group still routes it
      // to its children.
      if (e.what == evBroadcast && e.message.command == cmListItemSelected) ++selected;
      Group::HandleEvent(e);
    }
    int selected = 0;
  };
  auto sinkOwned = std::make_unique<Sink>();
  Sink* sink = sinkOwned.get();
  auto* bar =
      static_cast<ScrollBar*>(sink->Insert(std::make_unique<ScrollBar>(Rect(31, 2, 32, 7))));
  auto* l =
      static_cast<ListBox*>(sink->Insert(std::make_unique<ListBox>(Rect(2, 2, 31, 7), 2, bar)));
  l->NewList({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"});
  app->desktop->Insert(std::move(sinkOwned));
  // The sink is selected before the list so the focus chain reaches the list box.
  sink->Select();
  l->Select();
  screen->PushKey(kbRight);  // next column: five rows on
  screen->PushKey(kbSpace);
  Pump();
  EXPECT_EQ(l->focused, 5);
  EXPECT_EQ(sink->selected, 1);
  // Second column starts at x = 2 + 15; row 2 of the list (desktop row 1).
  screen->PushDoubleClick(2 + 15 + 1, 1 + 2 + 2);
  Pump();
  EXPECT_EQ(l->focused, 7);
  EXPECT_EQ(sink->selected, 2);
  // A single click on column 1, row 4 focuses item 4 without a selection broadcast, so the count
  // stays at 2.
  screen->PushClick(2 + 1, 1 + 2 + 4);
  Pump();
  EXPECT_EQ(l->focused, 4);
  EXPECT_EQ(sink->selected, 2);
  // Wheel and scroll bar arrows.
  screen->PushClick(31, 1 + 2 + 4);  // the down arrow of the bar: one column on
  Pump();
  // In a two-column list of five rows, the down arrow moves one column on: 4 + 5 = 9.
  EXPECT_EQ(l->focused, 9);
}

TEST_F(UiTest, ListBoxDataRecord) {
  ListForm f = MakeList(1);
  std::vector<std::string> fresh = {"x", "y", "z"};
  ListBoxRec rec{&fresh, 2};
  // The record holds a pointer to the item vector plus a two-byte selection.
  EXPECT_EQ(f.list->DataSize(), sizeof(void*) + 2);
  f.list->SetData(&rec);
  EXPECT_EQ(f.list->range, 3);
  EXPECT_EQ(f.list->focused, 2);
  ListBoxRec out{};
  f.list->GetData(&out);
  EXPECT_EQ(out.selection, 2);
  EXPECT_EQ(out.items, &fresh);  // never a pointer into the list box itself
  rec.selection = 900;           // past the end: the last item
  f.list->SetData(&rec);
  // Selection 900 is clamped to the last of the three items, index 2.
  EXPECT_EQ(f.list->focused, 2);
}

TEST_F(UiTest, ScrollBarMouseAndKeys) {
  auto w = std::make_unique<Window>(Rect(0, 0, 30, 12), "S", 1);
  auto* bar = static_cast<ScrollBar*>(w->Insert(std::make_unique<ScrollBar>(Rect(29, 1, 30, 11))));
  // Value 0, range 0 to 100, page step 10 and arrow step 1, as the clicks below bear out: one
  // arrow click gives 1, one page click gives 11.
  bar->SetParams(0, 0, 100, 10, 1);
  app->InsertWindow(std::move(w));
  screen->PushClick(29, 1 + 10);  // down arrow
  Pump();
  EXPECT_EQ(bar->value, 1);
  screen->PushClick(29, 1 + 8);  // page below the indicator
  Pump();
  EXPECT_EQ(bar->value, 11);
  EXPECT_TRUE(bar->HandleKey(kbCtrlPgDn));
  EXPECT_EQ(bar->value, 100);
  EXPECT_FALSE(bar->HandleKey(kbLeft));
  // At value 100 the indicator sits on the track's last cell, window row 9; dragging it to the
  // first track cell, row 1, sets the value back to 0.
  screen->PushMouse(screen::InputKind::kMouseDown, 29, 1 + 9);  // indicator at the bottom
  screen->PushMouse(screen::InputKind::kMouseMove, 29, 1 + 1);
  screen->PushMouse(screen::InputKind::kMouseUp, 29, 1 + 1);
  Pump();
  EXPECT_EQ(bar->value, 0);
}

// Root, C: with DOCS (holding OLD) and WORK, then D: with DATA: seven lines when fully expanded.
std::unique_ptr<OutlineNode> SampleTree() {
  auto root = std::make_unique<OutlineNode>();
  root->text = "Root";
  OutlineNode* c = root->Add("C:");
  OutlineNode* docs = c->Add("DOCS");
  docs->Add("OLD");
  c->Add("WORK");
  root->Add("D:")->Add("DATA");
  return root;
}

TEST_F(UiTest, OutlineGraphExpandAndCollapse) {
  auto w = std::make_unique<Window>(Rect(0, 0, 40, 12), "Tree", 1);
  auto* o = static_cast<Outline*>(
      w->Insert(std::make_unique<Outline>(Rect(1, 1, 39, 11), nullptr, nullptr, SampleTree())));
  app->InsertWindow(std::move(w));
  o->Select();
  EXPECT_EQ(o->LineCount(), 7);
  app->Flush();
  EXPECT_EQ(Cols(2, 1, 6), "─Root ");
  EXPECT_EQ(Cols(3, 1, 5), "├──C:");
  EXPECT_EQ(Cols(4, 1, 9), "│  ├──DOC");
  EXPECT_EQ(Cols(5, 1, 12), "│  │  └──OLD");
  EXPECT_EQ(Cols(7, 1, 5), "└──D:");
  screen->PushKey(kbDown);
  screen->PushText("-");
  Pump();
  // Collapsing C: hides DOCS, OLD and WORK, leaving Root, C:, D: and DATA.
  EXPECT_EQ(o->LineCount(), 4);
  EXPECT_EQ(Cols(3, 1, 5), "├─+C:");
  // Not expanded: its own colour (window entry 8), once the cursor is elsewhere.
  screen->PushKey(kbUp);
  Pump();
  EXPECT_EQ(screen->AttrAt(1, 3), uint8_t(ColorPalette()[14]));
  EXPECT_EQ(screen->AttrAt(1, 2), uint8_t(ColorPalette()[13]));  // focused: entry 7
  screen->PushKey(kbDown);
  screen->PushText("*");
  Pump();
  EXPECT_EQ(o->LineCount(), 7);
  // A click on the graph of "D:" collapses it; Ctrl+PgDn goes to the last line.
  screen->PushClick(1, 1 + 1 + 5);
  screen->PushKey(kbCtrlPgDn);
  Pump();
  EXPECT_EQ(o->LineCount(), 6);
  EXPECT_EQ(o->foc, 5);
  EXPECT_EQ(o->GetText(o->GetNode(o->foc)), "D:");
}

TEST_F(UiTest, OutlineOfManyLinesScales) {
  auto root = std::make_unique<OutlineNode>();
  root->text = "big";
  for (int i = 0; i < 20000; ++i) root->Add("n" + std::to_string(i));
  auto* o = static_cast<Outline*>(app->desktop->Insert(
      std::make_unique<Outline>(Rect(0, 0, 30, 10), nullptr, nullptr, std::move(root))));
  o->Select();
  EXPECT_EQ(o->LineCount(), 20001);
  o->FocusLine(20000);
  // Focusing the last line scrolls so that it sits on the bottom row of the ten-row view.
  EXPECT_EQ(o->delta.y, 20001 - 10);
}

}  // namespace
}  // namespace qv::ui
namespace qv::ui {
namespace {
TEST_F(UiTest, KeystrokeDrawsOnlyWhatChanged) {
  ListForm f = MakeList(1);
  ListBox* l = f.list;
  // The dialog's ownership is released into a Window pointer for InsertWindow.
  app->InsertWindow(std::unique_ptr<Window>(f.dialog.release()));
  l->Select();
  app->Flush();
  screen->PushKey(kbDown);
  Event e;
  app->GetEvent(e);
  // One key is fetched and handled directly, without Pump, so the check below sees only what that
  // key left pending.
  app->HandleEvent(e);
  EXPECT_FALSE(app->RedrawPending());
  app->Flush();
  EXPECT_EQ(l->focused, 1);
  // Two lines of the list and the scroll bar indicator.
  EXPECT_GT(screen->LastChangedCells(), 0u);
  // The bound allows two full list rows of width 29 (the old and the new focused item) plus two
  // cells for the scroll bar indicator's old and new place.
  EXPECT_LE(screen->LastChangedCells(), 2u * 29 + 2);
}
}  // namespace
}  // namespace qv::ui
