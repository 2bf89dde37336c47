#!/bin/bash
# The real show under Xvfb on a sound server of its own, heard through the null sink's
# monitor and compared with the song's offline render.
#   idle: the song as heard equals the render (every 100 ms block correlates >= 0.99 after
#         one alignment, no silence over 5 ms the render lacks, the end within one buffer
#         of the start's alignment), and the picture's cut at order 2 is within 20 ms of
#         that order's first row as heard
#   load: the same with every core busy (bounded in time)
#   keys: F8 silences the sound and brings it back in step; --mute starts silent and F8
#         brings in the song where it has got to
#   stop: the server stopped mid-show: the show goes on to its cues and ends in order
#   menu: the menu read for 10 s (the sink suspended meanwhile), then 1: as idle
#   rate: --rate 48000 on the sink's 44100 Hz, which the server resamples: the device kept
#         and the song heard without a silence (the ticks round differently at 48000 Hz,
#         151 frames in 20 s, so it is not compared with the render)
#   stall: the server stopped (SIGSTOP) mid-song, then SIGTERM to the show: it ends in
#         order within a second, its device kept (a stalled server has not gone)
#   viewer: 2 minutes in the viewer with the song looping, then Escape: every pass of the
#         song as heard equals the render
#   f8: a minute muted by F8, then a minute heard again: the song back in step, no gap
# Every case reads the menu for a few seconds first, as a person does, with nothing
# recording yet (a recorder keeps a sink awake); none but stop may say the device went away.
# Usage: sound_path.sh pulseaudio|pipewire CASE SHOW SOUND_PROBE X11PROBE RENDER_WAV DATADIR
# (RENDER_WAV: the song rendered offline, s3m-render's output for DATADIR's song)
set -u
server=$1 case=$2 show=$3 probe=$4 x11probe=$5 render=$6 data=$7
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../scripts/lib/window.sh
. "$here/../scripts/lib/window.sh"
# shellcheck source=SCRIPTDIR/../scripts/lib/soundserver.sh
. "$here/../scripts/lib/soundserver.sh"
require_tools Xvfb xdotool parecord pactl chrt
[ "$case" != load ] || require_tools stress-ng
[ -f "$data/data.dat" ] || { echo "no data directory at $data"; exit 1; }

