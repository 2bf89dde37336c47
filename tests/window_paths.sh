#!/bin/bash
# The two ways the window is drawn show the same picture: the show's own CPU presentation
# (chosen on a software rasterizer) and the GPU renderer's two passes (forced by
# SDL_RENDER_DRIVER=opengl) differ by at most 3/255 per channel, in the text-mode menu and
# in the graphics-mode viewer, in a 960x720 window and full screen (1280x1024, with bars).
# Usage: window_paths.sh SHOW X11PROBE DATADIR
set -u
show=$1 probe=$2 data=$3
lib=$(dirname "$0")/../scripts/lib
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$lib/window.sh"
window_test "$data" openbox

paths() {
  local pid="" path window look result worst
  shots=$(mktemp -d)
  trap 'rm -rf "$shots"' EXIT
  fail() { echo "FAIL: $*"; kill "$pid" "$WM_PID" 2>/dev/null; exit 1; }
  start_window_manager || exit 1
  cd "$data" || exit 1
  size() { "$probe" extent "$window" | sed -E "s/size=([0-9]+x[0-9]+).*/\1/"; }
  wait_size() {
    for _ in $(seq 50); do [ "$(size)" = "$1" ] && break; sleep 0.2; done
    [ "$(size)" = "$1" ] || fail "$path: the window did not become $1"
    wait_steady "$probe" "$window" || fail "$path: the picture at $1 does not settle"
  }
  for path in cpu gpu; do
    if [ $path = gpu ]; then export SDL_RENDER_DRIVER=opengl; else unset SDL_RENDER_DRIVER; fi
    "$show" > "$shots/$path.out" 2>&1 &
    pid=$!
    window=$(find_window "$pid")
    [ -n "$window" ] || fail "$path: no window appeared: $(cat "$shots/$path.out")"
    wait_menu "$probe" "$window" || fail "$path: no menu on the screen"
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    wait_size 960x720
    "$probe" shot "$window" "$shots/$path.menu-window.ppm" >/dev/null
    xdotool key --window "$window" F11; wait_size 1280x1024
    "$probe" shot "$window" "$shots/$path.menu-full.ppm" >/dev/null
    press "$window" 2
    wait_viewer "$path"
    "$probe" shot "$window" "$shots/$path.viewer-full.ppm" >/dev/null
    xdotool key --window "$window" F11; wait_size 960x720
    "$probe" shot "$window" "$shots/$path.viewer-window.ppm" >/dev/null
    "$probe" close "$window"
    wait "$pid" || fail "$path: exit code $?"
  done
  for look in menu-window menu-full viewer-window viewer-full; do
    result=$("$probe" compare "$shots/cpu.$look.ppm" "$shots/gpu.$look.ppm") || fail "$look: $result"
    echo "$look: $result"
    worst=$(echo "$result" | sed -E "s/.*max=([0-9]+).*/\1/")
    [ "$worst" -le 3 ] || fail "$look: the two paths differ by $worst/255"
  done
  kill "$WM_PID" 2>/dev/null
  echo "ok"
}
# wait_viewer PATH: the viewer, a still picture, comes about 21 s after the choice on the
# show's clock, which is the wall clock however busy the machine; then its picture drawn.
wait_viewer() {
  sleep 25
  kill -0 "$pid" 2>/dev/null || fail "$1: the show ended early: $(cat "$shots/$1.out")"
  wait_steady "$probe" "$window" || fail "$1: the viewer's picture does not settle"
}
in_xserver 1280x1024 paths
