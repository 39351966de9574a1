#include "app_viewer/viewer_fixture.h"

namespace qv::app {
namespace {

TEST_F(ViewerTest, ShowsTabsControlsAndBadBytesWithoutBreakingTheScreen) {
  Write("T.TXT", "a\tb\r\nx\x01y\n\xff\xfe ok\nend");
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\T.TXT");
  ASSERT_NE(w, nullptr);
  Pump();
  std::vector<std::string> rows = Rows(*w->Viewer());
  EXPECT_EQ(rows[0], "a       b");
  EXPECT_EQ(rows[1], "x☺y");
  EXPECT_EQ(rows[2], "\u00A0\u25A0 ok");
  EXPECT_EQ(rows[3], "end");
  EXPECT_EQ(rows[4], "");
}

TEST_F(ViewerTest, MissingFileIsToldAndOpensNoWindow) {
  screen->PushKey(kbEnter);  // the message box
  TextViewerWindow* w = OpenTextViewer(*app->desktop, "C:\\NONE.TXT");
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(app->desktop->Current(), nullptr);
}

}  // namespace
}  // namespace qv::app
