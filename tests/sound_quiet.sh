#!/bin/bash
# A start with no sound server and, where the machine has none, no sound card: the show's
# own line is the only one on stderr, none of the sound libraries' search for a device.
# Usage: sound_quiet.sh SHOW X11PROBE DATADIR
set -u
show=$1 probe=$2 data=$3
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$(dirname "$0")/../scripts/lib/window.sh"
window_test "$data"
trap stop_xserver EXIT
start_xserver 1024x768 || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/sound-quiet.XXXXXX")
mkdir -m 700 "$work/run" "$work/home"
mkdir -p "$work/home/.config/pulse"
echo "autospawn = no" > "$work/home/.config/pulse/client.conf"
# A runtime folder with no server in it, and no session bus to find one by.
env -u PULSE_SERVER -u PIPEWIRE_REMOTE -u DBUS_SESSION_BUS_ADDRESS -u SDL_AUDIODRIVER \
  XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  "$show" --data "$data" --window 640x480 > "$work/out" 2> "$work/err" &
pid=$!
window=$(find_window "$pid")
[ -n "$window" ] || { echo "FAIL: no window: $(cat "$work/err")"; kill "$pid"; rm -rf "$work"; exit 1; }
wait_menu "$probe" "$window" || { echo "FAIL: no menu on the screen"; kill "$pid"; rm -rf "$work"; exit 1; }
press "$window" 1
# The choice opens the sound device (or finds none) before the logo's first colours.
wait_colour "$probe" "$window" "$pid" || { echo "FAIL: no logo after choosing: $(cat "$work/err")"; kill "$pid"; rm -rf "$work"; exit 1; }
kill "$pid"
wait "$pid"
echo "stderr:"
sed 's/^/  /' "$work/err"
bad=0
if grep -q "^ALSA lib" "$work/err"; then
  echo "FAIL: ALSA's search reached stderr"
  bad=1
fi
# Silent for want of a device: that line and nothing else.
if grep -q "No sound device could be opened" "$work/err" &&
   [ "$(grep -cv "^lumbo: " "$work/err")" != 1 ]; then
  echo "FAIL: more than the show's line"
  bad=1
fi
rm -rf "$work"
[ "$bad" -eq 0 ] && echo ok
exit "$bad"
