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
# Exported before --start, so it joins this daemon through its control
# socket; otherwise, when the daemon has not yet claimed its bus name, --start
# launches a second one whose keyring is locked and which asks for a password.
export GNOME_KEYRING_CONTROL
eval "$(echo | env -u DISPLAY -u WAYLAND_DISPLAY gnome-keyring-daemon --start --components=secrets)"
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
"$@"
