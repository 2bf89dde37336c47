#!/bin/sh
# The page's link, run by CMake with the linker's --trace: the inputs it took, archive
# members named libX.a(member), go to FILE for the licence notices (scripts/build-web.sh).
#
#   web/trace-link.sh FILE LINK-COMMAND...
set -e
out=$1
shift
"$@" > "$out"
