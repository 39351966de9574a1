#!/usr/bin/env bash
# The jobs that work from the disks: the integrity check of disk 2 is clean; after one byte
# inside a record on disk 2 is flipped it reports the damaged block, and the next F9 backs
# that file up again. Giving up disk 1 makes F9 back its files up again, and a restore
# afterwards is byte for byte. With the definition file lost, Rebuild reads the disks alone
# into a new definition whose catalog restores the tree byte for byte.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/jobs_fixture.sh"
e2e_setup "$1"
jobs_make_drives "$tmp"
jobs_tool "$tmp" new WORK.BDF --source C --dest A >/dev/null
jobs_tool "$tmp" backup WORK.BDF --yes >"$tmp/first.out" 2>&1 || { cat "$tmp/first.out"; exit 1; }
[[ -e "$tmp/a/DISK-002/WORK.002" ]] || { echo "FAIL: the first backup did not take two disks"; exit 1; }

integrity_check() {
  e2e_keys "$S" M-b
  e2e_wait "$S" "Integrity check"
  e2e_keys "$S" i
  e2e_wait "$S" "Check Disk"
  e2e_keys "$S" C-y
  e2e_text "$S" "$1"
  e2e_keys "$S" Enter
}

# A clean disk 2.
S=one
jobs_start "$S" "$tmp" WORK
e2e_wait "$S" "E:\\WORK.BDF"
integrity_check 2
jobs_answer_prompts "$S" "The disk has no damaged blocks." || e2e_finish
e2e_keys "$S" Enter
e2e_quit "$S"

# One byte flipped inside the first record of a file of DOCS on disk 2.
read -r page path < <(cd "$tmp/c" && QV_DRIVES="C=$tmp/c,A=$tmp/a/DISK-002" "$tool" volume dump 'A:\WORK.002' --json |
  python3 -c '
import json, sys
for p in json.load(sys.stdin)["pages"]:
    if p.get("kind") == "block" and p.get("path", "").startswith("\\DOCS"):
        print(p["page"], p["path"]); break')
[[ -n "${page:-}" ]] || { echo "FAIL: no record of DOCS on disk 2"; exit 1; }
python3 - "$tmp/a/DISK-002/WORK.002" $(( page * 512 + 100 )) <<'PY'
import sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2])); f.write(bytes([b[0] ^ 0xFF]))
PY
S=two
jobs_start "$S" "$tmp" WORK
e2e_wait "$S" "E:\\WORK.BDF"
integrity_check 2
jobs_answer_prompts "$S" "damaged." || e2e_finish
screen=$(e2e_screen "$S")
grep -qF "${path##*\\}" <<<"$screen" || { echo "FAIL: the damaged block's file ($path) is not named"; echo "$screen"; E2E_FAILED=1; }
e2e_keys "$S" Enter
e2e_wait "$S" "Damaged blocks found on the disk:"
e2e_keys "$S" Enter
e2e_keys "$S" F9
e2e_wait "$S" "Files to back up: 1"
jobs_answer_prompts "$S" "The backup is complete." || e2e_finish
e2e_keys "$S" Enter

# Disk 1 given up: its files are backed up again.
e2e_keys "$S" M-b
e2e_wait "$S" "Reuse disk..."
e2e_keys "$S" u
e2e_wait "$S" "Reuse Disk"
e2e_keys "$S" C-y
e2e_text "$S" 1
e2e_keys "$S" Enter
e2e_wait_gone "$S" "Reuse Disk"
# The window's figures, read before the backup runs (its own count falls as it works):
# the files of disk 1 are pending again.
e2e_wait_gone "$S" "Pending: 0 bytes, 0 files" || echo "FAIL: nothing to back up after giving up disk 1"
e2e_keys "$S" F9
jobs_answer_prompts "$S" "The backup is complete." || e2e_finish
e2e_keys "$S" Enter
e2e_wait "$S" "Pending: 0 bytes, 0 files"
e2e_quit "$S"
jobs_tool "$tmp" restore WORK.BDF --all --to 'D:\R1' --yes >"$tmp/r1.out" 2>&1 ||
  { echo "FAIL: restore after the reuse:"; cat "$tmp/r1.out"; E2E_FAILED=1; }
jobs_same_tree "$tmp/c" "$tmp/d/R1" || { echo "FAIL: the tree restored after the reuse differs"; E2E_FAILED=1; }

# The definition file lost: Rebuild from the disks alone.
rm -f "$tmp/e/WORK.BDF" "$tmp/e/WORK.BAK"
S=three
jobs_start "$S" "$tmp"
e2e_keys "$S" M-b
e2e_wait "$S" "Rebuild definition..."
e2e_keys "$S" l
e2e_wait "$S" "Rebuild Definition"
e2e_keys "$S" C-y
e2e_text "$S" WORK
e2e_keys "$S" Enter
# Every disk the box holds is confirmed; the prompt for the next one is cancelled.
end=$(( $(date +%s) + 180 ))
while (( $(date +%s) < end )); do
  screen=$(e2e_screen "$S")
  if n=$(grep -oE "Please insert disk number [0-9]+" <<<"$screen" | grep -oE "[0-9]+$"); then
    if [[ -d "$tmp/a/$(printf 'DISK-%03d' "$n")" ]]; then e2e_keys "$S" Enter; else e2e_keys "$S" Escape; break; fi
    sleep 0.5
  fi
  sleep 0.2
done
e2e_wait "$S" "E:\\WORK.BDF" 60
e2e_wait_gone "$S" "Rebuild" 60
for _ in $(seq 100); do [[ -e "$tmp/e/WORK.BDF" ]] && break; sleep 0.1; done
e2e_quit "$S"
jobs_tool "$tmp" restore WORK.BDF --all --to 'D:\R2' --yes >"$tmp/r2.out" 2>&1 ||
  { echo "FAIL: restore from the rebuilt definition:"; cat "$tmp/r2.out"; E2E_FAILED=1; }
jobs_same_tree "$tmp/c" "$tmp/d/R2" || { echo "FAIL: the tree restored from the rebuilt definition differs"; E2E_FAILED=1; }
e2e_finish
