#!/usr/bin/env bash
# qvpro starts from the resources appended to its executable: the about box first, then the
# menu bar and the status line; the about box again from the Help menu, the mouse and
# colour dialogs from the Preferences menu; Alt+X ends it. Started in a directory that no
# mapped drive holds, it maps that directory to the first free letter and says so.
# Without usable resources it ends at once with its one line and exit code 1; a QVPRO.REZ
# in the start directory stands in for a damaged appended copy.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
[[ -x "$prog" ]] || { echo "missing $prog"; exit 1; }

mkdir -p "$tmp/c" "$tmp/bin"
# Started in an empty directory, with no resource file along PATH.
run_in() { local dir=$1; shift; (cd "$dir" && PATH=/usr/bin:/bin QV_DRIVES="C=$tmp/c" "$@" </dev/null); }

e2e_start_in q 80 25 "$tmp/c" QV_DRIVES="C=$tmp/c" PATH=/usr/bin:/bin -- "$prog"
e2e_wait q "Version 1.0" 20 || e2e_finish
e2e_wait_row q 0 "File  Backup" "menu bar on the top row"
e2e_keys q Enter
e2e_wait_gone q "Version 1.0"
e2e_wait_row q 24 "Alt+X Exit" "status line on the bottom row"
e2e_keys q M-h
e2e_wait q "About..."
e2e_keys q a
e2e_wait q "Version 1.0"
e2e_keys q Escape
e2e_wait_gone q "Version 1.0"
# Two dialogs of the resource file: the mouse dialog and the colour dialog.
e2e_keys q M-p
e2e_wait q "Mouse..."
e2e_keys q m
e2e_wait q "Double-click here"
e2e_keys q Escape
e2e_wait_gone q "Double-click here"
e2e_keys q M-p
e2e_wait q "Colours..."
e2e_keys q c
e2e_wait q "Foreground"
e2e_keys q Escape
e2e_wait_gone q "Foreground"
e2e_keys q M-x
e2e_wait q "[exited 0]"

# Started in a directory that no drive of QV_DRIVES holds, C: taken: the directory is
# drive D: for this run, the banner says so, and the preferences land there.
mkdir -p "$tmp/elsewhere"
e2e_start_in s 80 25 "$tmp/elsewhere" QV_DRIVES="C=$tmp/c" PATH=/usr/bin:/bin -- "$prog"
e2e_wait s "Version 1.0" 20 || e2e_finish
e2e_keys s Enter
e2e_wait_gone s "Version 1.0"
e2e_wait s "Drive D: is $tmp/elsewhere for this run."
e2e_keys s M-x
e2e_wait s "[exited 0]"
[[ -e "$tmp/elsewhere/QVPRO.PBR" ]] || e2e_fail "the preferences are not in the start directory"

# The appended resources cut short (their trailer gone) and no QVPRO.REZ anywhere.
cp "$prog" "$tmp/bin/qvpro"
truncate -s -10 "$tmp/bin/qvpro"
out=$(run_in "$tmp/c" "$tmp/bin/qvpro" 2>&1); rc=$?
e2e_check "$out" "Unable to open resource file." "truncated resources: output"
e2e_check "$rc" "1" "truncated resources: exit code"

# The appended resources damaged inside (their checksum fails).
cp "$prog" "$tmp/bin/qvpro"
size=$(stat -c %s "$tmp/bin/qvpro")
printf '\xff\xff\xff\xff' | dd of="$tmp/bin/qvpro" bs=1 seek=$(( size - 200 )) conv=notrunc status=none
out=$(run_in "$tmp/c" "$tmp/bin/qvpro" 2>&1); rc=$?
case "$out" in
  "Error in stream: Code = "*" Info = "*) ;;
  *) e2e_check "$out" "Error in stream: Code = ... Info = ..." "damaged resources: output" ;;
esac
e2e_check "$rc" "1" "damaged resources: exit code"

# A QVPRO.REZ in the start directory stands in for them.
cp "$build/QVPRO.REZ" "$tmp/c/QVPRO.REZ"
e2e_start_in r 80 25 "$tmp/c" QV_DRIVES="C=$tmp/c" PATH=/usr/bin:/bin -- "$tmp/bin/qvpro"
e2e_wait r "Version 1.0" 20 || e2e_finish
e2e_keys r Enter
e2e_wait_row r 24 "Alt+X Exit" "status line with the stand-in resources"
e2e_keys r M-x
e2e_wait r "[exited 0]"
e2e_finish
