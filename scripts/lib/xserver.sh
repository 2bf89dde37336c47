#!/bin/bash
# The one way the scripts, tests and benches get an X server: a fresh Xvfb that only the
# holder of its cookie may use (no TCP, an auth file of its own). Sourced by bash scripts:
#
#   start_xserver WxH     starts it, exports DISPLAY and XAUTHORITY, sets XSERVER_PID;
#                         the caller's EXIT trap calls stop_xserver
#   stop_xserver          ends it and removes its folder
#   in_xserver WxH CMD... runs CMD (a command or a function of the caller) in a subshell
#                         on a fresh server, then ends the server and exits with CMD's status
#
# Run as a program, for a caller in another language (the browser test):
#
#   scripts/lib/xserver.sh WxH
#
# prints "DISPLAY=:N" and "XAUTHORITY=PATH", one a line, once the server takes
# connections, and keeps it until its standard input closes or it is sent SIGTERM.

# shellcheck source=SCRIPTDIR/program.sh
. "$(dirname "${BASH_SOURCE[0]}")/program.sh"

# start_xserver WxH: the server picks a free display number itself (-displayfd), rather
# than trusting a check made before it starts, so any number of these run side by side.
# Its number is read from a pipe: the read ends when the server is ready or has died,
# however long a busy machine takes to start it.
start_xserver() {
  local size=$1 cookie number
  XSERVER_DIR=$(mktemp -d "${TMPDIR:-/tmp}/show-xserver.XXXXXX") || return 1
  export XAUTHORITY=$XSERVER_DIR/auth
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie in its file, whatever display it is filed under; the
  # clients look theirs up by the display number, added once it is known.
  : > "$XAUTHORITY"
  chmod 600 "$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
  mkfifo "$XSERVER_DIR/display"
  # The server gets neither the pipe's read end nor the caller's other descriptors.
  # -noreset: by default the server resets each time its last client leaves, and a client
  # that connects during the reset is dropped ("unable to open display"); the scripts' own
  # short-lived clients (xprop, xdotool) leave last all the time, and on a busy machine a
  # show starting then found no display.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -auth "$XAUTHORITY" -nolisten tcp -noreset \
    3>"$XSERVER_DIR/display" 2>"$XSERVER_DIR/log" </dev/null &
  XSERVER_PID=$!
  read -r number < "$XSERVER_DIR/display"
  case $number in
    '' | *[!0-9]*)
      echo "Xvfb did not start:"
      cat "$XSERVER_DIR/log"
      stop_xserver
      return 1 ;;
  esac
  export DISPLAY=:$number
  if ! xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"; then
    echo "xauth could not file the cookie for $DISPLAY"
    stop_xserver
    return 1
  fi
  # Ready once a client with the cookie is answered.
  local start=$SECONDS
  until xprop -root -display "$DISPLAY" >/dev/null 2>&1; do
    if ! kill -0 "$XSERVER_PID" 2>/dev/null || [ $((SECONDS - start)) -ge 90 ]; then
      echo "Xvfb on $DISPLAY did not answer:"
      cat "$XSERVER_DIR/log"
      stop_xserver
      return 1
    fi
    sleep 0.05
  done
}

stop_xserver() {
  if [ -n "${XSERVER_PID:-}" ]; then
    kill "$XSERVER_PID" 2>/dev/null
    wait "$XSERVER_PID" 2>/dev/null
    XSERVER_PID=""
  fi
  [ -n "${XSERVER_DIR:-}" ] && rm -rf "$XSERVER_DIR"
  XSERVER_DIR=""
}

# in_xserver WxH COMMAND...: COMMAND runs in a subshell, whose own traps (a scratch
# folder removed on EXIT) leave the server's clean-up alone.
in_xserver() {
  local size=$1 status
  shift
  end_with_signals stop_xserver
  start_xserver "$size" || exit 1
  ("$@")
  status=$?
  exit "$status"
}

# start_window_manager: openbox on the current display, once it manages the screen (it
# has set the root window's _NET_SUPPORTING_WM_CHECK); sets WM_PID.
start_window_manager() {
  openbox >/dev/null 2>&1 </dev/null &
  WM_PID=$!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    kill -0 "$WM_PID" 2>/dev/null || { echo "openbox ended before it managed the screen"; return 1; }
    sleep 0.05
  done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  [ $# -eq 1 ] || { echo "usage: xserver.sh WxH" >&2; exit 2; }
  end_with_signals stop_xserver
  start_xserver "$1" >&2 || exit 1
  echo "DISPLAY=$DISPLAY"
  echo "XAUTHORITY=$XAUTHORITY"
  hold_until_input_closes
fi
