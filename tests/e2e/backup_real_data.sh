#!/usr/bin/env bash
# A real tree through qvtool: a copy of some thousands of files from /usr/share/doc with
# nested, read-only, hidden, executable and empty files and files of exactly 32768 and
# 65536 bytes, backed up with compression onto capped disks of a media changer; restored
# into an empty directory byte for byte with times and permissions; changed, backed up again
# (a new generation, new versions only for what changed); an older version restored; every
# disk verified; the definition rebuilt from the media alone and restored again with the
# same result.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks

work="$tmp/work" src="$tmp/src" out="$tmp/out" box="$tmp/box"
mkdir -p "$work" "$src" "$out" "$box"
export QV_DRIVES="C=$work,D=$src,E=$out,A=$box/*:900K,B=$tmp/plain:900K"
q() { (cd "$work" && "$tool" "$@" </dev/null); }

# The same files, bytes, exact times and permissions under DST for every regular file under
# SRC; with "exact", nothing more.
compare_tree() {
  local also=
  [ "${3:-}" = exact ] && also=,extra
  e2e_same_tree "$1" "$2" --files-only --only "bytes,mtime,mode$also" --limit 20
}

# Versions of every file in a definition: "DOSPATH backed-up-versions" lines, sorted.
versions_of() {
  q bdf dump "$1" --json | python3 -c '
import json, sys
def walk(d):
    for e in d["entries"]:
        if "dir" in e:
            yield from walk(e["dir"])
        else:
            n = sum(1 for v in e["versions"] if v["status"][1] == "b")
            yield d["path"] + "\\" + e["name"], n
s = json.load(sys.stdin)
for drive in s["drives"]:
    for path, n in sorted(walk(drive["root"])):
        print(path, n)
'
}
json_field() { q bdf dump "$1" --json | python3 -c "import json,sys; print(json.load(sys.stdin)$2)"; }

# ---- The tree ------------------------------------------------------------------------------
mkdir -p "$src/doc"
(cd /usr/share/doc && find . -type f -size -5k -print0 | head -z -n 2200 |
  tar -cf - --null -T - | tar -xf - -C "$src/doc") || fail "copying /usr/share/doc"
mkdir -p "$src/deep/a/b/c/d/e/f/g" "$src/.hidden dir" "$src/empty dir"
head -c 32768 /dev/urandom >"$src/deep/random32768.bin"
yes "a line of text that compresses" | head -c 65536 >"$src/deep/text65536.txt"
head -c 65536 /dev/urandom >"$src/deep/a/random65536.bin"
head -c 32769 /dev/urandom >"$src/deep/a/b/random32769.bin"
yes "0123456789" | head -c 200000 >"$src/deep/a/b/c/d/e/f/g/big text.txt"
: >"$src/empty.txt"
: >"$src/deep/a/b/c/empty too"
echo "hidden" >"$src/.hidden"
echo "inside a hidden directory" >"$src/.hidden dir/note.txt"
printf '#!/bin/sh\necho hello\n' >"$src/deep/run.sh"
chmod 755 "$src/deep/run.sh"
echo "read only" >"$src/deep/a/readonly.txt"
chmod 444 "$src/deep/a/readonly.txt"
echo "café" >"$src/deep/café.txt"
touch -d "2001-02-03 04:05:07" "$src/deep/a/b/random32769.bin"
files=$(find "$src" -type f | wc -l)
echo "tree: $files files, $(du -sb "$src" | cut -f1) bytes"
[ "$files" -gt 2000 ] || fail "too few files copied"

# ---- Preferences and definition ------------------------------------------------------------
q prefs set IncludeHiddenSystem=1 MarkEmptyFiles=1 || fail "prefs set"
q new WORK --source D --dest A --versions 3 --include '*.*' || fail "new: exit $?"

# Without a changer and without a terminal the disk prompt cannot be answered: cancelled.
mkdir -p "$tmp/plain"
q new PLAIN --source D --dest B >/dev/null || fail "new PLAIN"
err="$(q backup PLAIN 2>&1 >/dev/null)"
code=$?
[ "$code" -eq 3 ] || fail "backup to a plain drive without a terminal: exit $code: $err"
grep -q "no terminal to ask" <<<"$err" || fail "no reason given: $err"

# ---- First backup, restore into an empty directory -----------------------------------------
start=$(date +%s)
must "backup 1" q backup WORK --list >"$tmp/list1"
echo "backup 1: $(( $(date +%s) - start )) s, $(wc -l <"$tmp/list1") files stored"
disks=$(ls "$box" | wc -l)
[ "$disks" -ge 3 ] || fail "expected several disks, got $disks"
echo "disks: $(ls "$box" | tr '\n' ' ')"
[ "$(wc -l <"$tmp/list1")" -eq "$files" ] || fail "stored $(wc -l <"$tmp/list1") of $files files"
[ "$(json_field WORK.BDF '["generation"]')" = 1 ] || fail "first generation"

must "restore 1" q restore WORK --all --to 'E:\R1'
compare_tree "$src" "$out/R1" exact || fail "restore 1 differs"

