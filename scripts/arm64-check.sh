#!/usr/bin/env bash
# The arm64 build: cross-compiled with Debian's g++-aarch64-linux-gnu (the 128-bit pixel kernels
# through SIMDe's NEON forms), its kernel tests run under qemu-aarch64, and the replay tour played
# in all six output modes by it and by an x86 build, every file they write compared byte for byte.
#   scripts/arm64-check.sh [X86_BUILD_DIR]     (default: build; it needs checkers-headless and
#                                               checkers-assets)
# Exits 3, saying what is missing, where the cross tools are not installed (scripts/deps.sh
# tests installs them).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
x86=$(cd "${1:-$top/build}" && pwd)
out=$top/build-arm64
jobs=${JOBS:-$(nproc)}
missing=()
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || missing+=(qemu-user)
[ -f /usr/include/simde/x86/ssse3.h ] || missing+=(libsimde-dev)
[ -f /usr/lib/aarch64-linux-gnu/libgtest.a ] || missing+=(libgtest-dev:arm64)
if [ ${#missing[@]} -gt 0 ]; then
  echo "arm64-check: skipped, not installed: ${missing[*]}" >&2
  exit 3
fi
for tool in checkers-headless checkers-assets; do
  [ -x "$x86/$tool" ] || { echo "arm64-check: $x86/$tool is not built" >&2; exit 2; }
done
# The arm64 libraries' own loader where multiarch installed it: the cross toolchain's loader is of
# another glibc release than the multiarch libc, and the two together hang at the first thread.
qemu=(qemu-aarch64)
[ -e /lib/ld-linux-aarch64.so.1 ] || qemu+=(-L /usr/aarch64-linux-gnu)
run() { "${qemu[@]}" "$@"; }

# The tests of the kernels and of what calls them; the window is not built (no display here).
tests=(pixels/pixels_kernels video/video_convert video/video_nearest video/video_diffusememo
       video/video_present platform/platform_scanout platform/platform_handover screens/screens_about
       screens/screens_game_sprites)
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHECKERS_RUN_DIR="$out/run" \
  -DCHECKERS_HOST_TOOLS_DIR="$x86" -DCHECKERS_TEST_ASSETS_TOOL="$x86/checkers-assets" >/dev/null
targets=(checkers-headless test-assets)
for t in "${tests[@]}"; do targets+=("$(basename "$t")"); done
cmake --build "$out" -j "$jobs" --target "${targets[@]}"

for t in "${tests[@]}"; do
  log=$out/$(basename "$t").log
  (cd "$out/tests/$(dirname "$t")" && run "./$(basename "$t")") >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; echo "arm64-check: $t failed under qemu" >&2; exit 1; }
done
# The 128-bit level is the one that ran: the kernels' fixture passed at sse, not skipped.
grep -q '^\[       OK \] Levels/EachLevel.EveryKernelGivesItsReferencesBytes/sse' "$out/pixels_kernels.log" ||
  { echo "arm64-check: the kernels did not run at the 128-bit level" >&2; exit 1; }
echo "arm64-check: ${#tests[@]} test programs passed under qemu at the sse level" >&2

# The tour in each mode, by both builds side by side. The computer's own search, not the full
# width of the replay check: the same screens in a fraction of the time under qemu.
work=$(mktemp -d /tmp/checkers-arm64-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$x86/checkers-assets" generate "$work/assets" >/dev/null
play() {  # BUILD NAME MODE [EMULATOR...]
  local build=$1 name=$2 mode=$3 run=$work/$2
  shift 3
  cp -r "$work/assets" "$run"
  printf "\\x$(printf %02x "$mode")\\x01\\x00" >"$run/checkers.cfg"
  mkdir "$run/captures"
  "$@" "$build/checkers-headless" --run-dir "$run" --script "$top/scripts/replay/tour.script" \
    --captures "$run/captures" --clock virtual --time-limit 3600 \
    --white random:2026 --white-delay 3000 --think-captures 40 2>"$work/$name.err"
}
pids=()
for mode in 1 2 3 4 5 6; do
  play "$x86" "x86-$mode" "$mode" & pids+=($!)
  play "$out" "arm64-$mode" "$mode" "${qemu[@]}" & pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || { echo "arm64-check: a replay failed" >&2; tail -n 5 "$work"/*.err >&2; exit 1; }; done
files=0
for mode in 1 2 3 4 5 6; do
  if ! diff -r "$work/x86-$mode" "$work/arm64-$mode" >"$work/diff" 2>&1; then
    head -n 20 "$work/diff" >&2
    echo "arm64-check: mode $mode: the arm64 build's files differ from the x86 build's" >&2
    exit 1
  fi
  files=$((files + $(find "$work/x86-$mode" -type f | wc -l)))
done
echo "arm64-check: the tour in six modes, $files files byte-identical to the x86 build's" >&2
