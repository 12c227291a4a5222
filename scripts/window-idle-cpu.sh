#!/usr/bin/env bash
# Measures what the windowed game costs while it waits for the player: the share of one core the
# game process uses (all its threads, from /proc), on the idle game screen and on the about
# screen, in every output mode at window scales 1 and 2 (and, with --scales, full screen on a
# 1920 x 1080 or 3840 x 2160 display: fs1080, fs2160). Beside each, the floor: the same
# build's presentation of an unchanged frame in that mode (on the about screen, of a frame that
# changed whole), with its hand-over to the display, 60 times a second and nothing else
# (bench_floor). Each build directory given is measured in
# turn, configuration by configuration, so that figures of two builds come from one run;
# BUILD_DIR:LEVEL runs that build with its pixel kernels at LEVEL (PIXELS_LEVEL: plain, sse,
# avx2), so that one build's levels compare in one run too.
#
#   scripts/window-idle-cpu.sh [--seconds N] [--cpus LIST] [--modes "1 2 ..."]
#                              [--scales "1 2 fs1080 fs2160"] [--only "SCREEN,MODE,SCALE ..."]
#                              [--reads] BUILD_DIR[:LEVEL]...
#
# Needs Xvfb and xdotool (and for full screen a window manager that grants it,
# matchbox-window-manager); the X server's own share is printed beside the game's. Pin with
# --cpus (taskset) on a shared machine so that the figures compare. --reads counts instead,
# with strace (which slows the process, so no CPU figures then), the reads of the X connection
# a second (recvmsg), the share of them that found nothing, and the waits a second (poll, ppoll).
set -euo pipefail

seconds=10
cpus=""
modes="1 2 3 4 5 6"
scales="1 2"
only=""
reads=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --modes) modes=$2; shift 2 ;;
    --scales) scales=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --reads) reads=1; shift ;;
    -h|--help) sed -n '2,21p' "$0"; exit 0 ;;
    --) shift; break ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--seconds N] [--cpus LIST] BUILD_DIR..." >&2; exit 2; }
# The game runs in its own directory: the builds by their full paths, each with its level.
builds=()
for b in "$@"; do
  level=""
  case "$b" in *:*) level=":${b##*:}"; b=${b%:*} ;; esac
  builds+=("$(cd "$b" 2>/dev/null && pwd)$level") || { echo "no build directory $b" >&2; exit 2; }
done
set -- "${builds[@]}"
tools=(Xvfb xdotool)
[ -n "$reads" ] && tools+=(strace)
[[ " $scales $only" == *fs* ]] && tools+=(matchbox-window-manager)
for t in "${tools[@]}"; do command -v "$t" >/dev/null || { echo "$t is not installed" >&2; exit 2; }; done
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

work=$(mktemp -d /tmp/checkers-idle-XXXXXX)
xvfb=""
wm=""
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ticks=$(getconf CLK_TCK)
# utime + stime of a process in clock ticks (all its threads).
cputicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

start_x() {  # [WxH]
  rm -f "$work/display"
  # -noreset: a reset as the last xdotool call leaves would drop the game connecting then.
  "${pin[@]}" Xvfb -displayfd 3 -screen 0 "${1:-1600x1200}x24" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  display=":$(head -n1 "$work/display")"
  # Full screen needs a window manager to grant it.
  if [ -n "${1:-}" ]; then
    DISPLAY=$display "${pin[@]}" matchbox-window-manager -use_titlebar no >/dev/null 2>&1 &
    wm=$!
    sleep 0.3
  fi
}

# count PID: strace's count of the process's (all threads') X reads and waits for $seconds,
# printed as "reads/s empty% waits/s".
count() {
  timeout -s INT "$seconds" strace -f -c -e trace=recvmsg,poll,ppoll -o "$work/strace" -p "$1" \
    >/dev/null 2>&1 || true
  # Rows: % time, seconds, usecs/call, calls, [errors,] syscall.
  awk -v s="$seconds" '
    $NF == "recvmsg" { calls = $4; empty = NF == 6 ? $5 : 0 }
    $NF == "poll" || $NF == "ppoll" { waits += $4 }
    END { printf "%.0f/s %.0f%% %.0f/s", calls / s, calls ? 100 * empty / calls : 0, waits / s }' "$work/strace"
}