# ---- Change, delete, add; second backup ------------------------------------------------------
mkdir -p "$tmp/orig"
changed=("deep/text65536.txt" "deep/a/readonly.txt" "$(cd "$src" && find doc -type f | sort | sed -n 100p)")
deleted=("deep/random32768.bin" "$(cd "$src" && find doc -type f | sort | sed -n 200p)")
for f in "${changed[@]}" "${deleted[@]}"; do
  mkdir -p "$(dirname "$tmp/orig/$f")"; cp -p "$src/$f" "$tmp/orig/$f"
done
chmod u+w "$src/deep/a/readonly.txt"
for f in "${changed[@]}"; do
  echo "changed" >>"$src/$f"
  touch -d "2020-06-07 08:09:10" "$src/$f"
done
chmod 444 "$src/deep/a/readonly.txt"
rm -f "$src/${deleted[0]}" "$src/${deleted[1]}"
mkdir -p "$src/new dir"
head -c 40000 /dev/urandom >"$src/new dir/added.bin"
echo "added" >"$src/deep/added.txt"
: >"$src/new dir/added empty"
added=("new dir/added.bin" "deep/added.txt" "new dir/added empty")

must "backup 2" q backup WORK --list >"$tmp/list2"
to_dos() { for f in "$@"; do printf 'D:\\%s\n' "${f//\//\\}"; done; }
diff <(sort "$tmp/list2") <(to_dos "${changed[@]}" "${added[@]}" | sort) ||
  fail "the second backup did not store exactly the changed and added files"
[ "$(json_field WORK.BDF '["generation"]')" = 2 ] || fail "second generation"
versions_of WORK.BDF >"$tmp/versions"
for f in "${changed[@]}"; do
  grep -qxF "$(to_dos "$f") 2" "$tmp/versions" || fail "$f should have two versions"
done
[ "$(grep -c ' 2$' "$tmp/versions")" -eq "${#changed[@]}" ] || fail "new versions for unchanged files"

# An older version of a changed file.
must "restore --age 1" q restore WORK --file "$(to_dos "${changed[2]}")" --age 1 --to 'E:\OLD'
cmp "$tmp/orig/${changed[2]}" "$out/OLD/${changed[2]}" || fail "the older version differs"
q restore WORK --file "$(to_dos "${changed[2]}")" --age 2 2>/dev/null
[ $? -eq 1 ] || fail "--age beyond the versions accepted"

# The version list's numbers: 0 the oldest kept. The dump shows them as listNumber, and
# --list-number takes them: 0 is the version --age 1 gave, 1 the newest.
listed=$(q bdf dump WORK.BDF --json | python3 -c '
import json, sys
name = sys.argv[1]
def walk(d):
    for e in d["entries"]:
        if "dir" in e:
            yield from walk(e["dir"])
        elif d["path"] + "\\" + e["name"] == name:
            yield from (v["listNumber"] for v in e["versions"] if v["status"][1] == "b")
print(" ".join(str(n) for n in sorted(walk(json.load(sys.stdin)["drives"][0]["root"]))))
' "$(to_dos "${changed[2]}")")
[ "$listed" = "0 1" ] || fail "the versions' list numbers are '$listed', not '0 1'"
must "restore --list-number 0" q restore WORK --file "$(to_dos "${changed[2]}")" --list-number 0 \
  --to 'E:\LN0' --yes
cmp "$tmp/orig/${changed[2]}" "$out/LN0/${changed[2]}" || fail "--list-number 0 is not the older version"
must "restore --list-number 1" q restore WORK --file "$(to_dos "${changed[2]}")" --list-number 1 \
  --to 'E:\LN1' --yes
cmp "$src/${changed[2]}" "$out/LN1/${changed[2]}" || fail "--list-number 1 is not the newest version"
q restore WORK --file "$(to_dos "${changed[2]}")" --list-number 2 2>/dev/null
[ $? -eq 1 ] || fail "--list-number beyond the versions accepted"
q restore WORK --file "$(to_dos "${changed[2]}")" --list-number 0 --age 0 2>/dev/null
[ $? -eq 2 ] || fail "--list-number with --age accepted"

# ---- Verify every disk -----------------------------------------------------------------------
disks=$(ls "$box" | wc -l)
for ((n = 1; n <= disks; n++)); do
  must "verify disk $n" q verify WORK --disk "$n"
done
q verify WORK --disk $((disks + 1)) 2>/dev/null
[ $? -eq 2 ] || fail "verify of a disk the set does not have"

# ---- What the definition says, then the same from a rebuilt one -------------------------------
must "restore 2" q restore WORK --all --to 'E:\R2'
compare_tree "$src" "$out/R2" || fail "restore 2 differs"
for f in "${deleted[@]}"; do cmp "$tmp/orig/$f" "$out/R2/$f" || fail "deleted $f not restored"; done

mv "$work/WORK.BDF" "$work/LOST.BDF"
rm -f "$work/WORK.BAK"
must "rebuild" q rebuild WORK --drive A >/dev/null
diff <(versions_of LOST.BDF) <(versions_of WORK.BDF) || fail "the rebuilt catalog differs"
must "restore 3" q restore WORK --all --to 'E:\R3'
compare_tree "$out/R2" "$out/R3" exact || fail "the rebuilt definition restores otherwise"

echo "PASS"
