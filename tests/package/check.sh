#!/usr/bin/env bash
# Builds the Debian packages from debian/ and checks them: lintian finds no error or warning,
# each package holds only its own files, checkers' Depends names the package of every shared
# library its programs load and the data package of the same version. Then, where this user may
# install packages, installs both, plays the game in a window under Xvfb as a player would,
# removes them and checks that the player's files stay. Last, the arm64 cross build: lintian,
# the same files, and its programs started under qemu-user (skipped, saying why, where the
# arm64 build dependencies or qemu cannot be installed).
#   tests/package/check.sh [--prebuilt DIR] [--no-cross]
# --prebuilt DIR takes the native packages scripts/package.sh already wrote into DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
prebuilt="" cross=1
while [ $# -gt 0 ]; do
  case $1 in
    --prebuilt) [ $# -ge 2 ] || { echo "check.sh: --prebuilt needs a directory" >&2; exit 2; }; prebuilt=$2; shift 2 ;;
    --no-cross) cross=0; shift ;;
    *) echo "usage: tests/package/check.sh [--prebuilt DIR] [--no-cross]" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d /tmp/checkers-package-XXXXXX)
xvfb_pid="" installed=0
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  # Packages this run installed go again even when it stopped half-way.
  [ "$installed" -eq 0 ] || apt_get remove checkers checkers-data >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
complain() { echo "package: $*" >&2; fail=1; }
say() { echo "package: $*" >&2; }

version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
cmake_version=$(sed -n 's/^project(checkers VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
[ "$version" = "$cmake_version" ] ||
  complain "debian/changelog says $version, CMakeLists.txt's project says $cmake_version"
# A player's PATH as Debian sets it (root's has no /usr/games).
user_path=/usr/local/bin:/usr/bin:/bin:/usr/games
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo -n"
can_install() { [ -z "$sudo" ] || sudo -n true 2>/dev/null; }
apt_get() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }

# lintian over the packages given: errors and warnings fail (informational tags do not).
lint() {
  lintian --tag-display-limit 0 "$@" >"$work/lintian" 2>&1 || true
  if grep -E '^(E|W): ' "$work/lintian" >&2; then complain "lintian found errors or warnings in $*"; fi
}

