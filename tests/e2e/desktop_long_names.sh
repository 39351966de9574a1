#!/usr/bin/env bash
# Long names at 80x25: type-ahead to a deep directory scrolls the tree sideways so that the
# highlighted name shows whole; a file name too long for the list's name column is cut in
# its middle with its age suffix "(0)" kept; the directory line keeps the path's drive and
# last directory; back at the top the tree shows its left edge.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
deep="$tmp/c/LEVEL-ONE-OF-THE-TREE/LEVEL-TWO-OF-THE-TREE/LEVEL-THREE-OF-IT/ZEBRA-AT-THE-BOTTOM"
mkdir -p "$deep" "$tmp/e"
printf 'x' >"$deep/all headers.txt"
printf 'y' >"$deep/short.txt"
drives="C=$tmp/c,E=$tmp/e"
(cd "$tmp/e" && QV_DRIVES="$drives" "$tool" new WORK.BDF --source C --dest E >/dev/null) ||
  fail "the definition was not made"

S=names
e2e_start_in "$S" 80 25 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" WORK
e2e_wait "$S" "Version 1.0" 30 || e2e_finish
e2e_keys "$S" Enter
e2e_wait_gone "$S" "Version 1.0"
e2e_wait "$S" "LEVEL-ONE"
e2e_text "$S" "Z"
# The deep name whole on the screen, and the list of its directory beside it.
e2e_wait "$S" "ZEBRA-AT-THE-BOTTOM" || e2e_finish
e2e_wait "$S" "short.txt(0)" || e2e_wait "$S" "SHORT.TXT(0)"
screen=$(e2e_screen "$S")
grep -qiF "all he…rs.txt(0)" <<<"$screen" || { e2e_fail "the long name is not cut in its middle"; echo "$screen" >&2; }
grep -qiF "all headers.txt(" <<<"$screen" && e2e_fail "the long name shows cut at its end"
grep -qF "──ZEBRA-AT-THE-BOTTOM" <<<"$screen" || { e2e_fail "the tree does not show the name"; echo "$screen" >&2; }
# The directory line keeps the drive and the last directory, "…" between.
grep -qF "Directory: C:\…\ZEBRA-AT-THE-BOTTOM " <<<"$screen" ||
  { e2e_fail "the directory line is not shortened between its ends"; echo "$screen" >&2; }
# Back to the top of the tree: its left edge again.
e2e_keys "$S" C-PageUp
e2e_wait "$S" "└──C: [" || e2e_finish
e2e_quit "$S"
e2e_finish
