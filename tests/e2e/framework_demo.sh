#!/usr/bin/env bash
# The framework's demo program in a real terminal: menu, a dialog with every control, a
# message box, the mouse, a resize, and the terminal given back on exit and on a signal.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
prog="$build/test_framework_ui"
[[ -x "$prog" ]] || { echo "missing $prog"; exit 1; }

e2e_start demo 80 25 QV_DEMO=1 -- "$prog" --gtest_filter=Demo.Interactive
e2e_wait demo "Alt+X Exit" 15 || e2e_finish
e2e_wait demo "Window 1"
# The menu by keyboard: File, Dialog.
e2e_keys demo F10 Enter
e2e_wait demo "Dialog..."
e2e_keys demo Enter
e2e_wait demo "Every control"
e2e_keys demo C-y
e2e_text demo "Zoe"
e2e_keys demo M-c M-m M-f Down
e2e_keys demo M-k
e2e_wait demo "Hello, Zoe!"
e2e_wait demo "Options 2, medium, Banana."
e2e_keys demo Enter
e2e_wait_gone demo "Hello, Zoe!"
# The status line by mouse: "F2 Dialog" lies at columns 12-22 of the last row.
e2e_click demo 15 24
e2e_wait demo "Every control"
e2e_keys demo Escape
e2e_wait_gone demo "Every control"
# Dragging the window's title moves it: from row 2 to row 6.
e2e_wait_row demo 2 'Window 1' "window title before the drag"
e2e_drag demo 20 2 24 6
e2e_wait_row demo 6 'Window 1' "window title after the drag"
# A resize: the status line follows the bottom row.
e2e_resize demo 100 30
e2e_wait_row demo 29 " Alt+X Exit" "status line after resize"
e2e_resize demo 80 25
e2e_wait_row demo 24 " Alt+X Exit" "status line after resizing back"
# Ctrl+Z: the terminal goes back to the shell while stopped; on continuing, the program
# takes it again and draws everything.
shell=$(e2e_tmux display -p -t demo '#{pane_pid}')
child=$(pgrep -P "$shell" | head -1)
e2e_keys demo C-z
e2e_wait_gone demo "Alt+X Exit"
[[ -n "$child" ]] && kill -CONT "$child"
e2e_wait demo "Alt+X Exit"
e2e_wait demo "Window 1"
# Exit: the terminal is given back (the alternate screen is gone).
e2e_keys demo M-x
e2e_wait demo "[exited 0]"
e2e_wait_gone demo "Alt+X Exit"

# A fatal signal: the terminal is given back all the same.
e2e_start crash 80 25 QV_DEMO=1 -- "$prog" --gtest_filter=Demo.Interactive
e2e_wait crash "Alt+X Exit"
shell=$(e2e_tmux display -p -t crash '#{pane_pid}')
child=$(pgrep -P "$shell" | head -1)
[[ -n "$child" ]] && kill -TERM "$child"
e2e_wait crash "[exited"
e2e_wait_gone crash "Alt+X Exit"
e2e_finish
