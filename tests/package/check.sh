#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian finds no error or warning, its Depends names
# the package of every shared library its programs load, and it holds only the installed files
# (nothing of the build tree, no development harness). With a build directory as argument, the
# package that a plain `cpack -G DEB` makes there is checked the same way instead.
#   tests/package/check.sh [BUILD_DIR]
#   tests/package/check.sh --also BUILD_DIR
# --also checks the release package in full, then the one cpack makes in BUILD_DIR where it can
# differ: its programs (their libraries, no run path, stripped, no source path) always, and in
# full, lintian too, when its files, their modes or its control fields are not the same.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/checkers-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
also=""
if [ "${1:-}" = "--also" ]; then
  [ $# -eq 2 ] || { echo "usage: tests/package/check.sh [BUILD_DIR | --also BUILD_DIR]" >&2; exit 2; }
  also=$2
  set --
fi
fail=0
complain() { echo "package: $*" >&2; fail=1; }

cpack_deb() {
  (cd "$1" && cpack -G DEB -B "$work/cpack-$2" >/dev/null)
  ls "$work"/cpack-"$2"/checkers_*.deb
}

# The programs of the unpacked package in $1: every shared library a program names (its NEEDED
# entries, found where ldd finds them) belongs to a package that Depends names (what those
# libraries load in turn is their packages' own dependency); no run path into a build tree; no
# symbols or debugging sections left; no path of the source tree.
check_programs() {
  local root=$1 deb=$2 depends names prog needed lib owner
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends" >&2
  names=" $(sed 's/ *([^)]*)//g; s/ *| */ /g; s/,/ /g' <<<"$depends") "
  for prog in "$root"/usr/games/*; do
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
    if readelf -d "$prog" | grep -qE '\((RPATH|RUNPATH)\)'; then complain "$(basename "$prog") has a run path"; fi
    if readelf -S "$prog" | grep -qE ' \.(symtab|debug_[a-z]+) '; then complain "$(basename "$prog") is not stripped"; fi
    if strings "$prog" | grep -qF "$top"; then complain "$(basename "$prog") names the source tree $top"; fi
  done
  grep -q 'libsdl2' <<<"$depends" || complain "Depends lacks SDL2's run-time library"
}

# Everything about the package in $1, unpacked into $2.
check_all() {
  local deb=$1 root=$2
  # 1. lintian: errors and warnings fail (informational tags do not).
  lintian --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 || true
  if grep -E '^(E|W): ' "$work/lintian" >&2; then complain "lintian found errors or warnings"; fi
  # 2. The programs.
  check_programs "$root" "$deb"
  # 3. Only the installed layout: programs, pictures, desktop files, manual pages, documents.
  (cd "$root" && find . -type f | sort) >"$work/files"
  if grep -vE '^\./usr/(games/checkers(-setup|-engine|-assets)?|share/checkers/(QORV|CData)/[^/]+|share/applications/checkers\.desktop|share/metainfo/checkers\.metainfo\.xml|share/icons/hicolor/[0-9]+x[0-9]+/apps/checkers\.png|share/man/man6/checkers(-setup|-engine|-assets)?\.6\.gz|share/doc/checkers/(copyright|changelog\.gz))$' "$work/files" >&2; then
    complain "unexpected files in the package"
  fi
}

# What two packages share unless they differ in it: each file's name, type, mode and owner, and
# the control fields but the installed size.
shape() {
  dpkg-deb -c "$1" | awk '{print $1, $2, $NF}' | sort
  dpkg-deb -f "$1" | grep -v '^Installed-Size:'
}

unpack() {
  rm -rf "$2"
  dpkg-deb -x "$1" "$2"
}

if [ $# -ge 1 ]; then
  deb=$(cpack_deb "$1" only)
else
  deb=$("$top/scripts/package.sh" | tail -n 1)
fi
unpack "$deb" "$work/root"
check_all "$deb" "$work/root"
[ "$fail" -eq 0 ] && echo "package: $(basename "$deb") passes" >&2

if [ -n "$also" ]; then
  before=$fail
  other=$(cpack_deb "$also" also)
  unpack "$other" "$work/root-also"
  if [ "$(shape "$deb")" = "$(shape "$other")" ]; then
    echo "package from $also: the same files, modes and control fields; its programs checked" >&2
    check_programs "$work/root-also" "$other"
  else
    echo "package from $also differs in its files or control fields; checked in full:" >&2
    diff <(shape "$deb") <(shape "$other") >&2 || true
    check_all "$other" "$work/root-also"
  fi
  [ "$fail" -eq "$before" ] && echo "package: the one from $also passes" >&2
fi
exit "$fail"
