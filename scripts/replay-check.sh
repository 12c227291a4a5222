#!/usr/bin/env bash
# Plays the tour (scripts/replay/tour.script: every screen, then a whole game on the thinking
# redraw) twice on the virtual clock, the second time while the machine is loaded with twice as
# many busy processes as it has cores, and compares every file the runs wrote, byte for byte.
#   scripts/replay-check.sh [BUILD_DIR]     (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
for tool in checkers-headless checkers-assets; do
  [ -x "$build/$tool" ] || { echo "replay-check: $build/$tool is not built" >&2; exit 2; }
done
work=$(mktemp -d /tmp/checkers-replay-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/checkers-assets" generate "$work/assets" >/dev/null
printf '\001\001\000' >"$work/assets/checkers.cfg"

play() {  # NAME: a fresh run directory, its captures beside it
  local run="$work/$1"
  cp -r "$work/assets" "$run"
  mkdir "$run/captures"
  local start=$SECONDS
  "$build/checkers-headless" --run-dir "$run" --script "$top/scripts/replay/tour.script" \
    --captures "$run/captures" --clock virtual --time-limit 3600 \
    --white random:2026 --white-delay 3000 --full-width --think-captures 40 2>"$work/$1.err"
  echo "$1: $(tail -n 1 "$work/$1.err"), $((SECONDS - start)) s" >&2
}

play quiet
busy=$((2 * $(nproc)))
if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$busy" --timeout 0 >/dev/null 2>&1 &
  load=$!
  trap 'kill $load 2>/dev/null || true; rm -rf "$work"' EXIT
  echo "loaded: $busy busy processes" >&2
else
  echo "replay-check: stress-ng is not installed; the second run is not loaded" >&2
fi
play loaded
[ -n "${load:-}" ] && kill "$load"

# The same files, with the same bytes: the captures, the thinking frames, the screenshots and the save.
(cd "$work/quiet" && find . -type f | sort) >"$work/quiet.list"
(cd "$work/loaded" && find . -type f | sort) >"$work/loaded.list"
if ! cmp -s "$work/quiet.list" "$work/loaded.list"; then
  echo "replay-check: the runs wrote different files" >&2
  diff "$work/quiet.list" "$work/loaded.list" >&2 || true
  exit 1
fi
differ=0
while read -r f; do
  cmp -s "$work/quiet/$f" "$work/loaded/$f" || { echo "differs: $f" >&2; differ=$((differ + 1)); }
done <"$work/quiet.list"
files=$(wc -l <"$work/quiet.list")
captures=$(grep -c '^./captures/' "$work/quiet.list" || true)
if [ "$differ" -ne 0 ]; then
  echo "replay-check: $differ of $files files differ" >&2
  exit 1
fi
echo "replay-check: $files files identical ($captures captures, the screenshots, Save.csg and the assets)" >&2
