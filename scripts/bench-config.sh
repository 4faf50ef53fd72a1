#!/usr/bin/env bash
# Builds the dev preset's benchmarks and prints the figures of the core
# configuration builders and of link-line reading.
#   scripts/bench-config.sh [extra Google Benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target qrion_benchmarks >/dev/null
exec build/dev/bench/qrion_benchmarks --benchmark_filter='^BM_(XrayConfig|LinkLines)_' "$@"
