#!/usr/bin/env bash
# A user looks into files from the version list. The hex viewer (Ctrl+X) on a file of 1 GiB
# shows its first rows and its size at once, and End its last row with the offset of that
# row; the text viewer (Ctrl+V) shows tabs, a line of 10,000 characters (End reaches its
# end) and bytes that are no UTF-8 without breaking the screen. A file removed after the
# listing is told with a Retry/Abort box and opens no window.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/defs" "$tmp/set"
# 1 GiB, sparse: "HEAD" at its start, "TAIL" in its last four bytes.
truncate -s 1G "$c/DOCS/big.bin"
printf 'HEAD' | dd of="$c/DOCS/big.bin" conv=notrunc status=none
printf 'TAIL' | dd of="$c/DOCS/big.bin" bs=1 seek=$(( (1 << 30) - 4 )) conv=notrunc status=none
{
  printf 'start\t|tab\there\n'
  printf 'a%.0s' $(seq 9990)
  printf '0123456789\n'
  printf 'bad \xff\xfe utf8 \xc3( end\n'
  printf 'last line\n'
} >"$c/DOCS/long.txt"
printf 'gone soon' >"$c/DOCS/vanish.txt"
export QV_DRIVES="C=$c,E=$tmp/defs,A=$tmp/set/*:4M"
(cd "$tmp/defs" && "$tool" new QVDATA --source C --dest A >/dev/null) ||
  { echo "FAIL: qvtool new"; exit 1; }

e2e_start_in one 100 32 "$tmp/defs" QV_DRIVES="$QV_DRIVES" PATH="$build:/usr/bin:/bin" -- \
  "$prog" QVDATA
e2e_wait one "Version 1.0" 20 || e2e_finish
e2e_keys one Enter
e2e_wait one "E:\\QVDATA.BDF"
e2e_keys one Home
e2e_text one DOC
e2e_wait one "Directory: C:\\DOCS"
e2e_keys one Tab
e2e_wait one "vanish.txt(0)"
# The list's type-ahead (Home and Backspaces first: a new search).
pick() { e2e_keys one Home BSpace BSpace BSpace BSpace BSpace BSpace; e2e_text one "$1"; }
# Every row of the screen is 100 columns or less, and the viewer's frame stands straight.
straight() {
  e2e_screen one | python3 -c '
import sys
rows = sys.stdin.read().split("\n")
wide = [r for r in rows if len(r) > 100]
edges = {r.rfind("\u2551") for r in rows if "\u2551" in r[10:]}
if wide or len(edges) > 2:
    print("FAIL: " + sys.argv[1] + ": the screen is broken", *rows, sep="\n")
    sys.exit(1)
' "$1" || E2E_FAILED=1
}

# 6. The hex viewer: the first rows and the size at once.
pick big
e2e_keys one C-x
e2e_wait one "C:\\DOCS\\big.bin (1,073,741,824 bytes)" 10
e2e_wait one "00000000: 48 45 41 44 00 00 00 00 00 00 00 00 00 00 00 00 │HEAD" 10
straight "hex viewer"
# End: the last row, its offset 3FFFFFF0.
e2e_keys one End
e2e_wait one "3FFFFFF0: 00 00 00 00 00 00 00 00 00 00 00 00 54 41 49 4C │            TAIL" 10
e2e_keys one M-F3
e2e_wait_gone one "big.bin (1,073,741,824 bytes)"

# The text viewer: tabs to columns of eight, bad bytes as single cells.
pick lo
e2e_keys one C-v
e2e_wait one "start   |tab    here"
e2e_wait one "■ utf8 ├( end"
e2e_wait one "last line"
straight "text viewer"
# End scrolls to the end of the longest line shown.
e2e_keys one End
e2e_wait one "aaaaaaa0123456789"
straight "text viewer at the end of its lines"
e2e_keys one Home
e2e_wait one "start   |tab    here"
e2e_keys one M-F3
e2e_wait_gone one "start   |tab"

# A file gone since the listing: a Retry/Abort box, Retry asks again, Abort opens nothing.
rm "$c/DOCS/vanish.txt"
pick va
e2e_keys one C-x
e2e_wait one "File not found: C:\\DOCS\\vanish.txt"
e2e_keys one Enter
e2e_wait one "File not found: C:\\DOCS\\vanish.txt"
e2e_keys one Tab Enter
e2e_wait_gone one "File not found"
e2e_screen one | grep -qF "vanish.txt (" && { echo "FAIL: a viewer opened"; E2E_FAILED=1; }
e2e_keys one C-v
e2e_wait one "File not found: C:\\DOCS\\vanish.txt"
e2e_keys one Escape
e2e_wait_gone one "File not found"
e2e_quit one
e2e_finish
