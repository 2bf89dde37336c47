#!/bin/sh
# Installs the Debian packages the show builds and tests with (scripts/lib/packages.sh has
# them by group). As root it runs apt-get; otherwise it prints the line to run.
#
#   scripts/install-deps.sh [--packaging] [--sound] [--web]
#
# --packaging: also what the install, Debian package and Windows builds and their tests use.
# --sound: also the sound servers the sound tests start for themselves (PulseAudio, and
#   PipeWire with its Pulse layer, session manager and a session bus), the recorder and the load.
# --web: also the browser build and the browser test's engines, and the test's npm drivers
#   (web/test/package-lock.json; neither ever downloads a browser of its own).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=SCRIPTDIR/lib/packages.sh
. "$root/scripts/lib/packages.sh"
groups=build
web=0
for option in "$@"; do
  case $option in
    --packaging) groups="$groups packaging" ;;
    --sound) groups="$groups sound" ;;
    --web) groups="$groups web"; web=1 ;;
    *) echo "usage: install-deps.sh [--packaging] [--sound] [--web]" >&2; exit 2 ;;
  esac
done
# shellcheck disable=SC2086 # one group a word
list=$(packages_of $groups)
# shellcheck disable=SC2086 # one package a word
missing=$(missing_packages $list)
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086 # one package a word
    apt-get install -y -q --no-install-recommends $missing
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
