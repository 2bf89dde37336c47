#!/bin/bash
# A failure as a desktop user meets it: the installed show started by its launcher's Exec
# line, from a folder whose data.dat is damaged, on an X server of its own. "2" at the menu
# starts the show, which fails reading the pictures; the message box is found with xdotool,
# its text read from the X requests that drew it (through xtrace), it is closed with
# Return, and the exit code is the run-time error's. Then the same run without the
# launcher's option, its output in a file, ends at once with no box. The box carries the
# show's window class and icon, the show's own window is gone from the screen while it is
# up, and SIGTERM, SIGINT and SIGHUP each end the show within a second while it waits.
#
#   scripts/error-box-check.sh DESKTOP_FILE BIN_DIR DATA_DIR X11PROBE
#
# X11PROBE is the tests' x11probe, which tells when the menu has faded in.
set -u
desktop=$1 bin=$2 data=$3 probe=$4
# shellcheck source=SCRIPTDIR/lib/window.sh
. "$(dirname "$0")/lib/window.sh"
for tool in Xvfb xauth xdotool xprop xwininfo xtrace; do
  command -v "$tool" > /dev/null || { echo "$tool is missing (scripts/install-deps.sh --packaging)"; exit 1; }
done
work=$(mktemp -d)
cleanup() {
  jobs -p | xargs -r kill 2>/dev/null
  stop_xserver
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$work/here"
cp "$data/data.dat" "$data/introtxt.txt" "$data/lumbo(c).s3m" "$work/here/"
truncate -s 2000 "$work/here/data.dat"

start_xserver 1024x768 || exit 1

# The launcher's command, its field codes left out, with the installed programs first on PATH.
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1)
read -r -a command <<< "${exec_line//%[fFuUdDnNickvm]/}"
echo "Exec: ${command[*]}"

# The visible top-level windows titled Lumbo, of the given _NET_WM_WINDOW_TYPE.
windows_of_type() {
  local window
  for window in $(xdotool search --onlyvisible --maxdepth 1 "" 2>/dev/null); do
    [ "$(xdotool getwindowname "$window" 2>/dev/null)" = Lumbo ] &&
      xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "_NET_WM_WINDOW_TYPE_$1" && echo "$window"
  done
}
# wait_for_window TYPE: waited for while the show runs (a busy machine may take long to
# start it); empty if it ended first or after 90 s.
wait_for_window() {
  local window start=$SECONDS
  while kill -0 "$pid" 2>/dev/null && [ $((SECONDS - start)) -lt 90 ]; do
    window=$(windows_of_type "$1" | head -n 1)
    [ -n "$window" ] && { echo "$window"; return; }
    sleep 0.1
  done
}
press_2() {
  window=$(wait_for_window NORMAL)
  [ -n "$window" ] || fail "no show window: $(cat "$work/err")"
  show_window=$window
  # The menu faded in (a key pressed before is not seen): text on the screen and steady,
  # not merely a window still black, which a busy machine keeps black for a while.
  wait_menu "$probe" "$window" || fail "no menu on the screen: $("$probe" colours "$window")"
  press "$window" 2
}

# The launcher's way, each X request logged, the server's cookie copied for the logging
# display; -e keeps the shared-memory extensions, which xtrace cannot follow, out of the
# show's way.
for fake in $(seq 100 199); do [ -e "/tmp/.X11-unix/X$fake" ] || break; done
# xtrace may end as soon as the show's connection closes, with its own exit code: the
# show's is written down by a shell between the two.
(cd "$work/here" && PATH="$bin:$PATH" exec xtrace -c -f "$XAUTHORITY" -F "$XAUTHORITY" -e -d "$DISPLAY" -D ":$fake" -o "$work/xtrace.log" -- \
  sh -c '"$@"; echo $? > "$0"' "$work/code" "${command[@]}") > "$work/out" 2> "$work/err" &
