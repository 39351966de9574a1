#!/usr/bin/env bash
# Each way a qvtool job can end, with its exit code and its words: a message that says
# "cancelled" goes with exit code 3 and one that says "failed" with 1, whatever the job.
# The first backup is a newcomer's: the changer's folder does not exist yet (its parent
# does) and is made; the drives hold a link, backed up as a link, and a pipe, which is
# counted at the end and named by --list. The files the program keeps are readable by their
# owner only.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"

mkdir -p "$tmp/qv" "$tmp/data/docs" "$tmp/backups" "$tmp/big"
for i in 1 2 3; do echo "file $i" >"$tmp/data/docs/f$i.txt"; done
ln -s f1.txt "$tmp/data/docs/link"
mkfifo "$tmp/data/docs/pipe"
head -c 30000000 /dev/urandom >"$tmp/big/random.bin"
# Eight copies: long enough to store that a fast machine is still at it when Ctrl+C comes.
for i in 1 2 3 4 5 6 7; do cp "$tmp/big/random.bin" "$tmp/big/random$i.bin"; done
cd "$tmp/qv" || exit 1
drives() { echo "C=$tmp/qv,D=$tmp/$1,A=$tmp/backups/$2/*:100M"; }

# job NAME EXPECTED-CODE EXPECTED-TEXT QV_DRIVES ARGS...: runs one job without a terminal
# and checks its exit code, a text of its messages and the rule of the two words.
job() {
  local name=$1 want=$2 text=$3 map=$4
  shift 4
  QV_DRIVES="$map" "$q" "$@" </dev/null >"$tmp/$name.out" 2>"$tmp/$name.err"
  local rc=$?
  e2e_check "$rc" "$want" "$name: exit code ($(tr '\n' '|' <"$tmp/$name.err"))"
  grep -qF -- "$text" "$tmp/$name.err" || e2e_fail "$name: no \"$text\" in: $(cat "$tmp/$name.err")"
  check_words "$name" "$rc"
}
check_words() {
  if grep -q "cancelled" "$tmp/$1.err" && [[ $2 != 3 ]]; then e2e_fail "$1 says cancelled, exits $2"; fi
  if grep -q "failed" "$tmp/$1.err" && [[ $2 != 1 ]]; then e2e_fail "$1 says failed, exits $2"; fi
}
new() { QV_DRIVES="$1" "$q" new "$2" --source D --dest A >/dev/null || e2e_fail "new $2"; }

# Completed: the box set1 is made below the existing folder backups.
new "$(drives data set1)" WORK
job completed 0 "The backup is complete." "$(drives data set1)" backup WORK --list
[[ -f "$tmp/backups/set1/DISK-001/WORK.001" ]] || e2e_fail "no volume file in the new box"
grep -qF "1 pipe" "$tmp/completed.err" || e2e_fail "the pipe is not counted"
grep -qF "symbolic link" "$tmp/completed.err" && e2e_fail "the link is left out"
grep -qF 'not backed up (pipe): D:\docs\pipe' "$tmp/completed.err" ||
  e2e_fail "--list does not name the pipe"
e2e_check "$(grep -c 'D:\\docs\\f' "$tmp/completed.out")" "3" "files listed by --list"
grep -qxF 'D:\docs\link' "$tmp/completed.out" || e2e_fail "--list does not name the link it stored"

# The error log goes to a file as well.
QV_DRIVES="$(drives data set1)" "$q" prefs set ErrorLogFile=1 >/dev/null || e2e_fail "prefs set"
cp "$tmp/backups/set1/DISK-001/WORK.001" "$tmp/WORK.001.good"
printf 'XXXX' | dd of="$tmp/backups/set1/DISK-001/WORK.001" bs=1 seek=552 conv=notrunc status=none
# Completed with an error report: a damaged block found by verify.
job damaged 1 "1 damaged block" "$(drives data set1)" verify WORK --disk 1

