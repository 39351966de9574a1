#!/usr/bin/env bash
# qvtool volume dump over the hand-made volume of the page-scan seeds: the JSON keys, the
# text form, the problems on standard error and the exit codes.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks
src="$(cd "$(dirname "$0")/../.." && pwd)"
# The dump reads through the drives like every command: the seeds' folder is the current
# directory, and so drive C:.
cd "$src/fuzz/corpus/page_scan" || fail "no seeds"
unset QV_DRIVES
volume='hand_made_volume'

# The volume holds a damaged block (page 7): the dump is whole, and the exit code says so.
json="$("$tool" volume dump "$volume" --json 2>/dev/null)"
rc=$?
[ $rc -eq 1 ] || fail "dump --json exit $rc (1 for a damaged block)"
for want in '"header": {"dataPages": 9, "freePages": 4, "largestExtent": 3, "firstFreePage": 4}' \
            '{"page": 4, "length": 3}' \
            '{"page": 3, "kind": "unknown"}' \
            '{"page": 4, "kind": "free", "length": 3, "next": 8}' \
            '"path": "\\A"' '"drive": "C"' '"pageCount": 0' '"damaged": "page count 0"'; do
  grep -qF "$want" <<<"$json" || fail "JSON lacks $want"
done

text="$("$tool" volume dump "$volume" 2>&1 >/dev/null)"
grep -qF "page 7: damaged block: page count 0" <<<"$text" || fail "problem not reported: $text"

loop="$("$tool" volume dump 'C:\LOOPING_CHAIN' 2>&1 >/dev/null)"
grep -qF "loops back" <<<"$loop" || fail "loop not reported: $loop"

"$tool" volume dump >/dev/null 2>&1; [ $? -eq 2 ] || fail "usage exit code"
"$tool" volume dump 'C:\NO\SUCH.001' >/dev/null 2>&1; [ $? -eq 1 ] || fail "missing file exit code"
echo "volume dump: ok"
