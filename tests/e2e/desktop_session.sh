#!/usr/bin/env bash
# A longer session: a definition of a large drive opens with the banner counting up the
# directories read; Reread drives is stopped with Esc and says so; the definition is saved
# under another name (its title follows); a palette file is previewed and cancelled, then
# chosen; the 25/50-line mode is switched; preferences are saved, changed outside and read
# back; the mouse opens a menu, and a right click does nothing.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DEFS"
# 30,000 directories: reading them takes long enough to be watched, even on a fast machine.
python3 - "$c/BIG" <<'PY'
import os, sys
for a in range(150):
    for b in range(200):
        os.makedirs(os.path.join(sys.argv[1], 'A%03d' % a, 'B%03d' % b))
PY
printf '\x1f\x1f\x1f\x1f' >"$c/DEFS/BLUE.PAL"
drives="C=$c"
prefs() { (cd "$c" && QV_DRIVES="$drives" "$tool" prefs "$@"); }
e2e_start_in s 100 30 "$c" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- \
  "$prog" c:
# While the drive is read the banner names the directory being read.
e2e_wait s "Now logging C:\\BIG\\A" 30 || e2e_finish
e2e_wait s "Version 1.0" 120 || e2e_finish
e2e_keys s Enter
e2e_wait s "C:\\QVDATA.BDF"

# Reread drives, stopped with Esc: typed ahead, so that it is waiting when the reading
# starts however fast the machine reads the drive.
e2e_keys s M-f
e2e_wait s "Reread drives"
e2e_keys s r Escape
e2e_wait s "Reading the drives was"
e2e_keys s Enter
e2e_wait_gone s "Reading the drives was"

# Save as C:\DEFS\BIG: the title follows, the file is written.
e2e_keys s M-f
e2e_wait s "Save as..."
e2e_keys s a
e2e_wait s "Save Definition As"
e2e_keys s C-y
e2e_text s 'C:\DEFS\BIG'
e2e_keys s Enter
e2e_wait s "C:\\DEFS\\BIG.BDF"
for _ in $(seq 100); do [[ -e "$c/DEFS/BIG.BDF" ]] && break; sleep 0.1; done
(cd "$c" && QV_DRIVES="$drives" "$tool" bdf check 'DEFS\BIG.BDF' >/dev/null) ||
  { echo "FAIL: C:\\DEFS\\BIG.BDF is not a whole definition"; E2E_FAILED=1; }

# A palette file: previewed and cancelled, then chosen.
palette_file() {
  e2e_keys s M-p
  e2e_wait s "Palette file..."
  e2e_keys s p
  e2e_wait s "Select Color"
  e2e_keys s C-y
  e2e_text s 'C:\DEFS\BLUE.PAL'
}
# The colours of the menu bar (the palette's second entry), without its text.
menu_colours() { e2e_tmux capture-pane -p -e -S 0 -E 0 -t s | grep -o $'\e\[[0-9;]*m' | tr -d '\n'; }
before=$(menu_colours)
palette_file
e2e_keys s M-v
sleep 0.5
previewed=$(menu_colours)
e2e_keys s Escape
e2e_wait_gone s "Select Color"
sleep 0.3
[[ "$previewed" != "$before" ]] || { echo "FAIL: Preview changed no colour"; E2E_FAILED=1; }
e2e_check "$(menu_colours)" "$before" "Cancel puts the colours back"
palette_file
e2e_keys s Enter
e2e_wait_gone s "Select Color"

# The 25/50-line switch (a terminal multiplexer keeps its size: the mode changes).
e2e_keys s M-p
e2e_wait s "Toggle 25/50 lines"
e2e_keys s t
# Preferences written, read back by qvtool.
e2e_keys s M-p
e2e_wait s "Save preferences"
e2e_keys s s
sleep 0.5
shown=$(prefs show)
grep -qxF "Palette=1F1F1F1F" <<<"$shown" || { echo "FAIL: the palette is not kept: $(grep Palette <<<"$shown")"; E2E_FAILED=1; }
grep -qxF "ExtendedLines=256" <<<"$shown" || { echo "FAIL: the line mode is not kept"; E2E_FAILED=1; }
# Changed outside, read again: the switch's menu text follows.
prefs set VerifyWrites=0 >/dev/null
e2e_keys s M-p
e2e_wait s "Load preferences"
e2e_keys s l
e2e_keys s M-o
e2e_wait s "Verify writes"
# The menu may be seen half drawn: its row is read until it says Off (or 5 s pass).
end=$((SECONDS + 5))
until e2e_screen s | grep -F "Verify writes" | grep -qF "Off"; do
  ((SECONDS < end)) || { echo "FAIL: Verify writes does not show Off"; E2E_FAILED=1; break; }
  sleep 0.1
done
e2e_keys s Escape
e2e_wait_gone s "Verify writes"

# The mouse: a right click on the menu bar does nothing, a left click opens the menu.
e2e_click s 3 0 2
sleep 0.5
e2e_screen s | grep -qF "Open..." && { echo "FAIL: a right click opened a menu"; E2E_FAILED=1; }
e2e_click s 3 0
e2e_wait s "Open..."
e2e_keys s Escape
e2e_wait_gone s "Open..."
e2e_quit s
e2e_finish
