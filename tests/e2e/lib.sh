#!/usr/bin/env bash
# End-to-end harness over tmux. Source it from a test:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_start demo 80 25 "QV_DEMO=1" -- ./program args   # a pane of 80 x 25
#   e2e_wait demo "Alt+X Exit" 10                          # text on screen within 10 s
#   e2e_keys demo F2                                       # tmux key names
#   e2e_text demo "hello"                                  # literal text
#   e2e_click demo 10 5                                    # left click at column 10, row 5 (0-based)
#   e2e_resize demo 100 30
#   e2e_screen demo                                        # the screen as text
#
# A test starts with e2e_setup "$1" (build, prog, tool, a temporary folder tmp); programs
# that need their start directory run through e2e_start_in; fail ends a test at once,
# e2e_fail and the checks let it go on to e2e_finish.
#
# Every test gets its own tmux server (socket), ended on exit. Panes run with
# TERM=xterm-256color, so that keys and the mouse arrive as xterm sends them.

# Run directly (not sourced), this file is not a test: nothing to do.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then exit 0; fi

E2E_SOCKET="qv_e2e_$$_${RANDOM}"
# This folder: the helpers beside it.
E2E_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Seconds a wait may take: generous, since sanitizer builds on a loaded machine are slow.
E2E_TIMEOUT=${E2E_TIMEOUT:-30}
E2E_FAILED=0

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

e2e_cleanup() { e2e_tmux kill-server >/dev/null 2>&1 || true; }

# On exit: the tmux server ends, and the temporary folder of e2e_setup goes with everything
# in it, read-only files and folders too (QV_KEEP=1 keeps it to look at).
e2e_exit() {
  e2e_cleanup
  [[ -n "${tmp:-}" && -d "$tmp" ]] || return 0
  if [[ -n "${QV_KEEP:-}" ]]; then
    echo "kept $tmp" >&2
    return 0
  fi
  chmod -R u+rwx "$tmp" 2>/dev/null
  rm -rf "$tmp"
}
trap e2e_exit EXIT

