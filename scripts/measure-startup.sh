#!/usr/bin/env bash
# Builds the release-like tree and measures start-up against a bare Qt Quick
# window (see measure-startup.py). Needs no display or keyring of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target quellarion qrion_bare_window qrion_keyring_probe
build=build/dev

exec xvfb-run -a -s "-screen 0 1280x1024x24" scripts/with-keyring.sh bash -c '
set -euo pipefail
build="$1"
probe="$build/tests/integration/keyring_storage/qrion_keyring_probe"
"$probe" write account_token measurement-token >/dev/null
"$probe" write onboarding_seen 1 >/dev/null
"$probe" write subscription_url https://127.0.0.1:9/sub/measure >/dev/null
"$probe" write cached_links "vless://00000000-0000-0000-0000-000000000000@127.0.0.1:9?security=none#Test" >/dev/null
"$probe" write cached_expiry 4102444800000 >/dev/null
python3 scripts/measure-startup.py "$build/src/app/quellarion" "$build/bench/qrion_bare_window"
' _ "$build"
