#!/usr/bin/env bash
# Figures past 2 GiB: two sparse files whose sizes add up to more than 2^31 bytes. The
# desktop's status line shows their sum, the backup's status window ends with it backed up,
# and qvtool's running lines start with it pending, never negative and never held at
# 2^31 - 1.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c" "$tmp/a" "$tmp/e"
truncate -s 1100000000 "$tmp/c/a.bin"
truncate -s 1050000000 "$tmp/c/b.bin"
printf 'abc' >"$tmp/c/c.txt"
sum=2150000003 grouped=2,150,000,003
drives="C=$tmp/c,A=$tmp/a/*:400M,E=$tmp/e"

e2e_start_in s 100 30 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" c:
e2e_wait s "Version 1.0" 30 || e2e_finish
e2e_keys s Enter
e2e_wait s "Pending: $sum bytes, 3 files" || e2e_finish
e2e_keys s F9
e2e_wait s "Please insert a blank formatted disk (#1) in drive A:" || e2e_finish
e2e_keys s Enter
e2e_wait s "The backup is complete." 180 || e2e_finish
screen=$(e2e_screen s)
grep -qF "Bytes backed up:  $sum" <<<"$screen" ||
  e2e_fail "the status window's bytes backed up are not the sum: $screen"
e2e_keys s Enter
e2e_wait_gone s "The backup is complete."
e2e_quit s

# qvtool's running lines from the start of a backup of the same tree (a definition of its
# own): the sum pending, then figures that only grow toward it.
cd "$tmp/e" || exit 1
QV_DRIVES="$drives" "$tool" new WORK --source C --dest A >/dev/null || e2e_fail "qvtool new"
(QV_DRIVES="$drives" exec "$tool" backup WORK --yes </dev/null >"$tmp/out" 2>&1) &
pid=$!
for _ in $(seq 1 300); do
  grep -q "bytes done, 0 files" "$tmp/out" && break
  grep -q "bytes done" "$tmp/out" && [ "$(grep -c "bytes done" "$tmp/out")" -ge 3 ] && break
  sleep 0.1
done
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
grep -qF "0 files 0 bytes done, 3 files $grouped bytes pending" "$tmp/out" ||
  e2e_fail "the first running line is not the sum: $(head -3 "$tmp/out")"
grep -qE -- '-[0-9]|2,147,483,647|4,294,967,29' "$tmp/out" &&
  e2e_fail "a running figure wrapped or was held: $(grep -E -- '-[0-9]|2,147,483,647|4,294,967,29' "$tmp/out" | head -2)"
e2e_finish
