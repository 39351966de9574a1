#!/usr/bin/env bash
# A user stops a backup with Esc. Esc in the status window asks "Stop the backup after the
# current block?"; Esc on that question lets the backup go on, and it does; Yes stops it
# after the current block, its box says the backup was stopped, and what was not backed up
# stays pending. The next F9 completes it.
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
