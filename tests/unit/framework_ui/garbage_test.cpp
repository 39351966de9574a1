// Random keys, clicks, drags, wheel turns and resizes (down to one cell) against a desktop
// with windows, a dialog and every control: nothing may crash, hang or leave the screen
// different from a fresh drawing of the same views.
#include <random>

#include "framework/ui/controls.h"
#include "framework/ui/scroll.h"
#include "ui_fixture.h"

namespace qv::ui {
namespace {

// Each of the three windows is shifted 5 columns and 2 rows from the previous one, so they
// overlap. Each holds a scroll bar tied to a 50-entry list box, an input line with its label,
// check boxes, radio buttons and a default OK, so random input reaches every control.
void Populate(Program& app) {
  for (int i = 0; i < 3; ++i) {
    auto w = std::make_unique<Window>(Rect(i * 5, i * 2, 40 + i * 5, 14 + i * 2), "Win", i + 1);
    auto* bar =
        static_cast<ScrollBar*>(w->Insert(std::make_unique<ScrollBar>(Rect(39, 1, 40, 13))));
    auto* list =
        static_cast<ListBox*>(w->Insert(std::make_unique<ListBox>(Rect(1, 1, 39, 6), 2, bar)));
    std::vector<std::string> items;
    for (int k = 0; k < 50; ++k) items.push_back("entry " + std::to_string(k));
    list->NewList(items);
    auto* in =
        static_cast<InputLine*>(w->Insert(std::make_unique<InputLine>(Rect(1, 7, 20, 8), 30)));
    w->Insert(std::make_unique<Label>(Rect(21, 7, 30, 8), "~L~abel", in));
    w->Insert(std::make_unique<CheckBoxes>(Rect(1, 9, 20, 11),
                                           std::vector<std::string>{"~O~ne", "~T~wo"}));
    w->Insert(std::make_unique<RadioButtons>(Rect(21, 9, 38, 11),
                                             std::vector<std::string>{"~A~", "~B~"}));
    w->Insert(std::make_unique<Button>(Rect(1, 11, 11, 13), "O~K~", cmOK, bfDefault));
    app.InsertWindow(std::move(w));
  }
}

TEST_F(UiTest, RandomInputNeverBreaksTheScreen) {
  Populate(*app);
  // A fixed seed makes any failing round repeat exactly.
  std::mt19937 rng(12345);
  const uint16_t keys[] = {kbUp,   kbDown,     kbLeft,  kbRight,    kbPgUp,
                           kbPgDn, kbHome,     kbEnd,   kbIns,      kbDel,
                           kbTab,  kbShiftTab, kbEnter, kbEsc,      kbBack,
                           kbF10,  kbAltF,     kbAltW,  kbAlt1,     AltKeyOf(U'2'),
                           kbF3,   kbCtrlY,    kbSpace, kbCtrlPgDn, FunctionKey(5, kbCtrlShift),
                           kbAltX};
  for (int round = 0; round < 40; ++round) {
    for (int n = 0; n < 50; ++n) {
      int w = screen->Width(), h = screen->Height();
      // Eight branches: keys get two, then text, clicks, drags, wheel turns, double clicks with
      // the occasional resize, and raw key codes get one each.
      switch (rng() % 8) {
        case 0:
        case 1:
          screen->PushKey(keys[rng() % (sizeof keys / sizeof keys[0])],
                          uint16_t(rng() % 2 ? kbLeftShift : 0));
          break;
        case 2: {
          static const char* texts[] = {"a", "Z", "ä", "漢", "\x7f", "~", "0", " "};
          screen->PushText(texts[rng() % 8]);
          break;
        }
        case 3:
          // (w + 4) - 2 gives x from -2 to w + 1, so some clicks fall outside the screen; the
          // button value is 1, 2 or 4.
          screen->PushClick(int(rng() % (w + 4)) - 2, int(rng() % (h + 4)) - 2,
                            uint8_t(1 << (rng() % 3)));
          break;
        case 4:
          screen->PushMouse(screen::InputKind::kMouseDown, int(rng() % w), int(rng() % h));
          screen->PushMouse(screen::InputKind::kMouseMove, int(rng() % w), int(rng() % h));
          screen->PushMouse(screen::InputKind::kMouseUp, int(rng() % w), int(rng() % h));
          break;
        case 5:
          screen->PushWheel(int(rng() % w), int(rng() % h), rng() % 2 ? 1 : -1);
          break;
        case 6:
          if (rng() % 8 == 0) {
            // The screen first shrinks to between 1 and 3 cells per side, then grows to 40..199 by
            // 10..59.
            screen->PushResize(int(rng() % 3) + 1, int(rng() % 3) + 1);
            screen->PushResize(40 + int(rng() % 160), 10 + int(rng() % 50));
          } else {
            screen->PushDoubleClick(int(rng() % w), int(rng() % h));
          }
          break;
        default: {
          // A raw key code of any value.
          screen::InputEvent e;
          e.kind = screen::InputKind::kKey;
          e.keyCode = uint16_t(rng());
          // Any value below 0x110000, including ones that are not valid characters.
          e.ch = char32_t(rng() % 0x110000);
          screen->PushEvent(e);
        }
      }
    }
    Pump();
    // Whatever happened, what is shown is what the views draw from scratch.
    screen::CellBuffer shown = screen->Frame();
    // The frame built from incremental drawing must match a complete redraw of the same views.
    app->RedrawAll();
    app->Flush();
    ASSERT_TRUE(shown == screen->Frame()) << "round " << round << "\n" << screen->Dump();
    // Random keys may close windows; refilling keeps later rounds running against a full desktop.
    if (app->desktop->Children().size() < 3) Populate(*app);
  }
  screen->PushResize(80, 25);
  Pump();
  // After returning to 80x25, the bottom row must show the status line again.
  EXPECT_EQ(Row(24).substr(0, 8), " F1 Help");
}

}  // namespace
}  // namespace qv::ui
