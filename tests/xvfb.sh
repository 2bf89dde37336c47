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
  exec xvfb-run -a -s "-screen 0 ${size}x24" "$@"
}
