#!/usr/bin/env bash
# One job at a time on the backup media. Two definitions that back up to the same box of
# disks: while one writes, a backup of the other is refused at once (exit code 4, the
# holder's pid named) and writes nothing; a box that holds only the lock file is still
# blank. On a plain drive the lock file lies in the root, where no listing shows it. A
# backup stopped with Ctrl+C in the middle of a file leaves a definition that passes bdf
# check, and what killed runs left beside the definition is gone after the next run.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"
mkdir -p "$tmp/qv" "$tmp/data/docs" "$tmp/home" "$tmp/backups/set" "$tmp/plain" "$tmp/out"
for i in $(seq 1 30); do head -c 200000 /dev/urandom >"$tmp/data/docs/f$i.bin"; done
printf 'notes\n' >"$tmp/home/notes.txt"
cd "$tmp/qv" || exit 1
export QV_DRIVES="C=$tmp/qv,D=$tmp/data,H=$tmp/home,A=$tmp/backups/set/*:4M,P=$tmp/plain,R=$tmp/out"
"$q" new WORK --source D --dest A >/dev/null || fail "new WORK"
"$q" new HOME --source H --dest A >/dev/null || fail "new HOME"
"$q" new FLAT --source H --dest P >/dev/null || fail "new FLAT"
lockfile="$tmp/backups/set/.QVPRO.LCK"

# Held by another process: refused with its pid, nothing written, the box left as it was.
e2e_hold_lock "$lockfile"
before=$(md5sum HOME.BDF)
"$q" backup HOME </dev/null >/dev/null 2>"$tmp/err"
e2e_check "$?" "4" "backup with the box's lock held: exit code ($(cat "$tmp/err"))"
grep -qF "The backup disks in drive A: are in use by another QV Pro Backup (pid $holder)." \
  "$tmp/err" || e2e_fail "no in-use message naming the holder: $(cat "$tmp/err")"
e2e_check "$(md5sum HOME.BDF)" "$before" "the definition after the refused backup"
e2e_check "$(ls -A "$tmp/backups/set")" ".QVPRO.LCK" "the box after the refused backup"
kill "$holder"
wait "$holder" 2>/dev/null

# A box with only the lock file is blank: the backup makes disk 1 there.
"$q" backup HOME </dev/null >/dev/null 2>"$tmp/err" || e2e_fail "backup HOME: $(cat "$tmp/err")"
[[ -f "$tmp/backups/set/DISK-001/HOME.001" ]] || e2e_fail "no HOME.001 on disk 1"

# Held by a running backup of another definition: the second is refused and names it.
"$q" backup WORK </dev/null >/dev/null 2>"$tmp/first.err" &
first=$!
e2e_wait_locked "$lockfile"
"$q" backup HOME </dev/null >/dev/null 2>"$tmp/second.err"
second=$?
wait "$first"
e2e_check "$?" "0" "the backup that held the box ($(cat "$tmp/first.err"))"
e2e_check "$second" "4" "the other definition's backup meanwhile ($(cat "$tmp/second.err"))"
grep -qF "The backup disks in drive A: are in use by another QV Pro Backup (pid $first)." \
  "$tmp/second.err" || e2e_fail "the refusal does not name the holder: $(cat "$tmp/second.err")"
for def in WORK HOME; do
  "$q" verify "$def" --disk 1 </dev/null >/dev/null 2>"$tmp/v.err" ||
    e2e_fail "$def's disk 1 does not verify clean: $(cat "$tmp/v.err")"
done

# A plain drive: the lock file lies in its root, and no listing shows it.
"$q" backup FLAT --yes </dev/null >/dev/null 2>"$tmp/err" || e2e_fail "backup FLAT: $(cat "$tmp/err")"
[[ -f "$tmp/plain/.QVPRO.LCK" ]] || e2e_fail "no lock file in the plain drive's root"
"$q" dir 'P:\' --all >"$tmp/dir.out" 2>&1 || e2e_fail "dir P: $(cat "$tmp/dir.out")"
grep -q 'FLAT\.001' "$tmp/dir.out" || e2e_fail "dir P: does not list FLAT.001: $(cat "$tmp/dir.out")"
grep -qi 'LCK' "$tmp/dir.out" && e2e_fail "dir P: lists the lock file: $(cat "$tmp/dir.out")"
"$q" verify FLAT --disk 1 --yes </dev/null >/dev/null 2>"$tmp/v.err" ||
  e2e_fail "FLAT's disk does not verify clean: $(cat "$tmp/v.err")"

# Ctrl+C in the middle of a file, with what killed runs left beside the definition.
head -c 12000000 /dev/urandom >"$tmp/data/big.bin"
: >'WORK.$$$'
: >'WORK-999999.$$$'
: >'HOME-999999.$$$'
disks=$(ls "$tmp/backups/set" | wc -l)
"$q" backup WORK </dev/null >/dev/null 2>"$tmp/int.err" &
pid=$!
# Only big.bin is new: a disk more means the run is inside it.
for _ in $(seq 3000); do
  (($(ls "$tmp/backups/set" | wc -l) > disks)) && break
  sleep 0.01
done
kill -INT "$pid"
wait "$pid"
e2e_check "$?" "3" "the backup stopped by Ctrl+C ($(tr '\n' '|' <"$tmp/int.err"))"
"$q" bdf check WORK.BDF >/dev/null 2>"$tmp/c.err" ||
  e2e_fail "bdf check after the cancelled backup: $(cat "$tmp/c.err")"
e2e_check "$(ls -A | grep -c 'WORK.*\$\$\$')" "0" "WORK's temporary files after the next run"
[[ -f 'HOME-999999.$$$' ]] || e2e_fail "another definition's temporary file was removed"
"$q" backup WORK </dev/null >/dev/null 2>"$tmp/err" || e2e_fail "the next backup: $(cat "$tmp/err")"
"$q" bdf check WORK.BDF >/dev/null 2>"$tmp/c.err" ||
  e2e_fail "bdf check after the next backup: $(cat "$tmp/c.err")"
"$q" restore WORK --all --to 'R:\' --yes </dev/null >/dev/null 2>"$tmp/r.err" ||
  e2e_fail "the full restore: $(cat "$tmp/r.err")"
diff -r "$tmp/data" "$tmp/out" >/dev/null || e2e_fail "the restored tree differs from the tree"
e2e_finish
