#!/usr/bin/env bash
# Tools > Find files on a tree of 20,000 files (directories whose names hold a dot among
# them): the list fills while the walk runs, the desktop answers keys meanwhile (a menu
# opened at once stays usable while the walk goes on behind it), the count of files found
# is that of find -iname, and the button then reads Close while the window says the search
# has ended. A second search stopped at once keeps its list, says it has ended and offers
# Close (its status line too); Close and Esc close the windows.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c"
python3 - "$tmp/c" <<'PY'
import os, random, sys
random.seed(7)
root = sys.argv[1]
dirs = [root]
for d in range(400):
    name = "dir%d" % d + (".d" if d % 3 == 0 else "")
    if d % 50 == 0:
        name = "." + name
    path = os.path.join(random.choice(dirs), name)
    os.makedirs(path)
    dirs.append(path)
for i in range(20000):
    ext = random.choice(["txt", "TXT", "dat", "log", "Txt", "bin"])
    name = "f%05d.%s" % (i, ext) if i % 50 else "noext%05d" % i
    open(os.path.join(random.choice(dirs), name), "w").close()
PY
want=$(find "$tmp/c" -type f -iname '*.txt' | wc -l)
dirs=$(find "$tmp/c" -type d | wc -l)

e2e_start_in s 90 30 "$tmp/c" QV_DRIVES="C=$tmp/c" PATH="$build:/usr/bin:/bin" -- \
  "$prog"
e2e_wait s "Version 1.0" 20 || e2e_finish
e2e_keys s Enter
e2e_keys s M-t
e2e_wait s "Find files"
e2e_keys s f
e2e_wait s "Files named"
e2e_text s '*.TXT'
# OK and a menu key in one go: the menu opens before the walk has done anything, and the
# walk goes on behind the open menu.
e2e_keys s Enter M-h
e2e_wait s "How to back up"
e2e_wait s "Close"
e2e_wait s "$want found in $dirs directories"
# Once the walk has ended the window says so.
e2e_wait s "The search for *.TXT in C: has ended."
e2e_screen s | grep -qF "Searching for" && { echo "FAIL: the window still says it is searching"; E2E_FAILED=1; }
# The menu still works: its About box, closed with Enter.
e2e_keys s a
e2e_wait s "Version 1.0"
e2e_keys s Enter
e2e_wait_gone s "How to back up"
e2e_wait_gone s "Version 1.0"
# The list shows the last file found.
last=$(e2e_screen s | grep -oE 'C:\\[^ ]*' | tail -1)
[[ -n "$last" && -f "$tmp/c/$(echo "${last#C:\\}" | tr '\\' '/')" ]] || { echo "FAIL: last row [$last]" >&2; E2E_FAILED=1; }
# Close, the default button, closes the window.
sleep 0.5
e2e_keys s Enter
e2e_wait_gone s "File Search"

# Stopped at once: OK and Stop in one go.
e2e_keys s M-t
e2e_wait s "Find files"
e2e_keys s f
e2e_wait s "Files named"
e2e_text s '*.*'
e2e_keys s Enter Enter
e2e_wait s "The search for *.* in C: has ended."
e2e_wait s "Close"
# Its status line: its own keys and that the search has ended, no desktop hints.
e2e_wait s "Esc Close"
e2e_wait s "Search ended; Enter shows the file"
e2e_screen s | grep -qF "F9 Back up" && { echo "FAIL: the desktop's keys on the status line"; E2E_FAILED=1; }
stopped=$(e2e_screen s | grep -oE '[0-9]+ found in [0-9]+ directories')
sleep 1
e2e_check "$(e2e_screen s | grep -oE '[0-9]+ found in [0-9]+ directories')" "$stopped" \
  "the counts after Stop"
e2e_keys s Escape
e2e_wait_gone s "File Search"
e2e_quit s
e2e_finish
