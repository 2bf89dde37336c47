#!/bin/sh
# The browser build's end-to-end test: builds the page (scripts/build-web.sh), then
# plays it through in headless Chromium (e2e.mjs) against the native capture.
#
#   web/test/run.sh [NATIVE_BUILD_DIR]     (default: build)
#
# As root it installs what is missing (Debian's chromium and emscripten, the npm driver
# from package-lock.json); otherwise it says what to install.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
native=$(cd "${1:-$root/build}" && pwd)

missing=""
for p in chromium emscripten dpkg-dev; do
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

# The driver only; it never downloads a browser of its own.
if [ ! -d "$here/node_modules/playwright-core" ]; then
  (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi

site="$native/web-site"
SHOW_NATIVE_BUILD="$native" SHOW_WEB_BUILD="$native/web-wasm" "$root/scripts/build-web.sh" "$site"
cmake --build "$native" --target show-capture show_data_files >/dev/null
node "$here/e2e.mjs" "$site" "$native/tools/capture/show-capture" "$native/data"
