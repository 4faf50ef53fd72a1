#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. The tests, and every
# service they start (Xvfb, the keyring, nginx, the cores), run in a network
# namespace of their own with only loopback (scripts/in-test-network.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset ci
# Format, layout, texts, qmllint and clang-tidy fail here, before the long
# build; ctest below leaves out the checks already run.
scripts/check-before-build.sh build/ci
cmake --build --preset ci
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec scripts/in-test-network.sh ctest --preset ci -E '^(lint\.(format|texts|qml)|layout\.core)$'
