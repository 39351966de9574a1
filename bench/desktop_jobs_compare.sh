#!/usr/bin/env bash
# A backup of a 100 MB tree from the desktop (F9 in qvpro, driven in tmux) against the same
# backup by qvtool, in the same rounds, onto a media changer of 200 MB disks; prints the
# medians and the ratio desktop / qvtool. The desktop's time runs from F9 (the definition
# is already open, the first disk prompt's answer typed ahead) to the last write of the
# run, its last volume file's time; qvtool's from its start to its end (it reads the drive
# first, which on 30 files costs little). The screen is read every 0.2 s, to answer later
# disk prompts and to see the end: a tree of more than one disk (FILES above 13) waits
# up to that long for each later answer. The time until the end box was seen is printed
# too.
#
#   bench/desktop_jobs_compare.sh          (RUNS=3 rounds; FILES=10 files of 3 or 4 MB in
#                                           each of three folders, about 100 MB)
#
# Builds the Release tree build/bench (-DQV_BENCH=ON) when it is not up to date.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
runs=${RUNS:-3}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target qvpro qvtool >/dev/null
work=$(mktemp -d)
sock="qv_bench_jobs_$$"
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
source "$root/bench/timing.sh"

mkdir -p "$work/c" "$work/e"
files=${FILES:-10}
python3 - "$work/c" "$files" <<'PY'
import os, random, sys
rng = random.Random(7)
mb = 1 << 20
for d in range(3):
    os.makedirs(os.path.join(sys.argv[1], 'D%d' % d), exist_ok=True)
    for f in range(int(sys.argv[2])):
        path = os.path.join(sys.argv[1], 'D%d' % d, 'F%d.DAT' % f)
        with open(path, 'wb') as out:
            if f % 2:
                out.write(rng.randbytes(3 * mb))
            else:
                out.write(b''.join(b'record %09d of the file\n' % i for i in range(4 * mb // 26)))
PY
drives="C=$work/c,A=$work/a/*:200M,E=$work/e"
tool() { (cd "$work/e" && QV_DRIVES="$drives" "$build/qvtool" "$@"); }
fresh() {
  rm -rf "$work/a" "$work/e"/*.BDF "$work/e"/*.BAK
  mkdir -p "$work/a"
  tool new WORK.BDF --source C --dest A >/dev/null
}
screen() { tmux -L "$sock" capture-pane -p -t b; }
desktop_backup() {
  tmux -L "$sock" -f /dev/null new-session -d -s b -x 100 -y 30 \
    "cd '$work/e' && QV_DRIVES='$drives' TERM=xterm-256color '$build/qvpro' WORK"
  until screen | grep -qF "Version 1.0"; do sleep 0.05; done
  tmux -L "$sock" send-keys -t b Enter
  until screen | grep -qF 'E:\WORK.BDF'; do sleep 0.05; done
  sleep 0.5
  local t0 t1
  t0=$(now_us)
  # The answer to the first disk prompt is typed ahead, as qvtool's --yes answers at once;
  # a later prompt is answered when it is seen. The screen is read seldom, so that reading
  # it costs the job little, and the job's end is taken from the file it writes last (its
  # last volume file's time), not from the moment its box is seen.
  tmux -L "$sock" send-keys -t b F9 Enter
  while :; do
    s=$(screen)
    if grep -qF "The backup is complete." <<<"$s"; then break; fi
    if grep -qF "Please insert" <<<"$s"; then tmux -L "$sock" send-keys -t b Enter; fi
    if grep -qF "cancelled" <<<"$s"; then echo "desktop_jobs_compare: the backup was cancelled" >&2; exit 1; fi
    sleep 0.2
  done
  t1=$(now_us)
  # The last thing the run writes is the volume's free list, when it closes its last
  # volume file; the definition is saved after the box, when it is answered.
  local saved
  saved=$(find "$work/a" -type f -name 'WORK.*' -printf '%T@\n' | sort -n | tail -1)
  saved=$(printf '%.6f' "$saved")
  saved=${saved/./}
  echo $((t1 - t0)) >>"$work/times.desktop_seen"
  echo $((saved - t0)) >>"$work/times.desktop"
  tmux -L "$sock" kill-server >/dev/null 2>&1 || true
}

for _ in $(seq "$runs"); do
  fresh
  timed qvtool tool backup WORK.BDF --yes
  fresh
  desktop_backup
done
q=$(median qvtool)
d=$(median desktop)
ds=$(median desktop_seen)
printf 'backup of %d MB, median of %d: qvtool %.2f s, desktop %.2f s, desktop/qvtool %.2f\n' \
  "$(( $(du -sm "$work/c" | cut -f1) ))" "$runs" "$(bc -l <<<"$q / 1000000")" "$(bc -l <<<"$d / 1000000")" "$(bc -l <<<"$d / $q")"
printf 'the desktop from F9 until its box was seen on the screen (read every 0.2 s): %.2f s\n' \
  "$(bc -l <<<"$ds / 1000000")"
