#!/usr/bin/env bash
# The desktop's monkey for a long run: random keys, clicks, drags, wheel turns and resizes
# for ten minutes (or the seconds given) under the sanitizers. The seed is printed at the
# start; QV_MONKEY_SEED=n replays a run.
#   tests/monkey_long.sh [BUILD_DIR] [SECONDS]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/test}
seconds=${2:-600}
[[ -x "$build/test_app_monkey" ]] || { echo "build $build/test_app_monkey first (./test.sh)"; exit 1; }
mkdir -p "$build/tmp"
QV_MONKEY_SECONDS=$seconds QV_TEST_TMP="$(cd "$build" && pwd)/tmp" "$build/test_app_monkey"
