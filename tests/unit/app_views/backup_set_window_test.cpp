#include "app_views/views_fixture.h"

namespace qv::app {
namespace {

TEST_F(ViewsTest, WindowOfEightyByTwentyThreeLaysOutTreeListAndTotals) {
  Open(MakeWindow());
  EXPECT_EQ(window->Tree()->GetBounds(), ui::Rect(1, 1, 22, 14));
  EXPECT_EQ(window->List()->GetBounds(), ui::Rect(23, 1, 79, 14));
  // The tree: the set, the drives, the directories.
  EXPECT_EQ(Cols(2, 1, 12), "─Logged Driv");
  EXPECT_TRUE(screen->Find("C:\\"));
  EXPECT_TRUE(screen->Find("DOCS"));
  EXPECT_TRUE(screen->Find("Catalog"));
}

}  // namespace
}  // namespace qv::app