pid=$!
press_2
box=$(wait_for_window DIALOG)
[ -n "$box" ] || fail "no message box: $(cat "$work/out" "$work/err")"
kill -0 $pid 2>/dev/null || fail "the show ended with its box still up"
# The box's lines: the text it drew, one PolyText8 a character, left to right on each row;
# a row is taken from its first drawing only. Read until its button's is there: the box
# is drawn as fast as a busy machine lets it.
box_lines() {
  drawable=$(printf '0x%08x' "$box")
  awk -v drawable="$drawable" '
    index($0, "PolyText8 drawable=" drawable " ") && match($0, /x=[0-9]+ y=[0-9]+ texts=\{delta=0 s=\x27.*\x27\};/) {
      split(substr($0, RSTART, RLENGTH), part, /[= ]/)
      x = part[2] + 0; y = part[4] + 0
      text = substr($0, RSTART, RLENGTH); sub(/^.* s=\x27/, "", text); sub(/\x27\};$/, "", text)
      if (y in last && x <= last[y]) done[y] = 1
      if (!(y in done)) { line[y] = line[y] text; last[y] = x }
    }
    END { for (y in line) print y "\t" line[y] }' "$work/xtrace.log" | sort -n | cut -f2 > "$work/box"
}
start=$SECONDS
until box_lines && grep -qx OK "$work/box"; do
  [ $((SECONDS - start)) -lt 90 ] || break
  sleep 0.3
done
echo "the box says:"
sed 's/^/  /' "$work/box"
console=$(grep -v '^$' "$work/out")
note=$(grep '^lumbo: ' "$work/err")
echo "$console" | grep -q '^Runtime error 100 at ' || fail "the console line is not run-time error 100: $console"
echo "$note" | grep -q -F "lumbo: data.dat: shorter than it should be (damaged) (looked in: $work/here)" ||
  fail "the note does not name data.dat and the folder: $note"
# The console line, the note, a line of advice for a damaged file, and the box's one button.
advice="What to do: the file named is damaged or unreadable; reinstall the show (its package, or cmake --install) to get it whole."
[ "$(grep -v '^$' "$work/box")" = "$(printf '%s\n%s\n%s\nOK' "$console" "$note" "$advice")" ] ||
  fail "the box does not say the console line, the note and the advice"
# The box is the show's to the desktop: its class and icon; the show's frozen window is gone.
show_class=$(xprop -id "$show_window" WM_CLASS 2>/dev/null)
box_class=$(xprop -id "$box" WM_CLASS 2>/dev/null)
echo "the show's $show_class; the box's $box_class"
[ -n "$show_class" ] && [ "${box_class#*=}" = "${show_class#*=}" ] || fail "the box has not the show's class"
xprop -id "$box" _NET_WM_ICON 2>/dev/null | grep -q "Icon (" || fail "the box has no icon"
xwininfo -id "$show_window" 2>/dev/null | grep -q "Map State: IsViewable" && fail "the show's window stays on screen behind the box"
# The show's window has gone, and with no window manager here nothing gives the box the
# focus a desktop would: given it, as a person's click would, so that Return reaches it.
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key --window "$box" Return
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "closing the box did not end the show"
wait $pid
for _ in $(seq 50); do [ -s "$work/code" ] && break; sleep 0.1; done
code=$(cat "$work/code" 2>/dev/null)
[ "$code" = 100 ] || fail "exit code ${code:-unknown}, not the run-time error's 100"

# A stop signal while the box waits ends the show in order within a second, with the
# failure's exit code; the box goes with it.
for signal in TERM INT HUP; do
  (cd "$work/here" && PATH="$bin:$PATH" exec "${command[@]}") > "$work/out" 2> "$work/err" &
  pid=$!
  press_2
  box=$(wait_for_window DIALOG)
  [ -n "$box" ] || fail "SIG$signal: no message box: $(cat "$work/err") (the screen: $("$probe" colours "$show_window" 2>&1))"
  sleep 1
  kill -s "$signal" $pid
  for _ in $(seq 10); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && fail "SIG$signal with the box up did not end the show within a second"
  wait $pid
  code=$?
  [ $code -eq 100 ] || fail "SIG$signal with the box up: exit code $code, not the failure's 100"
  for _ in $(seq 10); do [ -z "$(windows_of_type DIALOG)" ] && break; sleep 0.1; done
  [ -z "$(windows_of_type DIALOG)" ] || fail "SIG$signal: the box stays up after the show ended"
  echo "SIG$signal with the box up: ended, exit code $code"
done

# Without the launcher's option: no box, and the show does not wait for one.
(cd "$work/here" && exec "$bin/lumbo") > "$work/out" 2> "$work/err" &
pid=$!
press_2
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "without --error-box the show did not end within 10 s"
wait $pid
code=$?
[ $code -eq 100 ] || fail "without --error-box: exit code $code"
[ -z "$(windows_of_type DIALOG)" ] || fail "without --error-box a box is up"
echo ok
