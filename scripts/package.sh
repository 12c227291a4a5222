#!/usr/bin/env bash
# Builds the Debian package: a release build of its own in build-deb/ (Debian's build flags, the
# programs in /usr/games as Debian keeps games, the pictures in /usr/share/checkers), then
# cpack. Prints the package's path.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/build-deb}
"$top/scripts/deps.sh" package
# Debian's build flags (hardening included), given on every configure so that an existing
# build directory takes them too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S "$top" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_INSTALL_BINDIR=games \
      -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$out" -j "${JOBS:-$(nproc)}" --target checkers checkers-setup checkers-engine checkers-assets \
      install-data dist-docs
rm -f "$out"/checkers_*.deb
(cd "$out" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/checkers_*.deb
