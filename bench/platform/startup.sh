#!/usr/bin/env bash
# Start-up of the game: from exec of the headless harness to the first frame of the game screen,
# on the virtual clock (the start-up pauses take no host time there), in a run directory of
# freshly drawn assets. Prints the median and the fastest of RUNS starts; with --strace, also
# the directory and file system calls of one start (strace -c -f).
#   bench/platform/startup.sh [--strace] [BUILD_DIR [RUNS]]
set -euo pipefail
trace=0
if [ "${1:-}" = "--strace" ]; then
  trace=1
  shift
fi
build=$(cd "${1:-build}" && pwd)
runs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/checkers-assets" generate "$work/run" >/dev/null
"$build/checkers-setup" --dir "$work/run" --defaults
# The pauses end after 4 s of the virtual clock; the first mouse poll after that is the game
# screen's first frame.
printf 'wait 4100\nquit\n' >"$work/script"
start() { "$build/checkers-headless" --run-dir "$work/run" --clock virtual --script "$work/script"; }
start  # warm the page cache
times=()
for ((i = 0; i < runs; i++)); do
  t0=$(date +%s%N)
  start
  t1=$(date +%s%N)
  times+=($(((t1 - t0) / 1000)))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to the first game frame over $runs runs: median ${sorted[$((runs / 2))]} us, fastest ${sorted[0]} us"
if [ "$trace" = 1 ]; then
  strace -c -f -e trace=getdents64,openat,newfstatat,fstat,statx -o "$work/strace" \
    "$build/checkers-headless" --run-dir "$work/run" --clock virtual --script "$work/script"
  cat "$work/strace"
fi
