#!/bin/bash
# Fuzzes one target of a LUMBO_FUZZ build with several processes that share one corpus,
# then sums their executions.
#
#   fuzz/run_fuzzers.sh BUILD_DIR TARGET WORK_DIR [WORKERS] [RUNS_EACH] [SECONDS]
#
# TARGET is picture, viewer or module. WORK_DIR receives the corpus the fuzzers grow, a
# log per worker and any crash input (crash-*, timeout-*, oom-*). The seeds are the
# build's crafted ones, the committed reproducers and the build's data files. Each worker
# stops after RUNS_EACH executions or SECONDS, whichever comes first.
set -eu

if [ $# -lt 3 ]; then
  sed -n '4,11p' "$0"
  exit 2
fi
build=$(realpath "$1")
target=$2
# Absolute paths throughout: a target works inside its own scratch directory.
work=$(realpath -m "$3")
workers=${4:-2}
runs=${5:-5000000}
seconds=${6:-1800}
source_dir=$(dirname "$(realpath "$0")")

case $target in
  picture) max_len=80000 ;;   # the show's archive is about 76 KB
  viewer) max_len=60000 ;;    # past the 50000-byte buffer
  module) max_len=200000 ;;   # the show's soundtrack is about 180 KB
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac

mkdir -p "$work/corpus"
seeds=()
for dir in "$source_dir/corpus/$target" "$build/fuzz/seeds/$target" "$build/data"; do
  [ -d "$dir" ] && seeds+=("$dir")
done

pids=()
for w in $(seq 1 "$workers"); do
  "$build/fuzz/fuzz_$target" -max_len=$max_len -timeout=5 -runs="$runs" -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}" \
    >"$work/worker-$w.log" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done

total=0
for w in $(seq 1 "$workers"); do
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/worker-$w.log")
  echo "worker $w: ${executed:-?} executions"
  total=$((total + ${executed:-0}))
done
echo "fuzz_$target: $total executions in all"
if [ $failed -ne 0 ]; then
  echo "a worker stopped with a finding; see $work/worker-*.log and $work/crash-* / timeout-* / oom-*" >&2
  exit 1
fi
