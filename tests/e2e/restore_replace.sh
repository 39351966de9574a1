#!/usr/bin/env bash
# A restore writes each file beside its target and puts it in its place only when it is
# whole, as a user meets it:
#   damaged  one byte flipped in the middle of a 3 MB file's records: restored by qvtool
#            over a good copy, the copy stays as it was (bytes, time, mode), the end names
#            the file, exit 1; into an empty folder nothing of that name is left. On the
#            desktop the question names the disk, the set, the file and the block, and the
#            end lists the file in the log window (no error log is kept).
#   killed   qvtool restore killed (SIGKILL) at ten moments over a folder holding older
#            copies: every file under its real name is the older copy or the restored one,
#            whole; the next restore completes and leaves no temporary file anywhere.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

work="$tmp/work" src="$tmp/src" out="$tmp/out" box="$tmp/box" ksrc="$tmp/ksrc" kbox="$tmp/kbox"
mkdir -p "$work" "$src/DATA" "$out" "$box" "$ksrc" "$kbox"
export QV_DRIVES="C=$src,D=$out,E=$work,A=$box/*:40M,F=$ksrc,B=$kbox/*:40M"
q() { (cd "$work" && "$tool" "$@" </dev/null); }
temporaries() { find "$1" -name '.qv~*' | sort; }

