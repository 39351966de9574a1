#!/usr/bin/env bash
# Esc backs out, never discards. A changed definition: Alt+X, OK to "unsaved changes", Esc
# on the save question: the program goes on with its changes; the same with Alt+F3 and with
# the Cancel button. Don't save then leaves without writing the definition file; a hang-up
# (the terminal closed) ends the program without writing it either.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS" "$tmp/a" "$tmp/e"
printf 'hello\n' >"$tmp/c/DOCS/a.txt"
printf 'world\n' >"$tmp/c/DOCS/b.txt"
drives="C=$tmp/c,A=$tmp/a,E=$tmp/e"
start() {  # start NAME ARGS...
  local name=$1
  shift
  e2e_start_in "$name" 100 30 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- \
    "$prog" "$@"
  e2e_wait "$name" "Version 1.0" 30 || e2e_finish
  e2e_keys "$name" Enter
}
# ask NAME KEY: KEY, OK on "unsaved changes", and the save question is up.
ask() {
  sleep 0.2
  e2e_keys "$1" "$2"
  e2e_wait "$1" "unsaved changes" || e2e_finish
  e2e_keys "$1" Enter
  e2e_wait "$1" "Save the changes to E:\\QVDATA.BDF?" || e2e_finish
  e2e_wait "$1" "Don't save"
}
stamp() { stat -c '%s %Y' "$tmp/e/QVDATA.BDF" 2>/dev/null; md5sum <"$tmp/e/QVDATA.BDF" 2>/dev/null; }

start s c:
e2e_wait s "Pending: 12 bytes, 2 files" || e2e_finish
# A change: the cursor to DOCS, its backup mark off.
e2e_keys s Down Down
e2e_wait s "Directory: C:\\DOCS"
e2e_keys s C-k
e2e_wait s "Pending: 0 bytes, 0 files" || e2e_finish
for way in M-x M-F3; do
  ask s "$way"
  e2e_keys s Escape
  e2e_wait_gone s "Save the changes"
  e2e_wait s "Pending: 0 bytes, 0 files"
  e2e_screen s | grep -qF "E:\\QVDATA.BDF" || { echo "FAIL: the definition was closed by Esc after $way"; E2E_FAILED=1; }
  [[ ! -e "$tmp/e/QVDATA.BDF" ]] || { echo "FAIL: Esc after $way wrote the definition"; E2E_FAILED=1; }
done
# The Cancel button backs out the same way.
ask s M-x
e2e_keys s Tab Tab Enter
e2e_wait_gone s "Save the changes"
e2e_wait s "Pending: 0 bytes, 0 files"
e2e_screen s | grep -qF "[exited" && fail "Cancel on the save question ended the program"

# Saved once (Save, the default), then changed again: Don't save leaves the file as it was.
ask s M-x
e2e_keys s Enter
e2e_wait s "Copy the definition file to A:?" || e2e_finish
e2e_keys s Escape
e2e_wait s "[exited 0]" || e2e_finish
[[ -s "$tmp/e/QVDATA.BDF" ]] || fail "Save did not write the definition"
e2e_tmux kill-session -t s
before=$(stamp)
sleep 1.1  # a write would show in the modification time

start t QVDATA.BDF
# Nothing backed up yet: the saved definition holds no marks, all is pending again.
e2e_wait t "Pending: 12 bytes, 2 files" || e2e_finish
e2e_keys t Down Down
e2e_wait t "Directory: C:\\DOCS"
e2e_keys t C-k
e2e_wait t "Pending: 0 bytes, 0 files" || e2e_finish
ask t M-x
e2e_keys t d
e2e_wait t "[exited 0]" || e2e_finish
e2e_check "$(stamp)" "$before" "the definition after Don't save"

# A hang-up with unsaved changes: the program ends, the file is not written.
start u QVDATA.BDF
# Nothing backed up yet: the saved definition holds no marks, all is pending again.
e2e_wait u "Pending: 12 bytes, 2 files" || e2e_finish
e2e_keys u Down Down
e2e_wait u "Directory: C:\\DOCS"
e2e_keys u C-k
e2e_wait u "Pending: 0 bytes, 0 files" || e2e_finish
e2e_tmux kill-session -t u
sleep 2
e2e_check "$(stamp)" "$before" "the definition after a hang-up"
[[ ! -e "$tmp/e/QVDATA.BAK" ]] || { echo "FAIL: a hang-up saved the definition (a .BAK is there)"; E2E_FAILED=1; }
e2e_finish
