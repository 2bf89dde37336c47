#!/bin/sh
# Builds the show for a web browser: the same sources compiled to WebAssembly with
# Debian's emscripten, on SDL2 and libopenmpt cross-built from Debian's own source
# packages, and the data files made by the native lumbo-data.
#
#   scripts/build-web.sh [OUT_DIR]        (default: build-web/site)
#
# OUT_DIR then holds index.html, lumbo-web.js, lumbo-web.wasm, the data files, the licences
# (LICENSE.txt, THIRD-PARTY.txt), a preview picture for links and .gz/.br twins of the
# files, for any static web server. The cross-built libraries are kept in LUMBO_WEB_CACHE (default
# ${XDG_CACHE_HOME:-$HOME/.cache}/lumbo-web), one folder per library version and recipe, and
# reused; the site itself is put together once per set of inputs.
# LUMBO_NATIVE_BUILD (default build) is the native tree whose lumbo-data makes the data;
# LUMBO_WEB_BUILD (default build-web/wasm) the WebAssembly tree. LUMBO_WEB_ADDRESS, the
# site's own address (https://host/path/), makes the link preview's picture an absolute
# address, as most link previews want it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-web/site}
cache=${LUMBO_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumbo-web}
jobs=${LUMBO_WEB_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6

# What the cross build needs beyond the native build's packages.
# shellcheck source=SCRIPTDIR/lib/packages.sh
. "$root/scripts/lib/packages.sh"
# shellcheck source=SCRIPTDIR/lib/sources.sh
. "$root/scripts/lib/sources.sh"
require_groups build-web.sh web-build || exit 1

address=${LUMBO_WEB_ADDRESS:-}
case "$address" in
  "") ;;
  https://*/ | http://*/) ;;
  *) echo "build-web.sh: LUMBO_WEB_ADDRESS must be the site's address ending in /, as https://host/path/" >&2; exit 1 ;;
