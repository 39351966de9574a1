#!/usr/bin/env bash
# The disks a backup says it needs against the disks it then writes, for three disk sizes:
# said by qvtool when the backup moves to its second disk (a first backup, whose
# compression is then measured) and from the start of a second backup of changed data (a
# set with a history). Each figure is within one disk of the disks the set has at the end,
# and the end's two figures agree.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
q="$tool"

mkdir -p "$tmp/qv" "$tmp/src"
# About 3 MB: noise that does not shrink beside text that does, in turn, and small files,
# so that what the first disk holds is a fair sample of the rest.
python3 - "$tmp/src" 0 12 <<'PY'
import os, random, sys
root, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(first)
def put(rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
for i in range(first, last):
    put('p%02d/noise.bin' % i, rng.randbytes(120000))
    put('p%02d/text.txt' % i, b''.join(b'entry %07d: the same words again\n' % (i * 10000 + k)
                                       for k in range(4500)))
    put('p%02d/small/note.txt' % i, b'note %d ' % i * 60)
PY
cd "$tmp/qv" || exit 1

# needed_within NAME SAID DISKS: the figure said is within one disk of the disks written.
needed_within() {
  local name=$1 said=$2 disks=$3
  [[ -n "$said" ]] || { e2e_fail "$name: no figure said"; return; }
  local d=$(( said - disks ))
  (( d >= -1 && d <= 1 )) || e2e_fail "$name: said $said disks needed, wrote $disks"
}
disks_in_box() { ls -d "$tmp/box$1"/DISK-* 2>/dev/null | wc -l; }

for size in 300K 700K 1500K; do
  map="C=$tmp/qv,D=$tmp/src,A=$tmp/box$size/*:$size"
  mkdir -p "$tmp/box$size"
  QV_DRIVES="$map" "$q" new "SET$size" --source D --dest A >/dev/null ||
    e2e_fail "new $size"
  QV_DRIVES="$map" "$q" backup "SET$size" </dev/null >/dev/null 2>"$tmp/first$size.err"
  e2e_check "$?" 0 "first backup on $size disks ($(tr '\n' '|' <"$tmp/first$size.err"))"
  said=$(sed -n 's/^qvtool: disk 2: about \([0-9,]*\) disks needed in all$/\1/p' \
    "$tmp/first$size.err" | head -1 | tr -d ,)
  written=$(disks_in_box "$size")
  (( written >= 2 )) || e2e_fail "$size: the first backup wrote $written disks"
  needed_within "first backup, $size disks" "$said" "$written"
  grep -qF "disks in the set: $written, disks needed: $written" "$tmp/first$size.err" ||
    e2e_fail "$size: the end's figures: $(grep 'disks in the set' "$tmp/first$size.err")"

  # Changed data of the same kinds.
  mkdir -p "$tmp/more$size"
  python3 - "$tmp/more$size" 12 17 <<'PY'
import os, random, sys
root, first, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(first)
for i in range(first, last):
    os.makedirs(os.path.join(root, 'p%02d' % i), exist_ok=True)
    with open(os.path.join(root, 'p%02d/noise.bin' % i), 'wb') as f:
        f.write(rng.randbytes(120000))
    with open(os.path.join(root, 'p%02d/text.txt' % i), 'wb') as f:
        f.write(b''.join(b'entry %07d: the same words again\n' % (i * 10000 + k) for k in range(4500)))
PY
  cp -r "$tmp/more$size"/* "$tmp/src/"
  QV_DRIVES="$map" "$q" backup "SET$size" </dev/null >/dev/null 2>"$tmp/second$size.err"
  e2e_check "$?" 0 "second backup on $size disks ($(tr '\n' '|' <"$tmp/second$size.err"))"
  said=$(sed -n 's/^qvtool: about \([0-9,]*\) disks needed in all$/\1/p' \
    "$tmp/second$size.err" | head -1 | tr -d ,)
  written=$(disks_in_box "$size")
  needed_within "second backup, $size disks" "$said" "$written"
  grep -qF "disks in the set: $written, disks needed: $written" "$tmp/second$size.err" ||
    e2e_fail "$size: the end's figures: $(grep 'disks in the set' "$tmp/second$size.err")"
  echo "$size: $(grep -h 'disks needed' "$tmp/first$size.err" "$tmp/second$size.err" | tr '\n' '|')"
done

e2e_finish
