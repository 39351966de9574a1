#!/usr/bin/env bash
# qvtool bdf: a definition written down byte by byte from the stored-form tables is dumped
# with every JSON key, holds the check, and a file that a load changes (an incomplete
# version is marked for discarding) fails it with the offset and "stable". Damaged files
# fail with exit code 1 and one message.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks
run() { (cd "$tmp" && QV_DRIVES="C=$tmp" "$tool" "$@"); }

# The definition: drive C, C:\DOCS with "RE\"PORT.TXT" (a quote, and a byte that is not
# UTF-8) in one version of two chunks on disk volume 1; Versions 1; base name QVDATA.
python3 - "$tmp" <<'PY'
import struct, sys
d = sys.argv[1]
def s(t): return bytes([len(t)]) + t
def lt(t): return struct.pack('<H', len(t)) + t
def fi(t, a, n): return struct.pack('<iBi', t, a, n)
def bi(t, a, n, st): return struct.pack('<iBii', t, a, n, st)
def dirh(gen, path, spec=b'', sub=0):
    return b'!i' + struct.pack('<H', gen) + s(path) + lt(spec) + fi(0, 0x10, 0) + bi(0, 0, 0, 0) \
        + b'\x01----' + bytes([sub, 1])
stats = bytearray(120); stats[76] = 1; stats[84] = 1; stats[115] = 1
b = b'!l' + s(b'C') + b'AD' + struct.pack('<H', 3) + b'\x01' + lt(b'*.* -*.BAK') + lt(b'')
b += bytes(stats)
b += b'!r' + b'!o' + b'!d' + struct.pack('<iiii', 2846, 2785, 2785, 62) + b'\0\0'
b += b'@S' + b'!k' + b'C' + s(b'C:\\') + dirh(3, b'C:', sub=1) + b'!j' + dirh(3, b'C:\\DOCS', b'*.TXT')
b += b'!h' + s(b'RE"PORT\xff.TXT')
version = b'!q' + bytes([0, 0]) + struct.pack('<H', 3) + b'\0' + fi(0x5A5A1234, 0x20, 40000) \
    + bi(0x5A5A1234, 0x20, 40000, 30000) + b'\x01b---'
b += version + b'@s' + b'!g' + struct.pack('<ihiB', 1, 1, 1, 40) + b'!g' + struct.pack('<ihiB', 2, 1, 41, 20)
b += b'\0\0' * 5 + b'\x01' + s(b'QVDATA')
open(d + '/QVDATA.BDF', 'wb').write(b)
open(d + '/TAIL.BDF', 'wb').write(b + b'\xff\xffjunk')
open(d + '/INCOMPLETE.BDF', 'wb').write(b.replace(b'\x01b---', b'\x01i---'))
open(d + '/CUT.BDF', 'wb').write(b[:-30])
open(d + '/OTHER.BDF', 'wb').write(b'!k' + b[2:])
PY

out="$(run bdf check QVDATA.BDF)" || fail "check QVDATA.BDF: exit $? ($out)"
out="$(run bdf check 'C:\TAIL.BDF')" || fail "check TAIL.BDF: exit $?"
grep -q "bytes after the object ignored" <<<"$out" || fail "trailing bytes not mentioned: $out"

out="$(run bdf check INCOMPLETE.BDF)"
[ $? -eq 1 ] || fail "INCOMPLETE.BDF passed the check"
grep -q "first difference at offset" <<<"$out" || fail "no offset: $out"
grep -q "stable" <<<"$out" && ! grep -q "not stable" <<<"$out" || fail "not stable: $out"

for bad in CUT.BDF OTHER.BDF MISSING.BDF; do
  err="$(run bdf check "$bad" 2>&1 >/dev/null)"
  [ $? -eq 1 ] || fail "check $bad: exit code"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "check $bad: one line: $err"
  err="$(run bdf dump "$bad" --json 2>&1 >/dev/null)"
  [ $? -eq 1 ] || fail "dump $bad: exit code"
done
run bdf frobnicate QVDATA.BDF 2>/dev/null; [ $? -eq 2 ] || fail "bad usage accepted"

run bdf dump QVDATA.BDF --json >"$tmp/out.json" || fail "dump --json exit code"
jq -e '
  def has_all(ks): . as $o | all(ks[]; . as $k | $o | has($k));
  has_all(["sourceDrives","destDrive","destKind","generation","advanceGeneration","globalSpec",
           "compressSpec","baseName","statistics","volumes","drives"])
  and (.statistics | keys | length) == 34
  and .statistics["115"] == 1 and .statistics["76"] == 1
  and .compressSpec == null and .destDrive == "A" and .baseName == "QVDATA"
  and (.volumes[0] | has_all(["kind","dataPages","freePages","largestExtent","firstFreePage"]))
  and .volumes[0].kind == "!o" and .volumes[0].firstFreePage == 62
  and (.drives[0] | has_all(["letter","label","root"])) and .drives[0].label == "C:\\"
  and (.drives[0].root | has_all(["path","generation","localSpec","fileInfo","backupInfo",
                                   "status","hasSubdirs","expanded","entries"]))
  and .drives[0].root.localSpec == null and .drives[0].root.hasSubdirs == true
  and (.drives[0].root.entries[0].dir.path == "C:\\DOCS")
  and (.drives[0].root.entries[0].dir.localSpec == "*.TXT")
  and (.drives[0].root.entries[0].dir.entries[0] | has_all(["name","versions"]))
  and (.drives[0].root.entries[0].dir.entries[0].versions[0] |
       has_all(["tag","versionNumber","generation","fileInfo","backupInfo","status","chunks"])
       and (.fileInfo | has_all(["time","attr","size"]))
       and (.backupInfo | has_all(["time","attr","size","storedSize"]))
       and .backupInfo.storedSize == 30000 and .status == "1b---"
       and .chunks == [{"block":1,"volume":1,"startPage":1,"pageCount":40},
                       {"block":2,"volume":1,"startPage":41,"pageCount":20}])
' "$tmp/out.json" >/dev/null || { cat "$tmp/out.json"; fail "JSON keys or values"; }
# The byte that is not UTF-8 comes out as \udcff and a reader gets the byte back.
grep -qF '"name": "RE\"PORT\udcff.TXT"' "$tmp/out.json" || fail "name not escaped as \\udcff"
python3 -c '
import json, sys
name = json.load(open(sys.argv[1]))["drives"][0]["root"]["entries"][0]["dir"]["entries"][0]["name"]
sys.exit(name.encode("utf-8", "surrogateescape") != b"RE\"PORT\xff.TXT")
' "$tmp/out.json" || fail "the name does not decode to its bytes"

out="$(run bdf dump QVDATA.BDF)" || fail "text dump exit code"
grep -q 'chunk: block 2 volume 1 pages 41+20' <<<"$out" || fail "text dump: $out"
echo "PASS"
