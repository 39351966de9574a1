#!/usr/bin/env bash
# qvtool drives: both drives shown, a capped drive without a disk as "not ready", and a
# malformed QV_DRIVES refused with one line and exit code 2, nothing created.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks

mkdir -p "$tmp/c"
out="$(cd "$tmp/c" && QV_DRIVES="C=$tmp/c,A=$tmp/a:1440K" "$tool" drives)" || fail "exit code $?"
echo "$out"
grep -qE "^A: +$tmp/a +cap 1,474,560 .* not ready$" <<<"$out" || fail "A: line"
grep -qE "^C: +$tmp/c +cap none +free [0-9,]+ +ready$" <<<"$out" || fail "C: line"
[ ! -e "$tmp/a" ] || fail "A: root was created"

mkdir "$tmp/a"
out="$(cd "$tmp/c" && QV_DRIVES="C=$tmp/c,A=$tmp/a:1440K" "$tool" drives)" || fail "exit code $?"
grep -qE "^A: +$tmp/a +cap 1,474,560 +free 1,474,560 +ready$" <<<"$out" || fail "A: ready line"

for bad in "C=$tmp/c,A" "C=relative" "C=$tmp/c,A=$tmp/x:12Q" "C=$tmp/c,c=$tmp/d" \
           "C=$tmp/c,B=$tmp/box/*:0"; do
  err="$(cd "$tmp/c" && QV_DRIVES="$bad" "$tool" drives 2>&1 >/dev/null)"
  code=$?
  [ "$code" -eq 2 ] || fail "exit code $code for QV_DRIVES=$bad"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "one line for $bad: $err"
  grep -q "QV_DRIVES: bad entry" <<<"$err" || fail "message for $bad: $err"
done
[ ! -e "$tmp/box" ] && [ ! -e "$tmp/x" ] && [ ! -e "$tmp/d" ] || fail "a bad map created something"

err="$(cd "$tmp/c" && QV_DEVICES="LPT7=/dev/null" "$tool" drives 2>&1 >/dev/null)"
[ $? -eq 2 ] || fail "bad QV_DEVICES exit code"
grep -q 'QV_DEVICES: bad entry "LPT7=/dev/null"' <<<"$err" || fail "QV_DEVICES message: $err"

# The working directory on no drive while C: is taken: it is D: for this run, and a line on
# standard error says so; with every letter from C: to Z: taken, exit code 2 and a line
# that names the variable.
out="$(cd "$tmp" && QV_DRIVES="C=$tmp/c" "$tool" drives 2>"$tmp/err")" || fail "start on no drive: exit code"
grep -q "^qvtool: drive D: is $tmp for this run" "$tmp/err" || fail "start drive line: $(cat "$tmp/err")"
grep -q "^D: *$tmp" <<<"$out" || grep -q "D:.*$tmp" <<<"$out" || fail "D: not listed: $out"
all=""
for l in C D E F G H I J K L M N O P Q R S T U V W X Y Z; do all+="${all:+,}$l=$tmp/c"; done
err="$(cd "$tmp" && QV_DRIVES="$all" "$tool" drives 2>&1 >/dev/null)"
[ $? -eq 2 ] || fail "working directory outside the drives, no letter free"
grep -q "QV_DRIVES" <<<"$err" || fail "no-letter message: $err"

# qvtool dir lists through the drive map; hidden entries only with --all.
touch "$tmp/c/visible.txt" "$tmp/c/.hidden"
out="$(cd "$tmp/c" && QV_DRIVES="C=$tmp/c" "$tool" dir 'C:\')" || fail "dir exit code"
grep -q "visible.txt" <<<"$out" || fail "dir misses visible.txt"
! grep -q ".hidden" <<<"$out" || fail "dir shows .hidden without --all"
out="$(cd "$tmp/c" && QV_DRIVES="C=$tmp/c" "$tool" dir 'C:\' --all)" || fail "dir --all"
grep -q "\.hidden .*\.H\.A\." <<<"$out" || fail "dir --all misses .hidden"
err="$(cd "$tmp/c" && QV_DRIVES="C=$tmp/c" "$tool" dir 'C:\..\..' 2>&1)"
[ $? -eq 1 ] || fail "escaping path accepted"
echo "PASS"
