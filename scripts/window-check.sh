#!/bin/bash
# Runs a show in a real window under its own Xvfb and checks it as a user would: the menu
# fades in, "2" starts the show, graphics appear, closing the window ends it with exit
# code 0. Any program that opens the show's window will do (the installed show, or
# show.exe under Wine), started from any folder.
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
. "$(dirname "$0")/../tests/xvfb.sh"
for tool in Xvfb xauth xdotool; do
  command -v $tool >/dev/null || { echo "window-check: $tool is not installed"; exit 1; }
done
in_xvfb 1024x768 bash -c '
  set -u
  probe=$1 dir=$2 quiet=$3 missing=$4 shots=$5
  shift 5
  err=$(mktemp)
  fail() { echo "FAIL: $*"; echo "stderr:"; cat "$err"; kill $pid 2>/dev/null; exit 1; }
  cd "$dir" || exit 1
  "$@" > /dev/null 2> "$err" &
  pid=$!
  window=""
  for i in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "." 2>/dev/null | head -1)
    [ -n "$window" ] && break
    kill -0 $pid 2>/dev/null || fail "the show ended before a window appeared"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window appeared within 60 s"
  sleep 2   # the fade-in takes 0.91 s
  menu=$("$probe" colours "$window")
  echo "menu: $menu"
  grey=$(echo "$menu" | sed -E "s/.*grey=([0-9]+).*/\1/")
  colour=$(echo "$menu" | sed -E "s/.*colour=([0-9]+).*/\1/")
  [ "$grey" -gt 500 ] || fail "no menu text on the screen"
  [ "$colour" -lt 50 ] || fail "colour on the text screen"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool keydown --window "$window" 2; sleep 0.2; xdotool keyup --window "$window" 2
  if [ -n "$missing" ]; then
    for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill -0 $pid 2>/dev/null && fail "the show went on without its data"
    wait $pid
    code=$?
    [ $code -eq 0 ] || fail "exit code $code"
    [ "$(cat "$err")" = "$missing" ] || fail "not the line: $missing"
    echo "ok"
    exit 0
  fi
  sleep 3
  kill -0 $pid 2>/dev/null || fail "the show ended early"
  frame=$("$probe" colours "$window")
  echo "show: $frame"
  colour=$(echo "$frame" | sed -E "s/.*colour=([0-9]+).*/\1/")
  [ "$colour" -gt 1000 ] || fail "no graphics after choosing"
  if [ -n "$shots" ]; then
    xdotool keydown --window "$window" F12; sleep 0.2; xdotool keyup --window "$window" F12
    for i in $(seq 100); do
      [ "$(ls "$shots" | grep -c "^screenshot-.*\.png$")" -ge 2 ] && break
      sleep 0.1
    done
    for f in "$shots"/screenshot-*.png; do
      [ "$(head -c 4 "$f" | od -An -c | tr -d " ")" = "211PNG" ] || fail "F12 wrote no PNG files into $shots"
    done
    [ "$(ls "$shots" | grep -c "^screenshot-.*\.png$")" -eq 2 ] || fail "F12 wrote no pair of PNG files into $shots"
  fi
  "$probe" close "$window"
  for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "closing the window did not end the show"
  wait $pid
  code=$?
  [ $code -eq 0 ] || fail "exit code $code"
  [ $quiet -eq 0 ] || [ ! -s "$err" ] || fail "the show wrote on stderr"
  rm -f "$err"
  echo "ok"
' window-check "$probe" "$dir" "$quiet" "$missing" "$shots" "$@"
