# Sourced by the window tests and checks: their one way of getting an X server.

# require_tools TOOL...: the test is skipped (exit 77, CTest's skip code) unless each is installed.
require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool not installed"; exit 77; }
  done
}

# in_xvfb WxH COMMAND...: runs COMMAND with DISPLAY set to a fresh X server of that screen
# size (24-bit) that only COMMAND's cookie may use, then ends the server and exits with
# COMMAND's status. The server picks a free display number itself (-displayfd) rather than
# trusting a check made before it starts, so any number of these run side by side.
in_xvfb() {
  local size=$1
  shift
  # The checks run under it are new shells: they source this file again by this name.
  export SHOW_XVFB_HELPERS
  SHOW_XVFB_HELPERS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xvfb.sh
  local dir cookie number="" server i
  dir=$(mktemp -d "${TMPDIR:-/tmp}/show-xvfb.XXXXXX") || exit 1
  export XAUTHORITY=$dir/auth
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie in its file, whatever display it is filed under; the
  # clients look theirs up by the display number, added once it is known.
  : > "$XAUTHORITY"
  xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -auth "$XAUTHORITY" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
  server=$!
  trap "kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf '$dir'" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  # The number is written once the server takes connections.
  for i in $(seq 300); do
    number=$(sed -n '1{/^[0-9][0-9]*$/p}' "$dir/display")
    [ -n "$number" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$number" ]; then
    echo "Xvfb did not start:"
    cat "$dir/log"
    exit 1
  fi
  export DISPLAY=:$number
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
  "$@"
  exit
}

# find_window: the id of the show's window once it is shown (it opens hidden until its
# drawing path is chosen), or empty after 30 s.
find_window() {
  local window i
  for i in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "^Lumbo$" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  echo "$window"
}

# wait_gone PID: waits up to 5 s for the process to end.
wait_gone() {
  local i
  for i in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
}
