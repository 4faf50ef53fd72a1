#!/usr/bin/env bash
# Builds the release-like tree and measures how the client heals on the
# demo (see measure-recovery.py): a frozen exit in automatic mode, a frozen
# chosen node, every node off and one back. QRION_RECOVERY_OUTAGE sets how
# long every node stays off (default 60 s).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target quellarion quellarion-devstack qrion_standins qrion_automation_plugin
root="$PWD"
build="$root/build/dev"
(cd "$build" && python3 "$root/scripts/measure-recovery.py" \
  --app "$build/src/app/quellarion" \
  --devstack "$build/tools/devstack/quellarion-devstack" \
  --standins "$build/standins" \
  --plugins "$build/tests/integration/app_window/plugins" \
  --with-keyring "$root/scripts/with-keyring.sh" \
  --work "$build/measure-recovery")
