#!/usr/bin/env bash
# One run at a time on a definition, the desktop included. While the desktop holds a
# definition open, qvtool's jobs on it are refused (exit code 4, the desktop's pid named)
# and write nothing, while the desktop's own backup (F9) runs under the lock it holds.
# While another run holds the box of disks, F9 is refused with a box that names it, and
# nothing is written. Once the desktop closed it, qvtool runs. A definition another process
# holds is not opened: a box names it, and the desktop goes on without it.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS" "$tmp/e" "$tmp/out"
printf 'first text\n' >"$tmp/c/DOCS/a.txt"
printf 'second text\n' >"$tmp/c/DOCS/b.txt"
drives="C=$tmp/c,A=$tmp/a/*:20M,E=$tmp/e,R=$tmp/out"
q() { (cd "$tmp/e" && QV_DRIVES="$drives" "$tool" "$@" </dev/null); }
q new WORK --source C --dest A >/dev/null || fail "new"

e2e_start_in s 100 30 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" WORK.BDF
e2e_wait s "Version 1.0" 30 || e2e_finish
e2e_keys s Enter
e2e_wait s "E:\\WORK.BDF" || e2e_finish
pid=$(e2e_tmux list-panes -t s -F '#{pane_pid}')
before=$(md5sum <"$tmp/e/WORK.BDF")
q backup WORK >/dev/null 2>"$tmp/err"
e2e_check "$?" "4" "qvtool backup while the desktop holds the definition ($(cat "$tmp/err"))"
grep -qE "WORK.BDF is in use by another QV Pro Backup \(pid [0-9]+\)\." "$tmp/err" ||
  e2e_fail "no in-use message: $(cat "$tmp/err")"
# The pid named is the desktop's (the pane runs the program itself, or a shell over it).
named=$(grep -oE 'pid [0-9]+' "$tmp/err" | cut -d' ' -f2)
[[ $named == "$pid" || $(ps -o ppid= -p "$named" 2>/dev/null | tr -d ' ') == "$pid" ]] ||
  e2e_fail "the pid named ($named) is not the desktop's ($pid)"
[[ ! -e "$tmp/a" ]] || e2e_fail "the refused backup made the destination"
e2e_check "$(md5sum <"$tmp/e/WORK.BDF")" "$before" "the definition after the refused backup"

# The desktop's own backup runs under its lock.
e2e_keys s F9
e2e_wait s "Please insert a blank formatted disk (#1) in drive A:" || e2e_finish
e2e_keys s Enter
e2e_wait s "The backup is complete." 60 || e2e_finish
e2e_keys s Enter
e2e_wait_gone s "The backup is complete."

# Another run writes to the same box of disks: F9 says who, and the backup does not start.
e2e_hold_lock "$tmp/a/.QVPRO.LCK"
printf 'third text\n' >"$tmp/c/DOCS/c.txt"
before=$(md5sum <"$tmp/e/WORK.BDF")
disks=$(ls -A "$tmp/a")
e2e_keys s F9
e2e_wait s "The backup disks in drive A: are in" 30 || e2e_finish
e2e_wait s "use by another QV Pro Backup (pid"
e2e_wait s "$holder)."
e2e_keys s Enter
e2e_wait_gone s "The backup disks in drive A: are in"
sleep 0.5
e2e_screen s | grep -q "Please insert" && e2e_fail "the refused backup asks for a disk"
e2e_check "$(md5sum <"$tmp/e/WORK.BDF")" "$before" "the definition after the refused F9"
e2e_check "$(ls -A "$tmp/a")" "$disks" "the box after the refused F9"
kill "$holder"
wait "$holder" 2>/dev/null
e2e_quit s

# Closed: qvtool runs, and what the desktop stored comes back.
q restore WORK --all --to 'R:\' --yes >/dev/null 2>"$tmp/err" || e2e_fail "restore after closing: $(cat "$tmp/err")"
cmp -s "$tmp/c/DOCS/a.txt" "$tmp/out/DOCS/a.txt" || e2e_fail "the restored a.txt differs"


# Held by another process: the desktop does not open it, and says why.
e2e_hold_lock "$tmp/e/WORK.LCK"
e2e_start_in t 100 30 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" WORK.BDF
e2e_wait t "WORK.BDF is in use by another QV" 30 || e2e_finish
e2e_wait t "Pro Backup (pid $holder)."
e2e_keys t Enter
e2e_wait_gone t "is in use by another"
# Then the program greets as ever, with no definition open.
e2e_wait t "Version 1.0"
e2e_keys t Enter
e2e_wait_gone t "Version 1.0"
e2e_keys t M-x
e2e_wait t "[exited" || e2e_finish
kill "$holder"
wait "$holder" 2>/dev/null
e2e_finish
