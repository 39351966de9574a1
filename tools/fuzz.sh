#!/usr/bin/env bash
# Builds the fuzz targets with clang (build/fuzz: libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer over every library the targets link; the unit tests and the
# programs are left to the test build) and runs each target for a few seconds from its seed
# corpus. Ends non-zero when the build fails or a run finds anything (a crash, a sanitizer
# report, an input that takes over 10 s).
#
#   tools/fuzz.sh [SECONDS]     (default 5 per target)
#
# What a run adds to its corpus goes to a scratch directory, not into fuzz/corpus; an input
# that fails is kept as build/fuzz/findings/NAME-crash-... (or -timeout-, -leak-, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

./tools/setup.sh --fuzz
# -O1 as the sanitizers advise: the targets run seconds, and their compilation takes a good
# part of a CI run at -O3.
CXX=clang++ cmake -S . -B build/fuzz -DQV_FUZZ=ON -DQV_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" >/dev/null
cmake --build build/fuzz -j2 --target qv_fuzz_targets

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build/fuzz/findings
for target in build/fuzz/fuzz_*; do
  name=${target##*/fuzz_}
  mkdir "$scratch/$name"
  if ! "$target" "$scratch/$name" "fuzz/corpus/$name" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$name-" \
    >"$scratch/$name.log" 2>&1; then
    tail -40 "$scratch/$name.log" >&2
    echo "fuzz: $name found a fault; the input is in build/fuzz/findings/" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
  echo "fuzz: $name ran ${runs:-?} inputs in ${seconds} s, no finding"
done
