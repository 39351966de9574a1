#!/usr/bin/env bash
# The launch bar (the desktop without a definition) by the keyboard: Tab, Shift+Tab and the
# arrows move the focus between Backup and Restore (the focused button's label is drawn
# bright), and Enter presses the focused one: Backup on an existing definition backs it up
# at once, so its first disk is asked for.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS" "$tmp/a"
printf 'hello' >"$tmp/c/DOCS/a.txt"
drives="C=$tmp/c,A=$tmp/a/*:1440K"
(cd "$tmp/c" && QV_DRIVES="$drives" "$tool" new WORK.BDF --source C --dest A >/dev/null) ||
  fail "the definition was not made"

# focused NAME: the button of the launch bar whose label is drawn bright (97: bright white).
focused() {
  e2e_tmux capture-pane -e -p -t "$1" | python3 -c '
import re, sys
for row in sys.stdin.read().split("\n"):
    if "ackup" in row and "estore" in row:
        for name in ("ackup", "estore"):
            m = re.search(r"\x1b\[([0-9;]*)m" + name, row)
            if m and "97" in m.group(1).split(";"):
                print("Backup" if name == "ackup" else "Restore")
                sys.exit(0)
print("none")
'
}

# expect_focus NAME BUTTON WHAT
expect_focus() {
  local out end=$(( $(date +%s) + 10 ))
  while :; do
    out=$(focused "$1")
    [[ "$out" == "$2" ]] && return 0
    (( $(date +%s) < end )) || break
    sleep 0.2
  done
  e2e_check "$out" "$2" "$3"
}

S=bar
e2e_start_in "$S" 80 25 "$tmp/c" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog"
e2e_wait "$S" "Version 1.0" 30 || e2e_finish
e2e_keys "$S" Enter
e2e_wait_gone "$S" "Version 1.0"
e2e_wait "$S" "Restore"
expect_focus "$S" Backup "the bar opens on Backup"
e2e_keys "$S" Tab
expect_focus "$S" Restore "Tab"
e2e_keys "$S" Tab
expect_focus "$S" Backup "Tab again, round the bar"
e2e_keys "$S" BTab
expect_focus "$S" Restore "Shift+Tab"
e2e_keys "$S" Left
expect_focus "$S" Backup "Left"
e2e_keys "$S" Right
expect_focus "$S" Restore "Right"
e2e_keys "$S" Up
expect_focus "$S" Backup "Up"
# Enter presses Backup: the definition named is backed up at once.
e2e_keys "$S" Enter
e2e_wait "$S" "Open Definition"
e2e_keys "$S" C-y
e2e_text "$S" "WORK"
e2e_keys "$S" Enter
e2e_wait "$S" "Please insert" || e2e_finish
e2e_keys "$S" Escape
e2e_wait_gone "$S" "Please insert"
e2e_quit "$S"
e2e_finish
