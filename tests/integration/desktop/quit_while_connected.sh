#!/usr/bin/env bash
# "Выход" while connected, with the real application over the stand-in
# programs: the client connects at launch from a cached subscription, a quit
# request (the tray's "Выход" path) or a termination signal stops the tunnel
# through the engine, and nothing is left behind: no core or bridge process,
# no route, no filter (the kill switch is on for the signals).
# A client killed outright (KILL) cannot clean up, but its core and bridge
# must not outlive it. With "failed" last, every core start fails instead:
# the connect at launch ends in an error with the kill switch's block left in
# force, and the quit lifts it.
#   quit_while_connected.sh PATH/TO/quellarion STANDINS_DIR PATH/TO/qrion_keyring_probe [quit|TERM|INT|HUP|KILL] [failed]
# With QRION_TRAY_SCREENSHOTS=DIR (and xdotool installed) it also saves
# pictures of the tray icon and its menu while connected there.
set -euo pipefail
app="$(realpath "$1")"
standins="$(realpath "$2")"
probe="$(realpath "$3")"
how="${4:-quit}"
stage="${5:-connected}"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/desktop_session.sh" "$0" "$@"
fail() { echo "quit while connected: $*" >&2; cat "$scratch/app.log" >&2 || true; exit 1; }

if command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype request --height 32 --transparent false --tint 0x202020 \
    >/dev/null 2>&1 &
  pids+=($!)
fi

# A node that accepts and drops connections: all the stand-in core checks.
python3 - "$scratch/node.port" <<'PY' &
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
open(sys.argv[1] + ".tmp", "w").write(str(server.getsockname()[1]))
__import__("os").rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    conn, _ = server.accept()
    conn.close()
PY
pids+=($!)
for _ in $(seq 100); do [[ -s "$scratch/node.port" ]] && break; sleep 0.05; done
port="$(cat "$scratch/node.port")"

source "$here/standin_client.sh"
standin_client "$standins" "$probe" "$port"
"$probe" write auto_connect 1 >/dev/null
[[ "$how" == quit && "$stage" == connected ]] || "$probe" write kill_switch 1 >/dev/null
if [[ "$stage" == failed ]]; then
  echo '[{"program": "xray", "args": ["run"], "exit": 23, "stderr": "Failed to start: main: no node\n"}]' \
    >"$QRION_STANDIN_STATE/failures.json"
fi

QT_LOGGING_RULES="qrion.tunnel.debug=true;qrion.shell.debug=true" "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

live() { # PROGRAM -> how many of its stand-ins run
  local n=0 f pid
  for f in "$QRION_STANDIN_STATE"/procs/"$1".*; do
    [[ -e "$f" ]] || continue
    pid="$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pid"])' "$f")"
    kill -0 "$pid" 2>/dev/null && n=$((n + 1))
  done
  echo "$n"
}
state_count() { # KEY -> entries under it in the stand-ins' state
  python3 - "$QRION_STANDIN_STATE/state.json" "$1" <<'PY'
import json, sys
try:
    state = json.load(open(sys.argv[1]))
except FileNotFoundError:
    state = {}
value = state
for part in sys.argv[2].split("."):
    value = value.get(part, {}) if isinstance(value, dict) else {}
print(len(value))
PY
}

filters_in_force() { # -> how many filters of ours the filtering platform holds
  python3 -c 'import json,sys
try: print(len(json.load(open(sys.argv[1])).get("filters", [])))
except FileNotFoundError: print(0)' "$QRION_STANDIN_STATE/wfp.json"
}

logged() { # PATTERN -> waits until the client's log has it; false when it ends first
  for _ in $(seq 600); do
    grep -qE "$1" "$scratch/app.log" && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "client ended early"
    sleep 0.1
  done
  return 1
}

if [[ "$stage" == failed ]]; then
  logged "(connectFailed|connectError|noServerReached) at" || fail "the connect at launch did not fail"
  [[ "$(filters_in_force)" -ge 1 ]] || fail "no block held after the failed start"
else
  logged "start took" || fail "did not connect at launch"
  [[ "$(live xray)" -ge 1 ]] || fail "no core running while connected"
  [[ "$(state_count routes)" -ge 1 ]] || fail "no route while connected"
fi

if [[ -n "${QRION_TRAY_SCREENSHOTS:-}" ]] && command -v xdotool >/dev/null; then
  mkdir -p "$QRION_TRAY_SCREENSHOTS"
  sleep 1
  import -window root "$QRION_TRAY_SCREENSHOTS/xvfb-tray-connected.png"
  # The icon sits at the right end of the tray host along the top edge.
  xdotool mousemove 1010 16 click 3
  sleep 1
  import -window root "$QRION_TRAY_SCREENSHOTS/xvfb-tray-menu-connected.png"
  xdotool key Escape
fi

if [[ "$how" == quit ]]; then
  "$app" --quit || fail "quit request failed"
else
  kill -s "$how" "$app_pid"
fi
code=0
wait "$app_pid" || code=$?
if [[ "$how" == KILL ]]; then
  [[ $code -eq 137 ]] || fail "killed client ended with $code"
  for _ in $(seq 50); do
    [[ "$(live xray)" -eq 0 && "$(live tun2socks)" -eq 0 ]] && break
    sleep 0.1
  done
  [[ "$(live xray)" -eq 0 ]] || fail "core outlived the killed client"
  [[ "$(live tun2socks)" -eq 0 ]] || fail "bridge outlived the killed client"
  echo "killed while connected: no core or bridge left"
  exit 0
fi
[[ $code -eq 0 ]] || fail "client ended with $code"

[[ "$(live xray)" -eq 0 ]] || fail "core left running"
[[ "$(live tun2socks)" -eq 0 ]] || fail "bridge left running"
[[ "$(state_count routes)" -eq 0 ]] || fail "routes left: $(cat "$QRION_STANDIN_STATE/state.json")"
# The filters of the filtering platform: none of ours may stay (the leak
# guards' session ended with the process anyway; the kill switch is lifted).
[[ "$(filters_in_force)" -eq 0 ]] || fail "filters left: $(cat "$QRION_STANDIN_STATE/wfp.json")"
echo "quit while $stage ($how): ok"
