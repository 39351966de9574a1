#!/usr/bin/env bash
# A Linux tree backed up and restored on the desktop comes back as it was: dotfiles, empty
# files and directories, private files, another owner's file, setgid and sticky bits, links
# of every kind, odd names and exact times. F9 backs it up; Alt+R marks everything, Restore
# to... D:\OUT, and Restore; the project's tree comparison finds no difference. The version
# list shows where a link points.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/jobs_fixture.sh"
e2e_setup "$1"
mkdir -p "$tmp/a" "$tmp/d/OUT" "$tmp/e"
e2e_linux_tree "$tmp/c"
jobs_tool "$tmp" new WORK.BDF --source C --dest A >/dev/null

jobs_start s "$tmp" WORK
e2e_wait s "E:\\WORK.BDF"
e2e_keys s F9
jobs_answer_prompts s "The backup is complete." || e2e_finish
e2e_keys s Enter
e2e_wait_gone s "The backup is complete."
e2e_wait s "Pending: 0 bytes, 0 files"
# The root's list: the link to nowhere shows its target.
e2e_keys s Home Down Tab
e2e_wait s "→ does/not/ex"
e2e_keys s Tab

# Everything on the drive for restore, into D:\OUT.
e2e_keys s Home Down M-r
e2e_wait s "Restore: 129 bytes, 13 files"
jobs_restore_to s 'D:\OUT'
e2e_keys s r
jobs_answer_prompts s "The restore is complete." || e2e_finish
e2e_keys s Enter
e2e_wait_gone s "The restore is complete."
e2e_quit s
e2e_same_tree "$tmp/c" "$tmp/d/OUT" || e2e_fail "the restored tree differs"
e2e_finish
