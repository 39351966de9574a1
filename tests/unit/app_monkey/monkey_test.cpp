// The whole desktop driven by random input: keys (menus, hot keys, the panes' keys, typing),
// clicks with every button, double clicks, drags, wheel turns and terminal resizes (also
// while a backup runs and its disk prompts wait), with a definition open (opened again
// whenever a random Alt+X or close took it away; every other time the bare desktop's launch
// bar is driven by its keys first). Whatever the program shows - menus, dialogs, boxes,
// help, the tree and the list, the file operations with their dialogs and viewers, the
// bottom-row question - is reached the way a user reaches it, so every window a command
// opens joins the run by itself; the jobs run over the small tree onto a changer of small
// disks. Now and then a stretch of events runs short of memory. The run must end without a
// crash, a hang or a sanitizer report.
//
//   QV_MONKEY_SEED=n      replays a run (the seed is printed at the start)
//   QV_MONKEY_EVENTS=n    events of the run (default 40,000)
//   QV_MONKEY_SECONDS=n   stop after n seconds instead (tests/monkey_long.sh: 600)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "app_shell/shell_fixture.h"

namespace qv::app {
namespace {

using namespace qv::ui;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

class Monkey {
 public:
  Monkey(uint64_t seed, screen::HeadlessBackend& screen) : rng_(seed), screen_(screen) {}

  void PushOne() {
    int w = std::max(screen_.Width(), 1), h = std::max(screen_.Height(), 1);
    int what = Pick(100);
    if (what < 62) {
      uint16_t key = RandomKey();
      // Leaving the definition is one choice among many, not one in twenty.
      if ((key == kbAltX || key == FunctionKey(3, kbAltShift)) && Pick(4) != 0) key = kbDown;
      screen_.PushKey(key);
    } else if (what < 70) {
      // A word typed into whatever has the focus (names, masks, numbers).
      static const char* const kWords[] = {"c",    "d:",      "*.*", "-*.TMP", "64",      "0", "x",
                                           "DOCS", "Ünïcödé", "..",  "\\",     "NEW.BDF", " "};
      screen_.PushText(kWords[Pick(std::size(kWords))]);
    } else if (what < 80) {
      uint8_t button = Pick(10) < 8 ? screen::mbLeftButton
                                    : (Pick(2) ? screen::mbRightButton : screen::mbMiddleButton);
      screen_.PushClick(Pick(w), Pick(h), button);
    } else if (what < 86) {
      screen_.PushDoubleClick(Pick(w), Pick(h));
    } else if (what < 92) {
      int x = Pick(w), y = Pick(h);
      screen_.PushMouse(screen::InputKind::kMouseDown, x, y);
      for (int i = 0, n = 1 + Pick(4); i < n; ++i)
        screen_.PushMouse(screen::InputKind::kMouseMove, Pick(w), Pick(h));
      screen_.PushMouse(screen::InputKind::kMouseUp, Pick(w), Pick(h));
    } else if (what < 97) {
      screen_.PushWheel(Pick(w), Pick(h), Pick(2) ? 1 : -1);
    } else if (what < 98) {
      // A backup with the terminal resized while it runs: the events after F9 arrive while
      // the job works and while its disk prompts wait.
      screen_.PushKey(kbF9);
      for (int i = 0, n = 1 + Pick(4); i < n; ++i) {
        screen_.PushResize(40 + Pick(80), 10 + Pick(30));
        if (Pick(2)) screen_.PushKey(Pick(3) ? kbEnter : kbTab);
      }
    } else {
      // Sizes around the ordinary ones, and now and then a tiny or a large terminal.
      int r = Pick(10);
      if (r == 0)
        screen_.PushResize(1 + Pick(20), 1 + Pick(8));
      else if (r == 1)
        screen_.PushResize(150 + Pick(100), 50 + Pick(30));
      else
        screen_.PushResize(60 + Pick(60), 20 + Pick(20));
    }
  }

