#!/usr/bin/env bash
# Builds the game and starts it in a window from the run directory (other arguments go to the
# game: --full-width); with --web, builds the web version and serves it on the loopback address
# (the address to open is printed).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--web" ]; then
  "$top/scripts/deps.sh" web
  emcmake cmake -S "$top" -B "$top/build-web" -G Ninja >/dev/null
  cmake --build "$top/build-web" -j "$(nproc)"
  echo "serving the game; open the address below in a browser (Ctrl+C stops the server)" >&2
  exec python3 "$top/scripts/serve-web.py" --port "${CHECKERS_WEB_PORT:-8014}" --dir "$top/build-web/web"
fi
"$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j "$(nproc)"
if [ ! -x "$top/build/checkers" ]; then
  echo "everything is built; the game itself is not there yet" >&2
  exit 0
fi
exec "$top/build/checkers-launch" "$@"
