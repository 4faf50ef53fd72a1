#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the devstack (the whole
# service on 127.0.0.1, see tools/devstack) and opens the application
# against it with a fresh settings folder and its own keyring session. The
# stand-in programs play the core, the bridge and the Windows tools.
#
# The devstack's console takes commands on this terminal: `nodes`,
# `off N` / `on N` (switch a node off to watch failover), `freeze N BYTES`
# (node N stalls every connection after BYTES; `on N` ends it), `accounts`.
# Without a display the window is served over VNC on 127.0.0.1
# (QRION_VNC_PORT, default 5900). Ctrl+C ends everything started here.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build/dev"
demo="$root/build/demo"
vnc_port="${QRION_VNC_PORT:-5900}"

headless=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then headless=1; fi

pids=()
# Every process started here leads its own process group (setsid), so
# ending a group ends what it started too (the stand-in core, the keyring).
cleanup() {
  trap - EXIT INT TERM
  local pid
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 -- "-$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

if [[ -z "${QRION_DEMO_INSIDE:-}" ]]; then
  scripts/setup-deps.sh
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target quellarion quellarion-devstack qrion_standins
  # The devstack keeps accounts in memory: every demo starts from the promo.
  rm -rf "$demo/home" "$demo/standin-state" "$demo/vnc.sock"
  mkdir -p "$demo/home" "$demo/standin-state"

  if ((headless)); then
    # Qt's VNC platform listens on every interface. Run the demo in a
    # private network namespace, where the only interface is its own
    # loopback, and bridge just the VNC port to 127.0.0.1 here.
    echo "No display found: the window is served over VNC at 127.0.0.1:$vnc_port" \
         "(for example: vncviewer 127.0.0.1:$vnc_port)." >&2
    trap cleanup EXIT
    trap 'exit 130' INT TERM
    setsid socat "TCP-LISTEN:$vnc_port,bind=127.0.0.1,reuseaddr,fork" "UNIX-CONNECT:$demo/vnc.sock" &
    pids+=($!)
    QRION_DEMO_INSIDE=1 setsid unshare --map-root-user --net "$0" "$@" <&0 &
    pids+=($!)
    wait "${pids[1]}" || true
    exit 0
  fi
else
  ip link set lo up
fi

trap cleanup EXIT
trap 'exit 130' INT TERM

config="$demo/app-config.json"
rm -f "$config"
setsid "$build/tools/devstack/quellarion-devstack" --state "$demo/devstack-state" --config-out "$config" \
  --standins "$build/standins" --standin-state "$demo/standin-state" <&0 &
pids+=($!)
for _ in $(seq 300); do
  [[ -s "$config" ]] && break
  kill -0 "${pids[0]}" 2>/dev/null || { echo "The devstack did not start." >&2; exit 1; }
  sleep 0.1
done

# "qrion:" links opened on this desktop (browser, xdg-open) reach the demo:
# a desktop entry for the scheme, in the user's own data folder and the
# demo's, starts the client with the link in the demo's settings folder, and
# that start hands the link to the running demo. It goes when the demo ends.
demo_home="$demo/home"
write_link_handler() { # DATA_HOME CONFIG_HOME
  mkdir -p "$1/applications" "$2"
  cat >"$1/applications/quellarion-demo.desktop" <<EOF_ENTRY
[Desktop Entry]
Type=Application
Name=Quellarion (demo)
NoDisplay=true
Exec=env HOME=$demo_home XDG_DATA_HOME=$demo_home/.local/share XDG_CONFIG_HOME=$demo_home/.config XDG_CACHE_HOME=$demo_home/.cache $build/src/app/quellarion --config $config %u
MimeType=x-scheme-handler/qrion;
EOF_ENTRY
  if command -v xdg-mime >/dev/null; then
    XDG_DATA_HOME="$1" XDG_CONFIG_HOME="$2" xdg-mime default quellarion-demo.desktop x-scheme-handler/qrion || true
  fi
}
user_data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
write_link_handler "$user_data_home" "${XDG_CONFIG_HOME:-$HOME/.config}"
write_link_handler "$demo_home/.local/share" "$demo_home/.config"
trap 'rm -f "$user_data_home/applications/quellarion-demo.desktop"; cleanup' EXIT

export HOME="$demo_home" QRION_KEEP_HOME=1
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export PATH="$build/standins:$PATH"
export QRION_STANDIN_STATE="$demo/standin-state" QRION_STANDIN_LOG="$demo/standin-calls.log"
unset DBUS_SESSION_BUS_ADDRESS QRION_IN_KEYRING_SESSION
if ((headless)); then
  export QT_QPA_PLATFORM="vnc:size=420x760:port=5900"
  setsid socat "UNIX-LISTEN:$demo/vnc.sock,fork" "TCP:127.0.0.1:5900" &
  pids+=($!)
fi
setsid scripts/with-keyring.sh "$build/src/app/quellarion" --config "$config" "$@" </dev/null &
app=$!
pids+=("$app")
wait "$app" || true
