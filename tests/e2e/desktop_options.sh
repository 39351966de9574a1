#!/usr/bin/env bash
# A user sets a definition up through every option dialog and the preferences through every
# preference dialog: the saved definition (qvtool bdf dump) and QVPRO.PBR (qvtool prefs
# show) say what was chosen. A switch flipped twice is back as it was, its menu text too.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/d"
printf 'hello' >"$c/DOCS/a.txt"
drives="C=$c,D=$tmp/d"
# A user's preferences from before, hidden and empty files off: the dialogs turn them on.
(cd "$c" && QV_DRIVES="$drives" "$tool" prefs set IncludeHiddenSystem=0 MarkEmptyFiles=0) ||
  fail "prefs set"
e2e_start_in q 100 32 "$c" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- \
  "$prog" c:
e2e_wait q "Version 1.0" 20 || e2e_finish
e2e_keys q Enter
e2e_wait q "C:\\QVDATA.BDF"

# dialog KEY TITLE TEXT: opens an item of the Options menu, types TEXT over the line, OK.
dialog() {
  e2e_keys q M-o
  e2e_wait q "Source drives..."
  e2e_keys q "$1"
  e2e_wait q "$2"
  e2e_keys q C-y
  e2e_text q "$3"
  e2e_keys q Enter
  e2e_wait_gone q "$2"
}
dialog s "Source Drives" "c, d"
dialog g "Files to Back Up" "  *.* -*.tmp  "
dialog c "Compression" "*.doc"
# The method and level beside the masks: zstd at level 9.
e2e_keys q M-o
e2e_wait q "Source drives..."
e2e_keys q c
e2e_wait q "fewer disks"
e2e_keys q Tab Down Tab C-y
e2e_text q "9"
e2e_keys q Enter
e2e_wait_gone q "fewer disks"
dialog v "Versions" "5"
# The menu and the dialog say what the number means.
e2e_keys q M-o
e2e_wait q "Versions kept..."
e2e_screen q | grep -qE "Versions kept\.\.\. +5" || { echo "FAIL: the menu does not show 5 versions kept"; E2E_FAILED=1; }
e2e_keys q v
e2e_wait q "Versions kept, newest included"
e2e_wait q "marked for discarding"
e2e_keys q Escape
e2e_wait_gone q "Versions kept, newest included"
e2e_keys q M-o
e2e_wait q "Versions kept..."
e2e_keys q Escape
# The destination: drive B on tape.
e2e_keys q M-o
e2e_wait q "Destination..."
e2e_keys q d
e2e_wait q "Medium"
e2e_keys q C-y
e2e_text q "b"
e2e_keys q Tab Down
e2e_keys q Enter
e2e_wait_gone q "Medium"
e2e_keys q F2
for _ in $(seq 50); do [[ -e "$c/QVDATA.BDF" ]] && break; sleep 0.1; done
json=$(cd "$c" && QV_DRIVES="$drives" "$tool" bdf dump QVDATA.BDF --json)
e2e_check "$(jq -r '.sourceDrives' <<<"$json")" "CD" "source drives"
e2e_check "$(jq -r '.destDrive + .destKind' <<<"$json")" "BT" "destination"
e2e_check "$(jq -r '.globalSpec' <<<"$json")" "*.* -*.TMP" "global specification"
e2e_check "$(jq -r '.compressSpec' <<<"$json")" "*.DOC" "compression specification"
e2e_check "$(jq -r '.compressionMethod + " " + (.compressionLevel|tostring)' <<<"$json")" \
  "zstd 9" "compression method and level"
e2e_check "$(jq -r '.statistics["115"]' <<<"$json")" "5" "versions"

# A switch flipped twice: Off, then On again, the menu text following.
switch_text() {
  e2e_keys q M-o
  e2e_wait q "Verify writes"
  # The menu may be seen half drawn: its row is read until it says $1 (or 5 s pass).
  local row end=$((SECONDS + 5))
  while :; do
    row=$(e2e_screen q | grep -F "Verify writes")
    [[ "$row" == *"$1"* || $SECONDS -ge $end ]] && break
    sleep 0.1
  done
  e2e_keys q Escape
  e2e_wait_gone q "Verify writes"
  [[ "$row" == *"$1"* ]] || { echo "FAIL: Verify writes shows [$row], expected $1"; E2E_FAILED=1; }
}
switch_text On
e2e_keys q M-o
e2e_wait q "Verify writes"
e2e_keys q w
switch_text Off
e2e_keys q M-o
e2e_wait q "Verify writes"
e2e_keys q w
switch_text On
# Mark empty files: on, and kept.
e2e_keys q M-o
e2e_wait q "Mark empty files"
e2e_keys q e

# Display: hidden and system files, sort by size, reversed.
e2e_keys q M-p
e2e_wait q "Display..."
e2e_keys q d
e2e_wait q "Display Preferences"
e2e_keys q M-y M-z M-v Enter
e2e_wait_gone q "Display Preferences"
# Error log: log only, to the log file.
e2e_keys q M-p
e2e_wait q "Error log..."
e2e_keys q e
e2e_wait q "QVDATA.ERR"
e2e_keys q M-l M-f Enter
e2e_wait_gone q "QVDATA.ERR"
# The viewer: a program along PATH.
e2e_keys q M-t
e2e_wait q "Viewer setup..."
e2e_keys q v
e2e_wait q "External Viewer"
e2e_keys q C-y
e2e_text q "cat"
e2e_keys q Enter
e2e_wait_gone q "External Viewer"
# Written now, and read back by qvtool.
e2e_keys q M-p
e2e_wait q "Save preferences"
e2e_keys q s
sleep 0.5
prefs=$(cd "$c" && QV_DRIVES="$drives" "$tool" prefs show)
want() { grep -qxF "$1" <<<"$prefs" || { echo "FAIL: QVPRO.PBR lacks $1"; E2E_FAILED=1; }; }
want "IncludeHiddenSystem=1"
want "SortMode=2"
want "SortDescending=1"
want "VerifyWrites=1"
want "MarkEmptyFiles=1"
want "ErrorReportMode=1"
want "ErrorLogFile=1"
want "ViewerPath=$(command -v cat)"
# And at exit, after a change.
e2e_keys q M-o
e2e_wait q "Overwrite on restore"
e2e_keys q o
e2e_quit q
e2e_wait q "[exited 0]"
prefs=$(cd "$c" && QV_DRIVES="$drives" "$tool" prefs show)
want "OverwriteOnRestore=0"
e2e_finish
