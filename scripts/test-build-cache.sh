#!/bin/sh
# The library caches of scripts/build-windows.sh and scripts/build-web.sh under failure and
# concurrency, each in a cache of its own; the usual cache is only read, to lend its
# downloaded Debian sources:
#  - a library build made to fail marks nothing built, and the next run builds it again;
#  - two runs at once, in two build folders on one cache, both succeed and build the
#    libraries once;
#  - (Windows) an old prefix a run still holds is kept, one no run holds is removed.
#
#   scripts/test-build-cache.sh windows|web [NATIVE_BUILD_DIR]
#
# The web case needs the native tree (default build) for its lumbo-data.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
what=$1
native=$(cd "${2:-$src/build}" && pwd)
work=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
. "$src/scripts/checks.sh"
usual=${XDG_CACHE_HOME:-$HOME/.cache}
cache=$work/cache
mkdir -p "$cache" "$work/broken"

# run N [PATH]: one run of the build into its own folder, its stderr kept as N.err.
if [ "$what" = windows ]; then
  [ -d "$usual/lumbo-windows/debian-src" ] && cp -a "$usual/lumbo-windows/debian-src" "$cache/"
  # Breaks the first library step (zlib's archive); the rest of the recipe would still run.
  printf '#!/bin/sh\nexit 1\n' > "$work/broken/x86_64-w64-mingw32-ar"
  run() {
    LUMBO_WINDOWS_CACHE=$cache LUMBO_JOBS=3 PATH=${2:-$PATH} "$src/scripts/build-windows.sh" "$work/build-$1" \
      > "$work/$1.out" 2> "$work/$1.err"
  }
  built() { ls "$cache"/deps-*/.built 2>/dev/null; }
  building="building SDL2, libopenmpt"
else
  for d in apt src; do [ -d "$usual/lumbo-web/$d" ] && cp -a "$usual/lumbo-web/$d" "$cache/"; done
  printf '#!/bin/sh\nexit 1\n' > "$work/broken/emcmake"
  run() {
    LUMBO_WEB_CACHE=$cache LUMBO_WEB_JOBS=3 LUMBO_NATIVE_BUILD=$native LUMBO_WEB_BUILD=$work/wasm-$1 \
      PATH=${2:-$PATH} "$src/scripts/build-web.sh" "$work/site-$1" > "$work/$1.out" 2> "$work/$1.err"
  }
  built() { ls "$cache"/libs/*/.built 2>/dev/null; }
  building="Building SDL2"
fi
chmod +x "$work/broken/"*

failed_build() {
  if run failing "$work/broken:$PATH"; then echo "the broken build succeeded"; return 1; fi
  if built; then echo "marked built after a failed build"; return 1; fi
  grep -q "$building" "$work/failing.err" || { cat "$work/failing.err"; return 1; }
}
check "$what: a library build made to fail leaves nothing marked built" failed_build

if [ "$what" = windows ]; then
  # Two old prefixes: one held by a run (a shared lock, as a build in progress holds it).
  mkdir -p "$cache/locks" "$cache/deps-00000000000000aa" "$cache/deps-00000000000000bb"
  sh -c 'exec 5>"$1"; flock -s 5; exec sleep 3600' holder "$cache/locks/deps-00000000000000aa" >/dev/null 2>&1 &
  holder=$!
fi

together() {
  run first & first=$!
  run second & second=$!
  wait "$first"; a=$?
  wait "$second"; b=$?
  [ "$a" -eq 0 ] || { echo "the first run failed:"; tail -n 20 "$work/first.err"; return 1; }
  [ "$b" -eq 0 ] || { echo "the second run failed:"; tail -n 20 "$work/second.err"; return 1; }
  for n in first second; do
    out=$(tail -n 1 "$work/$n.out")
    [ -e "$out" ] || { echo "the $n run made nothing: $out"; return 1; }
  done
  count=$(cat "$work/first.err" "$work/second.err" | grep -c "$building")
  [ "$count" -eq 1 ] || { echo "the libraries were built $count times"; return 1; }
  built > /dev/null || { echo "nothing marked built"; return 1; }
}
check "$what: after it, two runs at once both succeed, building the libraries once" together

if [ "$what" = windows ]; then
  old_prefixes() {
    [ -d "$cache/deps-00000000000000aa" ] || { echo "removed a prefix a run holds"; return 1; }
    [ ! -e "$cache/deps-00000000000000bb" ] || { echo "kept an old prefix no run holds"; return 1; }
  }
  check "windows: an old prefix is removed only when no run holds it" old_prefixes
fi

report "$what cache"
