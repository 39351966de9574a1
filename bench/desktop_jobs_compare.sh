#!/usr/bin/env bash
# A backup and a restore of a 100 MB tree from the desktop (qvpro driven in tmux) against
# the same jobs by qvtool, in the same rounds, onto a media changer of one disk; prints
# the medians and the ratios desktop / qvtool.
#
# The desktop's time runs from the key that starts the job (F9, or Ctrl+F9 with everything
# marked for restore and the restore directory set; the definition is already open, the
# first disk prompt's answer typed ahead, as qvtool's --yes answers at once) until the
# job's closing box ("... is complete.") reaches the terminal: the pane's output is copied
# to a small reader that notes the moment it sees the text, so the screen is never polled
# while the job runs. qvtool is timed twice: from its start to its end as a plain process
# (it reads the drive first, which on 30 files costs little), and the desktop's way, in a
# pane of the same size, started by a key, its end the moment its last line ("... is
# complete.") reaches the terminal. The second is the fair comparison: the terminal, the
# keys sent through tmux and the reader cost a run some per cent whatever the program.
# The restores go to a folder of their own, synced by both as the job's verified writes
# demand.
#
#   bench/desktop_jobs_compare.sh          (RUNS=3 rounds; FILES=10 files of 3 or 4 MB in
#                                           each of three folders, about 100 MB; the work
#                                           folder under QV_BENCH_DIR, else TMPDIR or /tmp)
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
work=$(mktemp -d -p "${QV_BENCH_DIR:-${TMPDIR:-/tmp}}")
sock="qv_bench_jobs_$$"
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1 || true; if [ -n "${KEEP_TIMES:-}" ]; then cp "$work"/times.* "$KEEP_TIMES"/; fi; rm -rf "$work"' EXIT
source "$root/bench/timing.sh"