head -c 3145728 /dev/urandom >"$src/BIG.BIN"
for i in 1 2 3; do echo "small file $i" >"$src/DATA/F$i.TXT"; done
touch -d '2024-03-04 05:06:08' "$src/BIG.BIN" "$src"/DATA/*
must "new" q new WORK --source C --dest A >/dev/null
must "backup" q backup WORK >/dev/null

# ---- One byte flipped in a record in the middle of BIG.BIN ----
q volume dump 'A:\WORK.001' --json >"$tmp/dump.json" || fail "volume dump"
read -r offset block < <(python3 - "$tmp/dump.json" <<'PY'
import json, sys
blocks = [p for p in json.load(open(sys.argv[1]))["pages"]
          if p.get("kind") == "block" and p.get("path") == "\\BIG.BIN"]
p = blocks[len(blocks) // 2]
print(p["page"] * 512 + 32 + len(p["path"]) + 1000, p["block"])
PY
)
[ -n "$offset" ] || fail "no record of BIG.BIN in the volume dump"
python3 - "$box/DISK-001/WORK.001" "$offset" <<'PY'
import sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2])); f.write(bytes([b[0] ^ 0xFF]))
PY
damaged="DVRM000 Disk 1 of WORK: a damaged block of C:\\BIG.BIN (block $block)"

# Over a good copy: it stays, bytes, time and mode.
mkdir -p "$out/R"
cp -p "$src/BIG.BIN" "$out/R/BIG.BIN"
chmod 640 "$out/R/BIG.BIN"
touch -d '2020-01-02 03:04:05' "$out/R/BIG.BIN"
before=$(stat -c '%Y %a %s' "$out/R/BIG.BIN")
q restore WORK --all --to 'D:\R' --yes >/dev/null 2>"$tmp/err"
code=$?
[ "$code" -eq 1 ] || { cat "$tmp/err"; fail "restore over a good copy: exit $code, expected 1"; }
grep -qF -- "$damaged" "$tmp/err" || { cat "$tmp/err"; fail "the damaged block is not named plainly"; }
grep -qx -- 'qvtool: D:\\R\\BIG.BIN' "$tmp/err" || { cat "$tmp/err"; fail "the end does not name the file on a line of its own"; }
grep -qF "error log names" "$tmp/err" && fail "the end speaks of an error log none keeps"
cmp -s "$src/BIG.BIN" "$out/R/BIG.BIN" || fail "the good copy was changed"
e2e_check "$(stat -c '%Y %a %s' "$out/R/BIG.BIN")" "$before" "the good copy's time, mode and size"
for i in 1 2 3; do
  cmp -s "$src/DATA/F$i.TXT" "$out/R/DATA/F$i.TXT" || fail "F$i.TXT was not restored"
done
e2e_check "$(temporaries "$out")" "" "temporaries left by the restore over a good copy"

# Into an empty folder: no file of that name is left.
q restore WORK --all --to 'D:\EMPTY' --yes >/dev/null 2>"$tmp/err"
code=$?
[ "$code" -eq 1 ] || { cat "$tmp/err"; fail "restore into an empty folder: exit $code, expected 1"; }
[ ! -e "$out/EMPTY/BIG.BIN" ] || fail "a file not restored whole was left under its name"
grep -qx -- 'qvtool: D:\\EMPTY\\BIG.BIN' "$tmp/err" || { cat "$tmp/err"; fail "the end does not name the file"; }
e2e_check "$(temporaries "$out")" "" "temporaries left by the restore into an empty folder"

# On the desktop, in place over the good source: the question says what is damaged where,
# the end lists the file in the log window, and the source is untouched.
before=$(stat -c '%Y %a %s' "$src/BIG.BIN")
cp -p "$src/BIG.BIN" "$tmp/BIG.BIN.good"
e2e_start_in d 100 30 "$work" QV_DRIVES="$QV_DRIVES" PATH="$build:/usr/bin:/bin" -- "$prog" WORK
e2e_wait d "Version 1.0" 30 || e2e_finish
e2e_keys d Enter
e2e_wait d "E:\\WORK.BDF" || e2e_finish
e2e_keys d M-r
e2e_wait d "Restore: 3,145," || e2e_finish
e2e_keys d C-F9
end=$(( $(date +%s) + 120 )) asked=0
while :; do
  (( $(date +%s) < end )) || { e2e_screen d; fail "the desktop restore did not end"; }
  screen=$(e2e_screen d)
  if grep -qF "The restore is done" <<<"$screen"; then break; fi
  if grep -qF "DVRM000" <<<"$screen"; then
    # The box wraps the text at a word: the disk and set on one row, the file further.
    grep -qF -- "DVRM000 Disk 1 of WORK: a damaged" <<<"$screen" &&
      grep -qF -- "C:\\BIG.BIN (block $block)" <<<"$screen" || { echo "$screen"; fail "the box does not name the damage"; }
    asked=$((asked + 1))
    e2e_keys d Enter
    sleep 0.5
  elif grep -qF "Replace it?" <<<"$screen"; then
    e2e_keys d Enter
    sleep 0.5
  elif grep -qF "Please insert" <<<"$screen"; then
    e2e_keys d Enter
    sleep 0.5
  fi
  sleep 0.2
done
e2e_check "$asked" 1 "questions about the damaged block"
e2e_wait d "restored whole: 1. The log window"
e2e_keys d Enter
e2e_wait d "Not restored whole (what was there before is kept):"
e2e_wait d "C:\\BIG.BIN"
e2e_quit d
cmp -s "$tmp/BIG.BIN.good" "$src/BIG.BIN" || fail "the desktop restore changed the good file"
e2e_check "$(stat -c '%Y %a %s' "$src/BIG.BIN")" "$before" "the good file's time, mode and size"
e2e_check "$(temporaries "$src")" "" "temporaries left by the desktop restore"

# ---- A restore killed at ten moments ----
python3 - "$ksrc" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(23)
for i in range(60):
    d = os.path.join(root, 'd%d' % (i % 5))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, 'f%02d.bin' % i), 'wb') as f:
        f.write(rng.randbytes(rng.randrange(1, 400000)))
PY
must "new" q new KILL --source F --dest B >/dev/null
must "backup" q backup KILL >/dev/null
# Older copies of every file under the target, which a kill must leave whole or replace.
seed_older() {
  rm -rf "$out/K"
  (cd "$ksrc" && find . -type f) | while IFS= read -r rel; do
    mkdir -p "$(dirname "$out/K/$rel")"
    echo "older copy of $rel" >"$out/K/$rel"
  done
}
seed_older
start=$(date +%s%N)
must "a whole restore" q restore KILL --all --to 'D:\K' --yes
span=$(( ($(date +%s%N) - start) / 1000000 ))
echo "a whole restore takes ${span} ms"
for moment in 1 2 3 4 5 6 7 8 9 10; do
  E2E_FAIL_CONTEXT="moment $moment"
  (( moment % 2 )) && seed_older
  delay=$(( span * moment / 11 + 1 ))
  { (cd "$work" && exec timeout -s KILL "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))" \
    "$tool" restore KILL --all --to 'D:\K' --yes </dev/null >/dev/null 2>&1); } 2>/dev/null
  code=$?
  left=$(temporaries "$out/K" | wc -l)
  echo "moment $moment: killed after ${delay} ms (exit $code), $left temporaries left"
  while IFS= read -r rel; do
    [[ "$(basename "$rel")" == .qv~* ]] && continue
    cmp -s "$ksrc/$rel" "$out/K/$rel" && continue
    [[ "$(cat "$out/K/$rel" 2>/dev/null)" == "older copy of ${rel}" ]] && continue
    fail "$rel is neither the older copy nor the whole file after the kill"
  done < <(cd "$out/K" && find . -type f)
done
E2E_FAIL_CONTEXT=""
must "the restore after the kills" q restore KILL --all --to 'D:\K' --yes
e2e_check "$(temporaries "$out/K")" "" "temporaries after the restore that followed the kills"
e2e_same_tree "$ksrc" "$out/K" --files-only --only bytes || fail "the tree did not come back whole"
e2e_finish