  // The launch bar's keys (the desktop without a definition): along the bar and back,
  // then Enter on whichever button has the focus, and Esc out of what it opened.
  void PushLaunchBarKeys() {
    static const uint16_t kBarKeys[] = {kbTab, kbShiftTab, kbLeft, kbRight, kbUp, kbDown};
    for (int i = 0, n = Pick(6); i < n; ++i) screen_.PushKey(kBarKeys[Pick(std::size(kBarKeys))]);
    if (Pick(3) == 0) screen_.PushClick(Pick(80), Pick(8));
    screen_.PushKey(kbEnter);
    for (int i = 0, n = Pick(4); i < n; ++i) PushOne();
    screen_.PushKey(kbEsc);
    screen_.PushKey(kbEsc);
  }

 private:
  int Pick(size_t n) { return int(std::uniform_int_distribution<size_t>(0, n - 1)(rng_)); }

  uint16_t RandomKey() {
    static const uint16_t kKeys[] = {kbEnter,
                                     kbEsc,
                                     kbEsc,
                                     kbTab,
                                     kbShiftTab,
                                     kbUp,
                                     kbDown,
                                     kbLeft,
                                     kbRight,
                                     kbPgUp,
                                     kbPgDn,
                                     kbHome,
                                     kbEnd,
                                     kbCtrlPgUp,
                                     kbCtrlPgDn,
                                     kbSpace,
                                     kbBack,
                                     kbDel,
                                     kbIns,
                                     kbCtrlY,
                                     kbF1,
                                     kbF2,
                                     kbF3,
                                     kbF4,
                                     kbF5,
                                     kbF6,
                                     kbF9,
                                     kbF10,
                                     kbAltF,
                                     kbAltB,
                                     kbAltO,
                                     kbAltM,
                                     kbAltT,
                                     kbAltP,
                                     kbAltW,
                                     kbAltH,
                                     kbAltX,
                                     kbAltV,
                                     kbAltK,
                                     kbAlt1,
                                     kbCtrlEnter,
                                     // The files' commands of the list and the tree: the
                                     // viewers, copy, delete, rename, attributes, move.
                                     kbCtrlV,
                                     kbCtrlX,
                                     kbF7,
                                     kbF8,
                                     kbCtrlO,
                                     kbCtrlN,
                                     kbCtrlW,
                                     kbCtrlP,
                                     kbCtrlF,
                                     kbCtrlT,
                                     // Add in the File Associations dialog.
                                     kbAltA,
                                     FunctionKey(1, kbShift),
                                     FunctionKey(3, kbAltShift),
                                     FunctionKey(9, kbCtrlShift),
                                     FunctionKey(10, kbAltShift),
                                     KeyCodeOfChar('+'),
                                     KeyCodeOfChar('-'),
                                     KeyCodeOfChar('*'),
                                     KeyCodeOfChar('\\'),
                                     KeyCodeOfChar('a'),
                                     KeyCodeOfChar('d'),
                                     KeyCodeOfChar('s'),
                                     KeyCodeOfChar('1'),
                                     KeyCodeOfChar('o'),
                                     KeyCodeOfChar('r'),
                                     // The viewers' Find: again, the other way, exact case.
                                     FunctionKey(7, kbShift),
                                     KeyCodeOfChar('n'),
                                     KeyCodeOfChar('N'),
                                     kbAltE};
    return kKeys[Pick(std::size(kKeys))];
  }

  std::mt19937_64 rng_;
  screen::HeadlessBackend& screen_;
};

bool g_low_memory = false;

class MonkeyTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    stream::SetLowMemoryProbe([] { return g_low_memory; });
    // The format entries and the shell run through an interpreter that does nothing: the
    // monkey exercises the screen around a command, not the commands.
    setenv("COMSPEC", "/bin/true", 1);
  }
  void TearDown() override {
    g_low_memory = false;
    stream::SetLowMemoryProbe(nullptr);
    unsetenv("COMSPEC");
    ShellTest::TearDown();
  }
};

