#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   scripts/deps.sh            building and playing the game (./play.sh)
#   scripts/deps.sh web        also the web build (emscripten; ./play.sh --web)
#   scripts/deps.sh package    also the Debian package (scripts/package.sh)
#   scripts/deps.sh tests      everything ./test.sh builds and drives: the test tools, the
#                              sanitizers, the package checks, the web build, chromium, a FAT
#                              file system, the arm64 cross build and qemu (web-tests is the same)
set -euo pipefail
play=(cmake ninja-build g++ libsdl2-dev zlib1g-dev)
web=(emscripten python3)
package=(dpkg-dev debhelper)
tests=(clang libgtest-dev libgmock-dev libbenchmark-dev
       xvfb xauth xdotool x11-apps x11-utils imagemagick xfonts-base
       groff-base desktop-file-utils appstream-util appstream lintian
       chromium chromium-driver fusefat dosfstools)
# The arm64 cross build and qemu: wanted, not needed (their stages skip without them).
cross=(g++-aarch64-linux-gnu qemu-user libsimde-dev libgtest-dev:arm64)
pkgs=("${play[@]}")
case "${1:-}" in
  "") ;;
  web) pkgs+=("${web[@]}") ;;
  package) pkgs+=("${package[@]}") ;;
  tests | web-tests) pkgs+=("${web[@]}" "${package[@]}" "${tests[@]}") ;;
  *) echo "usage: scripts/deps.sh [web|package|tests]" >&2; exit 2 ;;
esac
missingof() {
  local p
  missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
}
install() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "$@"
}
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
missingof "${pkgs[@]}"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
  install "${missing[@]}"
fi
case "${1:-}" in tests | web-tests) missingof "${cross[@]}" ;; *) missing=() ;; esac
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  # The arm64 build's libraries come through multiarch.
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64 && $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q || true
  fi
  install "${missing[@]}" ||
    echo "deps.sh: the arm64 cross tools could not be installed; the arm64 checks will be skipped" >&2
fi
# The sanitizers' and libFuzzer's runtime of the clang installed: its package carries clang's
# major version (libclang-rt-N-dev; before clang 15 also libclang-common-N-dev held it).
if [[ " ${pkgs[*]} " == *" clang "* ]] && ! ls "$(clang -print-runtime-dir)"/libclang_rt.asan* >/dev/null 2>&1; then
  major=$(clang -dumpversion | cut -d. -f1)
  rt=libclang-rt-$major-dev
  apt-cache show "$rt" >/dev/null 2>&1 || rt=libclang-common-$major-dev
  echo "installing: $rt (the runtime of clang $major)" >&2
  install "$rt"
fi
