#!/usr/bin/env bash
# The drives of the job tests, sourced after lib.sh:
#   C  a tree of about 60 MB: three files of 20 MB (one of noise, two that compress), small
#      files in sub-directories (19 files), one of them executable; times on even seconds, as a backup
#      keeps them
#   A  a media changer of 20 MB disks
#   D  an empty drive
#   E  the start directory, where the definitions and the preferences are kept
# and helpers to walk the program through a job.

# Run directly (not sourced), this file is not a test: nothing to do.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then exit 0; fi

jobs_make_drives() {
  local root=$1
  mkdir -p "$root/c" "$root/a" "$root/d" "$root/e"
  python3 - "$root/c" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20261213)
def put(rel, data, mode=0o644):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    os.chmod(path, mode)
mb = 1 << 20
put('BIG/NOISE.BIN', rng.randbytes(20 * mb))
put('BIG/TEXT.TXT', b''.join(b'line %08d of the text that compresses\n' % i
                             for i in range(20 * mb // 38))[:20 * mb])
put('BIG/TABLE.DAT', bytes(range(256)) * (20 * mb // 256))
for d in range(3):
    for f in range(5):
        put('DOCS/D%d/F%d.TXT' % (d, f), (b'document %d %d\n' % (d, f)) * (100 + 37 * f))
put('DOCS/RUN.SH', b'#!/bin/sh\necho hello\n', 0o755)
t = 1700000000
for dirpath, _, files in os.walk(root):
    for name in files:
        t += 2
        os.utime(os.path.join(dirpath, name), (t, t))
PY
}

# jobs_same_tree FROM TO: every file of FROM is in TO with the same bytes, modification
# time (to the second) and owner execute bit; prints what differs.
jobs_same_tree() {
  e2e_same_tree "$1" "$2" --files-only --only bytes,mtime,mode --mode-bits 100 \
    --mtime-granularity 1
}

# jobs_start NAME ROOT [ARGS...]: the program in a 100 x 30 pane, started in E.
jobs_start() {
  local name=$1 root=$2
  shift 2
  e2e_start_in "$name" 100 30 "$root/e" \
    QV_DRIVES="C=$root/c,A=$root/a/*:20M,D=$root/d,E=$root/e" PATH="$build:/usr/bin:/bin" -- \
    "$prog" "$@"
  e2e_wait "$name" "Version 1.0" 30 || e2e_finish
  e2e_keys "$name" Enter
  e2e_wait_gone "$name" "Version 1.0"
}

# jobs_answer_prompts NAME DONE_TEXT: confirms every disk prompt with Enter until DONE_TEXT
# shows; fails after the time-out. JOBS_PROMPTS: the prompts answered. With
# JOBS_REPLACE_ANSWER set, the question whether to replace a file is answered with that key
# (JOBS_REPLACE_ASKED counts them).
jobs_answer_prompts() {
  local name=$1 done_text=$2 screen
  JOBS_PROMPTS=0
  JOBS_REPLACE_ASKED=0
  local end=$(( $(date +%s) + 180 ))
  while (( $(date +%s) < end )); do
    screen=$(e2e_screen "$name")
    if grep -qF -- "$done_text" <<<"$screen"; then return 0; fi
    if [[ -n "${JOBS_REPLACE_ANSWER:-}" ]] && grep -qF "already exists. Replace it?" <<<"$screen"; then
      JOBS_REPLACE_ASKED=$((JOBS_REPLACE_ASKED + 1))
      e2e_keys "$name" "$JOBS_REPLACE_ANSWER"
      sleep 0.5
    elif grep -qF "Please insert" <<<"$screen"; then
      JOBS_PROMPTS=$((JOBS_PROMPTS + 1))
      e2e_keys "$name" Enter
      sleep 0.5
    fi
    sleep 0.2
  done
  echo "FAIL: \"$done_text\" did not appear. Screen:" >&2
  e2e_screen "$name" >&2
  E2E_FAILED=1
  return 1
}

# jobs_tool ROOT ARGS...: qvtool with the same drives, in E.
jobs_tool() {
  local root=$1
  shift
  (cd "$root/e" && QV_DRIVES="C=$root/c,A=$root/a/*:20M,D=$root/d,E=$root/e" "$tool" "$@")
}

# jobs_count_bells FILE: from now on every bell in a pane adds a line to FILE.
jobs_count_bells() {
  : >"$1"
  e2e_tmux set-option -g monitor-bell on >/dev/null
  e2e_tmux set-option -g bell-action any >/dev/null
  e2e_tmux set-hook -g alert-bell "run-shell 'echo bell >>$1'" >/dev/null
}
jobs_bells() { wc -l <"$1" | tr -d ' '; }

# jobs_restore_to NAME DOSDIR: sets the directory a restore writes into (Backup > Restore
# to...), then opens the Backup menu again with its item showing DOSDIR.
jobs_restore_to() {
  local name=$1 dir=$2
  e2e_keys "$name" M-b
  e2e_wait "$name" "Restore to..."
  e2e_keys "$name" t
  e2e_wait "$name" "Change Directory"
  e2e_keys "$name" C-y
  e2e_text "$name" "$dir"
  e2e_keys "$name" Enter
  e2e_wait_gone "$name" "Change Directory"
  e2e_keys "$name" M-b
  e2e_wait "$name" "Restore to...   $dir"
}
