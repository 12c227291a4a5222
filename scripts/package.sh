#!/usr/bin/env bash
# Builds the Debian packages from the source package in debian/: a copy of the checkout's files
# (those git tracks, as a clean clone has them) in OUT/checkers-VERSION, built there by
# dpkg-buildpackage, so the packages land in OUT (default build-deb/) and the checkout stays
# untouched. Prints the packages' paths.
#   scripts/package.sh [OUT]             checkers and checkers-data for this machine
#   scripts/package.sh -a ARCH [OUT]     checkers cross-built for ARCH (checkers-data is the same
#                                        on every architecture); needs ARCH's build dependencies
# JOBS sets the build's parallelism (default: the number of cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=""
if [ "${1:-}" = "-a" ]; then
  [ $# -ge 2 ] || { echo "package.sh: -a needs an architecture" >&2; exit 2; }
  arch=$2
  shift 2
fi
[ $# -le 1 ] || { echo "usage: scripts/package.sh [-a ARCH] [OUT]" >&2; exit 2; }
out=${1:-$top/build-deb}
"$top/scripts/deps.sh" package
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
src=$out/checkers-$version
mkdir -p "$out"
out=$(cd "$out" && pwd)
src=$out/checkers-$version
rm -rf "$src"
mkdir -p "$src"
# What a clean clone holds; outside a git checkout, everything but the build and run directories.
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$top" && git ls-files -z --cached | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
     tar --null --no-recursion -T - -cf -) | tar -C "$src" -xf -
else
  (cd "$top" && tar --exclude='./build*' --exclude=./run --exclude=./.git -cf - .) | tar -C "$src" -xf -
fi
opts="parallel=${JOBS:-$(nproc)}"
if [ -n "$arch" ]; then
  what=(-B -a "$arch")
  dpkg-checkbuilddeps -a "$arch" "$src/debian/control"
  # No test runs in the packages' build, and the cross compiler is the one dpkg expects.
  opts="$opts nocheck"
  triplet=$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  export CC=$triplet-gcc CXX=$triplet-g++
else
  what=(-b)
  dpkg-checkbuilddeps "$src/debian/control"
fi
log=$out/build-${arch:-native}.log
host=${arch:-$(dpkg --print-architecture)}
rm -f "$out"/checkers_"$version"_"$host".deb "$out"/checkers-dbgsym_"$version"_"$host".deb
[ -n "$arch" ] || rm -f "$out"/checkers-data_"$version"_all.deb
if ! (cd "$src" && DEB_BUILD_OPTIONS="$opts ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc "${what[@]}") >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "package.sh: dpkg-buildpackage failed (whole log: $log)" >&2
  exit 1
fi
rm -rf "$src"
ls "$out"/checkers_"$version"_"$host".deb
[ -n "$arch" ] || ls "$out"/checkers-data_"$version"_all.deb
