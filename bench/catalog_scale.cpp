// The catalog at scale: 1,000,000 files in 50,000 directories, one directory holding
// 200,000 of them. Each whole-catalog step runs once on the one catalog (the steps are
// seconds long, so one iteration is the measurement); insertion into a directory is
// measured per file at several directory sizes, to show that it grows with the logarithm
// of the size and not with the size.
//
//   bench_catalog_scale --benchmark_counters_tabular=true
// The counter rss_per_file is the resident memory the build added, per catalogued file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/program_state.h"
#include "catalog/backup_set.h"
#include "catalog/definition_file.h"
#include "host/posix_host.h"
#include "scale_catalog.h"

namespace {

using namespace qv;
using namespace qv::catalog;
using namespace qv::bench;

int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return 0;
}

struct Scale {
  std::unique_ptr<BackupSet> set;
  std::string dir;
  std::unique_ptr<PosixHost> host;
  std::unique_ptr<ScopedHost> use;
};

Scale& TheScale() {
  static Scale scale;
  return scale;
}

// Argument 1: the catalog a backup here makes, with host information on every version.
void BM_Build(benchmark::State& state) {
  Scale& s = TheScale();
  for (auto _ : state) {
    s.set.reset();
    int64_t before = ResidentBytes();
    s.set = BuildCatalog(state.range(0) != 0);
    int64_t after = ResidentBytes();
    state.counters["rss_per_file"] = static_cast<double>(after - before) / kFiles;
  }
  state.counters["version_bytes"] = sizeof(FileVersion);
}

void BM_ApplySelectionAndStatistics(benchmark::State& state) {
  BackupSet& set = *TheScale().set;
  for (auto _ : state) {
    set.ApplySelection();
    set.ComputeStatistics();
  }
  state.counters["files"] = set.statistics.Long(SetStatistics::kFiles);
  state.counters["pending"] = set.statistics.Long(SetStatistics::kPendingFiles);
}

void BM_ApplySelection(benchmark::State& state) {
  for (auto _ : state) TheScale().set->ApplySelection();
}

void BM_ComputeStatistics(benchmark::State& state) {
  for (auto _ : state) TheScale().set->ComputeStatistics();
}

void BM_Sort(benchmark::State& state) {
  for (auto _ : state) TheScale().set->Sort(static_cast<int>(state.range(0)));
}

void SetUpHost(Scale& s) {
  if (s.host) return;
  s.dir =
      (std::filesystem::temp_directory_path() / ("qv_scale_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(s.dir);
  PosixHostConfig config;
  config.drives = "C=" + s.dir;
  config.working_dir = s.dir;
  std::string error;
  s.host = PosixHost::Create(config, &error);
  if (!s.host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  s.use = std::make_unique<ScopedHost>(s.host.get());
}

void BM_Save(benchmark::State& state) {
  Scale& s = TheScale();
  SetUpHost(s);
  Prefs().block.sort_mode = 0;
  s.set->Sort(0);
  for (auto _ : state) {
    DefinitionError error;
    if (!SaveDefinitionFile(*s.set, "C:\\SCALE.BDF", {}, &error)) {
      std::fprintf(stderr, "save: %s\n", error.Text().c_str());
      state.SkipWithError("save failed");
      break;
    }
  }
  std::error_code ec;
  state.counters["bytes"] =
      static_cast<double>(std::filesystem::file_size(s.dir + "/SCALE.BDF", ec));
}

void BM_Load(benchmark::State& state) {
  Scale& s = TheScale();
  SetUpHost(s);
  s.set.reset();  // what opening a definition frees first
  for (auto _ : state) {
    DefinitionError error;
    std::unique_ptr<BackupSet> loaded = LoadDefinitionFile("C:\\SCALE.BDF", &error);
    if (!loaded) {
      std::fprintf(stderr, "load: %s\n", error.Text().c_str());
      state.SkipWithError("load failed");
      break;
    }
    state.PauseTiming();
    s.set = std::move(loaded);
    state.ResumeTiming();
  }
}

void BM_Cleanup(benchmark::State& state) {
  Scale& s = TheScale();
  for (auto _ : state) {
    s.set.reset();
    s.use.reset();
    s.host.reset();
    if (!s.dir.empty()) std::filesystem::remove_all(s.dir);
  }
}

// Inserting files into a directory that holds n files (names in scrambled order): each
// iteration inserts 1,000 files and is timed alone; they are removed again untimed, so the
// directory stays at n. Compare the time per file at n = 1,000 ... 200,000.
void BM_InsertIntoDirectory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr int kBatch = 1000;
  RegisterEngineTypes();
  DirectoryEntry dir;
  uint32_t serial = 0;
  AddFiles(dir, n, serial);
  char name[32];
  uint32_t k = 0;
  std::vector<std::unique_ptr<FileEntry>> batch(kBatch);
  std::vector<const ListNode*> inserted(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      std::snprintf(name, sizeof name, "G%07u.TXT", Scramble(k++, 1'000'003));
      batch[static_cast<size_t>(i)] = MakeFile(name, dir, k);
      inserted[static_cast<size_t>(i)] = batch[static_cast<size_t>(i)].get();
    }
    auto start = std::chrono::steady_clock::now();
    for (auto& file : batch) dir.Insert(std::move(file));
    auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count() / kBatch);
    for (const ListNode* item : inserted) dir.Remove(item);
  }
  state.counters["entries"] = dir.Count();
}

}  // namespace

BENCHMARK(BM_Build)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplySelectionAndStatistics)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplySelection)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeStatistics)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Iterations(1)->Unit(benchmark::kMillisecond);
// The same catalog as a backup here makes it: host information on every version.
BENCHMARK(BM_Build)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cleanup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertIntoDirectory)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(200'000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);
