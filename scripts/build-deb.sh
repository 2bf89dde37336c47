#!/bin/sh
# The Debian packages, built as Debian builds them: dpkg-buildpackage over a copy of the
# working tree (its tracked files and those not yet added, not what git ignores), with the
# hardening, the reproducible flags and the time stamp of debian/changelog. BUILD_DIR gets
# the source package (.dsc, .tar.xz), lumbo and lumbo-dbgsym, .buildinfo and .changes; the
# same tree gives the same packages, byte for byte, from any folder and under any umask.
#
#   scripts/build-deb.sh [BUILD_DIR]        (default build-deb)
#
# Prints the program package's path on the last line. From a clean clone,
# `dpkg-buildpackage -us -uc` gives the same packages in the clone's parent folder.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$src/build-deb}" && cd "${1:-$src/build-deb}" && pwd)
jobs=${LUMBO_JOBS:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 6 ] && jobs=6
for tool in dpkg-buildpackage dh cmake git; do
  command -v "$tool" >/dev/null || {
    echo "build-deb.sh: $tool is missing (scripts/install-deps.sh --packaging)" >&2
    exit 1
  }
done
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
tree=$build/lumbo-$version
rm -rf "$tree" "$build"/lumbo_* "$build"/lumbo-dbgsym_*
mkdir -p "$tree"
# The copy's modes are those of a checkout under umask 022, whatever the caller's umask or
# the clone's: the source package's tar keeps them.
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$tree"
chmod -R u+rwX,go=rX "$tree"
(cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc >&2)
rm -rf "$tree"
ls "$build"/lumbo_"$version"_*.deb
