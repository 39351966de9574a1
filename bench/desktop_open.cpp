// Opening the scale catalog (1,000,000 files in 50,000 directories; the directories also
// exist on the drive, empty, so that reading the drive walks all 50,000 of them) two ways:
//   Engine   what qvtool does: load the definition file, read the drive, select, total,
//            with a link that keeps the totals as qvtool's console does;
//   Desktop  what the desktop does: the application starts with the definition's name on
//            its command line (load, read the drive with the banner showing progress,
//            select, total, the window laid out and drawn) on the headless screen.
// Counters of the desktop run: shows (frames sent to the screen while the drive was read,
// the banner naming the directory being read), max_gap_ms (the longest time between two of
// them: the banner's progress), and for the cancelled run cancel_ms (from Esc to the end of
// the opening: the reading stops at the next directory, then the catalog is selected and
// totalled as after any reading).
//
//   bench_desktop_open --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
// bench/desktop_compare.sh prints the medians and their ratio.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/jobs/status_views.h"
#include "app/shell/backup_app.h"
#include "app/shell/program_dialogs.h"
#include "app/views/backup_set_window.h"
#include "catalog/definition_file.h"
#include "catalog/open_definition.h"
#include "base/program_state.h"
#include "framework/screen/headless_backend.h"
#include "framework/stream/resource_file.h"
#include "framework/ui/hint_status_line.h"
#include "framework/ui/menu.h"
#include "framework/ui/status_line.h"
#include "framework/ui/view_stream.h"
#include "host/posix_host.h"
#include "scale_catalog.h"
#include "settings/preferences.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

// The totals a console keeps between two recomputations (as qvtool's link does).
class ConsoleLikeLink : public NullAppLink {
 public:
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget) override {
    catalog::BackupSet* set = CurrentSet();
    if (!set || info.kind != EventInfo::Kind::kObject || !info.object) return;
    const auto* v = static_cast<const catalog::FileVersion*>(info.object);
    if (command == cm::kRestoreMarkChanged) {
      int sign = v->IsRestoreMarked() ? 1 : -1;
      set->statistics.Add(catalog::SetStatistics::kRestoreFiles, sign);
      set->statistics.Add(catalog::SetStatistics::kRestoreBytes, sign * int64_t{v->file_info.size});
    }
  }
};

// The headless screen, timing its frames, and giving Esc once `esc_after` has passed.
class TimedScreen : public screen::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // Frames while the drive is read (the banner names a directory): how often they come.
  void Show(const screen::CellBuffer& frame, const screen::CursorState& cursor) override {
    auto now = Clock::now();
    bool reading = false;
    for (int y = 0; y < frame.Height() && !reading; ++y)
      reading = frame.RowText(y).find("Now logging") != std::string::npos;
    if (reading) {
      if (reading_frames_ > 0) max_gap_ = std::max(max_gap_, now - last_);
      last_ = now;
      ++reading_frames_;
    }
    ++shows_;
    HeadlessBackend::Show(frame, cursor);
  }
  bool Poll(screen::InputEvent& e, int timeout) override {
    if (esc_at_ != Clock::time_point{} && Clock::now() >= esc_at_) {
      esc_at_ = {};
      esc_given_ = Clock::now();
      e = {};
      e.kind = screen::InputKind::kKey;
      e.keyCode = kbEsc;
      return true;
    }
    return HeadlessBackend::Poll(e, timeout);
  }
  int shows_ = 0, reading_frames_ = 0;
  Clock::duration max_gap_{};
  Clock::time_point last_{}, esc_at_{}, esc_given_{};
};

struct Fixture {
  std::string dir;
  std::unique_ptr<PosixHost> host;
  std::unique_ptr<ScopedHost> scope;
  ResourceFile rez;
  StringList strings;