# measure BUILD[:LEVEL] MODE SCALE SCREEN: prints "game% x%" (with --reads, what count prints).
# SCALE is a window scale n, or fs1080 / fs2160: full screen on a display of that height (16:9),
# the picture a 4:3 one in its middle.
measure() {
  local build=${1%%:*} level="" mode=$2 scale=$3 screen=$4 run="$work/run"
  case "$1" in *:*) level=${1##*:} ;; esac
  rm -rf "$run"
  "$build/checkers-assets" generate "$run" >/dev/null
  printf "\\x$(printf %02x "$mode")\\x01\\x00" >"$run/checkers.cfg"
  # Where a point of the 640 x 480 picture lies on the window: at x = ox + X num / 480.
  local env=(VPC_SCALE="$scale") size="" num ox=0
  case "$scale" in
    fs*) local h=${scale#fs}; size="$((h * 16 / 9))x$h"; env=(VPC_FULLSCREEN=1); num=$h; ox=$(((h * 16 / 9 - h * 4 / 3) / 2)) ;;
    *) num=$((480 * scale)) ;;
  esac
  [ -n "$level" ] && env+=(PIXELS_LEVEL="$level")
  at() { echo $((ox + $1 * num / 480)) $(($2 * num / 480)); }
  start_x "$size"
  (cd "$run" && DISPLAY=$display exec env "${env[@]}" "${pin[@]}" "$build/checkers") >/dev/null 2>&1 &
  game=$!
  DISPLAY=$display timeout 20 xdotool search --sync --name '^Checkers$' >"$work/wid"
  local wid
  wid=$(head -n1 "$work/wid")
  sleep 6  # the intro and the credits
  # The pointer rests on the board, away from the menu.
  DISPLAY=$display xdotool mousemove --window "$wid" $(at 100 100)
  if [ "$screen" = about ]; then
    DISPLAY=$display xdotool mousemove --window "$wid" $(at 520 400) mousedown 1 sleep 0.1 mouseup 1
    sleep 2
  fi
  sleep 1
  local g0 x0 g1 x1 counted=""
  if [ -n "$reads" ]; then
    counted=$(count "$game")
  else
    g0=$(cputicks "$game"); x0=$(cputicks "$xvfb")
    sleep "$seconds"
    g1=$(cputicks "$game"); x1=$(cputicks "$xvfb")
  fi
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  game=""
  if [ -n "$wm" ]; then
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    wm=""
  fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
  if [ -n "$counted" ]; then
    printf "%s" "$counted"
    return
  fi
  awk -v g=$((g1 - g0)) -v x=$((x1 - x0)) -v t="$ticks" -v s="$seconds" \
    'BEGIN { printf "%5.1f%% %5.1f%%", 100 * g / t / s, 100 * x / t / s }'
}

# floor BUILD MODE SCREEN: the build's floor in that mode, "-" when it has no bench_floor; on
# the about screen, which changes whole every frame, the floor of a frame that changed whole
# ("-" when the build's bench_floor cannot measure that).
declare -A floors
floor() {
  local key="$1 $2 $3" build=${1%%:*} env=()
  case "$1" in *:*) env=(PIXELS_LEVEL="${1##*:}") ;; esac
  if [ -z "${floors[$key]:-}" ]; then
    if [ -x "$build/bench/video/bench_floor" ]; then
      local how=()
      [ "$3" = about ] && how=(moving)
      floors[$key]=$(env "${env[@]}" "${pin[@]}" "$build/bench/video/bench_floor" "$2" "$seconds" "${how[@]}" 2>/dev/null || echo -)
    else
      floors[$key]="-"
    fi
  fi
  printf "%s" "${floors[$key]}"
}

printf "%-24s" "screen, mode, scale"
for b in "$@"; do
  name="$(basename "$(dirname "${b%%:*}")")/$(basename "${b%%:*}")"
  case "$b" in *:*) name+=" at ${b##*:}" ;; esac
  printf " | %-32s" "$name"
done
printf "\n%-24s" ""
if [ -n "$reads" ]; then
  for _ in "$@"; do printf " | %-32s" "X reads  (empty)    waits"; done
else
  for _ in "$@"; do printf " | %-32s" "game     (X server)  floor"; done
fi
printf "\n"
configs=()
for screen in game about; do
  for mode in $modes; do
    for scale in $scales; do configs+=("$screen $mode $scale"); done
  done
done
[ -n "$only" ] && { configs=(); for c in $only; do configs+=("${c//,/ }"); done; }
for config in "${configs[@]}"; do
  read -r screen mode scale <<<"$config"
  case "$scale" in fs*) label="$screen, $mode, ${scale#fs}p full" ;; *) label="$screen, $mode, x$scale" ;; esac
  printf "%-24s" "$label"
  for b in "$@"; do
    if [ -n "$reads" ]; then
      read -r r e w <<<"$(measure "$b" "$mode" "$scale" "$screen")"
      printf " | %-7s  (%-7s)  %-7s  " "$r" "$e" "$w"
      continue
    fi
    read -r g x <<<"$(measure "$b" "$mode" "$scale" "$screen")"
    f=$(floor "$b" "$mode" "$screen")
    printf " | %-7s  (%-7s)  %-7s  " "$g" "$x" "$f"
  done
  printf "\n"
done
