#!/usr/bin/env bash
# Builds the release-like tree, measures the idle application's CPU (with
# every process it starts) in five states against the devstack (see
# measure-idle.py), then the start-up ratios against a bare window
# (measure-startup.sh). QRION_IDLE_SECONDS shortens the 60-second windows
# for a quick look; QRION_IDLE_PRESET=ci measures the sanitizer build
# instead (slower, for comparisons only); QRION_IDLE_COSTLY_START_MS sets
# the CPU each start of the core costs (default 10, 0 for the bare
# stand-in).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${QRION_IDLE_PRESET:-dev}"
scripts/setup-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target quellarion quellarion-devstack qrion_standins qrion_automation_plugin \
  quellarion-cli qrion_costly_start
root="$PWD"
build="$root/build/$preset"
(cd "$build" && python3 "$root/scripts/measure-idle.py" \
  --app "$build/src/app/quellarion" \
  --devstack "$build/tools/devstack/quellarion-devstack" \
  --standins "$build/standins" \
  --plugins "$build/tests/integration/app_window/plugins" \
  --with-keyring "$root/scripts/with-keyring.sh" \
  --cli "$build/tools/cli/quellarion-cli" \
  --costly-start "$build/tools/costly_start/qrion_costly_start" \
  --work "$build/measure-idle")
exec scripts/measure-startup.sh