  Fixture() {
    const char* tmp = std::getenv("TMPDIR");
    dir = std::string(tmp ? tmp : "/tmp") + "/qv_desktop_open";
    std::string done = dir + "/.complete";
    if (!std::filesystem::exists(done)) {
      std::filesystem::remove_all(dir);
      for (int t = 0; t < bench::kTopDirs; ++t) {
        char top[32];
        std::snprintf(top, sizeof top, "/c/TOP%03d", t);
        for (int s = 0; s < bench::kSubdirsPerTop; ++s) {
          char sub[32];
          std::snprintf(sub, sizeof sub, "/SUB%04d", s);
          std::filesystem::create_directories(dir + top + sub);
        }
      }
      std::ofstream(done) << "1";
    }
    PosixHostConfig config;
    config.drives = "C=" + dir + "/c,A=" + dir + "/a";
    config.working_dir = dir + "/c";
    std::string error;
    host = PosixHost::Create(config, &error);
    if (!host) std::abort();
    scope = std::make_unique<ScopedHost>(host.get());

    ui::RegisterViewTypes();
    ui::RegisterHintStatusLine();
    catalog::RegisterEngineTypes();
    settings::RegisterSettingsTypes();
    app::RegisterProgramDialogs();
    app::RegisterStatusWindowClasses();
    app::RegisterBackupSetViews();
    // The resources beside this program's build: bench/../QVPRO.REZ.
    if (!rez.Open(std::filesystem::read_symlink("/proc/self/exe").parent_path().string() +
                  "/../QVPRO.REZ"))
      std::abort();
    auto list = FetchStringList(rez, &error);
    if (!list) std::abort();
    strings = std::move(*list);
    SetProgramStrings(&strings);
    ui::HintStatusLine::SetStrings(&strings);

    if (!std::filesystem::exists(dir + "/c/SCALE.BDF")) {
      auto set = bench::BuildCatalog();
      catalog::DefinitionError e;
      if (!catalog::SaveDefinitionFile(*set, "C:\\SCALE.BDF", {}, &e)) std::abort();
    }
  }
};

Fixture& TheFixture() {
  static Fixture f;
  return f;
}

void BM_EngineOpening(benchmark::State& state) {
  Fixture& f = TheFixture();
  ConsoleLikeLink link;
  SetAppLink(&link);
  for (auto _ : state) {
    auto set = catalog::LoadDefinitionFile("C:\\SCALE.BDF");
    if (!set) std::abort();
    double factor = 0;
    catalog::PrepareOpenedDefinition(*set, &factor);
    state.counters["files"] = set->statistics.Long(catalog::SetStatistics::kFiles);
    state.PauseTiming();
    set.reset();
    SetCurrentSet(nullptr);
    state.ResumeTiming();
  }
  SetAppLink(nullptr);
  (void)f;
}

void DesktopRun(benchmark::State& state, bool cancel) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    TimedScreen screen(80, 25);
    screen.PushKey(kbEnter);  // the about box
    if (cancel) screen.esc_at_ = Clock::now() + std::chrono::milliseconds(1500);
    auto start = Clock::now();
    auto app = std::make_unique<app::BackupApp>(screen, f.rez, f.rez.Get<ui::MenuBar>("MainMenu"),
                                                f.rez.Get<ui::StatusLine>("StatusLine"),
                                                std::vector<std::string>{"SCALE"});
    app->SetStopWhenIdle(true);
    app->SetIdleWait(0);
    app->Flush();
    auto end = Clock::now();
    state.counters["shows"] = screen.reading_frames_;
    state.counters["max_gap_ms"] =
        std::chrono::duration<double, std::milli>(screen.max_gap_).count();
    if (cancel && screen.esc_given_ != Clock::time_point{})
      state.counters["cancel_ms"] =
          std::chrono::duration<double, std::milli>(end - screen.esc_given_).count();
    state.counters["files"] =
        app->Set() ? app->Set()->statistics.Long(catalog::SetStatistics::kFiles) : 0;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
}

// The engine's and the desktop's opening one after the other in each iteration, so that
// both meet the same load of a shared machine; the counters give the processor times and
// their ratio (desktop / engine).
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_OpeningPaired(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    ConsoleLikeLink link;
    SetAppLink(&link);
    double c0 = ProcessSeconds();
    auto set = catalog::LoadDefinitionFile("C:\\SCALE.BDF");
    double factor = 0;
    catalog::PrepareOpenedDefinition(*set, &factor);
    double engine = ProcessSeconds() - c0;
    set.reset();
    SetCurrentSet(nullptr);
    SetAppLink(nullptr);

    TimedScreen screen(80, 25);
    screen.PushKey(kbEnter);
    c0 = ProcessSeconds();
    auto app = std::make_unique<app::BackupApp>(screen, f.rez, f.rez.Get<ui::MenuBar>("MainMenu"),
                                                f.rez.Get<ui::StatusLine>("StatusLine"),
                                                std::vector<std::string>{"SCALE"});
    app->Flush();
    double desktop = ProcessSeconds() - c0;
    app.reset();
    state.counters["engine_cpu_ms"] = engine * 1000;
    state.counters["desktop_cpu_ms"] = desktop * 1000;
    state.counters["ratio"] = desktop / engine;
  }
}

void BM_DesktopOpening(benchmark::State& state) { DesktopRun(state, false); }
void BM_DesktopOpeningCancelled(benchmark::State& state) { DesktopRun(state, true); }

BENCHMARK(BM_EngineOpening)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DesktopOpening)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_DesktopOpeningCancelled)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
BENCHMARK(BM_OpeningPaired)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
