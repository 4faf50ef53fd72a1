#!/usr/bin/env bash
# Builds every libFuzzer target under fuzz/ with clang and runs each for a
# while from its seed corpus (fuzz/NAME/corpus). Stops at the first finding.
#   scripts/run-fuzzers.sh [SECONDS_PER_TARGET]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/setup-deps.sh
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQRION_BUILD_FUZZ=ON -DQRION_BUILD_TESTS=OFF -DQRION_BUILD_BENCH=OFF >/dev/null
for dir in fuzz/*/; do
  name="$(basename "$dir")"
  cmake --build build/fuzz --target "qrion_fuzz_${name}"
  work="build/fuzz/corpus/${name}"
  mkdir -p "$work"
  seeds=()
  [[ -d "${dir}corpus" ]] && seeds=("${dir}corpus")
  echo "== ${name}: ${seconds} s"
  log="build/fuzz/${name}.log"
  if ! "build/fuzz/fuzz/${name}/qrion_fuzz_${name}" -max_total_time="$seconds" -max_len=4096 \
      -print_final_stats=1 "$work" "${seeds[@]}" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz target ${name} found a failure (log: $log)"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$log"
done
