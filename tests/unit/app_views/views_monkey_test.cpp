// Random keys, clicks, drags, wheel turns and resizes on the backup-set window, with the log
// window and a text viewer beside it: nothing may crash, hang or leave a view in a state it
// cannot draw. The seed is printed; QV_MONKEY_SEED replays a run and QV_MONKEY_EVENTS makes
// it longer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/fileops/file_operations.h"
#include "app/viewer/log_window.h"
#include "app/viewer/text_viewer.h"
#include "app_views/views_fixture.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/view_stream.h"
#include "host/posix_host.h"

namespace qv::app {
namespace {

// Returns `fallback` when the variable is unset or empty; text that is not a number parses to 0
// with `strtoull`, so QV_MONKEY_EVENTS=abc runs no events.
uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

TEST_F(ViewsTest, RandomEventsLeaveEveryViewWhole) {
  // Without QV_MONKEY_SEED the seed comes from the steady clock, so each run differs; the printed
  // seed replays one.
  const uint64_t seed = EnvNumber(
      "QV_MONKEY_SEED", uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  const uint64_t events = EnvNumber("QV_MONKEY_EVENTS", 4000);
  std::printf("views monkey: seed %llu, %llu events\n", (unsigned long long)seed,
              (unsigned long long)events);
  // The same seed and event count give the same sequence of events, because every random choice
  // below is drawn from this one generator.
  std::mt19937_64 rng(seed);

  const char* tmp = std::getenv("QV_TEST_TMP");
  std::string dir = std::string(tmp ? tmp : "/tmp") + "/views_monkey";
  // Leftovers of an earlier run are cleared so the files below start fresh.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir + "/T.TXT", std::ios::binary);
    // Lines of growing length, up to 199 extra characters, with a tab and non-text bytes, give the
    // text viewer wide and odd rows.
    for (int i = 0; i < 500; ++i)
      out << "line\t" << i << std::string(size_t(i % 200), 'x') << "\xff\x01\n";
  }
  PosixHostConfig config;
  // Drive C maps to the temporary directory, so "C:\\T.TXT" below is the file just written.
  config.drives = "C=" + dir;
  config.working_dir = dir;
  std::string error;
  auto host = PosixHost::Create(config, &error);
  ASSERT_TRUE(host) << error;
  ScopedHost scoped(host.get());
  // The file operations' dialogs from the built resources; the change-directory dialog is
  // the framework's.
  ui::RegisterViewTypes();
  ResourceFile rez;
  ASSERT_TRUE(rez.Open(std::string(tmp ? tmp : "/tmp") + "/../QVPRO.REZ"));
  // Dialogs are loaded by key from the resource file; a key it lacks answers cmCancel, as if the
  // user cancelled.
  services.run_dialog = [&](std::string_view key, void* record) -> uint16_t {
    std::unique_ptr<ui::Dialog> d = rez.Get<ui::Dialog>(key);
    return d ? app->ExecuteDialog(*d, record) : ui::cmCancel;
  };
  // Real files behind the catalog's entries let the file operations that keys start find them on
  // disk.
  for (const char* name : {"ROOT.BAT", "DOCS/A.TXT", "DOCS/B.TXT", "DOCS/C.DOC", "DOS/D.EXE"}) {
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    std::ofstream(dir + "/" + name) << name;
  }

  auto w = MakeWindow();
  std::string p = "C:\\DOS";
  catalog::DirectoryEntry& dos = *w->Set()->FindDirectory(p);
  // 300 more files in DOS with a two-byte character in their names, sizes of i*977 bytes, and
  // every third one (i%3==0) backed up.
  for (int i = 0; i < 300; ++i)
    AddFile(dos, "N\xc3\xa9" + std::to_string(i), i * 977, i % 3 ? '-' : 'b');
  catalog::DirectoryEntry& deep = AddDir(dos, "A VERY LONG DIRECTORY NAME THAT NEEDS SCROLLING");
  AddFile(deep, "x", 1);
  // MakeWindow computed the totals before these additions, so they are computed and the rows
  // rebuilt again.
  w->Set()->ComputeStatistics();
  w->RebuildLines();
  Open(std::move(w));
  std::string header(80, '=');
  ASSERT_TRUE(OpenLogWindow(*app->desktop, header));
  ASSERT_NE(OpenTextViewer(*app->desktop, "C:\\T.TXT"), nullptr);
  // The backup-set window is brought to the front so that the first keys reach it.
  window->Select();

  const uint16_t keys[] = {
      kbUp,       kbDown,  kbLeft,     kbRight, kbPgUp,  kbPgDn, kbHome,  kbEnd,   kbCtrlPgUp,
      kbCtrlPgDn, kbTab,   kbShiftTab, kbEnter, kbEsc,   kbBack, kbSpace, kbCtrlK, kbAltK,
      kbCtrlE,    kbAltE,  kbCtrlD,    kbAltD,  kbCtrlR, kbAltR, kbCtrlT, kbCtrlU, kbCtrlG,
      kbCtrlL,    kbCtrlN, kbCtrlQ,    kbF4,    kbF5,    kbF6,   kbAltX,  kbIns,   kbDel,
      kbCtrlV,    kbCtrlX, kbF7,       kbF8,    kbCtrlO, kbCtrlW, kbCtrlP, kbCtrlF, FunctionKey(3, kbAltShift),
  };
  const char* texts[] = {"d", "O", "s", "+", "-", "*", "\\", "a", "N", "1", "\xc3\xa9", "?"};
  for (uint64_t n = 0; n < events; ++n) {
    // Out of 100: 45 keys, 15 typed text, 15 clicks, 5 double clicks, 8 drags, 7 wheel turns, 3
    // resizes, 2 idle broadcasts.
    int kind = int(rng() % 100);
    // Ranges one cell past each edge: with width 80, rng()%82-1 gives -1..80.
    int x = int(rng() % uint64_t(screen->Width() + 2)) - 1;
    int y = int(rng() % uint64_t(screen->Height() + 2)) - 1;
    if (kind < 45) {
      screen->PushKey(keys[rng() % std::size(keys)]);
    } else if (kind < 60) {
      screen->PushText(texts[rng() % std::size(texts)]);
    } else if (kind < 75) {
      screen->PushClick(x, y);
    } else if (kind < 80) {
      screen->PushDoubleClick(x, y);
    } else if (kind < 88) {
      screen->PushMouse(screen::InputKind::kMouseDown, x, y);
      // One to four moves, each within four columns and two rows of the press.
      for (int i = int(rng() % 4); i >= 0; --i)
        screen->PushMouse(screen::InputKind::kMouseMove, x + int(rng() % 9) - 4,
                          y + int(rng() % 5) - 2);
      screen->PushMouse(screen::InputKind::kMouseUp, x, y);
    } else if (kind < 95) {
      screen->PushWheel(x, y, rng() % 2 ? 1 : -1);
    } else if (kind < 98) {
      screen->PushResize(20 + int(rng() % 120), 8 + int(rng() % 50));
    } else {
      ui::Message(app->desktop, ui::evBroadcast, cm::kIdle, nullptr);
    }
    // Every 16th event the queue is pumped, then the views are checked.
    if (n % 16 == 15) {
      Pump();
      // Esc or a command can close the window, so the checks run only while it is still set and
      // owned.
      if (window && window->Owner()) {
        DirectoryTree* t = window->Tree();
        VersionList* l = window->List();
        ASSERT_GE(t->foc, 0) << "seed " << seed << " event " << n;
        // max(1, …) lets an empty tree keep its focus at 0.
        ASSERT_LT(t->foc, std::max(1, t->LineCount())) << "seed " << seed << " event " << n;
        ASSERT_TRUE(l->range == 0 || (l->focused >= 0 && l->focused < l->range))
            << "seed " << seed << " event " << n;
        ASSERT_EQ(size_t(l->range), l->Items().size()) << "seed " << seed << " event " << n;
      }
    }
  }
  Pump();
  CloseLogWindow();
}

}  // namespace
}  // namespace qv::app
