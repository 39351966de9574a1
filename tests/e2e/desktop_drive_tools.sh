#!/usr/bin/env bash
# The destination's disk from the Media menu: Inspect shows its files and goes into a folder
# and back; Erase (from the Inspect dialog) empties it, naming each file in the Deletion
# Status window; a format entry set up to run a small script runs with the drive's folder
# put in for "%", and the desktop comes back whole.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/jobs_fixture.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS" "$tmp/a/DISK-001/OLD SET" "$tmp/d" "$tmp/e"
echo hello >"$tmp/c/DOCS/a.txt"
echo old >"$tmp/a/DISK-001/OLD.001"
chmod a-w "$tmp/a/DISK-001/OLD.001"
for i in $(seq 3000); do echo "$i" >"$tmp/a/DISK-001/OLD SET/F$i"; done
# The script of the format entry: the drive's folder is its one argument.
printf 'mkdir -p "$1" && echo "formatted $1" >"$1/FORMATTED"\n' >"$tmp/e/fmt.sh"
jobs_tool "$tmp" new WORK.BDF --source C --dest A >/dev/null

jobs_start s "$tmp" WORK
e2e_wait s "E:\\WORK.BDF"
# Inspect: the disk's files, into the folder and back up.
e2e_keys s M-m
e2e_wait s "Inspect drive..."
e2e_keys s i
e2e_wait s "Inspect Drive A:"
e2e_wait s "OLD.001"
e2e_wait s "OLD SET\\"
e2e_keys s Down Enter
e2e_wait s 'A:\OLD SET\*.*'
e2e_wait s "F1000"
# ".." comes after the files.
e2e_keys s C-NPage Enter
e2e_wait s 'A:\*.*'
# Erase from the Inspect dialog.
e2e_keys s M-e
e2e_wait s "Deletion Status" 20
e2e_wait s "Deleting A:" 20
e2e_wait_gone s "Deletion Status" 60
left=$(find "$tmp/a/DISK-001" -mindepth 1 | wc -l)
e2e_check "$left" 0 "entries left on the erased disk"

# Format setup: entry 1 runs the script; Select Format runs it for drive A.
e2e_keys s M-m
e2e_wait s "Format setup..."
e2e_keys s f
e2e_wait s "Format Setup"
e2e_keys s M-a C-y
e2e_text s 'sh fmt.sh %'
e2e_keys s Enter
e2e_wait_gone s "Format Setup"
rm -rf "$tmp/a/DISK-001"
e2e_keys s M-m
e2e_wait s "Select format..."
e2e_keys s s
e2e_wait s "Select Format For Disk A"
e2e_keys s Home Enter
e2e_wait_gone s "Select Format For Disk A"
for _ in $(seq 100); do [[ -e "$tmp/a/DISK-001/FORMATTED" ]] && break; sleep 0.1; done
e2e_check "$(cat "$tmp/a/DISK-001/FORMATTED" 2>/dev/null)" "formatted $tmp/a/DISK-001" "what the script wrote"
# The desktop is back, whole, and answers.
e2e_wait s "E:\\WORK.BDF"
e2e_wait s "Logged Drives"
e2e_keys s M-m
e2e_wait s "Inspect drive..."
e2e_keys s Escape
sleep 0.3
e2e_quit s
# The format table was kept in the preferences.
(cd "$tmp/e" && QV_DRIVES="C=$tmp/c,A=$tmp/a/*:20M,D=$tmp/d,E=$tmp/e" "$tool" prefs show) | grep -qF 'sh fmt.sh %' ||
  { echo "FAIL: the format entry is not in the preferences"; E2E_FAILED=1; }
e2e_finish
