#!/usr/bin/env bash
# Builds and runs the whole test suite: a format check, a plain build, AddressSanitizer + UndefinedBehavior-
# Sanitizer over everything, ThreadSanitizer over the threading tests, an aarch64 cross
# build whose tests run under qemu-aarch64 (scripts/arm64.sh), the Debian packages of both
# builds (scripts/package.sh) and a bounded fuzzing run (scripts/fuzz.sh).
# Networked tests make their own network namespaces and need root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ "${SKIP_DEPS:-0}" = 1 ] || scripts/deps.sh
jobs=$(nproc)

run() {
  local dir=$1 label=$2
  shift 2
  echo "=== $dir"
  scripts/build.sh "$dir" "$@"
  if [ -n "$label" ]; then
    (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300 -L "$label")
  else
    (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 300)
  fi
}

# One code style: every C++ file as .clang-format has it (scripts/format.sh fixes it).
scripts/format.sh --check
run build "" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run build-asan "" -DCMAKE_BUILD_TYPE=Debug "-DGENTL_SANITIZE=address;undefined"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  run build-tsan threads -DCMAKE_BUILD_TYPE=Debug -DGENTL_SANITIZE=thread
# 64-bit ARM: cross-built, exports checked, unit and bed tests under emulation.
JOBS=$jobs scripts/arm64.sh build-arm64
# The Debian packages of both builds, unpacked into a scratch folder and checked.
echo "=== packages"
SKIP_DEPS=1 scripts/package.sh
echo "=== build-fuzz (libFuzzer targets, about a minute each, in parallel)"
scripts/fuzz.sh
echo "=== all tests passed"
