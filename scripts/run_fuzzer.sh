#!/bin/sh
# run_fuzzer.sh TARGET SEEDS WORK SECONDS: runs one libFuzzer target for SECONDS seconds.
# Every seed (and regression input) in SEEDS is run first; SEEDS is only read. New inputs
# go to WORK/corpus, so a later run starts where this one stopped; a crashing input is
# written to WORK/crashes/ and the run fails.
set -eu
target=$1 seeds=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$work/crashes"
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/crashes/" "$work/corpus" "$seeds"
