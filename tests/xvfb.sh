# Sourced by the window tests and checks: their one way of getting an X server.

# require_tools TOOL...: the test is skipped (exit 77, CTest's skip code) unless each is installed.
require_tools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool not installed"; exit 77; }
  done
}

# in_xvfb WxH COMMAND...: replaces this shell by COMMAND, with DISPLAY set to a fresh X
# server of that screen size (24-bit), which goes when COMMAND ends.
in_xvfb() {
  local size=$1
  shift
  # xvfb-run is a POSIX shell script, which drops exported functions: the checks run under
  # it source this file again by this name.
  export SHOW_XVFB_HELPERS
  SHOW_XVFB_HELPERS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xvfb.sh
  exec xvfb-run -a -s "-screen 0 ${size}x24" "$@"
}

# find_window: the id of the show's window once it is shown (it opens hidden until its
# drawing path is chosen), or empty after 30 s.
find_window() {
  local window i
  for i in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "^the show$" 2>/dev/null | head -1)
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
