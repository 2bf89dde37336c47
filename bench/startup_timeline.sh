#!/bin/bash
# The show's start-up under Xvfb + openbox, in ms from its exec, medians of RUNS runs (5):
# main, SDL_Init (in it, D-Bus, the X connection and the input method), the window made
# and shown, each present up to the first picture (first_picture's own figure beside it).
# Needs root and perf (uprobes on the show, libSDL2, libX11 and libdbus).
# Usage: startup_timeline.sh SHOW FIRST_PICTURE   (the show runs in the data folder beside it)
set -u
show=$(realpath "$1") probe=$(realpath "$2")
runs=${RUNS:-5}
for tool in Xvfb xauth openbox xprop; do command -v $tool >/dev/null || { echo "needs $tool"; exit 2; }; done
# shellcheck source=SCRIPTDIR/../scripts/lib/xserver.sh
. "$(dirname "$0")/../scripts/lib/xserver.sh"
# shellcheck source=SCRIPTDIR/uprobes.sh
. "$(dirname "$0")/uprobes.sh"

lib() { ldd "$show" | awk -v name="$1" '$1 ~ name {print $3}'; }
draw=0x$(nm "$show" | awk '$3 == "_ZN3sdl4DrawEb" {print $1}')
perf probe -q -x "$show" -a "$tag:main_$$=main" >/dev/null 2>&1
probe present "$show" "$draw"
probe sdl_init "$(lib libSDL2-2.0)" SDL_Init
probe create_window "$(lib libSDL2-2.0)" SDL_CreateWindow
probe show_window "$(lib libSDL2-2.0)" SDL_ShowWindow
probe dbus "$(lib libdbus-1)" dbus_bus_get_private
probe open_im "$(lib libX11.so)" XOpenIM

one_run() {
  start_window_manager || return 1
  perf record -q -o "$work/data" -e "$tag:*" -e sched:sched_process_exec -a -- "$probe" "$show" >"$work/picture" 2>/dev/null
  kill "$WM_PID"
  # The show's own events, in ms from its exec; the presents numbered.
  perf script -i "$work/data" -F comm,pid,time,event 2>/dev/null | awk -v show="$(basename "$show")" '
    { t = $3; sub(":", "", t); e = $4; sub(/^[^:]*:/, "", e); sub(/(__return)?:$/, "", e); sub(/_[0-9]+$/, "", e) }
    !t0 && $4 ~ /sched_process_exec/ && $1 == substr(show, 1, 15) { t0 = t; pid = $2; next }
    t0 && $2 == pid {
      if (e ~ /^present/) { if (e == "present") n++; e = e " " n }
      if (n <= 3) printf "%s\t%.2f\n", e, (t - t0) * 1000 }'
  sed -nE 's/.*first picture ([0-9.]+) ms/first picture (first_picture)\t\1/p' "$work/picture"
}

cd "$(dirname "$show")/data" || exit 1
for run in $(seq "$runs"); do
  (in_xserver 1280x1024 one_run) >"$work/run.$run"
done
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load $(cut -d' ' -f1 /proc/loadavg); ms from exec, medians of $runs runs"
# Each event by its first line's order; the first time it comes in a run.
awk -F'\t' '!seen[FILENAME, $1]++ { if (!($1 in order)) order[$1] = ++n; v[$1] = v[$1] " " $2 }
  END { for (e in order) print order[e] "\t" e "\t" v[e] }' "$work"/run.* | sort -n | cut -f2- |
  while IFS=$'\t' read -r event values; do
    printf '%-32s %8s   (%s)\n' "$event" "$(echo "$values" | tr ' ' '\n' | sed '/^$/d' | sort -n |
      awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')" "${values# }"
  done
