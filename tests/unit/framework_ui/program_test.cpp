#include <cstdlib>

#include "framework/ui/controls.h"
#include "framework/ui/status_line.h"
#include "host/fault_host.h"
#include "host/host.h"
#include "ui_fixture.h"

namespace qv::ui {
namespace {

TEST_F(UiTest, WindowMovesResizesAndZoomsByMouse) {
  Window* w = app->InsertWindow(std::make_unique<Window>(Rect(5, 3, 35, 13), "Move", 1));
  // Drag the title one step right and two down: desktop row 1, window top at row 4.
  screen->PushMouse(screen::InputKind::kMouseDown, 20, 4);
  screen->PushMouse(screen::InputKind::kMouseMove, 22, 6);
  screen->PushMouse(screen::InputKind::kMouseUp, 22, 6);
  Pump();
  EXPECT_EQ(w->GetBounds(), Rect(7, 5, 37, 15));
  // Drag the bottom-right corner: grows, never below the minimum size.
  screen->PushMouse(screen::InputKind::kMouseDown, 36, 1 + 14);
  screen->PushMouse(screen::InputKind::kMouseMove, 40, 1 + 17);
  screen->PushMouse(screen::InputKind::kMouseUp, 40, 1 + 17);
  Pump();
  EXPECT_EQ(w->size, (Point{34, 13}));
  screen->PushMouse(screen::InputKind::kMouseDown, 40, 1 + 17);
  screen->PushMouse(screen::InputKind::kMouseMove, 0, 0);
  screen->PushMouse(screen::InputKind::kMouseUp, 0, 0);
  Pump();
  EXPECT_EQ(w->size, Window::kMinSize);
  // The zoom icon fills the desktop; again, and it comes back.
  Rect before = w->GetBounds();
  screen->PushClick(7 + w->size.x - 4, 1 + 5);
  Pump();
  EXPECT_EQ(w->size, app->desktop->size);
  screen->PushDoubleClick(20, 1);  // double click on the title row: zoom back
  Pump();
  EXPECT_EQ(w->GetBounds(), before);
}

TEST_F(UiTest, WindowMovesByKeyboardAfterResizeCommand) {
  Window* w = app->InsertWindow(std::make_unique<Window>(Rect(5, 3, 35, 13), "Keys", 1));
  app->PutEvent(Event::Command(cmResize));
  screen->PushKey(kbRight);
  screen->PushKey(kbDown);
  screen->PushKey(kbRight, kbLeftShift);  // Shift: the size
  screen->PushKey(kbEnter);
  Pump();
  EXPECT_EQ(w->GetBounds(), Rect(6, 4, 37, 14));
  app->PutEvent(Event::Command(cmResize));
  screen->PushKey(kbLeft);
  screen->PushKey(kbEsc);  // back to where it was
  Pump();
  EXPECT_EQ(w->GetBounds(), Rect(6, 4, 37, 14));
}

TEST_F(UiTest, CascadeAndNextWindow) {
  Window* a = app->InsertWindow(std::make_unique<Window>(Rect(0, 0, 20, 8), "A", 1));
  Window* b = app->InsertWindow(std::make_unique<Window>(Rect(30, 5, 50, 13), "B", 2));
  app->PutEvent(Event::Command(cmCascade));
  Pump();
  EXPECT_EQ(a->origin, (Point{0, 0}));
  EXPECT_EQ(b->origin, (Point{1, 1}));
  EXPECT_EQ(b->size, (app->desktop->size - Point{1, 1}));
  EXPECT_EQ(app->desktop->Current(), b);
  app->PutEvent(Event::Command(cmNext));
  Pump();
  EXPECT_EQ(app->desktop->Current(), a);
}

TEST_F(UiTest, ProgramEventClassReachesViewsThatAskForIt) {
  struct Idler : View {
    Idler() : View(Rect(0, 0, 1, 1)) { eventMask |= evProgram; }
    void HandleEvent(Event& e) override {
      if (e.what == evProgram) ++seen;
    }
    int seen = 0;
  };
  auto* w = app->InsertWindow(std::make_unique<Window>(Rect(0, 0, 20, 8), "A", 1));
  auto* i = static_cast<Idler*>(w->Insert(std::make_unique<Idler>()));
  auto* plain = static_cast<Idler*>(w->Insert(std::make_unique<Idler>()));
  plain->eventMask = evMouseDown;
  Event e;
  e.what = evProgram;
  app->desktop->HandleEvent(e);
  EXPECT_EQ(i->seen, 1);
  EXPECT_EQ(plain->seen, 0);
}

TEST_F(UiTest, LowMemoryRefusesNewViewsAndReportsOnce) {
  struct App2 : TestApp {
    using TestApp::TestApp;
    void OutOfMemory() override { ++reports; }
    int reports = 0;
  };
  app.reset();
  auto a = std::make_unique<App2>(*screen);
  FaultHost host(&CurrentHost());
  ScopedHost scoped(&host);
  host.SetLowMemory(true);
  EXPECT_TRUE(LowMemory());
  EXPECT_EQ(a->InsertWindow(std::make_unique<Window>(Rect(0, 0, 20, 8), "A", 1)), nullptr);
  EXPECT_EQ(a->reports, 1);
  host.SetLowMemory(false);
  EXPECT_FALSE(LowMemory());
  EXPECT_NE(a->InsertWindow(std::make_unique<Window>(Rect(0, 0, 20, 8), "A", 1)), nullptr);
}

TEST_F(UiTest, IdleRunsWhenNoInputWaits) {
  int before = app->IdleCalls();
  Event e;
  app->GetEvent(e);  // nothing scripted
  EXPECT_EQ(e.what, evNothing);
  EXPECT_GT(app->IdleCalls(), before);
}

TEST_F(UiTest, HelpContextOfTheFocusedChain) {
  Window* w = app->InsertWindow(std::make_unique<Window>(Rect(0, 0, 30, 10), "H", 1));
  w->helpCtx = 10;
  auto* in = static_cast<InputLine*>(w->Insert(std::make_unique<InputLine>(Rect(1, 1, 10, 2), 5)));
  in->helpCtx = 20;
  in->Select();
  EXPECT_EQ(app->GetHelpCtx(), 20);
  in->helpCtx = hcNoContext;
  EXPECT_EQ(app->GetHelpCtx(), 10);
  w->SetState(sfDragging, true);
  EXPECT_EQ(w->GetHelpCtx(), hcDragging);
}

}  // namespace
}  // namespace qv::ui
namespace qv::ui {
namespace {

TEST_F(UiTest, AStatusLineKeyWhileAMenuIsOpenClosesItAndIsCarriedOut) {
  // Alt+F opens File, Esc closes the box (the bar stays active), Alt+X is the status
  // line's: the menus close and the quit goes through.
  screen->PushKey(kbAltF);
  screen->PushKey(kbEsc);
  screen->PushKey(kbAltX);
  Pump();
  EXPECT_NE(std::find(app->commands.begin(), app->commands.end(), cmQuit), app->commands.end());
  EXPECT_EQ(app->LoopDepth(), 0);
  // The same from an open box.
  app->commands.clear();
  screen->PushKey(kbAltF);
  screen->PushKey(kbAltX);
  Pump();
  EXPECT_NE(std::find(app->commands.begin(), app->commands.end(), cmQuit), app->commands.end());
}

TEST_F(UiTest, MenuShowsChangedParametersAndGreysDisabledItems) {
  app->menuBar->menu->FindItem(101)->param = "On";
  View::DisableCommand(102);
  app->Idle();
  std::string openRow, saveRow;
  uint8_t saveAttr = 0, openAttr = 0;
  screen->SetPollHook([&](const screen::HeadlessBackend& h) {
    openRow = h.RowText(2);
    saveRow = h.RowText(3);
    int x = 0, y = 0;
    if (h.Find("Save", &x, &y)) saveAttr = h.AttrAt(x + 1, y);
    if (h.Find("Open", &x, &y)) openAttr = h.AttrAt(x + 1, y);
  });
  screen->PushKey(kbAltF);
  Pump(false);
  screen->SetPollHook(nullptr);
  EXPECT_NE(openRow.find("On"), std::string::npos);
  EXPECT_EQ(openRow.find("F3"), std::string::npos);
  EXPECT_EQ(saveAttr, uint8_t(ColorPalette()[3 - 1]));  // menu disabled
  EXPECT_EQ(openAttr, uint8_t(ColorPalette()[5 - 1]));  // menu selected (the first item)
  View::EnableCommand(102);
}

}  // namespace
}  // namespace qv::ui
namespace qv::ui {
namespace {

TEST_F(UiTest, AClosedWindowOutlivesTheLoopItsHandlerRuns) {
  // The window closes itself, then asks a question before its handler returns: it must
  // still exist while the message box runs.
  struct Closer : Window {
    Closer() : Window(Rect(0, 0, 30, 10), "C", 1) {}
    void HandleEvent(Event& e) override {
      if (e.what == evCommand && e.message.command == 400) {
        ClearEvent(e);
        Group* o = Owner();
        o->Destroy(this);
        answer = Program::application->desktop->ExecView(&box);
        title = "still here";
        return;
      }
      Window::HandleEvent(e);
    }
    Dialog box{Rect(0, 0, 20, 6), "Q"};
    uint16_t answer = 0;
  };
  app->InsertWindow(std::make_unique<Closer>());
  app->PutEvent(Event::Command(400));
  screen->PushKey(kbEsc);
  Pump();
  EXPECT_EQ(app->desktop->Children().size(), 1u);  // the background alone
}

TEST_F(UiTest, AViewDisposedOfWhileAnotherIsDeletedIsDeletedInItsTurn) {
  // A window whose destructor closes a second one (as a definition's window closes the
  // log window): the second goes into the graveyard while the first is being deleted from
  // it, and must be deleted in its turn, not lost.
  static int deleted = 0;
  struct Counted : Window {
    Counted() : Window(Rect(0, 0, 20, 6), "B", 2) {}
    ~Counted() override { ++deleted; }
  };
  struct ClosesAnother : Window {
    explicit ClosesAnother(Window* other) : Window(Rect(0, 0, 30, 10), "A", 1), other_(other) {}
    ~ClosesAnother() override {
      ++deleted;
      if (Group* o = other_->Owner()) o->Destroy(other_);
    }
    Window* other_;
  };
  deleted = 0;
  Window* b = app->InsertWindow(std::make_unique<Counted>());
  Window* a = app->InsertWindow(std::make_unique<ClosesAnother>(b));
  app->desktop->Destroy(a);
  screen->PushKey(kbEsc);
  Pump();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(app->desktop->Children().size(), 1u);  // the background alone
  // The next look for an event deletes the second.
  screen->PushKey(kbEsc);
  Pump();
  EXPECT_EQ(deleted, 2);
}

}  // namespace
}  // namespace qv::ui
namespace qv::ui {
namespace {

TEST_F(UiTest, StatusHintFollowsTheContextAndUnlinkedLabelsStayPut) {
  struct Hinted : StatusLine {
    using StatusLine::StatusLine;
    std::string Hint(uint16_t ctx) override { return ctx == 77 ? "Pick a file" : ""; }
  };
  std::vector<StatusDef> defs(1);
  defs[0].items.push_back({"~Alt+X~ Exit", kbAltX, cmQuit});
  auto* s = static_cast<Hinted*>(
      app->Insert(std::make_unique<Hinted>(Rect(0, 23, 80, 24), std::move(defs))));
  Window* w = app->InsertWindow(std::make_unique<Window>(Rect(0, 0, 30, 10), "H", 1));
  auto* label = static_cast<Label*>(
      w->Insert(std::make_unique<Label>(Rect(1, 1, 10, 2), "~Q~uiet", nullptr)));
  w->helpCtx = 77;
  s->Update();
  app->Flush();
  EXPECT_NE(Row(23).find("│ Pick a file"), std::string::npos);
  w->helpCtx = 78;
  s->Update();
  app->Flush();
  EXPECT_EQ(Row(23).find("Pick a file"), std::string::npos);
  screen->PushKey(kbAltQ);  // an unlinked label: nothing to focus, nothing breaks
  screen->PushClick(3, 2);
  Pump();
  EXPECT_FALSE(label->light);

  // A gadget over the right end: the hint stops a blank before it, cut after its last
  // whole word or left out when not even its first word fits, and an item that would run
  // under it is neither drawn nor clickable.
  w->helpCtx = 77;
  s->reserveRight = 58;
  s->Update();
  s->DrawView();
  app->Flush();
  EXPECT_NE(Row(23).find(" Alt+X Exit │ Pick a "), std::string::npos);
  EXPECT_EQ(Row(23).find("Pick a f"), std::string::npos);
  s->reserveRight = 62;
  s->DrawView();
  app->Flush();
  EXPECT_NE(Row(23).find(" Alt+X Exit "), std::string::npos);
  EXPECT_EQ(Row(23).find("│"), std::string::npos);
  EXPECT_EQ(Row(23).find("Pic"), std::string::npos);
  s->reserveRight = 70;
  s->DrawView();
  app->Flush();
  EXPECT_EQ(Row(23).find("Alt+X"), std::string::npos);
  app->commands.clear();
  screen->PushClick(2, 23);
  Pump();
  EXPECT_TRUE(app->commands.empty());
}

}  // namespace
}  // namespace qv::ui

