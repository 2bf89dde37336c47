#!/bin/bash
# The window's options on both ways it is drawn: with --scale stretch --scanlines=30 and
# --window 1000x700 the CPU presentation and the GPU renderer's path (forced by
# SDL_RENDER_DRIVER=opengl) show the same picture, which is not the default one; F12
# writes its two files on both paths, and --vsync shows the same; F12's default folder;
# --fullscreen starts on the whole screen.
# Usage: window_looks.sh SHOW X11PROBE DATADIR
set -u
show=$1 probe=$2 data=$3
lib=$(dirname "$0")/../scripts/lib
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$lib/window.sh"
window_test "$data" openbox
looks() {
  set -u
  shots=$(mktemp -d)
  trap 'rm -rf "$shots"' EXIT
  pid=""
  fail() { echo "FAIL: $*"; kill "$pid" "$WM_PID" 2>/dev/null; exit 1; }
  start_window_manager || exit 1
  cd "$data" || exit 1
  # wait_line FILE PID: F12's line on the show's output, waited for while the show runs.
  wait_line() {
    local start=$SECONDS
    until grep -q "^lumbo: screenshot " "$1"; do
      kill -0 "$2" 2>/dev/null && [ $((SECONDS - start)) -lt 90 ] || break
      sleep 0.1
    done
  }
  size() { "$probe" extent "$window" | sed -E "s/size=([0-9]+x[0-9]+).*/\1/"; }
  run() {  # NAME PATH OPTION...
    name=$1 path=$2
    shift 2
    if [ "$path" = gpu ]; then export SDL_RENDER_DRIVER=opengl; else unset SDL_RENDER_DRIVER; fi
    mkdir -p "$shots/$name"
    "$show" --window 1000x700 --screenshots "$shots/$name" "$@" > "$shots/$name.out" 2>&1 &
    pid=$!
    window=$(find_window "$pid")
    [ -n "$window" ] || fail "$name: no window appeared: $(cat "$shots/$name.out")"
    for _ in $(seq 50); do [ "$(size)" = 1000x700 ] && break; sleep 0.2; done
    [ "$(size)" = 1000x700 ] || fail "$name: the window is $(size), not 1000x700"
    wait_menu "$probe" "$window" || fail "$name: no menu on the screen"
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    "$probe" shot "$window" "$shots/$name.ppm" >/dev/null
    xdotool key --window "$window" F12
    wait_line "$shots/$name.out" "$pid"
    compgen -G "$shots/$name/*-raw.png" >/dev/null || fail "$name: no raw screenshot: $(cat "$shots/$name.out")"
    [ "$(ls "$shots/$name" | wc -l)" -eq 2 ] || fail "$name: not two screenshot files: $(ls "$shots/$name")"
    grep -q "^lumbo: screenshot " "$shots/$name.out" || fail "$name: no line names the screenshot"
    "$probe" close "$window"
    wait $pid || fail "$name: exit code $?"
  }
  run cpu-look cpu --scale stretch --scanlines=30
  run gpu-look gpu --scale stretch --scanlines=30
  run cpu-plain cpu
  # --vsync on a software rasterizer takes the renderer that can wait for the display.
  run vsync-look cpu --scale stretch --scanlines=30 --vsync
  result=$("$probe" compare "$shots/cpu-look.ppm" "$shots/gpu-look.ppm") || fail "paths: $result"
  echo "cpu and gpu: $result"
  worst=$(echo "$result" | sed -E "s/.*max=([0-9]+).*/\1/")
  [ "$worst" -le 3 ] || fail "the two paths differ by $worst/255"
  result=$("$probe" compare "$shots/cpu-look.ppm" "$shots/vsync-look.ppm") || fail "vsync: $result"
  echo "without and with vsync: $result"
  worst=$(echo "$result" | sed -E "s/.*max=([0-9]+).*/\1/")
  [ "$worst" -le 3 ] || fail "--vsync changes the picture by $worst/255"
  result=$("$probe" compare "$shots/cpu-look.ppm" "$shots/cpu-plain.ppm") || fail "plain: $result"
  echo "look and plain: $result"
  worst=$(echo "$result" | sed -E "s/.*max=([0-9]+).*/\1/")
  [ "$worst" -gt 40 ] || fail "the options did not change the picture ($worst/255)"
  # Without --screenshots: the pictures folder of user-dirs.dirs, else the home folder, as
  # xdg-user-dir answers; never the folder the show was started in (a checkout, for the
  # run command of the README) nor the data folder it moves into.
  default_shot() {  # EXPECTED-FOLDER
    "$show" --data "$data" > "$shots/default.out" 2>&1 &
    pid=$!
    window=$(find_window "$pid")
    [ -n "$window" ] || fail "default folder: no window appeared: $(cat "$shots/default.out")"
    wait_menu "$probe" "$window" || fail "default folder: no menu on the screen"
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    xdotool key --window "$window" F12
    wait_line "$shots/default.out" "$pid"
    "$probe" close "$window"
    wait $pid || fail "default folder: exit code $?"
    local files=("$1"/screenshot-*png)
    [ -e "${files[0]}" ] && [ "${#files[@]}" -eq 2 ] || fail "no screenshot in $1: $(cat "$shots/default.out")"
  }
  mkdir -p "$shots/home/.config" "$shots/home/Pictures" "$shots/start"
  printf "XDG_PICTURES_DIR=\"\$HOME/Pictures\"\n" > "$shots/home/.config/user-dirs.dirs"
  cd "$shots/start" || exit 1
  HOME="$shots/home" XDG_CONFIG_HOME='' default_shot "$shots/home/Pictures"
  rm -rf "$shots/home/Pictures" "$shots/home/.config/user-dirs.dirs"
  HOME="$shots/home" XDG_CONFIG_HOME='' default_shot "$shots/home"
  [ -z "$(ls "$shots/start")" ] || fail "a screenshot in the folder the show was started in: $(ls "$shots/start")"
  cd "$data" || exit 1

  # --fullscreen: the first size is the whole screen.
  unset SDL_RENDER_DRIVER
  "$show" --fullscreen > "$shots/full.out" 2>&1 &
  pid=$!
  window=$(find_window "$pid")
  [ -n "$window" ] || fail "fullscreen: no window appeared: $(cat "$shots/full.out")"
  for _ in $(seq 50); do [ "$(size)" = 1280x1024 ] && break; sleep 0.2; done
  [ "$(size)" = 1280x1024 ] || fail "--fullscreen: the window is $(size), not 1280x1024"
  "$probe" close "$window"
  wait $pid || fail "fullscreen: exit code $?"
  kill "$WM_PID" 2>/dev/null
  echo "ok"
}
in_xserver 1280x1024 looks
