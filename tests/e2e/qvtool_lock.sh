#!/usr/bin/env bash
# One run at a time on a definition. A lock held by another process refuses every job at
# once with exit code 4 and the holder named, writing nothing. Two backups of
# one definition started together, again and again: each time at most one runs, the other
# is refused with 4; afterwards every disk verifies clean and a full restore equals the tree.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"
mkdir -p "$tmp/qv" "$tmp/data/docs" "$tmp/backups"
for i in $(seq 1 40); do head -c 200000 /dev/urandom >"$tmp/data/docs/f$i.bin"; done
cd "$tmp/qv" || exit 1
export QV_DRIVES="C=$tmp/qv,D=$tmp/data,A=$tmp/backups/set/*:4M,R=$tmp/out"
mkdir -p "$tmp/out"
"$q" new WORK --source D --dest A >/dev/null || fail "new"


# Held by another process: refused, the holder named, nothing written.
e2e_hold_lock WORK.LCK
before=$(md5sum WORK.BDF)
for args in "backup WORK" "restore WORK --all --to R:\\" "verify WORK --disk 1" "reuse WORK --disk 1"; do
  # shellcheck disable=SC2086
  "$q" $args </dev/null >/dev/null 2>"$tmp/err"
  e2e_check "$?" "4" "$args with the lock held: exit code ($(cat "$tmp/err"))"
  grep -qF "WORK.BDF is in use by another QV Pro Backup (pid $holder)." "$tmp/err" ||
    e2e_fail "$args: no in-use message: $(cat "$tmp/err")"
done
[[ ! -e "$tmp/backups/set" ]] || e2e_fail "a refused backup made the box"
e2e_check "$(md5sum WORK.BDF)" "$before" "the definition after refused jobs"
kill "$holder"
wait "$holder" 2>/dev/null

# Held by another qvtool: the message gives its pid.
"$q" backup WORK </dev/null >/dev/null 2>"$tmp/first.err" &
first=$!
e2e_wait_locked WORK.LCK
"$q" backup WORK </dev/null >/dev/null 2>"$tmp/second.err"
second=$?
wait "$first"
e2e_check "$?" "0" "the backup that held the lock ($(cat "$tmp/first.err"))"
e2e_check "$second" "4" "the backup refused meanwhile ($(cat "$tmp/second.err"))"
grep -qF "WORK.BDF is in use by another QV Pro Backup (pid $first)." "$tmp/second.err" ||
  e2e_fail "the refusal does not name the holder: $(cat "$tmp/second.err")"

# Pairs started together, each after a change to every file: one runs, the other is refused
# (or, when the first ended before the second looked, both run one after the other).
for round in $(seq 1 10); do
  # A new time too: a change within the same two seconds and size would not show.
  for i in $(seq 1 40); do
    printf '%s' "$round" | dd of="$tmp/data/docs/f$i.bin" bs=1 seek=$((round * 7)) conv=notrunc status=none
    touch -d "2024-01-01 10:00:$((round * 4))" "$tmp/data/docs/f$i.bin"
  done
  "$q" backup WORK </dev/null >/dev/null 2>"$tmp/a.err" &
  a=$!
  "$q" backup WORK </dev/null >/dev/null 2>"$tmp/b.err" &
  b=$!
  wait "$a"; ra=$?
  wait "$b"; rb=$?
  case "$ra $rb" in
    "0 4" | "4 0" | "0 0") ;;
    *) e2e_fail "round $round: exit codes $ra and $rb: $(cat "$tmp/a.err" "$tmp/b.err")" ;;
  esac
done
disks=$(ls "$tmp/backups/set" | wc -l)
for ((n = 1; n <= disks; n++)); do
  "$q" verify WORK --disk "$n" </dev/null >/dev/null 2>"$tmp/v.err" ||
    e2e_fail "disk $n does not verify clean: $(cat "$tmp/v.err")"
done
"$q" restore WORK --all --to 'R:\' --yes </dev/null >/dev/null 2>"$tmp/r.err" ||
  e2e_fail "the full restore: $(cat "$tmp/r.err")"
diff -r "$tmp/data" "$tmp/out" >/dev/null || e2e_fail "the restored tree differs from the tree"
e2e_finish
