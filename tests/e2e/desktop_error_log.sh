#!/usr/bin/env bash
# A directory that cannot be read while the definition opens (DRL004): with the default
# preferences its message is shown in a box; with the log window chosen (and no boxes) it
# is a line of the log window; with the log file chosen it is a line of QVDATA.ERR.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
chmod 755 "$tmp"
c="$tmp/c"
mkdir -p "$c/OPEN" "$c/SHUT"
printf 'x' >"$c/OPEN/a.txt"
printf 'y' >"$c/SHUT/b.txt"
chmod 000 "$c/SHUT"
drives="C=$c"
e2e_nobody_desktop "$c" "$drives"

# Log and show: a box with the message.
start box
e2e_wait box "Directory cannot be read" 20 || e2e_finish
e2e_wait box "DRL004"
e2e_keys box Enter
e2e_wait box "Version 1.0"
e2e_keys box Enter
e2e_wait box "C:\\QVDATA.BDF"
e2e_quit box

# Log only, to the log window and the log file: no box, a line in each.
prefs ErrorReportMode=1 ErrorLogWindow=1 ErrorLogFile=1
start window
e2e_wait window "Version 1.0" 20 || e2e_finish
e2e_keys window Enter
e2e_wait window "ERROR LOG"
e2e_wait window "DRL004"
e2e_quit window
grep -qF "DRL004 Directory cannot be read" "$c/QVDATA.ERR" ||
  { echo "FAIL: QVDATA.ERR lacks the line"; cat "$c/QVDATA.ERR"; E2E_FAILED=1; }
e2e_finish
