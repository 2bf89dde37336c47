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

engines=${SHOW_WEB_ENGINES:-chromium,firefox,webkit}
needed="emscripten dpkg-dev brotli util-linux"
case ",$engines," in *,chromium,*) needed="$needed chromium" ;; esac
case ",$engines," in *,firefox,*) needed="$needed firefox-esr pulseaudio" ;; esac
case ",$engines," in *,webkit,*) needed="$needed gir1.2-webkit2-4.1 python3-gi xvfb xdotool openbox pulseaudio" ;; esac
missing=""
for p in $needed; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # Another stage may be installing at the same moment: wait for its lock.
    apt-get install -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends $missing || {
      apt-get update -q -o DPkg::Lock::Timeout=300 &&
        apt-get install -y -q -o DPkg::Lock::Timeout=300 --no-install-recommends $missing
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

# Stages may run side by side, each with its engines and its own copy of the site; the
# native and WebAssembly trees they share are built by one at a time.
site="$native/web-site-$(echo "$engines" | tr ',' '-')"
flock "$native/.web-build.lock" sh -c '
  SHOW_NATIVE_BUILD="$1" SHOW_WEB_BUILD="$1/web-wasm" "$2/scripts/build-web.sh" "$3" &&
    cmake --build "$1" --target show-capture show-data show_data_files >/dev/null' sh "$native" "$root" "$site"
SHOW_WEB_ENGINES="$engines" \
node "$here/e2e.mjs" "$site" "$native/tools/capture/show-capture" "$native/tools/data/show-data" "$native/data"
