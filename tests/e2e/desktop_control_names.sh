#!/usr/bin/env bash
# Names are shown, never obeyed, on the desktop: a directory whose name holds a newline, a
# tab, an escape sequence and DEL cannot be read while the definition opens. Its message box
# shows the name on one line with the stand-ins the screen draws, and so does the log
# window; the error log file gets the line with the same stand-ins; no raw control byte
# reaches the terminal.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
chmod 755 "$tmp"
c="$tmp/c"
odd=$'SH\nU\tT\e[31mX\x7f'
mkdir -p "$c/OPEN" "$c/$odd"
printf 'x' >"$c/OPEN/a.txt"
printf 'y' >"$c/$odd/b.txt"
chmod 000 "$c/$odd"
drives="C=$c"
e2e_nobody_desktop "$c" "$drives"
shown='SH◙U○T←[31mX⌂'
# no_raw NAME: the pane, with its colours, holds no control byte but the escapes tmux itself
# writes for colours (ESC [ ... m), and the name's own escape is not among them.
no_raw() {
  local pane
  pane=$(e2e_tmux capture-pane -p -t "$1")
  local raw
  raw=$(printf '%s' "$pane" | LC_ALL=C tr -d '\n' | LC_ALL=C tr -cd '\000-\037\177' | wc -c)
  e2e_check "$raw" "0" "raw control bytes on the screen ($1)"
}

start box
e2e_wait box "Directory cannot be read" 20 || e2e_finish
e2e_wait box "$shown"
no_raw box
# The name is on the line of the message, not broken over two.
e2e_screen box | grep -F "$shown" | grep -qF 'C:\' || e2e_fail "the name is not on one line with its path"
e2e_keys box Enter
e2e_wait box "Version 1.0"
e2e_keys box Enter
e2e_wait box "C:\\QVDATA.BDF"
e2e_quit box

prefs ErrorReportMode=1 ErrorLogWindow=1 ErrorLogFile=1
start window
e2e_wait window "Version 1.0" 20 || e2e_finish
e2e_keys window Enter
e2e_wait window "ERROR LOG"
e2e_wait window "$shown"
no_raw window
e2e_quit window
# A record of the file is cut to its width: the name's start is enough.
grep -qF 'C:\SH◙U○T' "$c/QVDATA.ERR" || e2e_fail "QVDATA.ERR lacks the name's stand-ins: $(cat "$c/QVDATA.ERR")"
raw=$(LC_ALL=C tr -d '\r\n' <"$c/QVDATA.ERR" | LC_ALL=C tr -cd '\000-\037\177' | wc -c)
e2e_check "$raw" "0" "raw control bytes in the error log file"
e2e_finish
