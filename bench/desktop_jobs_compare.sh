#!/usr/bin/env bash
# A backup of a 100 MB tree from the desktop (F9 in qvpro, driven in tmux) against the same
# backup by qvtool, in the same rounds, onto a media changer of 200 MB disks; prints the
# medians and the ratio desktop / qvtool. The desktop's time runs from F9 to the box that
# says the backup is complete (the definition is already open); qvtool's from its start to
# its end (it reads the drive first, which on 30 files costs little). The screen is read
# every 20 ms, which bounds the desktop's figure's precision.
#
#   bench/desktop_jobs_compare.sh          (RUNS=3 rounds; FILES=10 files of 3 or 4 MB in
#                                           each of three folders, about 100 MB: a larger
#                                           tree makes the screen polling's share smaller)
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
  tmux -L "$sock" send-keys -t b F9
  while :; do
    s=$(screen)
    if grep -qF "The backup is complete." <<<"$s"; then break; fi
    if grep -qF "Please insert" <<<"$s"; then tmux -L "$sock" send-keys -t b Enter; sleep 0.05; fi
    sleep 0.02
  done
  t1=$(now_us)
  echo $((t1 - t0)) >>"$work/times.desktop"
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
printf 'backup of %d MB, median of %d: qvtool %.2f s, desktop %.2f s, desktop/qvtool %.2f\n' \
  "$(( $(du -sm "$work/c" | cut -f1) ))" "$runs" "$(bc -l <<<"$q / 1000000")" "$(bc -l <<<"$d / 1000000")" "$(bc -l <<<"$d / $q")"
