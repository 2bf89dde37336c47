#!/bin/bash
# The real window under Xvfb: the menu fades in, 2 starts the show silent, graphics
# appear, and closing the window ends the show in order with exit code 0.
# Usage: window_smoke.sh SHOW X11PROBE DATADIR
set -u
show=$1 probe=$2 data=$3
. "$(dirname "$0")/xvfb.sh"
require_tools Xvfb xauth xdotool
[ -f "$data/data.dat" ] || { echo "no data directory at $data"; exit 1; }
in_xvfb 1024x768 bash -c '
  set -u
  . "$SHOW_XVFB_HELPERS"
  show=$1 probe=$2 data=$3
  fail() { echo "FAIL: $*"; kill $pid 2>/dev/null; exit 1; }
  cd "$data" || exit 1
  "$show" > /tmp/show-smoke.$$.out 2>&1 &
  pid=$!
  window=$(find_window)
  [ -n "$window" ] || fail "no window appeared within 30 s"
  sleep 1.5   # the fade-in takes 0.91 s
  menu=$("$probe" colours "$window")
  echo "menu: $menu"
  grey=$(echo "$menu" | sed -E "s/.*grey=([0-9]+).*/\1/")
  colour=$(echo "$menu" | sed -E "s/.*colour=([0-9]+).*/\1/")
  [ "$grey" -gt 500 ] || fail "no menu text on the screen"
  [ "$colour" -lt 50 ] || fail "colour on the text screen"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool keydown --window "$window" 2; sleep 0.2; xdotool keyup --window "$window" 2
  sleep 3
  kill -0 $pid 2>/dev/null || fail "the show ended early: $(cat /tmp/show-smoke.$$.out)"
  show_frame=$("$probe" colours "$window")
  echo "show: $show_frame"
  colour=$(echo "$show_frame" | sed -E "s/.*colour=([0-9]+).*/\1/")
  [ "$colour" -gt 1000 ] || fail "no graphics after choosing"
  "$probe" close "$window"
  wait_gone $pid
  kill -0 $pid 2>/dev/null && fail "the window close did not end the show"
  wait $pid
  code=$?
  [ $code -eq 0 ] || fail "exit code $code"
  echo "ok"
' smoke "$show" "$probe" "$data"
