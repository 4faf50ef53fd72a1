#!/usr/bin/env bash
# Runs qmllint over the application's QML with the build's import paths and
# resources (the lint target Qt generates for the module) and fails on any
# warning. Which checks count is decided in src/app/ui/qml/.qmllint.ini.
#   scripts/lint-qml.sh [BUILD_DIR]   (default build/ci, already built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/ci}
targets=$(cmake --build "$build" --target help)
if ! grep -q '^quellarion_ui_qmllint:' <<<"$targets"; then
  echo "no qmllint target in $build: install qt6-declarative-dev-tools and configure again" >&2
  exit 1
fi
cmake --build "$build" --target quellarion_ui_qmllint
