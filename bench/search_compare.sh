#!/usr/bin/env bash
# The file search's walk against find -iname on a tree of 100,000 files, in paired
# rounds (find, then the walk, in each round), and prints the medians and the ratio
# walk / find (target at most 1.5), with the longest batch of the walk (a key waits at
# most that long during a search; target well under 50 ms).
#
#   bench/search_compare.sh           (RUNS=5 rounds)
#
# Builds the Release tree build/bench (-DQV_BENCH=ON) when it is not up to date. The first
# run writes the tree below ${TMPDIR:-/tmp}/qv_file_search.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
runs=${RUNS:-5}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target bench_file_search >/dev/null
out=$("$build/bench/bench_file_search" --benchmark_repetitions="$runs" \
  --benchmark_format=json 2>/dev/null)
field() {  # field FIELD: the median round's value
  jq -r --arg f "$1" \
    '[.benchmarks[] | select(.name | test("_median$")) | .[$f]] | first' <<<"$out"
}
printf 'medians of %d paired rounds: find -iname %.0f ms, walk %.0f ms, ratio %.2f (target at most 1.5)\n' \
  "$runs" "$(field find_ms)" "$(field walk_ms)" "$(field ratio)"
printf 'longest batch of the walk: %.1f ms; files found: %.0f\n' "$(field max_batch_ms)" "$(field found)"
