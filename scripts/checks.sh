# Sourced by the install and Windows test scripts: named checks, counted.
# Needs $work, a scratch folder for each check's output.
# shellcheck shell=sh disable=SC2154 # $work is the sourcing script's
passed=0
failed=0

# check NAME COMMAND...: runs COMMAND; its output is shown only when it fails.
check() {
  name=$1
  shift
  if "$@" > "$work/log" 2>&1; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAIL: $name"
    sed 's/^/    /' "$work/log"
    failed=$((failed + 1))
  fi
}

# report WHAT: the closing line, and the exit status (0 when every check passed).
report() {
  echo "$1: $passed passed, $failed failed"
  [ $failed -eq 0 ]
}
