#!/usr/bin/env bash
# Faults a user meets while the jobs run from the desktop, onto a drive whose disks are
# changed by hand (a folder of 1 MB moved in and out of the drive's place):
#   backup   the destination is not ready (the question on the bottom row; the medium is
#            mounted and Enter retries), a source file that cannot be read (FVDB000), the
#            full disk 1 offered again for blank disk 2 (DVPP000) before a blank one is put in;
#   restore  disk 2 offered for disk 1 (DVOP002), then disk 1 of another set of the same
#            name (DVOP002 again: refused, the prompt says whose disk it is), and a flipped
#            byte in a record of disk 2 (DVRM000, which stops the restore: logged only, its
#            question is not answered OK): reported in the log window and the log file as the
#            preferences say, nothing of the other set's disk nor of the damaged file written;
#            the files then lost from C come back in their place from the right disks, in
#            a new session whose first command is Ctrl+F9, byte for byte.
# Each report carries its code, the job's window closes, and the desktop goes on.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/jobs_fixture.sh"
e2e_setup "$1"
chmod 755 "$tmp"

# C: three files of 400,000 bytes (two fill a disk), a small one and one nobody may read;
# D: where the restores go; E: the definition. A: a plain drive of 1 MB whose medium is not
# mounted at first. The other set: the same names and sizes, other bytes and times.
mkdir -p "$tmp/c/DOCS" "$tmp/c2/DOCS" "$tmp/d/OUT" "$tmp/e" "$tmp/e2" "$tmp/other"
python3 - "$tmp" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(15)
for tree, t in (('c', 1700000000), ('c2', 1600000000)):
    for i in range(1, 4):
        path = os.path.join(root, tree, 'DOCS', 'F%d.BIN' % i)
        with open(path, 'wb') as f:
            f.write(rng.randbytes(400000))
        os.utime(path, (t + 2 * i, t + 2 * i))
with open(os.path.join(root, 'c', 'DOCS', 'S.TXT'), 'w') as f:
    f.write('small\n')
with open(os.path.join(root, 'c', 'DOCS', 'LOCKED.TXT'), 'w') as f:
    f.write('nobody reads this\n')
os.utime(os.path.join(root, 'c', 'DOCS', 'S.TXT'), (1700000100, 1700000100))
PY
chmod 000 "$tmp/c/DOCS/LOCKED.TXT"
# As root every file can be read: the programs run as nobody then.
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chown -R 65534:65534 "$tmp"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
drives="C=$tmp/c,A=$tmp/a:1M,D=$tmp/d,E=$tmp/e"
tool_in() { local dir=$1 map=$2; shift 2; (cd "$dir" && "${as_user[@]}" env QV_DRIVES="$map" "$tool" "$@"); }
tool_in "$tmp/e" "$drives" new WORK.BDF --source C --dest A >/dev/null
tool_in "$tmp/e2" "C=$tmp/c2,A=$tmp/other/*:1M,E=$tmp/e2" new WORK.BDF --source C --dest A >/dev/null
tool_in "$tmp/e2" "C=$tmp/c2,A=$tmp/other/*:1M,E=$tmp/e2" backup WORK.BDF --yes >/dev/null ||
  { echo "FAIL: the other set was not made"; exit 1; }
