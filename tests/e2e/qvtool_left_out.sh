#!/usr/bin/env bash
# Nothing left out in silence. With no preferences file (a new user's), a Linux tree's
# dotfiles, dot-directory, empty files and a name holding "\" (as systemd's units have) are
# backed up and restored under their exact names; the backup's end counts what the selection
# left out by reason (a fifo, a file an exclusion mask leaves out) and --list names them. A
# hundred names holding U+F05C, which no DOS name tells apart, are told in one line with
# their count, and the error log file still names each. A restore opens nothing to others.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"
umask 022

src="$tmp/data"
mkdir -p "$tmp/qv" "$src/.config/app" "$src/sub" "$src/sys\\x2dunit.slice" "$tmp/out" "$tmp/backups"
printf 'alias ll="ls -l"\n' >"$src/.bashrc"
printf 'key=value\n' >"$src/.config/app/settings"
: >"$src/sub/__init__.py"
: >"$src/.empty-marker"
printf 'systemd slice\n' >"$src/a\\x2db.slice"
printf 'in an escaped directory\n' >"$src/sys\\x2dunit.slice/unit.conf"
printf 'left out by an exclusion mask\n' >"$src/scratch.tmp"
printf '#!/bin/sh\necho run\n' >"$src/sub/run.sh"
chmod 644 "$src/.bashrc"
chmod 755 "$src/sub/run.sh" "$src/sub" "$src/.config"
chmod 444 "$src/.config/app/settings"
mkfifo "$src/pipe"
cd "$tmp/qv" || exit 1
drives="C=$tmp/qv,D=$src,E=$tmp/out,A=$tmp/backups/set/*:20M"

must "new" env QV_DRIVES="$drives" "$q" new WORK --source D --dest A
[[ ! -e "$tmp/qv/QVPRO.PBR" ]] || fail "a preferences file exists before the first run"
QV_DRIVES="$drives" "$q" backup WORK --list </dev/null >"$tmp/backup.out" 2>"$tmp/backup.err"
e2e_check "$?" "0" "backup exit code ($(tr '\n' '|' <"$tmp/backup.err"))"
err=$(cat "$tmp/backup.err")
want() { grep -qF -- "$1" <<<"$err" || e2e_fail "backup: no \"$1\" in: $err"; }
want "The backup is complete."
want "Left out of this backup:"
want "excluded by a specification: 1"
want "devices, pipes and sockets: 1"
want 'left out (excluded by a selection specification): D:\scratch.tmp'
want 'not backed up (pipe): D:\pipe'
# Hidden and empty files are on by default: nothing is left out for being either.
grep -q "hidden files:\|empty files:" <<<"$err" && e2e_fail "hidden or empty files left out: $err"
# --list names the stored files; a held "\" shows as its stand-in, never as a separator.
for f in 'D:\.bashrc' 'D:\.config\app\settings' 'D:\sub\__init__.py' 'D:\.empty-marker' \
  'D:\a⑊x2db.slice' 'D:\sys⑊x2dunit.slice\unit.conf'; do
  grep -qxF -- "$f" "$tmp/backup.out" || e2e_fail "--list does not name $f: $(cat "$tmp/backup.out")"
done

# A run that leaves nothing out says nothing more.
rm "$src/pipe" "$src/scratch.tmp"
QV_DRIVES="$drives" "$q" backup WORK </dev/null >/dev/null 2>"$tmp/again.err" ||
  e2e_fail "second backup: $(cat "$tmp/again.err")"
grep -q "Left out" "$tmp/again.err" && e2e_fail "a run that left nothing out says so: $(cat "$tmp/again.err")"

# Restored to another drive: every name exact, the empty files there and empty.
QV_DRIVES="$drives" "$q" restore WORK --all --to 'E:\R' --yes </dev/null >/dev/null \
  2>"$tmp/restore.err" || e2e_fail "restore: $(cat "$tmp/restore.err")"
for f in .bashrc .config/app/settings 'a\x2db.slice' 'sys\x2dunit.slice/unit.conf'; do
  cmp -s "$src/$f" "$tmp/out/R/$f" || e2e_fail "$f is not restored as it was"
done
for f in sub/__init__.py .empty-marker; do
  [[ -f "$tmp/out/R/$f" && ! -s "$tmp/out/R/$f" ]] || e2e_fail "empty file $f is not restored"
done
[[ -z "$(find "$tmp/out/R" -name '*'$'\xef\x81\x9c''*')" ]] || e2e_fail "a held U+F05C reached the host"
# The modes come back as they were, files and directories alike.
for m in ".bashrc 644" "sub/run.sh 755" ".config/app/settings 444" "sub 755" ".config 755" \
  ".config/app 755"; do
  set -- $m
  e2e_check "$(stat -c %a "$tmp/out/R/$1")" "$2" "the mode of the restored $1"
done

# A hundred names holding U+F05C itself: one line with the count; the error log file has all.
mkdir -p "$src/units"
for i in $(seq 100); do : >"$src/units/u"$'\xef\x81\x9c'"$i"; done
must "prefs" env QV_DRIVES="$drives" "$q" prefs set ErrorLogFile=1
QV_DRIVES="$drives" "$q" backup WORK </dev/null >/dev/null 2>"$tmp/held.err"
e2e_check "$(grep -c 'DRL001' "$tmp/held.err")" "1" "lines naming DRL001 ($(head -c 2000 "$tmp/held.err"))"
grep -qF "and 99 more like it" "$tmp/held.err" || e2e_fail "no count: $(cat "$tmp/held.err")"
grep -qF "refused by this system: 100" "$tmp/held.err" ||
  e2e_fail "the end does not count the refused names: $(cat "$tmp/held.err")"
e2e_check "$(grep -c 'DRL001' "$tmp/qv/WORK.ERR")" "100" "names in the error log file"
e2e_finish
