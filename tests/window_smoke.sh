#!/bin/bash
# The real window under Xvfb: the menu fades in, 2 starts the show silent, graphics
# appear, and closing the window ends the show in order with exit code 0.
# Usage: window_smoke.sh SHOW X11PROBE DATADIR
set -u
show=$1 probe=$2 data=$3
lib=$(dirname "$0")/../scripts/lib
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$lib/window.sh"
window_test "$data"

smoke() {
  local pid window menu show_frame code
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  fail() { echo "FAIL: $*"; kill "$pid" 2>/dev/null; exit 1; }
  cd "$data" || exit 1
  "$show" > "$out" 2>&1 &
  pid=$!
  window=$(find_window "$pid")
  [ -n "$window" ] || fail "no window appeared: $(cat "$out")"
  wait_menu "$probe" "$window" || fail "no menu text on the screen: $("$probe" colours "$window")"
  menu=$("$probe" colours "$window")
  echo "menu: $menu"
  press "$window" 2
  wait_colour "$probe" "$window" "$pid" || fail "no graphics after choosing: $(cat "$out")"
  show_frame=$("$probe" colours "$window")
  echo "show: $show_frame"
  "$probe" close "$window"
  wait_gone "$pid" || fail "the window close did not end the show"
  wait "$pid"
  code=$?
  [ $code -eq 0 ] || fail "exit code $code"
  echo "ok"
}
in_xserver 1024x768 smoke
