#!/usr/bin/env bash
# Times F10 in the running game with many screenshots already present: the headless harness runs
# the same script twice, without and with one F10, in a run directory holding check0.bmp to
# check(N-1).bmp; the difference of the two wall times is the screenshot's. Not run by the tests.
# Usage: bench/media/f10_many.sh BUILD_DIR [N] [RUNS]
set -euo pipefail
build=${1:?usage: bench/media/f10_many.sh BUILD_DIR [N] [RUNS]}
n=${2:-20000}
runs=${3:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/checkers-f10-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/checkers-assets" generate "$work/run" >/dev/null
printf '\001\001\000' >"$work/run/checkers.cfg"
(cd "$work/run" && for ((i = 0; i < n; i++)); do : >"check$i.bmp"; done)
printf 'frames 3\nframes 2\nquit\n' >"$work/plain.script"
printf 'frames 3\nkey f10\nframes 2\nquit\n' >"$work/f10.script"

# Wall seconds of one harness run with the given script.
timed() {
  local t0 t1
  t0=$(date +%s.%N)
  "$build/checkers-headless" --run-dir "$work/run" --script "$work/$1.script" >/dev/null 2>&1
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
for ((r = 1; r <= runs; r++)); do
  plain=$(timed plain)
  f10=$(timed f10)
  shot=$(ls "$work/run" | grep -c '^check[0-9]*\.bmp$')
  rm -f "$work/run/check$n.bmp"
  printf 'run %d: %d screenshots present: without F10 %.3f s, with F10 %.3f s, F10 %.3f s (%d files after)\n' \
    "$r" "$n" "$plain" "$f10" "$(awk -v a="$plain" -v b="$f10" 'BEGIN { print b - a }')" "$shot"
done
