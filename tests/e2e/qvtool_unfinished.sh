#!/usr/bin/env bash
# A backup stopped by a full disk leaves an unfinished version: verify names its blocks as
# unfinished, not damaged, and exits 0; the definition saved then passes bdf check; the next
# backup (the same disk moved into a box of disks) completes and a full restore equals the
# tree. A damaged block then makes verify mark a file incomplete, and a full restore names
# that file and exits 1.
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

# A damaged block: verify marks a.bin's only version incomplete, and a full restore then
# says that a.bin was not restored, names it and exits 1, while b.bin comes back.
QV_DRIVES="$box" "$q" volume dump 'B:\WORK.001' --json >"$tmp/dump.json" || e2e_fail "volume dump"
offset=$(python3 - "$tmp/dump.json" <<'PY'
import json, sys
blocks = [p for p in json.load(open(sys.argv[1]))["pages"]
          if p.get("kind") == "block" and p.get("path") == "\\a.bin"]
p = blocks[len(blocks) // 2]
print(p["page"] * 512 + 32 + len(p["path"]) + 1000)
PY
)
[ -n "$offset" ] || e2e_fail "no record of a.bin in the volume dump"
python3 - "$tmp/box/DISK-001/WORK.001" "$offset" <<'PY'
import sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2])); f.write(bytes([b[0] ^ 0xFF]))
PY
QV_DRIVES="$box" "$q" verify WORK --disk 1 --yes </dev/null >/dev/null 2>"$tmp/v2.err"
e2e_check "$?" "1" "verify of the damaged disk ($(cat "$tmp/v2.err"))"
rm -rf "$tmp/out"/*
QV_DRIVES="$box" "$q" restore WORK --all --to 'R:\' --yes </dev/null >"$tmp/r2.out" 2>"$tmp/r2.err"
e2e_check "$?" "1" "the restore that cannot write a.bin ($(cat "$tmp/r2.err"))"
grep -qF "Files not restored whole: 1." "$tmp/r2.err" ||
  e2e_fail "the restore does not count a.bin: $(cat "$tmp/r2.err")"
grep -qF 'D:\a.bin (no whole backup of it: every version is incomplete)' "$tmp/r2.err" ||
  e2e_fail "the restore does not name a.bin: $(cat "$tmp/r2.err")"
grep -qF "restore is complete" "$tmp/r2.err" "$tmp/r2.out" &&
  e2e_fail "the restore calls itself complete: $(cat "$tmp/r2.err")"
[ ! -e "$tmp/out/a.bin" ] || e2e_fail "a.bin written from a damaged backup"
cmp -s "$tmp/data/b.bin" "$tmp/out/b.bin" || e2e_fail "b.bin not restored beside the damaged file"
e2e_finish
