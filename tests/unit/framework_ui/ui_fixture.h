// A program on the headless screen: tests script input, run the loop and read rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "framework/screen/headless_backend.h"
#include "framework/ui/menu.h"
#include "framework/ui/program.h"
#include "framework/ui/status_line.h"
#include "framework/ui/ui_state.h"
#include "framework/ui/window.h"
#include "host/national_case.h"

namespace qv::ui {

class TestApp : public Application {
 public:
  explicit TestApp(screen::Backend& b) : Application(b) { Initialize(); }
  std::unique_ptr<MenuBar> InitMenuBar(const Rect& r) override {
    std::vector<MenuItem> file;
    file.push_back(MakeItem("~O~pen", 101, kbF3, 1001, "F3"));
    file.push_back(MakeItem("~S~ave", 102, kbF2, 1002, "F2"));
    file.push_back(MakeLine());
    file.push_back(MakeItem("E~x~it", cmQuit, kbAltX, 1003, "Alt+X"));
    std::vector<MenuItem> win;
    win.push_back(MakeItem("~T~ile", cmTile));
    win.push_back(MakeItem("C~a~scade", cmCascade));
    win.push_back(MakeItem("~C~lose", cmClose, FunctionKey(3, kbAltShift), 0, "Alt+F3"));
    std::vector<MenuItem> top;
    top.push_back(MakeSubMenu("~F~ile", MakeMenu(std::move(file))));
    top.push_back(MakeSubMenu("~W~indow", MakeMenu(std::move(win))));
    return std::make_unique<MenuBar>(Rect(r.a.x, r.a.y, r.b.x, r.a.y + 1),
                                     MakeMenu(std::move(top)));
  }
  std::unique_ptr<StatusLine> InitStatusLine(const Rect& r) override {
    std::vector<StatusDef> defs;
    StatusDef d{0, 999, {}};
    d.items.push_back({"~F1~ Help", kbF1, cmHelp});
    d.items.push_back({"~Alt+X~ Exit", kbAltX, cmQuit});
    d.items.push_back({"", kbF10, cmMenu});
    defs.push_back(std::move(d));
    StatusDef e{1000, 0xFFFF, {}};
    e.items.push_back({"~Esc~ Cancel", kbEsc, cmCancel});
    defs.push_back(std::move(e));
    return std::make_unique<StatusLine>(Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y), std::move(defs));
  }
  void HandleEvent(Event& e) override {
    bool was = e.what == evCommand;
    if (was) commands.push_back(e.message.command);
    Application::HandleEvent(e);
    // Keys that became commands on the way (menu and status line shortcuts).
    if (!was && e.what == evCommand) commands.push_back(e.message.command);
  }
  std::vector<uint16_t> commands;
};

class UiTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh framework state (histories, mouse, menus, help).
  ScopedFrameworkState framework_state_;
  void SetUp() override {
    View::SetCommands([] {
      CommandSet s = CommandSet::All();
      for (uint16_t c : {cmZoom, cmClose, cmResize, cmNext, cmPrev}) s.Disable(c);
      return s;
    }());
    screen = std::make_unique<screen::HeadlessBackend>(80, 25);
    app = std::make_unique<TestApp>(*screen);
    app->SetStopWhenIdle(true);
    app->SetIdleWait(0);
    app->Flush();
  }
  void TearDown() override {
    app.reset();
    screen.reset();
  }
  // Handles every scripted event, then shows the screen.
  // Without `flush`, the screen keeps the frame shown when the script ran out.
  void Pump(bool flush = true) {
    while (screen->Pending() > 0 || app->QueuedEvents() > 0) {
      Event e;
      app->GetEvent(e);
      if (e.what != evNothing) app->HandleEvent(e);
    }
    if (!flush) return;
    app->Idle();
    app->Flush();
  }
  std::string Row(int y) { return screen->RowText(y); }
  // n columns of row y from column x.
  std::string Cols(int y, int x, int n) {
    std::string out;
    for (int i = x; i < x + n; ++i) AppendUtf8(out, screen->Frame().At(i, y).ch);
    return out;
  }
  std::unique_ptr<screen::HeadlessBackend> screen;
  std::unique_ptr<TestApp> app;
};

}  // namespace qv::ui
