// The desktop's gadgets: the clock's text for the country's clock, the memory figure in the
// gadget's width, the banner's rows and where it sits, the launch bar's buttons.
#include "app/shell/gadgets.h"

#include <gtest/gtest.h>

#include "app/shell/commands.h"
#include "base/program_state.h"
#include "framework_ui/ui_fixture.h"
#include "util/country_settings.h"

namespace qv::app {
namespace {

using namespace qv::ui;

// RAII guard for the global CountrySettings: it copies the current record, installs `r`, and puts
// the copy back when destroyed, so one case's clock or separator settings never reach later cases
// or tests.
class CountryScope {
 public:
  explicit CountryScope(const CountrySettingsRecord& r) : saved_(CountrySettings) {
    CountrySettings = r;
  }
  ~CountryScope() { CountrySettings = saved_; }

 private:
  CountrySettingsRecord saved_;
};

TEST(ClockText, TwentyFourAndTwelveHourClocks) {
  struct Case {
    bool clock24;
    char separator;
    int h, m, s;
    const char* text;
  };
  // On the 12-hour clock, hours 0 and 12 both show as 00 with the suffix telling them apart ("a"
  // or "p"), and 13 becomes 01p; the separator from the record replaces every colon, as in
  // 13.30.00.
  const Case cases[] = {
      {true, ':', 0, 5, 9, "00:05:09"},      {true, ':', 23, 59, 59, "23:59:59"},
      {true, '.', 13, 30, 0, "13.30.00"},    {false, ':', 0, 5, 9, "00:05:09a"},
      {false, ':', 12, 0, 0, "00:00:00p"},   {false, ':', 13, 30, 0, "01:30:00p"},
      {false, ':', 11, 59, 59, "11:59:59a"},
  };
  for (const Case& c : cases) {
    CountrySettingsRecord r;
    r.Clock24 = c.clock24;
    r.TimeSeparator = c.separator;
    // Declared inside the loop, so each case's settings are undone when the iteration ends.
    CountryScope scope(r);
    EXPECT_EQ(ClockText(c.h, c.m, c.s), c.text);
  }
}

TEST(MemoryText, BytesWhileTheyFitThenKilobytesOrMegabytes) {
  // The expected texts rely on the default record's thousands separator being a comma.
  CountryScope scope(CountrySettingsRecord{});
  struct Case {
    uint32_t bytes;
    const char* text;
  };
  // Width 14 holds "Mem 99,999,999" exactly; 100,000,000 bytes would need 15, so kilobytes are
  // shown: 100000000 / 1024 = 97656.25, cut to 97,656K, and 4294967295 / 1024 gives 4,194,303K.
  const Case cases[] = {
      {0, "Mem 0"},
      {999, "Mem 999"},
      {65536, "Mem 65,536"},
      {99999999, "Mem 99,999,999"},
      {100000000, "Mem 97,656K"},
      {2147483647, "Mem 2,097,151K"},
      {4294967295u, "Mem 4,194,303K"},
  };
  for (const Case& c : cases) EXPECT_EQ(MemoryText(c.bytes, 14), c.text) << c.bytes;
  // At width 10 even kilobytes do not fit, so megabytes are shown: 4294967295 / 1048576 = 4095.99,
  // cut to 4,095M, exactly 10 characters.
  EXPECT_EQ(MemoryText(4294967295u, 10), "Mem 4,095M");
}

class GadgetTest : public UiTest {
 protected:
  // The string list installed here holds the text that the banner test below expects as its
  // message; TearDown removes it before the base fixture ends.
  void SetUp() override {
    UiTest::SetUp();
    strings_.Set(7097, "Choose Backup or Restore to begin.");
    SetProgramStrings(&strings_);
  }
  void TearDown() override {
    SetProgramStrings(nullptr);
    UiTest::TearDown();
  }
  StringList strings_;
};

TEST_F(GadgetTest, ClockRedrawsOnlyWhenTheSecondAdvances) {
  std::tm t{};
  t.tm_hour = 9;
  t.tm_min = 8;
  t.tm_sec = 7;
  // The time source captures `t` by reference, so changing the fields below is what the clock sees
  // on its next Update.
  auto* clock = app->Add(std::make_unique<ClockView>(Rect(71, 0, 80, 1), [&] { return t; }));
  app->Flush();
  EXPECT_EQ(Cols(0, 71, 9), "09:08:07 ");
  // Update reports true only when the shown second differs from the last one drawn; the same
  // 09:08:07 gives false.
  EXPECT_FALSE(clock->Update());
  t.tm_sec = 8;
  EXPECT_TRUE(clock->Update());
  app->Flush();
  EXPECT_EQ(Cols(0, 71, 9), "09:08:08 ");
}

TEST_F(GadgetTest, MemoryFigureIsRightAligned) {
  uint32_t bytes = 65536;
  auto* mem = app->Add(std::make_unique<MemoryView>(Rect(65, 24, 80, 25), [&] { return bytes; }));
  // The first Update takes the new figure and returns true; asking again with the same byte count
  // changes nothing.
  EXPECT_TRUE(mem->Update());
  EXPECT_FALSE(mem->Update());
  app->Flush();
  // "Mem 65,536" is 10 characters, right-aligned in the 15 columns with four spaces before it and
  // one after.
  EXPECT_EQ(Cols(24, 65, 15), "    Mem 65,536 ");
}

TEST_F(GadgetTest, BannerShowsTitleAndMessageCentredOverThePattern) {
  Rect extent = app->desktop->GetExtent();  // 80 x 23
  Rect bounds = BannerView::BoundsFor(extent);
  // On the 80-column desktop the 60-column banner is centred, 10 columns in from each side, over
  // rows 11 and 12.
  EXPECT_EQ(bounds, Rect(10, 11, 70, 13));
  auto* banner = app->desktop->Add(std::make_unique<BannerView>(bounds));
  app->Flush();
  // Desktop row 11 is screen row 12.
  std::string title = Cols(12, 10, 60), message = Cols(13, 10, 60);
  EXPECT_NE(title.find(" QV Pro Backup 1.0 "), std::string::npos);
  // The title row starts with the pattern, so the title text is centred with pattern on both
  // sides.
  EXPECT_EQ(title.rfind("░░░", 0), 0u);
  EXPECT_NE(message.find(" Choose Backup or Restore to begin. "), std::string::npos);

  std::string text = "Now logging C:\\DOCS";
  // The broadcast carries a pointer to the message text, which the banner copies as its new
  // message.
  Event e = Event::Broadcast(cm::kShowMessage, &text);
  banner->HandleEvent(e);
  app->Flush();
  EXPECT_NE(Cols(13, 10, 60).find(" Now logging C:\\DOCS "), std::string::npos);
  EXPECT_EQ(banner->Message(), text);

  // Deferred (long work): drawn only when asked, and the last one when the work ends.
  banner->Defer(true);
  banner->SetMessage("Now logging C:\\A");
  banner->SetMessage("Now logging C:\\B");
  app->Flush();
  EXPECT_NE(Cols(13, 10, 60).find("Now logging C:\\DOCS"), std::string::npos);
  banner->DrawPending();
  app->Flush();
  EXPECT_NE(Cols(13, 10, 60).find("Now logging C:\\B"), std::string::npos);
  banner->SetMessage("");
  banner->Defer(false);
  app->Flush();
  EXPECT_NE(Cols(13, 10, 60).find("Choose Backup or Restore"), std::string::npos);

  // A message wider than the banner is cut to it, never spilling over.
  banner->SetMessage(std::string(200, 'x'));
  app->Flush();
  // Columns 9 and 70 lie just outside the banner's columns 10 to 69, so they still show the
  // pattern.
  EXPECT_EQ(Cols(13, 9, 1), "░");
  EXPECT_EQ(Cols(13, 70, 1), "░");
}

TEST_F(GadgetTest, LaunchBarButtonsFollowTheCommandsTheyLeadTo) {
  auto* bar = app->desktop->Add(std::make_unique<LaunchBar>(Rect(23, 3, 57, 6)));
  View::EnableCommand(cm::kOpenAndBackup);
  View::DisableCommands({cm::kLaunchRestore, cm::kOpenAndRestore});
  // The buttons re-read their enabled state only when this broadcast arrives, so it must follow
  // the enable and disable calls.
  Message(app.get(), evBroadcast, cmCommandSetChanged, nullptr);
  app->Flush();
  EXPECT_FALSE(bar->backupButton->GetState(sfDisabled));
  EXPECT_TRUE(bar->restoreButton->GetState(sfDisabled));
  EXPECT_TRUE(screen->Find("Backup"));
  EXPECT_TRUE(screen->Find("Restore"));

  // Backup (212) becomes 214 for the application.
  app->commands.clear();
  // Screen row 5 is the menu bar's row plus the bar's top of 3 plus one row into the bar; column
  // 28 falls inside the Backup button.
  screen->PushClick(23 + 5, 1 + 3 + 1);
  Pump();
  EXPECT_NE(std::find(app->commands.begin(), app->commands.end(), cm::kOpenAndBackup),
            app->commands.end());
}

// The bar's buttons are reached from the keyboard: Tab, Shift+Tab and the arrows move the
// focus along the row (both ways round), Enter presses the focused button.
TEST_F(GadgetTest, LaunchBarKeysMoveBetweenAndPressItsButtons) {
  auto* bar = app->desktop->Add(std::make_unique<LaunchBar>(Rect(23, 3, 57, 6)));
  View::EnableCommands(
      {cm::kOpenAndBackup, cm::kOpenAndRestore, cm::kLaunchBackup, cm::kLaunchRestore});
  Message(app.get(), evBroadcast, cmCommandSetChanged, nullptr);
  bar->Select();
  bar->backupButton->Select();
  app->Flush();
  // With only two buttons, each step in either direction moves focus to the other one, so the
  // expected focus alternates.
  struct Step {
    uint16_t key, shift;
    Button* focused;
  } steps[] = {
      {kbTab, 0, bar->restoreButton},
      {kbTab, 0, bar->backupButton},
      {kbShiftTab, kbLeftShift, bar->restoreButton},
      {kbShiftTab, kbLeftShift, bar->backupButton},
      {kbRight, 0, bar->restoreButton},
      {kbLeft, 0, bar->backupButton},
      {kbDown, 0, bar->restoreButton},
      {kbUp, 0, bar->backupButton},
  };
  for (const Step& s : steps) {
    screen->PushKey(s.key, s.shift);
    Pump();
    EXPECT_EQ(bar->Current(), s.focused) << s.key;
    EXPECT_TRUE(s.focused->GetState(sfFocused)) << s.key;
  }
  struct Press {
    Button* focused;
    uint16_t command;
  } presses[] = {{bar->restoreButton, cm::kOpenAndRestore},
                 {bar->backupButton, cm::kOpenAndBackup}};
  for (const Press& p : presses) {
    p.focused->Select();
    app->commands.clear();
    screen->PushKey(kbEnter);
    Pump();
    auto has = [&](uint16_t c) {
      return std::find(app->commands.begin(), app->commands.end(), c) != app->commands.end();
    };
    EXPECT_TRUE(has(p.command)) << p.command;
    // Only the focused button's command is sent, never the other button's.
    EXPECT_FALSE(has(p.command == cm::kOpenAndBackup ? cm::kOpenAndRestore : cm::kOpenAndBackup));
  }
  // A greyed button is passed over and Enter on the bar does nothing then.
  View::DisableCommands({cm::kLaunchRestore, cm::kOpenAndRestore});
  Message(app.get(), evBroadcast, cmCommandSetChanged, nullptr);
  bar->backupButton->Select();
  // With Restore disabled, Tab finds no other button to take focus, so focus stays on Backup.
  screen->PushKey(kbTab);
  Pump();
  EXPECT_EQ(bar->Current(), bar->backupButton);
}

}  // namespace
}  // namespace qv::app
