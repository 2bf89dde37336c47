#!/bin/bash
# Runs a show in a real window under its own Xvfb and checks it as a user would: the menu
# fades in, "2" starts the show, graphics appear, closing the window ends it with exit
# code 0. Any program that opens the show's window will do (the installed show, or
# lumbo.exe under Wine), started from any folder.
#
#   window-check.sh [--quiet | --missing LINE | --screenshot FOLDER] PROBE DIR COMMAND [ARG]...
#
# PROBE is the tests' x11probe; DIR the folder the command starts in. With --quiet the
# show must also write nothing on stderr (no data file was missed). With --missing the
# show must instead end right after "2", with exit code 0 (the sound kit's own message for
# a missing module) and LINE alone on stderr. With --screenshot, F12 during the show must
# write its two PNG files into FOLDER.
set -u
quiet=0
missing=""
shots=""
[ "${1:-}" = --quiet ] && { quiet=1; shift; }
[ "${1:-}" = --missing ] && { missing=$2; shift 2; }
[ "${1:-}" = --screenshot ] && { shots=$2; shift 2; }
probe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") dir=$2
shift 2
lib=$(dirname "$0")/lib
# shellcheck source=SCRIPTDIR/lib/window.sh
. "$lib/window.sh"
for tool in Xvfb xauth xprop xdotool; do
  command -v $tool >/dev/null || { echo "window-check: $tool is not installed"; exit 1; }
done
# The screenshots in the folder of --screenshot.
count_shots() {
  local files=("$shots"/screenshot-*.png)
  if [ -e "${files[0]}" ]; then echo "${#files[@]}"; else echo 0; fi
}
check() {
  set -u
  local pid window menu grey colour frame code f
  err=$(mktemp)
  trap 'rm -f "$err"' EXIT
  fail() { echo "FAIL: $*"; echo "stderr:"; cat "$err"; kill "$pid" 2>/dev/null; exit 1; }
  cd "$dir" || exit 1
  "$@" > /dev/null 2> "$err" &
  pid=$!
  window=$(find_window "$pid" .)
  [ -n "$window" ] || fail "no window appeared"
  if ! wait_menu "$probe" "$window"; then
    menu=$("$probe" colours "$window")
    grey=$(echo "$menu" | sed -E "s/.*grey=([0-9]+).*/\1/")
    colour=$(echo "$menu" | sed -E "s/.*colour=([0-9]+).*/\1/")
    [ "$grey" -gt 500 ] || fail "no menu text on the screen"
    fail "colour on the text screen"
  fi
  menu=$("$probe" colours "$window")
  echo "menu: $menu"
  press "$window" 2
  if [ -n "$missing" ]; then
    wait_gone "$pid" || fail "the show went on without its data"
    wait "$pid"
    code=$?
    [ "$code" -eq 0 ] || fail "exit code $code"
    [ "$(cat "$err")" = "$missing" ] || fail "not the line: $missing"
    echo "ok"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || fail "the show ended early"
  wait_colour "$probe" "$window" "$pid" || fail "no graphics after choosing"
  frame=$("$probe" colours "$window")
  echo "show: $frame"
  if [ -n "$shots" ]; then
    press "$window" F12
    # Both files written, waited for while the show runs.
    local start=$SECONDS
    while [ "$(count_shots)" -lt 2 ] && kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt 90 ]; do
      sleep 0.1
    done
    for f in "$shots"/screenshot-*.png; do
      [ "$(head -c 4 "$f" | od -An -c | tr -d " ")" = "211PNG" ] || fail "F12 wrote no PNG files into $shots"
    done
    [ "$(count_shots)" -eq 2 ] || fail "F12 wrote no pair of PNG files into $shots"
  fi
  "$probe" close "$window"
  wait_gone "$pid" || fail "closing the window did not end the show"
  wait "$pid"
  code=$?
  [ "$code" -eq 0 ] || fail "exit code $code"
  [ "$quiet" -eq 0 ] || [ ! -s "$err" ] || fail "the show wrote on stderr"
  echo "ok"
}
in_xserver 1024x768 check "$@"
