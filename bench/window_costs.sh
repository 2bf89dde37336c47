#!/bin/bash
# The window's costs under Xvfb + openbox (llvmpipe), each run on an X server of its own,
# for one build of the show or two side by side (A B A B ...), medians of RUNS runs:
#   first picture: ms from exec to the first pixel that is not black (first_picture);
#   --vsync in the logo scene, 960x720 and full screen up to 2560x1920: % of a core;
#   waiting: the viewer left idle and the menu: % of a core;
#   presents (as root, with perf's uprobes): every sdl::Draw (and a new surface's later
#     bands, sdl::PutColdBand) timed up to the viewer,
#     F11 twice in the menu, full screen at each size: median, worst, and how many > 7.1 ms;
#     and the first present after each F11 apart.
# CPU shares come from /proc/PID/stat (user + system time over wall time, in ticks of
# 1/CLK_TCK s: 0.2 % of a core over the 5 s of a --vsync figure).
# Each show runs in the data folder beside it (a build tree's data/), else in DATADIR. Each
# figure's line ends with the machine's load (1-minute average) before and after it.
# Usage: window_costs.sh DATADIR FIRST_PICTURE SHOW [LUMBO_B]   (RUNS=3 by default)
set -u
data=$(realpath "$1") probe=$(realpath "$2")
shift 2
shows=() datas=()
for show in "$@"; do
  shows+=("$(realpath "$show")")
  if [ -f "$(dirname "$show")/data/data.dat" ]; then datas+=("$(realpath "$(dirname "$show")/data")"); else datas+=("$data"); fi
done
runs=${RUNS:-3}
for tool in Xvfb xauth openbox xdotool xprop bc; do command -v $tool >/dev/null || { echo "needs $tool"; exit 2; }; done
# shellcheck source=SCRIPTDIR/../scripts/lib/xserver.sh
. "$(dirname "$0")/../scripts/lib/xserver.sh"
load() { cut -d' ' -f1 /proc/loadavg; }

# in_x WxH COMMAND...: COMMAND with DISPLAY set to a fresh X server of that size and openbox.
with_wm() { start_window_manager || return 1; "$@"; local status=$?; kill "$WM_PID"; return $status; }
in_x() { (in_xserver "$1" with_wm "${@:2}"); }

