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
# Only what playing needs: the game, its setup program, the asset generator and the run
# directory's assets (the launcher is written by the configure step). ./test.sh builds the rest.
targets=(checkers-setup checkers-assets run-assets)
game=0
# (Listed whole first: grep -q would end the listing early, and pipefail take that as a failure.)
known=$(ninja -C "$top/build" -t targets all 2>/dev/null || true)
if grep -q '^checkers: ' <<<"$known"; then
  targets=(checkers "${targets[@]}")
  game=1
fi
cmake --build "$top/build" -j "$(nproc)" --target "${targets[@]}"
if [ "$game" = 0 ]; then
  echo "the game itself was not built: SDL2 was not found (scripts/deps.sh installs libsdl2-dev)" >&2
  exit 1
fi
exec "$top/build/checkers-launch" "$@"
