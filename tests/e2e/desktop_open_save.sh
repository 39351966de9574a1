#!/usr/bin/env bash
# A user opens a new definition of drive C from the command line, walks the tree, marks a
# directory, leaves with Alt+X (confirming the unsaved changes and the save) and finds the
# definition written with the marks made. Then: a name with no file makes a new definition
# that writes nothing until saved; a mask shows the file-open dialog, Esc leaves nothing
# open; a damaged definition gives its message and the program goes on.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS/SUB" "$c/MUSIC" "$c/Übung"
printf 'hello' >"$c/DOCS/a.txt"
printf 'world!' >"$c/DOCS/SUB/b.txt"
head -c 3000 /dev/zero >"$c/MUSIC/song.mp3"
printf 'x' >"$c/Übung/straße.txt"
drives="C=$c,A=$tmp/a"
start() {  # start NAME ARGS...
  local name=$1
  shift
  e2e_start_in "$name" 100 32 "$c" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- \
    "$prog" "$@"
}

# 1. qvpro c:
start one c:
e2e_wait one "Version 1.0" 20 || e2e_finish
e2e_keys one Enter
e2e_wait one "C:\\QVDATA.BDF"
e2e_wait one "C: ["
# Four files; the definition's lock file beside them is the program's own, never catalogued.
e2e_wait one "Pending: 3,012 bytes, 4 files"
# The cursor to DOCS: the directory line and the list follow.
e2e_keys one Down Down
e2e_wait one "Directory: C:\\DOCS"
e2e_wait one "a.txt"
e2e_keys one Down
e2e_wait one "Directory: C:\\DOCS\\SUB"
e2e_wait one "b.txt"
# Ctrl+K takes the backup mark off the directory and everything below it ...
e2e_keys one Up C-k
e2e_wait one "Pending: 3,001 bytes, 2 files"
# ... puts it back on the subdirectory alone ...
e2e_keys one Down C-k
e2e_wait one "Pending: 3,007 bytes, 3 files"
# ... and off the whole drive.
e2e_keys one Up Up C-k
e2e_wait one "Pending: 0 bytes, 0 files"
e2e_keys one M-x
e2e_wait one "unsaved changes"
e2e_keys one Enter
e2e_wait one "Save the changes to C:\\QVDATA.BDF?"
e2e_keys one Enter
# The copy question (a saved definition is offered to the destination): Cancel.
e2e_wait one "Copy the definition file to A:?"
e2e_keys one Escape
e2e_wait one "[exited 0]"
e2e_screen one | grep -qF "QV Pro Backup" || { echo "FAIL: the about box is not left above the prompt"; E2E_FAILED=1; }
json=$(cd "$c" && QV_DRIVES="$drives" "$tool" bdf dump QVDATA.BDF --json)
e2e_check "$(jq -r '.sourceDrives' <<<"$json")" "C" "source drives in the saved definition"
# A definition keeps the entries that hold backups: here the drive, unmarked.
e2e_check "$(jq -r '.drives[0].root.status' <<<"$json")" "1----" "the drive's mark"

# 1b. Marks on files that were backed up (by qvtool) are kept with them. The definition
# lives on D:, apart from the files it backs up.
mkdir -p "$tmp/set" "$tmp/defs"
# Long names: a directory of 100 two-byte letters, and a file whose DOS path is the longest
# the catalog keeps (255 bytes).
long_dir=$(python3 -c 'print("é" * 100)')
long_file=$(python3 -c 'print("f" * 47 + ".txt")')
mkdir -p "$c/$long_dir" "$c/$(printf 'd%.0s' $(seq 200))"
printf 'long' >"$c/$long_dir/ü.txt"
printf 'edge' >"$c/$(printf 'd%.0s' $(seq 200))/$long_file"
export QV_DRIVES="C=$c,D=$tmp/defs,A=$tmp/set/*:4M"
(cd "$tmp/defs" && "$tool" new QVDATA --source C --dest A >/dev/null &&
  "$tool" backup QVDATA --yes >/dev/null 2>&1) || { echo "FAIL: qvtool backup"; E2E_FAILED=1; }
printf 'hello again' >"$c/DOCS/a.txt"
printf 'world, again' >"$c/DOCS/SUB/b.txt"
e2e_start_in marks 100 32 "$tmp/defs" QV_DRIVES="$QV_DRIVES" PATH="$build:/usr/bin:/bin" -- \
  "$prog" QVDATA
