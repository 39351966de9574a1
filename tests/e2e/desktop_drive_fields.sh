#!/usr/bin/env bash
# The one-letter drive fields show their letter as they open and after another letter is
# typed over it: Options > Destination, Rebuild's "Backup drive", and the destination step
# of the launch bar's walk through a new definition. No scroll arrow shows beside a letter
# that fits.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$tmp/d"
printf 'hello' >"$c/DOCS/a.txt"
drives="C=$c,D=$tmp/d"

# field_shows NAME LABEL LETTER WHAT: the line under (or beside) LABEL shows LETTER between
# blanks, with no scroll arrow.
field_shows() {
  local name=$1 label=$2 letter=$3 what=$4 out
  local end=$(( $(date +%s) + 10 ))
  while :; do
    out=$(e2e_screen "$name" | python3 -c '
import sys
label, letter = sys.argv[1], sys.argv[2]
rows = sys.stdin.read().split("\n")
for y, row in enumerate(rows):
    # The label itself, not a longer word that starts with it ("Drives").
    x = row.find(label + " ")
    if x < 0:
        continue
    # The line is under the label (Destination) or to its right (Rebuild).
    for cells in (rows[y + 1][x - 1:x + 4] if y + 1 < len(rows) else "",
                  row[x + len(label):x + len(label) + 12]):
        if "\u25c4" in cells or "\u25ba" in cells:
            print("arrow: %r" % cells); sys.exit(0)
        if (" " + letter + " ") in cells:
            print("ok"); sys.exit(0)
    print("not shown: %r / %r" % (rows[y + 1] if y + 1 < len(rows) else "", row)); sys.exit(0)
print("no label")
' "$label" "$letter")
    [[ "$out" == ok ]] && return 0
    (( $(date +%s) < end )) || break
    sleep 0.2
  done
  e2e_fail "$what: $out"
  e2e_screen "$name" >&2
}

e2e_start_in q 100 32 "$c" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" c:
e2e_wait q "Version 1.0" 20 || e2e_finish
e2e_keys q Enter
e2e_wait q "C:\\QVDATA.BDF"

# Options > Destination: the drive as it opens, then another typed over it.
e2e_keys q M-o
e2e_wait q "Destination..."
e2e_keys q d
e2e_wait q "Medium"
field_shows q "Drive" "A" "Destination opens with its letter"
e2e_text q "d"
field_shows q "Drive" "d" "Destination after typing a letter"
e2e_keys q Enter
e2e_wait_gone q "Medium"
e2e_keys q M-o
e2e_wait q "Destination..."
e2e_keys q d
e2e_wait q "Medium"
field_shows q "Drive" "D" "Destination opens with the letter chosen"
e2e_keys q Escape
e2e_wait_gone q "Medium"

# Backup > Rebuild definition: the backup drive beside its label, then another letter.
e2e_keys q M-b
e2e_wait q "Rebuild definition"
e2e_keys q l
# The open definition closes first: its changes are not kept.
e2e_wait q "Save the changes"
e2e_keys q d
e2e_wait q "Rebuild Definition"
field_shows q "Backup drive" "A" "Rebuild opens with its letter"
e2e_keys q Tab
field_shows q "Backup drive" "A" "Rebuild's drive when it has the focus"
e2e_text q "c"
field_shows q "Backup drive" "c" "Rebuild after typing a letter"
e2e_keys q Escape
e2e_wait_gone q "Rebuild Definition"
e2e_quit q

# The launch bar's walk: a new name, the source drives, then the destination step.
e2e_start_in w 100 32 "$c" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog"
e2e_wait w "Version 1.0" 20 || e2e_finish
e2e_keys w Enter
e2e_wait_gone w "Version 1.0"
e2e_keys w b
e2e_wait w "Open Definition"
e2e_keys w C-y
e2e_text w "FRESH"
e2e_keys w Enter
e2e_wait w "Source Drives"
e2e_keys w Enter
e2e_wait w "Medium"
field_shows w "Drive" "A" "the walk's destination step opens with its letter"
e2e_text w "d"
field_shows w "Drive" "d" "the walk's destination step after typing a letter"
e2e_keys w Escape
e2e_wait_gone w "Medium"
e2e_quit w
e2e_finish
