#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application with its own
# keyring session and settings folder under build/demo. Without a display it
# runs on a virtual one (use quellarion-screenshot to look at screens).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
root="$PWD"
export HOME="$root/build/demo/home" QRION_KEEP_HOME=1
mkdir -p "$HOME"

launcher=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: running on a virtual one." >&2
  launcher=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi
exec "${launcher[@]}" scripts/with-keyring.sh "$root/build/dev/src/app/quellarion" "$@"
