#!/bin/bash
# The one way the tests get a sound server: one of their own, as a desktop runs it (its
# threads at raised priority, an idle sink suspended: PulseAudio's module-suspend-on-idle
# as every desktop's default.pa loads it, PipeWire's session manager as it comes), with one
# null sink whose monitor is the default source. It lives in a private runtime folder, so
# no system or session server is touched or used. Sourced by bash scripts (the sound
# tests): start_sound_server and stop_sound_server below.
#
# Run as a program, for a caller in another language (the browser test):
#
#   scripts/lib/soundserver.sh pulseaudio|pipewire DIR
#
# prints "PULSE_SERVER=unix:PATH" and, where the server has one, "PULSE_COOKIE=PATH", one
# a line, once the server takes clients, then closes its output; it keeps the server until
# its standard input closes or it is sent SIGTERM.

# shellcheck source=SCRIPTDIR/program.sh
. "$(dirname "${BASH_SOURCE[0]}")/program.sh"
# require_tools, where the caller has not sourced it (run as a program).
if ! declare -F require_tools >/dev/null; then
  # shellcheck source=SCRIPTDIR/window.sh
  . "$(dirname "${BASH_SOURCE[0]}")/window.sh"
fi

# start_sound_server pulseaudio|pipewire DIR: starts the server with its runtime folder and
# home under DIR and exports what its clients need; exit 77 (skipped) when not installed.
start_sound_server() {
  local server=$1 dir=$2
  mkdir -p "$dir/run" "$dir/home"
  chmod 700 "$dir/run"
  export XDG_RUNTIME_DIR=$dir/run HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_STATE_HOME=$dir/home/.state
  unset PULSE_SERVER PULSE_SINK PULSE_SOURCE PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS
  # A client that finds no server would start a PulseAudio of its own: pactl's wait for the
  # server below could then take the runtime folder from PipeWire's Pulse layer as it starts.
  mkdir -p "$XDG_CONFIG_HOME/pulse"
  echo "autospawn = no" > "$XDG_CONFIG_HOME/pulse/client.conf"
  SOUND_SERVER_PIDS=""
  case $server in
    pulseaudio)
      require_tools pulseaudio pactl
      cat > "$dir/server.pa" <<'PA'
load-module module-null-sink sink_name=show_sink rate=44100 channels=2
set-default-sink show_sink
set-default-source show_sink.monitor
load-module module-native-protocol-unix
load-module module-suspend-on-idle
PA
      pulseaudio -n -F "$dir/server.pa" --exit-idle-time=-1 --daemonize=no --realtime=yes --high-priority=yes \
        --log-target=file:"$dir/server.log" > "$dir/pulseaudio.log" 2>&1 &
      SOUND_SERVER_PIDS=$!
      ;;
    pipewire)
      require_tools pipewire pipewire-pulse wireplumber pactl dbus-daemon
      # The session manager links streams to the sink and wants a session bus: one of its own.
      dbus-daemon --session --address="unix:path=$dir/run/bus" --nofork --nopidfile > /dev/null 2>&1 &
      SOUND_BUS_PID=$!
      export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/run/bus"
      for _ in $(seq 50); do [ -S "$dir/run/bus" ] && break; sleep 0.1; done
      # The graph at the song's rate: at PipeWire's usual 48000 Hz the sound would be
      # resampled on its way in and again on its way to the monitor.
      mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
      echo 'context.properties = { default.clock.rate = 44100 default.clock.allowed-rates = [ 44100 ] }' \
        > "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/rate.conf"
      pipewire > "$dir/pipewire.log" 2>&1 &
      SOUND_SERVER_PIDS=$!
      for _ in $(seq 50); do [ -S "$dir/run/pipewire-0" ] && break; sleep 0.1; done
      wireplumber > "$dir/wireplumber.log" 2>&1 &
      SOUND_SERVER_PIDS="$SOUND_SERVER_PIDS $!"
      pipewire-pulse > "$dir/pipewire-pulse.log" 2>&1 &
      SOUND_SERVER_PIDS="$SOUND_SERVER_PIDS $!"
      ;;
    *) echo "unknown sound server $server"; return 1 ;;
  esac
  # A loaded machine can take seconds to start them. No client asks before the Pulse
  # socket is there: a client's own look made the runtime's pulse folder first once, and
  # PipeWire's Pulse layer then refused to start ("mkdir() .../run/pulse failed: File exists").
  for _ in $(seq 300); do [ -S "$dir/run/pulse/native" ] && break; sleep 0.1; done
  for _ in $(seq 300); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "the $server server did not start:"; tail -n 5 "$dir"/*.log; return 1; }
  if [ "$server" = pipewire ]; then
    for _ in $(seq 30); do
      pactl load-module module-null-sink sink_name=show_sink rate=44100 channels=2 >/dev/null 2>&1 && break
      sleep 1
    done
    pactl set-default-sink show_sink 2>/dev/null
    pactl set-default-source show_sink.monitor 2>/dev/null
  fi
  for _ in $(seq 100); do pactl list short sinks | grep -q show_sink && break; sleep 0.1; done
  pactl list short sinks | grep -q show_sink || { echo "no null sink on $server:"; tail -n 5 "$dir"/*.log; return 1; }
  # The session manager makes the sink the default once it has seen it.
  for _ in $(seq 100); do pactl info | grep -q "^Default Source: show_sink.monitor" && break; sleep 0.1; done
}

# stop_sound_server: ends the server's processes (and its session bus), each by its id.
stop_sound_server() {
  local pid
  for pid in $SOUND_SERVER_PIDS; do kill "$pid" 2>/dev/null; done
  for pid in $SOUND_SERVER_PIDS; do wait "$pid" 2>/dev/null; done
  SOUND_SERVER_PIDS=""
  [ -n "${SOUND_BUS_PID:-}" ] && { kill "$SOUND_BUS_PID" 2>/dev/null; wait "$SOUND_BUS_PID" 2>/dev/null; }
  SOUND_BUS_PID=""
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  [ $# -eq 2 ] || { echo "usage: soundserver.sh pulseaudio|pipewire DIR" >&2; exit 2; }
  end_with_signals stop_sound_server
  start_sound_server "$1" "$2" >&2 || exit 1
  echo "PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native"
  [ ! -f "$XDG_CONFIG_HOME/pulse/cookie" ] || echo "PULSE_COOKIE=$XDG_CONFIG_HOME/pulse/cookie"
  exec >&-
  hold_until_input_closes
fi
