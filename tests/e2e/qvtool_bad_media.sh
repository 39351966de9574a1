#!/usr/bin/env bash
# Media that look right but are not, through qvtool as a user runs it: records crafted with
# a checksum that holds (another file's record at a catalogued page, a compressed block that
# does not expand, a record without a file name), a record with one flipped bit, a set on a
# drive that is no media changer, and names holding ":". Each must be reported with a
# non-zero exit code, and nothing wrong may be written or handed out as free space; an
# intact set on a plain drive rebuilds with exit 0. On a terminal (tmux) the question about
# a damaged block names the file, and the closing figures count only files restored whole.
set -u
e2e_dir=$(cd "$(dirname "$0")" && pwd)
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks
# expect_exit CODE WHAT COMMAND...: runs the command (messages in $tmp/err, output in
# $tmp/stdout) and checks its exit code.
expect_exit() {
  local want=$1 what=$2
  shift 2
  "$@" 2>"$tmp/err" >"$tmp/stdout"
  local code=$?
  [ "$code" -eq "$want" ] || { cat "$tmp/err"; fail "$what: exit $code, expected $want"; }
}
said() { grep -qF -- "$1" "$tmp/err" || { cat "$tmp/err"; fail "$2: no \"$1\" in the messages"; }; }

work="$tmp/work" src="$tmp/src" out="$tmp/out" box="$tmp/box" plain="$tmp/plain"
mkdir -p "$work" "$src" "$out" "$box" "$plain"
# F: shows the changer's box as one folder, to read any disk's volume file.
export QV_DRIVES="C=$work,D=$src,E=$out,A=$box/*:160K,B=$plain:2M,F=$box"
q() { (cd "$work" && "$tool" "$@" </dev/null); }

# Block records of a volume file, as the format table gives them: find one, rewrite one with
# a checksum that holds, flip one bit.
cat >"$tmp/vol.py" <<'EOF'
import struct, sys

from block_records import HEADER, checksum

def read(image, page):
    at = page * 512
    h = list(HEADER.unpack_from(image, at))
    path = image[at + 32:at + 32 + h[13]]
    data = image[at + 32 + h[13]:at + 32 + h[13] + h[6]]
    return h, bytes(path), bytes(data)

def records(image):
    page = 1
    while page < len(image) // 512:
        if image[page * 512:page * 512 + 2] == b"!s":
            h, path, data = read(image, page)
            yield page, h, path, data
            page += max(h[5], 1)
        elif image[page * 512:page * 512 + 2] == b"!a":
            page += max(struct.unpack_from("<i", image, page * 512 + 2)[0], 1)
        else:
            page += 1

def write(image, page, h, path, data):
    h[13], h[6] = len(path), len(data)
    h[5] = (32 + len(path) + len(data) + 511) // 512
    h[7] = checksum(h, path, data)
    h[8] = (-h[7]) & 0xFFFFFFFF
    at = page * 512
    image[at:at + 32] = HEADER.pack(*h)
    image[at + 32:at + 32 + len(path) + len(data)] = path + data

cmd, name = sys.argv[1], sys.argv[2]
image = bytearray(open(name, "rb").read())
if cmd == "find":  # find FILE PATH BLOCK: the page of that block's record
    for page, h, path, data in records(image):
        if path == sys.argv[3].encode() and h[3] == int(sys.argv[4]):
            print(page)
            break
    sys.exit(0)
page = int(sys.argv[3])
h, path, data = read(image, page)
if cmd == "flip":  # flip FILE PAGE OFFSET BIT
    image[page * 512 + int(sys.argv[4])] ^= 1 << int(sys.argv[5])
else:  # edit FILE PAGE KEY=VALUE...: path=, size+=, time+=, method=, fill=, from=PAGE
    for change in sys.argv[4:]:
        key, value = change.split("=", 1)
        if key == "path":
            path = value.encode()
        elif key == "size+":
            h[11] += int(value)
        elif key == "time+":
            h[9] += int(value)
        elif key == "method":
            h[4] = int(value)
        elif key == "fill":
            data = bytes([int(value, 16)]) * len(data)
        elif key == "from":
            h, path, data = read(image, int(value))
    write(image, page, h, path, data)
open(name, "wb").write(image)
EOF
vol() { PYTHONPATH="$e2e_dir" python3 "$tmp/vol.py" "$@"; }
volume_of() { ls "$box"/DISK-*/WORK.* | while read -r f; do
  p=$(vol find "$f" "$1" "$2"); [ -n "$p" ] && echo "$f $p"; done | head -1; }

