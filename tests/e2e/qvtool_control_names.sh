#!/usr/bin/env bash
# Names are shown, never obeyed: files whose names hold a newline, a tab, an escape sequence
# and DEL are backed up and restored under their exact names, while qvtool's lines and
# --list show each control character as its visible stand-in (no raw control byte reaches
# the terminal), one line a file.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"
mkdir -p "$tmp/qv" "$tmp/data" "$tmp/out"
names=($'new\nline.txt' $'tab\there.txt' $'\e[31mred\e[0m.txt' $'del\x7f.txt' 'plain.txt')
for n in "${names[@]}"; do printf 'content of %q\n' "$n" >"$tmp/data/$n"; done
cd "$tmp/qv" || exit 1
export QV_DRIVES="C=$tmp/qv,D=$tmp/data,A=$tmp/box/*:10M,R=$tmp/out"
"$q" new WORK --source D --dest A >/dev/null || fail "new"
"$q" backup WORK --list </dev/null >"$tmp/list" 2>"$tmp/err" || fail "backup: $(cat "$tmp/err")"
e2e_check "$(wc -l <"$tmp/list")" "${#names[@]}" "lines of --list (one a file)"
# Nothing below 20h but the line ends, and no DEL, in what qvtool wrote.
for f in list err; do
  raw=$(LC_ALL=C tr -d '\n' <"$tmp/$f" | LC_ALL=C tr -cd '\000-\037\177' | wc -c)
  e2e_check "$raw" "0" "raw control bytes in qvtool's $f"
done
grep -qF 'D:\new◙line.txt' "$tmp/list" || e2e_fail "the newline is not shown as its stand-in: $(cat "$tmp/list")"
grep -qF 'D:\←[31mred←[0m.txt' "$tmp/list" || e2e_fail "the escape is not shown as its stand-in"
# The directory listing shows them the same way.
"$q" dir 'D:\*.*' </dev/null >"$tmp/dir" 2>&1 || e2e_fail "dir: $(cat "$tmp/dir")"
raw=$(LC_ALL=C tr -d '\n' <"$tmp/dir" | LC_ALL=C tr -cd '\000-\037\177' | wc -c)
e2e_check "$raw" "0" "raw control bytes in qvtool dir"
grep -qF 'new◙line.txt' "$tmp/dir" || e2e_fail "dir does not show the newline's stand-in: $(cat "$tmp/dir")"
"$q" restore WORK --all --to 'R:\' --yes </dev/null >/dev/null 2>"$tmp/err" || fail "restore: $(cat "$tmp/err")"
for n in "${names[@]}"; do
  cmp -s "$tmp/data/$n" "$tmp/out/$n" || e2e_fail "$(printf '%q' "$n") is not restored under its name"
done
e2e_finish
