#!/usr/bin/env bash
# Times the block compressor (qvtool lzw compress/expand --blocks) side by side with
# ncompress's `compress -c` / `compress -dc` on the same corpus, checks both round trips,
# and prints the medians of wall-clock and processor time, the speed ratios (our MB/s /
# compress's MB/s) and the compressed size of each.
#
#   bench/lzw_compare.sh          (RUNS=5 runs of each command, taken in turns;
#                                  CORPUS_MB=50 the corpus size in MiB, at least 10)
#
# The corpus (50 MiB): a tar of the system's Linux kernel headers and its Perl library (text
# and some shared objects), cut to 42 MiB, followed by 8 MiB of the python3 interpreter's
# binary (repeated when it is shorter). The tar takes its files in sorted order with fixed
# owners and times, so every run on a machine measures the same bytes. A corpus of another
# size keeps the parts at 42 to 8: beyond 50 MiB the tar goes on with the rest of the C
# headers (/usr/include, sorted), and starts over when even those run short; the first
# 50 MiB of the text are then the default corpus's.
#
# Installs ncompress with apt-get when `compress` is missing (needs root), and builds the
# Release tree build/bench (-DQV_BENCH=ON) when it is not up to date.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
runs=${RUNS:-5}
corpus_mb=${CORPUS_MB:-50}
if ! [[ $corpus_mb =~ ^[0-9]+$ ]] || [ "$corpus_mb" -lt 10 ]; then
  echo "lzw_compare: CORPUS_MB must be a whole number of MiB, at least 10" >&2
  exit 2
fi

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

binary_bytes=$((corpus_mb * 1048576 * 8 / 50))
text_bytes=$((corpus_mb * 1048576 - binary_bytes))
# The kernel headers are the files of Debian's linux-libc-dev; elsewhere /usr/include/linux.
{
  if dpkg -L linux-libc-dev >/dev/null 2>&1; then
    dpkg -L linux-libc-dev | grep '^/usr/include/'
  else
    find /usr/include/linux
  fi | while read -r f; do [ -f "$f" ] && [ ! -L "$f" ] && echo "${f#/}"; done | LC_ALL=C sort
  for lib in $(perl -MConfig -e 'print "$Config{privlib} $Config{archlib}"'); do
    lib=$(readlink -f "$lib")
    [ -d "$lib" ] || continue
    (cd / && find "${lib#/}" -type f | LC_ALL=C sort)
  done
} >"$work/files"
if [ "$corpus_mb" -gt 50 ]; then
  # The other C headers, after the first list (which stays the default corpus's start).
  (cd / && find usr/include -type f | LC_ALL=C sort) | grep -vxFf "$work/files" >>"$work/files"
fi
set +o pipefail
list_bytes=$(tr '\n' '\0' <"$work/files" | (cd / && xargs -0 cat 2>/dev/null) | wc -c)
passes=$((text_bytes / (list_bytes + 1) + 1))
for ((pass = 0; pass < passes; pass++)); do
  tar -C / --owner=0 --group=0 --numeric-owner --mtime=@0 --no-recursion -cf - -T "$work/files"
done 2>/dev/null | head -c "$text_bytes" >"$work/text"
python=$(readlink -f /usr/bin/python3 2>/dev/null || readlink -f "$(command -v python3)")
copies=$((binary_bytes / $(stat -c %s "$python") + 1))
for ((i = 0; i < copies; i++)); do cat "$python"; done 2>/dev/null | head -c "$binary_bytes" >"$work/binary"
set -o pipefail
cat "$work/text" "$work/binary" >"$work/corpus"
size=$(stat -c %s "$work/corpus")
what="kernel headers and Perl library"
[ "$corpus_mb" -le 50 ] || what="kernel headers, Perl library and C headers"
[ "$passes" -le 1 ] || what="$what, taken $passes times"
printf 'corpus: %.1f MiB (tar of %d files of %s %.1f, %s %.1f)\n' \
  "$(echo "$size / 1048576" | bc -l)" "$(wc -l <"$work/files")" "$what" \
  "$(echo "$(stat -c %s "$work/text") / 1048576" | bc -l)" "$python" \
  "$(echo "$(stat -c %s "$work/binary") / 1048576" | bc -l)"
echo "corpus checksum: $(md5sum <"$work/corpus" | cut -c1-32)"
echo "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

now_us() { echo "${EPOCHREALTIME/./}"; }

# run NAME INPUT OUTPUT COMMAND...: one timed run. Its wall-clock microseconds are appended
# to NAME's list, its processor time (user + system, microseconds) to NAME.cpu's. The
# output of the previous run is removed first: truncating 50 MB of it would be timed too.
run() {
  local name=$1 input=$2 output=$3
  shift 3
  local t0 t1 user sys TIMEFORMAT='%3U %3S'
  rm -f "$output"
  t0=$(now_us)
  { time "$@" <"$input" >"$output" 2>"$work/stderr"; } 2>"$work/cpu"
  t1=$(now_us)
  echo $((t1 - t0)) >>"$work/times.$name"
  read -r user sys <"$work/cpu"
  echo "($user + $sys) * 1000000 / 1" | bc >>"$work/times.$name.cpu"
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
ms() { printf '%.1f' "$(echo "$1 / 1000" | bc -l)"; }

oc=$(median ours_c)
tc=$(median theirs_c)
od=$(median ours_d)
td=$(median theirs_d)
occ=$(median ours_c.cpu)
tcc=$(median theirs_c.cpu)
odc=$(median ours_d.cpu)
tdc=$(median theirs_d.cpu)
ours_size=$(stat -c %s "$work/ours.lzw")
theirs_size=$(stat -c %s "$work/theirs.Z")

printf '%-30s %10s %8s %12s %8s\n' "median of $runs runs" "wall ms" "MB/s" "processor ms" "MB/s"
line() { printf '%-30s %10s %8s %12s %8s\n' "$1" "$(ms "$2")" "$(mbps "$2")" "$(ms "$3")" "$(mbps "$3")"; }
line "qvtool lzw compress --blocks" "$oc" "$occ"
line "compress -c" "$tc" "$tcc"
line "qvtool lzw expand --blocks" "$od" "$odc"
line "compress -dc" "$td" "$tdc"
printf 'speed ratio, compress (our MB/s / compress -c):  %.2f wall-clock, %.2f processor time\n' \
  "$(echo "$tc / $oc" | bc -l)" "$(echo "$tcc / $occ" | bc -l)"
printf 'speed ratio, expand   (our MB/s / compress -dc): %.2f wall-clock, %.2f processor time\n' \
  "$(echo "$td / $od" | bc -l)" "$(echo "$tdc / $odc" | bc -l)"
echo "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'compressed size: ours %d bytes (%.1f%% of the corpus), compress %d bytes (%.1f%%)\n' \
  "$ours_size" "$(echo "100 * $ours_size / $size" | bc -l)" \
  "$theirs_size" "$(echo "100 * $theirs_size / $size" | bc -l)"
echo "round trips: identical"
