#!/usr/bin/env bash
# Files renamed and moved on the disk, and a definition that follows them. After a backup
# the user renames a file on the disk with its history, renames another in the catalog
# only, joins a never backed-up name to one with backups, is refused where the histories
# cannot join and where a name holds "\"; moves the backed-up versions of a file that was
# moved on the disk to its new directory, and merges a directory that was renamed on the
# disk into its new name; clears a file's write permission and changes a version's stored
# attributes. The saved definition shows it all, and a restore writes the moved versions
# under their new places, byte for byte.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
c="$tmp/c"
mkdir -p "$c/DOCS" "$c/MOVE" "$c/OLD/SUB" "$tmp/d" "$tmp/defs" "$tmp/set"
for f in r1 r2 both other attr; do printf 'file %s' "$f" >"$c/DOCS/$f.txt"; done
head -c 70000 /dev/urandom >"$c/MOVE/m.txt"
head -c 50000 /dev/urandom >"$c/OLD/x.txt"
printf 'why' >"$c/OLD/SUB/y.txt"
cp -p "$c/MOVE/m.txt" "$c/OLD/x.txt" "$c/OLD/SUB/y.txt" "$tmp/"
export QV_DRIVES="C=$c,D=$tmp/d,E=$tmp/defs,A=$tmp/set/*:4M"
(cd "$tmp/defs" && "$tool" new QVDATA --source C --dest A >/dev/null &&
  "$tool" backup QVDATA --yes >/dev/null 2>&1) || { echo "FAIL: qvtool backup"; exit 1; }
# Meanwhile on the disk: a new file, a file moved to another directory, a directory renamed.
printf 'fresh' >"$c/DOCS/fresh.txt"
mkdir "$c/NEW"
mv "$c/MOVE/m.txt" "$c/NEW/m.txt"
mv "$c/OLD" "$c/RENAMED"

e2e_start_in one 100 32 "$tmp/defs" QV_DRIVES="$QV_DRIVES" PATH="$build:/usr/bin:/bin" -- \
  "$prog" QVDATA
e2e_wait one "Version 1.0" 20 || e2e_finish
e2e_keys one Enter
e2e_wait one "E:\\QVDATA.BDF"
goto() {
  e2e_keys one Home BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
  e2e_text one "$1"
  e2e_wait one "Directory: C:\\$2"
}
# The list's type-ahead finds a file. A search goes on from the prefix of the line under
# the cursor: Home and Backspaces first make it a new one.
pick() { e2e_keys one Home BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace; e2e_text one "$1"; }
goto DOC DOCS
e2e_keys one Tab
e2e_wait one "fresh.txt(0)"

# 3. On the disk and in the catalog, with the history (the check box).
pick r1
e2e_keys one C-o
e2e_wait one "Rename File"
e2e_text one "r1new.txt"
e2e_keys one M-k Enter
e2e_wait_gone one "Rename File"
e2e_listed one "r1new.txt(0)" "b---"
[[ -e "$c/DOCS/r1new.txt" && ! -e "$c/DOCS/r1.txt" ]] || { echo "FAIL: r1 not renamed on the disk"; E2E_FAILED=1; }
# In the catalog only.
pick r2
e2e_keys one C-n
e2e_wait one "Rename r2.txt"
e2e_keys one BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
e2e_text one "r2cat.txt"
e2e_keys one Enter
e2e_listed one "r2cat.txt(0)" "b---"
[[ -e "$c/DOCS/r2.txt" && ! -e "$c/DOCS/r2cat.txt" ]] || { echo "FAIL: r2 renamed on the disk"; E2E_FAILED=1; }
# Onto a name with backups, from one without: the histories join.
pick fr
e2e_keys one C-n
e2e_wait one "Rename fresh.txt"
e2e_keys one BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
e2e_text one "other.txt"
e2e_keys one Enter
e2e_listed one "other.txt(1)" "+---"
e2e_wait_gone one "fresh.txt(0)"
# Both with backups: refused, nothing changes.
pick r1n
e2e_keys one C-n
e2e_wait one "Rename r1new.txt"
e2e_keys one BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace BSpace
e2e_text one "both.txt"
e2e_keys one Enter
e2e_wait one "cannot join the"
e2e_keys one Enter
e2e_wait_gone one "cannot join the"
e2e_listed one "r1new.txt(0)" "b---"
# A name with a backslash: refused by the rename dialog, which stays open.
pick bo
e2e_keys one C-o
e2e_wait one "Rename File"
e2e_text one 'x\y'
e2e_keys one Enter
e2e_wait one "cannot name a file"
e2e_keys one Enter
e2e_wait_gone one "cannot name a file"
e2e_wait one "Rename File"
e2e_keys one Escape
e2e_wait_gone one "Rename File"
[[ -e "$c/DOCS/both.txt" ]] || { echo "FAIL: both.txt renamed"; E2E_FAILED=1; }

