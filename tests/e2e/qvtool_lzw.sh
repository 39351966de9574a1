#!/usr/bin/env bash
# qvtool lzw from the outside: exact bytes of a known block, exit codes, and the --blocks
# stream round trip over text, random and repeated data spanning several blocks.
set -u
qvtool=$1/qvtool
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected '$2', got '$3'"
    failed=1
  fi
}

check "ABC vector" "00 83 08 19 22 90 e0 c0 82 01 01 00" \
  "$(printf ABCABCABCABC | "$qvtool" lzw compress | od -An -tx1 | xargs)"
check "ABC back" "ABCABCABCABC" \
  "$(printf '\x00\x83\x08\x19\x22\x90\xe0\xc0\x82\x01\x01\x00' | "$qvtool" lzw expand)"

head -c 32769 /dev/zero | "$qvtool" lzw compress >/dev/null 2>&1
check "over one block" 2 $?
head -c 32768 /dev/zero | "$qvtool" lzw compress >"$work/one" 2>/dev/null
check "one full block" "0 292" "$? $(stat -c %s "$work/one")"
printf 'not a code stream' | "$qvtool" lzw expand >/dev/null 2>&1
check "damaged stream" 1 $?
"$qvtool" lzw expand </dev/null >/dev/null 2>&1
check "empty stream" 1 $?
"$qvtool" lzw squeeze </dev/null >/dev/null 2>&1
check "bad usage" 2 $?

# 3 full blocks and a partial one: text, random (stored plain), zeros.
{
  for i in $(seq 1 1500); do echo "line $i of the sample text, with some words repeated"; done
  head -c 40000 /dev/urandom
  head -c 20000 /dev/zero
} >"$work/plain"
"$qvtool" lzw compress --blocks <"$work/plain" >"$work/packed"
check "blocks compress" 0 $?
"$qvtool" lzw expand --blocks <"$work/packed" >"$work/back"
check "blocks expand" 0 $?
cmp -s "$work/plain" "$work/back"
check "blocks round trip" 0 $?
# A block that does not get shorter is stored plain behind a flagged length word.
head -c 32768 /dev/urandom >"$work/random"
"$qvtool" lzw compress --blocks <"$work/random" >"$work/random.blocks"
check "plain block" "ff ff 32770" \
  "$(od -An -tx1 -N2 "$work/random.blocks" | xargs) $(stat -c %s "$work/random.blocks")"
head -c 100 "$work/packed" | "$qvtool" lzw expand --blocks >/dev/null 2>&1
check "cut blocks stream" 1 $?

[ $failed -eq 0 ] && echo "qvtool lzw: all checks passed"
exit $failed
