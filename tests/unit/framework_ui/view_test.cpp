/*
 * Tests core view machinery against TestApp on the fixture's 80x25 headless screen. It covers how
 * the menu bar, desktop and status line draw, and how colours map through owners to the
 * application palette. It checks window focus, stacking, exposure, bounds and layout on resize,
 * and the menu, the command set, messages and event order. Most tests script input on the screen,
 * run Pump, then read rows, attributes or the commands TestApp recorded.
 */
#include "framework/ui/view.h"

#include "ui_fixture.h"

namespace qv::ui {
namespace {

TEST_F(UiTest, DesktopMenuAndStatusLineAreDrawn) {
  // Row 0 is the menu bar, row 1 the first desktop row with its background pattern, and row 24 the
  // status line. With help context 0 the first status definition applies, and its F10 item has no
  // text, so it draws nothing.
  EXPECT_EQ(Row(0).substr(0, 16), "  File  Window  ");
  EXPECT_NE(Row(1).find("░░░░"), std::string::npos);
  EXPECT_EQ(Row(24).substr(0, 21), " F1 Help  Alt+X Exit ");
  // Menu text black on gray, shortcut letters red on gray (colour palette entries 2 and 4).
  EXPECT_EQ(screen->AttrAt(3, 0), 0x70);
  EXPECT_EQ(screen->AttrAt(2, 0), 0x74);
  EXPECT_EQ(screen->AttrAt(10, 5), 0x71);
}

TEST_F(UiTest, PaletteMapsThroughOwnersToTheApplication) {
  auto w = std::make_unique<Window>(Rect(0, 0, 30, 10), "W", 1);
  auto d = std::make_unique<Dialog>(Rect(0, 0, 30, 10), "D");
  auto v = std::make_unique<View>(Rect(1, 1, 5, 2));
  View* pv = v.get();
  Window* pw = app->InsertWindow(std::move(w));
  pw->Insert(std::move(v));
  // Window colour 6 is blue window entry 13 of the application palette.
  EXPECT_EQ(pv->MapColor(6), ColorPalette()[12]);
  // A colour number beyond the window palette maps to the error attribute rather than reading past
  // it.
  EXPECT_EQ(pv->MapColor(9), kErrorAttr);  // past the window's palette
  Dialog* pd = static_cast<Dialog*>(app->InsertWindow(std::move(d)));
  auto v2 = std::make_unique<View>(Rect(1, 1, 5, 2));
  View* pv2 = pd->Insert(std::move(v2));
  // The expected indexes put the gray dialog's colours after the first 32 application entries and
  // the blue dialog's after 64. Colour 26 therefore maps to ColorPalette()[56] and blue colour 2
  // to [64].
  EXPECT_EQ(pv2->MapColor(26), ColorPalette()[32 + 26 - 2]);  // list normal of the gray dialog
  pd->dialogPalette = dpBlueDialog;
  EXPECT_EQ(pv2->MapColor(2), ColorPalette()[64 + 2 - 2]);
  app->SetPaletteKind(AppPalette::kMonochrome);
  EXPECT_EQ(pv2->MapColor(2), MonochromePalette()[64 + 2 - 2]);
  // The monochrome and black-and-white palettes may only use these few attributes.
  for (char c : MonochromePalette()) {
    uint8_t a = uint8_t(c);
    EXPECT_TRUE(a == 0x07 || a == 0x0F || a == 0x70 || a == 0x7F || a == 0x01) << int(a);
  }
  for (char c : BlackWhitePalette()) {
    uint8_t a = uint8_t(c);
    EXPECT_TRUE(a == 0x07 || a == 0x0F || a == 0x70 || a == 0x7F || a == 0x78) << int(a);
  }
  // A palette longer than 255 bytes is cut to 255. Every entry is 0x1E, so any in-range colour of
  // pv then maps to 0x1E.
  app->SetPaletteBytes(std::string(300, '\x1E'));
  EXPECT_EQ(app->PaletteBytes().size(), 255u);
  EXPECT_EQ(pv->MapColor(1), 0x1E);
}

TEST_F(UiTest, WindowsSelectFocusAndStack) {
  Window* a = app->InsertWindow(std::make_unique<Window>(Rect(0, 0, 30, 10), "Alpha", 1));
  Window* b = app->InsertWindow(std::make_unique<Window>(Rect(10, 5, 40, 15), "Beta", 2));
  EXPECT_TRUE(b->GetState(sfSelected | sfFocused | sfActive));
  EXPECT_FALSE(a->GetState(sfActive));
  EXPECT_EQ(app->desktop->At(0), b);
  // UiTest::SetUp disabled cmClose; inserting a window enables it again.
  EXPECT_TRUE(View::CommandEnabled(cmClose));
  app->Flush();
  EXPECT_NE(Row(6).find("Beta"), std::string::npos);
  EXPECT_NE(Row(6).find("╔"), std::string::npos);
  EXPECT_NE(Row(1).find("┌"), std::string::npos);  // the passive window has a single frame
  // Alt+1 brings the first window forward.
  screen->PushKey(kbAlt1);
  Pump();
  EXPECT_EQ(app->desktop->At(0), a);
  EXPECT_TRUE(a->GetState(sfFocused));
  // After Alt+1, a lies over b, so b is no longer both exposed and unobscured.
  EXPECT_FALSE(b->Exposed() && b->Unobscured());
  // A click on the second window selects it.
  screen->PushClick(35, 12);
  Pump();
  EXPECT_EQ(app->desktop->At(0), b);
  // Shadows darken what lies below and right.
  EXPECT_EQ(screen->AttrAt(41, 8), kShadowAttr);
  EXPECT_EQ(screen->AttrAt(15, 16), kShadowAttr);
  // Closing by the icon.
  screen->PushClick(13, 6);
  Pump();
  // (13, 6) lies on b's top frame, three columns in from its left edge; closing b leaves the
  // background and a.
  EXPECT_EQ(app->desktop->At(0), a);
  EXPECT_EQ(app->desktop->Children().size(), 2u);  // background and a
}

TEST_F(UiTest, ExposureAndBounds) {
  Window* a = app->InsertWindow(std::make_unique<Window>(Rect(0, 0, 30, 10), "A", 1));
  EXPECT_TRUE(a->Exposed());
  // b has a's bounds exactly, so a is wholly hidden until b moves.
  Window* b = app->InsertWindow(std::make_unique<Window>(Rect(0, 0, 30, 10), "B", 2));
  EXPECT_FALSE(a->Exposed());
  EXPECT_TRUE(b->Exposed());
  b->MoveTo(5, 0);
  EXPECT_TRUE(a->Exposed());
  // MakeGlobal adds the window's origin plus the desktop's own offset of one row below the menu
  // bar.
  EXPECT_EQ(b->MakeGlobal({0, 0}), (Point{5, 1}));
  EXPECT_EQ(b->GetBounds(), Rect(5, 0, 35, 10));
  b->Hide();
  EXPECT_FALSE(b->Exposed());
  // A size below the window minimum is clamped to Window::kMinSize.
  b->GrowTo(3, 3);  // size limits hold
  EXPECT_EQ(b->size, Window::kMinSize);
}

TEST_F(UiTest, ResizeKeepsLayoutAndGrowModes) {
  Window* a = app->InsertWindow(std::make_unique<Window>(Rect(10, 4, 50, 14), "A", 1));
  Rect before = a->GetBounds();
  screen->PushResize(120, 40);
  Pump();
  // The desktop takes every row but the menu bar and the status line, so a 40-row screen gives 38
  // rows.
  EXPECT_EQ(app->desktop->size, (Point{120, 38}));
  EXPECT_EQ(app->statusLine->origin.y, 39);
  EXPECT_NE(Row(39).find("Alt+X Exit"), std::string::npos);
  // After a 1x1 screen and back, the window may only be off by one column in position and width.
  screen->PushResize(1, 1);
  Pump();
  screen->PushResize(80, 25);
  Pump();
  EXPECT_EQ(app->desktop->size, (Point{80, 23}));
  Rect after = a->GetBounds();
  EXPECT_LE(std::abs(after.a.x - before.a.x), 1);
  EXPECT_LE(std::abs(after.Width() - before.Width()), 1);
  EXPECT_EQ(Row(24).substr(0, 8), " F1 Help");
}

// On every resize the desktop lays its windows out again: a centred dialog is centred anew
// and keeps its size however small the desktop was meanwhile (shown from its top-left
// corner while larger); any other dialog is moved back inside.
TEST_F(UiTest, ResizeCentresDialogsAgainAndKeepsWindowsInside) {
  screen->PushResize(100, 32);
  Pump();
  auto d = std::make_unique<Dialog>(Rect(0, 0, 60, 15), "Centred");
  d->options |= ofCentered;
  Dialog* dialog = static_cast<Dialog*>(app->desktop->Insert(std::move(d)));
  View* w = app->desktop->Insert(std::make_unique<Dialog>(Rect(50, 10, 90, 20), "Placed"));
  // Screen sizes with the expected bounds. The desktop is two rows shorter, so 70x20 gives 70x18
  // and centres the 60x15 dialog at (5, 1). At 30x8 it is larger than the desktop, so it stays at
  // (0, 0) with its size. The 40x10 dialog is pushed in to (70-40, 18-10) = (30, 8), then to (0,
  // 0), and it stays there as the desktop grows.
  struct Step {
    int width, height;
    Rect dialog, window;  // in desktop coordinates
  } steps[] = {
      {70, 20, Rect(5, 1, 65, 16), Rect(30, 8, 70, 18)},
      {60, 18, Rect(0, 0, 60, 15), Rect(20, 6, 60, 16)},
      {30, 8, Rect(0, 0, 60, 15), Rect(0, 0, 40, 10)},
      {80, 25, Rect(10, 4, 70, 19), Rect(0, 0, 40, 10)},
      {100, 32, Rect(20, 7, 80, 22), Rect(0, 0, 40, 10)},
  };
  for (const Step& s : steps) {
    screen->PushResize(s.width, s.height);
    Pump();
    EXPECT_EQ(dialog->GetBounds(), s.dialog) << s.width << "x" << s.height;
    EXPECT_EQ(w->GetBounds(), s.window) << s.width << "x" << s.height;
  }
  // Whole again: the right corners of its frame on the screen (the other dialog covers
  // its top-left one).
  EXPECT_NE(std::string("╗┐").find(Cols(1 + 7, 79, 1)), std::string::npos);
  // On the 80x25 screen the centred dialog's top edge is screen row 1+7 and its bottom 1+7+14; its
  // right edge is column 79. Either frame style is accepted.
  EXPECT_NE(std::string("╝┘").find(Cols(1 + 7 + 14, 79, 1)), std::string::npos);
}

// 19 columns hold "Choose a definition" exactly, while 18 cut it back to "Choose a". A first word
// wider than the columns gives an empty result. Trailing blanks are dropped, and accented letters
// count one column each though they take two UTF-8 bytes.
TEST(WordPrefix, CutsAfterTheLastWholeWord) {
  struct Case {
    const char* text;
    int columns;
    const char* fit;
  } cases[] = {
      {"Choose a definition for the backup", 40, "Choose a definition for the backup"},
      {"Choose a definition for the backup", 21, "Choose a definition"},
      {"Choose a definition for the backup", 19, "Choose a definition"},
      {"Choose a definition for the backup", 18, "Choose a"},
      {"Choose a definition", 5, ""},
      {"Choose  two  blanks", 10, "Choose"},
      {"\u00e9t\u00e9 long", 4, "\u00e9t\u00e9"},
      {"", 3, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WordPrefix(c.text, c.columns), c.fit) << c.text << c.columns;
}

TEST_F(UiTest, MenuByKeysMouseAndShortcut) {
  // Alt+F opens File and Down moves from Open to Save, command 102.
  screen->PushKey(kbAltF);
  screen->PushKey(kbDown);
  screen->PushKey(kbEnter);
  Pump();
  ASSERT_FALSE(app->commands.empty());
  EXPECT_EQ(app->commands.back(), 102);
  // F10, Right to Window, Enter, hot letter T.
  screen->PushKey(kbF10);
  screen->PushKey(kbRight);
  screen->PushKey(kbEnter);
  screen->PushText("t");
  Pump();
  EXPECT_EQ(app->commands.back(), cmTile);
  // A click on File, then on Open in the box.
  screen->PushClick(3, 0);
  // Without a flush the screen keeps the open File box. Its items start on row 2 and the separator
  // is on row 4.
  Pump(false);
  EXPECT_NE(Row(2).find("Open"), std::string::npos);
  EXPECT_NE(Row(2).find("F3"), std::string::npos);
  EXPECT_NE(Row(4).find("├"), std::string::npos);
  screen->PushClick(3, 0);
  // The second click on File reopens the box; row 5 is Exit.
  screen->PushClick(4, 5);
  Pump();
  EXPECT_EQ(app->commands.back(), cmQuit);
  // The shortcut key anywhere.
  screen->PushKey(kbF3);
  // F3 is Open's shortcut and works with no menu open.
  Pump();
  EXPECT_EQ(app->commands.back(), 101);
}

TEST_F(UiTest, DisabledCommandsAreGreyedAndRefused) {
  // The change reaches menus only through the broadcast sent by Idle.
  View::DisableCommand(102);
  app->Idle();  // broadcasts cmCommandSetChanged
  app->commands.clear();
  screen->PushKey(kbF2);
  Pump();
  EXPECT_TRUE(app->commands.empty());
  screen->PushKey(kbAltF);
  screen->PushKey(kbDown);
  // Enter lands on the disabled Save and does nothing. The two Esc presses close the box and then
  // leave the menu bar.
  screen->PushKey(kbEnter);  // lands on Save: disabled, nothing happens
  screen->PushKey(kbEsc);
  screen->PushKey(kbEsc);
  Pump();
  EXPECT_TRUE(app->commands.empty());
  MenuItem* save = app->menuBar->menu->FindItem(102);
  ASSERT_TRUE(save);
  EXPECT_TRUE(save->disabled);
  // Setting param checks that the item survives being edited; EnableCommand and Idle must then
  // clear its disabled flag.
  save->param = "On";
  View::EnableCommand(102);
  app->Idle();
  EXPECT_FALSE(save->disabled);
}

TEST_F(UiTest, CommandSetChangedIsBroadcastOnIdle) {
  struct Listener : View {
    Listener() : View(Rect(0, 0, 1, 1)) { eventMask |= evBroadcast; }
    void HandleEvent(Event& e) override {
      if (e.what == evBroadcast && e.message.command == cmCommandSetChanged) ++seen;
    }
    int seen = 0;
  };
  auto* l = static_cast<Listener*>(app->desktop->Insert(std::make_unique<Listener>()));
  app->Idle();
  // The first Idle may broadcast the change made by SetUp, so counting starts from here.
  int base = l->seen;
  View::DisableCommands(CommandSet{150, 151});
  EXPECT_FALSE(View::CommandEnabled(150));
  EXPECT_TRUE(View::CommandEnabled(300));  // above 255: always enabled
  app->Idle();
  EXPECT_EQ(l->seen, base + 1);
  app->Idle();
  EXPECT_EQ(l->seen, base + 1);
  View::DisableCommand(150);  // no change, no broadcast
  app->Idle();
  EXPECT_EQ(l->seen, base + 1);
}

TEST_F(UiTest, MessageAndPostedEvents) {
  struct Answer : View {
    Answer() : View(Rect(0, 0, 1, 1)) { eventMask |= evBroadcast; }
    void HandleEvent(Event& e) override {
      if (e.what == evBroadcast && e.message.command == 200) {
        got = e.message.infoPtr;
        ClearEvent(e);
      }
    }
    void* got = nullptr;
  };
  auto* a = static_cast<Answer*>(app->desktop->Insert(std::make_unique<Answer>()));
  int payload = 7;
  // Message returns the view that cleared the event, and nullptr when no view handled it.
  EXPECT_EQ(Message(app.get(), evBroadcast, 200, &payload), a);
  EXPECT_EQ(a->got, &payload);
  EXPECT_EQ(Message(app.get(), evBroadcast, 201, &payload), nullptr);
  // Posted events come back from GetEvent in the order they were put.
  app->PutEvent(Event::Command(150));
  app->PutEvent(Event::Command(151));
  Event e;
  app->GetEvent(e);
  EXPECT_EQ(e.message.command, 150);
  app->GetEvent(e);
  EXPECT_EQ(e.message.command, 151);
}

TEST_F(UiTest, PreAndPostProcessOrder) {
  struct Rec : View {
    Rec(std::vector<int>* log, int id, uint16_t opts) : View(Rect(0, 0, 1, 1)), log(log), id(id) {
      options |= opts;
    }
    void HandleEvent(Event& e) override {
      if (e.what == evKeyDown) log->push_back(id);
    }
    std::vector<int>* log;
    int id;
  };
  std::vector<int> log;
  Group* g = app->desktop;
  // Insertion order is 3, 2, 1, yet the log must read 1, 2, 3. The pre-process view gets the key
  // first, the focused view next, and the post-process view last.
  g->Insert(std::make_unique<Rec>(&log, 3, ofPostProcess));
  View* focused = g->Insert(std::make_unique<Rec>(&log, 2, ofSelectable));
  g->Insert(std::make_unique<Rec>(&log, 1, ofPreProcess));
  focused->Select();
  Event e = Event::Key('z');
  g->HandleEvent(e);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
}

TEST_F(UiTest, ShiftStateOfTheLastKey) {
  screen->PushKey(kbF5, kbLeftShift | kbCtrlShift);
  Pump();
  EXPECT_EQ(screen->ShiftState(), kbLeftShift | kbCtrlShift);
}

TEST_F(UiTest, StatusLineFollowsHelpContext) {
  Window* w = app->InsertWindow(std::make_unique<Window>(Rect(0, 0, 30, 10), "A", 1));
  // 1500 falls in the second status definition's range (1000 to 0xFFFF), which shows Esc Cancel.
  w->helpCtx = 1500;
  Pump();
  EXPECT_EQ(app->statusLine->CurrentHelpCtx(), 1500);
  EXPECT_NE(Row(24).find("Esc Cancel"), std::string::npos);
  // Column 2 of the status row lies on the "Esc Cancel" item.
  screen->PushClick(2, 24);  // the Esc item
  Pump();
  EXPECT_EQ(app->commands.back(), cmCancel);
}

TEST_F(UiTest, LowMemoryTestIsOffWithoutABudget) { EXPECT_FALSE(LowMemory()); }

}  // namespace
}  // namespace qv::ui
