# The build-once cache of the cross builds' libraries: one folder (prefix) per key under a
# cache folder, built by one run while the others wait, used by many at once, and removed
# once a newer key has replaced it and no run holds it.
# shellcheck shell=sh
#
# The helpers' own variables are named cache_*: the scripts sourcing this are sh, without
# locals.
#
# Each prefix has its lock, CACHE/locks/NAME: exclusive while it is built, shared while it
# is used. The cache's own lock, CACHE/locks/cache on descriptor 9, shared while a run takes
# its hold on a prefix, keeps the clean-up out meanwhile. The programs the steps start get
# none of these descriptors (7 to 9): one left running (a Wine server) must not hold them.

# cache_hold CACHE NAME FD: a shared hold on the prefix CACHE/NAME on descriptor FD (7 or 8).
cache_hold() {
  mkdir -p "$1/locks"
  exec 9>"$1/locks/cache"
  flock -s 9
  # Opened only under the cache's lock: the clean-up may then remove an unheld prefix's lock.
  eval "exec $3>\"\$1/locks/\$2\""
  flock -s "$3"
  flock -u 9
}

# cache_build CACHE NAME FD MESSAGE STEPS: makes sure the held prefix CACHE/NAME is built,
# by the function STEPS (given the prefix and a work folder in it), its output in
# CACHE/NAME.log. A run that meets a build under way waits for it, and builds anew if that
# one failed. Marked built only when every step succeeded.
cache_build() {
  cache_prefix=$1/$2
  while [ ! -f "$cache_prefix/.built" ]; do
    flock -x "$3"
    [ -f "$cache_prefix/.built" ] && break
    echo "$4 (log: $cache_prefix.log)" >&2
    # Not under if or ||, where the shell would ignore set -e inside: the first failing
    # step ends the build.
    set +e
    (set -e; rm -rf "$cache_prefix"; mkdir -p "$cache_prefix/.work"; "$5" "$cache_prefix" "$cache_prefix/.work"; rm -rf "$cache_prefix/.work") \
      > "$cache_prefix.log" 2>&1 7>&- 8>&- 9>&-
    cache_status=$?
    set -e
    if [ "$cache_status" -ne 0 ]; then
      tail -n 40 "$cache_prefix.log" >&2
      echo "$4: failed; the whole log is $cache_prefix.log" >&2
      return 1
    fi
    touch "$cache_prefix/.built"
  done
  flock -s "$3"
}

# cache_clean CACHE PATTERN KEEP...: the prefixes CACHE/PATTERN other than KEEP (names),
# built for older versions or recipes, removed when no run holds them. Only while no run is
# taking its hold; else a later run does it.
cache_clean() {
  cache_dir=$1 cache_pattern=$2
  shift 2
  exec 9>"$cache_dir/locks/cache"
  flock -x -n 9 || return 0
  for cache_old in "$cache_dir"/$cache_pattern; do
    [ -d "$cache_old" ] || continue
    cache_name=$(basename "$cache_old")
    cache_keep=0
    for cache_k in "$@"; do [ "$cache_name" = "$cache_k" ] && cache_keep=1; done
    [ "$cache_keep" -eq 0 ] || continue
    cache_lock=$cache_dir/locks/$cache_name
    (flock -x -n 6 && rm -rf "$cache_old" "$cache_old.log" "$cache_lock") 6>"$cache_lock" || true
  done
  flock -u 9
}
