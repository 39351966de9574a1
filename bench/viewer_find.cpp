// The viewers' Find through a file of 1 GiB for a string that is not in it, against
// `grep -c -F` (and `grep -c -i -F` for the search that ignores case) on the same file, in
// paired rounds: each round times grep and then the search, one after the other, so that
// both see the same machine and the same page cache. The search runs in the steps the
// viewer takes between two looks at the keyboard; max_step_ms is the longest of them, which
// bounds how long a key waits during a search (the viewer looks every 40 ms at most, so a
// key waits at most that plus one step).
//
//   bench_viewer_find --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// bench/viewer_find_compare.sh prints the medians and the ratios grep / search (target at
// least 0.5 each).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/viewer/byte_search.h"
#include "host/posix_host.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

constexpr char kAbsent[] = "Zebracorn";

std::string Dir() {
  const char* tmp = std::getenv("QV_BENCH_DIR");
  if (!tmp || !*tmp) tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_viewer_find";
}

// 1 GiB of varied text lines (words, numbers, mixed case), made once.
void MakeFile(const std::string& path) {
  constexpr uint64_t kSize = uint64_t(1) << 30;
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == kSize) return;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  static const char* const kWords[] = {"The",   "quick", "brown", "fox",   "jumps", "over",
                                       "lazy",  "dog",   "Backup", "disk", "volume", "ZEBRA",
                                       "corner", "Catalog", "restore", "block"};
  std::string chunk;
  uint64_t written = 0, n = 0;
  while (written < kSize) {
    chunk.clear();
    while (chunk.size() < (1u << 20)) {
      for (int w = 0; w < 9; ++w) {
        chunk += kWords[(n * 7 + uint64_t(w) * 3) % 16];
        chunk += ' ';
      }
      chunk += std::to_string(n++);
      chunk += '\n';
    }
    const uint64_t take = std::min<uint64_t>(chunk.size(), kSize - written);
    out.write(chunk.data(), std::streamsize(take));
    written += take;
  }
}

double GrepMs(const std::string& path, bool ignore_case) {
  const std::string command = std::string("grep -c ") + (ignore_case ? "-i " : "") + "-F '" +
                              kAbsent + "' '" + path + "' > /dev/null";
  auto start = Clock::now();
  // grep answers 1 when nothing matched, as here.
  (void)std::system(command.c_str());
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double SearchMs(bool ignore_case, double* max_step_ms) {
  auto start = Clock::now();
  app::ByteSearch search;
  IoResult error = IoResult::kOk;
  if (!search.Start("C:\\BIG.TXT", kAbsent, {ignore_case, true}, 0, &error)) return -1;
  for (;;) {
    auto step = Clock::now();
    const app::ByteSearch::State s = search.Step(app::ByteSearch::kChunkBytes);
    *max_step_ms = std::max(
        *max_step_ms, std::chrono::duration<double, std::milli>(Clock::now() - step).count());
    if (s != app::ByteSearch::State::kRunning) break;
  }
  if (search.state() != app::ByteSearch::State::kNotFound) std::fprintf(stderr, "unexpected\n");
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_FindPaired(benchmark::State& state) {
  const bool ignore_case = state.range(0) != 0;
  const std::string dir = Dir();
  MakeFile(dir + "/BIG.TXT");
  PosixHostConfig config;
  config.drives = "C=" + dir;
  config.working_dir = dir;
  std::string error;
  std::unique_ptr<PosixHost> host = PosixHost::Create(config, &error);
  if (!host) {
    state.SkipWithError(error.c_str());
    return;
  }
  ScopedHost scope(host.get());
  double grep_ms = 0, search_ms = 0, max_step_ms = 0;
  for (auto _ : state) {
    grep_ms = GrepMs(dir + "/BIG.TXT", ignore_case);
    search_ms = SearchMs(ignore_case, &max_step_ms);
    state.SetIterationTime((grep_ms + search_ms) / 1000.0);
  }
  state.counters["grep_ms"] = grep_ms;
  state.counters["search_ms"] = search_ms;
  state.counters["speed"] = search_ms > 0 ? grep_ms / search_ms : 0;
  state.counters["max_step_ms"] = max_step_ms;
}
BENCHMARK(BM_FindPaired)
    ->ArgName("ignore_case")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
