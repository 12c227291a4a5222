#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian finds no error or warning, its Depends names
# the package of every shared library its programs load, and it holds only the installed files
# (nothing of the build tree, no development harness). With a build directory as argument, the
# package that a plain `cpack -G DEB` makes there is checked the same way.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/checkers-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 1 ]; then
  (cd "$1" && cpack -G DEB -B "$work/cpack" >/dev/null)
  deb=$(ls "$work"/cpack/checkers_*.deb)
else
  deb=$("$top/scripts/package.sh" | tail -n 1)
fi
fail=0
complain() { echo "package: $*" >&2; fail=1; }

# 1. lintian: errors and warnings fail (informational tags do not).
lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 || true
if grep -E '^(E|W): ' "$work/lintian" >&2; then complain "lintian found errors or warnings"; fi

# 2. Every shared library a program names (its NEEDED entries, found where ldd finds them)
# belongs to a package that Depends names; what those libraries load in turn is their packages'
# own dependency.
rm -rf "$work/root"
dpkg-deb -x "$deb" "$work/root"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends" >&2
names=" $(sed 's/ *([^)]*)//g; s/ *| */ /g; s/,/ /g' <<<"$depends") "
for prog in "$work"/root/usr/games/*; do
  for needed in $(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    lib=$(ldd "$prog" | awk -v n="$needed" '$1 == n && $3 ~ /^\// {print $3}')
    owner=""
    [ -n "$lib" ] && owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null || true)
    owner=$(head -n 1 <<<"$owner" | cut -d: -f1)
    if [ -z "$owner" ]; then
      complain "$(basename "$prog"): $needed ($lib) belongs to no package"
    elif [[ "$names" != *" $owner "* ]]; then
      complain "$(basename "$prog") needs $needed of $owner, which Depends does not name"
    else
      echo "  $(basename "$prog"): $needed -> $lib ($owner)" >&2
    fi
  done
done
grep -q 'libsdl2' <<<"$depends" || complain "Depends lacks SDL2's run-time library"

# 3. Only the installed layout: programs, pictures, desktop files, manual pages, documents.
(cd "$work/root" && find . -type f | sort) >"$work/files"
if grep -vE '^\./usr/(games/checkers(-setup|-engine|-assets)?|share/checkers/(QORV|CData)/[^/]+|share/applications/checkers\.desktop|share/metainfo/checkers\.metainfo\.xml|share/icons/hicolor/[0-9]+x[0-9]+/apps/checkers\.png|share/man/man6/checkers(-setup|-engine|-assets)?\.6\.gz|share/doc/checkers/(copyright|changelog\.gz))$' "$work/files" >&2; then
  complain "unexpected files in the package"
fi
for prog in "$work"/root/usr/games/*; do
  if strings "$prog" | grep -qF "$top"; then complain "$(basename "$prog") names the source tree $top"; fi
done
[ "$fail" -eq 0 ] && echo "package: $(basename "$deb") passes" >&2
exit "$fail"
