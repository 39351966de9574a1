#!/usr/bin/env bash
# The program installed like any other tool: `cmake --install` into a prefix of the user's
# choice puts qvpro and qvtool in bin/, the resource and help files in share/qvpro/ and the
# manual pages in share/man/man1/. The installation is then moved to another prefix and
# used from there with a PATH that knows nothing of the build: qvtool answers --help and
# --version and runs a backup with its message texts, qvpro answers --help and --version
# and shows its help on F1. Each manual page is formatted by man without a warning and
# names every command of qvtool --help, every environment variable and every exit code.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

cmake --install "$build" --prefix "$tmp/first" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; e2e_fail "cmake --install"; e2e_finish; }
# Any prefix: the installation finds its files relative to its programs.
mv "$tmp/first" "$tmp/prefix"
p="$tmp/prefix"
for f in bin/qvpro bin/qvtool share/qvpro/QVPRO.REZ share/qvpro/QVPRO.HLP \
  share/man/man1/qvpro.1 share/man/man1/qvtool.1; do
  [[ -f "$p/$f" ]] || e2e_fail "$f is not installed"
done
[[ -x "$p/bin/qvpro" && -x "$p/bin/qvtool" ]] || e2e_fail "the programs are not executable"

export PATH="$p/bin:/usr/bin:/bin"
help=$(qvtool --help) || e2e_fail "qvtool --help exits $?"
grep -q "^usage: qvtool COMMAND" <<<"$help" || e2e_fail "qvtool --help: $help"
e2e_check "$(qvtool --version)" "qvtool (QV Pro Backup) 1.0" "qvtool --version"
e2e_check "$(qvpro --version)" "qvpro (QV Pro Backup) 1.0" "qvpro --version"
phelp=$(qvpro --help) || e2e_fail "qvpro --help exits $?"
for form in "qvpro C:" "qvpro C D E" "qvpro '\*.BDF'" "qvpro WORK" "qvpro --version"; do
  grep -q "^  $form " <<<"$phelp" || e2e_fail "qvpro --help lacks the form $form"
done
qvpro --bogus 2>/dev/null
e2e_check "$?" "2" "qvpro with an unknown option"

# The installed qvtool finds its message texts in the installation: a whole backup.
mkdir -p "$tmp/qv" "$tmp/data/docs" "$tmp/media"
echo "hello" >"$tmp/data/docs/a.txt"
(
  cd "$tmp/qv" &&
    QV_DRIVES="C=$tmp/qv,D=$tmp/data,A=$tmp/media/set/*:10M" qvtool new WORK --source D --dest A &&
    QV_DRIVES="C=$tmp/qv,D=$tmp/data,A=$tmp/media/set/*:10M" qvtool backup WORK
) >"$tmp/backup.out" 2>&1
rc=$?
e2e_check "$rc" "0" "backup with the installed qvtool"
[[ -f "$tmp/media/set/DISK-001/WORK.001" ]] || { cat "$tmp/backup.out" >&2; e2e_fail "no volume file"; }
grep -q "QVPRO.REZ" "$tmp/backup.out" && e2e_fail "qvtool did not find its texts: $(cat "$tmp/backup.out")"

# The manual pages: formatted without warnings, each naming what it must.
for page in qvpro qvtool; do
  text=$(MANWIDTH=100 man --warnings -E UTF-8 -l "$p/share/man/man1/$page.1" 2>"$tmp/$page.warn")
  [[ -s "$tmp/$page.warn" ]] && e2e_fail "man $page: $(cat "$tmp/$page.warn")"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section" <<<"$text" || e2e_fail "man $page has no section $section"
  done
  for var in QV_DRIVES QV_DEVICES QV_EXIT_DIR_FILE QV_COUNTRY QVPRO.PBR; do
    grep -qF "$var" <<<"$text" || e2e_fail "man $page does not name $var"
  done
  codes=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$text" | grep -oE '^ {7}[0-9]+( |$)' | tr -d ' ' | tr '\n' ' ')
  if [[ $page == qvtool ]]; then
    e2e_check "$codes" "0 1 2 3 4 " "exit codes of man qvtool"
  else
    e2e_check "$codes" "0 1 2 " "exit codes of man qvpro"
  fi
  eval "${page}_text=\$text"
done
# Every command of qvtool --help has its entry in the page.
for cmd in $(grep -oE '^  qvtool [a-z]+' <<<"$help" | awk '{print $2}'); do
  grep -qE "^       $cmd( |$)" <<<"$qvtool_text" || e2e_fail "man qvtool has no entry for $cmd"
done
for opt in --help --version --yes --list --json; do
  grep -qF -- "$opt" <<<"$qvtool_text" || e2e_fail "man qvtool does not name $opt"
done
for opt in --help --version; do
  grep -qF -- "$opt" <<<"$qvpro_text" || e2e_fail "man qvpro does not name $opt"
done

# The installed desktop shows its help, found in the installation's data directory.
mkdir -p "$tmp/c"
e2e_start_in h 90 30 "$tmp/c" QV_DRIVES="C=$tmp/c" PATH="$p/bin:/usr/bin:/bin" -- qvpro
e2e_wait h "Version 1.0" 20 || e2e_finish
e2e_keys h Enter
e2e_keys h S-F1
e2e_wait h "Help index"
e2e_keys h Escape
e2e_wait_gone h "Help index"
e2e_quit h
e2e_finish
