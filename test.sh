#!/usr/bin/env bash
# Builds and runs every test: the plain build (with the window tests under Xvfb), the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer run, the Debian
# package, the web build with its tests in chromium, and the fuzzers.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
scripts/deps.sh web-tests
jobs=$(nproc)

echo "== plain build" >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== address and undefined-behaviour sanitizers" >&2
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCHECKERS_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'plain-only'

echo "== thread sanitizer (timer, headless and the window)" >&2
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHECKERS_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan

echo "== Debian package" >&2
tests/package/check.sh
tests/package/check.sh build

echo "== web build and its tests in chromium" >&2
# The plain build's tools draw the assets; the web build needs no native build of its own then.
emcmake cmake -S . -B build-web -G Ninja -DCHECKERS_HOST_TOOLS_DIR="$top/build" >/dev/null
cmake --build build-web -j "$jobs"
ctest --test-dir build-web --output-on-failure

if [ -x fuzz/run.sh ]; then
  echo "== fuzzers" >&2
  fuzz/run.sh 30
fi
echo "all tests passed" >&2
