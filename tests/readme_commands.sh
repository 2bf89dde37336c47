#!/bin/sh
# The README's set-up commands: the test command is the one .ci/run runs, word for word,
# and neither command leaves the shell in another folder, so that the second can be
# pasted after the first. The README's list of CI stages is the one .ci/run runs.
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
# The stages, a group a line, as .ci/run runs them (its "stage NAME" lines, a group ending
# at each finish_stages), as its opening comment lists them, and as the README does (the
# indented lines after the paragraph that starts "`.ci/run` is the whole CI").
run_groups=$(awk '/^stage / { group = group " " $2 } /^finish_stages$/ { sub(/^ /, "", group); print group; group = "" }' "$src/.ci/run")
comment_groups=$(sed -n 's/^#   stages: //p' "$src/.ci/run")
readme_groups=$(awk 'index($0, "`.ci/run` is the whole CI") == 1 { found = 1; next }
  found && /^    / { sub(/^    /, ""); print; block = 1; next } block { exit }' "$src/README.md")
[ -n "$run_groups" ] || fail "no stages found in .ci/run"
[ "$comment_groups" = "$run_groups" ] ||
  fail "the stages .ci/run's comment lists are not the ones it runs: $(echo "$comment_groups" | paste -sd'|') against $(echo "$run_groups" | paste -sd'|')"
[ "$readme_groups" = "$run_groups" ] ||
  fail "the README's stages are not .ci/run's: $(echo "$readme_groups" | paste -sd'|') against $(echo "$run_groups" | paste -sd'|')"

[ "$failures" -eq 0 ] && echo "the README's commands: the test command is .ci/run's; no command changes folder; the stages are .ci/run's: $(echo "$run_groups" | paste -sd'|')"
exit "$((failures != 0))"
