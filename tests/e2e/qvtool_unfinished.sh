#!/usr/bin/env bash
# A backup stopped by a full disk leaves an unfinished version: verify names its blocks as
# unfinished, not damaged, and exits 0; the definition saved then passes bdf check; the next
# backup (the same disk moved into a box of disks) completes and a full restore equals the
# tree.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"
mkdir -p "$tmp/qv" "$tmp/data" "$tmp/plain" "$tmp/out"
head -c 3000000 /dev/urandom >"$tmp/data/a.bin"
head -c 8000000 /dev/urandom >"$tmp/data/b.bin"
cd "$tmp/qv" || exit 1
plain="C=$tmp/qv,D=$tmp/data,B=$tmp/plain:6M,R=$tmp/out"
box="C=$tmp/qv,D=$tmp/data,B=$tmp/box/*:6M,R=$tmp/out"
QV_DRIVES="$plain" "$q" new WORK --source D --dest B >/dev/null || fail "new"
# --yes says the disk is in; the second disk never comes: cancelled inside b.bin.
QV_DRIVES="$plain" "$q" backup WORK --yes </dev/null >/dev/null 2>"$tmp/b1.err"
e2e_check "$?" "3" "the backup stopped by the full disk ($(tail -1 "$tmp/b1.err"))"
QV_DRIVES="$plain" "$q" verify WORK --disk 1 --yes </dev/null >/dev/null 2>"$tmp/v.err"
e2e_check "$?" "0" "verify of the disk with the unfinished backup ($(cat "$tmp/v.err"))"
grep -qE '[0-9]+ blocks of an unfinished backup of D:\\b\.bin; they will be reused\.' "$tmp/v.err" ||
  e2e_fail "verify does not name the unfinished blocks: $(cat "$tmp/v.err")"
grep -qi "damaged block" "$tmp/v.err" && ! grep -qF "no damaged blocks" "$tmp/v.err" &&
  e2e_fail "verify calls unfinished blocks damaged: $(cat "$tmp/v.err")"
QV_DRIVES="$plain" "$q" bdf check WORK.BDF >/dev/null 2>"$tmp/c.err" ||
  e2e_fail "bdf check after the stopped backup: $(cat "$tmp/c.err")"

mkdir -p "$tmp/box/DISK-001"
mv "$tmp/plain/WORK.001" "$tmp/box/DISK-001/"
QV_DRIVES="$box" "$q" backup WORK </dev/null >/dev/null 2>"$tmp/b2.err" ||
  e2e_fail "the next backup: $(cat "$tmp/b2.err")"
QV_DRIVES="$box" "$q" restore WORK --all --to 'R:\' --yes </dev/null >/dev/null 2>"$tmp/r.err" ||
  e2e_fail "the full restore: $(cat "$tmp/r.err")"
cmp -s "$tmp/data/a.bin" "$tmp/out/a.bin" && cmp -s "$tmp/data/b.bin" "$tmp/out/b.bin" ||
  e2e_fail "the restored files differ from the tree"
e2e_finish
