#!/bin/sh
# The README's set-up commands: the test command is the one .ci/run runs, word for word,
# and neither command leaves the shell in another folder, so that the second can be
# pasted after the first.
# Usage: readme_commands.sh SOURCE_DIR
set -u
src=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The indented command line after the README's line starting with $1.
command_after() { awk -v start="$1" 'index($0, start) == 1 { found = 1; next } found && /^    / { sub(/^    /, ""); print; exit }' "$src/README.md"; }
run=$(command_after "Build and run the show")
test=$(command_after "Build and pass the tests")
[ -n "$run" ] || fail "no run command in the README"
[ -n "$test" ] || fail "no test command in the README"
grep -q -F -x -- "$test || exit 1" "$src/.ci/run" || grep -q -F -x -- "$test" "$src/.ci/run" ||
  fail "the README's test command is not a line of .ci/run: $test"
for line in "$run" "$test"; do
  case " $line " in
    *" cd "* | *"pushd "*) fail "a README command changes folder: $line" ;;
  esac
done
[ "$failures" -eq 0 ] && echo "the README's commands: the test command is .ci/run's; no command changes folder"
exit "$((failures != 0))"
