#!/usr/bin/env bash
# The desktop's use of the processor while it waits, the clock ticking: qvpro (Release) in
# a tmux pane with a small definition open, left alone; the processor time it takes over
# SECONDS (default 30) as a share of one core (target below 1%).
#
#   bench/desktop_idle.sh [SECONDS]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${QV_BENCH_BUILD:-$root/build/bench}
seconds=${1:-30}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_BENCH=ON >/dev/null
fi
cmake --build "$build" -j2 --target qvpro >/dev/null
work=$(mktemp -d)
sock="qv_idle_$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/c/DOCS"
for i in $(seq 100); do printf 'x' >"$work/c/DOCS/F$i.TXT"; done
tmux -L "$sock" -f /dev/null new-session -d -s idle -x 100 -y 30 \
  "cd '$work/c' && TERM=xterm-256color QV_DRIVES='C=$work/c' exec '$build/qvpro' c:"
sleep 3
tmux -L "$sock" send-keys -t idle Enter   # the about box
sleep 2
pid=$(tmux -L "$sock" list-panes -t idle -F '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
echo "idle: $(echo "($t1 - $t0) / $hz / ($s1 - $s0) * 100" | bc -l | xargs printf '%.2f')% of one core over ${seconds} s"
