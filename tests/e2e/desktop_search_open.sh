#!/usr/bin/env bash
# A user goes to a file that Tools > Find files found. Enter on a file of a catalogued drive
# brings the definition's window up on its directory with the file under the list's cursor;
# Enter on a file of a drive the definition does not hold opens it in the text viewer.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS/DEEP" "$c/OTHER" "$tmp/d" "$tmp/defs" "$tmp/set"
for n in 1 2 3; do echo "other $n" >"$c/OTHER/o$n.dat"; done
echo "the letter" >"$c/DOCS/DEEP/letter.txt"
echo "zz notes" >"$c/DOCS/zz.dat"
echo "a note kept on D" >"$tmp/d/note.txt"
export QV_DRIVES="C=$c,D=$tmp/d,E=$tmp/defs,A=$tmp/set/*:4M"
(cd "$tmp/defs" && "$tool" new QVDATA --source C --dest A >/dev/null) ||
  { echo "FAIL: qvtool new"; exit 1; }

e2e_start_in s 100 32 "$tmp/defs" QV_DRIVES="$QV_DRIVES" PATH="$build:/usr/bin:/bin" -- \
  "$prog" QVDATA
e2e_wait s "Version 1.0" 20 || e2e_finish
e2e_keys s Enter
e2e_wait s "E:\\QVDATA.BDF"

# A catalogued file: the window goes to it.
e2e_keys s M-t
e2e_wait s "Find files"
e2e_keys s f
e2e_wait s "Files named"
e2e_keys s C-y
e2e_text s 'letter.txt'
e2e_keys s Tab C-y
e2e_text s 'C:\'
e2e_keys s Enter
e2e_wait s "has ended."
e2e_wait s "C:\\DOCS\\DEEP\\letter.txt"
e2e_keys s Tab
e2e_keys s Enter
e2e_wait_gone s "has ended."
e2e_wait s "Directory: C:\\DOCS\\DEEP"
e2e_listed s "letter.txt(0)" "+---"
e2e_screen s | grep -qF "DEEP" || { echo "FAIL: the tree does not show DEEP"; E2E_FAILED=1; }

# A file on a drive the definition does not hold: the text viewer.
e2e_keys s M-t
e2e_wait s "Find files"
e2e_keys s f
e2e_wait s "Files named"
e2e_keys s C-y
e2e_text s 'note.txt'
e2e_keys s Tab C-y
e2e_text s 'D:\'
e2e_keys s Enter
e2e_wait s "has ended."
e2e_wait s "D:\\note.txt"
e2e_keys s Tab
e2e_keys s Enter
e2e_wait s "a note kept on D"
e2e_keys s Escape
e2e_wait_gone s "a note kept on D"
e2e_quit s
e2e_finish
