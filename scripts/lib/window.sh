#!/bin/bash
# Sourced by the window tests and checks (with xserver.sh, which it sources): waiting for the show's window
# and its pictures by what happens on the screen, not by a time that a busy machine may
# overrun.

# shellcheck source=SCRIPTDIR/xserver.sh
. "$(dirname "${BASH_SOURCE[0]}")/xserver.sh"

# require_tools TOOL...: the test is skipped (exit 77, CTest's skip code) unless each is installed.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool not installed"; exit 77; }
  done
}

# window_test DATADIR [TOOL...]: a window test's start: skipped without the X server's
# tools or the TOOLs, failed without the show's data.
window_test() {
  local data=$1
  shift
  require_tools Xvfb xauth xprop xdotool "$@"
  [ -f "$data/data.dat" ] || { echo "no data directory at $data"; exit 1; }
}

# The longest any wait below lasts: only a guard against a hang, far above what a loaded
# two-core machine takes, so that a hang fails with its own message.
window_wait_limit=90

# find_window PID [TITLE_REGEX]: the id of the visible window titled so (default the show's,
# "Lumbo"; it opens hidden until its drawing path is chosen), waited for while PID lives.
# Empty when PID ended first.
find_window() {
  local pid=$1 title=${2:-^Lumbo$} window="" start=$SECONDS
  while [ $((SECONDS - start)) -lt "$window_wait_limit" ]; do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "$window"
}

# wait_steady PROBE WINDOW: returns once two shots of the window 0.3 s apart are the same
# (a fade-in or a scene change is over). Fails if none is.
wait_steady() {
  local probe=$1 window=$2 dir start=$SECONDS
  dir=$(mktemp -d "${TMPDIR:-/tmp}/show-steady.XXXXXX") || return 1
  "$probe" shot "$window" "$dir/a.ppm" >/dev/null 2>&1
  while [ $((SECONDS - start)) -lt "$window_wait_limit" ]; do
    sleep 0.3
    "$probe" shot "$window" "$dir/b.ppm" >/dev/null 2>&1 || break
    if cmp -s "$dir/a.ppm" "$dir/b.ppm"; then
      rm -rf "$dir"
      return 0
    fi
    mv "$dir/b.ppm" "$dir/a.ppm"
  done
  rm -rf "$dir"
  return 1
}

# wait_menu PROBE WINDOW: the menu is up and faded in: text on the screen, no colour, and
# the picture no longer changing.
wait_menu() {
  local probe=$1 window=$2 start=$SECONDS colours grey colour
  while [ $((SECONDS - start)) -lt "$window_wait_limit" ]; do
    wait_steady "$probe" "$window" || return 1
    colours=$("$probe" colours "$window") || return 1
    grey=$(echo "$colours" | sed -E 's/.*grey=([0-9]+).*/\1/')
    colour=$(echo "$colours" | sed -E 's/.*colour=([0-9]+).*/\1/')
    [ "$grey" -gt 500 ] && [ "$colour" -lt 50 ] && return 0
    sleep 0.2
  done
  return 1
}

# wait_colour PROBE WINDOW PID: waits, while PID lives, until graphics are drawn (more than
# 1000 coloured pixels); fails if the show ended first.
wait_colour() {
  local probe=$1 window=$2 pid=$3 start=$SECONDS colour
  while [ $((SECONDS - start)) -lt "$window_wait_limit" ]; do
    kill -0 "$pid" 2>/dev/null || return 1
    colour=$("$probe" colours "$window" 2>/dev/null | sed -E 's/.*colour=([0-9]+).*/\1/')
    [ "${colour:-0}" -gt 1000 ] && return 0
    sleep 0.2
  done
  return 1
}

# press WINDOW KEY: the key held a moment, as a person presses it, into the window given
# the focus. Both through the server's keyboard (XTEST), as a real key: a release sent to
# a window by name goes astray once the window has gone (the show's window leaves the screen
# for its message box at a key), and the server would hold the key down for the next show.
press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  xdotool keydown "$2"
  sleep 0.2
  xdotool keyup "$2"
}

# wait_gone PID: waits for the process to end (up to the limit); says whether it did.
wait_gone() {
  local start=$SECONDS
  while kill -0 "$1" 2>/dev/null; do
    [ $((SECONDS - start)) -lt "$window_wait_limit" ] || return 1
    sleep 0.1
  done
}
