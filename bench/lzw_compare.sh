#!/usr/bin/env bash
# Times the block compressor (qvtool lzw compress/expand --blocks) side by side with
# ncompress's `compress -c` / `compress -dc` on the same mixed corpus (text, C headers,
# binaries, already-compressed files), checks both round trips, and prints the medians,
# the speed ratios (compress's time / ours) and the compressed size of each.
#
#   bench/lzw_compare.sh [CORPUS_MB]     (default 36; RUNS=5 runs of each command)
#
# Installs ncompress with apt-get when `compress` is missing (needs root), and builds the
# Release tree build/bench (-DQV_BENCH=ON) when it is not up to date.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
runs=${RUNS:-5}
corpus_mb=${1:-36}

if ! command -v compress >/dev/null 2>&1; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "lzw_compare: 'compress' is missing; install the package ncompress (as root)" >&2
    exit 2
  fi
  apt-get install -y -qq ncompress >/dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq ncompress >/dev/null; }
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target qvtool >/dev/null
qvtool=$build/qvtool

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Fills $1 with up to $2 bytes of the files named (NUL-separated, sorted) on stdin.
take() {
  local out=$1 bytes=$2
  set +o pipefail
  sort -z | xargs -0 cat 2>/dev/null | head -c "$bytes" >"$out"
  set -o pipefail
}
part=$((corpus_mb * 1024 * 1024 / 4))
grep -rIlZ . /usr/share/doc /usr/share/common-licenses 2>/dev/null | take "$work/text" "$part"
find /usr/include -name '*.h' -type f -print0 | take "$work/source" "$part"
find /usr/bin -type f -size +8k -print0 | take "$work/binary" "$part"
find /usr/share/doc /usr/share/man -name '*.gz' -type f -print0 | take "$work/packed" "$part"
cat "$work/text" "$work/source" "$work/binary" "$work/packed" >"$work/corpus"
size=$(stat -c %s "$work/corpus")
printf 'corpus: %.1f MB (text %.1f, C headers %.1f, binaries %.1f, .gz %.1f)\n' \
  "$(echo "$size / 1048576" | bc -l)" \
  "$(echo "$(stat -c %s "$work/text") / 1048576" | bc -l)" \
  "$(echo "$(stat -c %s "$work/source") / 1048576" | bc -l)" \
  "$(echo "$(stat -c %s "$work/binary") / 1048576" | bc -l)" \
  "$(echo "$(stat -c %s "$work/packed") / 1048576" | bc -l)"

now_us() { echo "${EPOCHREALTIME/./}"; }

# run NAME INPUT OUTPUT COMMAND...: one timed run, its microseconds appended to NAME's list.
run() {
  local name=$1 input=$2 output=$3
  shift 3
  local t0 t1
  t0=$(now_us)
  "$@" <"$input" >"$output"
  t1=$(now_us)
  echo $((t1 - t0)) >>"$work/times.$name"
}

# compress -c exits 2 when the output is not smaller than its input; that is no failure.
ncompress_c() { compress -c || [ $? -eq 2 ]; }

for ((i = 0; i < runs; i++)); do
  run ours_c "$work/corpus" "$work/ours.lzw" "$qvtool" lzw compress --blocks
  run theirs_c "$work/corpus" "$work/theirs.Z" ncompress_c
  run ours_d "$work/ours.lzw" "$work/ours.out" "$qvtool" lzw expand --blocks
  run theirs_d "$work/theirs.Z" "$work/theirs.out" compress -dc
done

cmp -s "$work/corpus" "$work/ours.out" || { echo "lzw_compare: our round trip differs" >&2; exit 1; }
cmp -s "$work/corpus" "$work/theirs.out" || { echo "lzw_compare: compress round trip differs" >&2; exit 1; }

median() { sort -n "$work/times.$1" | sed -n "$(((runs + 1) / 2))p"; }
mbps() { echo "scale=1; $size / $1 / 1.048576" | bc -l; }

oc=$(median ours_c)
tc=$(median theirs_c)
od=$(median ours_d)
td=$(median theirs_d)
ours_size=$(stat -c %s "$work/ours.lzw")
theirs_size=$(stat -c %s "$work/theirs.Z")

printf '%-34s %10s %10s\n' "median of $runs runs" "ms" "MB/s"
printf '%-34s %10.1f %10s\n' "qvtool lzw compress --blocks" "$(echo "$oc / 1000" | bc -l)" "$(mbps "$oc")"
printf '%-34s %10.1f %10s\n' "compress -c" "$(echo "$tc / 1000" | bc -l)" "$(mbps "$tc")"
printf '%-34s %10.1f %10s\n' "qvtool lzw expand --blocks" "$(echo "$od / 1000" | bc -l)" "$(mbps "$od")"
printf '%-34s %10.1f %10s\n' "compress -dc" "$(echo "$td / 1000" | bc -l)" "$(mbps "$td")"
printf 'speed ratio, compress (theirs / ours): %.2f\n' "$(echo "$tc / $oc" | bc -l)"
printf 'speed ratio, expand   (theirs / ours): %.2f\n' "$(echo "$td / $od" | bc -l)"
printf 'compressed size: ours %d bytes (%.1f%% of the corpus), compress %d bytes (%.1f%%)\n' \
  "$ours_size" "$(echo "100 * $ours_size / $size" | bc -l)" \
  "$theirs_size" "$(echo "100 * $theirs_size / $size" | bc -l)"
echo "round trips: identical"
