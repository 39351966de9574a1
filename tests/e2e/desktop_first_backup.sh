#!/usr/bin/env bash
# A new user's first backup from the launch bar: Backup, a new name in the file-open dialog,
# source C, destination A, the global options and the compression accepted; the backup runs
# in its status window (its figures move), each disk prompt is confirmed, the done tone
# sounds and the definition is saved. qvtool restores the tree from it byte for byte, with
# its times and execute bits.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/jobs_fixture.sh"
e2e_setup "$1"
jobs_make_drives "$tmp"

jobs_start s "$tmp"
jobs_count_bells "$tmp/bells"
# The launch bar's Backup button.
e2e_click s 30 5
e2e_wait s "Open Definition"
e2e_keys s C-y
e2e_text s WORK
e2e_keys s Enter
e2e_wait s "Source Drives"
e2e_text s C
e2e_keys s Enter
e2e_wait s "Destination"
e2e_keys s C-y
e2e_text s A
e2e_keys s Enter
e2e_wait s "Files to Back Up"
e2e_keys s Enter
e2e_wait s "Files to compress"
e2e_keys s Enter
# The status window counts.
e2e_wait s "Files to back up: 19"
e2e_wait s "Please insert a blank formatted disk (#1) in drive A:"
jobs_answer_prompts s "The backup is complete." || e2e_finish
screen=$(e2e_screen s)
grep -qF "Bytes backed up:  62,9" <<<"$screen" ||
  { echo "FAIL: the status window's last figures:"; echo "$screen"; E2E_FAILED=1; }
# What was still to do fell to nothing as the files were stored.
grep -qF "Files to back up: 0" <<<"$screen" ||
  { echo "FAIL: the files to back up did not fall:"; echo "$screen"; E2E_FAILED=1; }
(( JOBS_PROMPTS >= 2 )) || { echo "FAIL: $JOBS_PROMPTS disk prompt(s) for 60 MB on 20 MB disks"; E2E_FAILED=1; }
(( $(jobs_bells "$tmp/bells") > JOBS_PROMPTS )) ||
  { echo "FAIL: no done tone ($(jobs_bells "$tmp/bells") bells, $JOBS_PROMPTS prompts)"; E2E_FAILED=1; }
e2e_keys s Enter
e2e_wait_gone s "The backup is complete."
e2e_wait s "Pending: 0 bytes, 0 files"
# Saved: the file holds every file backed up.
jobs_tool "$tmp" bdf check WORK.BDF >/dev/null || { echo "FAIL: E:\\WORK.BDF is not whole"; E2E_FAILED=1; }
e2e_quit s

jobs_tool "$tmp" restore WORK.BDF --all --to 'D:\OUT' --yes >"$tmp/restore.out" 2>&1 ||
  { echo "FAIL: qvtool restore:"; cat "$tmp/restore.out"; E2E_FAILED=1; }
jobs_same_tree "$tmp/c" "$tmp/d/OUT" ||
  { echo "FAIL: the restored tree differs"; E2E_FAILED=1; }
e2e_finish
