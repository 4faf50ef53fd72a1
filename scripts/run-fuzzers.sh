#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs
# each for SECONDS (default 5) from its seed corpus. New inputs go to the
# build folder, never into the source tree. Fails on the first crash.
#   scripts/run-fuzzers.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
build=${2:-build/fuzz}

if [[ ! -f $build/CMakeCache.txt ]]; then
  CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQRION_BUILD_FUZZ=ON -DQRION_BUILD_TESTS=OFF -DQRION_BUILD_BENCH=OFF >/dev/null
fi
targets=()
for source in fuzz/*/fuzz_*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
cmake --build "$build" --target "${targets[@]}"

for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus="$build/fuzz/$name/corpus"
  log="$build/fuzz/$name/last-run.log"
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  status=0
  "$build/fuzz/$name/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz/$name/" "$corpus" "fuzz/$name/corpus" >"$log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|ERROR|.*Test unit written)' "$log" || true
  if [[ $status -ne 0 ]]; then
    echo "$target failed (exit $status); its output: $log"
    exit 1
  fi
done
