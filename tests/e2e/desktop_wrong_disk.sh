#!/usr/bin/env bash
# A restore that is offered the wrong disk: disk 1 of the set where disk 2 is needed, then
# disk 2 of another set that has the same name. The disk prompt says what is in the drive,
# each refusal says what is wrong in plain words, and with the right disk the restore
# completes with the files whole.
set -u
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/jobs_fixture.sh"
e2e_setup "$1"

mkdir -p "$tmp/c/DATA" "$tmp/other/DATA" "$tmp/a" "$tmp/a2" "$tmp/d/OUT" "$tmp/e" "$tmp/f"
head -c 1500000 /dev/urandom >"$tmp/c/DATA/BIG.BIN"
for i in 1 2 3; do echo "note $i" >"$tmp/c/DATA/N$i.TXT"; done
# The other set has a file of the same name, of another size.
head -c 1400000 /dev/urandom >"$tmp/other/DATA/BIG.BIN"
echo "another set" >"$tmp/other/DATA/X.TXT"
map="C=$tmp/c,A=$tmp/a/*:1M,D=$tmp/d,E=$tmp/e"
other="C=$tmp/other,A=$tmp/a2/*:1M,E=$tmp/f"
tool_in() { local dir=$1 drives=$2; shift 2; (cd "$dir" && QV_DRIVES="$drives" "$tool" "$@"); }
# This set, WORK, and another one of the same name kept elsewhere, each on two disks.
tool_in "$tmp/e" "$map" new WORK.BDF --source C --dest A >/dev/null || e2e_fail "new WORK"
tool_in "$tmp/e" "$map" backup WORK.BDF </dev/null >"$tmp/work.out" 2>&1 ||
  { cat "$tmp/work.out"; exit 1; }
tool_in "$tmp/f" "$other" new WORK.BDF --source C --dest A >/dev/null || e2e_fail "new other"
tool_in "$tmp/f" "$other" backup WORK.BDF </dev/null >"$tmp/other.out" 2>&1 ||
  { cat "$tmp/other.out"; exit 1; }
[[ -f "$tmp/a/DISK-002/WORK.002" && -f "$tmp/a2/DISK-002/WORK.002" ]] ||
  e2e_fail "the sets do not span two disks: $(ls -R "$tmp/a" "$tmp/a2" | tr '\n' ' ')"

# Disk 2 of the box holds a copy of disk 1.
mv "$tmp/a/DISK-002/WORK.002" "$tmp/WORK.002.kept"
cp "$tmp/a/DISK-001/WORK.001" "$tmp/a/DISK-002/WORK.001"

e2e_start_in s 100 30 "$tmp/e" QV_DRIVES="$map" PATH="$build:/usr/bin:/bin" -- "$prog" WORK
e2e_wait s "Version 1.0" 30 || e2e_finish
e2e_keys s Enter
e2e_wait s "E:\\WORK.BDF"
# Every file marked for restore, to D:\OUT.
e2e_keys s Home M-r
e2e_wait s "Restore: 1,500,"
jobs_restore_to s 'D:\OUT'
e2e_keys s r
e2e_wait s "Please insert disk number 1 in drive A:"
e2e_wait s "The disk in the drive: disk 1 of WORK"
e2e_keys s Enter
e2e_wait s "Please insert disk number 2 in drive A:" 60
e2e_wait s "The disk in the drive: disk 1 of WORK"
e2e_keys s Enter
# The box wraps the message: its parts.
e2e_wait s "DVOP002  This is disk 1 of WORK;"
e2e_wait s "the restore needs disk 2"
e2e_keys s Enter
e2e_wait s "Please insert disk number 2 in drive A:"

# Now disk 2 of the other set.
rm "$tmp/a/DISK-002/WORK.001"
cp "$tmp/a2/DISK-002/WORK.002" "$tmp/a/DISK-002/WORK.002"
e2e_keys s Enter
e2e_wait s "DVOP002  This disk belongs to"
e2e_wait s "another backup set"
e2e_keys s Enter
e2e_wait s "The disk in the drive: disk 2 of WORK, another backup set"
# An empty disk.
rm "$tmp/a/DISK-002/WORK.002"
e2e_keys s Enter
e2e_wait s "DVOP002  Error 2 opening the volume"
e2e_keys s Enter
e2e_wait s "The disk in the drive: blank (no volume file)"

# The right disk.
cp "$tmp/WORK.002.kept" "$tmp/a/DISK-002/WORK.002"
e2e_keys s Enter
e2e_wait s "The restore is complete." 60
e2e_keys s Enter
e2e_wait_gone s "The restore is complete."
cmp -s "$tmp/c/DATA/BIG.BIN" "$tmp/d/OUT/DATA/BIG.BIN" || e2e_fail "BIG.BIN restored differs"
cmp -s "$tmp/c/DATA/N2.TXT" "$tmp/d/OUT/DATA/N2.TXT" || e2e_fail "N2.TXT restored differs"
e2e_quit s
e2e_finish
