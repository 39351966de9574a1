// The demo program headless; with QV_DEMO set, the same program on the terminal (this is
// what the end-to-end test starts).
#include <cstdlib>
#include <cstring>

#include "../demo/demo_app.h"
#include "framework/screen/terminal_backend.h"
#include "ui_fixture.h"

namespace qv::demo {
namespace {

TEST(Demo, Interactive) {
  if (!std::getenv("QV_DEMO")) GTEST_SKIP() << "QV_DEMO not set";
  auto term = screen::TerminalBackend::Open();
  ASSERT_TRUE(term);
  DemoApp app(*term);
  app.NewWindow();
  app.Run();
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    View::SetCommands([] {
      CommandSet s = CommandSet::All();
      for (uint16_t c : {cmZoom, cmClose, cmResize, cmNext, cmPrev}) s.Disable(c);
      return s;
    }());
    screen = std::make_unique<screen::HeadlessBackend>(80, 25);
    app = std::make_unique<DemoApp>(*screen);
    app->SetStopWhenIdle(true);
    app->SetIdleWait(0);
  }
  std::unique_ptr<screen::HeadlessBackend> screen;
  std::unique_ptr<DemoApp> app;
};

TEST_F(DemoTest, FormFillsItsRecordAndGreets) {
  screen->PushKey(kbF2);
  screen->PushKey(kbCtrlY);
  screen->PushText("Ann");
  screen->PushKey(kbAltC);  // Compress
  screen->PushKey(kbAltL);  // Large
  screen->PushKey(kbAltF);  // to the list
  screen->PushKey(kbDown);
  screen->PushKey(kbDown);
  screen->PushKey(kbAltK);
  app->Run();  // ends when the script runs out: the greeting is on screen
  EXPECT_TRUE(screen->Find("Hello, Ann!")) << screen->Dump();
  EXPECT_TRUE(screen->Find("Options 2, large, Cherry."));
  EXPECT_TRUE(screen->Find("Information"));
}

TEST_F(DemoTest, FormRunsTwiceOnTheSameRecord) {
  // The list box record keeps pointing at the program's list, not at the closed dialog.
  for (int i = 0; i < 2; ++i) {
    screen->PushKey(kbF2);
    screen->PushKey(kbAltF);
    screen->PushKey(kbDown);
    screen->PushKey(kbAltK);
    screen->PushKey(kbEnter);
  }
  app->Run();
  ListBoxRec rec;
  std::memcpy(&rec, &app->data_.list, sizeof rec);
  EXPECT_EQ(rec.items, &app->fruits_);
  EXPECT_EQ(rec.selection, 2);
}

TEST_F(DemoTest, WindowsTileAndClose) {
  for (int i = 0; i < 4; ++i) screen->PushKey(kbF3);
  screen->PushKey(kbAltW);
  screen->PushText("t");
  app->Run();
  EXPECT_EQ(app->desktop->TileableCount(), 4);
  std::vector<View*> wins;
  for (View* v : app->desktop->Children())
    if (dynamic_cast<Window*>(v)) wins.push_back(v);
  ASSERT_EQ(wins.size(), 4u);
  // Tiled: side by side, covering the desktop, none overlapping.
  int area = 0;
  for (size_t i = 0; i < wins.size(); ++i) {
    area += wins[i]->size.x * wins[i]->size.y;
    for (size_t j = i + 1; j < wins.size(); ++j)
      EXPECT_FALSE(wins[i]->GetBounds().Intersects(wins[j]->GetBounds()));
  }
  EXPECT_EQ(area, app->desktop->size.x * app->desktop->size.y);
  screen->PushKey(FunctionKey(3, kbAltShift));
  app->Run();
  wins.clear();
  for (View* v : app->desktop->Children())
    if (dynamic_cast<Window*>(v)) wins.push_back(v);
  EXPECT_EQ(wins.size(), 3u);
}

}  // namespace
}  // namespace qv::demo
