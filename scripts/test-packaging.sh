#!/bin/bash
# The installed show, as a user gets it: `cmake --install` into a scratch prefix and the
# Debian package extracted into a scratch root (no system install). Checks the layout, the
# launcher, the metainfo and the manual pages, runs the installed show from a folder with no
# data in it, and compares the package's capture with the build tree's byte for byte.
#
#   scripts/test-packaging.sh BUILD_DIR
#
# Needs a built tree (the tests' x11probe too) and scripts/install-deps.sh --packaging.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$src/scripts/checks.sh"

prefix=$work/prefix
installed() {
  cmake --install "$build" --prefix "$prefix" --strip > /dev/null || return 1
  for f in bin/lumbo bin/lumbo-capture bin/lumbo-data share/lumbo/data.dat share/lumbo/introtxt.txt \
           "share/lumbo/lumbo(c).s3m" share/applications/io.github.lumbo_port.lumbo.desktop \
           share/metainfo/io.github.lumbo_port.lumbo.metainfo.xml share/man/man6/lumbo.6.gz \
           share/man/man1/lumbo-capture.1.gz share/man/man1/lumbo-data.1.gz share/doc/lumbo/copyright; do
    [ -f "$prefix/$f" ] || { echo "missing $f"; return 1; }
  done
  for size in 16 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/lumbo.png
    file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || { file "$icon"; return 1; }
  done
  # The build tree's programs, by the names they are installed under.
  [ -x "$build/lumbo" ] && [ -x "$build/tools/capture/lumbo-capture" ] && [ -x "$build/tools/data/lumbo-data" ]
}
check "cmake --install lays out the programs, the data, the launcher, the icons and the pages" installed

check "the launcher validates" desktop-file-validate "$prefix/share/applications/io.github.lumbo_port.lumbo.desktop"
metainfo() {
  file=$prefix/share/metainfo/io.github.lumbo_port.lumbo.metainfo.xml
  appstreamcli validate --no-net "$file" || return 1
  # The same home page as the package's, who made it, and the page's own preview picture.
  homepage=$(sed -n 's/^Homepage: //p' "$src/debian/control")
  grep -q -F "<url type=\"homepage\">$homepage</url>" "$file" || { echo "no homepage $homepage"; return 1; }
  grep -q "<developer id=" "$file" && grep -q "<developer_name>" "$file" || { echo "no developer"; return 1; }
  grep -q -F ">${homepage}preview.png</image>" "$file" || { echo "no screenshot from the page"; return 1; }
}
check "the metainfo validates, with the package's home page, its developer and a screenshot" metainfo

man_renders() {
  page=$1
  shift
  text=$(MANWIDTH=80 man -l "$page" 2> "$work/man-warnings") || return 1
  [ ! -s "$work/man-warnings" ] || { cat "$work/man-warnings"; return 1; }
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  for heading in "$@"; do
    echo "$text" | grep -q "^$heading" || { echo "no $heading section"; return 1; }
  done
}
check "lumbo(6) renders with its keys, options and files" \
  man_renders "$prefix/share/man/man6/lumbo.6.gz" NAME SYNOPSIS OPTIONS KEYS FILES "EXIT STATUS"
check "lumbo-capture(1) renders" man_renders "$prefix/share/man/man1/lumbo-capture.1.gz" NAME SYNOPSIS OPTIONS
check "lumbo-data(1) renders" man_renders "$prefix/share/man/man1/lumbo-data.1.gz" NAME SYNOPSIS DESCRIPTION

mkdir -p "$work/elsewhere"
options() {
  cd "$work/elsewhere" || return 1
  version="lumbo 1.0.0"
  description=$(git -C "$src" describe --tags --always --dirty 2>/dev/null) && version="$version (git $description)"
  [ "$("$prefix/bin/lumbo" --version)" = "$version" ] || { "$prefix/bin/lumbo" --version; return 1; }
  "$prefix/bin/lumbo" --help | grep -q -- "--data DIR" || return 1
  for bad in --bogus "--data $work/nowhere" "--data" "extra"; do
    # shellcheck disable=SC2086
    "$prefix/bin/lumbo" $bad > "$work/out" 2> "$work/err"
    code=$?
    [ $code -eq 2 ] || { echo "$bad: exit code $code"; return 1; }
    [ "$(wc -l < "$work/err")" -eq 1 ] && [ ! -s "$work/out" ] || { echo "$bad:"; cat "$work/err"; return 1; }
  done
}
check "the installed show's options; a bad one is one line and exit code 2" options
check "the installed show finds its data from a folder without any" \
  "$src/scripts/window-check.sh" --quiet "$build/tests/x11probe" "$work/elsewhere" "$prefix/bin/lumbo"