mkdir -p "$work/c" "$work/e" "$work/d"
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
total_bytes=$(find "$work/c" -type f -printf '%s\n' | awk '{s += $1} END {print s}' |
  sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')
# Notes (in microseconds, into $2) the moment the text $1 passes in the pane's output.
cat >"$work/watch.py" <<'PY'
import os, sys, time
pattern, out, tail = sys.argv[1].encode(), sys.argv[2], b''
while True:
    chunk = os.read(0, 65536)
    if not chunk:
        break
    data = tail + chunk
    if pattern in data:
        with open(out, 'w') as f:
            f.write('%d\n' % int(time.time() * 1e6))
        data = b''
    tail = data[-len(pattern):]
PY

# One disk holds the whole tree (a later disk prompt would wait for an answer nobody gives).
disk_mb=$((files * 20 > 200 ? files * 20 : 200))
drives="C=$work/c,A=$work/a/*:${disk_mb}M,E=$work/e,D=$work/d"
tool() { (cd "$work/e" && QV_DRIVES="$drives" "$build/qvtool" "$@"); }
fresh() {
  rm -rf "$work/a" "$work/e"/*.BDF "$work/e"/*.BAK
  mkdir -p "$work/a"
  tool new WORK.BDF --source C --dest A >/dev/null
}
empty_out() {
  rm -rf "$work/d/OUT"
  mkdir -p "$work/d/OUT"
}
keys() { tmux -L "$sock" send-keys -t b "$@"; }
screen() { tmux -L "$sock" capture-pane -p -t b; }
wait_for() {
  local i
  for i in $(seq 600); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  echo "desktop_jobs_compare: '$1' never showed" >&2
  screen >&2
  exit 1
}
open_desktop() {
  tmux -L "$sock" kill-server >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s b -x 100 -y 30 \
    "cd '$work/e' && QV_DRIVES='$drives' TERM=xterm-256color '$build/qvpro' WORK"
  wait_for "Version 1.0"
  keys Enter
  wait_for 'E:\WORK.BDF'
}
# Runs the job the keys start in the pane and notes its time under $1: from the keys to
# the moment "... is complete." reaches the terminal.
pane_job() {
  local name=$1 t0 t1
  shift
  rm -f "$work/end"
  tmux -L "$sock" pipe-pane -t b "python3 '$work/watch.py' 'is complete.' '$work/end'"
  sleep 0.5
  t0=$(now_us)
  keys "$@"
  local i
  for i in $(seq 1200); do
    [ -s "$work/end" ] && break
    sleep 0.1
  done
  if [ ! -s "$work/end" ]; then
    echo "desktop_jobs_compare: the $name never ended" >&2
    screen >&2
    exit 1
  fi
  t1=$(cat "$work/end")
  tmux -L "$sock" pipe-pane -t b
  echo $((t1 - t0)) >>"$work/times.$name"
}
desktop_job() {
  pane_job "$@"
  close_desktop
}
# qvtool the same way: in a pane of the same size, started by Enter, its end the moment
# its last line reaches the terminal.
tool_in_pane() {
  local name=$1
  shift
  tmux -L "$sock" kill-server >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s b -x 100 -y 30 \
    "cd '$work/e' && read -r go && QV_DRIVES='$drives' '$build/qvtool' $*; sleep 60"
  pane_job "$name" Enter
  wait_for "is complete."
  tmux -L "$sock" kill-server >/dev/null 2>&1 || true
}
# Answers the job's box and leaves the program (the definition is saved, but not copied
# to the disks).
close_desktop() {
  wait_for "is complete."
  keys Enter
  sleep 0.3
  keys M-x
  local i
  for i in $(seq 200); do
    tmux -L "$sock" has-session -t b 2>/dev/null || return 0
    s=$(screen 2>/dev/null) || return 0
    # The program may end between the look and the key.
    if grep -qF -e "Continue?" -e "Save the changes" <<<"$s"; then keys Enter 2>/dev/null || true; fi
    if grep -qF "Copy the definition" <<<"$s"; then keys Escape 2>/dev/null || true; fi
    sleep 0.05
  done
  echo "desktop_jobs_compare: the program did not end" >&2
  screen >&2
  exit 1
}
desktop_backup() {
  open_desktop
  desktop_job desktop_backup F9 Enter
}
desktop_restore() {
  empty_out
  open_desktop
  # Everything marked for restore (Alt+R on the drive), the restore directory D:\OUT.
  keys Home Down M-r
  wait_for "Restore: $total_bytes bytes"
  keys M-b
  wait_for "Restore to..."
  keys t
  wait_for "Change Directory"
  keys C-y
  keys -l 'D:\OUT'
  keys Enter
  sleep 0.3
  keys M-b
  wait_for 'Restore to...   D:\OUT'
  keys Escape
  sleep 0.3
  empty_out
  sync
  desktop_job desktop_restore C-F9 Enter
}
tool_restore() {
  empty_out
  sync
  timed qvtool_restore tool restore WORK.BDF --all --to 'D:\OUT' --yes
  empty_out
  sync
  tool_in_pane pane_restore restore WORK.BDF --all --to "'D:\OUT'" --yes
}
tool_backup() {
  fresh
  sync
  timed qvtool_backup tool backup WORK.BDF --yes
  fresh
  sync
  tool_in_pane pane_backup backup WORK.BDF --yes
}

# Each job starts with nothing of the last one still waiting to be written (its volume
# files are synced as it runs, so what the disk still holds back would slow the next job's
# syncs), and the two take turns at going first.
for round in $(seq "$runs"); do
  for who in $( ((round % 2)) && echo "qvtool desktop" || echo "desktop qvtool"); do
    if [ "$who" = qvtool ]; then
      tool_backup
    else
      fresh
      sync
      desktop_backup
    fi
  done
  # The restores read the backup just made.
  for who in $( ((round % 2)) && echo "desktop qvtool" || echo "qvtool desktop"); do
    if [ "$who" = qvtool ]; then tool_restore; else desktop_restore; fi
  done
  diff -r "$work/c" "$work/d/OUT" >/dev/null || { echo "desktop_jobs_compare: the restore differs" >&2; exit 1; }
done
mb=$(du -sm "$work/c" | cut -f1)
for job in backup restore; do
  q=$(median "qvtool_$job")
  p=$(median "pane_$job")
  d=$(median "desktop_$job")
  printf '%s of %d MB, median of %d: qvtool %.3f s (in a terminal %.3f s), desktop %.3f s; desktop/qvtool in a terminal %.2f, desktop/qvtool %.2f\n' \
    "$job" "$mb" "$runs" "$(bc -l <<<"$q / 1000000")" "$(bc -l <<<"$p / 1000000")" \
    "$(bc -l <<<"$d / 1000000")" "$(bc -l <<<"$d / $p")" "$(bc -l <<<"$d / $q")"
done
