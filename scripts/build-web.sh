#!/bin/sh
# Builds the show for a web browser: the same sources compiled to WebAssembly with
# Debian's emscripten, on SDL2 and libopenmpt cross-built from Debian's own source
# packages, and the data files made by the native show-data.
#
#   scripts/build-web.sh [OUT_DIR]        (default: build-web/site)
#
# OUT_DIR then holds index.html, show.js, show.wasm and the data files, for any static
# web server. The cross-built libraries are kept in SHOW_WEB_CACHE (default
# ${XDG_CACHE_HOME:-$HOME/.cache}/show-web), one folder per library version, and reused.
# SHOW_NATIVE_BUILD (default build) is the native tree whose show-data makes the data;
# SHOW_WEB_BUILD (default build-web/wasm) the WebAssembly tree.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-web/site}
cache=${SHOW_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/show-web}
jobs=${SHOW_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6

# What the cross build needs beyond the native build's packages.
needed="emscripten dpkg-dev"
missing=""
for p in $needed; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
  else
    echo "build-web.sh: missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install -y$missing" >&2
    exit 1
  fi
fi

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
# Debian's emcc runs its optimiser under the system's Node.js, whose modules live here.
export NODE_PATH=/usr/share/nodejs

# The native build: show-data makes the very bytes the native show reads.
native=${SHOW_NATIVE_BUILD:-$root/build}
if [ ! -x "$native/tools/data/show-data" ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j"$jobs" --target show-data

sources=$("$root/scripts/debian-source.sh" "$cache" libsdl2 libopenmpt)
sdl_version=$(echo "$sources" | awk '$1 == "libsdl2" { print $2 }')
sdl_src=$(echo "$sources" | awk '$1 == "libsdl2" { print $3 }')
mpt_version=$(echo "$sources" | awk '$1 == "libopenmpt" { print $2 }')
mpt_src=$(echo "$sources" | awk '$1 == "libopenmpt" { print $3 }')
prefix_sdl=$cache/wasm/sdl2-$sdl_version
prefix_mpt=$cache/wasm/libopenmpt-$mpt_version

# Several runs may share the cache (two checkouts, CI beside a developer): each prefix has
# its lock, exclusive while it is built and shared while the show links it, and is built in
# a work folder of its own. The programs started get no lock (8>&- 9>&-).
mkdir -p "$cache/locks"
exec 8>"$cache/locks/sdl2-$sdl_version"
exec 9>"$cache/locks/libopenmpt-$mpt_version"

build_sdl() {
  emcmake cmake -S "$sdl_src" -B "$1" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix_sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON >/dev/null
  cmake --build "$1" -j"$jobs" >/dev/null
  cmake --install "$1" >/dev/null
}

build_mpt() {
  cd "$1"
  # Its config.sub predates wasm32, so the host is named as a 32-bit Linux; the compiler
  # is emcc all the same. Exceptions on: the library throws and catches internally.
  CXXFLAGS="-O2 -fexceptions" LDFLAGS="-fexceptions" emconfigure "$mpt_src/configure" --host=i686-pc-linux-gnu --build=x86_64-pc-linux-gnu \
    --prefix="$prefix_mpt" --enable-static --disable-shared \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
    --without-flac >/dev/null
  emmake make -j"$jobs" >/dev/null
  emmake make install >/dev/null
}

# built_once FD PREFIX NAME STEPS: builds PREFIX with the function STEPS unless another run
# has; one that meets a build under way waits for it, and builds anew if that one failed.
# Marked built only when every step succeeded (set -e holds inside: not under if or ||).
built_once() {
  fd=$1 prefix=$2 what=$3 steps=$4
  flock -s "$fd"
  while [ ! -f "$prefix/.built" ]; do
    flock -x "$fd"
    [ -f "$prefix/.built" ] && break
    echo "Building $what for WebAssembly" >&2
    set +e
    (set -e; rm -rf "$prefix"; mkdir -p "$prefix/.work"; "$steps" "$prefix/.work"; rm -rf "$prefix/.work") 8>&- 9>&-
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
      echo "build-web.sh: building $what failed" >&2
      exit 1
    fi
    touch "$prefix/.built"
  done
  flock -s "$fd"
}
built_once 8 "$prefix_sdl" "SDL2 $sdl_version" build_sdl
built_once 9 "$prefix_mpt" "libopenmpt $mpt_version" build_mpt

# The show itself, on the SDL backend.
build=${SHOW_WEB_BUILD:-$root/build-web/wasm}
PKG_CONFIG_LIBDIR="$prefix_mpt/lib/pkgconfig" \
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$prefix_sdl;$prefix_mpt" -DSDL2_DIR="$prefix_sdl/lib/cmake/SDL2" \
  -DSHOW_TESTS=OFF -DSHOW_BENCH=OFF >/dev/null 8>&- 9>&-
PKG_CONFIG_LIBDIR="$prefix_mpt/lib/pkgconfig" cmake --build "$build" -j"$jobs" --target show-web 8>&- 9>&-

# The folder is this script's own: one it did not write is left alone.
if [ -e "$out" ] && [ ! -f "$out/.show-web" ] && [ -n "$(ls -A "$out" 2>/dev/null)" ]; then
  echo "build-web.sh: $out exists and was not written by this script; choose another folder" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out"
touch "$out/.show-web"
cp "$build/show-web.js" "$build/show-web.wasm" "$root/web/index.html" "$out/"
"$native/tools/data/show-data" build "$out" >/dev/null
echo "$out"
