#!/bin/bash
# The window as the desktop sees it, under Xvfb on a 1280x1024 screen: titled Lumbo, its
# X11 class the launcher's id (the desktop file's name and its StartupWMClass), the
# built-in 64-pixel icon, and a --window larger than the screen kept on it.
# Usage: window_identity.sh SHOW X11PROBE DATADIR DESKTOP_FILE
set -u
show=$1 probe=$2 data=$3 desktop=$4
lib=$(dirname "$0")/../scripts/lib
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$lib/window.sh"
window_test "$data" xprop
identity() {
  set -u
  local failures id pid window class icon code
  failures=0
  fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
  id=$(basename "$desktop" .desktop)
  cd "$data" || exit 1
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  "$show" --window 1600x1000 > "$out" 2>&1 &
  pid=$!
  window=$(find_window "$pid")
  [ -n "$window" ] || { echo "FAIL: no window titled Lumbo: $(cat "$out")"; kill "$pid"; exit 1; }

  [ "$(sed -n "s/^StartupWMClass=//p" "$desktop")" = "$id" ] || fail "the launcher has no StartupWMClass=$id"
  class=$(xprop -id "$window" WM_CLASS)
  echo "$class"
  [ "$class" = "WM_CLASS(STRING) = \"$id\", \"$id\"" ] || fail "the window's class is not the launcher's id $id"

  # _NET_WM_ICON: width, height, then ARGB pixels row by row.
  icon=$(xprop -id "$window" -notype 32c _NET_WM_ICON | sed "s/^_NET_WM_ICON = //; s/,//g")
  # shellcheck disable=SC2086 # the numbers, one word each
  set -- $icon
  echo "icon: $1x$2, $(($# - 2)) pixels"
  if [ "$#" -ne $((2 + 64 * 64)) ] || [ "$1" -ne 64 ] || [ "$2" -ne 64 ]; then
    fail "the window has no 64x64 icon"
  else
    shift $((2 + 32 * 64 + 32))
    [ $(($1 >> 24 & 255)) -eq 255 ] || fail "the icon's middle is not opaque"
  fi

  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "window: ${WIDTH}x$HEIGHT at $X,$Y"
  [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] ||
    fail "--window 1600x1000 goes off the 1280x1024 screen"
  [ "$WIDTH" -eq 1280 ] && [ "$HEIGHT" -eq 1000 ] || fail "--window 1600x1000 is not 1280x1000 on this screen"

  "$probe" close "$window"
  wait_gone "$pid" || fail "closing the window did not end the show"
  wait $pid
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code: $(cat "$out")"
  [ $failures -eq 0 ] && echo ok
  exit $((failures != 0))
}
in_xserver 1280x1024 identity
