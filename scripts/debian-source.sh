#!/bin/sh
# Unpacks Debian source packages into a cache folder, for the cross builds (browser,
# Windows). The source entries are derived from the machine's own apt sources into a
# private apt configuration under the cache; the system's configuration is not touched.
#
#   scripts/debian-source.sh CACHE_DIR PACKAGE...
#
# Prints, one a line, "PACKAGE VERSION DIR [NEWER...]" for each package: DIR holds the
# unpacked source of the newest version the machine's apt offers that could be had; NEWER
# are the versions the index names above it whose files did not download. A package
# already unpacked at a version is reused.
set -eu
cache=$1
shift
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
# One run at a time per cache: the index, the downloads and the unpacking are shared.
exec 9>"$cache/.lock"
flock -x 9
apt_dir=$cache/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial" \
         "$apt_dir/preferences.d"

# deb-src beside every deb entry the machine has, in both apt source formats.
rm -f "$apt_dir/sources.list.d/"*
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*\)/deb-src \1/p' "$f" > "$apt_dir/sources.list.d/$(basename "$f" .list)-src.list"
done

# apt_private apt-get|apt-cache ARGS...
apt_private() {
  tool=$1
  shift
  "$tool" -q -o Dir::Etc::SourceList=/dev/null \
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d" \
    -o Dir::State::Lists="$apt_dir/lists" \
    -o Dir::Cache::Archives="$apt_dir/archives" \
    -o Dir::State::status=/var/lib/dpkg/status \
    -o APT::Sandbox::User=root "$@"
}

# One index refresh a day is plenty for pinned distribution versions.
stamp=$apt_dir/lists/.updated
if [ ! -f "$stamp" ] || [ -n "$(find "$stamp" -mmin +1440 2>/dev/null)" ]; then
  apt_private apt-get update >&2
  touch "$stamp"
fi

command -v dpkg-source >/dev/null || {
  echo "debian-source.sh: dpkg-source is missing (apt-get install dpkg-dev)" >&2
  exit 1
}

for package in "$@"; do
  versions=$(apt_private apt-cache showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vur)
  if [ -z "$versions" ]; then
    echo "debian-source.sh: no source package $package in the machine's apt sources" >&2
    exit 1
  fi
  # Newest first. A mirror's index can name a version whose files it does not hold: then
  # the newest version that is unpacked already or does download is taken, and named.
  version=""
  skipped=""
  for try in $versions; do
    dir=$cache/src/$package-$try
    if [ -f "$dir/.unpacked" ]; then
      version=$try
      break
    fi
    rm -rf "$dir" "$cache/dl/$package"
    mkdir -p "$cache/dl/$package"
    if (cd "$cache/dl/$package" && apt_private apt-get source --download-only "$package=$try") \
         > "$cache/dl/$package.log" 2>&1; then
      dsc=$(ls "$cache/dl/$package/"*.dsc | head -n 1)
      mkdir -p "$cache/src"
      # apt has checked every file against the signed index it came with; --no-check only
      # skips the uploader's own signature on the .dsc, whose keys this machine lacks.
      dpkg-source --no-check -x "$dsc" "$dir" >&2
      touch "$dir/.unpacked"
      version=$try
      break
    fi
    # Expected while a security update's sources are not yet on the mirror: apt's own
    # lines stay in the log, and the older version is named in the output.
    echo "debian-source.sh: $package $try did not download; trying the next older version" >&2
    echo "debian-source.sh: (apt's messages for $package $try: $cache/dl/$package.log)" >&2
    skipped="$skipped $try"
  done
  if [ -z "$version" ]; then
    echo "debian-source.sh: no version of $package could be downloaded" >&2
    exit 1
  fi
  echo "$package $version $dir$skipped"
done
