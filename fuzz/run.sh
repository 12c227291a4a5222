#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs
# each for SECONDS; exits non-zero when a target finds a crash. --build only builds them.
#   fuzz/run.sh SECONDS | --build
set -euo pipefail
if [ $# -ne 1 ] || ! [[ $1 =~ ^([0-9]+|--build)$ ]]; then
  echo "usage: fuzz/run.sh SECONDS | --build" >&2
  exit 2
fi
secs=$1
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build=${CHECKERS_FUZZ_BUILD:-$top/build-fuzz}
shared=${CHECKERS_SHARED_DIR:-$top/../shared}

mkdir -p "$build"
if ! { cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$build" -j 4; } >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  echo "fuzz/run.sh: the fuzz targets do not build" >&2
  exit 2
fi
[ "$secs" = --build ] && exit 0

if [ ! -d "$shared/testdata/bmpsuite" ]; then
  echo "fuzz/run.sh: no $shared/testdata/bmpsuite (set CHECKERS_SHARED_DIR): the BMP readers are fuzzed without seeds" >&2
fi
# The targets' scratch directories live in one of our own, removed however the run ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/checkers-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
targets=(loadbmp loadbmp8 loadfont loadgame load_settings dos_resolve)
pids=()
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  seeds=()
  maxlen=256
  case $t in
    loadbmp | loadbmp8)
      maxlen=65536
      for d in g q b; do
        [ -d "$shared/testdata/bmpsuite/$d" ] && seeds+=("$shared/testdata/bmpsuite/$d")
      done
      ;;
    loadfont) maxlen=8192 ;;
  esac
  (cd "$build" && exec ./fuzz_$t -max_total_time="$secs" -max_len="$maxlen" -print_final_stats=1 \
    -artifact_prefix="$build/crash-$t-" "$corpus" "${seeds[@]}" >"$build/$t.log" 2>&1) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log" | tail -1)
    echo "fuzz_$t: ${execs:-?} executions, no crash" >&2
  else
    echo "fuzz_$t: FAILED, see $build/$t.log and $build/crash-$t-*" >&2
    tail -40 "$build/$t.log" >&2
    status=1
  fi
done
exit $status
