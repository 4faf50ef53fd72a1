#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked headless
# Secret Service (gnome-keyring), and HOME pointed at a scratch folder unless
# QRION_KEEP_HOME is set.
#   scripts/with-keyring.sh COMMAND [ARGS...]
set -euo pipefail

if [[ -z "${QRION_IN_KEYRING_SESSION:-}" ]]; then
  export QRION_IN_KEYRING_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

if [[ -z "${QRION_KEEP_HOME:-}" ]]; then
  scratch="$(mktemp -d)"
  trap 'rm -rf "$scratch"' EXIT
  export HOME="$scratch"
fi
mkdir -p "$HOME/.local/share/keyrings" "$HOME/.cache"
# Started without a display: with one it would try to show prompts.
eval "$(echo | env -u DISPLAY -u WAYLAND_DISPLAY gnome-keyring-daemon --unlock)"
eval "$(echo | env -u DISPLAY -u WAYLAND_DISPLAY gnome-keyring-daemon --start --components=secrets)"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
"$@"
