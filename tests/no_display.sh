#!/bin/bash
# Without a display the show refuses at once with one line on stderr and exit code 1,
# instead of running unseen on SDL's offscreen driver; a driver asked for by
# SDL_VIDEODRIVER is still used.
# Usage: no_display.sh SHOW DATADIR
set -u
show=$1 data=$2
cd "$data" || exit 1
fail() { echo "FAIL: $*"; exit 1; }
out=$(mktemp) err=$(mktemp) private=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$private"' EXIT

# run SECONDS ENV... : the show's exit code (124 when it was still running). The refusals
# come at once; their limit only keeps a hang from passing as one.
run() {
  local seconds=$1; shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" timeout "$seconds" "$show" >"$out" 2>"$err" </dev/null
}

run 30; code=$?
echo "no display: exit $code, stderr: $(cat "$err")"
[ $code -eq 1 ] || fail "exit code $code, not 1"
[ "$(wc -l < "$err")" -eq 1 ] || fail "stderr is not one line"
grep -q "DISPLAY" "$err" || fail "the line does not name the cause"
[ -s "$out" ] && fail "something on stdout: $(cat "$out")"

# A display named but not there: the same refusal, naming it. The display is a socket path
# in this test's own folder: a display number (":93") is shared with every X server on the
# machine, by its socket, its abstract socket and its TCP port, and other tests start them.
display=$private/X0
run 30 DISPLAY="$display" XDG_RUNTIME_DIR=/nonexistent; code=$?
echo "unreachable display: exit $code, last line: $(tail -1 "$err")"
[ $code -eq 1 ] || fail "exit code $code with an unreachable display"
tail -1 "$err" | grep -qF "DISPLAY=$display" || fail "the line does not name the display"

# Asked for: the offscreen driver runs the show (here it waits at the menu until stopped).
run 3 SDL_VIDEODRIVER=offscreen; code=$?
echo "SDL_VIDEODRIVER=offscreen: exit $code"
[ $code -eq 124 ] || fail "the show did not run on the driver asked for (exit $code: $(cat "$err"))"
echo ok
