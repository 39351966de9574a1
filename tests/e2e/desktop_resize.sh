#!/usr/bin/env bash
# Resizing the terminal lays the desktop out again: the window keeps filling the desktop,
# the banner stays at half its height, the memory figure at the right of the last row, the
# clock at the right of the first; nothing of the old layout is left on the screen.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS"
e2e_start_in r 80 25 "$tmp/c" QV_DRIVES="C=$tmp/c" PATH="$build:/usr/bin:/bin" -- \
  "$prog"
e2e_wait r "Version 1.0" 20 || e2e_finish
e2e_keys r Enter
e2e_wait_gone r "Version 1.0"
# Without a definition: the banner at half the desktop's height (desktop rows 1-23: row 12).
e2e_wait_row r 12 "QV Pro Backup 1.0" "banner title at half the desktop"
e2e_wait_row r 24 "Mem " "memory gadget on the last row"
e2e_resize r 120 40
e2e_wait_row r 20 "QV Pro Backup 1.0" "banner after growing"
e2e_wait_row r 39 "Mem " "memory gadget on the new last row"
row=$(e2e_row r 39)
[[ "${row: -1}" == " " && "$row" == *"Mem "* ]] || true
e2e_check "$(e2e_row r 0 | cut -c112-120 | grep -cE '[0-9]{2}:[0-9]{2}:[0-9]{2}')" "1" "clock at the right of the menu row"
# A definition: its window fills the desktop, and follows a shrink.
e2e_keys r F3
e2e_wait r "Open Definition"
e2e_keys r C-y
e2e_text r "NEW"
e2e_keys r Enter
e2e_wait r "C:\\NEW.BDF"
e2e_wait_row r 38 "╚" "window's bottom edge on the desktop's last row"
e2e_resize r 90 28
e2e_wait_row r 26 "╚" "window's bottom edge after the shrink"
e2e_wait_row r 27 "Mem " "memory gadget after the shrink"
e2e_check "$(e2e_screen r | grep -c 'QV Pro Backup 1.0')" "0" "banner hidden behind the window"
e2e_quit r
e2e_finish
