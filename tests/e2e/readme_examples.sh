#!/usr/bin/env bash
# Every qvtool example of the README runs as written: the indented command lines that call
# qvtool (and the export, mkdir and cd of their example) are taken from README.md and run
# one after the other in one shell, with the paths moved under a temporary directory:
# HOME, /backups and build/release. The block that makes the definition runs first, since
# the others look at what it made. Lines showing a command's syntax ([--option]) are no
# examples. Each line must exit 0; the files the examples make must be there.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
readme="$(dirname "$0")/../../README.md"

# The blocks of example lines, one line each, a blank line between blocks.
python3 - "$readme" >"$tmp/examples" <<'EOF'
import re, sys
blocks, block = [], []
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith("    ") and line.strip():
        block.append(line[4:])
        continue
    if block:
        blocks.append(block)
    block = []
if block:
    blocks.append(block)
def example(cmd):
    if "[" in cmd:
        return False
    if re.match(r"(export QV_DRIVES=|mkdir )", cmd):
        return True
    return re.search(r"(^|&& |/)qvtool ", cmd) is not None
picked = [[c for c in b if example(c)] for b in blocks]
picked = [b for b in picked if b]
picked.sort(key=lambda b: 0 if any(c.startswith("export QV_DRIVES=") for c in b) else 1)
print("\n\n".join("\n".join(b) for b in picked))
EOF
lines=$(grep -c . "$tmp/examples")
(( lines >= 16 )) || e2e_fail "only $lines example lines found in the README"

# The world the examples expect: files in ~/data, a folder /backups for the box of disks,
# an input file for the compressor, the programs on PATH.
home="$tmp/home"
mkdir -p "$home/data/docs/old" "$tmp/backups"
echo "the report" >"$home/data/docs/report.txt"
echo "an old letter" >"$home/data/docs/old/letter.txt"
head -c 100000 /dev/urandom >"$home/data/photo.raw"
printf 'some text to compress %.0s' $(seq 1 2000) >"$tmp/in"

{
  echo "set -u"
  echo "export HOME=$(printf %q "$home") PATH=$(printf %q "$build:$PATH")"
  while IFS= read -r cmd; do
    [[ -z "$cmd" ]] && continue
    moved=${cmd//\/backups\//$tmp\/backups\/}
    moved=${moved//build\/release\//$build\/}
    [[ "$moved" == *"<in "* ]] && moved="cp $(printf %q "$tmp/in") in && $moved"
    printf 'echo %q\n' "$ $cmd"
    printf '%s\n' "$moved"
    printf 'rc=$?; [ $rc = 0 ] || { echo "FAIL: exit code $rc: %s" >&2; failed=1; }\n' "${cmd//\"/\\\"}"
  done <"$tmp/examples"
  echo 'exit ${failed:-0}'
} >"$tmp/run.sh"
bash "$tmp/run.sh" >"$tmp/out" 2>&1 || { cat "$tmp/out" >&2; e2e_fail "an example did not run"; }

# What the examples made.
qv="$home/qv"
for f in WORK.BDF out; do [[ -f "$qv/$f" ]] || e2e_fail "no ~/qv/$f"; done
[[ -f "$tmp/backups/set1/DISK-001/WORK.001" ]] || e2e_fail "no volume file in the box"
cmp -s "$qv/RESTORED/docs/report.txt" "$home/data/docs/report.txt" || e2e_fail "report.txt not restored"
cmp -s "$qv/RESTORED/docs/old/letter.txt" "$home/data/docs/old/letter.txt" ||
  e2e_fail "letter.txt not restored"
cmp -s "$qv/RESTORED/photo.raw" "$home/data/photo.raw" || e2e_fail "photo.raw not restored"
e2e_finish
