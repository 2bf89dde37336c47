#!/bin/sh
# The Debian package, built as a Debian build makes one: the compiler and linker flags of
# dpkg-buildflags with every hardening feature (fortified functions, the strong stack
# protector, a read-only relocation table bound at start-up), a tree of its own with no
# tests, and SOURCE_DATE_EPOCH from the last commit, so that the same commit gives the
# same .deb, byte for byte, in any folder.
#
#   scripts/build-deb.sh [BUILD_DIR]        (default build-deb)
#
# Prints the package's path on the last line.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$src/build-deb}" && cd "${1:-$src/build-deb}" && pwd)
jobs=${SHOW_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6
for tool in dpkg-buildflags dpkg-shlibdeps cmake cpack; do
  command -v "$tool" >/dev/null || {
    echo "build-deb.sh: $tool is missing (scripts/install-deps.sh --packaging)" >&2
    exit 1
  }
done

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 0)}
export SOURCE_DATE_EPOCH
# dpkg-buildflags maps the folder it is asked in out of the binaries' file names; the
# build folder is mapped too, so that where the package was built leaves no trace.
cd "$src"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS: the preprocessor's (_FORTIFY_SOURCE) go with the compilers'.
map="-ffile-prefix-map=$build=build"
CFLAGS="$CPPFLAGS $CFLAGS $map" CXXFLAGS="$CPPFLAGS $CXXFLAGS $map"
export CFLAGS CXXFLAGS LDFLAGS
# CMake reads the flags at a tree's first configure: a tree configured with others is
# configured anew.
flags="$CFLAGS $CXXFLAGS $LDFLAGS"
if [ "$(cat "$build/.deb-flags" 2>/dev/null)" != "$flags" ]; then
  rm -f "$build/CMakeCache.txt"
  echo "$flags" > "$build/.deb-flags"
fi
# Build type None, as Debian's own CMake builds: the flags above and no others.
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=None -DSHOW_TESTS=OFF -DSHOW_BENCH=OFF >&2
cmake --build "$build" -j"$jobs" >&2
rm -f "$build"/lumbo_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/lumbo_*.deb