window() { xdotool search --onlyvisible --name '^(the show|Lumbo)$' 2>/dev/null | head -1; }
press() {
  local w
  w=$(window)
  xdotool windowfocus "$w" 2>/dev/null
  xdotool keydown --window "$w" "$1"
  sleep 0.1
  xdotool keyup --window "$w" "$1"
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# share KEY T0 T1 SHOW ARGS...: % of a core between T0 and T1 s after the start; KEY (or -)
# pressed at 1.5 s.
share() {
  local key=$1 t0=$2 t1=$3 pid a b wall_a wall_b
  shift 3
  "$@" >/dev/null 2>&1 &
  pid=$!
  sleep 1.5
  [ "$key" != - ] && press "$key"
  sleep "$(echo "$t0 - 1.6" | bc)"
  a=$(ticks $pid) wall_a=$(date +%s.%N)
  sleep "$(echo "$t1 - $t0" | bc)"
  b=$(ticks $pid) wall_b=$(date +%s.%N)
  kill $pid
  wait $pid 2>/dev/null
  echo "scale=2; ($b - $a) * 100 / $(getconf CLK_TCK) / ($wall_b - $wall_a)" | bc
}

# presents TAG SHOW ARGS...: the present times of one run, one a line, in ms; the first
# present after each F11 (SDL_SetWindowFullscreen) is marked "F11", the others "-".
presents() {
  local tag=$1 show=$2 address sdl pid record
  shift 2
  address=0x$(nm "$show" | awk '$3 == "_ZN3sdl4DrawEb" {print $1}')
  # A new surface's later bands go out of the sleeps, each a present of its own.
  band=$(nm "$show" | awk '$3 == "_ZN3sdl11PutColdBandEv" {print $1}')
  sdl=$(ldd "$show" | awk '/libSDL2-2.0/ {print $3}')
  # One group of the run's own, as the probes sit in two files.
  perf probe -q -x "$show" -a "wc$tag:in=$address" >/dev/null 2>&1
  perf probe -q -x "$show" -a "wc$tag:out=$address%return" >/dev/null 2>&1
  if [ -n "$band" ]; then
    perf probe -q -x "$show" -a "wc$tag:band=0x$band" >/dev/null 2>&1
    perf probe -q -x "$show" -a "wc$tag:bandout=0x$band%return" >/dev/null 2>&1
  fi
  perf probe -q -x "$sdl" -a "wc$tag:fs=SDL_SetWindowFullscreen" >/dev/null 2>&1
  "$show" "$@" >/dev/null 2>&1 &
  pid=$!
  perf record -q -o "/tmp/presents.$tag" -e "wc$tag:*" -p $pid >/dev/null 2>&1 &
  record=$!
  sleep 1.5
  press F11; sleep 0.5; press F11; sleep 0.5; press 2
  sleep 24  # the viewer comes about 21 s after the choice
  kill $pid; wait $pid 2>/dev/null
  kill -INT $record; wait $record
  perf script -i "/tmp/presents.$tag" 2>/dev/null | awk '{
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+\.[0-9]+:$/) { t = substr($i, 1, length($i) - 1); break }
    } /:fs:/ { toggled = 1; next }
    /__return/ { if (s) { print (t - s) * 1000, (toggled ? "F11" : "-"); toggled = 0 } s = 0; next } { s = t }'
  rm -f "/tmp/presents.$tag"
  perf probe -q -d "wc$tag:*" >/dev/null 2>&1
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# figure NAME COMMAND...: COMMAND (with SHOW in it) for each show, RUNS times in turn.
figure() {
  local name=$1 s out before
  shift
  before=$(load)
  for s in "${!shows[@]}"; do : >"/tmp/figure.$s"; done
  for _ in $(seq "$runs"); do
    for s in "${!shows[@]}"; do
      out=$(cd "${datas[$s]}" && "${@//SHOW/${shows[$s]}}")
      echo "$out" >>"/tmp/figure.$s"
    done
  done
  for s in "${!shows[@]}"; do
    echo "$name ${shows[$s]}: median $(median <"/tmp/figure.$s") of $(paste -sd' ' "/tmp/figure.$s"), load $before-$(load)"
  done
}

first() { in_x 1280x1024 "$probe" "$@" | sed -E 's/.*first picture ([0-9.]+) ms/\1/'; }
figure "first picture (ms)" first SHOW
figure "--vsync logo 960x720 (%)" in_x 1280x1024 share 2 3 8 SHOW --vsync
for size in 1280x1024 1920x1440 2560x1920; do
  figure "--vsync logo full screen $size (%)" in_x $size share 2 3 8 SHOW --vsync --fullscreen
done
figure "viewer idle (%)" in_x 1280x1024 share 2 30 45 SHOW
figure "menu (%)" in_x 1280x1024 share - 3 13 SHOW
if [ "$(id -u)" = 0 ] && command -v perf >/dev/null; then
  for size in 1280x1024 1920x1440 2560x1920; do
    for s in "${!shows[@]}"; do
      before=$(load)
      (cd "${datas[$s]}" && in_x $size presents "t$s$RANDOM" "${shows[$s]}" --fullscreen) >"/tmp/presents.$s"
      echo "presents full screen $size ${shows[$s]}: $(wc -l <"/tmp/presents.$s") median $(median <"/tmp/presents.$s") ms," \
        "worst $(sort -n "/tmp/presents.$s" | tail -1 | cut -d' ' -f1) ms, over 7.1 ms: $(awk '$1 > 7.1' "/tmp/presents.$s" | wc -l)," \
        "load $before-$(load)"
      echo "first present after F11 full screen $size ${shows[$s]}:" \
        "median $(awk '$2 == "F11" {print $1}' "/tmp/presents.$s" | median) ms," \
        "worst $(awk '$2 == "F11" {print $1}' "/tmp/presents.$s" | sort -n | tail -1) ms, load $before-$(load)"
    done
  done
fi
