#!/usr/bin/env bash
# The checks that fail in minutes, before the long build: the format of
# every C++ file, the folder layout, the text catalogue, qmllint (which
# builds only the part of the tree the QML module's types come from, a part
# the full build reuses) and clang-tidy on the C++ files under src/ changed
# since BASE.
#   scripts/check-before-build.sh BUILD_DIR [BASE]   (BUILD_DIR configured;
#   BASE from QRION_CHECK_BASE, else the commit before HEAD)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
base=${2:-${QRION_CHECK_BASE:-HEAD~1}}

python3 scripts/check-format.py
python3 scripts/check-layout.py
python3 scripts/check-texts.py
scripts/lint-qml.sh "$build"

if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  echo "clang-tidy: no commit $base to compare with; skipped" >&2
  exit 0
fi
mapfile -t changed < <(git diff --name-only --diff-filter=AMR "$base" -- 'src/*.cpp')
if ((${#changed[@]} == 0)); then
  echo "clang-tidy: no C++ file under src/ changed since $base"
  exit 0
fi
echo "clang-tidy: ${#changed[@]} file(s) changed since $base"
QRION_TIDY_BUILD=$build scripts/run-clang-tidy.sh "${changed[@]}"
