#!/usr/bin/env bash
# Help as a user meets it: F1 shows the topic of what has the focus (the definition's
# window, then a dialog), F1 inside help opens no second window, Shift+F1 the index, and a
# topic of the Help menu.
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
e2e_finish
