// The backup-set window over the scale catalog (1,000,000 files, 50,000 directories, one
// directory of 200,000 files): how long a keystroke takes from the key to the frame shown,
// at the median and the 99th percentile, and what a keystroke sends to the terminal.
//
//   bench_views_scale --benchmark_counters_tabular=true
//
// Every keystroke is handled the way the program handles it (GetEvent, HandleEvent, the
// frame drawn and shown on a headless 80 x 25 screen); the times are wall-clock times of
// that whole round. Counters: p50_ms and p99_ms of the keystrokes measured, keys (their
// number), cells_per_key (cells that differed in the frame shown), bytes_per_key (what the
// terminal backend wrote for that frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "app/views/backup_set_window.h"
#include "app/views/directory_tree.h"
#include "app/views/version_list.h"
#include "base/app_link.h"
#include "framework/screen/headless_backend.h"
#include "framework/screen/terminal_backend.h"
#include "framework/ui/program.h"
#include "scale_catalog.h"

namespace {

using namespace qv;
using namespace qv::ui;
using Clock = std::chrono::steady_clock;

// The engine's broadcasts reach the program's views, as on the desktop.
class Link : public AppLink {
 public:
  bool DeliverCommand(uint16_t, EventInfo) override { return false; }
  void Broadcast(uint16_t command, EventInfo info, BroadcastTarget) override {
    if (!Program::application) return;
    Event e = Event::Broadcast(command, const_cast<void*>(info.object));
    Program::application->HandleEvent(e);
  }
  void HandleWaitingEvent() override {}
  uint16_t MessageBox(std::string_view, MessageKind, uint16_t) override { return 11; }
  void PromptForDisk(const DiskPromptRecord&) override {}
};

struct Desk {
  screen::HeadlessBackend screen{80, 25};
  std::unique_ptr<Application> app;
  app::BackupSetWindow* window = nullptr;
  Link link;
};

// One program with the scale catalog open, made once for every benchmark.
Desk& TheDesk() {
  static Desk* desk = [] {
    auto* d = new Desk;
    SetAppLink(&d->link);
    d->app = std::make_unique<Application>(d->screen);
    d->app->Initialize();
    d->app->SetIdleWait(0);
    return d;
  }();
  return *desk;
}

void Open(Desk& d) {
  if (d.window) return;
  std::unique_ptr<catalog::BackupSet> set = bench::BuildCatalog();
  set->ComputeStatistics();
  auto w = std::make_unique<app::BackupSetWindow>(d.app->desktop->GetExtent(), "C:\\SCALE.BDF",
                                                  std::move(set), 1);
  d.window = static_cast<app::BackupSetWindow*>(d.app->InsertWindow(std::move(w)));
  d.window->RebuildLines();
  d.app->Flush();
}

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The CPU time of each keystroke measured, beside its wall-clock time: on a machine shared
// with other work the wall clock also counts the time the process waited for a core.
std::vector<double>& CpuTimes() {
  static std::vector<double> t;
  return t;
}

// Handles one key the way the event loop does and shows the frame; its time in ms.
double Keystroke(Desk& d, uint16_t key) {
  double c0 = CpuMs();
  auto t0 = Clock::now();
  d.screen.PushKey(key);
  // Events queued before the key (the next step of a listing) are handled first, as the
  // event loop does; the time runs until the key is handled and its frame shown.
  for (;;) {
    Event e;
    d.app->GetEvent(e);
    bool is_key = e.what == evKeyDown && e.keyDown.keyCode == key;
    d.app->HandleEvent(e);
    if (is_key) break;
  }
  d.app->Flush();
  double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  CpuTimes().push_back(CpuMs() - c0);
  return wall;
}

double Percentile(std::vector<double> v, int p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

// `ms`: the wall times of the keys measured; `cpu`: their CPU times.
void Report(benchmark::State& state, const std::vector<double>& ms,
            const std::vector<double>& cpu) {
  if (ms.empty()) return;
  state.counters["p50_ms"] = Percentile(ms, 50);
  state.counters["p99_ms"] = Percentile(ms, 99);
  state.counters["cpu_p50_ms"] = Percentile(cpu, 50);
  state.counters["cpu_p99_ms"] = Percentile(cpu, 99);
  state.counters["keys"] = double(ms.size());
}

int LineOf(app::DirectoryTree& tree, const std::string& name) {
  for (int i = 0; i < tree.LineCount(); ++i)
    if (tree.GetText(tree.GetNode(i)) == name) return i;
  return 0;
}

// Down and Up through the directories of the expanded tree (50,101 lines); each move lists
// the directory the cursor lands on.
void BM_TreeCursor(benchmark::State& state) {
  Desk& d = TheDesk();
  Open(d);
  app::DirectoryTree& tree = *d.window->Tree();
  tree.Select();
  tree.FocusLine(LineOf(tree, "TOP001") + 1);
  std::vector<double> ms;
  CpuTimes().clear();
  int i = 0;
  for (auto _ : state) ms.push_back(Keystroke(d, (i++ / 200) % 2 ? kbUp : kbDown));
  Report(state, ms, CpuTimes());
  state.counters["lines"] = tree.LineCount();
}
BENCHMARK(BM_TreeCursor)->Iterations(2000)->Unit(benchmark::kMillisecond);

// The cursor moves onto the directory of 200,000 files and off it again: the list lists
// all of them (and stops at once when the next key is already waiting).
void BM_TreeCursorOntoTheBigDirectory(benchmark::State& state) {
  Desk& d = TheDesk();
  Open(d);
  app::DirectoryTree& tree = *d.window->Tree();
  tree.Select();
  tree.FocusLine(LineOf(tree, "TOP000") - 1);
  std::vector<double> onto, cpu;
  int i = 0;
  for (auto _ : state) {
    bool down = i++ % 2 == 0;
    double t = Keystroke(d, down ? kbDown : kbUp);
    if (down) {
      onto.push_back(t);
      cpu.push_back(CpuTimes().back());
    }
  }
  Report(state, onto, cpu);
  // With no key to come, the whole directory is listed in steps: the time to the last one.
  auto t0 = Clock::now();
  Keystroke(d, kbDown);
  while (d.window->List()->FillPending()) {
    Event e;
    d.app->GetEvent(e);
    d.app->HandleEvent(e);
  }
  d.app->Flush();
  state.counters["whole_listing_ms"] =
      std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  state.counters["listed"] = d.window->List()->range;
}
BENCHMARK(BM_TreeCursorOntoTheBigDirectory)->Iterations(60)->Unit(benchmark::kMillisecond);

// "-" and "+" on the directory that holds 499 subdirectories: the lines are built again.
void BM_TreeCollapseAndExpand(benchmark::State& state) {
  Desk& d = TheDesk();
  Open(d);
  app::DirectoryTree& tree = *d.window->Tree();
  tree.Select();
  tree.FocusLine(LineOf(tree, "TOP000"));
  std::vector<double> ms;
  CpuTimes().clear();
  int i = 0;
  for (auto _ : state) ms.push_back(Keystroke(d, i++ % 2 ? uint16_t('+') : uint16_t('-')));
  Report(state, ms, CpuTimes());
}
BENCHMARK(BM_TreeCollapseAndExpand)->Iterations(60)->Unit(benchmark::kMillisecond);

// Paging the list of the 200,000 versions: PgDn, and now and then to either end.
void BM_ListPaging(benchmark::State& state) {
  Desk& d = TheDesk();
  Open(d);
  app::DirectoryTree& tree = *d.window->Tree();
  tree.Select();
  tree.FocusLine(LineOf(tree, "TOP000") - 1);
  Keystroke(d, kbDown);
  while (d.window->List()->FillPending()) {
    Event e;
    d.app->GetEvent(e);
    d.app->HandleEvent(e);
  }
  app::VersionList& list = *d.window->List();
  list.Select();
  std::vector<double> ms;
  CpuTimes().clear();
  int i = 0;
  for (auto _ : state) {
    uint16_t key = i % 100 == 98 ? kbCtrlPgDn : i % 100 == 99 ? kbCtrlPgUp : kbPgDn;
    ++i;
    ms.push_back(Keystroke(d, key));
  }
  Report(state, ms, CpuTimes());
  state.counters["items"] = list.range;
}
BENCHMARK(BM_ListPaging)->Iterations(2000)->Unit(benchmark::kMillisecond);

// What one keystroke that changes one line of the list sends: Space tags the focused
// version (its diamond and the tagged totals line change), Down moves the focus (two lines
// of the list and the scroll bar's indicator change). Cells: those that differed in the
// frame the headless screen was shown.
void BM_KeystrokeCells(benchmark::State& state) {
  Desk& d = TheDesk();
  Open(d);
  app::DirectoryTree& tree = *d.window->Tree();
  tree.Select();
  tree.FocusLine(LineOf(tree, "TOP001") - 1);
  Keystroke(d, kbDown);
  d.window->List()->Select();
  d.app->Flush();
  size_t cells = 0, keys = 0;
  int i = 0;
  for (auto _ : state) {
    Keystroke(d, i++ % 2 ? kbDown : kbSpace);
    cells += d.screen.LastChangedCells();
    ++keys;
  }
  state.counters["cells_per_key"] = double(cells) / double(keys);
}
BENCHMARK(BM_KeystrokeCells)->Iterations(200);

// The same keys on a real terminal backend (its output into a file): the bytes written for
// each keystroke's frame, against the whole 80 x 25 screen sent again. A small catalog serves: what
// one keystroke sends does not depend on the catalog's size.
void BM_KeystrokeBytes(benchmark::State& state) {
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  int fds[2];
  if (pipe(fds) != 0) return;
  FILE* in = fdopen(fds[0], "r");
  FILE* out = std::tmpfile();
  auto term = screen::TerminalBackend::Open(out, in, "xterm-256color");
  if (!term) {
    state.SkipWithError("no terminal");
    return;
  }
  Program* before = Program::application;
  {
    Application app(*term);
    app.Initialize();
    auto set = std::make_unique<catalog::BackupSet>("C", "*.*", "*.*");
    auto drive = std::make_unique<catalog::DriveEntry>("C:\\", 'C', 1);
    uint32_t serial = 0;
    auto link = bench::MakeDir("C:\\FILES");
    bench::AddFiles(link->directory(), 500, serial);
    drive->root().Insert(std::move(link));
    set->AddDrive(std::move(drive));
    set->ComputeStatistics();
    auto w = std::make_unique<app::BackupSetWindow>(app.desktop->GetExtent(), "C:\\SMALL.BDF",
                                                    std::move(set), 2);
    auto* win = static_cast<app::BackupSetWindow*>(app.InsertWindow(std::move(w)));
    win->RebuildLines();
    win->Tree()->FocusLine(1);
    Event e = Event::Key(kbDown);
    app.HandleEvent(e);
    win->List()->Select();
    app.Flush();
    long full = std::ftell(out);
    long bytes = 0;
    int64_t keys = 0;
    int i = 0;
    for (auto _ : state) {
      Event k = Event::Key(i++ % 2 ? kbDown : kbSpace);
      long at = std::ftell(out);
      app.HandleEvent(k);
      app.Flush();
      bytes += std::ftell(out) - at;
      ++keys;
    }
    state.counters["bytes_per_key"] = double(bytes) / double(keys);
    // The whole screen sent again, for comparison.
    long at = std::ftell(out);
    term->Invalidate();
    app.RequestRedraw();
    app.Flush();
    state.counters["whole_frame_bytes"] = double(std::ftell(out) - at);
    (void)full;
  }
  Program::application = before;
  std::fclose(out);
  std::fclose(in);
  close(fds[1]);
}
BENCHMARK(BM_KeystrokeBytes)->Iterations(200);

}  // namespace

namespace {

// A mark over the whole catalog (Alt+E on the tree: every backed-up file excluded, then
// taken in again): a million versions change, each with its broadcast to the panels.
void BM_MarkWholeCatalog(benchmark::State& state) {
  Desk& d = TheDesk();
  Open(d);
  app::DirectoryTree& tree = *d.window->Tree();
  tree.Select();
  tree.FocusLine(0);
  std::vector<double> ms;
  CpuTimes().clear();
  for (auto _ : state) ms.push_back(Keystroke(d, kbAltE));
  Report(state, ms, CpuTimes());
  state.counters["excluded"] =
      d.window->Set()->statistics.Long(catalog::SetStatistics::kExcludedFiles);
}
BENCHMARK(BM_MarkWholeCatalog)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
