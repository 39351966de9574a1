#!/usr/bin/env bash
# After a first backup: two files changed, one deleted, one added; opening the definition
# reads the drives again and F9 backs up only those. Esc in the status window during the
# large file stops the run after the current block, and the next F9 completes it.
# Then an older version of a file (in the version list) and a whole directory (in the tree)
# are marked for restore, the restore directory is set to D:\OUT, and Restore writes exactly
# those files there, byte for byte; with overwrite off, a second restore asks before it
# replaces a file.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/jobs_fixture.sh"
e2e_setup "$1"
jobs_make_drives "$tmp"
c="$tmp/c"
jobs_tool "$tmp" new WORK.BDF --source C --dest A >/dev/null
jobs_tool "$tmp" backup WORK.BDF --yes >"$tmp/first.out" 2>&1 || { cat "$tmp/first.out"; exit 1; }
cp "$c/DOCS/D0/F1.TXT" "$tmp/F1.old"
# The changes.
head -c 1000000 /dev/zero | tr '\0' 'n' >>"$c/BIG/NOISE.BIN"
echo "a new line" >>"$c/DOCS/D0/F1.TXT"
rm "$c/DOCS/D2/F3.TXT"
echo "a new file" >"$c/DOCS/NEW.TXT"

jobs_start s "$tmp" WORK
e2e_wait s "E:\\WORK.BDF"
e2e_wait s "Pending: 21,"
e2e_keys s F9
e2e_wait s "Files to back up: 3"
# The large file comes first: Esc while it is being copied.
e2e_wait s "Please insert disk number 2 in drive A:"
e2e_keys s Enter
sleep 0.2
e2e_keys s Escape
e2e_wait_gone s "Files to back up" 60
e2e_wait_gone s "The backup is complete." 1
screen=$(e2e_screen s)
grep -qF "Pending: 0 bytes" <<<"$screen" && { echo "FAIL: nothing was left pending after Esc"; E2E_FAILED=1; }
# The next F9 completes it.
e2e_keys s F9
jobs_answer_prompts s "The backup is complete." || e2e_finish
e2e_keys s Enter
e2e_wait s "Pending: 0 bytes, 0 files"

# Restore: the file deleted from C was marked when the drives were read; Alt+R twice takes
# the marks off every drive first. Then the older version of D0\F1.TXT from the list, the whole
# of D1 from the tree.
e2e_keys s Home Down M-r M-r
e2e_wait s "Restore: 0 bytes, 0 files"
e2e_keys s Down Down Down Tab Down C-r
e2e_wait s "f1.txt(0)        b--r"
e2e_keys s Tab Down C-r
e2e_wait s "Restore: 13,091 bytes, 6 files"
mkdir -p "$tmp/d/OUT"
jobs_restore_to s 'D:\OUT'
e2e_keys s r
e2e_wait s "Files to restore: 6"
jobs_answer_prompts s "The restore is complete." || e2e_finish
e2e_keys s Enter
e2e_wait_gone s "The restore is complete."
found=$(cd "$tmp/d/OUT" && find . -type f | sort | tr '\n' ' ')
e2e_check "$found" "./DOCS/D0/F1.TXT ./DOCS/D1/F0.TXT ./DOCS/D1/F1.TXT ./DOCS/D1/F2.TXT ./DOCS/D1/F3.TXT ./DOCS/D1/F4.TXT " "the files restored"
cmp -s "$tmp/F1.old" "$tmp/d/OUT/DOCS/D0/F1.TXT" || { echo "FAIL: the older version of F1.TXT differs"; E2E_FAILED=1; }
mkdir -p "$tmp/want/DOCS" && cp -rp "$c/DOCS/D1" "$tmp/want/DOCS/"
jobs_same_tree "$tmp/want" "$tmp/d/OUT" || { echo "FAIL: D1 restored differs"; E2E_FAILED=1; }

# Overwrite off: the same restore asks before it replaces each file; No keeps it.
echo "mine" >"$tmp/d/OUT/DOCS/D1/F0.TXT"
e2e_keys s M-o
e2e_wait s "Overwrite on restore"
e2e_keys s o
# The tree still has its cursor on D1.
e2e_keys s C-r
e2e_wait s "Restore: 11,310 bytes, 5 files"
e2e_keys s M-b
e2e_wait s "Restore to..."
e2e_keys s r
JOBS_REPLACE_ANSWER=n jobs_answer_prompts s "The restore is complete." || e2e_finish
e2e_check "$JOBS_REPLACE_ASKED" 5 "questions whether to replace a file"
e2e_keys s Enter
e2e_check "$(cat "$tmp/d/OUT/DOCS/D1/F0.TXT")" "mine" "a file kept when the replace question was declined"
e2e_quit s
e2e_finish