# The source: a file of 300,000 bytes, a small one, text that compresses, names with ":".
python3 - "$src" <<'EOF'
import os, random, sys
src = sys.argv[1]
rnd = random.Random(7)
def put(rel, data):
    path = os.path.join(src, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(data)
put("TEXT.TXT", bytes(rnd.randrange(256) for _ in range(300000)))
put("HELLO.TXT", b"hello, world\n" * 8)
put("NOTE.TXT", b"".join(b"A line of a note that compresses well, %d.\n" % i for i in range(900)))
put("man3/Dpkg::Deps::AND.3perl.gz", bytes(rnd.randrange(256) for _ in range(3000)))
put("dir:colon/inner.txt", b"inside a directory named with a colon\n")
put("dir:colon/deeper/x:y", b"x:y" * 500)
put("a:b", b"a name whose second character is a colon\n")
EOF
compare() { diff -r "$1" "$2" >"$tmp/diff" 2>&1 || { cat "$tmp/diff"; fail "$3"; }; }

must "new" q new WORK --source D --dest A --compress '*.*'
must "backup" q backup WORK
[ "$(ls -d "$box"/DISK-* | wc -l)" -ge 3 ] || fail "the set should span several disks"
cp -a "$box" "$tmp/box.clean"
reset_box() { rm -rf "$box"; cp -a "$tmp/box.clean" "$box"; }

# ---- Names holding ":": backed up, restored in place and below a directory, rebuilt ----
must "restore --to" q restore WORK --all --to 'E:\ALL'
compare "$src" "$out/ALL" "restore --all --to"
rm -rf "$src/man3" "$src/dir:colon" "$src/a:b"
must "restore --missing" q restore WORK --missing
[ -f "$src/a:b" ] && [ -f "$src/dir:colon/deeper/x:y" ] || fail "names with a colon not restored in place"
compare "$src" "$out/ALL" "restore in place"
mv "$work/WORK.BDF" "$work/WORK.BDF.kept"
must "rebuild" q rebuild WORK --drive A
must "restore after rebuild" q restore WORK --all --to 'E:\REBUILT'
compare "$src" "$out/REBUILT" "restore of the rebuilt definition"
rm -f "$work/WORK.BDF" "$work/WORK.BAK"
mv "$work/WORK.BDF.kept" "$work/WORK.BDF"

# ---- A record of another file at a catalogued page: nothing of it written ----
read -r f p <<<"$(volume_of '\TEXT.TXT' 1)"
read -r hf hp <<<"$(volume_of '\HELLO.TXT' 1)"
[ -n "$p" ] && [ -n "$hp" ] || fail "records not found"
# Renamed in the record only: the catalog says where the block goes.
vol edit "$f" "$p" 'path=\HELLO.TXT'
mkdir -p "$out/C2"
echo "the hello that was there" >"$out/C2/HELLO.TXT"
must "restore of a record naming another path" q restore WORK --all --to 'E:\C2' --yes
cmp -s "$src/TEXT.TXT" "$out/C2/TEXT.TXT" || fail "TEXT.TXT not restored from its renamed record"
cmp -s "$src/HELLO.TXT" "$out/C2/HELLO.TXT" || fail "HELLO.TXT not restored whole"
reset_box
# Another file's record (same path as the catalog's, another size and time) at its page.
vol edit "$f" "$p" 'size+=1' 'time+=2'
expect_exit 1 "restore of another run's record" q restore WORK --file 'D:\TEXT.TXT' --to 'E:\C3'
said "DVRM035" "another run's record"
said 'E:\C3\TEXT.TXT' "another run's record"
said "restore: 0 files 0 bytes done, 1 not restored" "the closing figures"
[ ! -e "$out/C3/TEXT.TXT" ] || fail "a record of another run was written"
reset_box

# ---- A compressed block that does not expand: reported, nothing written ----
read -r f p <<<"$(volume_of '\NOTE.TXT' 1)"
vol edit "$f" "$p" 'fill=ff'
expect_exit 1 "restore of a block that does not expand" q restore WORK --file 'D:\NOTE.TXT' --to 'E:\C1'
said "DVRM030" "a block that does not expand"
[ ! -e "$out/C1/NOTE.TXT" ] || fail "a block that does not expand was written"
reset_box

# ---- A damaged block: asked about on a terminal, naming the file; the rest goes on ----
read -r f p <<<"$(volume_of '\TEXT.TXT' 2)"
vol flip "$f" "$p" 600 3
flipped_disk=$(basename "$(dirname "$f")")
flipped_disk=$((10#${flipped_disk#DISK-}))
e2e_start_in restore 120 40 "$work" "QV_DRIVES=$QV_DRIVES" -- "$tool" restore WORK --all --to 'E:\C7'
# The person at the terminal confirms each disk prompt and answers the question with Enter.
asked=0 answered_at=0
end=$(( $(date +%s) + 120 ))
while ! e2e_screen restore | grep -qF '[exited'; do
  [ "$(date +%s)" -lt "$end" ] || { e2e_screen restore; fail "the restore did not end"; }
  lines=$(e2e_screen restore | grep -c .)
  last=$(e2e_screen restore | grep . | tail -1)
  if [ "$lines" -ne "$answered_at" ]; then
    case "$last" in
      *"(Enter = OK, q = cancel)"*) answered_at=$lines; e2e_keys restore Enter ;;
      *"[O]K / [C]ancel (Enter: OK)?"*) answered_at=$lines; asked=$((asked + 1)); e2e_keys restore Enter ;;
    esac
  fi
  sleep 0.2
done
[ "$asked" -eq 1 ] || fail "the damaged block was asked about $asked times"
e2e_wait restore "DVRM000 Disk $flipped_disk of WORK: a damaged block of D:\\TEXT.TXT (block 2)"
[ ! -e "$out/C7/TEXT.TXT" ] || fail "a file with a damaged block was left under its name"
e2e_wait restore 'E:\C7\TEXT.TXT'
e2e_wait restore '[exited 1]'
e2e_wait restore '1 not restored'
e2e_wait restore 'Files not restored whole: 1'
e2e_wait restore 'restore completed with'
[ "$(cmp "$src/HELLO.TXT" "$out/C7/HELLO.TXT" 2>&1)" = "" ] || fail "the other files were not restored"
reset_box

# ---- A rebuild over a record without a file name: reported, skipped, every disk read ----
disks=$(ls -d "$box"/DISK-* | wc -l)
read -r f p <<<"$(volume_of '\HELLO.TXT' 1)"
vol edit "$f" "$p" 'path='
mv "$work/WORK.BDF" "$work/WORK.BDF.kept"
expect_exit 1 "rebuild over a record without a name" q rebuild WORK --drive A
said "DVCM07" "a record without a name"
grep -qF "$disks disks read" "$tmp/stdout" || fail "not every disk was read: $(cat "$tmp/stdout")"
q bdf dump WORK.BDF >"$tmp/dump"
grep -qF 'TEXT.TXT' "$tmp/dump" && grep -qF 'x:y' "$tmp/dump" || fail "the rebuild did not go on"
grep -qF 'HELLO.TXT' "$tmp/dump" && fail "the record without a name was catalogued"
rm -f "$work/WORK.BDF" "$work/WORK.BAK"
mv "$work/WORK.BDF.kept" "$work/WORK.BDF"
reset_box

# ---- One flipped bit in a record's signature: reported, its pages never free ----
read -r f p <<<"$(volume_of '\TEXT.TXT' 1)"
vol flip "$f" "$p" 0 0
disk=$(basename "$(dirname "$f")")
mv "$work/WORK.BDF" "$work/WORK.BDF.kept"
expect_exit 1 "volume dump of a damaged record" q volume dump "F:\\$disk\\$(basename "$f")"
said "damaged block: no block signature" "volume dump"
expect_exit 1 "rebuild over a flipped bit" q rebuild WORK --drive A --yes
said "DVCM06" "a flipped bit"
python3 - "$f" "$p" <<'EOF' || fail "the damaged record's pages were made free"
import struct, sys
image = open(sys.argv[1], "rb").read()
page = int(sys.argv[2])
first = struct.unpack_from("<i", image, 14)[0]
while first:
    length, nxt = struct.unpack_from("<ii", image, first * 512 + 2)
    if first <= page < first + length:
        sys.exit(1)
    first = nxt
EOF
rm -f "$work/WORK.BDF" "$work/WORK.BAK"
mv "$work/WORK.BDF.kept" "$work/WORK.BDF"
reset_box

# ---- A set on a drive that is no media changer: complete where the next file is absent ----
cp "$box"/DISK-*/WORK.* "$plain/"
mv "$work/WORK.BDF" "$work/WORK.BDF.kept"
expect_exit 0 "rebuild of an intact set on a plain drive" q rebuild WORK --drive B --yes
grep -qF "DVOP002" "$tmp/err" && fail "an intact set reported DVOP002"
rm -f "$work/WORK.BDF" "$work/WORK.BAK"
rm "$plain/WORK.002"
mkdir "$plain/WORK.002"  # there, but not a file that can be read
expect_exit 1 "rebuild with an unreadable second volume" q rebuild WORK --drive B --yes
said "DVOP002" "an unreadable second volume"
rm -f "$work/WORK.BDF" "$work/WORK.BAK"
mv "$work/WORK.BDF.kept" "$work/WORK.BDF"

# ---- A cut definition file: dump and check name the same byte ----
head -c 300 "$work/WORK.BDF" >"$work/CUT.BDF"
dump_line=$(q bdf dump CUT.BDF 2>&1 >/dev/null)
check_line=$(q bdf check CUT.BDF 2>&1 >/dev/null)
[ "$dump_line" = "$check_line" ] || fail "bdf dump [$dump_line] and bdf check [$check_line] differ"

e2e_finish
echo "qvtool bad media: ok"
