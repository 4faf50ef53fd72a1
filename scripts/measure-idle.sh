#!/usr/bin/env bash
# Builds the release-like tree, measures the idle application's CPU in three
# states against the devstack (see measure-idle.py), then the start-up
# ratios against a bare window (measure-startup.sh). QRION_IDLE_SECONDS
# shortens the 60-second windows for a quick look.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target quellarion quellarion-devstack qrion_standins qrion_automation_plugin
build=build/dev
python3 scripts/measure-idle.py \
  --app "$build/src/app/quellarion" \
  --devstack "$build/tools/devstack/quellarion-devstack" \
  --standins "$build/standins" \
  --plugins "$build/tests/integration/app_window/plugins" \
  --with-keyring scripts/with-keyring.sh \
  --work "$build/measure-idle"
exec scripts/measure-startup.sh
