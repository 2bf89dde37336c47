#!/bin/bash
# The tests' X server on a busy machine answers every client, also one that connects just
# as the last one leaves: the way the window tests use it (short-lived xprop and xdotool
# calls beside a show that is starting). A server that resets when its last client goes
# drops the newcomer now and then ("unable to open display"), which a busy machine makes
# likely: every core is kept busy while the clients come and go.
# Usage: xserver_busy.sh
set -u
lib=$(dirname "$0")/../scripts/lib
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$lib/window.sh"
require_tools Xvfb xauth xprop stress-ng
work=$(mktemp -d)
trap 'kill "$stress" 2>/dev/null; wait "$stress" 2>/dev/null; stop_xserver; rm -rf "$work"' EXIT

start_xserver 640x480 || exit 1
stress-ng --cpu 0 --timeout 120 > /dev/null 2>&1 &
stress=$!
sleep 0.5
# Clients four at a time, again and again: whichever leaves last resets a server that
# resets, and the next ones are already on their way.
rounds=200 lost=0
for _ in $(seq "$rounds"); do
  others=()
  for _ in 1 2 3; do
    xprop -root > /dev/null 2>> "$work/errors" &
    others+=($!)
  done
  xprop -root > /dev/null 2>> "$work/errors" || lost=$((lost + 1))
  for other in "${others[@]}"; do wait "$other" || lost=$((lost + 1)); done
done
echo "$lost of $((4 * rounds)) clients found no display"
[ "$lost" -eq 0 ] || { sort "$work/errors" | uniq -c; exit 1; }