# Failed: a damaged block met by a restore, with no one to say go on.
new "$(drives data set2)" FRESH
job fresh 0 "The backup is complete." "$(drives data set2)" backup FRESH
printf 'XXXX' | dd of="$tmp/backups/set2/DISK-001/FRESH.001" bs=1 seek=552 conv=notrunc status=none
job failed 1 "restore failed" "$(drives data set2)" restore FRESH --all --to 'C:\OUT'
# The program's own files, the error log of that restore too: its owner's alone.
for f in qv/WORK.BDF qv/WORK.BAK qv/QVPRO.PBR qv/FRESH.ERR backups/set1/DISK-001/WORK.001; do
  [[ -f "$tmp/$f" ]] || { e2e_fail "$f was not made"; continue; }
  e2e_check "$(stat -c %a "$tmp/$f")" "600" "the mode of $f"
done

# Completed, but the definition could not be saved: its drive is full.
mkdir -p "$tmp/qvsmall"
cd "$tmp/qvsmall" || exit 1
new "C=$tmp/qvsmall:900,D=$tmp/data,A=$tmp/backups/set3/*:1M" SMALL
job notsaved 1 "the definition could not be saved" \
  "C=$tmp/qvsmall:900,D=$tmp/data,A=$tmp/backups/set3/*:1M" backup SMALL
cd "$tmp/qv" || exit 1

# Failed before it starts: a source drive that is not ready.
job nosource 1 "source drive D: is not ready" "$(drives missing set1)" backup WORK

# Cancelled: a disk wanted from a drive that is no changer, with no one to put it in.
mkdir -p "$tmp/floppy"
new "C=$tmp/qv,D=$tmp/data,A=$tmp/floppy:10M" FLOPPY
job noanswer 3 "no terminal to ask" "C=$tmp/qv,D=$tmp/data,A=$tmp/floppy:10M" backup FLOPPY
job noanswer_summary 3 "backup cancelled" "C=$tmp/qv,D=$tmp/data,A=$tmp/floppy:10M" backup FLOPPY

# Cancelled: the changer's parent folder is missing, a medium that is not mounted.
new "C=$tmp/qv,D=$tmp/data,A=$tmp/unmounted/set/*:10M" AWAY
job notmounted 3 "$tmp/unmounted does not exist (is the medium mounted?)" \
  "C=$tmp/qv,D=$tmp/data,A=$tmp/unmounted/set/*:10M" backup AWAY
[[ -e "$tmp/unmounted" ]] && e2e_fail "a box was made under a missing mount point"

# Cancelled: a disk of the set is missing from the box; the message names its folder.
rm -rf "$tmp/backups/set1/DISK-001"
job missingdisk 3 "(no folder $tmp/backups/set1/DISK-001)" "$(drives data set1)" verify WORK --disk 1

# Cancelled by the user: Ctrl+C (SIGINT) while a large file is stored.
bigmap="C=$tmp/qv,D=$tmp/big,A=$tmp/backups/setbig/*:1G"
new "$bigmap" BIG
QV_DRIVES="$bigmap" "$q" backup BIG </dev/null >"$tmp/interrupt.out" 2>"$tmp/interrupt.err" &
pid=$!
for _ in $(seq 1 3000); do
  [[ -f "$tmp/backups/setbig/DISK-001/BIG.001" ]] && break
  sleep 0.01
done
kill -INT "$pid"
wait "$pid"
rc=$?
e2e_check "$rc" "3" "Ctrl+C: exit code ($(tr '\n' '|' <"$tmp/interrupt.err"))"
grep -qF "backup cancelled" "$tmp/interrupt.err" || e2e_fail "Ctrl+C: $(cat "$tmp/interrupt.err")"
check_words interrupt "$rc"

# Bad usage.
job usage 2 "--disk is a disk of the set" "$(drives data set2)" verify FRESH --disk 9
e2e_finish
