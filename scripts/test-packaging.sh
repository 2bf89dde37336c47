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
  # The build tree keeps its own names.
  [ -x "$build/show" ] && [ ! -e "$prefix/bin/show" ] && [ ! -e "$prefix/bin/show-capture" ]
}
check "cmake --install lays out the programs, the data, the launcher, the icons and the pages" installed

check "the launcher validates" desktop-file-validate "$prefix/share/applications/io.github.lumbo_port.lumbo.desktop"
check "the metainfo validates" appstreamcli validate --no-net "$prefix/share/metainfo/io.github.lumbo_port.lumbo.metainfo.xml"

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
  "$build/tests/x11probe" "$work/empty" "$build/show"

check "the installed show started by its launcher's Exec line says a damaged data file in a message box" \
  "$src/scripts/error-box-check.sh" "$prefix/share/applications/io.github.lumbo_port.lumbo.desktop" "$prefix/bin" \
  "$prefix/share/lumbo" "$build/tests/x11probe"

# The Debian package, built twice from the same commit in two folders.
deb=""
package() {
  deb=$("$src/scripts/build-deb.sh" "$work/deb-a" 2> "$work/deb-a.log" | tail -n 1) ||
    { tail -n 20 "$work/deb-a.log"; return 1; }
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  echo "$depends" | grep -q "libsdl2-2.0-0" && echo "$depends" | grep -q "libopenmpt0" || return 1
  dpkg-deb -x "$deb" "$work/root"
}
check "scripts/build-deb.sh builds a package that declares SDL2 and libopenmpt" package
reproducible() {
  again=$("$src/scripts/build-deb.sh" "$work/other/deb-b" 2> "$work/deb-b.log" | tail -n 1) ||
    { tail -n 20 "$work/deb-b.log"; return 1; }
  cmp "$deb" "$again" || { diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") | head; return 1; }
  # The files are dated by the last commit, not by the build.
  stamp=$(git -C "$src" log -1 --format=%ct 2>/dev/null) || return 0
  date=$(date -u -d "@$stamp" '+%Y-%m-%d %H:%M')
  dpkg-deb -c "$deb" | grep -v -q -- " $date " && { dpkg-deb -c "$deb" | grep -v -- " $date " | head -3; return 1; }
  return 0
}
check "a second build of the same commit in another folder gives the same .deb, byte for byte" reproducible
lintian_clean() {
  command -v lintian > /dev/null || { echo "lintian is not installed"; return 1; }
  lintian --info --display-info "$deb" > "$work/lintian" 2>&1
  cat "$work/lintian"
  ! grep -q "^[EW]:" "$work/lintian" && ! grep -q "hardening" "$work/lintian"
}
check "lintian finds no error, no warning and no hardening tag in the package" lintian_clean
hardened() {
  for program in lumbo lumbo-capture lumbo-data; do
    binary=$work/root/usr/bin/$program
    readelf -d "$binary" | grep -q "BIND_NOW" && readelf -l "$binary" | grep -q "GNU_RELRO" &&
      readelf -W --dyn-syms "$binary" | grep -q "__stack_chk_fail" &&
      readelf -W --dyn-syms "$binary" | grep -q "_chk@" || { echo "$program is not hardened"; return 1; }
  done
}
check "the packaged programs are bound now, with a read-only relocation table, stack protector and fortified calls" hardened
capture_same() {
  "$build/tools/capture/show-capture" --data "$build/data" "$work/capture-build" > /dev/null || return 1
  (cd "$work/elsewhere" && "$work/root/usr/bin/lumbo-capture" --data "$work/root/usr/share/lumbo" "$work/capture-deb") \
    > /dev/null || return 1
  diff -r -q "$work/capture-build" "$work/capture-deb"
}
check "the package's capture equals the build tree's, byte for byte" capture_same
check "the package's show, extracted anywhere, finds its data from any folder" \
  "$src/scripts/window-check.sh" --quiet "$build/tests/x11probe" "$work/elsewhere" "$work/root/usr/bin/lumbo"

report packaging
