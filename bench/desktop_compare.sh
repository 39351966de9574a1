#!/usr/bin/env bash
# Opening the scale catalog (1,000,000 files in 50,000 directories) in the desktop against
# the engine's opening alone (what qvtool does: load, read the drive, select, total), and
# prints the medians and the ratio desktop / engine (the processor times of both run in
# the same rounds), with how the banner kept up: the frames shown while the drive was read,
# the longest time without a new frame, and the time from Esc to the end of a cancelled
# opening.
#
#   bench/desktop_compare.sh          (RUNS=3 runs of each)
#
# Builds the Release tree build/bench (-DQV_BENCH=ON) when it is not up to date. The first
# run writes the catalog and its 50,000 directories below ${TMPDIR:-/tmp}/qv_desktop_open.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
runs=${RUNS:-3}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target bench_desktop_open qv_resources >/dev/null
out=$("$build/bench/bench_desktop_open" --benchmark_repetitions="$runs" \
  --benchmark_format=json 2>/dev/null)
field() {  # field BENCHMARK FIELD: the median run's value
  jq -r --arg b "$1" --arg f "$2" \
    '[.benchmarks[] | select(.name | test("^" + $b + "/.*_median$")) | .[$f]] | first' <<<"$out"
}
engine=$(field BM_EngineOpening real_time)
desktop=$(field BM_DesktopOpening real_time)
paired_engine=$(field BM_OpeningPaired engine_cpu_ms)
paired_desktop=$(field BM_OpeningPaired desktop_cpu_ms)
paired_ratio=$(field BM_OpeningPaired ratio)
shows=$(field BM_DesktopOpening shows)
gap=$(field BM_DesktopOpening max_gap_ms)
cancel=$(field BM_DesktopOpeningCancelled cancel_ms)
printf 'wall clock, medians of %d:  engine %.0f ms, desktop %.0f ms\n' "$runs" "$engine" "$desktop"
# On a shared machine the processor times of the two run one after the other in each
# round are the steadier figure.
printf 'processor, paired rounds:   engine %.0f ms, desktop %.0f ms, ratio %.2f (target at most 1.20)\n' \
  "$paired_engine" "$paired_desktop" "$paired_ratio"
printf 'banner: %s frames while reading, longest gap %.0f ms (target at most 500)\n' "$shows" "$gap"
printf 'Esc to the end of the cancelled opening: %.0f ms\n' "$cancel"
