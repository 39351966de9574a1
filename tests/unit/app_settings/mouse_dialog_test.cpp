// The mouse dialog on the headless screen: the delay bar sets the double-click delay at
// once and Cancel brings the old one back; OK keeps the reverse switch; the test area
// changes colour on every double click; reversed buttons arrive swapped.
#include "app/settings/mouse_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/program_dialogs.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/view_stream.h"
#include "framework_ui/ui_fixture.h"

namespace qv::app {
namespace {

using namespace qv::ui;

class MouseDialogTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterViewTypes();
    RegisterProgramDialogs();
    Mouse() = MouseSettings{};
    const char* tmp = std::getenv("QV_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    std::string path = std::string(tmp) + "/../QVPRO.REZ";
    ASSERT_TRUE(rez_.Open(path)) << path << ": " << rez_.status().message;
  }
  void TearDown() override {
    Mouse() = MouseSettings{};
    UiTest::TearDown();
  }
  // Runs the dialog; `during` sees it while the script is read.
  uint16_t Run(std::function<void(MouseDialog&)> during = nullptr) {
    screen->SetPollHook([this, during](const screen::HeadlessBackend&) {
      if (auto* d = dynamic_cast<MouseDialog*>(app->ModalView()); d && during) during(*d);
    });
    return RunMouseDialog(*app, rez_);
  }
  ResourceFile rez_;
};

TEST_F(MouseDialogTest, TheBarSetsTheDelayAtOnceAndCancelRestoresIt) {
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;  // the bar has the focus when the dialog opens
    int during;                  // the delay before the last key
    uint16_t answer;
    int after;
  };
  const Case cases[] = {
      {"right twice, then Esc", {kbRight, kbRight, kbEsc}, 500, cmCancel, 400},
      {"left, then OK", {kbLeft, kbEnter}, 350, cmOK, 350},
      {"home, then OK", {kbHome, kbEnter}, kMinDoubleDelay, cmOK, kMinDoubleDelay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mouse() = MouseSettings{};
    for (uint16_t k : c.keys) screen->PushKey(k);
    int seen = -1;
    EXPECT_EQ(Run([&](MouseDialog&) {
                if (screen->Pending() == 1) seen = Mouse().doubleDelay;
              }),
              c.answer);
    EXPECT_EQ(seen, c.during);
    EXPECT_EQ(Mouse().doubleDelay, c.after);
  }
}

TEST_F(MouseDialogTest, OkStoresTheReverseSwitchAndCancelDoesNot) {
  screen->PushKey(kbAltR);
  screen->PushKey(kbEsc);
  EXPECT_EQ(Run(), cmCancel);
  EXPECT_EQ(Mouse().reverseButtons, 0);
  screen->PushKey(kbAltR);
  screen->PushKey(kbAltK);
  EXPECT_EQ(Run(), cmOK);
  EXPECT_EQ(Mouse().reverseButtons, 1);
  // Reversed, the right button arrives as the left one and the left as the right.
  screen->PushMouse(screen::InputKind::kMouseDown, 5, 5, screen::mbRightButton);
  screen->PushMouse(screen::InputKind::kMouseUp, 5, 5, screen::mbRightButton);
  Event e;
  app->GetEvent(e);
  EXPECT_EQ(e.what, evMouseDown);
  EXPECT_EQ(e.mouse.buttons, screen::mbLeftButton);
}

TEST_F(MouseDialogTest, TheTestAreaChangesColourOnEveryDoubleClick) {
  std::unique_ptr<MouseDialog> d = rez_.Get<MouseDialog>("MouseDialog");
  ASSERT_TRUE(d);
  ClickTester* area = nullptr;
  for (View* v : d->Children())
    if (auto* t = dynamic_cast<ClickTester*>(v)) area = t;
  ASSERT_NE(area, nullptr);
  app->InsertWindow(std::move(d));
  Pump();
  int x = -1, y = -1;
  ASSERT_TRUE(screen->Find("Double-click here", &x, &y)) << screen->Dump();
  std::vector<uint8_t> colours{screen->AttrAt(x, y)};
  std::vector<bool> marks{area->clicked};
  for (int i = 0; i < 3; ++i) {
    screen->PushDoubleClick(x + 2, y);
    Pump();
    colours.push_back(screen->AttrAt(x, y));
    marks.push_back(area->clicked);
  }
  // A single click changes nothing.
  screen->PushClick(x + 2, y);
  Pump();
  colours.push_back(screen->AttrAt(x, y));
  marks.push_back(area->clicked);
  EXPECT_EQ(marks, (std::vector<bool>{false, true, false, true, true}));
  EXPECT_NE(colours[0], colours[1]);
  EXPECT_EQ(colours[0], colours[2]);
  EXPECT_EQ(colours[1], colours[3]);
  EXPECT_EQ(colours[3], colours[4]);
}

}  // namespace
}  // namespace qv::app