TEST_F(MonkeyTest, RandomInputNeverBreaksTheDesktop) {
  const uint64_t seed = EnvNumber("QV_MONKEY_SEED", std::random_device{}());
  const uint64_t events = EnvNumber("QV_MONKEY_EVENTS", 40000);
  const uint64_t seconds = EnvNumber("QV_MONKEY_SECONDS", 0);
  std::printf("monkey: seed %llu, %s %llu (QV_MONKEY_SEED=%llu replays it)\n",
              (unsigned long long)seed, seconds ? "seconds" : "events",
              (unsigned long long)(seconds ? seconds : events), (unsigned long long)seed);
  std::fflush(stdout);
  RecordProperty("seed", std::to_string(seed));

  // A small tree with the names that matter: nested, non-ASCII, long, with blanks.
  WriteFile("c/DOCS/a.txt", "hello");
  WriteFile("c/DOCS/SUB/b.txt", "world");
  WriteFile("c/Übung/straße ünd.txt", "x");
  WriteFile("c/" + std::string(200, 'l') + "/f", "y");
  WriteFile("c/EMPTY.TXT", "");
  for (int i = 0; i < 40; ++i) WriteFile("c/MANY/F" + std::to_string(i) + ".DAT", "z");
  // A program and an association that asks for parameters: Enter on either brings the
  // parameter dialog.
  WriteFile("c/DOCS/run.sh", "#!/bin/sh\n");
  std::filesystem::permissions(dir_ + "/c/DOCS/run.sh", std::filesystem::perms(0755));
  Prefs().associations.Append(settings::Association(".TXT", "cat", true));
  // Commands and the shell reached at random run, but as a program that does nothing: a
  // random word must never run as a command line, and no shell may wait for input.
  setenv("COMSPEC", "/bin/true", 1);
  setenv("SHELL", "/bin/true", 1);
  record_screens_ = false;
  // The jobs write to B, a changer of small disks, so that backups, restores and the media
  // jobs run to their ends among the random events.
  std::filesystem::create_directories(dir_ + "/b");
  MakeHost("B=" + dir_ + "/b/*:64K");
  Start({"c:"});
  ASSERT_NE(Window(), nullptr);
  Set()->dest_drive = 'B';

  // A run that stops making progress is a hang: say which seed and stop.
  std::atomic<uint64_t> done{0};
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    uint64_t last = 0;
    auto since = std::chrono::steady_clock::now();
    while (!finished) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      uint64_t now = done;
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(120)) {
        std::fprintf(stderr, "monkey: no progress for 120 s after %llu events (seed %llu)\n",
                     (unsigned long long)now, (unsigned long long)seed);
        std::abort();
      }
    }
  });

  Monkey monkey(seed, *screen_);
  const auto start = std::chrono::steady_clock::now();
  uint64_t n = 0;
  int reopened = 0;
  while (seconds ? std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)
                 : n < events) {
    for (int i = 0; i < 20; ++i, ++n) monkey.PushOne();
    // Now and then a stretch short of memory: the program says so and loses nothing.
    g_low_memory = (n / 20) % 97 == 13;
    Pump();
    g_low_memory = false;
    done = n;
    ASSERT_EQ(app_->LoopDepth(), 0) << "seed " << seed;
    if (!Window() && reopened % 2 == 0) {
      // The bare desktop's launch bar, by the keyboard, now and then.
      monkey.PushLaunchBarKeys();
      Pump();
      ASSERT_EQ(app_->LoopDepth(), 0) << "seed " << seed;
    }
    if (!Window()) {
      // Closed by a random Alt+X, Alt+F3 or exit: open the definition again.
      ++reopened;
      ++app_->WindowCounter();
      if (!app_->NewDefinitionWindow("C:\\MONKEY.BDF", "C")) FAIL() << "seed " << seed;
      app_->OpenDefinitionIntoDesktop();
      ASSERT_NE(Window(), nullptr) << "seed " << seed;
      Set()->dest_drive = 'B';
    }
  }
  finished = true;
  watchdog.join();
  std::printf("monkey: %llu events, definition opened again %d times\n", (unsigned long long)n,
              reopened);
  app_->Shutdown();
}

}  // namespace
}  // namespace qv::app