namespace qv::ui {
namespace {

TEST_F(UiTest, PeekEventLooksAtWaitingInputAndLeavesIt) {
  Event e;
  EXPECT_FALSE(app->PeekEvent(e));
  int idle = app->IdleCalls();
  screen->PushKey(kbDown);
  screen->PushText("x");
  ASSERT_TRUE(app->PeekEvent(e));
  EXPECT_EQ(e.keyDown.keyCode, kbDown);
  ASSERT_TRUE(app->PeekEvent(e));  // still the same one
  EXPECT_EQ(e.keyDown.keyCode, kbDown);
  EXPECT_EQ(app->IdleCalls(), idle);  // no idle work, no drawing
  app->GetEvent(e);
  EXPECT_EQ(e.keyDown.keyCode, kbDown);
  app->GetEvent(e);
  EXPECT_EQ(e.keyDown.ch, U'x');
  EXPECT_FALSE(app->PeekEvent(e));
}

TEST_F(UiTest, PopupMenuReturnsTheChosenCommandAndSkipsGreyedItems) {
  auto menu = MakeMenu([] {
    std::vector<MenuItem> v;
    v.push_back(MakeItem("~F~irst", 200, 0, 0, "Ctrl+F"));
    v.push_back(MakeLine());
    v.push_back(MakeItem("~S~econd", 201));
    return v;
  }());
  View::DisableCommand(201);
  screen->PushKey(kbEnter);  // the first item is the current one
  EXPECT_EQ(PopupMenu({70, 20}, *menu), 200);
  screen->PushText("s");  // a greyed item is not chosen by its letter
  screen->PushKey(kbEsc);
  EXPECT_EQ(PopupMenu({0, 0}, *menu), 0);
  View::EnableCommand(201);
  screen->PushText("s");
  EXPECT_EQ(PopupMenu({0, 0}, *menu), 201);
  // Kept on the screen near its corner.
  bool inside = false;
  screen->SetPollHook([&](const screen::HeadlessBackend& s) {
    int x = 0, y = 0;
    if (s.Find("First", &x, &y)) inside = x + 14 <= 80 && y < 25;
  });
  EXPECT_EQ(PopupMenu({79, 24}, *menu), 0);  // nothing to choose: the script ran out
  screen->SetPollHook(nullptr);
  EXPECT_TRUE(inside);
}

}  // namespace
}  // namespace qv::ui
