#!/usr/bin/env bash
# Retry retries. The destination is a changer box whose parent folder is missing (a stick
# not mounted): F9 gives "Disk is not ready in drive A" and the job window says it waits.
# The user mounts the stick (the parent appears) and answers Retry (Enter): the box and its
# first disk are made then, and the backup goes on to the end with no folder made by hand.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS" "$tmp/e" "$tmp/d"
head -c 200000 /dev/urandom >"$tmp/c/DOCS/noise.bin"
printf 'a text\n' >"$tmp/c/DOCS/a.txt"
drives="C=$tmp/c,A=$tmp/x/stick/set1/*:40M,D=$tmp/d,E=$tmp/e"
e2e_start_in s 100 30 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" c:
e2e_wait s "Version 1.0" 30 || e2e_finish
e2e_keys s Enter
e2e_wait s "Pending: 200,007 bytes, 2 files" || e2e_finish
e2e_keys s F9
# The prompt for the first disk (when it comes) is confirmed; then the drive is not ready.
end=$(( $(date +%s) + 60 ))
while (( $(date +%s) < end )); do
  screen=$(e2e_screen s)
  grep -qF "Disk is not ready in drive A" <<<"$screen" && break
  grep -qF "Please insert" <<<"$screen" && { e2e_keys s Enter; sleep 0.5; }
  sleep 0.2
done
e2e_wait s "Disk is not ready in drive A" || e2e_finish
e2e_wait s "Waiting for answer:"
e2e_screen s | grep -qF "Compressing:" && { echo "FAIL: the job window says it compresses while it waits"; E2E_FAILED=1; }
[[ ! -e "$tmp/x" ]] || { echo "FAIL: folders were made on the way to a missing medium"; E2E_FAILED=1; }
# Enter on a second look, before the stick is there: still not ready, nothing made.
e2e_keys s Enter
sleep 1
e2e_wait s "Disk is not ready in drive A"
[[ ! -e "$tmp/x" ]] || { echo "FAIL: a retry made folders on the way to a missing medium"; E2E_FAILED=1; }
mkdir -p "$tmp/x/stick"
e2e_keys s Enter
jobs_done=0
end=$(( $(date +%s) + 90 ))
while (( $(date +%s) < end )); do
  screen=$(e2e_screen s)
  if grep -qF "The backup is complete." <<<"$screen"; then jobs_done=1; break; fi
  grep -qF "Please insert" <<<"$screen" && { e2e_keys s Enter; sleep 0.5; }
  grep -qF "Disk is not ready" <<<"$screen" && fail "Retry still finds the drive not ready: $screen"
  sleep 0.2
done
(( jobs_done )) || { echo "FAIL: the backup did not complete:"; e2e_screen s; e2e_finish; }
e2e_keys s Enter
e2e_wait_gone s "The backup is complete."
[[ -d "$tmp/x/stick/set1/DISK-001" ]] || { echo "FAIL: the first disk was not made in the box"; E2E_FAILED=1; }
e2e_quit s
(cd "$tmp/e" && QV_DRIVES="$drives" "$tool" restore QVDATA.BDF --all --to 'D:\OUT' --yes) \
  >"$tmp/restore.out" 2>&1 || { echo "FAIL: qvtool restore:"; cat "$tmp/restore.out"; E2E_FAILED=1; }
for f in DOCS/noise.bin DOCS/a.txt; do
  cmp -s "$tmp/c/$f" "$tmp/d/OUT/$f" || { echo "FAIL: $f was not restored whole"; E2E_FAILED=1; }
done
e2e_finish
