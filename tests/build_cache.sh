#!/bin/sh
# The cross builds' library cache (scripts/lib/cache.sh) on a recipe of a few lines, in a
# cache folder of its own: a failed build marks nothing built and the next run builds
# anew; two runs at once both succeed and build once; a run removes the old prefixes no
# run holds and keeps the one a run holds.
# Usage: build_cache.sh SOURCE_DIR
set -u
lib=$1/scripts/lib/cache.sh
work=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cache=$work/cache

# run N KEY [fail]: one build of the prefix toy-KEY as the build scripts make it; the
# recipe writes a file, waits a little (for two runs to meet) and fails when asked.
run() {
  sh -c '
    set -eu
    . "$1"
    steps() {
      echo "$3" > "$2/made"
      sleep 1
      [ "$4" != fail ]
      cp "$2/made" "$1/made"
    }
    recipe() { steps "$1" "$2" "$KEY" "$MODE"; }
    KEY=$3 MODE=$4
    cache_hold "$2" "toy-$3" 8
    cache_build "$2" "toy-$3" 8 "Building the toy $3" recipe
    cache_clean "$2" "toy-*" "toy-$3"
    cat "$2/toy-$3/made"
  ' run "$lib" "$cache" "$2" "${3:-ok}" > "$work/$1.out" 2> "$work/$1.err"
}
builds() { cat "$work"/*.err | grep -c "^Building the toy $1 "; }

if run failing a fail; then fail "a failed build succeeded"; fi
[ ! -e "$cache/toy-a/.built" ] || fail "a failed build is marked built"
grep -q "Building the toy a: failed" "$work/failing.err" || fail "the failure is not told: $(cat "$work/failing.err")"
run again a || fail "the run after a failed one failed: $(cat "$work/again.err")"
[ -f "$cache/toy-a/.built" ] && [ "$(cat "$work/again.out")" = a ] || fail "the run after a failed one did not build"

rm -f "$work"/*.err
run first b & first=$!
run second b & second=$!
wait "$first" || fail "the first of two runs at once failed: $(cat "$work/first.err")"
wait "$second" || fail "the second of two runs at once failed: $(cat "$work/second.err")"
[ "$(builds b)" -eq 1 ] || fail "two runs at once built $(builds b) times"
[ "$(cat "$work/first.out")" = b ] && [ "$(cat "$work/second.out")" = b ] || fail "a run did not get the prefix"

# toy-b held by a run (a shared lock, as a build using it holds it); toy-a by none.
# The holder is the one process that holds the lock, so that the clean-up's kill ends it.
sh -c 'exec 5>"$1"; flock -s 5; exec sleep 600' holder "$cache/locks/toy-b" >/dev/null 2>&1 &
holder=$!
while flock -x -n "$cache/locks/toy-b" true; do sleep 0.1; done
run newer c || fail "the newer run failed: $(cat "$work/newer.err")"
[ -d "$cache/toy-b" ] || fail "an old prefix a run holds was removed"
[ ! -e "$cache/toy-a" ] || fail "an old prefix no run holds was kept"
[ -f "$cache/toy-c/.built" ] || fail "the newer prefix is not built"

[ "$failures" -eq 0 ] && echo "the build cache: a failed build marks nothing, two at once build once, old prefixes go when unheld"
exit "$((failures != 0))"
