#!/bin/sh
# Builds the show for a web browser: the same sources compiled to WebAssembly with
# Debian's emscripten, on SDL2 and libopenmpt cross-built from Debian's own source
# packages, and the data files made by the native show-data.
#
#   scripts/build-web.sh [OUT_DIR]        (default: build-web/site)
#
# OUT_DIR then holds index.html, show-web.js, show-web.wasm, the data files, the licences
# (LICENSE.txt, THIRD-PARTY.txt), a preview picture for links and .gz/.br twins of the
# files, for any static web server. The cross-built libraries are kept in SHOW_WEB_CACHE (default
# ${XDG_CACHE_HOME:-$HOME/.cache}/show-web), one folder per library version, and reused.
# SHOW_NATIVE_BUILD (default build) is the native tree whose show-data makes the data;
# SHOW_WEB_BUILD (default build-web/wasm) the WebAssembly tree. SHOW_WEB_ADDRESS, the
# site's own address (https://host/path/), makes the link preview's picture an absolute
# address, as most link previews want it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-web/site}
cache=${SHOW_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/show-web}
jobs=${SHOW_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6

# What the cross build needs beyond the native build's packages.
needed="emscripten dpkg-dev brotli"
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

address=${SHOW_WEB_ADDRESS:-}
case "$address" in
  "") ;;
  https://*/ | http://*/) ;;
  *) echo "build-web.sh: SHOW_WEB_ADDRESS must be the site's address ending in /, as https://host/path/" >&2; exit 1 ;;
esac
# The site's address, for the link preview's picture, is written into an attribute (and a
# sed replacement): it may not carry a quote, <, >, &, | or a blank.
case "$address" in *[\"\'\<\>\&\|[:space:]]*) echo "build-web.sh: SHOW_WEB_ADDRESS holds a character not allowed there" >&2; exit 1 ;; esac
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
# Debian's emcc runs its optimiser under the system's Node.js, whose modules live here.
export NODE_PATH=/usr/share/nodejs

# The native build: show-data makes the very bytes the native show reads.
native=${SHOW_NATIVE_BUILD:-$root/build}
if [ ! -x "$native/tools/data/show-data" ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j"$jobs" --target show-data show-capture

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
cp "$build/show-web.js" "$build/show-web.wasm" "$out/"
mkdir "$out/page"
cp "$root"/web/page/*.js "$out/page/"
"$native/tools/data/show-data" build "$out" >/dev/null
# The tab's icon: the desktop icon's 32-pixel size.
icons=$(mktemp -d)
"$native/tools/data/show-data" icons "$icons" >/dev/null
cp "$icons/hicolor/32x32/apps/lumbo.png" "$out/favicon.png"
rm -rf "$icons"

# The licences: the show's own, and the texts of what the page carries compiled in,
# taken from the Debian sources it was built from and from Debian's emscripten package.
[ -f "$root/LICENSE" ] && cp "$root/LICENSE" "$out/LICENSE.txt"
emscripten_version=$(dpkg-query -W -f='${Version}' emscripten)
emscripten_source=$(dpkg-query -W -f='${source:Package}' emscripten)
emscripten_lib=/usr/share/emscripten/system/lib
# libc++, libc++abi and compiler-rt are LLVM's: its licence text, with the LLVM exception,
# comes with the LLVM tools emscripten runs on.
llvm_license=$(ls /usr/lib/llvm-*/build/utils/lit/LICENSE.TXT 2>/dev/null | tail -n 1)
section() {  # title, origin, then the files whose texts it carries
  title=$1 origin=$2
  shift 2
  printf '%s\n' "================================================================================" "$title" \
    "From $origin" "================================================================================"
  for file in "$@"; do
    printf '\n---- %s\n\n' "$(basename "$file")"
    cat "$file"
  done
  printf '\n'
}
{
  printf '%s\n\n' "Lumbo's web page carries these libraries compiled into show-web.wasm and show-web.js;
each one's licence text follows, as its Debian source gives it. Lumbo's own licence
is in LICENSE.txt."
  section "SDL2 $sdl_version (zlib licence)" "Debian source package libsdl2 $sdl_version" \
    "$sdl_src/LICENSE.txt" "$sdl_src/debian/copyright"
  section "libopenmpt $mpt_version (BSD-3-Clause)" "Debian source package libopenmpt $mpt_version" \
    "$mpt_src/LICENSE" "$mpt_src/debian/copyright"
  section "Emscripten $emscripten_version runtime: its JavaScript runtime (MIT or NCSA), musl libc (MIT), libc++, libc++abi and compiler-rt (Apache-2.0 with LLVM exception), dlmalloc (public domain)" \
    "Debian package $emscripten_source $emscripten_version" \
    /usr/share/doc/emscripten/copyright "$emscripten_lib/libc/musl/COPYRIGHT" ${llvm_license:+"$llvm_license"}
} > "$out/THIRD-PARTY.txt"

# The picture a link to the page shows (Open Graph, Twitter card): the mosaic's picture
# once revealed, as the window shows it.
preview=$(mktemp -d)
"$native/tools/capture/show-capture" --data "$out" --from 17.9 --to 17.92 --scale sharp --size 640x480 "$preview" >/dev/null
cp "$(ls "$preview"/frames/*.png | head -n 1)" "$out/preview.png"
rm -rf "$preview"

# The page's loading line counts against the files' sizes, whatever a server sends.
sizes=""
for file in show-web.wasm data.dat introtxt.txt 'lumbo(c).s3m'; do
  sizes="$sizes${sizes:+;}$file=$(wc -c < "$out/$file" | tr -d ' ')"
done
sed -e "s|<meta name=\"lumbo-sizes\" content=\"\">|<meta name=\"lumbo-sizes\" content=\"$sizes\">|" \
    -e "s|content=\"preview.png\"|content=\"${address}preview.png\"|g" "$root/web/index.html" > "$out/index.html"

# Copies for servers that send a file's pre-compressed twin (gzip_static, brotli_static).
for file in "$out"/*.html "$out"/*.js "$out"/page/*.js "$out"/*.wasm "$out"/*.txt "$out"/*.dat "$out"/*.s3m; do
  gzip -9 -n -k -f "$file"
  brotli -q 11 -k -f "$file"
done
echo "$out"
