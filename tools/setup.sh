#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine. Runs apt-get only
# when something is missing, and only as root; otherwise it says what to install.
#
#   tools/setup.sh [--fuzz] [COMMAND...]
#
# --fuzz also installs clang with its libFuzzer and sanitizer runtimes (the fuzz build);
# each further COMMAND missing from PATH is installed from the package of the same name.
set -euo pipefail
need=()
fuzz=0
if [ "${1:-}" = --fuzz ]; then
  fuzz=1
  shift
fi
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v tmux >/dev/null || need+=(tmux)
command -v jq >/dev/null || need+=(jq)
command -v python3 >/dev/null || need+=(python3)
command -v man >/dev/null || need+=(man-db)
[ -f /usr/include/ncursesw/ncurses.h ] || [ -f /usr/include/ncurses.h ] || need+=(libncurses-dev)
[ -f /usr/include/zstd.h ] || need+=(libzstd-dev)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
if [ $fuzz = 1 ]; then
  command -v clang++ >/dev/null || need+=(clang)
  # Debian ships the runtimes apart from the compiler (only recommended by it). Without
  # them clang++ echoes the bare file name instead of a path.
  if ! command -v clang++ >/dev/null ||
    [ ! -f "$(clang++ -print-file-name="libclang_rt.fuzzer-$(uname -m).a")" ]; then
    need+=(libclang-rt-dev)
  fi
fi
for extra in "$@"; do
  command -v "$extra" >/dev/null || need+=("$extra")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "setup: installing ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "setup: please install: ${need[*]} (sudo apt-get install ${need[*]})" >&2
    exit 1
  fi
fi