# e2e_setup BUILD [--leak-checks]: the start of every test. Sets
#   build  the build directory, absolute
#   prog   the desktop program, tool the command-line companion (both in build)
#   tmp    a new temporary folder, removed on exit
# and turns the sanitizer's leak report off for every program the test starts (the
# terminal library under the desktop holds memory it never gives back). --leak-checks
# leaves the report on: the test runs only programs that free everything they take.
e2e_setup() {
  if [[ -z "${1:-}" ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
  fi
  build=$(cd "$1" && pwd) || exit 2
  prog="$build/qvpro"
  tool="$build/qvtool"
  tmp=$(mktemp -d) || exit 2
  [[ "${2:-}" == "--leak-checks" ]] || export ASAN_OPTIONS=detect_leaks=0
}

# fail MESSAGE: the test has failed; it ends at once. E2E_FAIL_CONTEXT, when set, is named
# with the message (a seed, a round).
fail() {
  echo "FAIL${E2E_FAIL_CONTEXT:+ ($E2E_FAIL_CONTEXT)}: $*" >&2
  exit 1
}

# e2e_fail MESSAGE: a failed check; the test goes on and e2e_finish fails it.
e2e_fail() {
  echo "FAIL: $*" >&2
  E2E_FAILED=1
}

# must WHAT COMMAND...: runs the command; when it fails, shows its messages and fails.
must() {
  local what=$1
  shift
  "$@" 2>"$tmp/err" || { local code=$?; cat "$tmp/err"; fail "$what: exit $code"; }
}

# e2e_same_tree SOURCE TARGET [OPTIONS]: tree_compare.py over the two trees; its lines
# are indented under the test's own.
e2e_same_tree() {
  python3 "$E2E_SOURCE_DIR/../tree_compare.py" "$@" | sed 's/^/  /'
  return "${PIPESTATUS[0]}"
}

# e2e_start NAME COLS ROWS [VAR=VALUE ...] -- COMMAND [ARGS ...]
e2e_start() {
  local name=$1 cols=$2 rows=$3
  shift 3
  local envs=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do envs+=("$1"); shift; done
  [[ "${1:-}" == "--" ]] && shift
  local cmd
  cmd=$(printf '%q ' env TERM=xterm-256color "${envs[@]}" "$@")
  e2e_tmux new-session -d -s "$name" -x "$cols" -y "$rows" "$cmd; echo '[exited' \$?']'; sleep 600"
  e2e_tmux set-option -t "$name" window-size manual >/dev/null 2>&1 || true
  e2e_tmux set-option -t "$name" status off >/dev/null 2>&1 || true
  e2e_tmux resize-window -t "$name" -x "$cols" -y "$rows" >/dev/null 2>&1 || true
}

# e2e_start_in NAME COLS ROWS DIR [VAR=VALUE ...] -- COMMAND [ARGS ...]: e2e_start with
# COMMAND started in DIR (its start directory matters to the program: C: and its files).
e2e_start_in() {
  local name=$1 cols=$2 rows=$3 dir=$4
  shift 4
  local envs=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do envs+=("$1"); shift; done
  [[ "${1:-}" == "--" ]] && shift
  e2e_start "$name" "$cols" "$rows" "${envs[@]}" -- sh -c 'cd "$1" && shift && exec "$@"' sh "$dir" "$@"
}

e2e_keys() {
  local name=$1
  shift
  e2e_tmux send-keys -t "$name" "$@"
}

e2e_text() { e2e_tmux send-keys -t "$1" -l -- "$2"; }

# e2e_raw NAME BYTES: hands BYTES to the program in one write, as a terminal sends a mouse
# report (send-keys may split a sequence when the machine is busy).
e2e_raw() {
  printf '%s' "$2" | e2e_tmux load-buffer -b qv_raw -
  e2e_tmux paste-buffer -d -r -b qv_raw -t "$1"
}

# e2e_click NAME X Y [BUTTON]: press and release (SGR mouse report); BUTTON 0 left, 2 right.
e2e_click() {
  local name=$1 x=$(( $2 + 1 )) y=$(( $3 + 1 )) b=${4:-0}
  e2e_raw "$name" $'\e'"[<${b};${x};${y}M"
  e2e_raw "$name" $'\e'"[<${b};${x};${y}m"
}

# e2e_drag NAME X1 Y1 X2 Y2: press at the first cell, move to the second, release there.
e2e_drag() {
  local name=$1 x1=$(( $2 + 1 )) y1=$(( $3 + 1 )) x2=$(( $4 + 1 )) y2=$(( $5 + 1 ))
  e2e_raw "$name" $'\e'"[<0;${x1};${y1}M"
  e2e_raw "$name" $'\e'"[<32;${x2};${y2}M"
  e2e_raw "$name" $'\e'"[<0;${x2};${y2}m"
}

e2e_resize() { e2e_tmux resize-window -t "$1" -x "$2" -y "$3"; }

e2e_screen() { e2e_tmux capture-pane -p -t "$1"; }

# e2e_wait NAME TEXT [SECONDS]: waits until TEXT is on the screen; fails after the time-out.
e2e_wait() {
  local name=$1 text=$2 limit=${3:-$E2E_TIMEOUT}
  local end=$(( $(date +%s%N) / 1000000 + limit * 1000 ))
  while (( $(date +%s%N) / 1000000 < end )); do
    if e2e_screen "$name" | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  echo "FAIL: \"$text\" did not appear within ${limit}s. Screen:" >&2
  e2e_screen "$name" >&2
  E2E_FAILED=1
  return 1
}

# e2e_wait_gone NAME TEXT [SECONDS]
e2e_wait_gone() {
  local name=$1 text=$2 limit=${3:-$E2E_TIMEOUT}
  local end=$(( $(date +%s%N) / 1000000 + limit * 1000 ))
  while (( $(date +%s%N) / 1000000 < end )); do
    if ! e2e_screen "$name" | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  echo "FAIL: \"$text\" still on the screen after ${limit}s" >&2
  E2E_FAILED=1
  return 1
}

# e2e_row NAME N: one row of the screen (0-based).
e2e_row() { e2e_screen "$1" | sed -n "$(( $2 + 1 ))p"; }

# e2e_wait_row NAME ROW TEXT DESCRIPTION: waits until row ROW (0-based) holds TEXT; a
# failed check (with the row as it was) after the time-out.
e2e_wait_row() {
  local name=$1 row=$2 text=$3 what=$4
  local end=$(( $(date +%s%N) / 1000000 + E2E_TIMEOUT * 1000 ))
  while (( $(date +%s%N) / 1000000 < end )); do
    if e2e_row "$name" "$row" | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  e2e_check "$(e2e_row "$name" "$row")" "a row holding $text" "$what"
}

# e2e_listed NAME ITEM STATE: waits until a list on the screen shows ITEM with STATE, the
# blanks between them as many as the column needs; a failed check after the time-out.
e2e_listed() {
  local name=$1 item=$2 state=$3
  local end=$(( $(date +%s%N) / 1000000 + E2E_TIMEOUT * 1000 ))
  while (( $(date +%s%N) / 1000000 < end )); do
    e2e_screen "$name" | sed 's/   */ /g' | grep -qF -- "$item $state" && return 0
    sleep 0.1
  done
  echo "FAIL: \"$item $state\" is not listed. Screen:" >&2
  e2e_screen "$name" >&2
  E2E_FAILED=1
  return 1
}

e2e_check() {
  if [[ "$1" != "$2" ]]; then
    echo "FAIL: $3: expected [$2], got [$1]" >&2
    E2E_FAILED=1
  fi
}

e2e_finish() {
  if [[ $E2E_FAILED -ne 0 ]]; then
    echo "end-to-end test failed" >&2
    exit 1
  fi
  echo "end-to-end test passed"
}

# e2e_quit NAME: Alt+X, then OK to "unsaved changes" and to the save question, Cancel to
# the copy question, until the program has ended.
e2e_quit() {
  local name=$1 screen
  # An Escape just before would make the two one key (Alt+Escape): a moment apart.
  sleep 0.2
  e2e_keys "$name" M-x
  local end=$(( $(date +%s%N) / 1000000 + E2E_TIMEOUT * 1000 ))
  while (( $(date +%s%N) / 1000000 < end )); do
    screen=$(e2e_screen "$name")
    if grep -qF "[exited" <<<"$screen"; then return 0; fi
    # Each question is answered once: the next look waits until it has gone, so that a
    # slow save never takes a second Enter, meant for it, as a yes to the copy question.
    if grep -qF "unsaved changes" <<<"$screen"; then
      e2e_keys "$name" Enter
      e2e_wait_gone "$name" "unsaved changes" || return 1
    elif grep -qF "Save the changes" <<<"$screen"; then
      e2e_keys "$name" Enter
      e2e_wait_gone "$name" "Save the changes" || return 1
    elif grep -qF "Copy the definition" <<<"$screen"; then
      e2e_keys "$name" Escape
      e2e_wait_gone "$name" "Copy the definition" || return 1
    fi
    sleep 0.1
  done
  echo "FAIL: the program did not end. Screen:" >&2
  e2e_screen "$name" >&2
  E2E_FAILED=1
  return 1
}

# e2e_hold_lock FILE: another process (a small python) takes the POSIX lock on FILE, as a
# second run of the program would, and holds it for a minute; `holder` is its pid. Kill it
# to release the lock.
e2e_hold_lock() {
  python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
time.sleep(60)' "$1" >"$tmp/holder.out" 2>&1 &
  holder=$!
  for _ in $(seq 100); do grep -q held "$tmp/holder.out" 2>/dev/null && return 0; sleep 0.05; done
  fail "the test cannot take the lock itself"
}

# e2e_wait_locked FILE: waits (without taking it) until some process holds a lock on FILE,
# as the kernel's list of locks shows; at most about six seconds.
e2e_wait_locked() {
  local ino
  ino=$(stat -c %i "$1") || return 1
  for _ in $(seq 300); do
    awk -v ino="$ino" '$6 ~ ":" ino "$" { found = 1 } END { exit !found }' /proc/locks && return 0
    sleep 0.02
  done
  return 1
}

# e2e_nobody_desktop DIR DRIVES: the program runs as nobody when the test runs as root (as
# root every directory can be read), from DIR with QV_DRIVES=DRIVES; the test's whole
# temporary tree becomes nobody's. Defines `prefs ARGS...` (qvtool prefs set, as that user)
# and `start NAME` (the desktop opening drive C: in a 100 x 30 pane).
e2e_nobody_desktop() {
  nobody_dir=$1 nobody_drives=$2
  as_user=()
  if [[ $(id -u) -eq 0 ]]; then
    chown -R 65534:65534 "$tmp"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  prefs() {
    (cd "$nobody_dir" && "${as_user[@]}" env QV_DRIVES="$nobody_drives" "$tool" prefs set "$@" \
      >/dev/null)
  }
  start() {
    e2e_start_in "$1" 100 30 "$nobody_dir" QV_DRIVES="$nobody_drives" \
      PATH="$build:/usr/bin:/bin" -- "${as_user[@]}" "$prog" c:
  }
}

# e2e_linux_tree DIR [BIG]: makes in DIR a tree of what a Linux home holds: dotfiles and a
# dot-directory, empty files and directories, a private file in a private directory, a file
# of another owner and group (when the test runs as root), setgid and sticky bits, links
# (relative, absolute, dangling, to a directory), a name with spaces, a name holding "\",
# times with nanoseconds before 1980 and after 2038; with BIG a sparse file past 2 GiB.
e2e_linux_tree() {
  local dir=$1 big=${2:-}
  mkdir -p "$dir" && (
    cd "$dir" || exit 1
    umask 022
    mkdir -p .config/app empty/deeper private shared docs
    printf 'alias ll="ls -l"\n' >.bashrc
    printf 'key=value\n' >.config/app/settings
    : >empty.txt
    : >docs/__init__.py
    printf 'secret\n' >private/id_ed25519
    chmod 600 private/id_ed25519
    chmod 700 private
    printf 'group readable\n' >docs/report.txt
    chmod 640 docs/report.txt
    printf '#!/bin/sh\necho setgid\n' >docs/tool
    chmod 2755 docs/tool
    chmod 1777 shared
    printf 'spaces\n' >"docs/a name with spaces.txt"
    printf 'systemd unit\n' >'docs/system-systemd\x2dcryptsetup.slice'
    ln -s .bashrc rel-link
    ln -s /etc/hostname abs-link
    ln -s does/not/exist dangling
    ln -s docs dir-link
    if [[ -n $big ]]; then
      # 2 GiB and a little more, all of it a hole but its last bytes.
      truncate -s 2147483648 big.img
      printf 'the end\n' >>big.img
    fi
    if [[ $(id -u) -eq 0 ]]; then
      chown 4321:8765 docs/report.txt
      chown -h 4321:8765 rel-link
    fi
    touch -h -d '1975-06-01 12:00:00.123456789' docs/report.txt
    touch -h -d '2051-02-03 04:05:06.987654321' .bashrc dangling
    touch -d '2001-09-09 01:46:40.5' empty/deeper
  )
}
