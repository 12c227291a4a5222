#!/usr/bin/env bash
# Builds and runs every test: the plain build (with the window tests under Xvfb), the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the ThreadSanitizer run, the Debian
# package, the web build with its tests in chromium, the arm64 build under qemu, and the fuzzers. Each stage says when it
# starts and how long it took; the end lists them all.
#
# The later stages' builds run ahead beside the stage before them at the lowest priority, so they
# take only the cores its tests leave idle (a test waiting on a window, the last tests of a stage,
# lintian). A stage that finds its own build still running stops it and finishes the same build
# in the foreground at normal priority (ninja keeps what is built): a process cannot raise its
# own priority again, and on a busy machine a build left at the lowest one would starve. Their
# output is kept in build-logs/ and shown when a build fails.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
cd "$top"
scripts/deps.sh tests
jobs=$(nproc)
export top jobs

names=(plain asan+ubsan tsan package web arm64 fuzz)
titles=("plain build and its tests (the window tests under Xvfb)"
        "address and undefined-behaviour sanitizers"
        "thread sanitizer (timer, headless, the threaded game and the window)"
        "Debian packages and the arm64 cross build"
        "web build and its tests in chromium"
        "arm64 cross build under qemu: the kernel tests and the tour's captures"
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

# The builds, each a command of its own so that it can run ahead.
# -O1 keeps every check of both sanitizers and runs the search-bound tests several times faster
# than -O0; the frame pointers keep the reports' stacks whole.
build_asan='cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCHECKERS_SANITIZE=address,undefined \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1" >/dev/null &&
  cmake --build build-asan -j "$jobs"'
# Only what its tests run: the thread build is for the timer, the window and the threaded game.
# Its tests' assets are drawn by the plain build's generator (built before this starts).
build_tsan='cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHECKERS_SANITIZE=thread \
  -DCHECKERS_TEST_ASSETS_TOOL="$top/build/checkers-assets" >/dev/null &&
  cmake --build build-tsan -j "$jobs" --target tests-tsan'
build_package='JOBS=$jobs scripts/package.sh'
# The plain build's tools draw the assets; the web build needs no native build of its own then.
build_web='emcmake cmake -S . -B build-web -G Ninja -DCHECKERS_HOST_TOOLS_DIR="$top/build" >/dev/null &&
  cmake --build build-web -j "$jobs"'
build_fuzz='fuzz/run.sh --build'

declare -A ahead_pid=()
mkdir -p build-logs
# ahead NAME: starts build_NAME in the background at the lowest priority, in a session of its own
# (so that it can be stopped whole). A new session is a new scheduling group where the kernel
# groups by session (autogroup), so the group itself is set to the lowest priority too.
ahead() {
  local cmd="build_$1"
  setsid nice -n 19 bash -c "echo 19 2>/dev/null >/proc/self/autogroup || true
                             set -euo pipefail; ${!cmd}" >"build-logs/$1.log" 2>&1 &
  ahead_pid[$1]=$!
}
# await NAME: the build done ahead, or, while it still runs, stopped and run again here.
await() {
  local started=$SECONDS pid=${ahead_pid[$1]} cmd="build_$1" status=0
  if kill -0 "$pid" 2>/dev/null; then
    echo "== $1 build still running at low priority: finishing it in the foreground" >&2
    kill -TERM -- -"$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # The group's last compiler may outlive the shell that started it.
    while kill -0 -- -"$pid" 2>/dev/null; do sleep 0.2; done
    unset "ahead_pid[$1]"
    echo "== restarted in the foreground" >>"build-logs/$1.log"
    bash -c "set -euo pipefail; ${!cmd}" >>"build-logs/$1.log" 2>&1 || status=$?
  else
    wait "$pid" || status=$?
    unset "ahead_pid[$1]"
  fi
  if [ "$status" -ne 0 ]; then
    tail -n 200 "build-logs/$1.log" >&2
    echo "== the $1 build failed (whole log: build-logs/$1.log)" >&2
    return 1
  fi
  echo "== $1 build ready ($((SECONDS - started)) s waited for it)" >&2
}

summary() {
  local status=$? pid
  for pid in "${ahead_pid[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  if [ "$status" -ne 0 ] && [ "$current" -ge 0 ]; then
    echo "== FAILED in stage ${names[$current]} after $((SECONDS - began)) s" >&2
  fi
  echo "== time per stage (each from its start to its end; builds ran ahead beside earlier stages):" >&2
  for line in "${took[@]}"; do echo "$line" >&2; done
  echo "$(printf '%6d s  total' "$SECONDS")" >&2
}
trap summary EXIT
# Ctrl-C or a kill ends the run through the summary, which stops the builds running ahead.
trap 'exit 130' INT
trap 'exit 143' TERM

stage 0
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ahead asan
ahead tsan
ctest --test-dir build --output-on-failure -j "$jobs"

stage 1
await asan
ahead package
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE 'plain-only'

stage 2
await tsan
ahead web
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L tsan

stage 3
await package
[ -x fuzz/run.sh ] && ahead fuzz
# The packages built ahead: lintian, their files, installed, played and removed; then the arm64
# cross build, started under qemu-user.
tests/package/check.sh --prebuilt build-deb

stage 4
await web
ctest --test-dir build-web --output-on-failure -j "$jobs"

stage 5
# Skipped with a message (exit 3) where the cross tools cannot be installed.
arm64=0
JOBS=$jobs scripts/arm64-check.sh build || arm64=$?
[ "$arm64" -eq 3 ] && echo "== arm64: skipped, the cross tools are not installed" >&2
[ "$arm64" -eq 0 ] || [ "$arm64" -eq 3 ] || exit "$arm64"

if [ -x fuzz/run.sh ]; then
  stage 6
  await fuzz
  fuzz/run.sh 30
fi
finish
current=-1
echo "all tests passed" >&2
