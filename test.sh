#!/usr/bin/env bash
# Builds and runs every test: the plain build (with the window tests under Xvfb), the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer run, the Debian
# package, the web build with its tests in chromium, and the fuzzers. Each stage says when it
# starts and how long it took; the end lists them all.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
scripts/deps.sh tests
jobs=$(nproc)

names=(plain asan+ubsan tsan package web fuzz)
titles=("plain build and its tests (the window tests under Xvfb)"
        "address and undefined-behaviour sanitizers"
        "thread sanitizer (timer, headless, the threaded game and the window)"
        "Debian package"
        "web build and its tests in chromium"
        "fuzzers")
took=()
current=-1
began=$SECONDS
stage() {
  finish
  current=$1
  began=$SECONDS
  echo "== [$((current + 1))/${#names[@]}] ${titles[$current]}" >&2
}
finish() {
  [ "$current" -ge 0 ] || return 0
  took+=("$(printf '%6d s  %s' $((SECONDS - began)) "${names[$current]}")")
  echo "== ${names[$current]}: $((SECONDS - began)) s" >&2
}
summary() {
  local status=$?
  if [ "$status" -ne 0 ] && [ "$current" -ge 0 ]; then
    echo "== FAILED in stage ${names[$current]} after $((SECONDS - began)) s" >&2
  fi
  echo "== time per stage:" >&2
  for line in "${took[@]}"; do echo "$line" >&2; done
  echo "$(printf '%6d s  total' "$SECONDS")" >&2
}
trap summary EXIT

stage 0
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

stage 1
# -O1 keeps every check of both sanitizers and runs the search-bound tests several times faster
# than -O0; the frame pointers keep the reports' stacks whole.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCHECKERS_SANITIZE=address,undefined \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1" >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'plain-only'

stage 2
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHECKERS_SANITIZE=thread >/dev/null
# Only what its tests run: the thread build is for the timer, the window and the threaded game.
cmake --build build-tsan -j "$jobs" --target tests-tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan

stage 3
# The release package in full; the one a plain cpack makes from build where it can differ.
tests/package/check.sh --also build

stage 4
# The plain build's tools draw the assets; the web build needs no native build of its own then.
emcmake cmake -S . -B build-web -G Ninja -DCHECKERS_HOST_TOOLS_DIR="$top/build" >/dev/null
cmake --build build-web -j "$jobs"
ctest --test-dir build-web --output-on-failure -j "$jobs"

if [ -x fuzz/run.sh ]; then
  stage 5
  fuzz/run.sh 30
fi
finish
current=-1
echo "all tests passed" >&2
