#!/usr/bin/env bash
# Builds the Debian package: a release build of its own in build-deb/ (Debian's build flags, the
# programs in /usr/games as Debian keeps games, the pictures in /usr/share/checkers), then
# cpack. Prints the package's path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build-deb}
"$top/scripts/deps.sh"
export CFLAGS CXXFLAGS LDFLAGS CPPFLAGS DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS=$(dpkg-buildflags --get CFLAGS)
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_BINDIR=games >/dev/null
cmake --build "$out" -j "${JOBS:-$(nproc)}" --target checkers checkers-setup checkers-engine checkers-assets \
      install-data dist-docs
rm -f "$out"/checkers_*.deb
(cd "$out" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/checkers_*.deb