work=$(mktemp -d /tmp/sound-path.XXXXXX)
pid="" recorder="" load=""
cleanup() {
  [ -n "$load" ] && kill "$load" 2>/dev/null
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  stop_sound_server
  stop_xserver
  wait 2>/dev/null
  [ -n "${SOUND_KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

[ -s "$render" ] || fail "no offline render at $render"
start_xserver 1024x768 || exit 1
start_sound_server "$server" "$work/server" || fail "no $server server"
echo "$server: $(pactl info | grep -E '^Server (Name|Version)' | tr '\n' ' ')"

# start_show [OPTION...]: the show in its window, its id in $window, the menu read for
# $menu_seconds (the fade-in's 1.5 s among them).
menu_seconds=4
start_show() {
  "$show" --data "$data" --window 640x480 "$@" > "$work/show.out" 2>&1 &
  pid=$!
  window=$(find_window "$pid")
  [ -n "$window" ] || fail "no window appeared: $(cat "$work/show.out")"
  sleep "$menu_seconds"
}
# kept_device: the show never said its device went away.
kept_device() {
  ! grep -q "went away" "$work/show.out" || fail "the show gave its device up: $(tr '\n' ' ' < "$work/show.out")"
}
key() { echo "xdotool key$1 --window $window $2"; }
tap() { echo "xdotool keydown --window $window $1; sleep 0.1; xdotool keyup --window $window $1"; }

# end_show: the window closed, the show ends in order with exit code 0.
end_show() {
  "$x11probe" close "$window"
  wait_gone "$pid"
  kill -0 "$pid" 2>/dev/null && fail "the show did not end: $(cat "$work/show.out")"
  wait "$pid"
  local code=$?
  pid=""
  [ $code -eq 0 ] || fail "exit code $code: $(cat "$work/show.out")"
}

# record SECONDS ARGS...: the monitor through parecord (raw, as the server gives it) and
# through the probe (time-stamped, with the window's darkness and the events), both at a
# desktop server's priority, so that a gap is the show's and not the recorder's.
record() {
  local seconds=$1
  shift
  chrt -r 5 parecord --raw --format=s16le --rate=44100 --channels=2 --latency-msec=25 "$work/parecord.raw" \
    2> "$work/parecord.err" &
  recorder=$!
  chrt -r 5 "$probe" record "$work/probe.raw" "$seconds" --window "$window" "$@" > "$work/probe.log" ||
    fail "the probe could not record: $(cat "$work/probe.log")"
  kill -INT "$recorder"
  wait "$recorder" 2>/dev/null
  recorder=""
}
# stamp COMMAND: when the probe started COMMAND, in seconds into its recording (the key
# reaches the show a little later, as xdotool gets going).
stamp() {
  awk -v what="$1" '$1 == "start" { t0 = $2 }
    $1 == "event" { line = $0; sub(/^event [^ ]+ [^ ]+ [^ ]+ /, "", line); if (line == what) at = $2 }
    END { if (at == "" || t0 == "") print -1; else printf "%.4f\n", at - t0 }' "$work/probe.log"
}

# match FILE ARGS...: the probe's comparison with the render; its figures and verdict.
match() {
  local file=$1
  shift
  "$probe" match "$render" "$work/$file" "$@"
}
lag_of() { sed -E 's/.*lag=(-?[0-9]+).*/\1/'; }
# silent_span [FILE] FROM [TO]: "SILENT SOUND", the recording's first silence from FROM
# seconds on (to TO, 60 unless told) and the first sound after it, in seconds (-1: none);
# the probe's recording, whose times are those of its keys, unless FILE is given.
silent_span() {
  local file=probe.raw
  case $1 in *.raw) file=$1; shift ;; esac
  "$probe" silence "$work/$file" "$1" "${2:-60}" | sed -E 's/first_silent=([-0-9.]+) first_sound=([-0-9.]+)/\1 \2/'
}
# within WHAT OFF SILENT ON SOUND: silence came after the press at OFF and the sound after
# the press at ON, each within what the show's design allows: xdotool's own run (the key
# reaches the show by its end), a refresh of the show's loop, which takes the key, the
# block being rendered (muting starts with the next) and one more held by the server.
within() {
  local allowed
  allowed=$(awk '$1 == "event" && !/sleep/ { d = $3 - $2; if (d > worst) worst = d }
    END { printf "%.4f\n", worst + 1 / 70.086 + 2 * 2048 / 44100 }' "$work/probe.log")
  awk -v what="$1" -v a="$2" -v s="$3" -v b="$4" -v t="$5" -v allowed="$allowed" 'BEGIN {
    printf "  %s: silent %.1f ms after the press, sound %.1f ms after the next (allowed %.1f ms)\n",
           what, (s - a) * 1000, (t - b) * 1000, allowed * 1000
    exit (s >= a && s - a <= allowed && t > b && t - b <= allowed) ? 0 : 1 }' ||
    fail "$1 did not silence and bring back the sound in time"
}
# in_step WHAT LAG LAG2: the song came back where it would have been.
in_step() {
  awk -v l="$2" -v m="$3" 'BEGIN { exit (l - m <= 512 && m - l <= 512) ? 0 : 1 }' ||
    fail "$1: the song came back $(($3 - $2)) frames out of step"
}

case $case in
  idle | load | menu)
    [ "$case" = menu ] && menu_seconds=10
    if [ "$case" = load ]; then
      # Every core busy for the whole run and no longer.
      stress-ng --cpu 0 --timeout 60s --quiet &
      load=$!
      sleep 1
    fi
    start_show
    near=()
    if [ "$case" = menu ]; then
      # The key with nothing recording, so that the device opens on a suspended sink; the
      # recording from 2 s on, where the song has got to at most 2 s.
      eval "$(tap 1)"
      sleep 2
      record 19
      near=(--near 1 --reach 1.1)
    else
      record 21 --at 0.5 "$(tap 1)"
    fi
    [ -n "$load" ] && { kill "$load" 2>/dev/null; wait "$load" 2>/dev/null; load=""; }
    end_show
    kept_device
    # Two recorders of the one monitor: a fault in what the sink played shows in both. On a
    # busy two-core machine the probe's own capture once lost a period where parecord's
    # recording of the same sink was whole, so the sink is judged by the better of the two.
    bad=1
    for file in parecord.raw probe.raw; do
      result=$(match "$file" "${near[@]}") && bad=0
      echo "$server $case $file: $result"
    done
    # The picture's cut to black at order 2 against that order's first row as heard.
    order2=$("$probe" order-start "$data/lumbo(c).s3m" 2)
    lag=$(match probe.raw "${near[@]}" | lag_of)
    offset=$(awk -v f="$order2" -v lag="$lag" '
      $1 == "start" { t0 = $2 } $1 == "screen" { when[++n] = $2; state[n] = $3 }
      END {
        heard = t0 + (f + lag) / 44100
        for (i = 2; i <= n; ++i)
          if (state[i] == "dark" && state[i - 1] == "lit" && when[i] > heard - 0.5 && when[i] < heard + 0.5) {
            printf "%.1f\n", (when[i] - heard) * 1000; exit
          }
        print "none"
      }' "$work/probe.log")
    echo "$server $case A/V: the cut reaches the screen ${offset} ms after order 2 is heard (negative: before)"
    [ "$offset" != none ] || fail "no cut to black seen around order 2: $(grep screen "$work/probe.log" | tr '\n' ' ')"
    if [ "$case" = idle ]; then
      awk -v o="$offset" 'BEGIN { exit (o <= 20 && o >= -20) ? 0 : 1 }' || bad=1
    fi
    [ $bad -eq 0 ] || fail "what was heard is not the song in step"
    ;;

  keys)
    # F8 at 4 s of the recording and again at 6 s.
    start_show
    record 9 --at 0.5 "$(tap 1)" --at 4 "$(key down F8)" --at 4.1 "$(key up F8)" \
      --at 6 "$(key down F8) " --at 6.1 "$(key up F8) "
    end_show
    kept_device
    off=$(stamp "$(key down F8)")   # the first press
    on=$(stamp "$(key down F8) ")   # the second, told apart by its blank
    before=$(match probe.raw --to "$off") || fail "before F8: $before"
    lag=$(echo "$before" | lag_of)
    read -r silent sound < <(silent_span "$(awk -v a="$off" 'BEGIN { print a - 0.5 }')")
    after=$(match probe.raw --from "$on" --near "$(awk -v t="$sound" -v l="$lag" 'BEGIN { print t - l / 44100 }')") ||
      fail "after F8 again: $after"
    echo "$server keys: before F8: $before"
    echo "$server keys: after F8 again: $after"
    within "F8" "$off" "$silent" "$on" "$sound"
    in_step "F8 again" "$lag" "$(echo "$after" | lag_of)"

    # --mute: silent from the start; F8 at 4 s brings in the song where it has got to.
    start_show --mute
    record 7 --at 0.5 "$(tap 1)" --at 4 "$(key down F8)" --at 4.1 "$(key up F8)"
    end_show
    kept_device
    chosen=$(stamp "$(tap 1)")
    on=$(stamp "$(key down F8)")
    read -r silent sound < <(silent_span 0)
    after=$(match probe.raw --from "$on" --near "$(awk -v t="$sound" -v c="$chosen" 'BEGIN { print t - c }')") ||
      fail "after F8 with --mute: $after"
    echo "$server --mute: $after"
    within "--mute and F8" 0 "$silent" "$on" "$sound"
    # The song started at the menu's key and played on while muted: had it waited for F8,
    # its start would be 3.5 s later. The key's hold, a refresh and the device's two
    # blocks come between.
    awk -v lag="$(echo "$after" | lag_of)" -v c="$chosen" 'BEGIN {
      d = lag / 44100 - c; printf "  the song heard after F8 started %.1f ms after the menu key\n", d * 1000
      exit (d >= 0 && d <= 0.25) ? 0 : 1 }' || fail "the muted song did not play on from the menu key"
    ;;

  stop)
    # The server stopped 5 s into the song: the show keeps its cues, the mosaic's end at
    # order 2 among them, and Escape in the viewer ends it in order.
    order2=$("$probe" order-start "$data/lumbo(c).s3m" 2)
    start_show
    record 27 --at 0.5 "$(tap 1)" --at 5.5 "kill $SOUND_SERVER_PIDS" --at 25 "$(tap Escape)"
    chosen=$(stamp "$(tap 1)")
    cut=$(awk -v c="$chosen" -v f="$order2" '$1 == "start" { t0 = $2 } $1 == "screen" { when[++n] = $2; state[n] = $3 }
      END { for (i = 2; i <= n; ++i) if (state[i] == "dark" && when[i] - t0 - c > f / 44100 - 3) {
              printf "%.2f\n", when[i] - t0 - c; exit }
            print "none" }' "$work/probe.log")
    echo "$server stop: the cut at order 2 came $cut s after the menu key ($(awk -v f="$order2" 'BEGIN { printf "%.2f", f / 44100 }') s into the song)"
    wait_gone "$pid"
    kill -0 "$pid" 2>/dev/null && { sleep 5; kill -0 "$pid" 2>/dev/null && fail "the show hangs after the server stopped"; }
    wait "$pid"
    code=$?
    pid=""
    echo "show's output: $(tr '\n' ' ' < "$work/show.out")"
    [ $code -eq 0 ] || fail "exit code $code"
    # Within two seconds: the silent device takes over a second late at most.
    [ "$cut" != none ] && awk -v c="$cut" -v f="$order2" 'BEGIN { d = c - f / 44100; exit (d > -2 && d < 2) ? 0 : 1 }' ||
      fail "the show lost its cue after the server stopped"
    ;;
  stall)
    start_show
    eval "$(tap 1)"
    sleep 4
    for p in $SOUND_SERVER_PIDS; do kill -STOP "$p"; done
    sleep 3
    kill -TERM "$pid"
    start=$(date +%s%N)
    while kill -0 "$pid" 2>/dev/null && [ $(($(date +%s%N) - start)) -lt 10000000000 ]; do sleep 0.05; done
    took=$((($(date +%s%N) - start) / 1000000))
    for p in $SOUND_SERVER_PIDS; do kill -CONT "$p"; done
    wait "$pid"
    code=$?
    pid=""
    echo "$server stall: ended $took ms after SIGTERM, exit code $code; said: $(tr '\n' ' ' < "$work/show.out")"
    [ "$took" -le 1000 ] || fail "the show took $took ms to end with its server stalled"
    [ "$code" -eq 143 ] || fail "exit code $code, not the signal's 143"
    kept_device
    ;;

  rate)
    # The key with nothing recording, as in menu: the device opens on an idle sink.
    start_show --rate 48000
    eval "$(tap 1)"
    sleep 2
    record 10
    end_show
    kept_device
    # Judged by the better of the two recordings, as in idle: a silence the sink played is
    # in both.
    bad=1
    for file in parecord.raw probe.raw; do
      read -r silent sound < <(silent_span "$file" 0.5)
      echo "$server rate $file: the first silence from 0.5 s into the recording at $silent s, the first sound at $sound s"
      awk -v s="$silent" 'BEGIN { exit s < 0 ? 0 : 1 }' && bad=0
    done
    [ $bad -eq 0 ] || fail "a silence in both recordings"
    ;;

  viewer)
    # Against the song rendered through two passes, started over as the show's player does:
    # the whole recording with one alignment, the loop's seam among it.
    "$probe" render-passes "$data/lumbo(c).s3m" "$work/render2.wav" 2 || fail "no render of two passes"
    start_show
    record 150 --at 0.5 "$(tap 1)" --at 148 "$(tap Escape)"
    wait_gone "$pid"
    kill -0 "$pid" 2>/dev/null && fail "Escape in the viewer did not end the show: $(cat "$work/show.out")"
    wait "$pid" || fail "exit code $?: $(cat "$work/show.out")"
    pid=""
    kept_device
    render=$work/render2.wav
    heard=$(match probe.raw --to 147.5) || fail "the song as heard through its loop: $heard"
    echo "$server viewer: $heard"
    ;;

  f8)
    # F8 soon after the menu's key, a minute muted, F8 again, a minute heard: the song
    # passes its loop meanwhile.
    render=$work/render2.wav
    "$probe" render-passes "$data/lumbo(c).s3m" "$render" 2 || fail "no render of two passes"
    start_show
    record 125 --at 0.5 "$(tap 1)" --at 3 "$(key down F8)" --at 3.1 "$(key up F8)" \
      --at 63 "$(key down F8) " --at 63.1 "$(key up F8) "
    end_show
    kept_device
    off=$(stamp "$(key down F8)")
    on=$(stamp "$(key down F8) ")
    before=$(match probe.raw --to "$off") || fail "before F8: $before"
    lag=$(echo "$before" | lag_of)
    read -r silent sound < <(silent_span "$(awk -v a="$off" 'BEGIN { print a - 0.5 }')" 125)
    after=$(match probe.raw --from "$on" --near "$(awk -v t="$sound" -v l="$lag" 'BEGIN { print t - l / 44100 }')") ||
      fail "the minute after F8 again: $after"
    echo "$server f8: before F8: $before"
    echo "$server f8: the minute after F8 again: $after"
    within "F8 after a minute" "$off" "$silent" "$on" "$sound"
    in_step "F8 after a minute" "$lag" "$(echo "$after" | lag_of)"
    ;;
  *) fail "unknown case $case" ;;
esac
echo ok
