#!/usr/bin/env bash
# qvtool lzw from the outside: exact bytes of a known block, exit codes, and the --blocks
# stream round trip over text, random and repeated data spanning several blocks, with LZW
# and with zstd frames.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks
failed=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected '$2', got '$3'"
    failed=1
  fi
}

check "ABC vector" "00 83 08 19 22 90 e0 c0 82 01 01 00" \
  "$(printf ABCABCABCABC | "$tool" lzw compress | od -An -tx1 | xargs)"
check "ABC back" "ABCABCABCABC" \
  "$(printf '\x00\x83\x08\x19\x22\x90\xe0\xc0\x82\x01\x01\x00' | "$tool" lzw expand)"

head -c 32769 /dev/zero | "$tool" lzw compress >/dev/null 2>&1
check "over one block" 2 $?
head -c 32768 /dev/zero | "$tool" lzw compress >"$tmp/one" 2>/dev/null
check "one full block" "0 292" "$? $(stat -c %s "$tmp/one")"
printf 'not a code stream' | "$tool" lzw expand >/dev/null 2>&1
check "damaged stream" 1 $?
"$tool" lzw expand </dev/null >/dev/null 2>&1
check "empty stream" 1 $?
"$tool" lzw squeeze </dev/null >/dev/null 2>&1
check "bad usage" 2 $?

# 3 full blocks and a partial one: text, random (stored plain), zeros.
{
  for i in $(seq 1 1500); do echo "line $i of the sample text, with some words repeated"; done
  head -c 40000 /dev/urandom
  head -c 20000 /dev/zero
} >"$tmp/plain"
"$tool" lzw compress --blocks <"$tmp/plain" >"$tmp/packed"
check "blocks compress" 0 $?
"$tool" lzw expand --blocks <"$tmp/packed" >"$tmp/back"
check "blocks expand" 0 $?
cmp -s "$tmp/plain" "$tmp/back"
check "blocks round trip" 0 $?
# A block that does not get shorter is stored plain behind a flagged length word.
head -c 32768 /dev/urandom >"$tmp/random"
"$tool" lzw compress --blocks <"$tmp/random" >"$tmp/random.blocks"
check "plain block" "ff ff 32770" \
  "$(od -An -tx1 -N2 "$tmp/random.blocks" | xargs) $(stat -c %s "$tmp/random.blocks")"
head -c 100 "$tmp/packed" | "$tool" lzw expand --blocks >/dev/null 2>&1
check "cut blocks stream" 1 $?

# The same stream with zstd frames: a round trip, smaller than LZW's, the random block
# plain as before; a level out of range or --zstd without --blocks is a usage error.
"$tool" lzw compress --blocks --zstd <"$tmp/plain" >"$tmp/packed.zstd"
check "zstd blocks compress" 0 $?
"$tool" lzw expand --blocks --zstd <"$tmp/packed.zstd" >"$tmp/back.zstd"
check "zstd blocks expand" 0 $?
cmp -s "$tmp/plain" "$tmp/back.zstd"
check "zstd blocks round trip" 0 $?
[ "$(stat -c %s "$tmp/packed.zstd")" -lt "$(stat -c %s "$tmp/packed")" ]
check "zstd smaller than lzw" 0 $?
"$tool" lzw compress --blocks --zstd=19 <"$tmp/plain" | "$tool" lzw expand --blocks --zstd |
  cmp -s - "$tmp/plain"
check "zstd level 19 round trip" 0 $?
"$tool" lzw compress --blocks --zstd <"$tmp/random" | od -An -tx1 -N2 | xargs >"$tmp/word"
check "zstd plain block" "ff ff" "$(cat "$tmp/word")"
"$tool" lzw expand --blocks --zstd <"$tmp/packed" >/dev/null 2>&1
check "lzw stream taken as zstd" 1 $?
"$tool" lzw compress --blocks --zstd=20 </dev/null >/dev/null 2>&1
check "zstd level 20" 2 $?
"$tool" lzw compress --zstd </dev/null >/dev/null 2>&1
check "zstd without --blocks" 2 $?

[ $failed -eq 0 ] && echo "qvtool lzw: all checks passed"
exit $failed
