#!/usr/bin/env bash
# Closing a changed definition whose destination drive has no disk: OK to the save question
# leads to the copy question; OK there meets the critical-error question on the bottom row;
# Esc there gives the Retry/Abort question; Abort ends the copy with a message. The saved
# definition is whole. Then the same with the disk in the drive: the copy is made, private.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS"
printf 'hello' >"$tmp/c/DOCS/a.txt"
drives="C=$tmp/c,A=$tmp/a"
run() {
  e2e_start_in "$1" 90 30 "$tmp/c" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- \
    "$prog" c:
  e2e_wait "$1" "Version 1.0" 20 || e2e_finish
  e2e_keys "$1" Enter
  e2e_wait "$1" "C:\\QVDATA.BDF"
  # A change: the backup mark off the whole drive.
  e2e_keys "$1" Down C-k
  e2e_wait "$1" "Pending: 0 bytes, 0 files"
  e2e_keys "$1" M-F3
  e2e_wait "$1" "unsaved changes"
  e2e_keys "$1" Enter
  e2e_wait "$1" "Save the changes to C:\\QVDATA.BDF?"
  e2e_keys "$1" Enter
  e2e_wait "$1" "Copy the definition file to A:?"
  e2e_keys "$1" Enter
}

run one
e2e_wait_row one 29 "Disk is not ready in drive A" "the critical-error question on the bottom row"
e2e_wait_row one 29 "Enter to Retry  Esc to Cancel" "its keys"
e2e_keys one Escape
e2e_wait one "Retry"
e2e_wait one "Abort"
e2e_keys one Escape
e2e_wait one "The definition file was not copied"
e2e_keys one Enter
e2e_wait_gone one "C:\\QVDATA.BDF"
e2e_keys one M-x
e2e_wait one "[exited 0]"
(cd "$tmp/c" && QV_DRIVES="$drives" "$tool" bdf check QVDATA.BDF >/dev/null) ||
  { echo "FAIL: the saved definition is not whole"; E2E_FAILED=1; }
[[ ! -e "$tmp/a" ]] || { echo "FAIL: something was made on A:"; E2E_FAILED=1; }

# The disk in the drive: the copy is made, byte for byte.
mkdir -p "$tmp/a"
run two
e2e_wait_gone two "C:\\QVDATA.BDF"
e2e_keys two M-x
e2e_wait two "[exited 0]"
cmp -s "$tmp/c/QVDATA.BDF" "$tmp/a/QVDATA.BDF" || { echo "FAIL: A:\\QVDATA.BDF differs"; E2E_FAILED=1; }
# The copy lists every name the definition backs up: it is the owner's only, whatever the umask.
mode=$(stat -c %a "$tmp/a/QVDATA.BDF")
[[ $mode == 600 ]] || { echo "FAIL: A:\\QVDATA.BDF has mode $mode, not 600"; E2E_FAILED=1; }
e2e_finish
