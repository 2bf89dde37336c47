#!/bin/sh
# The browser build's end-to-end test: builds the page (scripts/build-web.sh), then
# plays it through (e2e.mjs) in headless Chromium, headless Firefox ESR and WebKitGTK
# under Xvfb against the native capture.
#
#   web/test/run.sh [NATIVE_BUILD_DIR]     (default: build)
#
# SHOW_WEB_ENGINES (default chromium,firefox,webkit) picks the engines. As root it
# installs what is missing (Debian's browsers, emscripten, Xvfb, the npm drivers from
# package-lock.json); otherwise it says what to install.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
native=$(cd "${1:-$root/build}" && pwd)

missing=""
for p in chromium firefox-esr gir1.2-webkit2-4.1 python3-gi xvfb xdotool emscripten dpkg-dev brotli; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends $missing || {
      apt-get update -q && apt-get install -y -q --no-install-recommends $missing
    }
  else
    echo "web test: missing packages:$missing (sudo apt-get install -y$missing)" >&2
    exit 1
  fi
fi

for tool in node npm python3; do
  command -v "$tool" >/dev/null || { echo "web test: $tool is missing" >&2; exit 1; }
done

# The drivers only; neither ever downloads a browser of its own.
if [ ! -d "$here/node_modules/playwright-core" ] || [ ! -d "$here/node_modules/puppeteer-core" ]; then
  (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

site="$native/web-site"
SHOW_NATIVE_BUILD="$native" SHOW_WEB_BUILD="$native/web-wasm" "$root/scripts/build-web.sh" "$site"
cmake --build "$native" --target show-capture show-data show_data_files >/dev/null
node "$here/e2e.mjs" "$site" "$native/tools/capture/show-capture" "$native/tools/data/show-data" "$native/data"
