#!/usr/bin/env bash
# Other programs from the desktop. File > DOS shell gives the terminal to the shell (its
# prompt starts with the program's reminder, it starts in the current directory) and
# `exit` brings the desktop back as it was. File > Run program runs a command line as
# typed, shows it with its output and waits for a key; a command that fails shows its exit
# code in a box and the desktop is intact. A command interpreter that cannot be started
# is reported with its name.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS"
echo "a letter" >"$tmp/c/DOCS/letter.txt"

# The screen without its clock (the top row's right end).
desktop() { e2e_screen "$1" | sed '1s/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]//'; }

e2e_start_in p 90 30 "$tmp/c" QV_DRIVES="C=$tmp/c" SHELL=/bin/sh COMSPEC= \
  PATH="$build:/usr/bin:/bin" -- "$prog" c:
e2e_wait p "Version 1.0" 20 || e2e_finish
e2e_keys p Enter
e2e_wait p "C:\\QVDATA.BDF"
sleep 0.5
before=$(desktop p)

# The shell.
e2e_keys p M-f
e2e_wait p "DOS shell"
e2e_keys p d
e2e_wait p "(exit returns to QV Pro)"
e2e_text p 'echo "IN THE SHELL $((6*7)) $(pwd)"'
e2e_keys p Enter
e2e_wait p "IN THE SHELL 42 $tmp/c"
e2e_text p 'exit'
e2e_keys p Enter
e2e_wait p "C:\\QVDATA.BDF"
sleep 0.5
e2e_check "$(desktop p)" "$before" "the desktop after the shell"

# The run dialog: a command line as typed, shown with what it wrote.
e2e_keys p M-f
e2e_wait p "Run program"
e2e_keys p u
e2e_wait p "Command line"
e2e_text p 'echo "ran $((2+3))" > ran.txt; echo WROTE IT'
e2e_keys p Enter
e2e_wait p "WROTE IT"
e2e_wait p "Press any key to return"
e2e_keys p x
e2e_wait p "C:\\QVDATA.BDF"
sleep 0.5
e2e_check "$(cat "$tmp/c/ran.txt" 2>/dev/null)" "ran 5" "what the command wrote"
e2e_check "$(desktop p)" "$before" "the desktop after a command"

# A command that fails: its exit code in a box; the desktop intact once it is closed.
e2e_keys p M-f
e2e_wait p "Run program"
e2e_keys p u
e2e_wait p "Command line"
e2e_text p 'ls /no/such/folder'
e2e_keys p Enter
e2e_wait p "Press any key to return"
e2e_keys p Enter
e2e_wait p "The command ended with exit code 2"
e2e_keys p Enter
e2e_wait_gone p "The command ended"
sleep 0.5
e2e_check "$(desktop p)" "$before" "the desktop after a failed command"
e2e_quit p

# An interpreter that cannot be started: the box names the command line.
e2e_start_in q 90 30 "$tmp/c" QV_DRIVES="C=$tmp/c" COMSPEC=/no/such/interpreter \
  PATH="$build:/usr/bin:/bin" -- "$prog"
e2e_wait q "Version 1.0" 20 || e2e_finish
e2e_keys q Enter
e2e_keys q M-f
e2e_wait q "Run program"
e2e_keys q u
e2e_wait q "Command line"
e2e_text q 'echo never'
e2e_keys q Enter
e2e_wait q "File not found"
e2e_wait q "echo never"
e2e_keys q Escape
e2e_wait_gone q "File not found"
e2e_quit q
e2e_finish
