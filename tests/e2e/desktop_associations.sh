#!/usr/bin/env bash
# Files opened with the program of their extension. Tools > File associations adds .TXT
# with a command that records its arguments; Enter on a .TXT file of the version list runs
# it with the file's host path as its one argument, and the association is still there
# after the program was ended and started again (it lives in QVPRO.PBR). A file named
# "a; rm -rf ~" (no extension: the "." association) reaches its command as one argument
# and nothing of its name runs. Alt+V with no external viewer installed says so. F1 in the
# dialog shows its help.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/defs" "$tmp/set" "$tmp/bin" "$tmp/home"
echo "dear reader" >"$c/DOCS/letter.txt"
echo "odd name" >"$c/DOCS/a; rm -rf ~"
echo "keep me" >"$tmp/home/keep"
# The associated command: writes how many arguments it got and each on a line of its own.
cat >"$tmp/bin/record" <<EOF
#!/bin/sh
printf '%s\n' "\$#" "\$@" >>"$tmp/args"
EOF
chmod +x "$tmp/bin/record"
export QV_DRIVES="C=$c,E=$tmp/defs,A=$tmp/set/*:4M"
(cd "$tmp/defs" && "$tool" new QVDATA --source C --dest A >/dev/null) ||
  { echo "FAIL: qvtool new"; exit 1; }

start() {
  e2e_start_in "$1" 100 32 "$tmp/defs" QV_DRIVES="$QV_DRIVES" HOME="$tmp/home" \
    SHELL=/bin/sh COMSPEC= PATH="$tmp/bin:$build:/usr/bin:/bin" -- "$prog" QVDATA
  e2e_wait "$1" "Version 1.0" 20 || e2e_finish
  e2e_keys "$1" Enter
  e2e_wait "$1" "E:\\QVDATA.BDF"
}
# The list on C:\DOCS, focused.
to_docs() {
  e2e_keys "$1" Home
  e2e_text "$1" DOC
  e2e_wait "$1" "Directory: C:\\DOCS"
  e2e_keys "$1" Tab
  e2e_wait "$1" "letter.txt"
}
# The file of the list whose name starts with $2 focused (a new type-ahead search).
pick() {
  e2e_keys "$1" Home BSpace BSpace BSpace BSpace
  e2e_text "$1" "$2"
}
# Opens the focused file (Enter), answers the key the program waits for afterwards.
open_it() {
  e2e_keys "$1" Enter
  e2e_wait "$1" "Press any key to return"
  e2e_keys "$1" x
  e2e_wait "$1" "E:\\QVDATA.BDF"
}

start one
to_docs one
# No association yet: the program says so and runs nothing.
pick one let
e2e_keys one Enter
e2e_wait one "No program is associated with"
e2e_keys one Enter
e2e_wait_gone one "No program is associated"

# Tools > File associations: add .TXT and "." (files without an extension).
e2e_keys one M-t
e2e_wait one "File associations"
e2e_keys one a
e2e_wait one "Extension      Command line"
e2e_wait one "<empty>"
e2e_keys one M-a
e2e_wait one "Edit Association"
# Started from the list, Add proposes the focused file's extension.
e2e_wait one "Extension      .TXT"
e2e_text one ".txt"
e2e_keys one Tab
e2e_text one "record"
e2e_keys one Enter
e2e_wait one ".TXT          record"
e2e_keys one M-a
e2e_wait one "Edit Association"
# An extension must start with a dot; the check speaks before anything is added.
e2e_keys one BSpace BSpace BSpace BSpace
e2e_text one "x"
e2e_keys one Tab
e2e_wait one "Enter an valid file extension"
e2e_keys one Enter
e2e_wait_gone one "Enter an valid file extension"
e2e_keys one BSpace
e2e_text one "."
e2e_keys one Tab
e2e_text one "record"
e2e_keys one Enter
e2e_wait one ".             record"
e2e_keys one M-o
e2e_wait_gone one "File Associations"

# Enter on letter.txt: the command ran with the file's host path, one argument.
pick one let
open_it one
e2e_check "$(cat "$tmp/args" 2>/dev/null)" "1
$c/DOCS/letter.txt" "the arguments of the associated command"
rm -f "$tmp/args"

# The name that would be a command line of its own: one argument, nothing of it ran.
pick one "a;"
open_it one
e2e_check "$(cat "$tmp/args" 2>/dev/null)" "1
$c/DOCS/a; rm -rf ~" "the arguments for a name holding ; and ~"
e2e_check "$(cat "$tmp/home/keep" 2>/dev/null)" "keep me" "the home folder"
rm -f "$tmp/args"

# Alt+V: no external viewer is installed.
pick one let
e2e_keys one M-v
e2e_wait one "No external viewer is installed."
e2e_keys one Enter
e2e_wait_gone one "No external viewer"
e2e_quit one

# Started again: the associations were kept in QVPRO.PBR.
[[ -f "$tmp/defs/QVPRO.PBR" ]] || { echo "FAIL: no QVPRO.PBR"; E2E_FAILED=1; }
start two
to_docs two
pick two let
open_it two
e2e_check "$(cat "$tmp/args" 2>/dev/null)" "1
$c/DOCS/letter.txt" "the association after a restart"
e2e_keys two M-t
e2e_wait two "File associations"
e2e_keys two a
e2e_wait two ".TXT          record"
e2e_wait two ".             record"
# F1: the dialog's help.
e2e_keys two F1
e2e_wait two "The programs that open files"
e2e_keys two Escape
e2e_wait_gone two "The programs that open files"
sleep 0.2
e2e_keys two Escape
e2e_wait_gone two "File Associations"
e2e_quit two
e2e_finish
