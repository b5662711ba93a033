#!/usr/bin/env bash
# The long fuzz run: builds the fuzz targets (the asan preset) and runs each in turn for
# SECONDS (default 600), or only the TARGETs named (strict_json, history_file, ...).
# What a run finds stays in build-asan/fuzz/<target>/corpus, so the next run goes on from
# there; a crashing input lands in build-asan/fuzz/<target>/crashes/ and stops the run.
# Once fixed, copy it into the target's corpus/ folder in the sources as a regression input.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true

bash scripts/deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for binary in build-asan/bin/fuzz_*; do targets+=("${binary##*/fuzz_}"); done
fi
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-asan/fuzz
for target in "${targets[@]}"; do
  seeds=$(find app -type d -path "*/fuzz/corpus/$target" | head -n 1)
  [ -n "$seeds" ] || { echo "no fuzz target named $target" >&2; exit 2; }
  echo "== $target for ${seconds} s"
  log=build-asan/fuzz/$target.log
  if ! scripts/run_fuzzer.sh "build-asan/bin/fuzz_$target" "$seeds" "build-asan/fuzz/$target" \
       "$seconds" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "$target: crashed; the input is in build-asan/fuzz/$target/crashes/" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$log"
done
