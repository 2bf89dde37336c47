#!/bin/bash
# The real show under Xvfb stopped by signals: SIGTERM and SIGHUP (a closed terminal)
# during the menu, SIGINT during the first scene, SIGTERM in the page of text and SIGHUP
# while F12 writes its pictures each end it in order within a second, exiting with 128 +
# the signal as its own exit code (not killed by the signal) and writing nothing on its
# standard output. Its X server going away (alone, or right after SIGTERM, as in a
# logout) ends it within a second too.
# Usage: signal_smoke.sh SHOW X11PROBE DATADIR
set -u
show=$1 probe=$2 data=$3
lib=$(dirname "$0")/../scripts/lib
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$lib/window.sh"
window_test "$data" perl
out=$(mktemp) err=$(mktemp) status=$(mktemp)
trap 'rm -f "$out" "$err" "$status"; stop_xserver' EXIT
start_xserver 1024x768 || exit 1
fail() { echo "FAIL: $*"; [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; exit 1; }
cd "$data" || exit 1

# start [OPTION...]: starts the show under a parent that tells an exit from a death by a signal (a shell
# reports both as 128 + the signal), and waits for the window and the menu's fade-in.
start() {
  : > "$status"
  STATUS=$status perl -e '
    my $child = fork();
    if ($child == 0) { exec @ARGV or exit 127; }
    open(my $pid_file, ">", "$ENV{STATUS}.pid"); print $pid_file "$child\n"; close($pid_file);
    waitpid($child, 0);
    open(my $out, ">", $ENV{STATUS});
    print $out (($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8)), "\n";
  ' "$show" "$@" > "$out" 2> "$err" &
  parent=$!
  pid=""
  until [ -s "$status.pid" ]; do
    kill -0 "$parent" 2>/dev/null || break
    sleep 0.1
  done
  [ -s "$status.pid" ] && pid=$(cat "$status.pid")
  rm -f "$status.pid"
  [ -n "$pid" ] || fail "the show did not start"
  window=$(find_window "$pid")
  [ -n "$window" ] || fail "no window appeared: $(cat "$out" "$err")"
  wait_menu "$probe" "$window" || fail "no menu on the screen"
}

# Sends the signal and checks how the show ended.
stop_with() {
  local signal=$1 expected=$2 where=$3
  kill -0 "$pid" 2>/dev/null || fail "the show ended before $where: $(cat "$out" "$err")"
  local sent took
  sent=$(date +%s%N)
  kill -s "$signal" "$pid"
  wait_gone "$pid" || fail "SIG$signal during $where did not end the show"
  took=$((($(date +%s%N) - sent) / 1000000))
  [ "$took" -le 1000 ] || fail "SIG$signal during $where took $took ms to end the show"
  wait "$parent"
  local how
  how=$(cat "$status")
  [ "$how" = "exit $expected" ] || fail "SIG$signal during $where: $how, not exit $expected"
  [ ! -s "$out" ] || fail "SIG$signal during $where wrote: $(cat "$out")"
  echo "SIG$signal during $where: $how, within $took ms"
}

start
stop_with TERM 143 "the menu"

start
stop_with HUP 129 "the menu"

start
press "$window" 2
wait_colour "$probe" "$window" "$pid" || fail "no logo after choosing: $(cat "$out" "$err")"
stop_with INT 130 "the logo"

# The page of text comes some 20 s after the choice.
start
press "$window" 2
sleep 24
stop_with TERM 143 "the page of text"

# F12's two pictures are written on the main flow; the signal comes right after the key,
# as the show takes it or writes.
shots=$(mktemp -d)
start --screenshots "$shots"
press "$window" 2
wait_colour "$probe" "$window" "$pid" || fail "no logo after choosing: $(cat "$out" "$err")"
kill -0 "$pid" 2>/dev/null || fail "the show ended before F12"
xdotool key --window "$window" F12
stop_with HUP 129 "F12's writing"
rm -rf "$shots"

# A logout asks the show to quit and ends the X server at once. The show ends within a
# second, as Xlib would end it (exit 1) and saying so, or by the signal when its orderly
# end came first; never by waiting on the server that is gone (SDL's wait for its window
# to go could spin a core for ever). Each case on a server of its own.
lose_display() {
  local where=$1 signal=${2:-} sent took how
  start_xserver 1024x768 || exit 1
  start
  sent=$(date +%s%N)
  [ -n "$signal" ] && kill -s "$signal" "$pid"
  stop_xserver
  wait_gone "$pid" || fail "the show did not end when its X server went away $where"
  took=$((($(date +%s%N) - sent) / 1000000))
  [ "$took" -le 1000 ] || fail "the X server gone $where: the show took $took ms to end"
  wait "$parent"
  how=$(cat "$status")
  if [ "$how" = "exit 1" ]; then
    grep -q "^lumbo: the X server went away (DISPLAY=$DISPLAY)$" "$err" ||
      fail "the X server gone $where: exit 1 without the show's line: $(cat "$err")"
  elif [ -z "$signal" ] || [ "$how" != "exit $((128 + $(kill -l "$signal")))" ]; then
    fail "the X server gone $where: $how"
  fi
  echo "the X server gone $where: $how, within $took ms"
}
stop_xserver
lose_display "in the menu"
lose_display "right after SIGTERM" TERM
echo "ok"
