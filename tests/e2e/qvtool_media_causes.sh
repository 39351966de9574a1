#!/usr/bin/env bash
# The true cause, said once: a backup onto a read-only destination, onto one the user may
# not write, and onto a medium that is not mounted each give their own message, once, and no
# other, contradicting one. A restore onto a drive that fills up says "disk full" once, and
# its closing list names every file left out; the error reports it counts are those it said.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/work" "$tmp/src" "$tmp/media" "$tmp/out"
chmod 755 "$tmp"
for i in $(seq 1 12); do head -c 20000 /dev/urandom >"$tmp/src/f$i.bin"; done
head -c 300000 /dev/urandom >"$tmp/src/big.bin"
export QV_DRIVES="C=$tmp/work,D=$tmp/src,A=$tmp/media/box/*:10M,R=$tmp/out:40K"
q() { (cd "$tmp/work" && "$tool" "$@" </dev/null); }
must "new" q new WORK --source D --dest A

# once TEXT WHAT: TEXT is in the messages exactly once.
once() {
  local n
  n=$(grep -cF -- "$1" "$tmp/err")
  [ "$n" -eq 1 ] || { cat "$tmp/err"; e2e_fail "$2: \"$1\" said $n times"; }
}
# never TEXT WHAT: TEXT is not in the messages.
never() { ! grep -qF -- "$1" "$tmp/err" || { cat "$tmp/err"; e2e_fail "$2: \"$1\" said"; }; }

# ---- Read-only: the folder that holds the box is mounted read-only ----
if unshare -m true 2>/dev/null; then
  unshare -m bash -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && cd "$2" &&
    "$3" backup WORK </dev/null' _ "$tmp/media" "$tmp/work" "$tool" >/dev/null 2>"$tmp/err"
  e2e_check "$?" "1" "exit code of a backup onto a read-only medium"
  once "Drive A: is write-protected: $tmp/media is on a read-only file system." "read-only"
  never "not ready" "read-only"
  never "does not exist" "read-only"
  [ ! -e "$tmp/media/box" ] || e2e_fail "a box was made on a read-only medium"
else
  echo "no mount namespace here: the read-only case is left out"
fi

# ---- Without write permission: an unprivileged user and a folder only root may write ----
chmod -R a+rwX "$tmp/work"
chmod -R a+rX "$tmp/src"
chmod 755 "$tmp/media"
(cd "$tmp/work" && setpriv --reuid=65534 --regid=65534 --clear-groups "$tool" backup WORK \
  </dev/null >/dev/null 2>"$tmp/err")
e2e_check "$?" "1" "exit code of a backup without write permission"
once "Drive A: cannot be written: permission to write in $tmp/media is denied." "denied"
never "not ready" "denied"
never "does not exist" "denied"

# ---- Not mounted: the box's parent is missing ----
QV_DRIVES="C=$tmp/work,D=$tmp/src,A=$tmp/gone/box/*:10M" q backup WORK >/dev/null 2>"$tmp/err"
e2e_check "$?" "3" "exit code of a backup onto a medium that is not mounted"
once "Drive A: is not ready: $tmp/gone does not exist (is the medium mounted?)." "not mounted"
never "write-protected" "not mounted"
never "denied" "not mounted"
[ ! -e "$tmp/gone" ] || e2e_fail "folders were made on the way to a medium that is not mounted"

# ---- A restore onto a drive that fills up: disk full said once, every file listed ----
must "backup" q backup WORK
q restore WORK --all --to 'R:\' >/dev/null 2>"$tmp/err"
e2e_check "$?" "1" "exit code of a restore onto a full drive"
full=$(grep -c "Error 101" "$tmp/err")
e2e_check "$full" "1" "disk-full messages"
left=$(grep -oE "Files not restored whole: [0-9]+" "$tmp/err" | grep -oE "[0-9]+$")
restored=$(ls "$tmp/out" | wc -l)
e2e_check "$((left + restored))" "13" "files restored and files listed as not restored"
listed=$(grep -cE '^qvtool: R:\\' "$tmp/err")
e2e_check "$listed" "$left" "names in the closing list"
once "restore completed with 1 error report" "the count of error reports"
e2e_finish
