#!/usr/bin/env bash
# A Linux tree comes back as it was. A tree with dotfiles, empty files and directories, private
# files and directories, a file of another owner, setgid and sticky bits, links of every kind,
# odd names, times with nanoseconds before 1980 and after 2038 and a sparse file past 2 GiB is
# backed up with a new user's preferences over changer disks and restored to another drive:
# the project's tree comparison finds no difference. The definition is then put away and
# rebuilt from the disks alone, and a second restore compares clean too. Last, media whose
# records make a link and then a file through it: the restore writes nothing outside its
# root, names what it refused and ends with exit code 1.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"
compare="$(cd "$(dirname "$0")/.." && pwd)/tree_compare.py"
umask 022

src="$tmp/data"
mkdir -p "$tmp/qv" "$tmp/out" "$tmp/backups"
e2e_linux_tree "$src" big
cd "$tmp/qv" || exit 1
drives="C=$tmp/qv,D=$src,E=$tmp/out,A=$tmp/backups/set/*:20M"

must "new" env QV_DRIVES="$drives" "$q" new WORK --source D --dest A
QV_DRIVES="$drives" "$q" backup WORK </dev/null >/dev/null 2>"$tmp/backup.err"
e2e_check "$?" "0" "backup exit code ($(tail -5 "$tmp/backup.err" | tr '\n' '|'))"
disks=$(find "$tmp/backups/set" -mindepth 1 -maxdepth 1 -type d | wc -l)
[[ $disks -ge 2 ]] || e2e_fail "the set should span disks, it has $disks"
# The figures past 2 GiB are right in the last line of the backup.
grep -q "2,147,484,01[0-9] bytes done\|2,147,48[0-9],[0-9][0-9][0-9] bytes done" "$tmp/backup.err" ||
  e2e_fail "no true total past 2 GiB: $(grep 'done' "$tmp/backup.err" | tail -1)"

restore_and_compare() {
  local into=$1
  QV_DRIVES="$drives" "$q" restore WORK --all --to "E:\\$into" --yes </dev/null >/dev/null \
    2>"$tmp/restore-$into.err" || e2e_fail "restore to $into: $(tail -5 "$tmp/restore-$into.err")"
  python3 "$compare" "$src" "$tmp/out/$into" >"$tmp/compare-$into.out" 2>&1 ||
    e2e_fail "restore to $into differs: $(head -20 "$tmp/compare-$into.out")"
  # Sparse stays sparse.
  local used
  used=$(du -k "$tmp/out/$into/big.img" | cut -f1)
  [[ $used -lt 10240 ]] || e2e_fail "big.img takes ${used} KiB restored: its holes were written"
}
restore_and_compare R1

# The catalog and its dump show what is kept.
QV_DRIVES="$drives" "$q" bdf dump WORK.BDF --json >"$tmp/dump.json" || e2e_fail "bdf dump"
grep -q '"linkTarget": "does/not/exist"' "$tmp/dump.json" || e2e_fail "the dump shows no link target"
grep -q '"mode": 1023' "$tmp/dump.json" || e2e_fail "the dump shows no sticky directory mode"

# From the disks alone.
mv WORK.BDF "$tmp/kept.BDF"
rm -f WORK.BAK
QV_DRIVES="$drives" "$q" rebuild WORK --drive A </dev/null >/dev/null 2>"$tmp/rebuild.err" ||
  e2e_fail "rebuild: $(tail -5 "$tmp/rebuild.err")"
restore_and_compare R2

# Media whose records make a link and then a file through it. The first backup stores "x" as
# a link that leads out of the restore's root; then "x" becomes a directory with a file, and
# a second backup stores that file after the link.
rm -rf "$tmp/qv"/WORK.* "$tmp/backups/evil" "$tmp/evil"
mkdir -p "$tmp/evil"
ln -s ../.. "$tmp/evil/x"
evil="C=$tmp/qv,D=$tmp/evil,E=$tmp/out,A=$tmp/backups/evil/*:20M"
must "new evil" env QV_DRIVES="$evil" "$q" new WORK --source D --dest A
must "backup link" env QV_DRIVES="$evil" "$q" backup WORK
rm "$tmp/evil/x"
mkdir -p "$tmp/evil/x/etc"
printf 'must not escape\n' >"$tmp/evil/x/etc/f"
must "backup file" env QV_DRIVES="$evil" "$q" backup WORK
QV_DRIVES="$evil" "$q" restore WORK --all --to 'E:\deep\R3' --yes </dev/null >/dev/null \
  2>"$tmp/evil.err"
e2e_check "$?" "1" "restore through a link it made ($(tail -3 "$tmp/evil.err" | tr '\n' '|'))"
[[ ! -e "$tmp/out/etc/f" && ! -e "$tmp/out/deep/etc/f" ]] || e2e_fail "a file was written outside the root"
# Whichever the catalog restores first takes the name; the other is refused and named.
if [[ -L "$tmp/out/deep/R3/x" ]]; then
  grep -qF 'E:\deep\R3\x\etc\f' "$tmp/evil.err" || e2e_fail "the refused file is not named: $(cat "$tmp/evil.err")"
else
  [[ -f "$tmp/out/deep/R3/x/etc/f" ]] || e2e_fail "neither the link nor the file is restored"
  grep -qxF 'qvtool: E:\deep\R3\x' "$tmp/evil.err" || e2e_fail "the refused link is not named: $(cat "$tmp/evil.err")"
fi
e2e_finish
