#!/usr/bin/env bash
# At 80x25 nothing is cut mid-word: with a definition of 120 MB in two thousand files, every
# totals row of the main window shows its figures whole (the bytes in a unit where the
# panel is narrow) with a blank before the next panel; the Options menu, the Destination
# dialog, the backup's status window and its disk prompt show their labels whole, and the
# dialogs of the Options, Tools, Preferences and Media menus their status-line hints.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/BIG" "$tmp/e" "$tmp/a"
python3 - "$tmp/c" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(3):
    with open(os.path.join(root, 'BIG', 'HUGE%d.BIN' % i), 'wb') as f:
        f.truncate(40 << 20)
for d in range(30):
    os.makedirs(os.path.join(root, 'MANY', 'D%02d' % d), exist_ok=True)
    for i in range(72):
        with open(os.path.join(root, 'MANY', 'D%02d' % d, 'F%03d.TXT' % i), 'w') as f:
            f.write('x' * i)
PY
drives="C=$tmp/c,A=$tmp/a/*:4M,E=$tmp/e"
(cd "$tmp/e" && QV_DRIVES="$drives" "$tool" new WORK.BDF --source C --dest A >/dev/null) ||
  fail "the definition was not made"

# labels_whole NAME WHAT LABEL...: each LABEL is on the screen.
labels_whole() {
  local name=$1 what=$2 screen label
  shift 2
  screen=$(e2e_screen "$name")
  for label in "$@"; do
    grep -qF -- "$label" <<<"$screen" || { e2e_fail "$what: \"$label\" is not whole"; echo "$screen" >&2; }
  done
}

# figures_whole NAME: every totals row shows "LABEL: N bytes|KB|MB|GB, N files" or
# "LABEL: N files", followed by a blank or the frame.
figures_whole() {
  local out
  out=$(e2e_screen "$1" | python3 -c '
import re, sys
screen = sys.stdin.read()
bad, seen = [], 0
for m in re.finditer(r"(Total|Selected|Tagged|Pending|Restore|Excluded): ", screen):
    rest = screen[m.end():]
    whole = re.match(r"([\d,]+ (bytes|KB|MB|GB), )?[\d,]+ files( |\u2551|\u2502|$)", rest)
    seen += 1
    if not whole:
        bad.append(m.group(0) + rest.split("\n")[0])
print("\n".join(bad) if bad else "ok %d" % seen)
')
  [[ "$out" == ok* ]] || e2e_fail "totals cut: $out"
  [[ "$out" != "ok 0" ]] || e2e_fail "no totals on the screen"
}

S=p
e2e_start_in "$S" 80 25 "$tmp/e" QV_DRIVES="$drives" PATH="$build:/usr/bin:/bin" -- "$prog" WORK
e2e_wait "$S" "Version 1.0" 30 || e2e_finish
e2e_keys "$S" Enter
e2e_wait_gone "$S" "Version 1.0"
e2e_wait "$S" "2,163 files"
# The main window: the set's figures (120 MB, 2,163 files) in every panel.
figures_whole "$S"
labels_whole "$S" "main window" "Logged Drives" "Backup disks: 0 in use" "Drives: 1 in use" \
  "Catalog" " F1 Help  F2 Save  F3 Open  F9 Back up  F10 Menu  Alt+X Exit "
e2e_check "$(e2e_screen "$S" | grep -c 'files[A-Z]')" "0" "a panel runs into the next"

# The Options menu and the Destination dialog.
e2e_keys "$S" M-o
e2e_wait "$S" "Source drives..."
labels_whole "$S" "Options menu" "Destination..." "Global specification..." "Compression..." \
  "Versions kept..." "Verify writes" "Overwrite on restore" "Mark empty files"
e2e_keys "$S" d
e2e_wait "$S" "Medium"
labels_whole "$S" "Destination" "Drive" "Medium" "(•) Disk" "( ) Tape" "Drive and medium to back up to"
e2e_keys "$S" Escape
e2e_wait_gone "$S" "Medium"

# hint_whole NAME WHAT: the status line's hint is one of the program's hints, whole.
hint_whole() {
  local out
  out=$(e2e_row "$1" 24 | python3 -c '
import re, sys
hints = set()
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"(\d+) (.*)$", line.rstrip("\n"))
    if m and 2006 <= int(m.group(1)) <= 2199:
        t = m.group(2)
        hints.add(t[1:-1] if len(t) > 1 and t[0] == t[-1] == "\"" else t)
row = sys.stdin.read().rstrip("\n")
if "\u2502 " not in row:
    print("ok (no hint)"); sys.exit(0)
hint = row.split("\u2502 ", 1)[1].split(" Mem ")[0].strip()
print("ok" if hint in hints else "cut: %r" % hint)
' "$E2E_SOURCE_DIR/../../resources/strings.txt")
  [[ "$out" == ok* ]] || e2e_fail "$2: hint $out"
}

dialog_open() { e2e_screen "$S" | tail -n +3 | grep -qF "╔═[■]"; }

# Every dialog of the Options, Tools, Preferences and Media menus that opens at once: its
# hint whole, then Esc.
for entry in "o s Options > Source drives" "o g Options > Global specification" \
  "o c Options > Compression" "o v Options > Versions" "t a Tools > File associations" \
  "t v Tools > Viewer setup" "p d Preferences > Display" "p e Preferences > Error log" \
  "p m Preferences > Mouse" "m f Media > Format setup"; do
  read -r menu key what <<<"$entry"
  e2e_keys "$S" "M-$menu"
  sleep 0.3
  e2e_keys "$S" "$key"
  # Open: a dialog's frame below the definition window's top row.
  for _ in $(seq 50); do dialog_open && break; sleep 0.1; done
  dialog_open || e2e_fail "$what did not open"
  hint_whole "$S" "$what"
  e2e_keys "$S" Escape
  for _ in $(seq 50); do dialog_open || break; sleep 0.1; done
  dialog_open && e2e_fail "$what did not close"
done

# The backup's status window and its disk prompt.
e2e_keys "$S" F9
e2e_wait "$S" "Please insert"
labels_whole "$S" "backup status" "Files backed up:" "Bytes backed up:" "Files to back up:" \
  "Disks in set:" "Disks needed:" "Estimated time:" \
  "Please insert a blank formatted disk (#1) in drive A:" \
  "The disk in the drive: blank (no volume file)" "Insert the disk asked for, then choose OK"
e2e_keys "$S" Escape
e2e_wait_gone "$S" "Please insert"
e2e_quit "$S"
e2e_finish