e2e_wait marks "Version 1.0" 20 || e2e_finish
e2e_keys marks Enter
e2e_wait marks "D:\\QVDATA.BDF"
e2e_wait marks "──éééééééééé"
e2e_wait marks "Pending: 23 bytes, 2 files"
# The tree's type-ahead finds each directory (Home first: a new search).
goto() { e2e_keys marks Home; e2e_text marks "$1"; e2e_wait marks "Directory: C:\\$2"; }
# The backup marks change the pending figures (and are taken again at every opening) ...
goto DOC DOCS
e2e_keys marks C-k
e2e_wait marks "Pending: 0 bytes, 0 files"
goto SUB 'DOCS\SUB'
e2e_keys marks C-k
e2e_wait marks "Pending: 12 bytes, 1 files"
# ... exclusions (Ctrl+E) and restore marks (Ctrl+R) of backed-up versions are kept.
goto MU MUSIC
e2e_keys marks C-e
e2e_wait marks "Excluded: 3,000 bytes, 1 files"
goto Ü Übung
e2e_keys marks C-r
e2e_wait marks "Restore: 1 bytes, 1 files"
e2e_quit marks
json=$(cd "$tmp/defs" && "$tool" bdf dump QVDATA.BDF --json)
status() { jq -r --arg n "$1" '[.. | objects | select(.name? == $n) | .versions[-1].status] | first' <<<"$json"; }
e2e_check "$(status song.mp3)" "1bx--" "song.mp3 excluded"
e2e_check "$(status straße.txt)" "1b--r" "straße.txt marked for restore (a non-ASCII name round-trips)"
e2e_check "$(status a.txt)" "1b---" "a.txt's backed-up version as it was"
e2e_check "$(status ü.txt)" "1b---" "a file below a long non-ASCII name round-trips"
e2e_check "$(status "$long_file")" "1b---" "a file whose path is 255 bytes round-trips"
e2e_check "$(jq -r --arg p "C:\\$long_dir" '[.. | objects | select(.path? == $p) | .path] | first' <<<"$json")" \
  "C:\\$long_dir" "the long directory's path kept whole"
drives="C=$c,A=$tmp/a"
unset QV_DRIVES

# 2. A name with no file: a new definition, nothing written until saved.
start two WORK
e2e_wait two "Version 1.0" 20 || e2e_finish
e2e_keys two Enter
e2e_wait two "C:\\WORK.BDF"
[[ ! -e "$c/WORK.BDF" ]] || { echo "FAIL: WORK.BDF written before a save"; E2E_FAILED=1; }
e2e_keys two F2
for _ in $(seq 50); do [[ -e "$c/WORK.BDF" ]] && break; sleep 0.1; done
[[ -e "$c/WORK.BDF" ]] || { echo "FAIL: F2 did not write WORK.BDF"; E2E_FAILED=1; }
e2e_keys two M-x
e2e_wait two "[exited 0]"

# A mask: the file-open dialog; Esc leaves no definition open.
start three '*.BDF'
e2e_wait three "Open Definition" 20 || e2e_finish
e2e_wait three "QVDATA.BDF"
e2e_wait three "WORK.BDF"
e2e_keys three Escape
e2e_wait_gone three "Open Definition"
e2e_keys three Enter
e2e_wait_gone three "Version 1.0"
e2e_screen three | grep -qF ".BDF ═" && { echo "FAIL: a definition window after Esc"; E2E_FAILED=1; }
e2e_keys three M-x
e2e_wait three "[exited 0]"

# A damaged definition: its message, no window, the program goes on and the file stays.
printf '!l\x05garbage' >"$c/BAD.BDF"
before=$(md5sum <"$c/BAD.BDF")
start four BAD
e2e_wait four "The definition cannot be opened" 20 || e2e_finish
e2e_keys four Enter
e2e_wait four "Version 1.0"
e2e_keys four Enter
e2e_keys four F3
e2e_wait four "Open Definition"
e2e_keys four Escape
e2e_keys four M-x
e2e_wait four "[exited 0]"
e2e_check "$(md5sum <"$c/BAD.BDF")" "$before" "the damaged file is left as it was"
e2e_finish
