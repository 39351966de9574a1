#!/usr/bin/env bash
# qvtool prefs: the defaults shown without a file, changes written to QVPRO.PBR in the start
# directory and shown again, bad names and values refused, a damaged file never overwritten.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks

mkdir -p "$tmp/c/sub"
run() { (cd "$tmp/c" && QV_DRIVES="C=$tmp/c" "$tool" prefs "$@"); }

out="$(run show 2>/dev/null)" || fail "show without a file: exit $?"
grep -qx "ErrorLogDevice=8" <<<"$out" || fail "default device"
grep -qx "LastFormatIndex=4" <<<"$out" || fail "default last format"
[ "$(grep -c '^FormatNames\[' <<<"$out")" -eq 9 ] || fail "nine format names"
[ ! -e "$tmp/c/QVPRO.PBR" ] || fail "show created the file"

run set SortMode=3 ErrorLogDevice=LPT2 ErrorLogFile=1 'Association[.txt]=less' \
    'FormatCommands[2]=echo %' || fail "set: exit $?"
[ "$(head -c 15 "$tmp/c/QVPRO.PBR" | tr -d '\032')" = "QVPRO.PBR 1117" ] || fail "signature"
out="$(run show)" || fail "show: exit $?"
grep -qx "SortMode=3" <<<"$out" || fail "SortMode"
grep -qx "ErrorLogDevice=1" <<<"$out" || fail "ErrorLogDevice"
grep -qx "ErrorLogFile=1" <<<"$out" || fail "ErrorLogFile"
grep -qx "Association\[.TXT\]=less" <<<"$out" || fail "association"
grep -qx "FormatCommands\[2\]=echo %" <<<"$out" || fail "format command"

# The file lives in the start directory.
(cd "$tmp/c/sub" && QV_DRIVES="C=$tmp/c" "$tool" prefs set SortMode=1) || fail "set in sub"
[ -e "$tmp/c/sub/QVPRO.PBR" ] || fail "not in the start directory"

run set SortMode=9 2>/dev/null; [ $? -eq 2 ] || fail "SortMode=9 accepted"
run set NoSuch=1 2>/dev/null; [ $? -eq 2 ] || fail "unknown name accepted"

printf 'QVPRO.PBR 1117\032short' >"$tmp/c/QVPRO.PBR"
cp "$tmp/c/QVPRO.PBR" "$tmp/damaged"
err="$(run show 2>&1 >/dev/null)"; [ $? -eq 1 ] || fail "damaged show exit"
grep -q "damaged" <<<"$err" || fail "damaged report: $err"
run set SortMode=1 2>/dev/null; [ $? -eq 1 ] || fail "damaged set exit"
cmp -s "$tmp/c/QVPRO.PBR" "$tmp/damaged" || fail "a damaged file was overwritten"
echo OK
