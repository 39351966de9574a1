#!/usr/bin/env bash
# Fails when a file of the host, stream or engine layers includes the screen or the views.
set -u
bad=0
while IFS= read -r f; do
  [ -n "$f" ] || continue
  if grep -nE '#include *[<"](framework/(ui|screen)/|ncurses)' "$f"; then
    echo "layer rule broken in $f"
    bad=1
  fi
done < "$1"
exit $bad