esac
# The site's address, for the link preview's picture, is written into an attribute (and a
# sed replacement): it may not carry a quote, <, >, &, | or a blank.
case "$address" in *[\"\'\<\>\&\|[:space:]]*) echo "build-web.sh: LUMBO_WEB_ADDRESS holds a character not allowed there" >&2; exit 1 ;; esac
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
# Debian's emcc runs its optimiser under the system's Node.js, whose modules live here.
export NODE_PATH=/usr/share/nodejs

# The native build: lumbo-data makes the very bytes the native show reads.
native=${LUMBO_NATIVE_BUILD:-$root/build}
if [ ! -x "$native/tools/data/lumbo-data" ]; then
  cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$native" -j"$jobs" --target lumbo-data lumbo-capture

build=${LUMBO_WEB_BUILD:-$root/build-web/wasm}
mkdir -p "$build"
"$root/scripts/debian-source.sh" "$cache" libsdl2 libopenmpt > "$build/sources.txt"
sdl_version=$(source_version libsdl2 "$build/sources.txt")
sdl_src=$(source_dir libsdl2 "$build/sources.txt")
mpt_version=$(source_version libopenmpt "$build/sources.txt")
mpt_src=$(source_dir libopenmpt "$build/sources.txt")
# Each library's prefix is named after its version and a key of its recipe (the build
# functions below, between the recipe marks) and the compiler: a change of either builds
# anew, and the old prefixes are removed once no run holds them.
emcc_version=$(emcc --version 2>/dev/null | head -n 1)
recipe_key=$( (sed -n '/^# recipe:/,/^# end of recipe/p' "$0"; echo "$emcc_version") | sha256sum | cut -c1-12)
sdl_name=sdl2-$sdl_version-$recipe_key
mpt_name=libopenmpt-$mpt_version-$recipe_key
prefix_sdl=$cache/libs/$sdl_name
prefix_mpt=$cache/libs/$mpt_name

# Several runs may share the cache (two checkouts, CI beside a developer): each prefix is
# built once and held while the show links it (scripts/lib/cache.sh).
# shellcheck source=SCRIPTDIR/lib/cache.sh
. "$root/scripts/lib/cache.sh"
cache_hold "$cache/libs" "$sdl_name" 7
cache_hold "$cache/libs" "$mpt_name" 8

# recipe:
build_sdl() {
  emcmake cmake -S "$sdl_src" -B "$2" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix_sdl" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON >/dev/null
  cmake --build "$2" -j"$jobs"
  cmake --install "$2"
}

build_mpt() {
  cd "$2"
  # Its config.sub predates wasm32, so the host is named as a 32-bit Linux; the compiler
  # is emcc all the same. Exceptions on: the library throws and catches internally.
  CXXFLAGS="-O2 -fexceptions" LDFLAGS="-fexceptions" emconfigure "$mpt_src/configure" --host=i686-pc-linux-gnu --build=x86_64-pc-linux-gnu \
    --prefix="$prefix_mpt" --enable-static --disable-shared \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile \
    --without-flac
  emmake make -j"$jobs"
  emmake make install
}

# end of recipe
cache_build "$cache/libs" "$sdl_name" 7 "Building SDL2 $sdl_version for WebAssembly" build_sdl
cache_build "$cache/libs" "$mpt_name" 8 "Building libopenmpt $mpt_version for WebAssembly" build_mpt
cache_clean "$cache/libs" "sdl2-*" "$sdl_name"
cache_clean "$cache/libs" "libopenmpt-*" "$mpt_name"

# The show itself, on the SDL backend.
PKG_CONFIG_LIBDIR="$prefix_mpt/lib/pkgconfig" \
  emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_FIND_ROOT_PATH="$prefix_sdl;$prefix_mpt" -DSDL2_DIR="$prefix_sdl/lib/cmake/SDL2" \
  -DLUMBO_TESTS=OFF -DLUMBO_BENCH=OFF >/dev/null 7>&- 8>&- 9>&-
PKG_CONFIG_LIBDIR="$prefix_mpt/lib/pkgconfig" cmake --build "$build" -j"$jobs" --target lumbo-web 7>&- 8>&- 9>&-

# The folder is this script's own: one it did not write is left alone.
if [ -e "$out" ] && [ ! -f "$out/.lumbo-web" ] && [ -n "$(ls -A "$out" 2>/dev/null)" ]; then
  echo "build-web.sh: $out exists and was not written by this script; choose another folder" >&2
  exit 1
fi
final=$out
# The site is put together once for a set of inputs, in the WebAssembly tree, and each
# OUT_DIR is a copy of it (hard links where the file system allows): the preview capture
# and the compression are not made again for a second folder or a build with nothing new.
site_key=$({
  sha256sum "$build/lumbo-web.js" "$build/lumbo-web.wasm" "$root/web/index.html" "$root"/web/page/*.js "$0" \
    "$native/tools/data/lumbo-data" "$native/tools/capture/lumbo-capture"
  echo "$address"
  [ ! -f "$root/LICENSE" ] || sha256sum "$root/LICENSE"
  cat "$build/sources.txt"
  dpkg-query -W -f='${Version}' emscripten
} | sha256sum | cut -c1-16)
assembled=$build/site
if [ "$(cat "$assembled/.key" 2>/dev/null)" != "$site_key" ]; then
out=$assembled.new
rm -rf "$out"
mkdir -p "$out"
cp "$build/lumbo-web.js" "$build/lumbo-web.wasm" "$out/"
mkdir "$out/page"
cp "$root"/web/page/*.js "$out/page/"
"$native/tools/data/lumbo-data" build "$out" >/dev/null
# The tab's icon: the desktop icon's 32-pixel size.
icons=$(mktemp -d)
"$native/tools/data/lumbo-data" icons "$icons" >/dev/null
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
    printf '\n---- %s\n\n' "${file#"$cache"/src/}"
    cat "$file"
  done
  printf '\n'
}
# linked SOURCE ARCHIVE: the licence files of SOURCE over the code the page took from ARCHIVE,
# as the link's map tells (SDL's yuv2rgb among them), then SOURCE's debian/copyright.
linked() {
  "$root/scripts/linked-notices.sh" "$1" "$2" "$build/lumbo-web.map" | sed "s|^|$1/|"
  echo "$1/debian/copyright"
}
[ -s "$build/lumbo-web.map" ] || { echo "build-web.sh: the link left no map ($build/lumbo-web.map)" >&2; exit 1; }
{
  printf '%s\n\n' "Lumbo's web page carries these libraries compiled into lumbo-web.wasm and lumbo-web.js;
each one's licence texts follow, as its Debian source gives them: those of the parts the
page holds, and the source's whole copyright file. Lumbo's own licence is in LICENSE.txt."
  # shellcheck disable=SC2046
  section "SDL2 $sdl_version (zlib licence; parts under their own, below)" "Debian source package libsdl2 $sdl_version" \
    $(linked "$sdl_src" libSDL2.a)
  # shellcheck disable=SC2046
  section "libopenmpt $mpt_version (BSD-3-Clause)" "Debian source package libopenmpt $mpt_version" \
    $(linked "$mpt_src" libopenmpt.a)
  section "Emscripten $emscripten_version runtime: its JavaScript runtime (MIT or NCSA), musl libc (MIT), libc++, libc++abi and compiler-rt (Apache-2.0 with LLVM exception), dlmalloc (public domain)" \
    "Debian package $emscripten_source $emscripten_version" \
    /usr/share/doc/emscripten/copyright "$emscripten_lib/libc/musl/COPYRIGHT" ${llvm_license:+"$llvm_license"}
} > "$out/THIRD-PARTY.txt"

# The picture a link to the page shows (Open Graph, Twitter card): the mosaic's picture
# once revealed, as the window shows it.
preview=$(mktemp -d)
"$native/tools/capture/lumbo-capture" --data "$out" --from 17.9 --to 17.92 --scale sharp --size 640x480 "$preview" >/dev/null
cp "$(ls "$preview"/frames/*.png | head -n 1)" "$out/preview.png"
rm -rf "$preview"

# The page's loading line counts against the files' sizes, whatever a server sends.
sizes=""
for file in lumbo-web.wasm data.dat introtxt.txt 'lumbo(c).s3m'; do
  sizes="$sizes${sizes:+;}$file=$(wc -c < "$out/$file" | tr -d ' ')"
done
sed -e "s|<meta name=\"lumbo-sizes\" content=\"\">|<meta name=\"lumbo-sizes\" content=\"$sizes\">|" \
    -e "s|content=\"preview.png\"|content=\"${address}preview.png\"|g" "$root/web/index.html" > "$out/index.html"

# Copies for servers that send a file's pre-compressed twin (gzip_static, brotli_static).
for file in "$out"/*.html "$out"/*.js "$out"/page/*.js "$out"/*.wasm "$out"/*.txt "$out"/*.dat "$out"/*.s3m; do
  gzip -9 -n -k -f "$file"
  brotli -q 11 -k -f "$file"
done
echo "$site_key" > "$out/.key"
rm -rf "$assembled"
mv "$out" "$assembled"
fi

out=$final
rm -rf "$out"
mkdir -p "$(dirname "$out")"
cp -al "$assembled" "$out" 2>/dev/null || { rm -rf "$out"; cp -a "$assembled" "$out"; }
rm -f "$out/.key"
touch "$out/.lumbo-web"
echo "$out"
