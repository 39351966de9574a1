#!/usr/bin/env bash
# A new user opens a Linux tree on the desktop (no preferences file): a hundred names holding
# U+F05C are told in one box with their count, not a box each; a name holding "\" is in the
# tree under its stand-in. F9 backs the tree up and the closing box counts what the
# selection left out: a fifo, a file an exclusion mask leaves out, the hundred names; dotfiles
# and empty files are backed up. qvtool restores every name exactly.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/.config" "$c/sys\\x2dd.slice" "$c/units" "$tmp/a" "$tmp/d" "$tmp/e"
printf 'export EDITOR=vi\n' >"$c/.profile"
printf 'theme=dark\n' >"$c/.config/app.conf"
: >"$c/py.typed"
printf 'slice\n' >"$c/a\\x2db.slice"
printf 'unit\n' >"$c/sys\\x2dd.slice/unit.conf"
printf 'scratch\n' >"$c/notes.tmp"
mkfifo "$c/pipe"
for i in $(seq 100); do : >"$c/units/u"$'\xef\x81\x9c'"$i"; done
drives="C=$c,A=$tmp/a/*:20M,D=$tmp/d,E=$tmp/e"
e2e_start_in s 100 30 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" c:
# The reading of the drives comes first: one box for the hundred names.
e2e_wait s "and 99 more like it" 60 || e2e_finish
e2e_wait s "DRL001"
e2e_keys s Enter
e2e_wait_gone s "and 99 more like it"
# Then the notice of the fifo, and no second box of skipped names.
e2e_wait s "DRL005" || e2e_finish
e2e_keys s Enter
e2e_wait_gone s "DRL005"
e2e_wait s "Version 1.0" || e2e_finish
e2e_keys s Enter
e2e_wait_gone s "Version 1.0"
e2e_wait s "Pending: 39 bytes, 5 files"
e2e_screen s | grep -qF "DRL001" && e2e_fail "a second box of skipped names"
e2e_screen s | grep -qF "DRL001" && e2e_fail "a second box of skipped names"
# The escaped directory in the tree, drawn with the stand-in of its "\".
e2e_wait s "sys⑊x2dd.slice"

e2e_keys s F9
# The reading before the backup tells once again, in one box.
e2e_wait s "and 99 more like it" 60 || e2e_finish
e2e_keys s Enter
e2e_wait s "Please insert a blank formatted disk (#1) in drive A:" 60 || e2e_finish
e2e_keys s Enter
e2e_wait s "The backup is complete." 60 || e2e_finish
e2e_wait s "Left out of this backup:"
e2e_wait s "excluded by a specification: 1"
e2e_wait s "devices, pipes and sockets: 1"
e2e_wait s "refused by this system: 100"
screen=$(e2e_screen s)
grep -qF "hidden files:" <<<"$screen" && e2e_fail "hidden files left out by default"
grep -qF "empty files:" <<<"$screen" && e2e_fail "empty files left out by default"
e2e_keys s Enter
e2e_wait_gone s "The backup is complete."
e2e_quit s

(cd "$tmp/e" && QV_DRIVES="$drives" "$tool" restore QVDATA.BDF --all --to 'D:\OUT' --yes) \
  >"$tmp/restore.out" 2>&1 || e2e_fail "qvtool restore: $(cat "$tmp/restore.out")"
for f in .profile .config/app.conf 'a\x2db.slice' 'sys\x2dd.slice/unit.conf'; do
  cmp -s "$c/$f" "$tmp/d/OUT/$f" || e2e_fail "$f is not restored as it was"
done
[[ -f "$tmp/d/OUT/py.typed" && ! -s "$tmp/d/OUT/py.typed" ]] || e2e_fail "the empty file is not restored"
[[ ! -e "$tmp/d/OUT/notes.tmp" ]] || e2e_fail "the excluded file was backed up"
e2e_finish
