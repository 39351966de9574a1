// The file search's walk over a tree of 100,000 files in 1,000 directories (a third of the
// directories with a dot in their names, names with at most one dot) against
// `find DIR -iname '*.txt'` on the same tree, in paired rounds: each round times find and
// then the walk, one after the other, so that both see the same machine. The walk runs
// in the batches the desktop gives it on its idle passes (8 ms each); max_batch_ms is the
// longest one, which bounds how long a key waits during a search.
//
//   bench_file_search --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// bench/search_compare.sh prints the medians and the ratio walk / find (target at most 1.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/tools/file_search.h"
#include "host/posix_host.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

std::string TreeRoot() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_file_search";
}

// Makes the tree once; a tree left by an earlier run is used as it is.
void MakeTree(const std::string& root) {
  if (std::filesystem::exists(root + "/.complete")) return;
  std::filesystem::remove_all(root);
  static const char* const kExtensions[] = {"txt", "TXT", "dat", "log", "Txt", "bin", "c", "h"};
  for (int d = 0; d < 1000; ++d) {
    std::string dir = root;
    // Three levels: 10 x 10 x 10.
    dir += "/a" + std::to_string(d / 100) + (d / 100 % 3 == 0 ? ".d" : "");
    dir += "/b" + std::to_string(d / 10 % 10) + (d / 10 % 3 == 0 ? ".e" : "");
    dir += "/c" + std::to_string(d % 10);
    std::filesystem::create_directories(dir);
    for (int f = 0; f < 100; ++f)
      std::ofstream(dir + "/f" + std::to_string(f) + "." + kExtensions[(d + f) % 8]);
  }
  std::ofstream(root + "/.complete");
}

double FindMs(const std::string& root) {
  const std::string command = "find '" + root + "' -iname '*.txt' > /dev/null";
  auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "find failed\n");
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double WalkMs(double* max_batch_ms, size_t* found) {
  auto start = Clock::now();
  app::FileSearchWindow window("*.TXT", "C:\\");
  while (window.Searching()) {
    auto batch = Clock::now();
    window.RunBatch(app::FileSearchWindow::kBatchBudget);
    *max_batch_ms = std::max(
        *max_batch_ms, std::chrono::duration<double, std::milli>(Clock::now() - batch).count());
  }
  *found = window.Results().size();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_SearchPaired(benchmark::State& state) {
  const std::string root = TreeRoot();
  MakeTree(root);
  PosixHostConfig config;
  config.drives = "C=" + root;
  config.working_dir = root;
  std::string error;
  std::unique_ptr<PosixHost> host = PosixHost::Create(config, &error);
  if (!host) {
    state.SkipWithError(error.c_str());
    return;
  }
  ScopedHost scope(host.get());
  double find_ms = 0, walk_ms = 0, max_batch_ms = 0;
  size_t found = 0;
  for (auto _ : state) {
    find_ms = FindMs(root);
    walk_ms = WalkMs(&max_batch_ms, &found);
    state.SetIterationTime((find_ms + walk_ms) / 1000.0);
  }
  state.counters["find_ms"] = find_ms;
  state.counters["walk_ms"] = walk_ms;
  state.counters["ratio"] = find_ms > 0 ? walk_ms / find_ms : 0;
  state.counters["max_batch_ms"] = max_batch_ms;
  state.counters["found"] = double(found);
}
BENCHMARK(BM_SearchPaired)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
