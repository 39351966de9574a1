#!/usr/bin/env bash
# The file commands meet faults: a destination that fills during a copy (the partial copy
# is removed and nothing joins the catalog), files gone since the listing (copy, rename,
# attributes and delete each tell it and change nothing), and a rename onto another drive.
# Afterwards the saved definition still holds every file as it was.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/d" "$tmp/defs" "$tmp/set"
head -c 300000 /dev/urandom >"$c/DOCS/big.bin"
for f in gone keep; do printf '%s' "$f" >"$c/DOCS/$f.txt"; done
# D: holds 100 KB.
export QV_DRIVES="C=$c,D=$tmp/d:100K,E=$tmp/defs,A=$tmp/set/*:4M"
(cd "$tmp/defs" && "$tool" new QVDATA --source C --dest A >/dev/null &&
  "$tool" backup QVDATA --yes >/dev/null 2>&1) || { echo "FAIL: qvtool backup"; exit 1; }

e2e_start_in one 100 32 "$tmp/defs" QV_DRIVES="$QV_DRIVES" PATH="$build:/usr/bin:/bin" -- \
  "$prog" QVDATA
e2e_wait one "Version 1.0" 20 || e2e_finish
e2e_keys one Enter
e2e_wait one "E:\\QVDATA.BDF"
e2e_keys one Home
e2e_text one DOC
e2e_wait one "Directory: C:\\DOCS"
e2e_keys one Tab
e2e_wait one "keep.txt(0)"
pick() { e2e_keys one Home BSpace BSpace BSpace BSpace BSpace BSpace; e2e_text one "$1"; }
to() {
  e2e_wait one "Change Directory"
  e2e_text one "$1"
  e2e_keys one Enter
}

# A copy that fills the destination: Retry fails again, Abort removes the partial copy.
pick bi
e2e_keys one F7
to 'D:\'
e2e_wait one "Disk full?"
e2e_keys one Enter
e2e_wait one "Disk full?"
e2e_keys one Tab Enter
e2e_wait_gone one "Disk full?"
# The partial copy goes once the box has closed: a moment is given.
for _ in $(seq 50); do [[ -z "$(ls -A "$tmp/d")" ]] && break; sleep 0.1; done
e2e_check "$(ls -A "$tmp/d")" "" "nothing left on the full drive"
e2e_screen one | grep -qF "D: [" && { echo "FAIL: drive D joined the catalog"; E2E_FAILED=1; }

# gone.txt leaves the disk after the listing.
rm "$c/DOCS/gone.txt"
pick go
e2e_keys one F7
to 'D:\'
e2e_wait one "Unable to open for read access"
e2e_keys one Tab Enter
e2e_wait_gone one "Unable to open for read access"
e2e_check "$(ls -A "$tmp/d")" "" "nothing copied from a file that is gone"
pick go
e2e_keys one C-o
e2e_wait one "Rename File"
e2e_text one "new.txt"
e2e_keys one Enter
e2e_wait one "(error"
e2e_screen one | grep -qF "2)." || { echo "FAIL: the rename names no error 2"; E2E_FAILED=1; }
e2e_keys one Enter
e2e_wait one "Rename File"
e2e_keys one Escape
e2e_wait_gone one "Rename File"
pick go
e2e_keys one C-w
e2e_wait one "File not found: C:\\DOCS\\gone.txt"
e2e_keys one Tab Enter
e2e_wait_gone one "File not found"
e2e_wait_gone one "Change Attributes"
pick go
e2e_keys one DC
e2e_wait one "File not found: C:\\DOCS\\gone.txt"
e2e_keys one Tab Enter
e2e_wait_gone one "File not found"
e2e_wait one "gone.txt(0)"

# A new name on another drive: the rename is refused and the dialog stays.
pick ke
e2e_keys one C-o
e2e_wait one "Rename File"
e2e_text one 'D:\keep.txt'
e2e_keys one Enter
e2e_wait one "(error"
e2e_keys one Enter
e2e_keys one Escape
e2e_wait_gone one "Rename File"
[[ -e "$c/DOCS/keep.txt" && ! -e "$tmp/d/keep.txt" ]] || { echo "FAIL: keep.txt moved"; E2E_FAILED=1; }
e2e_quit one

json=$(cd "$tmp/defs" && "$tool" bdf dump QVDATA.BDF --json)
names=$(jq -r '[.. | objects | select(.versions?) | .name] | sort | join(" ")' <<<"$json")
e2e_check "$names" "big.bin gone.txt keep.txt" "the catalog keeps every file as it was"
e2e_finish
