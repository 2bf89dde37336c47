#!/bin/sh
# The browser build's end-to-end test: builds the page (scripts/build-web.sh), then
# plays it through (e2e.mjs) in headless Chromium, headless Firefox ESR and WebKitGTK
# under Xvfb against the native capture.
#
#   web/test/run.sh [NATIVE_BUILD_DIR]     (default: build)
#
# LUMBO_WEB_ENGINES (default chromium,firefox,webkit) picks the engines. What it needs
# (Debian's browsers, emscripten, Xvfb, the npm drivers from package-lock.json) comes from
# scripts/install-deps.sh --web; it says what is missing and installs nothing itself.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
native=$(cd "${1:-$root/build}" && pwd)

engines=${LUMBO_WEB_ENGINES:-chromium,firefox,webkit}
# shellcheck source=SCRIPTDIR/../../scripts/lib/packages.sh
. "$root/scripts/lib/packages.sh"
require_groups web/test/run.sh web || exit 1
# The drivers only (install-deps.sh --web puts them there); neither downloads a browser.
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/puppeteer-core" ]; then
  echo "web test: the npm drivers are missing: scripts/install-deps.sh --web" >&2
  exit 1
fi

# Stages may run side by side, each with its engines and its own copy of the site; the
# native and WebAssembly trees they share are built by one at a time.
site="$native/web-site-$(echo "$engines" | tr ',' '-')"
flock "$native/.web-build.lock" sh -c '
  LUMBO_NATIVE_BUILD="$1" LUMBO_WEB_BUILD="$1/web-wasm" "$2/scripts/build-web.sh" "$3" &&
    cmake --build "$1" --target lumbo-capture lumbo-data show_data_files >/dev/null' sh "$native" "$root" "$site"
LUMBO_WEB_ENGINES="$engines" \
node "$here/e2e.mjs" "$site" "$native/tools/capture/lumbo-capture" "$native/tools/data/lumbo-data" "$native/data"
