#!/usr/bin/env bash
# Builds the game from the source tree and starts it in a window from the run directory (run/);
# with --web, builds the web version and serves it on the loopback address. --help says more.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
usage="usage: ./play.sh [--full-width]
       ./play.sh --web
       ./play.sh -h | --help
Builds the game from this source tree, installing what is missing through apt-get, and starts
it in a window. From the source tree the game runs in the run directory run/ beside the
sources (kept outside every build directory, so a rebuild never touches it): its pictures,
your settings checkers.cfg (the defaults are written on the first start; build/checkers-setup
changes them, build/checkers-setup --help lists how), your saved game Save.csg and your
screenshots check0.bmp, ... (F10) are there. build/checkers-launch starts the game again from
any directory.
  --full-width  the computer searches full width, with the original thinking time: the same
                moves as its fast search, but seconds a move at depth 9 or 10
  --web         build the web version instead (Debian's emscripten) and serve it on
                http://127.0.0.1:8014/ (CHECKERS_WEB_PORT picks another port)
  -h, --help    this text"
web=0
game_args=()
for a in "$@"; do
  case $a in
    -h | --help) echo "$usage"; exit 0 ;;
    --web) web=1 ;;
    --full-width) game_args+=("$a") ;;
    *) echo "play.sh: unknown option '$a' (see ./play.sh --help)" >&2; exit 2 ;;
  esac
done
jobs=$(nproc)
if [ "$web" = 1 ]; then
  [ ${#game_args[@]} -eq 0 ] || { echo "play.sh: --web takes no other option (the page has its own)" >&2; exit 2; }
  "$top/scripts/deps.sh" web
  # Only what the page needs: the native asset generators in build/, then the page itself (the
  # web build's tests are ./test.sh's).
  cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$top/build" -j "$jobs" --target checkers-assets checkers-abt
  emcmake cmake -S "$top" -B "$top/build-web" -G Ninja -DCHECKERS_HOST_TOOLS_DIR="$top/build" >/dev/null
  cmake --build "$top/build-web" -j "$jobs" --target web-page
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
cmake --build "$top/build" -j "$jobs" --target "${targets[@]}"
if [ "$game" = 0 ]; then
  echo "the game itself was not built: SDL2 was not found (scripts/deps.sh installs libsdl2-dev)" >&2
  exit 1
fi
exec "$top/build/checkers-launch" "${game_args[@]}"