# 5. The write permission of a file on the disk; a version's stored attributes.
pick at
e2e_keys one C-w
e2e_wait one "Change Attributes"
e2e_wait one "C:\\DOCS\\attr.txt"
e2e_keys one Down Space Enter
e2e_wait_gone one "Change Attributes"
e2e_check "$(stat -c %A "$c/DOCS/attr.txt")" "-r--r--r--" "attr.txt read-only on the disk"
pick bo
e2e_keys one C-p
e2e_wait one "Change Master Index Attributes"
e2e_keys one Down Down Space Enter
e2e_wait_gone one "Change Master Index Attributes"
e2e_check "$(stat -c %A "$c/DOCS/both.txt")" "-rw-r--r--" "both.txt untouched on the disk"

# 4. The versions of m.txt go where the file went (Shift+Tab: back to the tree).
e2e_keys one BTab
goto MO MOVE
e2e_keys one Tab
e2e_wait one "m.txt(0)"
e2e_keys one C-f
e2e_wait one "Change Directory"
e2e_text one 'C:\NEW'
e2e_keys one Enter
e2e_wait_gone one "Change Directory"
e2e_wait_gone one "m.txt(0)"
# The catalog data of OLD goes into RENAMED (the tree's Ctrl+F).
e2e_keys one BTab
goto OL OLD
e2e_keys one C-f
e2e_wait one "Change Directory"
e2e_text one 'C:\RENAMED'
e2e_keys one Enter
e2e_wait_gone one "Change Directory"
e2e_wait_gone one "──OLD"
e2e_quit one

json=$(cd "$tmp/defs" && "$tool" bdf dump QVDATA.BDF --json)
names=$(jq -r '[.. | objects | select(.versions?) | .name] | sort | join(" ")' <<<"$json")
e2e_check "$names" "attr.txt both.txt m.txt other.txt r1new.txt r2cat.txt x.txt y.txt" \
  "the files with backups, under their new names"
attr() { jq -r --arg n "$1" '[.. | objects | select(.name? == $n) | .versions[-1].fileInfo.attr] | first' <<<"$json"; }
e2e_check "$(attr both.txt)" "36" "both.txt stored as archive and system"
paths=$(jq -r '[.. | objects | select(.path?) | .path] | sort | join(" ")' <<<"$json")
grep -qF 'C:\OLD' <<<"$paths" && { echo "FAIL: OLD is still in the catalog: $paths"; E2E_FAILED=1; }
# A restore writes the moved versions under their new places.
(cd "$tmp/defs" && "$tool" restore QVDATA --all --to 'D:\R' --yes >/dev/null 2>&1) ||
  { echo "FAIL: qvtool restore"; E2E_FAILED=1; }
cmp -s "$tmp/m.txt" "$tmp/d/R/NEW/m.txt" || { echo "FAIL: NEW\\m.txt not restored byte-exact"; E2E_FAILED=1; }
cmp -s "$tmp/x.txt" "$tmp/d/R/RENAMED/x.txt" || { echo "FAIL: RENAMED\\x.txt not restored"; E2E_FAILED=1; }
cmp -s "$tmp/y.txt" "$tmp/d/R/RENAMED/SUB/y.txt" || { echo "FAIL: RENAMED\\SUB\\y.txt not restored"; E2E_FAILED=1; }
[[ ! -e "$tmp/d/R/OLD" && ! -e "$tmp/d/R/MOVE/m.txt" ]] || { echo "FAIL: restored under the old places"; E2E_FAILED=1; }
e2e_check "$(cat "$tmp/d/R/DOCS/r1new.txt" 2>/dev/null)" "file r1" "r1new.txt restored from r1's backup"
e2e_finish
