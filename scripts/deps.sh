#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   scripts/deps.sh            building and playing the game (./play.sh)
#   scripts/deps.sh web        also the web build (emscripten; ./play.sh --web)
#   scripts/deps.sh package    also the Debian package (scripts/package.sh)
#   scripts/deps.sh tests      everything ./test.sh builds and drives: the test tools, the
#                              sanitizers, the package checks, the web build and chromium,
#                              the arm64 cross build and qemu (web-tests is the same)
set -euo pipefail
play=(cmake ninja-build g++ libsdl2-dev)
web=(emscripten python3)
package=(dpkg-dev)
tests=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
       xvfb xauth xdotool x11-apps x11-utils imagemagick xfonts-base
       groff-base desktop-file-utils appstream-util appstream lintian
       chromium chromium-driver
       g++-aarch64-linux-gnu qemu-user libsimde-dev libgtest-dev:arm64)
pkgs=("${play[@]}")
case "${1:-}" in
  "") ;;
  web) pkgs+=("${web[@]}") ;;
  package) pkgs+=("${package[@]}") ;;
  tests | web-tests) pkgs+=("${web[@]}" "${package[@]}" "${tests[@]}") ;;
  *) echo "usage: scripts/deps.sh [web|package|tests]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
# The arm64 build's libraries come through multiarch.
if [[ " ${missing[*]}" == *":arm64"* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo dpkg --add-architecture arm64
fi
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
