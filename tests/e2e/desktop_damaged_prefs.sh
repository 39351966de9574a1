#!/usr/bin/env bash
# A damaged preferences file met at the start: the box says where its bytes were kept, the
# program goes on with the defaults, and on leaving writes valid preferences while the kept
# copy (owner-only) still holds the damaged bytes.
set -u
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
mkdir -p "$tmp/c/DOCS"
printf 'QVPRO.PBR 9999\032 not what the program wrote' >"$tmp/c/QVPRO.PBR"
cp "$tmp/c/QVPRO.PBR" "$tmp/damaged"
e2e_start_in p 100 30 "$tmp/c" QV_DRIVES="C=$tmp/c" PATH="$build:/usr/bin:/bin" -- \
  "$prog" c:
e2e_wait p "kept as C:\\QVPRO.PBR.BAD" 20 || e2e_finish
cmp -s "$tmp/damaged" "$tmp/c/QVPRO.PBR.BAD" || e2e_fail "the kept copy differs from the damaged file"
[[ $(stat -c %a "$tmp/c/QVPRO.PBR.BAD") == 600 ]] || e2e_fail "the kept copy is not owner-only"
e2e_keys p Enter
e2e_wait p "Version 1.0" 20 || e2e_finish
e2e_keys p Enter
e2e_wait p "C:\\QVDATA.BDF"
e2e_keys p M-x
e2e_wait p "[exited 0]"
(cd "$tmp/c" && QV_DRIVES="C=$tmp/c" "$tool" prefs show >/dev/null 2>&1) ||
  e2e_fail "the preferences written on leaving are not valid"
cmp -s "$tmp/damaged" "$tmp/c/QVPRO.PBR.BAD" || e2e_fail "the kept copy changed on leaving"
e2e_finish
