#!/usr/bin/env bash
# Sets up what is missing, builds the program if needed and starts it. Arguments are
# passed to the program.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/tools/setup.sh"
cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
cmake --build "$here/build/release" -j2 >/dev/null
exec "$here/build/release/qvpro" "$@"
