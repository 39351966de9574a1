#!/usr/bin/env bash
# A backup killed with SIGKILL at random moments. After each kill: the definition file or
# its .BAK loads; a rebuild from the media finds every file the killed run had completed
# and restores each byte for byte; the next backup completes without a report, leaves a
# definition that passes bdf check and no temporary file; a restore from the definition
# then gives the whole tree back.
#
#   backup_kill.sh BUILD [--moments N] [--seed S]     (5 moments by default; 20 for the long run)
#
# Odd moments kill the first backup of a tree; even ones a later backup after changes, which
# reuses the disks and reclaims obsolete versions.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1" --leak-checks
shift
moments=5
seed=$(( $(date +%s) % 100000 ))
while [ $# -gt 0 ]; do
  case "$1" in
    --moments) moments="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    *) echo "usage: $0 BUILD [--moments N] [--seed S]"; exit 2 ;;
  esac
done
echo "seed $seed, $moments moments"
RANDOM=$seed
moment=0
E2E_FAIL_CONTEXT="seed $seed, moment $moment"

work="$tmp/work" src="$tmp/src" out="$tmp/out" box="$tmp/box" rb="$tmp/rebuild"
export QV_DRIVES="C=$work,D=$src,E=$out,A=$box/*:4M"
q() { (cd "$work" && "$tool" "$@" </dev/null); }
qr() { (cd "$rb" && QV_DRIVES="C=$rb,D=$src,E=$out,A=$box/*:4M" "$tool" "$@" </dev/null); }

# Every file of the source restored with its bytes and its exact time.
compare_tree() {
  e2e_same_tree "$1" "$2" --files-only --only bytes,mtime --limit 20
}

# A tree of some megabytes: text that compresses, noise that does not, some empty files.
make_tree() {
  rm -rf "$src"
  mkdir -p "$src"
  local i d
  for ((i = 0; i < 160; i++)); do
    d="$src/dir$((i % 7))/sub$((i % 3))"
    mkdir -p "$d"
    head -c $(( (RANDOM % 9) * 25000 + RANDOM % 9000 + 1 )) /dev/urandom >"$d/noise$i.bin"
    yes "line $i of a text that compresses rather well" |
      head -c $(( RANDOM * 3 + 1 )) >"$d/text$i.txt"
  done
  : >"$src/dir0/empty.txt"
}

# Changes for a later backup: some files rewritten, some removed, some added.
change_tree() {
  local f
  for f in $(cd "$src" && find . -type f -name '*.bin' | sort | awk 'NR % 4 == 1'); do
    head -c $(( RANDOM % 70000 + 1 )) /dev/urandom >"$src/$f"
  done
  for f in $(cd "$src" && find . -type f -name 'text*' | sort | awk 'NR % 9 == 2'); do
    rm -f "$src/$f"
  done
  mkdir -p "$src/added$moment"
  head -c 90000 /dev/urandom >"$src/added$moment/fresh.bin"
}

# Loads the definition, or its .BAK when the definition does not (a kill during a save
# must leave one of the two whole); the one that loads becomes the definition.
check_loads() {
  if q bdf dump WORK.BDF >/dev/null 2>&1; then return 0; fi
  q bdf dump WORK.BAK >/dev/null 2>&1 || fail "neither WORK.BDF nor WORK.BAK loads"
  echo "  WORK.BDF does not load; WORK.BAK does"
  cp "$work/WORK.BAK" "$work/WORK.BDF"
}

mkdir -p "$work" "$out" "$box"
# How long a whole backup takes here: the moments are spread over it.
make_tree
must "prefs" q prefs set MarkEmptyFiles=1
must "new" q new WORK --source D --dest A --versions 2 >/dev/null
start=$(date +%s%N)
must "a whole backup" q backup WORK >/dev/null
span_ms=$(( ($(date +%s%N) - start) / 1000000 ))
change_tree
start=$(date +%s%N)
must "a later backup" q backup WORK >/dev/null
later_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "a whole backup takes ${span_ms} ms, a later one ${later_ms} ms;" \
  "$(du -sb "$src" | cut -f1) bytes, $(ls "$box" | wc -l) disks"

for ((moment = 1; moment <= moments; moment++)); do
  E2E_FAIL_CONTEXT="seed $seed, moment $moment"
  rm -rf "$work"/* "$box"/* "$out"/* "$rb"
  mkdir -p "$rb"
  make_tree
  must "prefs" q prefs set MarkEmptyFiles=1
  must "new" q new WORK --source D --dest A --versions 2 >/dev/null
  if ((moment % 2 == 0)); then
    must "the backup before the changes" q backup WORK >/dev/null
    change_tree
  fi

  span=$(( moment % 2 == 0 ? later_ms : span_ms ))
  delay=$(( RANDOM % (span + 1) ))
  (cd "$work" && exec "$tool" backup WORK --list </dev/null >"$tmp/completed" 2>"$tmp/err") &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  code=$?
  completed=$(wc -l <"$tmp/completed")
  echo "moment $moment: killed after ${delay} ms (exit $code), $completed files completed, disks: $(ls "$box" | wc -l)"

  check_loads

  # The media alone know every file the killed run completed.
  # (A kill in the first moments may leave disk 1's folder without its volume file: then
  # the media hold nothing to rebuild, and no file was completed.)
  if [ -n "$(find "$box" -type f -name 'WORK.*' -print -quit)" ]; then
    # The block being written at the kill fails its checksum, and the free list in the
    # last volume file is older than its pages: the rebuild says so (exit 1) and goes on
    # past them (--yes answers OK).
    qr rebuild WORK --drive A --yes >/dev/null 2>"$tmp/err"
    code=$?
    [ $code -le 1 ] || { cat "$tmp/err"; fail "rebuild: exit $code"; }
    [ $code -eq 0 ] || sed 's/^/  rebuild: /' "$tmp/err"
    # The file being stored at the kill has no whole backup on the disks: the restore names
    # it (exit 1) and restores every other file.
    qr restore WORK --all --to 'E:\REBUILT' >/dev/null 2>"$tmp/err"
    code=$?
    [ $code -le 1 ] || { cat "$tmp/err"; fail "restore from the rebuilt definition: exit $code"; }
    if [ $code -eq 1 ]; then
      grep -qF "every version is incomplete" "$tmp/err" ||
        { cat "$tmp/err"; fail "the restore from the rebuilt definition fails for no named file"; }
      while IFS= read -r named; do
        grep -qxF "${named%% (no whole backup*}" "$tmp/completed" &&
          fail "a completed file is named as without a whole backup: $named"
      done < <(grep -oE '[A-Z]:\\.* \(no whole backup of it[^)]*\)' "$tmp/err")
    fi
  fi
  while IFS= read -r dos; do
    rel="${dos#D:\\}"
    rel="${rel//\\//}"
    cmp -s "$src/$rel" "$out/REBUILT/$rel" || fail "completed file $dos not restored from the media"
  done <"$tmp/completed"

  must "the next backup" q backup WORK >/dev/null
  must "bdf check after the next backup" q bdf check WORK.BDF >/dev/null
  stale=$(cd "$work" && ls -A | grep -F '$$$')
  [ -z "$stale" ] || fail "temporary files left after the next backup: $stale"
  must "restore after the next backup" q restore WORK --all --to 'E:\AFTER'
  compare_tree "$src" "$out/AFTER" || fail "the tree does not come back whole"
done
echo "PASS: $moments moments"
