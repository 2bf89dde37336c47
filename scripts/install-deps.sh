#!/bin/sh
# Installs the Debian packages the show builds and tests with. As root it runs apt-get;
# otherwise it prints the line to run.
set -e
packages="build-essential cmake pkg-config libsdl2-dev libopenmpt-dev libpng-dev libssl-dev libgtest-dev libgmock-dev libbenchmark-dev libx11-dev xvfb xauth xdotool x11-utils openbox"
# --packaging: also what the install, Debian package and Windows builds and their tests use.
if [ "${1:-}" = --packaging ]; then
  packages="$packages dpkg-dev debhelper lintian desktop-file-utils appstream man-db file xtrace zip unzip g++-mingw-w64-x86-64-posix wine wine64 icoutils"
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
  apt-get update -q
  apt-get install -y -q --no-install-recommends $missing
else
  echo "Missing packages:$missing"
  echo "Install them with:"
  echo "  sudo apt-get install -y$missing"
  exit 1
fi
