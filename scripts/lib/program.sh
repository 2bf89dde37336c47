# shellcheck shell=bash
# What the helpers in this folder share when they hold a server for their caller: sourced
# by xserver.sh and soundserver.sh.

# end_with_signals CLEANUP: CLEANUP runs at exit, and each stop signal ends the shell with
# 128 + the signal, so that it runs then too.
end_with_signals() {
  # shellcheck disable=SC2064 # CLEANUP is the caller's command, set now
  trap "$1" EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# hold_until_input_closes: returns when standard input closes, waited for in the
# background, so that a signal is taken at once.
hold_until_input_closes() {
  exec 3<&0
  cat <&3 >/dev/null &
  wait $!
}
