#!/bin/sh
# Installs the Debian packages the show builds and tests with. As root it runs apt-get;
# otherwise it prints the line to run.
#
#   scripts/install-deps.sh [--lock-wait SECONDS] [--packaging | --sound]
set -e
# --lock-wait SECONDS first: how long to wait for apt's lock (default 600).
lock_wait=600
if [ "${1:-}" = --lock-wait ]; then
  lock_wait=$2
  shift 2
fi
packages="build-essential cmake pkg-config libsdl2-dev libopenmpt-dev libpng-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev libx11-dev xvfb xauth xdotool x11-utils openbox"
# --packaging: also what the install, Debian package and Windows builds and their tests use.
if [ "${1:-}" = --packaging ]; then
  packages="$packages dpkg-dev debhelper lintian desktop-file-utils appstream man-db file xtrace zip unzip g++-mingw-w64-x86-64-posix wine wine64 icoutils libxml2-utils"
fi
# --sound: also the sound servers the sound tests start for themselves (PulseAudio, and
# PipeWire with its Pulse layer, session manager and a session bus), the recorder and the load.
if [ "${1:-}" = --sound ]; then
  packages="$packages libpulse-dev pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon stress-ng"
fi
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # On a fresh system unattended upgrades may hold apt's locks for minutes: waited for, up to
  # a bound, and said so; apt waits for the rest of it itself.
  wait_s=$lock_wait
  said=""
  while fuser /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock > /dev/null 2>&1; do
    if [ -z "$said" ]; then
      echo "install-deps.sh: another program holds apt's lock (unattended upgrades?); waiting up to $lock_wait s" >&2
      said=yes
    fi
    if [ "$wait_s" -le 0 ]; then
      echo "install-deps.sh: apt's lock is still held after $lock_wait s; run this again when it is free" >&2
      exit 1
    fi
    sleep 1
    wait_s=$((wait_s - 1))
  done
  [ -n "$said" ] && echo "install-deps.sh: apt's lock is free" >&2
  apt-get -o DPkg::Lock::Timeout="$wait_s" update -q
  apt-get -o DPkg::Lock::Timeout="$wait_s" install -y -q --no-install-recommends $missing
else
  echo "Missing packages:$missing"
  echo "Install them with:"
  echo "  sudo apt-get install -y$missing"
  exit 1
fi
