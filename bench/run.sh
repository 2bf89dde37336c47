#!/bin/bash
# bench/run.sh [OLD_COMMIT]: every performance figure the README quotes, for this
# checkout's default preset build and, given a commit, for that commit built beside it
# (a detached worktree under build/bench-old/), the two measured in turn, A B A B ...
# Prints one table: each figure's median, its goal, and the machine's load (1-minute
# average) before and after the figure was made.
#   RUNS (3): runs of each whole-process figure; REPS (5): repetitions of each benchmark,
#   each itself the fastest of its iterations; BENCH_CPU (the last one): the core the
#   benchmarks are pinned to; JOBS (8): build jobs. WINDOW=0 leaves out the figures that
#   need an X server (window_costs.sh); as root with perf, they include the presents.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
old=${1:-}
runs=${RUNS:-3} reps=${REPS:-5} jobs=${JOBS:-8} cpu=${BENCH_CPU:-$(($(nproc) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

load() { cut -d' ' -f1 /proc/loadavg; }
median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print "-"}'; }
# first_of DIR NAME...: the first program of those names in DIR (the names changed once;
# today's build tree has a folder named as the old program).
first_of() {
  local dir=$1 name
  shift
  for name in "$@"; do [ -f "$dir/$name" ] && [ -x "$dir/$name" ] && { echo "$dir/$name"; return; }; done
}

# The builds: trees[0] is this checkout's, trees[1] the old commit's.
echo "building this checkout (default preset)..." >&2
(cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default -j"$jobs" >/dev/null) ||
  { echo "run.sh: the build of this checkout failed" >&2; exit 1; }
trees=("$root/build") labels=("$(git -C "$root" describe --always --dirty)")
if [ -n "$old" ]; then
  commit=$(git -C "$root" rev-parse --verify "$old^{commit}") || exit 2
  src=$root/build/bench-old/${commit:0:12}
  [ -d "$src" ] || git -C "$root" worktree add --detach "$src" "$commit" >/dev/null 2>&1 ||
    { echo "run.sh: cannot check out $old" >&2; exit 1; }
  echo "building $old beside it..." >&2
  # A commit from before the build's options were named LUMBO_* names them SHOW_*.
  (cd "$src" && cmake --preset default -DLUMBO_TESTS=OFF -DSHOW_TESTS=OFF >/dev/null && cmake --build --preset default -j"$jobs" >/dev/null) ||
    { echo "run.sh: the build of $old failed" >&2; exit 1; }
  trees=("$src/build" "${trees[@]}") labels=("${commit:0:7}" "${labels[@]}")
fi

# The table's rows, one a line: NAME<TAB>GOAL<TAB>LOAD<TAB>FIGURE per build...
rows=$work/rows
row() { local IFS=$'\t'; echo "$*" >>"$rows"; }

# bench_figure NAME GOAL PROGRAM FILTER PATTERN: for each build, the median over REPS
# repetitions of the benchmark matching FILTER, read from its output by the sed PATTERN.
bench_figure() {
  local name=$1 goal=$2 program=$3 filter=$4 pattern=$5 before t out figures=()
  before=$(load)
  for t in "${!trees[@]}"; do : >"$work/bench.$t"; done
  for _ in $(seq "$reps"); do
    for t in "${!trees[@]}"; do
      if [ -x "${trees[$t]}/bench/$program" ]; then
        out=$(cd "${trees[$t]}/data" 2>/dev/null || exit; taskset -c "$cpu" "${trees[$t]}/bench/$program" \
          --benchmark_filter="$filter" 2>/dev/null | sed -nE "$pattern" | head -1)
        [ -n "$out" ] && echo "$out" >>"$work/bench.$t"
      fi
    done
  done
  for t in "${!trees[@]}"; do figures+=("$(median <"$work/bench.$t")"); done
  row "$name" "$goal" "$before-$(load)" "${figures[@]}"
}

echo "benchmarks, pinned to core $cpu..." >&2
bench_figure "BlurPage against its chain (×)" "≤ 1.10" scenes_bench 'BM_BlurPageAgainstChain$|BM_BlurPageAgainstChain/' \
  's/.*x_chain=([0-9.]+).*/\1/p'
bench_figure "BlurNonZeroPixels against its chain (×)" "≤ 1.10" scenes_bench 'BM_BlurNonZeroPixelsAgainstChain' \
  's/.*x_chain=([0-9.]+).*/\1/p'
bench_figure "a logo frame, blurs included (µs)" "≤ 168" scenes_bench 'BM_LogoFrame' \
  's/^BM_LogoFrame +([0-9.]+) us.*/\1/p'
bench_figure "present 2560x1920, the whole window (µs)" "-" present_bench '^BM_Present/2560/1920/0$' \
  's|^BM_Present/2560/1920/0 +([0-9.]+) us.*|\1|p'
bench_figure "present 2560x1920, the logo's changed rows (µs)" "-" present_bench '^BM_PresentLogoBand/2560/1920/0$' \
  's|^BM_PresentLogoBand/2560/1920/0 +([0-9.]+) us.*|\1|p'
bench_figure "a second of the song, heard (ms)" "-" music_bench 'BM_SongSecond/0$' \
  's|^BM_SongSecond/0 +([0-9.]+) us.*|\1|p'
bench_figure "a second of the song, silent device (ms)" "< 10 (1 % of a core)" music_bench 'BM_SongSecond/1$' \
  's|^BM_SongSecond/1 +([0-9.]+) us.*|\1|p'
# The song's figures are in µs per second of song: in ms here.
awk -F'\t' 'BEGIN {OFS = FS} $1 ~ /second of the song/ {for (i = 4; i <= NF; i++) if ($i != "-") $i = sprintf("%.2f", $i / 1000)} 1' \
  "$rows" >"$rows.ms" && mv "$rows.ms" "$rows"

# capture_figure NAME GOAL KIND ARGS...: for each build, the median over RUNS captures of
# KIND: "share", CPU time (user + system, every thread) in % of the show's own time (the
# timeline's last refresh); "rss", the peak resident memory in MB.
capture_figure() {
  local name=$1 goal=$2 kind=$3 before t capture out figures=()
  shift 3
  before=$(load)
  for t in "${!trees[@]}"; do : >"$work/capture.$t"; done
  for _ in $(seq "$runs"); do
    for t in "${!trees[@]}"; do
      capture=$(first_of "${trees[$t]}/tools/capture" lumbo-capture show-capture)
      [ -n "$capture" ] || continue
      rm -rf "$work/out"
      /usr/bin/time -f '%U %S %M' -o "$work/time" "$capture" --data "${trees[$t]}/data" "$@" "$work/out" \
        >/dev/null 2>&1 || continue
      if [ "$kind" = share ]; then
        out=$(awk -v show="$(tail -1 "$work/out/timeline.tsv" | cut -f2)" '{printf "%.2f", ($1 + $2) * 100 / show}' "$work/time")
      else
        out=$(awk '{printf "%.1f", $3 / 1024}' "$work/time")
      fi
      echo "$out" >>"$work/capture.$t"
    done
  done
  rm -rf "$work/out"
  for t in "${!trees[@]}"; do figures+=("$(median <"$work/capture.$t")"); done
  row "$name" "$goal" "$before-$(load)" "${figures[@]}"
}

echo "captures..." >&2
capture_figure "capture, every frame (% of show time)" "< 1" share
capture_figure "capture --every 0 (% of show time)" "< 0.45" share --every 0
capture_figure "capture, every frame: peak memory (MB)" "-" rss
# Memory stays flat however long the show: the default show, then one of 15 minutes.
capture_figure "capture --every 0: peak memory (MB)" "-" rss --every 0
capture_figure "capture --every 0, a 15-minute show: peak memory (MB)" "as above" rss --every 0 --keys '1@1.2 Escape@900'

# The window's figures: window_costs.sh, both builds side by side, its lines read back.
if [ "${WINDOW:-1}" != 0 ]; then
  echo "the window's figures (several minutes)..." >&2
  shows=()
  for t in "${!trees[@]}"; do shows+=("$(first_of "${trees[$t]}" lumbo show)"); done
  RUNS=$runs "$root/bench/window_costs.sh" "${trees[-1]}/data" "${trees[-1]}/bench/first_picture" "${shows[@]}" \
    >"$work/window" 2>&1
  # window_row NAME GOAL KEY FIELD: the figure of each show from the line starting KEY.
  window_row() {
    local name=$1 goal=$2 key=$3 field=$4 s line figures=() loads=""
    for s in "${shows[@]}"; do
      line=$(grep -F -e "$key $s:" "$work/window" | head -1)
      figures+=("$(echo "$line" | sed -nE "s/.*$field ([0-9.]+).*/\1/p" | awk '{printf "%.2f", $1}')")
      loads=$(echo "$line" | sed -nE 's/.*load ([0-9.]+-[0-9.]+)$/\1/p')
    done
    row "$name" "$goal" "${loads:--}" "${figures[@]}"
  }
  window_row "exec to the first picture (ms)" "< 50" "first picture (ms)" median
  window_row "--vsync, the logo in 960x720 (% of a core)" "< 20" "--vsync logo 960x720 (%)" median
  for size in 1280x1024 1920x1440 2560x1920; do
    window_row "--vsync, the logo full screen $size (% of a core)" "< 35" "--vsync logo full screen $size (%)" median
  done
  window_row "the viewer left idle (% of a core)" "< 1" "viewer idle (%)" median
  window_row "the menu (% of a core)" "< 1" "menu (%)" median
  for size in 1280x1024 1920x1440 2560x1920; do
    window_row "presents full screen $size, median (ms)" "-" "presents full screen $size" median
    window_row "presents full screen $size, worst (ms)" "≤ 7.1" "presents full screen $size" worst
    window_row "the first present after F11, full screen $size, worst (ms)" "≤ 7.1" \
      "first present after F11 full screen $size" worst
  done
fi

# The table.
{
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),"\
    "$(nproc) cores; medians of $runs runs (benchmarks: of $reps repetitions, pinned to core $cpu)"
  echo
  header="| figure |"
  rule="|---|"
  for l in "${labels[@]}"; do header+=" $l |"; rule+="---|"; done
  echo "$header goal | load |"
  echo "$rule---|---|"
  while IFS=$'\t' read -r name goal loads rest; do
    IFS=$'\t' read -r -a figures <<<"$rest"
    line="| $name |"
    for f in "${figures[@]}"; do line+=" ${f:--} |"; done
    echo "$line $goal | $loads |"
  done <"$rows"
}
