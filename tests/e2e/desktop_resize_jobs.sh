#!/usr/bin/env bash
# A backup over three changer disks while the pane is resized: to 70x20, 60x18, back to
# 80x25 and to 100x32, both while the job runs and while a disk prompt is up. Below a
# window's size the program goes on (nothing is drawn past the pane) and its last row asks
# for a larger terminal; whenever the pane is 80x25 or larger again, the frames of the
# status window and of the prompt are whole. The backup completes and its disks restore the
# tree byte for byte.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DATA" "$tmp/e" "$tmp/a" "$tmp/back"
# Ten MB that do not compress: three disks of 4 MB.
python3 - "$tmp/c/DATA" <<'PY'
import os, random, sys
rng = random.Random(24)
for i in range(5):
    with open(os.path.join(sys.argv[1], 'PART%d.BIN' % i), 'wb') as f:
        f.write(rng.randbytes(2 << 20))
PY
drives="C=$tmp/c,A=$tmp/a/*:4M,E=$tmp/e"
(cd "$tmp/e" && QV_DRIVES="$drives" "$tool" new WORK.BDF --source C --dest A >/dev/null) ||
  fail "the definition was not made"

# frame_whole NAME TEXT WHAT: the window whose title row holds TEXT has a whole frame: both top corners, both sides on every row and both bottom corners, inside the pane.
frame_whole() {
  local name=$1 text=$2 what=$3 out
  out=$(e2e_screen "$name" | python3 -c '
import sys
text = sys.argv[1]
rows = sys.stdin.read().split("\n")
tl, tr, side, bl, br = "╔┌", "╗┐", "║│", "╚└", "╝┘"
for y, row in enumerate(rows):
    at = row.find(text)
    if at < 0:
        continue
    left = max((row.rfind(c, 0, at) for c in tl), default=-1)
    right = min((i for i in (row.find(c, at) for c in tr) if i >= 0), default=-1)
    if left < 0 or right < 0:
        continue
    for yy in range(y + 1, len(rows)):
        r = rows[yy]
        if len(r) <= right:
            print("row %d is cut at column %d" % (yy, len(r))); sys.exit(0)
        if r[left] in bl:
            if r[right] not in br:
                print("bottom right corner missing on row %d" % yy); sys.exit(0)
            print("whole %d,%d-%d,%d" % (left, y, right, yy)); sys.exit(0)
        if r[left] not in side or r[right] not in side:
            print("side missing on row %d: %r" % (yy, r)); sys.exit(0)
    print("no bottom edge"); sys.exit(0)
print("not on the screen")
' "$text")
  if [[ "$out" != whole* ]]; then
    e2e_fail "$what: $out"
    e2e_screen "$name" >&2
  fi
}

# resize_round NAME TEXT...: the pane to 70x20, 60x18, 80x25 and 100x32; after each return
# to 80x25 or larger every window whose frame holds one of TEXT is whole.
resize_round() {
  local name=$1 w h t
  shift
  for size in 70x20 60x18 80x25 100x32 80x25; do
    w=${size%x*} h=${size#*x}
    e2e_resize "$name" "$w" "$h"
    sleep 0.3
    if (( w < 76 )); then
      # Narrower than the status window: the last row asks for a larger terminal.
      e2e_wait_row "$name" $((h - 1)) "to see the whole window" "notice at ${size}"
    else
      e2e_wait_row "$name" $((h - 1)) "Mem " "status line at ${size}"
    fi
    if (( w >= 80 )); then
      for t in "$@"; do frame_whole "$name" "$t" "\"$t\" at $size"; done
    fi
  done
}

S=job
e2e_start_in "$S" 80 25 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" WORK
e2e_wait "$S" "Version 1.0" 30 || e2e_finish
e2e_keys "$S" Enter
e2e_wait_gone "$S" "Version 1.0"
e2e_wait "$S" "E:\\WORK.BDF"
e2e_keys "$S" F9
prompts=0 running=0
end=$(( $(date +%s) + 240 ))
while (( $(date +%s) < end )); do
  screen=$(e2e_screen "$S")
  if grep -qF "The backup is complete." <<<"$screen"; then break; fi
  if grep -qF "Please insert" <<<"$screen"; then
    prompts=$((prompts + 1))
    # The prompt is up: the job waits on it.
    resize_round "$S" "Insert Disk" "═ Backup ═" || break
    e2e_keys "$S" Enter
    e2e_wait_gone "$S" "Please insert" 10
    # The job runs: its status window through the same sizes.
    if grep -qF "Disks in set:" <<<"$(e2e_screen "$S")"; then
      running=$((running + 1))
      resize_round "$S" "═ Backup ═" || break
    fi
    continue
  fi
  sleep 0.2
done
e2e_wait "$S" "The backup is complete." 5 || e2e_finish
echo "disk prompts: $prompts, resizes while the job ran: $running"
(( prompts >= 3 )) || e2e_fail "only $prompts disk prompts for three disks"
[[ -e "$tmp/a/DISK-003/WORK.003" ]] || e2e_fail "the backup did not reach disk 3"
e2e_keys "$S" Enter
e2e_quit "$S"

# The disks restore the tree as it was.
(cd "$tmp/e" && QV_DRIVES="$drives,D=$tmp/back" "$tool" restore WORK.BDF --all --to 'D:\' --yes \
  >"$tmp/restore.out" 2>&1) || { cat "$tmp/restore.out"; e2e_fail "restore"; }
cmp -s <(cd "$tmp/c" && find . -type f -exec md5sum {} + | sort) \
  <(cd "$tmp/back" && find . -type f -exec md5sum {} + | sort) || e2e_fail "restored tree differs"
e2e_finish
