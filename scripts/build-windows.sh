#!/bin/sh
# The Windows build: cross-compiled with MinGW-w64 on Debian, SDL2, libopenmpt, libpng and
# zlib built static for Windows from Debian's own source packages, then one zip with
# lumbo.exe, lumbo-capture.exe and lumbo-data.exe (each linked whole: no DLLs), the data
# files, README.txt, VERSIONS.txt (the libraries' versions and any fixes missing from them),
# LICENSE.txt and LICENSES/ (the licence of every library linked in).
#
#   scripts/build-windows.sh [BUILD_DIR]        (default build-windows)
#
# The unpacked sources and the built libraries are kept in LUMBO_WINDOWS_CACHE (default
# ~/.cache/lumbo-windows), keyed by the source versions, so a second run builds only the
# show. Runs may share the cache at once. Prints the zip's path on the last line.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$src/build-windows}" && cd "${1:-$src/build-windows}" && pwd)
cache=${LUMBO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumbo-windows}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
host=x86_64-w64-mingw32
jobs=${LUMBO_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6
toolchain=$src/cmake/mingw-w64-x86_64.cmake

for tool in $host-gcc-posix $host-g++-posix cmake make zip wine icotool flock dpkg-deb; do
  command -v "$tool" >/dev/null || {
    echo "build-windows.sh: $tool is missing (scripts/install-deps.sh --packaging)" >&2
    exit 1
  }
done

# shellcheck source=SCRIPTDIR/lib/sources.sh
. "$src/scripts/lib/sources.sh"
"$src/scripts/debian-source.sh" "$cache/debian-src" libsdl2 libopenmpt libpng1.6 zlib > "$build/sources.txt"
dir_of() { source_dir "$1" "$build/sources.txt"; }
# One prefix for all four, named after their versions, this script's recipe and the toolchain.
key=$( (cut -d' ' -f1,2 "$build/sources.txt"; sed -n '/^# recipe:/,/^# end of recipe/p' "$0"; cat "$toolchain") |
  sha256sum | cut -c1-16)
deps=$cache/deps-$key

# Several runs may share the cache (two checkouts, CI beside a developer): the prefix is
# built once and held while it is used (scripts/lib/cache.sh).
# shellcheck source=SCRIPTDIR/lib/cache.sh
. "$src/scripts/lib/cache.sh"
cache_hold "$cache" "deps-$key" 8

# recipe:
# Everything static, linked into each program: one C++ runtime in the process, no DLLs.
build_deps() {
  rm -rf "$deps"
  work=$deps/.work
  mkdir -p "$deps/include" "$deps/lib" "$work"
  export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig"
  cross="-DCMAKE_TOOLCHAIN_FILE=$toolchain -DCMAKE_PREFIX_PATH=$deps -DCMAKE_INSTALL_PREFIX=$deps -DCMAKE_BUILD_TYPE=Release"

  # zlib and libpng: for lumbo-data's and lumbo-capture's PNG files.
  cp -a "$(dir_of zlib)" "$work/zlib"
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
      inftrees trees uncompr zutil; do
    $host-gcc-posix -O2 -c "$work/zlib/$c.c" -o "$work/zlib/$c.o"
  done
  $host-ar rcs "$work/zlib/libz.a" "$work/zlib/"*.o
  cp "$work/zlib/zlib.h" "$work/zlib/zconf.h" "$deps/include/"
  cp "$work/zlib/libz.a" "$deps/lib/"

  cmake -S "$(dir_of libpng1.6)" -B "$work/libpng" $cross -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$deps"
  cmake --build "$work/libpng" -j"$jobs"
  cmake --install "$work/libpng"

  cmake -S "$(dir_of libsdl2)" -B "$work/sdl2" $cross -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  cmake --build "$work/sdl2" -j"$jobs"
  cmake --install "$work/sdl2"

  # libopenmpt: the library alone, none of the player's or the optional formats' libraries.
  mkdir -p "$work/openmpt"
  (cd "$work/openmpt" && "$(dir_of libopenmpt)/configure" --host=$host --prefix="$deps" \
    --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
    --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
    --without-vorbisfile --without-pulseaudio --without-portaudio --without-portaudiocpp \
    --without-sndfile --without-flac CC=$host-gcc-posix CXX=$host-g++-posix)
  make -C "$work/openmpt" -j"$jobs"
  make -C "$work/openmpt" install
  rm -rf "$work"
}
# end of recipe
cache_build "$cache" "deps-$key" 8 "build-windows.sh: building SDL2, libopenmpt, libpng and zlib for Windows" build_deps
cache_clean "$cache" "deps-*" "deps-$key"

export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig"
WINEPATH="$deps/bin;/usr/$host/lib;$(dirname "$($host-gcc-posix -print-libgcc-file-name)")"
export WINEPATH
export WINEDEBUG=-all
# Wine's own state in the cache, not in ~/.wine; no menu entries made for what it runs, nor the offers to install Wine's .NET and browser, which the programs do not use.
export WINEPREFIX="$cache/wine" WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# A tree configured against other libraries (older versions, another cache) starts afresh.
if [ "$(cat "$build/cross/.deps" 2>/dev/null)" != "$deps" ]; then
  rm -rf "$build/cross"
  mkdir -p "$build/cross"
  echo "$deps" > "$build/cross/.deps"
fi
# The data files are made by lumbo-data.exe itself, under Wine (the toolchain's emulator).
cmake -S "$src" -B "$build/cross" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DLUMBO_TESTS=OFF -DLUMBO_BENCH=OFF -DLUMBO_STATIC_LIBS=ON >&2 8>&- 9>&-
cmake --build "$build/cross" -j"$jobs" --target lumbo lumbo-capture lumbo-data-release show_data_files >&2 8>&- 9>&-

name=lumbo-windows-x86_64
show_version=$(sed -n 's/^project(lumbo VERSION \([^ ]*\) .*/\1/p' "$src/CMakeLists.txt")
stage=$build/$name
rm -rf "$stage" "$build/$name.zip"
mkdir -p "$stage/LICENSES"
cp "$build/cross/lumbo.exe" "$stage/lumbo.exe"
cp "$build/cross/tools/capture/lumbo-capture.exe" "$stage/lumbo-capture.exe"
cp "$build/cross/tools/data/lumbo-data-release.exe" "$stage/lumbo-data.exe"
cp "$build/cross/data/data.dat" "$build/cross/data/introtxt.txt" "$build/cross/data/lumbo(c).s3m" "$stage/"

# Everything is linked into the programs: a DLL they name must be part of Windows itself,
# never one from the toolchain or the libraries' prefix.
for binary in "$stage/"*.exe; do
  for dll in $($host-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
    for d in "$deps/bin" "$(dirname "$($host-gcc-posix -print-libgcc-file-name)")" "/usr/$host/lib"; do
      if [ -f "$d/$dll" ]; then
        echo "build-windows.sh: $(basename "$binary") needs $d/$dll; the programs must link everything in" >&2
        exit 1
      fi
    done
  done
done
# Strip stamps PE files with SOURCE_DATE_EPOCH when set: the last commit's time, so the
# same sources give the same zip, whose entries are dated by it too.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH
$host-strip "$stage/"*.exe

# The licences of everything linked in, each from its Debian source: the upstream licence
# files and debian/copyright, which names the licence of every file in it (SDL's yuv2rgb,
# software YUV and libm parts among them).
"$src/scripts/debian-source.sh" "$cache/debian-src" mingw-w64 > "$build/toolchain-sources.txt"
version_of() { source_version "$1" "$build/sources.txt" "$build/toolchain-sources.txt"; }
dir_of_tool() { source_dir "$1" "$build/toolchain-sources.txt"; }
# The upstream version inside a Debian one: no epoch, no Debian revision, no repack mark.
upstream() { echo "$1" | sed 's/^[0-9]*://; s/-[^-]*$//; s/[+.~]dfsg.*//'; }
# linked_into ARCHIVE...: the programs whose link took code from one of the archives, as the
# linker's map of each tells ("lumbo.exe and lumbo-capture.exe").
linked_into() {
  found=""
  for program in lumbo lumbo-capture lumbo-data; do
    for archive in "$@"; do
      if grep -q "[/\\]$archive(" "$build/cross/$program.map"; then
        found="$found${found:+, }$program.exe"
        break
      fi
    done
  done
  [ -n "$found" ] || { echo "build-windows.sh: no program links $*" >&2; return 1; }
  echo "$found" | sed 's/\(.*\), /\1 and /'
}
# notice FILE LIBRARY VERSION ARCHIVES ORIGIN DIR PART...: PARTs are files under DIR; ARCHIVES
# the library's static archives as linked.
notice() {
  out=$stage/LICENSES/$1 library=$2 version=$3 archives=$4 origin=$5 dir=$6
  shift 6
  # shellcheck disable=SC2086
  programs=$(linked_into $archives) || exit 1
  {
    echo "$library $version, linked into $programs."
    echo "$origin"
    if for part in "$@"; do cat "$dir/$part"; done | grep -q "/usr/share/common-licenses/"; then
      echo "Each licence text named below as a file in /usr/share/common-licenses/ is in LICENSES/common-licenses/, as that name with .txt."
    fi
    for part in "$@"; do
      printf '\n==== %s ====\n\n' "$part"
      cat "$dir/$part"
    done
  } | sed 's/$/\r/' > "$out"
}
from_source() { echo "Built from the Debian source package $1 $(version_of "$1"); below, from that source:"; }
# linked PACKAGE ARCHIVE...: the licence files of the package's source over the code the
# programs took from its archives (SDL's yuv2rgb and hidapi among them), then its
# debian/copyright, which names the licence of every file (SDL's libm and software YUV).
linked() {
  package=$1
  shift
  for archive in "$@"; do
    "$src/scripts/linked-notices.sh" "$(dir_of "$package")" "$archive" "$build/cross/"*.map
  done | awk '!seen[$0]++'
  echo debian/copyright
}
# shellcheck disable=SC2046
notice SDL2.txt SDL2 "$(upstream "$(version_of libsdl2)")" libSDL2.a "$(from_source libsdl2)" "$(dir_of libsdl2)" \
  $(linked libsdl2 libSDL2.a)
# shellcheck disable=SC2046
notice libopenmpt.txt libopenmpt "$(upstream "$(version_of libopenmpt)")" libopenmpt.a "$(from_source libopenmpt)" \
  "$(dir_of libopenmpt)" $(linked libopenmpt libopenmpt.a)
# shellcheck disable=SC2046
notice libpng.txt libpng "$(upstream "$(version_of libpng1.6)")" "libpng16.a libpng.a" "$(from_source libpng1.6)" \
  "$(dir_of libpng1.6)" $(linked libpng1.6 libpng16.a libpng.a)
# shellcheck disable=SC2046
notice zlib.txt zlib "$(upstream "$(version_of zlib)")" libz.a "$(from_source zlib)" "$(dir_of zlib)" \
  $(linked zlib libz.a)
mingw_version=$(upstream "$(version_of mingw-w64)")
notice winpthreads.txt winpthreads "$mingw_version" "libwinpthread.a libpthread.a" "$(from_source mingw-w64)" "$(dir_of_tool mingw-w64)" \
  mingw-w64-libraries/winpthreads/COPYING debian/copyright
notice mingw-w64-runtime.txt "The mingw-w64 runtime" "$mingw_version" "libmingw32.a libmingwex.a" "$(from_source mingw-w64)" \
  "$(dir_of_tool mingw-w64)" COPYING COPYING.MinGW-w64-runtime/COPYING.MinGW-w64-runtime.txt debian/copyright
# GCC's runtime is the compiler's own: its text is the copyright file of the installed
# compiler package, its source's debian/copyright, with the GCC Runtime Library Exception.
gxx=$(dpkg-query -S "$($host-g++-posix -print-file-name=libstdc++.a)" | cut -d: -f1)
notice GCC-runtime.txt "GCC's runtime libraries (libstdc++, libgcc)" "$(dpkg-query -W -f='${Version}' "$gxx" | sed 's/-.*//')" \
  "libstdc++.a libgcc.a libgcc_eh.a" "From the Debian package $gxx $(dpkg-query -W -f='${Version}, source package ${source:Package} ${source:Version}' "$gxx"); below, its copyright file (the source's debian/copyright):" \
  "/usr/share/doc/$gxx" copyright
sed 's/$/\r/' "$src/LICENSE" > "$stage/LICENSE.txt"
# The licence texts the notices point to on a Debian system, which Windows has not.
mkdir -p "$stage/LICENSES/common-licenses"
for text in $(cat "$stage/LICENSES/"*.txt | grep -o '/usr/share/common-licenses/[A-Za-z0-9.+_-]*[A-Za-z0-9]' |
    sed 's|.*/||' | sort -u); do
  [ -f "/usr/share/common-licenses/$text" ] || {
    echo "build-windows.sh: a notice names /usr/share/common-licenses/$text, which this machine lacks" >&2
    exit 1
  }
  sed 's/$/\r/' "/usr/share/common-licenses/$text" > "$stage/LICENSES/common-licenses/$text.txt"
done

# Each library's version and source, and the fixes of newer Debian versions that could not
# be had (their changelog read from the newer binary package, which does download).
# used_by PACKAGE: where the programs run that library's code.
used_by() {
  case $1 in
    libpng1.6) echo "libpng reads PNG files only in 'lumbo-data pack'; the show, lumbo-capture and the other" \
                    "lumbo-data commands only write them. A fix in the read path matters to 'lumbo-data pack' alone." ;;
    zlib) echo "zlib compresses every PNG the programs write (F12, lumbo-capture, lumbo-data) and" \
               "decompresses only in 'lumbo-data pack'; the changelog does not say which part each fix is in." ;;
    *) echo "All its code paths may run in the programs." ;;
  esac
}
missing_fixes() {
  package=$1 built=$2 newer=$3
  dl=$(mktemp -d)
  for binary in $(sed -n 's/^Package: //p' "$(dir_of "$package")/debian/control"); do
    (cd "$dl" && apt-get download -q "$binary=$newer") >/dev/null 2>&1 || continue
    if dpkg-deb --fsys-tarfile "$dl/"*.deb | tar -xO --wildcards './usr/share/doc/*/changelog.Debian.gz' 2>/dev/null |
        gzip -dc > "$dl/changelog" 2>/dev/null && [ -s "$dl/changelog" ]; then
      # The entries above the one built.
      awk -v built="$built" 'index($0, "(" built ")") { exit } { print "    " $0 }' "$dl/changelog"
      rm -rf "$dl"
      return 0
    fi
    rm -f "$dl/"*.deb
  done
  rm -rf "$dl"
  echo "    (no binary package of $package $newer could be downloaded to read its changelog)"
}
# carried DIR: the security fixes Debian's source at DIR carries over its upstream release: the
# CVEs named in the changelog's entries of that upstream version, and the patches of its
# series that name one.
carried() {
  this=$(dpkg-parsechangelog -l "$1/debian/changelog" -S Version | sed 's/^[0-9]*://; s/-[^-]*$//')
  # An entry starts with its header line, "PACKAGE (VERSION) DISTRIBUTION; urgency=...".
  cves=$(awk -v this="$this" '/^[a-z0-9]/ { v = $2; gsub(/[()]/, "", v); sub(/^[0-9]+:/, "", v); sub(/-[^-]*$/, "", v) }
    v == this' "$1/debian/changelog" |
    grep -o 'CVE[- ][0-9]\{4\}-[0-9]\{4,\}' | sed 's/ /-/' | sort -u)
  patches=$(grep -v '^#' "$1/debian/patches/series" 2>/dev/null | grep -c -i 'CVE' || true)
  if [ -z "$cves" ]; then
    echo "no security fix named in its changelog over upstream $this"
  else
    echo "$(echo "$cves" | wc -l) security fixes over upstream $this, in $patches patches: $(echo "$cves" | tr '\n' ' ' | sed 's/ $//; s/ /, /g')"
  fi
}
{
  echo "Lumbo $show_version for Windows: the libraries linked into its programs"
  echo
  while read -r package version dir newer; do
    case $package in libsdl2) library=SDL2 ;; libpng1.6) library=libpng ;; *) library=$package ;; esac
    echo "$library $version (Debian source package $package): $(carried "$dir")"
    for n in $newer; do
      echo "  Debian's index names $package $n, whose source did not download; built from $version instead."
      echo "  The fixes of $n missing here (from its binary package's changelog.Debian.gz):"
      missing_fixes "$package" "$version" "$n"
      echo "  $(used_by "$package")"
    done
  done < "$build/sources.txt"
  echo "winpthreads and the mingw-w64 runtime $(version_of mingw-w64) (Debian source package mingw-w64): $(carried "$(dir_of_tool mingw-w64)")"
  echo "GCC's runtime (libstdc++, libgcc) $(dpkg-query -W -f='${Version} as the Debian package ${Package}, source package ${source:Package} ${source:Version}' "$gxx")"
} | sed 's/$/\r/' > "$stage/VERSIONS.txt"

sed "s/@version@/$show_version/" "$src/packaging/windows-readme.txt" | sed 's/$/\r/' > "$stage/README.txt"
# The zip the same bytes for the same sources: every entry dated by SOURCE_DATE_EPOCH (zip keeps
# local time: UTC here), in one order, with the same modes whatever the umask, and no extra
# fields (owner, times to the second).
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage/"*.exe
(cd "$build" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$name.zip")
echo "$build/$name.zip"
