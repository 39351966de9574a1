#!/usr/bin/env bash
# A user looks for text in the viewers. The text viewer on a 200 MB file: F7 finds a word far
# into it, n the next one near its end, N goes back to the earlier one; the status line
# offers the viewer's own keys, F1 shows the viewer's help topic, Esc closes it. The hex
# viewer finds a byte sequence typed in hexadecimal, F1 shows its topic and Esc closes it.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/defs" "$tmp/set"
# 200 MB of lines; "Zebracorn one" after 100 MB, "Zebracorn two" in the last line.
line='the quick brown fox jumps over the lazy dog 0123456789'
{
  yes "$line" | head -c 100000000
  echo "here is Zebracorn one"
  yes "$line" | head -c 99999000
  echo "and at the end Zebracorn two"
} >"$c/DOCS/big.txt"
head -c 300000 /dev/zero >"$c/DOCS/blob.bin"
printf '\xde\xad\xbe\xef' | dd of="$c/DOCS/blob.bin" bs=1 seek=250000 conv=notrunc status=none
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
e2e_wait one "blob.bin(0)"
pick() { e2e_keys one Home BSpace BSpace BSpace BSpace BSpace BSpace; e2e_text one "$1"; }

# The text viewer: its own status line.
pick big
e2e_keys one C-v
e2e_wait one "the quick brown fox"
e2e_wait one "F7 Find"
e2e_wait one "Esc Close"
# F7: the dialog, the word in any case, forward.
e2e_keys one F7
e2e_wait one "Text to find"
e2e_text one zebracorn
e2e_keys one Enter
e2e_wait one "here is Zebracorn one" 60
# n: the next one, near the end; N: back to the earlier one.
e2e_text one n
e2e_wait one "and at the end Zebracorn two" 60
e2e_wait_gone one "here is Zebracorn one" 5
e2e_text one N
e2e_wait one "here is Zebracorn one" 60
e2e_wait_gone one "Zebracorn two" 5
# Exact case finds nothing more: told in a box.
e2e_keys one F7
e2e_wait one "Text to find"
e2e_keys one M-e Enter
e2e_wait one "was not found" 60
e2e_keys one Enter
e2e_wait_gone one "was not found"
# F1: the viewer's topic; Esc closes help, then the viewer.
e2e_keys one F1
e2e_wait one "Shows a file as lines of text"
e2e_keys one Escape
e2e_wait_gone one "Shows a file as lines of text"
e2e_wait one "here is Zebracorn one"
e2e_keys one Escape
e2e_wait_gone one "here is Zebracorn one"
e2e_wait one "blob.bin(0)"

# The hex viewer: bytes typed in hexadecimal.
pick blob
e2e_keys one C-x
e2e_wait one "C:\\DOCS\\blob.bin (300,000 bytes)" 10
e2e_wait one "F7 Find"
e2e_keys one F7
e2e_wait one "Text to find"
e2e_text one "de ad be ef"
e2e_keys one M-h Enter
e2e_wait one "3D090: DE AD BE EF 00" 20
# F1: its topic; Esc closes help, Esc closes the viewer.
e2e_keys one F1
e2e_wait one "sixteen bytes a row"
e2e_keys one Escape
e2e_wait_gone one "sixteen bytes a row"
e2e_keys one Escape
e2e_wait_gone one "blob.bin (300,000 bytes)"
e2e_quit one
e2e_finish