mkdir -p "$work/empty"
check "the installed show with --data naming an empty folder names the file and that folder" \
  "$src/scripts/window-check.sh" --missing "lumbo: lumbo(c).s3m: not found (looked in: $work/empty)" \
  "$build/tests/x11probe" "$work/elsewhere" "$prefix/bin/lumbo" --data "$work/empty"
check "the build tree's show from a folder without data names both folders it looked in" \
  "$src/scripts/window-check.sh" --missing "lumbo: lumbo(c).s3m: not found (looked in: $work/empty, $(dirname "$build")/share/lumbo)" \
  "$build/tests/x11probe" "$work/empty" "$build/lumbo"

check "the installed show started by its launcher's Exec line says a damaged data file in a message box" \
  "$src/scripts/error-box-check.sh" "$prefix/share/applications/io.github.lumbo_port.lumbo.desktop" "$prefix/bin" \
  "$prefix/share/lumbo" "$build/tests/x11probe"

# install-deps.sh on a fresh system, where unattended upgrades hold apt's lock: it waits, says
# so, and goes on when the lock is free; held past the bound, it stops and says why. apt and
# dpkg-query are stand-ins that log their calls and call every package missing; the lock is
# apt's own file, held open as a holder does.
lock_wait() {
  [ "$(id -u)" -eq 0 ] || { echo "(not root: install-deps.sh prints the command instead; nothing to wait for)"; return 0; }
  command -v fuser > /dev/null || { echo "fuser is missing (psmisc)"; return 1; }
  mkdir -p "$work/fake-apt"
  printf '#!/bin/sh\necho "$(date +%%s) apt-get $*" >> "%s"\n' "$work/apt-calls" > "$work/fake-apt/apt-get"
  printf '#!/bin/sh\necho "unknown ok not-installed"\n' > "$work/fake-apt/dpkg-query"
  chmod +x "$work/fake-apt/apt-get" "$work/fake-apt/dpkg-query"
  : > "$work/apt-calls"
  flock /var/lib/dpkg/lock-frontend sleep 3 &
  holder=$!
  sleep 0.3
  start=$(date +%s)
  PATH="$work/fake-apt:$PATH" "$src/scripts/install-deps.sh" --lock-wait 20 > "$work/deps.out" 2> "$work/deps.err" ||
    { cat "$work/deps.err"; return 1; }
  wait $holder
  cat "$work/deps.err"
  grep -q "holds apt's lock.*waiting up to 20 s" "$work/deps.err" || return 1
  first=$(head -n 1 "$work/apt-calls" | cut -d' ' -f1)
  [ -n "$first" ] && [ $((first - start)) -ge 2 ] || { echo "apt-get ran while the lock was held"; cat "$work/apt-calls"; return 1; }
  grep -q "apt-get -o DPkg::Lock::Timeout=[0-9]* install" "$work/apt-calls" || { cat "$work/apt-calls"; return 1; }
  # Held past the bound: no apt-get at all, a line saying so, exit 1.
  : > "$work/apt-calls"
  flock /var/lib/dpkg/lock-frontend sleep 5 &
  holder=$!
  sleep 0.3
  PATH="$work/fake-apt:$PATH" "$src/scripts/install-deps.sh" --lock-wait 2 > "$work/deps.out" 2> "$work/deps.err" && return 1
  kill $holder 2>/dev/null
  wait $holder 2>/dev/null
  cat "$work/deps.err"
  grep -q "still held after 2 s" "$work/deps.err" && [ ! -s "$work/apt-calls" ]
}
check "install-deps.sh waits for apt's lock a bounded time, and says so" lock_wait