# The programs of the unpacked package in $1: every shared library a program names (its NEEDED
# entries) belongs to a package that Depends names (what those libraries load in turn is their
# packages' own dependency); no run path; no symbols or debugging sections left; no path of the
# source tree or of the build's copy of it. $3 is the multiarch directory of the libraries.
check_programs() {
  local root=$1 deb=$2 triplet=$3 depends names prog needed lib owner
  depends=$(dpkg-deb -f "$deb" Depends)
  say "$(basename "$deb"): Depends: $depends"
  names=" $(sed 's/ *([^)]*)//g; s/ *| */ /g; s/,/ /g' <<<"$depends") "
  [[ "$names" == *" checkers-data "* ]] || complain "checkers does not depend on checkers-data"
  grep -qF "checkers-data (= $version)" <<<"$depends" || complain "checkers does not depend on checkers-data (= $version)"
  for prog in "$root"/usr/games/*; do
    for needed in $(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
      lib=""
      for d in /lib/$triplet /usr/lib/$triplet /lib /usr/lib; do
        [ -e "$d/$needed" ] && { lib=$d/$needed; break; }
      done
      owner=""
      [ -n "$lib" ] && owner=$(dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null || true)
      owner=$(head -n 1 <<<"$owner" | cut -d: -f1)
      if [ -z "$owner" ]; then
        complain "$(basename "$prog"): $needed (${lib:-not found}) belongs to no package"
      elif [[ "$names" != *" $owner "* ]]; then
        complain "$(basename "$prog") needs $needed of $owner, which Depends does not name"
      fi
    done
    if readelf -d "$prog" | grep -qE '\((RPATH|RUNPATH)\)'; then complain "$(basename "$prog") has a run path"; fi
    if readelf -S "$prog" | grep -qE ' \.(symtab|debug_[a-z]+) '; then complain "$(basename "$prog") is not stripped"; fi
    if strings "$prog" | grep -qE "$top|build-deb/checkers-"; then complain "$(basename "$prog") names the source tree"; fi
  done
  grep -q 'libsdl2' <<<"$depends" || complain "Depends lacks SDL2's run-time library"
}

# Only the installed layout in each package: the programs and what describes them in checkers,
# the pictures in checkers-data.
check_files() {
  local deb=$1 pattern
  case $(basename "$deb") in
    checkers-data_*)
      pattern='^\./usr/share/(checkers/(QORV|CData)/[^/]+|doc/checkers-data/(copyright|changelog\.gz))$' ;;
    checkers_*)
      pattern='^\./usr/(games/checkers(-setup|-engine|-assets)?|share/applications/org\.example\.checkers\.desktop|share/metainfo/org\.example\.checkers\.metainfo\.xml|share/icons/hicolor/[0-9]+x[0-9]+/apps/checkers\.png|share/man/man6/checkers(-setup|-engine|-assets)?\.6\.gz|share/doc/checkers/(copyright|changelog\.gz))$' ;;
  esac
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort >"$work/files"
  if grep -vE "$pattern" "$work/files" >&2; then complain "unexpected files in $(basename "$deb")"; fi
  [ -s "$work/files" ] || complain "$(basename "$deb") is empty"
}

unpack() {
  rm -rf "$2"
  dpkg-deb -x "$1" "$2"
}

# The start position of a new game in the saved game's format (64 bytes, column by column).
start_position() {
  local x y v
  for x in 0 1 2 3 4 5 6 7; do
    for y in 0 1 2 3 4 5 6 7; do
      v=0
      if [ $(((x + y) % 2)) -eq 0 ]; then
        if [ "$x" -le 2 ]; then v=1; elif [ "$x" -ge 5 ]; then v=2; fi
      fi
      printf "\\x0$v"
    done
  done
}

# The programs of an installed tree (PREFIX/games and PREFIX/share) answering as installed:
# $1 is the prefix, $2 a command that runs a program (empty natively, qemu for another
# architecture), $3 the player's home to use.
startup_check() {
  local prefix=$1 runner=$2 home=$3 out
  mkdir -p "$home"
  out=$($runner "$prefix/games/checkers" --version 2>&1) || true
  [ "$out" = "checkers $version" ] || complain "checkers --version said '$out'"
  $runner "$prefix/games/checkers-assets" check "$prefix/share/checkers" >/dev/null 2>"$work/assets.err" ||
    complain "checkers-assets check of the installed pictures failed: $(cat "$work/assets.err")"
  start_position >"$work/start.csg"
  out=$($runner "$prefix/games/checkers-engine" --skill 2 "$work/start.csg" 2>&1) || true
  grep -q '^move (' <<<"$out" || complain "checkers-engine did not answer the start position: $out"
  env -u XDG_DATA_HOME HOME="$home" $runner "$prefix/games/checkers-setup" --outmode 4 2>"$work/setup.err" ||
    complain "checkers-setup failed: $(cat "$work/setup.err")"
  [ "$(od -An -tu1 "$home/.local/share/checkers/checkers.cfg" 2>/dev/null | tr -s ' ')" = " 4 1 0" ] ||
    complain "checkers-setup did not write the player's checkers.cfg"
  # Without a display the game says so in one line, after the installed start made its files.
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$home" $runner "$prefix/games/checkers" 2>&1 </dev/null) && complain "checkers started without a display"
  [ "$(wc -l <<<"$out")" -eq 1 ] && [[ "$out" == "checkers: no display"* ]] ||
    complain "checkers without a display said: $out"
}

# A virtual X server for the window; its display in $display.
start_xvfb() {
  local fifo=$work/displayfd
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || return 1
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  read -r -t 30 n <"$fifo" || return 1
  display=:$n
}

# The installed game as a player starts it: by name from the PATH with a fresh home; F10 until
# the screenshot is in the player's directory, then Esc, the closing screen, Esc.
play_window() {
  local home=$1 runner=$2 game=$3 dir status i
  dir=$home/.local/share/checkers
  rm -f "$work/game.status" "$work/game.pid"
  (cd "$home" && env -u XDG_DATA_HOME HOME="$home" PATH="$user_path" DISPLAY="$display" VPC_SCALE=1 \
     $runner "$game" >"$work/game.out" 2>&1 &
   echo $! >"$work/game.pid"
   wait $!
   echo $? >"$work/game.status") &
  local runs=$!
  if DISPLAY=$display timeout 300 xdotool search --sync --name '^Checkers$' >/dev/null 2>&1; then
    for ((i = 0; i < 3000; i++)); do
      [ ! -e "$dir/check0.bmp" ] || break
      if [ $((i % 10)) -eq 0 ]; then DISPLAY=$display xdotool key F10 >/dev/null 2>&1 || true; fi
      sleep 0.1
    done
    [ "$(stat -c %s "$dir/check0.bmp" 2>/dev/null)" = $((54 + 640 * 480 * 3)) ] ||
      complain "no screenshot in the player's directory: $(cat "$work/game.out")"
    # Esc, the closing screen's 4 seconds, then Esc each second until the game has ended.
    DISPLAY=$display xdotool key Escape >/dev/null 2>&1 || true
    sleep 4
    for ((i = 0; i < 3000; i++)); do
      [ ! -s "$work/game.status" ] || break
      if [ $((i % 10)) -eq 0 ]; then DISPLAY=$display xdotool key Escape >/dev/null 2>&1 || true; fi
      sleep 0.1
    done
    status=$(cat "$work/game.status" 2>/dev/null || true)
    [ "$status" = 0 ] || complain "the game ended with '$status': $(cat "$work/game.out")"
  else
    complain "no window from $game: $(cat "$work/game.out")"
  fi
  # A game that did not end is ended here, so that nothing of the test stays behind.
  [ -s "$work/game.status" ] || kill "$(cat "$work/game.pid")" 2>/dev/null || true
  wait "$runs" || true
}

# ---- The native packages ------------------------------------------------------------------
if [ -n "$prebuilt" ]; then
  prebuilt=$(cd "$prebuilt" && pwd)  # apt-get takes a package file by a path with a slash
  debs=("$prebuilt/checkers_${version}_$(dpkg --print-architecture).deb" "$prebuilt/checkers-data_${version}_all.deb")
else
  mapfile -t debs < <("$top/scripts/package.sh" "$work/deb")
fi
for deb in "${debs[@]}"; do [ -f "$deb" ] || { complain "no package $deb"; exit 1; }; done
lint "${debs[@]}"
for deb in "${debs[@]}"; do check_files "$deb"; done
[ "$(dpkg-deb -f "${debs[1]}" Architecture)" = all ] || complain "checkers-data is not Architecture: all"
unpack "${debs[0]}" "$work/root"
check_programs "$work/root" "${debs[0]}" "$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
[ "$fail" -eq 0 ] && say "$(basename "${debs[0]}") and $(basename "${debs[1]}") pass"

if ! can_install; then
  say "installing them skipped: this user may not install packages (root or sudo without a password is needed)"
elif dpkg-query -W -f='${Status}' checkers 2>/dev/null | grep -q 'install ok installed'; then
  say "installing them skipped: a checkers package is installed already, and is left as it is"
else
  before=$fail
  installed=1
  apt_get install --no-install-recommends "${debs[@]}" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; complain "apt-get could not install the packages"; }
  if [ "$fail" -eq "$before" ]; then
    home=$work/home
    [ "$(PATH=$user_path command -v checkers)" = /usr/games/checkers ] ||
      complain "checkers is not on a player's PATH as /usr/games/checkers"
    man -w checkers >/dev/null 2>&1 || complain "man finds no page for checkers"
    startup_check /usr "" "$home"
    if start_xvfb; then
      rm -f "$home/.local/share/checkers/checkers.cfg"
      play_window "$home" "" checkers
      [ "$(od -An -tu1 "$home/.local/share/checkers/checkers.cfg" | tr -s ' ')" = " 1 1 0" ] ||
        complain "the first start did not write the default checkers.cfg"
    else
      say "playing in a window skipped: Xvfb or xdotool is missing"
    fi
    apt_get remove checkers checkers-data >"$work/apt.log" 2>&1 ||
      { cat "$work/apt.log" >&2; complain "apt-get could not remove the packages"; }
    installed=0
    for gone in /usr/games/checkers /usr/share/checkers /usr/share/applications/org.example.checkers.desktop; do
      [ ! -e "$gone" ] || complain "$gone is still there after the removal"
    done
    [ -f "$home/.local/share/checkers/checkers.cfg" ] || complain "the removal took the player's files"
  fi
  [ "$fail" -eq "$before" ] && say "installed, played and removed"
fi

# ---- The arm64 cross build ----------------------------------------------------------------
cross_arm64() {
  local start=$SECONDS need=() deb root
  if ! can_install; then
    say "arm64 cross build skipped: its build dependencies cannot be installed by this user"
    return
  fi
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $sudo dpkg --add-architecture arm64 || { say "arm64 cross build skipped: dpkg cannot add arm64"; return; }
  fi
  # Debian's multiarch: the arm64 libraries beside the native ones, the cross compiler, qemu.
  if ! dpkg-checkbuilddeps -a arm64 "$top/debian/control" 2>/dev/null ||
     ! command -v qemu-aarch64 >/dev/null; then
    say "installing the arm64 build dependencies and qemu-user"
    if ! { apt_get update && apt_get install --no-install-recommends crossbuild-essential-arm64 qemu-user &&
           apt_get build-dep -a arm64 --no-install-recommends "$top"; } >"$work/apt-arm64.log" 2>&1; then
      tail -n 20 "$work/apt-arm64.log" >&2
      say "arm64 cross build skipped: its build dependencies or qemu-user cannot be installed"
      return
    fi
  fi
  deb=$("$top/scripts/package.sh" -a arm64 "$work/deb-arm64") || { complain "the arm64 cross build failed"; return; }
  lint "$deb"
  check_files "$deb"
  [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || complain "$(basename "$deb") is not for arm64"
  root=$work/root-arm64
  unpack "$deb" "$root"
  dpkg-deb -x "${debs[1]}" "$root"
  for prog in "$root"/usr/games/*; do
    readelf -h "$prog" | grep -q 'AArch64' || complain "$(basename "$prog") is not an arm64 program"
  done
  check_programs "$root" "$deb" aarch64-linux-gnu
  startup_check "$root/usr" qemu-aarch64 "$work/home-arm64"
  if [ -n "$xvfb_pid" ]; then
    play_window "$work/home-arm64" qemu-aarch64 "$root/usr/games/checkers"
  fi
  say "arm64: $(basename "$deb") built and checked in $((SECONDS - start)) s"
}
[ "$cross" -eq 0 ] || cross_arm64
if [ "$fail" -eq 0 ]; then say "all package checks pass"; else say "FAILED (above)"; fi
exit "$fail"
