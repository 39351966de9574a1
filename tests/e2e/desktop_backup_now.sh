#!/usr/bin/env bash
# F9 backs up the disk as it is now. With a definition open, the user takes the backup
# mark off a directory by hand, then changes one file and adds another on the disk; F9 reads
# the drives again (the banner names each directory) and backs up both, while the directory
# unmarked by hand stays out. qvtool restores what the disks hold.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS" "$tmp/c/KEEP" "$tmp/a" "$tmp/d" "$tmp/e"
printf 'first text\n' >"$tmp/c/DOCS/a.txt"
printf 'second text\n' >"$tmp/c/DOCS/b.txt"
printf 'kept out by hand\n' >"$tmp/c/KEEP/k.txt"
drives="C=$tmp/c,A=$tmp/a/*:20M,D=$tmp/d,E=$tmp/e"
e2e_start_in s 100 30 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" c:
e2e_wait s "Version 1.0" 30 || e2e_finish
e2e_keys s Enter
e2e_wait s "Pending: 40 bytes, 3 files" || e2e_finish
# The cursor to KEEP (below the drive and DOCS): Ctrl+K takes its backup mark off.
e2e_keys s Down Down Down
e2e_wait s "Directory: C:\\KEEP"
e2e_keys s C-k
e2e_wait s "Pending: 23 bytes, 2 files" || e2e_finish

# Meanwhile on the disk: a file changes, another one appears.
printf 'first text, changed since the definition was opened\n' >"$tmp/c/DOCS/a.txt"
printf 'a new file\n' >"$tmp/c/DOCS/new.txt"

e2e_keys s F9
e2e_wait s "Please insert a blank formatted disk (#1) in drive A:" || e2e_finish
# The reading before the backup found the change and the new file: three files to back up.
e2e_wait s "Files to back up: 3"
e2e_keys s Enter
e2e_wait s "The backup is complete." 60 || e2e_finish
e2e_keys s Enter
e2e_wait_gone s "The backup is complete."
# The directory unmarked by hand is still unmarked: nothing is pending.
e2e_wait s "Pending: 0 bytes, 0 files"
e2e_quit s

(cd "$tmp/e" && QV_DRIVES="$drives" "$tool" restore QVDATA.BDF --all --to 'D:\OUT' --yes) \
  >"$tmp/restore.out" 2>&1 || { echo "FAIL: qvtool restore:"; cat "$tmp/restore.out"; E2E_FAILED=1; }
for f in DOCS/a.txt DOCS/b.txt DOCS/new.txt; do
  cmp -s "$tmp/c/$f" "$tmp/d/OUT/$f" || { echo "FAIL: $f is not on the disks as it is now"; E2E_FAILED=1; }
done
[[ ! -e "$tmp/d/OUT/KEEP/k.txt" ]] ||
  { echo "FAIL: KEEP/k.txt was backed up, though its mark was taken off by hand"; E2E_FAILED=1; }
e2e_finish
