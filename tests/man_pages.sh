#!/bin/sh
# The manual pages list what the programs' --help lists: every option of lumbo's --help in
# lumbo(6)'s SYNOPSIS and as an entry of its OPTIONS, every option of lumbo-capture's in
# its page's OPTIONS, every command of lumbo-data's usage in its page's SYNOPSIS, and no
# more. And --version is the project's version, with a commit of this checkout.
# Usage: man_pages.sh SHOW CAPTURE DATA SOURCE_DIR VERSION
set -u
show=$1 capture=$2 data=$3 src=$4 version=$5
pages=$src/packaging
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The option words (--name, -x) in standard input, one a line, sorted.
option_words() { grep -oE '(^|[^A-Za-z0-9-])--?[a-z][a-z0-9-]*' | sed 's/^[^-]*//' | sort -u; }
# A section of a page's source, its roff escapes for '-' and fonts removed.
section() { sed -n "/^\.SH $2\$/,/^\.SH /p" "$1" | sed '1d;$d' | sed 's/\\-/-/g; s/\\f[BIRP]//g'; }
# The tags of a section's entries: the line after each .TP.
entry_tags() { awk 'previous == ".TP" { print } { previous = $0 }'; }

same() {  # WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] && return 0
  fail "$1"
  printf '%s\n' "$2" > "$work/expected"
  printf '%s\n' "$3" > "$work/actual"
  diff "$work/expected" "$work/actual" | sed -n 's/^</  only in --help:/p; s/^>/  only in the page:/p'
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

help=$("$show" --help | option_words)
[ -n "$help" ] || fail "lumbo --help lists no options"
same "lumbo(6) SYNOPSIS lists lumbo --help's options" "$help" "$(section "$pages/lumbo.6" SYNOPSIS | option_words)"
same "lumbo(6) OPTIONS has an entry for each of lumbo --help's options" "$help" \
  "$(section "$pages/lumbo.6" OPTIONS | entry_tags | option_words)"

help=$("$capture" --help | option_words)
[ -n "$help" ] || fail "lumbo-capture --help lists no options"
same "lumbo-capture(1) SYNOPSIS lists lumbo-capture --help's options" "$help" \
  "$(section "$pages/lumbo-capture.1" SYNOPSIS | option_words)"
same "lumbo-capture(1) OPTIONS has an entry for each of lumbo-capture --help's options" "$help" \
  "$(section "$pages/lumbo-capture.1" OPTIONS | entry_tags | option_words)"

same "lumbo-data(1) SYNOPSIS lists lumbo-data's commands" \
  "$("$data" --help | sed -n 's/^  lumbo-data \([a-z]*\).*/\1/p' | sort -u)" \
  "$(section "$pages/lumbo-data.1" SYNOPSIS | sed -n 's/^\.B lumbo-data \([a-z]*\).*/\1/p' | sort -u)"

printed=$("$show" --version)
if git -C "$src" rev-parse --git-dir > /dev/null 2>&1; then
  description=${printed#"lumbo $version (git "}
  description=${description%")"}
  [ "$printed" = "lumbo $version (git $description)" ] &&
    git -C "$src" rev-parse --quiet --verify "${description%-dirty}^{commit}" > /dev/null ||
    fail "lumbo --version is '$printed', not 'lumbo $version (git DESCRIPTION)' naming a commit of this checkout"
else
  [ "$printed" = "lumbo $version" ] || fail "lumbo --version is '$printed', not 'lumbo $version'"
fi

[ "$failures" -eq 0 ] && echo "the manual pages list every option and command of --help"
exit "$((failures != 0))"
