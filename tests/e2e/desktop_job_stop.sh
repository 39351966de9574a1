#!/usr/bin/env bash
# A user stops a backup with Esc. While the backup runs the status line speaks of the job.
# Esc in the status window asks "Stop the backup after the
# current block?"; Esc on that question lets the backup go on, and it does; Yes stops it
# after the current block, its box says the backup was stopped, and what was not backed up
# stays pending. Ctrl+R on the version cut short says why it cannot be selected for
# restore, and F1 in the list explains its flags. The next F9 completes it.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/a" "$tmp/e"
# Enough incompressible bytes that the backup is still running when the keys come.
head -c 600000000 /dev/urandom >"$c/BIG.BIN"
echo "a small file" >"$c/DOCS/SMALL.TXT"
export QV_DRIVES="C=$c,A=$tmp/a/*:1G,E=$tmp/e"
(cd "$tmp/e" && "$tool" new WORK --source C --dest A >/dev/null) ||
  { echo "FAIL: qvtool new"; exit 1; }

e2e_start_in s 100 30 "$tmp/e" QV_DRIVES="$QV_DRIVES" PATH="$build:/usr/bin:/bin" -- \
  "$prog" WORK
e2e_wait s "Version 1.0" 30 || e2e_finish
e2e_keys s Enter
e2e_wait s "E:\\WORK.BDF"
e2e_keys s F9
e2e_wait s "Please insert" 60
e2e_keys s Enter
e2e_wait s "Files to back up:"
# While it runs the status line speaks of the job, not of the desktop's keys.
e2e_wait s "Job running; Esc asks whether to stop it" 2
e2e_screen s | grep -qF "F9 Back up" && { echo "FAIL: the desktop's keys during the job"; E2E_FAILED=1; }
# Esc asks; Esc on the question goes on.
e2e_keys s Escape
e2e_wait s "Stop the backup" 10
e2e_keys s Escape
e2e_wait_gone s "Stop the backup"
e2e_wait s "Files to back up:"
sleep 0.3
e2e_screen s | grep -qF "was stopped" && { echo "FAIL: Esc on the question stopped the backup"; E2E_FAILED=1; }
# Esc again, and Yes: stopped, and said so.
e2e_keys s Escape
e2e_wait s "Stop the backup" 10
e2e_keys s y
e2e_wait s "The backup was stopped" 60
e2e_keys s Enter
e2e_wait_gone s "Files to back up:" 30
e2e_wait s "Pending:"
e2e_screen s | grep -qF "Pending: 0 bytes" && { echo "FAIL: nothing was left pending"; E2E_FAILED=1; }
# The file it was in the middle of: its cut-short version has no whole backup ("i") and goes
# at the next backup ("d"), a new one waits ("+"). Ctrl+R on the cut-short one says why it
# cannot be selected; the help of the list explains the flags.
e2e_keys s Home Down
e2e_wait s "Directory: C:"
e2e_keys s Tab
e2e_text s big
e2e_wait s "i-d-"
e2e_wait s "+---"
e2e_keys s C-r
e2e_wait s "no whole backup"
e2e_keys s Enter
e2e_wait_gone s "no whole backup"
e2e_screen s | grep -qF "i-dr" && { echo "FAIL: a version with no whole backup was selected"; E2E_FAILED=1; }
e2e_keys s F1
e2e_wait s "Help: Backup-set window"
for _ in 1 2 3 4 5 6; do
  e2e_screen s | grep -qF "no whole backup: a block of it is damaged" && break
  e2e_keys s PgDn
  sleep 0.3
done
e2e_wait s "no whole backup: a block of it is damaged" 5
e2e_keys s Escape
e2e_wait_gone s "Help: Backup-set window"
# The next F9 completes it.
e2e_keys s F9
end=$(( $(date +%s) + 180 ))
while (( $(date +%s) < end )); do
  screen=$(e2e_screen s)
  grep -qF "The backup is complete." <<<"$screen" && break
  grep -qF "Please insert" <<<"$screen" && { e2e_keys s Enter; sleep 0.5; }
  sleep 0.2
done
e2e_wait s "The backup is complete." 5
e2e_keys s Enter
e2e_wait s "Pending: 0 bytes, 0 files" 30
e2e_quit s
e2e_finish
