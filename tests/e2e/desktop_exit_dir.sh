#!/usr/bin/env bash
# Exit to directory: with the tree's cursor on C:\DOCS, File > Exit to directory ends the
# program and writes the host path of that directory to the file QV_EXIT_DIR_FILE names;
# the shell function of the README then changes to it.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS/My Letters" "$tmp/c/MUSIC"
# The function as the README gives it, with the program's path.
cat >"$tmp/qv.sh" <<FN
qv() {
  local f; f=\$(mktemp) || return
  QV_EXIT_DIR_FILE="\$f" "$prog" "\$@"
  local d; d=\$(cat "\$f"); rm -f "\$f"
  if [ -n "\$d" ]; then cd -- "\$d"; fi
}
FN
e2e_start x 90 30 QV_DRIVES="C=$tmp/c" PATH="$build:/usr/bin:/bin" -- \
  bash --norc -c 'cd "$1" && source "$2" && qv c: && echo "NOW IN $PWD"' sh "$tmp/c" "$tmp/qv.sh"
e2e_wait x "Version 1.0" 20 || e2e_finish
e2e_keys x Enter
e2e_wait x "C:\\QVDATA.BDF"
e2e_keys x Down Down Down
e2e_wait x "Directory: C:\\DOCS\\My Letters"
e2e_keys x M-f
e2e_wait x "Exit to directory"
e2e_keys x t
e2e_wait x "NOW IN $tmp/c/DOCS/My Letters"
# With nothing chosen (the Logged Drives line), the directory stays.
e2e_start y 90 30 QV_DRIVES="C=$tmp/c" PATH="$build:/usr/bin:/bin" -- \
  bash --norc -c 'cd "$1" && source "$2" && qv c: && echo "NOW IN $PWD"' sh "$tmp/c" "$tmp/qv.sh"
e2e_wait y "Version 1.0" 20 || e2e_finish
e2e_keys y Enter
e2e_wait y "C:\\QVDATA.BDF"
e2e_keys y M-f
e2e_wait y "Exit to directory"
e2e_keys y t
e2e_wait y "NOW IN $tmp/c"
e2e_finish
