#!/bin/bash
# What the window draws after F11, on Xvfb + openbox of SIZE (2560x1920): the show starts
# full screen, F11 takes it out and F11 back. For each F11, every present of the next
# 100 ms: its kind (draw: sdl::Draw; band: sdl::PutColdBand, a band of a new surface) and
# when it began and ended, in ms after SDL_SetWindowFullscreen was called.
# Needs root and perf (uprobes). Usage: resize_trace.sh SHOW [SIZE]
#   (the show runs in the data folder beside it)
set -u
show=$(realpath "$1") size=${2:-2560x1920}
for tool in Xvfb xauth openbox xdotool xprop; do command -v $tool >/dev/null || { echo "needs $tool"; exit 2; }; done
# shellcheck source=SCRIPTDIR/../scripts/lib/xserver.sh
. "$(dirname "$0")/../scripts/lib/xserver.sh"
# shellcheck source=SCRIPTDIR/uprobes.sh
. "$(dirname "$0")/uprobes.sh"

symbol() { nm "$show" | awk -v name="$1" '$3 == name {print "0x" $1}'; }
probe draw "$show" "$(symbol _ZN3sdl4DrawEb)"
band=$(symbol _ZN3sdl11PutColdBandEv)
[ -n "$band" ] && probe band "$show" "$band"
perf probe -q -x "$(ldd "$show" | awk '/libSDL2-2.0/ {print $3}')" -a "$tag:f11_$$=SDL_SetWindowFullscreen" >/dev/null 2>&1

run() {
  start_window_manager || return 1
  (cd "$(dirname "$show")/data" && exec "$show" --fullscreen) >/dev/null 2>&1 &
  local pid=$!
  perf record -q -o "$work/data" -e "$tag:*" -p $pid >/dev/null 2>&1 &
  local record=$!
  sleep 1.5
  xdotool key F11
  sleep 0.5
  xdotool key F11
  sleep 0.5
  kill $pid
  wait $pid 2>/dev/null
  kill -INT $record
  wait $record
  kill "$WM_PID"
}
(in_xserver "$size" run)
perf script -i "$work/data" -F time,event 2>/dev/null | awk '
  { t = substr($1, 1, length($1) - 1) * 1000; e = $2; sub(/:$/, "", e); sub(/^[^:]*:/, "", e); sub(/_[0-9]+(__return)?$/, "", e) }
  e ~ /^f11/ { f = t; n++; printf "F11 %d\n", n; next }
  !f || t - f > 100 { next }
  e ~ /_out$/ { printf "  %-4s %7.2f %7.2f\n", kind, start - f, t - f; next }
  { kind = e; start = t }'
