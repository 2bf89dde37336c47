#!/bin/sh
# Installs the Debian packages the show builds and tests with (scripts/lib/packages.sh has
# them by group). As root it runs apt-get; otherwise it prints the line to run.
#
#   scripts/install-deps.sh [--lock-wait SECONDS] [--packaging] [--sound] [--web]
#
# --lock-wait SECONDS: how long to wait for apt's lock (default 600).
# --packaging: also what the install, Debian package and Windows builds and their tests use.
# --sound: also the sound servers the sound tests start for themselves (PulseAudio, and
#   PipeWire with its Pulse layer, session manager and a session bus), the recorder and the load.
# --web: also the browser build and the browser test's engines, and the test's npm drivers
#   (web/test/package-lock.json; neither ever downloads a browser of its own).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/lib/packages.sh
. "$root/scripts/lib/packages.sh"
lock_wait=600
groups=build
web=0
while [ $# -gt 0 ]; do
  case $1 in
    --lock-wait) lock_wait=$2; shift ;;
    --packaging) groups="$groups packaging" ;;
    --sound) groups="$groups sound" ;;
    --web) groups="$groups web"; web=1 ;;
    *) echo "usage: install-deps.sh [--lock-wait SECONDS] [--packaging] [--sound] [--web]" >&2; exit 2 ;;
  esac
  shift
done
# shellcheck disable=SC2086 # one group a word
list=$(packages_of $groups)
# shellcheck disable=SC2086 # one package a word
missing=$(missing_packages $list)
if [ -n "$missing" ]; then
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
    # shellcheck disable=SC2086 # one package a word
    apt-get -o DPkg::Lock::Timeout="$wait_s" install -y -q --no-install-recommends $missing
  else
    echo "Missing packages: $missing"
    echo "Install them with:"
    echo "  sudo apt-get install -y $missing"
    exit 1
  fi
fi
if [ "$web" -eq 1 ] && { [ ! -d "$root/web/test/node_modules/playwright-core" ] || [ ! -d "$root/web/test/node_modules/puppeteer-core" ]; }; then
  (cd "$root/web/test" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
