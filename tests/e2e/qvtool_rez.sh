#!/usr/bin/env bash
# qvtool rez on the built QVPRO.REZ and on qvpro, which carries the same resources appended:
# the key list with classes and data sizes (text and JSON), one text of the string list,
# a missing text number, and damaged copies ending with one line and exit code 2.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks

for file in "$build/QVPRO.REZ" "$build/qvpro"; do
  out="$("$tool" rez list "$file")" || fail "list $file: exit $?"
  grep -Eq '^PromptForDisk +DiskPromptDialog +0$' <<<"$out" || fail "PromptForDisk in $file"
  grep -Eq '^BackupStatus +CancellableStatusDialog +0$' <<<"$out" || fail "BackupStatus in $file"
  grep -Eq '^SearchDialog +Dialog +269$' <<<"$out" || fail "SearchDialog in $file"
  grep -Eq '^Strings +StringList +- +[0-9]+ texts$' <<<"$out" || fail "Strings in $file"
  # Sorted by key, one line per key after the heading.
  body="$(tail -n +2 <<<"$out" | cut -d' ' -f1)"
  [ "$body" = "$(LC_ALL=C sort <<<"$body")" ] || fail "not sorted in $file"

  text="$("$tool" rez string "$file" 7082)" || fail "string 7082 of $file: exit $?"
  [ -n "$text" ] || fail "string 7082 of $file is empty"
done
json="$("$tool" rez list "$build/QVPRO.REZ" --json)" || fail "--json: exit $?"
grep -q '"key": "DestDialog", "class": "Dialog", "type_code": 10, "data_size": 7,' <<<"$json" ||
  fail "DestDialog in JSON"
grep -Eq '"key": "Strings", "class": "StringList", "type_code": null, "data_size": null, .*"texts": [0-9]+' \
  <<<"$json" || fail "Strings in JSON"
if command -v python3 >/dev/null; then
  python3 -c 'import json,sys; json.load(sys.stdin)' <<<"$json" || fail "JSON does not parse"
fi

err="$("$tool" rez string "$build/QVPRO.REZ" 65535 2>&1 >/dev/null)"
[ $? -eq 1 ] || fail "a missing text: exit"
grep -q "no text 65535" <<<"$err" || fail "a missing text: $err"
"$tool" rez string "$build/QVPRO.REZ" 7x 2>/dev/null; [ $? -eq 2 ] || fail "bad number accepted"

# Damaged: cut short, and a flipped byte in the middle (the checksum catches it).
size=$(stat -c %s "$build/QVPRO.REZ")
head -c $((size - 100)) "$build/QVPRO.REZ" >"$tmp/short.rez"
cp "$build/QVPRO.REZ" "$tmp/flipped.rez"
printf '\xff' | dd of="$tmp/flipped.rez" bs=1 seek=$((size / 2)) conv=notrunc status=none
for bad in "$tmp/short.rez" "$tmp/flipped.rez" "$tmp/none.rez"; do
  for cmd in "list $bad" "string $bad 7082"; do
    "$tool" rez $cmd >"$tmp/out" 2>"$tmp/err"
    rc=$?
    [ $rc -eq 2 ] || fail "rez $cmd: exit $rc"
    [ ! -s "$tmp/out" ] || fail "rez $cmd wrote to standard output"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "rez $cmd: not one line: $(cat "$tmp/err")"
    grep -q "Unable to open resource file." "$tmp/err" || fail "rez $cmd: $(cat "$tmp/err")"
  done
done
# A table of contents that contradicts the file, rewritten with a correct checksum, and a
# file without one (each key then shows only its stored type code).
if command -v python3 >/dev/null; then
  retable() {  # retable OUT FROM TO: the "Contents" text with FROM replaced (TO "" drops it)
    python3 - "$build/QVPRO.REZ" "$@" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
idx, count, size = struct.unpack('<III', data[-24:-12])
c = data[len(data) - size:]
recs, pos = {}, idx
for _ in range(count):
    n = c[pos]
    off, ln = struct.unpack('<II', c[pos + 1 + n:pos + 9 + n])
    recs[c[pos + 1:pos + 1 + n]] = c[off:off + ln]
    pos += 9 + n
if sys.argv[4]:
    recs[b'Contents'] = recs[b'Contents'].replace(sys.argv[3].encode(), sys.argv[4].encode())
else:
    del recs[b'Contents']
out, offs = b'', {}
for k in sorted(recs):
    offs[k] = (len(out), len(recs[k]))
    out += recs[k]
idx = len(out)
for k in sorted(recs):
    out += bytes([len(k)]) + k + struct.pack('<II', *offs[k])
out += struct.pack('<IIII', idx, len(recs), len(out) + 24, zlib.crc32(out)) + b'QVREZ\r\n\x1a'
open(sys.argv[2], 'wb').write(out)
PY
  }
  tab=$'\t'
  retable "$tmp/code.rez" "DestDialog${tab}Dialog${tab}10" "DestDialog${tab}Dialog${tab}11"
  retable "$tmp/size.rez" "DestDialog${tab}Dialog${tab}10${tab}7" "DestDialog${tab}Dialog${tab}10${tab}7x"
  retable "$tmp/key.rez" "DestDialog" "DestDialoh"
  for bad in code size key; do
    "$tool" rez list "$tmp/$bad.rez" >"$tmp/out" 2>"$tmp/err"
    rc=$?
    [ $rc -eq 2 ] || fail "contents $bad: exit $rc"
    [ ! -s "$tmp/out" ] || fail "contents $bad wrote to standard output"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "contents $bad: not one line"
    grep -q "Unable to read resources from resource file." "$tmp/err" ||
      fail "contents $bad: $(cat "$tmp/err")"
  done
  retable "$tmp/bare.rez" Contents ""
  out="$("$tool" rez list "$tmp/bare.rez")" || fail "without contents: exit $?"
  grep -Eq '^DestDialog +type 10 +\?$' <<<"$out" || fail "without contents: $out"
  grep -Eq '^PromptForDisk +type "!e" +\?$' <<<"$out" || fail "without contents: $out"
  grep -Eq '^Strings +StringList +- +[0-9]+ texts$' <<<"$out" || fail "without contents: Strings"
fi
echo OK
