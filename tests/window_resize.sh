#!/bin/bash
# The real window under Xvfb with a window manager: grown, maximized and in full screen, in
# text mode (the menu) and in graphics mode (the viewer), the whole 4:3 box is drawn at
# the new size, centred, and the bars around it stay black.
# Usage: window_resize.sh SHOW X11PROBE DATADIR
set -u
show=$1 probe=$2 data=$3
lib=$(dirname "$0")/../scripts/lib
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$lib/window.sh"
window_test "$data" openbox
resize() {
  set -u
  local pid="" window w h x0 y0 x1 y1 rx0 ry0 rx1 ry1 code
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  fail() { echo "FAIL: $*"; kill "$pid" "$WM_PID" 2>/dev/null; exit 1; }
  start_window_manager || exit 1
  cd "$data" || exit 1
  "$show" > "$out" 2>&1 &
  pid=$!
  window=$(find_window "$pid")
  [ -n "$window" ] || fail "no window appeared: $(cat "$out")"

  # extent -> globals w h x0 y0 x1 y1
  extent() {
    local line
    line=$("$probe" extent "$window") || fail "the probe could not read the window"
    read -r w h x0 y0 x1 y1 <<< "$(echo "$line" | sed -E "s/size=([0-9]+)x([0-9]+) lit=(-?[0-9]+),(-?[0-9]+),(-?[0-9]+),(-?[0-9]+)/\1 \2 \3 \4 \5 \6/")"
  }
  # Waits until the window has a size other than the one given (or any size).
  settle() {
    for _ in $(seq 50); do
      sleep 0.2
      extent
      [ "${w}x${h}" != "$1" ] && break
    done
    wait_steady "$probe" "$window" || fail "the picture does not settle at ${w}x${h}"
    extent
  }
  near() { local d=$(( $1 - $2 )); [ ${d#-} -le 3 ]; }
  # The lit part of a reference shot in a 960x720 window, scaled into the 4:3 box of the
  # window as it is now.
  check() {
    local label=$1
    local bw bh bx by
    if [ $(( w * 3 )) -gt $(( h * 4 )) ]; then bh=$h; bw=$(( h * 4 / 3 )); else bw=$w; bh=$(( w * 3 / 4 )); fi
    bx=$(( (w - bw) / 2 )); by=$(( (h - bh) / 2 ))
    local ex0=$(( bx + rx0 * bw / 960 )) ey0=$(( by + ry0 * bh / 720 ))
    local ex1=$(( bx + (rx1 + 1) * bw / 960 - 1 )) ey1=$(( by + (ry1 + 1) * bh / 720 - 1 ))
    echo "$label: ${w}x${h} lit $x0,$y0 - $x1,$y1, expected $ex0,$ey0 - $ex1,$ey1"
    near $x0 $ex0 && near $y0 $ey0 && near $x1 $ex1 && near $y1 $ey1 || fail "$label: the picture is not the whole box"
  }
  # Every look at a new size starts from the window as first opened.
  back_to_start() {
    xdotool windowsize --sync "$window" 960 720 2>/dev/null || xdotool windowsize "$window" 960 720
    settle none
    [ "${w}x${h}" = 960x720 ] || fail "the window did not come back to 960x720 (${w}x${h})"
  }
  fullscreen_key() {
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool key --window "$window" "$1"
  }
  looks() {
    local mode=$1
    extent
    [ "${w}x${h}" = 960x720 ] || fail "the window opened at ${w}x${h}, not 960x720"
    rx0=$x0 ry0=$y0 rx1=$x1 ry1=$y1
    [ $rx1 -gt $rx0 ] || fail "$mode: nothing on the screen"
    echo "$mode reference: lit $rx0,$ry0 - $rx1,$ry1"
    xdotool windowsize "$window" 1200 1000; settle 960x720; check "$mode grown"
    back_to_start
    "$probe" maximize "$window"; settle 960x720; check "$mode maximized"
    "$probe" restore "$window"; settle "${w}x${h}"
    back_to_start
    fullscreen_key F11; settle 960x720
    [ "${w}x${h}" = 1280x1024 ] || fail "$mode: F11 did not fill the screen (${w}x${h})"
    check "$mode full screen"
    fullscreen_key F11; settle 1280x1024; check "$mode after full screen"
    back_to_start
    fullscreen_key alt+Return; settle 960x720; check "$mode Alt+Enter"
    fullscreen_key alt+Return; settle 1280x1024
    back_to_start
  }

  wait_menu "$probe" "$window" || fail "no menu on the screen"
  looks text
  press "$window" 2
  # The viewer, a still picture over the whole page, comes about 21 s after the choice on the
  # show's clock, which is the wall clock however busy the machine; then its picture drawn.
  sleep 25
  wait_steady "$probe" "$window" || fail "the viewer's picture does not settle"
  kill -0 $pid 2>/dev/null || fail "the show ended early: $(cat "$out")"
  looks graphics
  "$probe" close "$window"
  wait_gone "$pid" || fail "closing the window did not end the show"
  wait $pid
  code=$?
  kill "$WM_PID" 2>/dev/null
  [ $code -eq 0 ] || fail "exit code $code: $(cat "$out")"
  echo "ok"
}
in_xserver 1280x1024 resize
