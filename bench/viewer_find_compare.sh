#!/usr/bin/env bash
# The viewers' Find through a 1 GiB text file for a string that is not in it, against
# grep -c -F (exact) and grep -c -i -F (ignoring case) on the same file, in paired rounds,
# and prints the medians and the speed of the search as a share of grep's (target at least
# 0.5 each), with the longest step of the search (a key waits at most the viewer's look
# interval, 40 ms, plus one step: target well under 100 ms).
#
#   bench/viewer_find_compare.sh           (RUNS=5 rounds; QV_BENCH_DIR=/dev/shm in memory)
#
# Builds the Release tree build/bench (-DQV_BENCH=ON) when it is not up to date. The first
# run writes the file below ${QV_BENCH_DIR:-${TMPDIR:-/tmp}}/qv_viewer_find.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
runs=${RUNS:-5}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target bench_viewer_find >/dev/null
out=$("$build/bench/bench_viewer_find" --benchmark_repetitions="$runs" \
  --benchmark_format=json 2>/dev/null)
field() {  # field CASE FIELD: the median round's value for ignore_case:CASE
  jq -r --arg c "ignore_case:$1" --arg f "$2" \
    '[.benchmarks[] | select(.name | test("_median$")) | select(.name | contains($c)) | .[$f]] | first' <<<"$out"
}
for c in 0 1; do
  label=$([ "$c" = 1 ] && echo "ignoring case (grep -c -i -F)" || echo "exact (grep -c -F)")
  printf '%s, medians of %d paired rounds: grep %.0f ms, search %.0f ms, speed %.2f of grep (target at least 0.5); longest step %.1f ms\n' \
    "$label" "$runs" "$(field "$c" grep_ms)" "$(field "$c" search_ms)" "$(field "$c" speed)" \
    "$(field "$c" max_step_ms)"
done
