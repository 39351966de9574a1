#!/usr/bin/env bash
# Times logging (qvtool log, the opening's directory scan) against
# find TREE -printf '%s %T@\n' on one tree of many small files, the two run alternately on a
# warm cache, and prints the medians and their ratio (ours / find):
#
#   bench/logging_compare.sh [FILES]      (default 200000 files; RUNS=5 runs of each)
#
# BEFORE=/path/to/qvtool times another build of qvtool in the same rounds (a build from
# before a change; its QVPRO.REZ beside it), so that both are measured under one load.
#
# The tree is that of bench/backup_compare.sh: files of 1 to 200 bytes, 500 to a directory,
# two levels of directories. It is kept in LOG_TREE (default /tmp/qv_logging_tree_FILES)
# and made again only when missing, so that repeated measurements read the same tree. Builds
# qvtool in the Release tree build/bench (-DQV_BENCH=ON) when it is not up to date.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
runs=${RUNS:-5}
files=${1:-200000}
tree=${LOG_TREE:-${TMPDIR:-/tmp}/qv_logging_tree_$files}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target qvtool qv_resources >/dev/null
qvtool=$build/qvtool

if [ ! -f "$tree/.complete" ]; then
  rm -rf "$tree"
  python3 - "$tree/small" "$files" <<'EOF'
import os, sys
small, files = sys.argv[1], int(sys.argv[2])
per_dir = 500
for i in range(files):
    d = os.path.join(small, 'D%03d' % (i // (per_dir * 50)), 'S%04d' % (i // per_dir))
    if i % per_dir == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'F%06d.DAT' % i), 'wb') as f:
        f.write(b'x' * (1 + i % 200))
EOF
  touch "$tree/.complete"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/logging_compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
export QV_DRIVES="L=$tree/small,H=$work/home"
cd "$work/home"
"$qvtool" new SMALL.BDF --source L --dest H >/dev/null

source "$root/bench/timing.sh"
find_log() { find "$tree/small" -printf '%s %T@\n' >/dev/null; }

before=${BEFORE:-}
# One untimed pass of each warms the cache.
find_log
"$qvtool" log SMALL.BDF >/dev/null
[ -z "$before" ] || "$before" log SMALL.BDF >/dev/null
for ((i = 0; i < runs; i++)); do
  timed find find_log
  timed ours "$qvtool" log SMALL.BDF
  grep -h '^pass' "$work/last.out" >>"$work/passes"
  if [ -n "$before" ]; then
    timed before "$before" log SMALL.BDF
    grep -h '^pass' "$work/last.out" | sed 's/^/before: /' >>"$work/passes"
  fi
done

ours=$(median ours) theirs=$(median find)
printf 'logging %d files, median of %d runs: qvtool log %.1f ms, find %.1f ms, ratio %.2f\n' \
  "$(find "$tree/small" -type f | wc -l)" "$runs" "$(echo "$ours / 1000" | bc -l)" \
  "$(echo "$theirs / 1000" | bc -l)" "$(echo "$ours / $theirs" | bc -l)"
echo "qvtool log (all runs, ms):  $(sort -n "$work/times.ours" | awk '{printf "%.0f ", $1/1000}')"
echo "find (all runs, ms):        $(sort -n "$work/times.find" | awk '{printf "%.0f ", $1/1000}')"
if [ -n "$before" ]; then
  b=$(median before)
  printf 'before: %.1f ms, ratio to find %.2f; all runs (ms): %s\n' "$(echo "$b / 1000" | bc -l)" \
    "$(echo "$b / $theirs" | bc -l)" \
    "$(sort -n "$work/times.before" | awk '{printf "%.0f ", $1/1000}')"
fi
echo "scan passes as qvtool log timed them:"
sed 's/^/  /' "$work/passes"
