#!/usr/bin/env bash
# Help as a user meets it: F1 shows the topic of what has the focus (the definition's
# window, then a dialog, then a menu's command), F1 inside help opens no second window,
# Shift+F1 the index, and a topic of the Help menu. On the bare desktop (no definition) F1
# opens the help index.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS"
e2e_start_in h 90 30 "$tmp/c" QV_DRIVES="C=$tmp/c" PATH="$build:/usr/bin:/bin" -- \
  "$prog" c:
e2e_wait h "Version 1.0" 20 || e2e_finish
e2e_keys h Enter
e2e_wait h "C:\\QVDATA.BDF"
# The window's topic.
e2e_keys h F1
e2e_wait h "Backup-set window"
# F1 again inside help: no second window; one Esc closes help.
e2e_keys h F1
sleep 0.5
e2e_keys h Escape
e2e_wait_gone h "Backup-set window"
# A dialog's topic: the source drives dialog.
e2e_keys h M-o
e2e_wait h "Source drives..."
e2e_keys h s
e2e_wait h "Drives to back up"
e2e_keys h F1
e2e_wait h "Source drives"
e2e_keys h Escape
e2e_wait_gone h "Source drives"
e2e_keys h Escape
e2e_wait_gone h "Drives to back up"
# A menu's command: F1 on Options > Versions shows the topic of what it opens.
e2e_keys h M-o
e2e_wait h "Versions kept..."
e2e_keys h Down Down Down Down
e2e_keys h F1
e2e_wait h "Versions"
e2e_wait h "1 keeps the newest version alone"
e2e_keys h Escape
e2e_wait_gone h "1 keeps the newest version alone"
e2e_keys h Escape
# Shift+F1: the index.
e2e_keys h S-F1
e2e_wait h "Help index"
e2e_wait h "About QV Pro Backup"
e2e_keys h Escape
e2e_wait_gone h "Help index"
# A topic of the Help menu.
e2e_keys h M-h
e2e_wait h "How to back up"
e2e_keys h b
e2e_wait h "Open a definition, or create one"
e2e_keys h Escape
e2e_quit h

# The bare desktop: started with no definition, F1 opens the help index.
mkdir -p "$tmp/bare"
e2e_start_in b 90 30 "$tmp/bare" QV_DRIVES="C=$tmp/bare" PATH="$build:/usr/bin:/bin" -- "$prog"
e2e_wait b "Version 1.0" 20 || e2e_finish
e2e_keys b Enter
e2e_wait_gone b "Version 1.0"
e2e_keys b F1
e2e_wait b "Help index"
e2e_wait b "Choose a topic and press Enter"
e2e_screen b | grep -qF "No help is available" && { echo "FAIL: no help on the bare desktop"; E2E_FAILED=1; }
e2e_keys b Escape
e2e_wait_gone b "Choose a topic and press Enter"
e2e_quit b
e2e_finish
