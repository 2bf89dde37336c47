#!/bin/sh
# The licence files of a library's source that cover what a program linked of it: each
# archive member the link maps name, its source file in the source tree, and every
# LICENSE, LICENCE, COPYING or COPYRIGHT file in that file's folder and the folders above
# it, up to the tree's top (Debian's own folder aside: its copyright file goes in whole).
#
#   scripts/linked-notices.sh SOURCE_DIR ARCHIVE MAP...
#
# ARCHIVE is the library's static archive as the maps name it (libSDL2.a). Prints the files'
# paths relative to SOURCE_DIR, one a line, the top folder's first; nothing when no member
# of ARCHIVE was linked.
set -eu
src=$(cd "$1" && pwd)
archive=$2
shift 2
# GNU ld's and wasm-ld's maps both name a member as /path/libX.a(member).
pattern=$(printf '%s' "$archive" | sed 's/[.+]/\\&/g')
members=$(cat "$@" | grep -o "[/\\\\]$pattern([^)]*)" | sed 's/^.*(//; s/)$//' | sort -u)
[ -n "$members" ] || exit 0
files=$(cd "$src" && find . -path ./debian -prune -o -path ./.pc -prune -o -type f -print | sed 's|^\./||')
for member in $members; do
  # CMake's foo.c.obj or foo.c.o, libtool's libNAME_la-foo.o, a plain foo.o from foo.c.
  name=$(echo "$member" | sed 's/\.\(o\|obj\|lo\)$//; s/^lib[A-Za-z0-9]*_la-//')
  case $name in
    *.c | *.cc | *.cpp | *.cxx | *.m | *.S | *.s) echo "$files" | grep -E "(^|/)$(printf '%s' "$name" | sed 's/[.+]/\\&/g')\$" || true ;;
    *) echo "$files" | grep -E "(^|/)$(printf '%s' "$name" | sed 's/[.+]/\\&/g')\.(c|cc|cpp|cxx)\$" || true ;;
  esac
done | sort -u | while read -r source; do
  dir=$(dirname "$source")
  while :; do
    for notice in "$src/$dir"/LICENSE* "$src/$dir"/LICENCE* "$src/$dir"/COPYING* "$src/$dir"/COPYRIGHT*; do
      [ -f "$notice" ] && echo "${notice#"$src"/}"
    done
    [ "$dir" = . ] && break
    dir=$(dirname "$dir")
  done
done | sed 's|^\./||' | sort -u | awk -F/ '{ print NF "\t" $0 }' | sort -n -k1,1 -s | cut -f2-
