#!/bin/sh
# The Windows build: cross-compiled with MinGW-w64 on Debian, SDL2, libopenmpt, libpng and
# zlib built for Windows from Debian's own source packages, then one zip with the show,
# show-capture, show-data, their DLLs, the data files and a README.txt.
#
#   scripts/build-windows.sh [BUILD_DIR]        (default build-windows)
#
# The unpacked sources and the built libraries are kept in SHOW_WINDOWS_CACHE (default
# ~/.cache/show-windows), keyed by the source versions, so a second run builds only the
# show. Prints the zip's path on the last line.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$src/build-windows}" && cd "${1:-$src/build-windows}" && pwd)
cache=${SHOW_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/show-windows}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
host=x86_64-w64-mingw32
jobs=${SHOW_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6
toolchain=$src/cmake/mingw-w64-x86_64.cmake

for tool in $host-gcc-posix $host-g++-posix cmake make zip wine; do
  command -v "$tool" >/dev/null || {
    echo "build-windows.sh: $tool is missing (scripts/install-deps.sh --packaging)" >&2
    exit 1
  }
done

"$src/scripts/debian-source.sh" "$cache/debian-src" libsdl2 libopenmpt libpng1.6 zlib > "$build/sources.txt"
dir_of() { sed -n "s/^$1 [^ ]* //p" "$build/sources.txt"; }
# One prefix for all four, named after their versions, this script's recipe and the toolchain.
key=$( (cut -d' ' -f1,2 "$build/sources.txt"; sed -n '/^# recipe:/,/^# end of recipe/p' "$0"; cat "$toolchain") |
  sha256sum | cut -c1-16)
deps=$cache/deps-$key

# recipe:
build_deps() {
  rm -rf "$deps" "$cache/work"
  mkdir -p "$deps" "$cache/work"
  export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig"
  cross="-DCMAKE_TOOLCHAIN_FILE=$toolchain -DCMAKE_PREFIX_PATH=$deps -DCMAKE_INSTALL_PREFIX=$deps -DCMAKE_BUILD_TYPE=Release"

  # zlib and libpng: static, for show-data's and show-capture's PNG files.
  cp -a "$(dir_of zlib)" "$cache/work/zlib"
  (cd "$cache/work/zlib" && for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite \
      infback inffast inflate inftrees trees uncompr zutil; do
    $host-gcc-posix -O2 -c "$c.c" -o "$c.o"
  done && $host-ar rcs libz.a ./*.o)
  mkdir -p "$deps/include" "$deps/lib"
  cp "$cache/work/zlib/zlib.h" "$cache/work/zlib/zconf.h" "$deps/include/"
  cp "$cache/work/zlib/libz.a" "$deps/lib/"

  cmake -S "$(dir_of libpng1.6)" -B "$cache/work/libpng" $cross -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$deps" >&2
  cmake --build "$cache/work/libpng" -j"$jobs" >&2
  cmake --install "$cache/work/libpng" >&2

  cmake -S "$(dir_of libsdl2)" -B "$cache/work/sdl2" $cross -DSDL_SHARED=ON -DSDL_STATIC=OFF \
    -DSDL_TEST=OFF >&2
  cmake --build "$cache/work/sdl2" -j"$jobs" >&2
  cmake --install "$cache/work/sdl2" >&2

  # libopenmpt: the library alone, none of the player's or the optional formats' libraries.
  mkdir -p "$cache/work/openmpt"
  (cd "$cache/work/openmpt" && "$(dir_of libopenmpt)/configure" --host=$host --prefix="$deps" \
    --enable-shared --disable-static --disable-openmpt123 --disable-examples --disable-tests \
    --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
    --without-vorbisfile --without-pulseaudio --without-portaudio --without-portaudiocpp \
    --without-sndfile --without-flac CC=$host-gcc-posix CXX=$host-g++-posix \
    LDFLAGS="-static-libgcc -static-libstdc++" >&2)
  make -C "$cache/work/openmpt" -j"$jobs" >&2
  make -C "$cache/work/openmpt" install >&2
  rm -rf "$cache/work"
  touch "$deps/.built"
}
# end of recipe
if [ ! -f "$deps/.built" ]; then
  echo "build-windows.sh: building SDL2, libopenmpt, libpng and zlib for Windows (log: $cache/deps.log)" >&2
  if ! (build_deps) > "$cache/deps.log" 2>&1; then
    tail -n 40 "$cache/deps.log" >&2
    echo "build-windows.sh: building the libraries failed; the whole log is $cache/deps.log" >&2
    exit 1
  fi
  # Libraries built for older versions or recipes are not used again.
  for old in "$cache"/deps-*; do
    [ "$old" = "$deps" ] || rm -rf "$old"
  done
fi

export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig"
export WINEPATH="$deps/bin;/usr/$host/lib;$(dirname "$($host-gcc-posix -print-libgcc-file-name)")"
export WINEDEBUG=-all
# A tree configured against other libraries (older versions, another cache) starts afresh.
if [ "$(cat "$build/cross/.deps" 2>/dev/null)" != "$deps" ]; then
  rm -rf "$build/cross"
  mkdir -p "$build/cross"
  echo "$deps" > "$build/cross/.deps"
fi
# The data files are made by show-data.exe itself, under Wine (the toolchain's emulator).
cmake -S "$src" -B "$build/cross" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DSHOW_TESTS=OFF -DSHOW_BENCH=OFF >&2
cmake --build "$build/cross" -j"$jobs" --target show show-capture show-data show_data_files >&2

name=lumbo-windows-x86_64
stage=$build/$name
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage"
cp "$build/cross/show.exe" "$stage/lumbo.exe"
cp "$build/cross/tools/capture/show-capture.exe" "$build/cross/tools/data/show-data.exe" "$stage/"
cp "$build/cross/data/data.dat" "$build/cross/data/introtxt.txt" "$build/cross/data/lumbo(c).s3m" "$stage/"

# Every DLL the executables name that is not part of Windows itself, found in our prefix
# or the MinGW runtime, and the DLLs those name in turn.
search="$deps/bin $(dirname "$($host-gcc-posix -print-libgcc-file-name)") /usr/$host/lib"
pending="$stage/lumbo.exe $stage/show-capture.exe $stage/show-data.exe"
while [ -n "$pending" ]; do
  next=""
  for binary in $pending; do
    for dll in $($host-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
      [ -f "$stage/$dll" ] && continue
      for d in $search; do
        if [ -f "$d/$dll" ]; then
          cp "$d/$dll" "$stage/"
          next="$next $stage/$dll"
          break
        fi
      done
    done
  done
  pending=$next
done
# Strip stamps PE files with SOURCE_DATE_EPOCH when set: the last commit's time, so the
# same sources give the same zip contents.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 0)} \
  $host-strip "$stage/"*.exe "$stage/"*.dll

sed 's/$/\r/' "$src/packaging/windows-readme.txt" > "$stage/README.txt"
(cd "$build" && zip -q -r "$name.zip" "$name")
echo "$build/$name.zip"
