#!/usr/bin/env bash
# Builds the game and starts it in a window from the run directory.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)"
if [ ! -x "$top/build/checkers" ]; then
  echo "everything is built; the game itself is not there yet" >&2
  exit 0
fi
exec "$top/build/checkers-launch"
