#!/usr/bin/env bash
# Bad input as a user meets it: a damaged definition picked in the file-open dialog gives
# its message and no window, and the program goes on; a definition on a medium that is
# full cannot be saved: the user is told, the window stays open and changed, the file on
# the medium is as it was, and Save as puts the definition somewhere with room.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/d"
printf 'hello' >"$c/DOCS/a.txt"
printf '!l\x05\x00garbage that is no definition' >"$c/BROKEN.BDF"
broken=$(md5sum <"$c/BROKEN.BDF")
# D: a medium with room for a small definition and little more.
(cd "$c" && QV_DRIVES="C=$c,D=$tmp/d" "$tool" new 'D:\FULL' --source C --dest A >/dev/null)
size=$(stat -c %s "$tmp/d/FULL.BDF")
full=$(md5sum <"$tmp/d/FULL.BDF")
drives="C=$c,D=$tmp/d:$((size + 64))"

e2e_start_in b 90 28 "$c" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- \
  "$prog"
e2e_wait b "Version 1.0" 20 || e2e_finish
e2e_keys b Enter
e2e_wait_gone b "Version 1.0"
# The damaged file, picked in the dialog.
e2e_keys b F3
e2e_wait b "Open Definition"
e2e_wait b "BROKEN.BDF"
e2e_keys b C-y
e2e_text b "BROKEN.BDF"
e2e_keys b Enter
e2e_wait b "The definition cannot be opened"
e2e_keys b Enter
e2e_wait_gone b "The definition cannot be opened"
e2e_screen b | grep -qF "BROKEN.BDF ═" && { echo "FAIL: a window for the damaged file"; E2E_FAILED=1; }
e2e_check "$(md5sum <"$c/BROKEN.BDF")" "$broken" "the damaged file is left as it was"

# The definition on the full medium: opened, changed, saved with F2.
e2e_keys b F3
e2e_wait b "Open Definition"
e2e_keys b C-y
e2e_text b 'D:\FULL.BDF'
e2e_keys b Enter
e2e_wait b "D:\\FULL.BDF"
e2e_keys b Down C-k
e2e_keys b F2
e2e_wait b "The definition cannot be saved"
e2e_keys b Enter
e2e_wait_gone b "The definition cannot be saved"
e2e_check "$(md5sum <"$tmp/d/FULL.BDF")" "$full" "the definition on the full medium is whole"
[[ ! -e "$tmp/d/FULL.BAK" && ! -e "$tmp/d/FULL.\$\$\$" ]] || { echo "FAIL: left-overs on D:"; ls -la "$tmp/d"; E2E_FAILED=1; }
# Closing: the save question, the save fails again, the window stays open.
e2e_keys b M-F3
e2e_wait b "unsaved changes"
e2e_keys b Enter
e2e_wait b "Save the changes to D:\\FULL.BDF?"
e2e_keys b Enter
e2e_wait b "The definition cannot be saved"
e2e_keys b Enter
e2e_wait b "D:\\FULL.BDF"
# Save as on C: with room: written, the title follows.
e2e_keys b M-f
e2e_wait b "Save as..."
e2e_keys b a
e2e_wait b "Save Definition As"
e2e_keys b C-y
e2e_text b 'C:\FULL'
e2e_keys b Enter
e2e_wait b "C:\\FULL.BDF"
for _ in $(seq 50); do [[ -e "$c/FULL.BDF" ]] && break; sleep 0.1; done
(cd "$c" && QV_DRIVES="C=$c" "$tool" bdf check FULL.BDF >/dev/null) ||
  { echo "FAIL: C:\\FULL.BDF is not a whole definition"; E2E_FAILED=1; }
e2e_quit b
e2e_finish
