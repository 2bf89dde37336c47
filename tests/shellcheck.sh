#!/bin/sh
# Every shell script of the tree passes shellcheck (warnings and errors; the sourced files
# followed): the scripts git knows, or in a tree without git every *.sh and .ci/run. A file
# with neither a #! line nor a shell directive is sourced by bash scripts, and read as bash.
# Usage: shellcheck.sh SOURCE_DIR
set -u
cd "$1" || exit 1
command -v shellcheck >/dev/null || { echo "skipped: shellcheck not installed"; exit 77; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.sh' .ci/run)
else
  files=$(find . -name build -prune -o \( -name '*.sh' -o -path ./.ci/run \) -type f -print | sed 's|^\./||' | sort)
fi
[ -n "$files" ] || { echo "FAIL: no scripts found"; exit 1; }
failures=0 count=0
for file in $files; do
  [ -f "$file" ] || continue
  count=$((count + 1))
  shell="" severity=warning
  head -n 1 "$file" | grep -q '^#!' || grep -q '^# shellcheck shell=' "$file" || shell="--shell=bash"
  # shellcheck disable=SC2086 # the option, or nothing
  shellcheck -x --severity=$severity $shell "$file" || failures=$((failures + 1))
done
echo "shellcheck: $count scripts, $failures with findings"
[ "$failures" -eq 0 ]
