#!/usr/bin/env bash
# A user copies three tagged files to a directory of another drive and watches the Copy
# Status window name each of them (the files are large enough to be seen); the copies are byte-identical, keep their time and their
# write and execute permissions, and join the catalog; copying the files onto themselves is
# refused. Then the user deletes files: all tagged at once (Cancel first, which deletes
# nothing), and file by file with a read-only file declined once. A backed-up version stays
# in the list marked for discarding, one never backed up leaves it; the saved definition
# says the same.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/d/OUT" "$tmp/defs" "$tmp/set"
printf 'alpha' >"$c/DOCS/a.txt"
printf 'read only' >"$c/DOCS/r.txt"
chmod 444 "$c/DOCS/r.txt"
export QV_DRIVES="C=$c,D=$tmp/d,E=$tmp/defs,A=$tmp/set/*:4M"
(cd "$tmp/defs" && "$tool" new QVDATA --source C --dest A >/dev/null &&
  "$tool" backup QVDATA --yes >/dev/null 2>&1) || { echo "FAIL: qvtool backup"; exit 1; }
# After the backup: three large files to copy (a script, a read-only one) and one more.
head -c 60000000 /dev/urandom >"$c/DOCS/big1.bin"
{ printf '#!/bin/sh\necho run\nexit 0\n'; head -c 60000000 /dev/urandom; } >"$c/DOCS/big2.sh"
head -c 60000000 /dev/urandom >"$c/DOCS/big3.txt"
chmod 755 "$c/DOCS/big2.sh"
chmod 444 "$c/DOCS/big3.txt"
touch -d '2024-05-06 07:08:10' "$c/DOCS/big1.bin" "$c/DOCS/big2.sh" "$c/DOCS/big3.txt"
printf 'fresh' >"$c/DOCS/fresh.txt"

e2e_start_in one 100 32 "$tmp/defs" QV_DRIVES="$QV_DRIVES" PATH="$build:/usr/bin:/bin" -- \
  "$prog" QVDATA
e2e_wait one "Version 1.0" 20 || e2e_finish
e2e_keys one Enter
e2e_wait one "E:\\QVDATA.BDF"
e2e_keys one Home
e2e_text one DOC
e2e_wait one "Directory: C:\\DOCS"
e2e_keys one Tab
e2e_wait one "fresh.txt(0)"
# Tag the three large files (the list is in name order, after a.txt).
e2e_keys one Home Down Space Down Space Down Space
size=$(( $(stat -c %s "$c/DOCS/big1.bin") + $(stat -c %s "$c/DOCS/big2.sh") + $(stat -c %s "$c/DOCS/big3.txt") ))
e2e_wait one "Tagged: $(python3 -c "print(f'{$size:,}')") bytes, 3 files"

# 1. Copy them to D:\OUT, watching the screen while it runs.
e2e_keys one F7
e2e_wait one "Change Directory"
e2e_text one 'D:\OUT'
(for _ in $(seq 400); do e2e_screen one; sleep 0.02; done) >"$tmp/screens" 2>/dev/null &
watcher=$!
e2e_keys one Enter
e2e_wait_gone one "Change Directory"
e2e_wait_gone one "Copy Status" 60
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
grep -qF "Copy Status" "$tmp/screens" || { echo "FAIL: no Copy Status window seen"; E2E_FAILED=1; }
for f in big1.bin big2.sh big3.txt; do
  grep -qE "(Reading|Writing) [CD]:\\\\(DOCS|OUT)\\\\$f" "$tmp/screens" ||
    { echo "FAIL: the Copy Status window never named $f"; E2E_FAILED=1; }
  cmp -s "$c/DOCS/$f" "$tmp/d/OUT/$f" || { echo "FAIL: $f copied differs"; E2E_FAILED=1; }
  e2e_check "$(stat -c %Y "$tmp/d/OUT/$f")" "$(stat -c %Y "$c/DOCS/$f")" "$f keeps its time"
  e2e_check "$(stat -c %A "$tmp/d/OUT/$f")" "$(stat -c %A "$c/DOCS/$f")" "$f keeps its permissions"
done
[[ ! -e "$tmp/d/OUT/a.txt" ]] || { echo "FAIL: an untagged file was copied"; E2E_FAILED=1; }
# The copies joined the catalog: drive D and its directory are in the tree.
e2e_wait one "└──OUT"
# Onto the files themselves: refused with a message.
e2e_keys one F7
e2e_wait one "Change Directory"
e2e_text one 'C:\DOCS'
e2e_keys one Enter
e2e_wait one "copied onto"
e2e_keys one Enter
e2e_wait_gone one "copied onto"

# 2. Delete: a.txt (backed up) and fresh.txt (never backed up) tagged.
e2e_keys one C-u
e2e_wait one "Tagged: 0 bytes, 0 files"
e2e_keys one Home Space Down Down Down Down Space
e2e_wait one "Tagged: 10 bytes, 2 files"
# Cancel deletes nothing.
e2e_keys one DC
e2e_wait one "Delete every tagged file"
e2e_keys one Escape
e2e_wait_gone one "Delete every tagged file"
[[ -e "$c/DOCS/a.txt" && -e "$c/DOCS/fresh.txt" ]] || { echo "FAIL: Cancel deleted"; E2E_FAILED=1; }
# All tagged at once.
e2e_keys one DC
e2e_wait one "Delete every tagged file"
e2e_keys one Enter
e2e_wait_gone one "fresh.txt(0)"
[[ ! -e "$c/DOCS/a.txt" && ! -e "$c/DOCS/fresh.txt" ]] || { echo "FAIL: tagged files left"; E2E_FAILED=1; }
# The backed-up version stays in the list, to be discarded.
e2e_listed one "a.txt(0)" "b-d-"
# File by file: the read-only r.txt asks, with its note; No keeps it, Yes deletes it.
e2e_keys one End
e2e_keys one DC
e2e_wait one "The file is read-only."
e2e_screen one | grep -qF "C:\\DOCS\\r.txt" || { echo "FAIL: the file is not named"; E2E_FAILED=1; }
e2e_keys one Tab Enter
e2e_wait_gone one "The file is read-only."
[[ -e "$c/DOCS/r.txt" ]] || { echo "FAIL: No deleted the file"; E2E_FAILED=1; }
e2e_keys one DC
e2e_wait one "The file is read-only."
e2e_keys one Enter
e2e_wait_gone one "The file is read-only."
[[ ! -e "$c/DOCS/r.txt" ]] || { echo "FAIL: Yes did not delete the file"; E2E_FAILED=1; }
e2e_listed one "r.txt(0)" "b-d-"
e2e_quit one
json=$(cd "$tmp/defs" && "$tool" bdf dump QVDATA.BDF --json)
status() { jq -r --arg n "$1" '[.. | objects | select(.name? == $n) | .versions[-1].status] | first' <<<"$json"; }
e2e_check "$(status a.txt)" "1b-d-" "a.txt's backup kept, to be discarded"
e2e_check "$(status r.txt)" "1b-d-" "r.txt's backup kept, to be discarded"
e2e_finish
