#!/usr/bin/env bash
# A definition that chose zstd, from the outside: `qvtool new --method zstd` makes it, a
# backup of a small tree stores zstd blocks (the volume dump names them, text and JSON), the
# tree is restored whole, and its blocks hold fewer bytes than the same tree's backed up
# with LZW. A block whose frame is damaged (its record summed again, so that only the frame
# is wrong) is refused by the restore, which leaves the good copy at the target alone and
# ends with exit code 1.
set -u
e2e_dir=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"
umask 022

src="$tmp/data"
mkdir -p "$tmp/qv" "$tmp/out" "$tmp/backups/zstd" "$tmp/backups/lzw" "$src/docs/deep"
for i in $(seq 1 3000); do echo "line $i of a report, with words that come back again"; done \
  >"$src/docs/report.txt"
seq 1 20000 >"$src/docs/deep/numbers.txt"
head -c 50000 /dev/urandom >"$src/noise.bin"
printf 'short\n' >"$src/short.txt"
: >"$src/empty.txt"
cd "$tmp/qv" || exit 1
# F: shows the disks of both sets as folders, for the volume dump.
drives="C=$tmp/qv,D=$src,E=$tmp/out,A=$tmp/backups/zstd/*:20M,B=$tmp/backups/lzw/*:20M"
drives+=",F=$tmp/backups"
dump() { QV_DRIVES="$drives" "$q" volume dump "$@"; }

must "new zstd" env QV_DRIVES="$drives" "$q" new ZS --source D --dest A --method zstd
must "new lzw" env QV_DRIVES="$drives" "$q" new LZ --source D --dest B
must "backup zstd" env QV_DRIVES="$drives" "$q" backup ZS
must "backup lzw" env QV_DRIVES="$drives" "$q" backup LZ

volume=$(cd "$tmp/backups" && find zstd -type f | head -1)
[[ -n "$volume" ]] || fail "no volume file of the zstd set"
dos_volume="F:\\${volume//\//\\}"
dump "$dos_volume" >"$tmp/dump.txt" || e2e_fail "volume dump"
dump "$dos_volume" --json >"$tmp/dump.json" || e2e_fail "volume dump --json"
grep -q 'report.txt.* method 4 (zstd) ' "$tmp/dump.txt" ||
  e2e_fail "report.txt is not stored as zstd: $(grep report "$tmp/dump.txt")"
grep -q 'noise.bin.* method 0 (plain) ' "$tmp/dump.txt" ||
  e2e_fail "noise.bin is not stored plain: $(grep noise "$tmp/dump.txt")"
grep -q '"method": 4, .*"methodName": "zstd"' "$tmp/dump.json" ||
  e2e_fail "the JSON dump names no zstd block"
lzw_volume=$(cd "$tmp/backups" && find lzw -type f | head -1)
lzw_volume="F:\\${lzw_volume//\//\\}"
grep -q '"methodName": "lzw"' <(dump "$lzw_volume" --json) ||
  e2e_fail "the LZW set's dump names no lzw block"
# The data bytes of the blocks each set stored.
stored() {
  dump "$1" --json | python3 -c '
import json, sys
print(sum(p["dataLength"] for p in json.load(sys.stdin)["pages"] if p.get("kind") == "block"))'
}
zstd_bytes=$(stored "$dos_volume")
lzw_bytes=$(stored "$lzw_volume")
[[ -n $zstd_bytes && -n $lzw_bytes && $zstd_bytes -lt $lzw_bytes ]] ||
  e2e_fail "the zstd set takes $zstd_bytes bytes, the LZW set $lzw_bytes"

QV_DRIVES="$drives" "$q" restore ZS --all --to 'E:\R1' --yes </dev/null >/dev/null \
  2>"$tmp/restore.err" || e2e_fail "restore: $(tail -5 "$tmp/restore.err")"
e2e_same_tree "$src" "$tmp/out/R1" || e2e_fail "the restored tree differs"

# A damaged frame in the first block of report.txt: its first zstd block made one of the
# reserved type, and the record's sum made right again, as the format table gives it.
page=$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
print(next(p["page"] for p in d["pages"] if p.get("kind") == "block"
           and p.get("path", "").endswith("report.txt") and p.get("block") == 1))
' "$tmp/dump.json") || fail "no first block of report.txt in the dump"
PYTHONPATH="$e2e_dir" python3 - "$tmp/backups/$volume" "$page" <<'PY' || fail "could not damage the block"
import sys

from block_records import HEADER, checksum

name, page = sys.argv[1], int(sys.argv[2])
image = bytearray(open(name, "rb").read())
at = page * 512
h = list(HEADER.unpack_from(image, at))
assert h[4] == 4, "not a zstd block"
path = bytes(image[at + 32:at + 32 + h[13]])
data = bytearray(image[at + 32 + h[13]:at + 32 + h[13] + h[6]])
descriptor = data[4]
single = (descriptor >> 5) & 1
frame_header = 5 + (0 if single else 1) + [0, 1, 2, 4][descriptor & 3] + \
    [1 if single else 0, 2, 4, 8][descriptor >> 6]
data[frame_header] |= 0x06
h[7] = checksum(h, path, data)
h[8] = (-h[7]) & 0xFFFFFFFF
image[at:at + 32] = HEADER.pack(*h)
image[at + 32 + h[13]:at + 32 + h[13] + h[6]] = data
open(name, "wb").write(image)
PY
dump "$dos_volume" | grep 'report.txt.* block 1 method 4' | grep -q 'checksum ok' ||
  e2e_fail "the damaged record's sum does not hold: $(dump "$dos_volume" | grep report)"
echo "the good copy" >"$tmp/out/R1/docs/report.txt"
QV_DRIVES="$drives" "$q" restore ZS --all --to 'E:\R1' --yes </dev/null >/dev/null \
  2>"$tmp/damaged.err"
e2e_check "$?" "1" "restore of a damaged zstd block ($(tail -3 "$tmp/damaged.err" | tr '\n' '|'))"
e2e_check "$(cat "$tmp/out/R1/docs/report.txt")" "the good copy" "the good copy at the target"
cmp -s "$src/docs/deep/numbers.txt" "$tmp/out/R1/docs/deep/numbers.txt" ||
  e2e_fail "the other files are not restored"

e2e_finish