start() {
  e2e_start_in "$1" 100 30 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- \
    "${as_user[@]}" "$prog" WORK
  e2e_wait "$1" "Version 1.0" 30 || e2e_finish
  e2e_keys "$1" Enter
  e2e_wait "$1" "E:\\WORK.BDF"
}
# The disk in drive A: a folder moved into the drive's place and out again.
insert() { mv "$tmp/$1" "$tmp/a"; }
eject() { mv "$tmp/a" "$tmp/$1"; }
blank() { mkdir "$tmp/a" && { [[ ${#as_user[@]} -eq 0 ]] || chown 65534:65534 "$tmp/a"; }; }

# answer NAME DONE STEP...: the steps in their order; each is "TEXT|ACTION": once TEXT is on
# the screen (TEXT may be several texts joined by "&", all shown at once) the ACTION runs
# (shell code, $screen holding the screen) and Enter is pressed. Ends when DONE shows
# after the last step; a step that never comes is a failure. SEEN lists the steps taken;
# with E2E_TRACE naming a file, the screen of each step is added to it.
answer() {
  local name=$1 done_text=$2 screen step text ok
  shift 2
  SEEN=""
  local end=$(( $(date +%s) + 120 ))
  for step in "$@" ""; do
    while :; do
      if (( $(date +%s) >= end )); then
        echo "FAIL: \"${step%%|*}\" did not appear (steps taken: $SEEN). Screen:" >&2
        e2e_screen "$name" >&2
        E2E_FAILED=1
        return 1
      fi
      screen=$(e2e_screen "$name")
      if [[ -z "$step" ]]; then
        grep -qF -- "$done_text" <<<"$screen" && return 0
      else
        ok=1
        IFS='&' read -ra texts <<<"${step%%|*}"
        for text in "${texts[@]}"; do grep -qF -- "$text" <<<"$screen" || ok=0; done
        if (( ok )); then
          SEEN+="${step%%|*};"
          [[ -n "${E2E_TRACE:-}" ]] && { echo "== ${step%%|*}"; echo "$screen"; ls -R "$tmp/a" 2>&1; } >>"$E2E_TRACE"
          eval "${step#*|}"
          e2e_keys "$name" Enter
          sleep 0.5
          break
        fi
      fi
      sleep 0.2
    done
  done
}

# --- The backup, reports in boxes (the preferences as they come). ---
start b
e2e_keys b F9
answer b "The backup is done." \
  "blank formatted disk (#1)|:" \
  "Disk is not ready in drive A|blank" \
  "blank formatted disk (#2)|:" \
  "DVPP000|:" \
  "blank formatted disk (#2)|eject disk1; blank" \
  "FVDB000|grep -qF 'LOCKED.TXT' <<<\"\$screen\" || { echo 'FAIL: the unreadable file is not named'; E2E_FAILED=1; }" || e2e_finish
e2e_check "$SEEN" "blank formatted disk (#1);Disk is not ready in drive A;blank formatted disk (#2);DVPP000;blank formatted disk (#2);FVDB000;" \
  "the backup's prompts and reports"
# The end names it: in the log window, which the box points to.
e2e_wait b "The log window lists them."
e2e_wait b "Not backed up (they could not be read):"
e2e_wait b 'C:\DOCS\LOCKED.TXT'
e2e_keys b Enter
e2e_wait_gone b "Files backed up"
# The file that could not be read is still to be backed up; the rest is on the disks.
e2e_wait b "Pending: 18 bytes, 1 files"
e2e_quit b
eject disk2

# --- The restores, reports in the log window and the log file. ---
# Disk 2 damaged: one byte of S.TXT's data flipped (its record found by the volume dump);
# the good copy comes back for the second restore.
cp -p "$tmp/disk2/WORK.002" "$tmp/WORK.002.good"
offset=$(tool_in "$tmp/c" "C=$tmp/c,A=$tmp/disk2" volume dump 'A:\WORK.002' --json | python3 -c '
import json, sys
for p in json.load(sys.stdin)["pages"]:
    if p.get("kind") == "block" and p.get("path") == "\\DOCS\\S.TXT":
        print(p["page"] * 512 + 32 + len(p["path"]) + 2); break')
[[ -n "$offset" ]] || { echo "FAIL: no record of S.TXT on disk 2"; exit 1; }
python3 - "$tmp/disk2/WORK.002" "$offset" <<'PY'
import sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2])); f.write(bytes([b[0] ^ 0xFF]))
PY
tool_in "$tmp/e" "$drives" prefs set ErrorReportMode=1 ErrorLogWindow=1 ErrorLogFile=1 >/dev/null
insert disk2
start r
e2e_keys r M-b
e2e_wait r "Restore to..."
e2e_keys r t
e2e_wait r "Change Directory"
e2e_keys r C-y
e2e_text r 'D:\OUT'
e2e_keys r Enter
e2e_wait_gone r "Change Directory"
e2e_keys r Home Down C-r
e2e_wait r "Restore: 1,200,006 bytes, 4 files"
e2e_keys r C-F9
answer r "DVRM000" \
  "disk number 1 in drive A|:" \
  "DVOP002&disk number 1 in drive A&disk 2 of WORK|eject disk2; insert other/DISK-001" \
  "disk number 1 in drive A&disk 1 of WORK, another backup set|eject other/DISK-001; insert disk1" \
  "disk number 2 in drive A|eject disk1; insert disk2" || e2e_finish
# With the reports logged only, the damaged block's question is answered "not OK": the
# restore stops there, and its window closes.
e2e_wait_gone r "Files to restore"
# The damaged block is named by the disk in hand, the set, the file and the block.
e2e_wait r 'DVRM000 Disk 2 of WORK: a damaged block of C:\DOCS\S.TXT (block 1)'
# Nothing was written from the other set's disk nor from the damaged block: what was written
# is the right disk's.
[[ -e "$tmp/d/OUT/DOCS/S.TXT" ]] && { echo "FAIL: the damaged file was written"; E2E_FAILED=1; }
while IFS= read -r f; do
  cmp -s "$tmp/d/OUT/$f" "$tmp/c/$f" || { echo "FAIL: $f restored differs"; E2E_FAILED=1; }
done < <(cd "$tmp/d/OUT" && find . -type f)
grep -qF "This disk belongs to another backup set" "$tmp/e/WORK.ERR" ||
  { echo "FAIL: the log file does not say whose disk it was"; E2E_FAILED=1; }
for code in DVOP002 DVRM000; do
  grep -qF "$code" "$tmp/e/WORK.ERR" || { echo "FAIL: the log file lacks $code"; E2E_FAILED=1; }
done
cp -p "$tmp/WORK.002.good" "$tmp/a/WORK.002"

e2e_quit r

# The files lost from C, the right disks: a new session, where reading the drives marks the
# lost files for restore and Ctrl+F9 is the first command given (no menu was opened), brings
# every file back in its place, byte for byte, times included.
mkdir -p "$tmp/want/DOCS"
for f in F1.BIN F2.BIN F3.BIN S.TXT; do mv "$tmp/c/DOCS/$f" "$tmp/want/DOCS/$f"; done
start r2
# Alt+R marks every file for restore or none: pressed until all four are marked, each time
# once the figure has followed.
e2e_wait r2 "Restore: "
for _ in 1 2 3; do
  marked=$(e2e_screen r2 | grep -oE "Restore: [0-9,]+ bytes, [0-9]+ files")
  [[ "$marked" == "Restore: 1,200,006 bytes, 4 files" ]] && break
  e2e_keys r2 M-r
  e2e_wait_gone r2 "$marked" 10
done
e2e_wait r2 "Restore: 1,200,006 bytes, 4 files"
e2e_keys r2 C-F9
answer r2 "The restore is complete." \
  "disk number 1 in drive A|eject disk2; insert disk1" \
  "disk number 2 in drive A|eject disk1; insert disk2" || e2e_finish
e2e_keys r2 Enter
e2e_wait_gone r2 "Files to restore"
e2e_quit r2
jobs_same_tree "$tmp/want" "$tmp/c" || { echo "FAIL: the restored files differ"; E2E_FAILED=1; }
e2e_finish
