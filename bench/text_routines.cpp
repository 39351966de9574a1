// MatchMask and NumberText run once per catalog entry when a selection is applied or a
// list is drawn; these measure them per call.
#include "util/text_routines.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int k = 0; k < 1000; ++k) {
    names.push_back("report_" + std::to_string(k) + (k % 3 ? ".txt" : ".BAK"));
    if (k % 10 == 0) names.back() = "Übersicht_" + std::to_string(k) + ".dat";
  }
  return names;
}

void BM_MatchMask(benchmark::State& state, const char* mask) {
  const std::vector<std::string> names = Names();
  size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::MatchMask(names[k], mask));
    k = (k + 1) % names.size();
  }
}
BENCHMARK_CAPTURE(BM_MatchMask, star_dot_star, "*.*");
BENCHMARK_CAPTURE(BM_MatchMask, extension, "*.BAK");
BENCHMARK_CAPTURE(BM_MatchMask, question_marks, "REPORT_??.TXT");

void BM_NumberText(benchmark::State& state) {
  // Unsigned arithmetic walks all magnitudes and signs without overflow.
  uint32_t n = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::NumberText(static_cast<int32_t>(n)));
    n = n * 7 + 13;
  }
}
BENCHMARK(BM_NumberText);

}  // namespace