# The Debian packages, built twice from the same tree in two folders under two umasks, and
# once by dpkg-buildpackage alone from a clean clone.
deb=""
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
package() {
  deb=$(umask 022 && "$src/scripts/build-deb.sh" "$work/deb-a" 2> "$work/deb-a.log" | tail -n 1) ||
    { tail -n 20 "$work/deb-a.log"; return 1; }
  for f in "lumbo_$version.dsc" "lumbo_$version.tar.xz" "lumbo-dbgsym_${version}_amd64.deb" \
           "lumbo_${version}_amd64.buildinfo" "lumbo_${version}_amd64.changes"; do
    [ -f "$work/deb-a/$f" ] || { echo "no $f"; ls "$work/deb-a"; return 1; }
  done
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  echo "$depends" | grep -q "libsdl2-2.0-0" && echo "$depends" | grep -q "libopenmpt0" || return 1
  [ "$(dpkg-deb -f "$deb" Section)" = games ] || { dpkg-deb -f "$deb" Section; return 1; }
  dpkg-deb -x "$deb" "$work/root"
  # Debian's games: the programs in /usr/games, their data in /usr/share/games/lumbo.
  for f in usr/games/lumbo usr/games/lumbo-capture usr/games/lumbo-data usr/share/games/lumbo/data.dat \
           usr/share/games/lumbo/introtxt.txt "usr/share/games/lumbo/lumbo(c).s3m"; do
    [ -f "$work/root/$f" ] || { echo "missing $f"; return 1; }
  done
  [ ! -e "$work/root/usr/bin" ] && [ ! -e "$work/root/usr/share/lumbo" ] || { echo "a file outside the games layout"; return 1; }
  zcat "$work/root/usr/share/man/man6/lumbo.6.gz" | grep -q "^\.IR /usr/share/games/lumbo ," ||
    { echo "the manual page names another data folder"; return 1; }
}
check "scripts/build-deb.sh builds the source package, the program's and its -dbgsym, in Debian's games layout" package
reproducible() {
  again=$(umask 002 && "$src/scripts/build-deb.sh" "$work/other/deb-b" 2> "$work/deb-b.log" | tail -n 1) ||
    { tail -n 20 "$work/deb-b.log"; return 1; }
  for f in "lumbo_${version}_amd64.deb" "lumbo-dbgsym_${version}_amd64.deb" "lumbo_$version.tar.xz"; do
    cmp "$work/deb-a/$f" "$work/other/deb-b/$f" ||
      { diff <(dpkg-deb -c "$deb" 2>/dev/null) <(dpkg-deb -c "$again" 2>/dev/null) | head; return 1; }
  done
  # The files are dated by the changelog's last entry, not by the build.
  stamp=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Timestamp)
  date=$(date -u -d "@$stamp" '+%Y-%m-%d %H:%M')
  dpkg-deb -c "$deb" | grep -v -q -- " $date " && { dpkg-deb -c "$deb" | grep -v -- " $date " | head -3; return 1; }
  return 0
}
check "a second build under umask 002 in another folder gives the same packages and source, byte for byte" reproducible
from_clone() {
  git clone -q --no-hardlinks "$src" "$work/clone/lumbo" && git -C "$work/clone/lumbo" checkout -q --detach "$(git -C "$src" rev-parse HEAD)" ||
    return 1
  (cd "$work/clone/lumbo" && DEB_BUILD_OPTIONS="parallel=${LUMBO_JOBS:-4}" dpkg-buildpackage -us -uc > "$work/clone.log" 2>&1) ||
    { tail -n 20 "$work/clone.log"; return 1; }
  ls "$work/clone/lumbo-dbgsym_${version}_amd64.deb" "$work/clone/lumbo_$version.dsc" > /dev/null || return 1
  # The clone holds the last commit: it builds the same program package when the tree does.
  if [ -z "$(git -C "$src" status --porcelain)" ]; then
    cmp "$deb" "$work/clone/lumbo_${version}_amd64.deb" || return 1
  else
    echo "(the working tree differs from its last commit: the clone's package is not compared)"
  fi
}
check "dpkg-buildpackage -us -uc in a clean clone builds the source package, the program's and its -dbgsym" from_clone
lintian_clean() {
  command -v lintian > /dev/null || { echo "lintian is not installed"; return 1; }
  lintian --pedantic --info --display-info "$work/deb-a/lumbo_${version}_amd64.changes" > "$work/lintian" 2>&1
  grep -v "root privileges is not recommended" "$work/lintian"
  ! grep -q "^[EWIP]:" "$work/lintian"
}
check "lintian --pedantic finds nothing in the source package, the program's or its -dbgsym" lintian_clean
hardened() {
  for program in lumbo lumbo-capture lumbo-data; do
    binary=$work/root/usr/games/$program
    readelf -d "$binary" | grep -q "BIND_NOW" && readelf -l "$binary" | grep -q "GNU_RELRO" &&
      readelf -W --dyn-syms "$binary" | grep -q "__stack_chk_fail" &&
      readelf -W --dyn-syms "$binary" | grep -q "_chk@" || { echo "$program is not hardened"; return 1; }
  done
}
check "the packaged programs are bound now, with a read-only relocation table, stack protector and fortified calls" hardened
capture_same() {
  "$build/tools/capture/lumbo-capture" --data "$build/data" "$work/capture-build" > /dev/null || return 1
  (cd "$work/elsewhere" && "$work/root/usr/games/lumbo-capture" --data "$work/root/usr/share/games/lumbo" "$work/capture-deb") \
    > /dev/null || return 1
  diff -r -q "$work/capture-build" "$work/capture-deb"
}
check "the package's capture equals the build tree's, byte for byte" capture_same
check "the package's show, extracted anywhere, finds its data from any folder" \
  "$src/scripts/window-check.sh" --quiet "$build/tests/x11probe" "$work/elsewhere" "$work/root/usr/games/lumbo"

report packaging
