#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
#   scripts/deps.sh            the desktop build and its tests
#   scripts/deps.sh web        also the web build (emscripten)
#   scripts/deps.sh web-tests  also what the web build's tests drive (chromium, chromedriver)
set -euo pipefail
pkgs=(cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
      libsdl2-dev xvfb xauth xdotool x11-apps imagemagick xfonts-base
      dpkg-dev groff-base desktop-file-utils appstream-util appstream lintian)
case "${1:-}" in
  "") ;;
  web) pkgs+=(emscripten python3) ;;
  web-tests) pkgs+=(emscripten python3 chromium chromium-driver) ;;
  *) echo "usage: scripts/deps.sh [web|web-tests]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
