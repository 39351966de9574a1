#include <set>

#include "app_views/views_fixture.h"
#include "framework/ui/menu.h"

namespace qv::app {
namespace {

// Every row of the panes' table, in each pane: where the row acts, its key finds it, the
// pane takes the key for itself (no type-ahead letter, never passed on) and the pane's
// local menu lists the command with the key's name; where it does not act, neither.
TEST_F(ViewsTest, EveryRowOfThePaneTableHasItsKeyAndItsLocalMenuLine) {
  Open(MakeWindow());
  Key(kbDown);
  Key(kbDown);  // C:\DOCS, so that the list has a focused file
  Pump();
  const struct {
    Panes pane;
    ui::View* view;
  } panes[] = {{Panes::kTree, window->Tree()}, {Panes::kList, window->List()}};
  for (const auto& [pane, view] : panes) {
    std::unique_ptr<ui::Menu> menu = LocalMenu(pane);
    std::set<uint16_t> keys;
    size_t rows = 0;
    for (const PaneCommand& row : PaneCommandTable()) {
      const bool here = Has(row.where, pane);
      SCOPED_TRACE(testing::Message() << "command " << row.command << " pane " << int(pane));
      EXPECT_EQ(FindPaneCommand(row.command, pane), here ? &row : nullptr);
      EXPECT_EQ(pane == Panes::kTree ? row.tree != nullptr : row.list != nullptr, here);
      ui::MenuItem* item = menu->FindItem(row.command);
      if (!here) {
        EXPECT_EQ(item, nullptr);
        continue;
      }
      ++rows;
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->name, pane == Panes::kTree ? row.treeText : row.listText);
      EXPECT_EQ(item->param, row.keyName);
      for (uint16_t k : {row.keyCode, row.secondKey}) {
        if (k == 0) continue;
        EXPECT_TRUE(keys.insert(k).second) << "key " << k << " twice";
        EXPECT_EQ(FindPaneKey(k, pane), &row);
        ui::Event e = ui::Event::Key(k);
        EXPECT_FALSE(IsTypeAheadKey(e));
        // Disabled, the command does not run, but its key is still the pane's.
        ui::CommandSet only{row.command};
        ui::View::DisableCommands(only);
        view->SetState(ui::sfFocused, true);
        view->HandleEvent(e);
        EXPECT_EQ(e.what, ui::evNothing);
        ui::View::EnableCommands(only);
      }
    }
    size_t lines = 0;
    for (const ui::MenuItem& i : menu->items) lines += i.IsLine() ? 0 : 1;
    EXPECT_EQ(lines, rows);
  }
}

// The enabled sets follow the table: the list's own commands go with the list's focus, and
// every command of the panes with the open definition.
TEST_F(ViewsTest, TheFileCommandsAreTheListsOnly) {
  for (const PaneCommand& row : PaneCommandTable()) {
    EXPECT_EQ(FileCommands().Has(row.command), row.where == Panes::kList) << row.command;
    EXPECT_TRUE(PaneCommands().Has(row.command)) << row.command;
  }
}

}  // namespace
}  // namespace qv::app
