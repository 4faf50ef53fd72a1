#!/usr/bin/env bash
# The first frame waits for nothing but the window: the real application,
# started from a stored account and cached subscription, begins reading its
# settings, making its tray icon, removing an earlier run's leftovers and
# looking for an older start at log-on (a tool process) only after its window
# has drawn its first frame.
#   startup_order.sh PATH/TO/quellarion STANDINS_DIR PATH/TO/qrion_keyring_probe
set -euo pipefail
app="$(realpath "$1")"
standins="$(realpath "$2")"
probe="$(realpath "$3")"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/desktop_session.sh" "$0" "$@"
fail() { echo "start-up order: $*" >&2; cat "$scratch/app.log" >&2 || true; exit 1; }

source "$here/standin_client.sh"
standin_client "$standins" "$probe" 9

"$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

frame="first frame shown after"
deferred=("starting from the stored settings" "tray icon made" "removing what an earlier run left behind"
  "looking for a start at log-on an earlier version set")
all_seen() {
  local marker
  for marker in "$frame" "${deferred[@]}"; do grep -qF "$marker" "$scratch/app.log" || return 1; done
}
# Sanitizer builds start slowly: up to 60 s.
for _ in $(seq 600); do
  all_seen && break
  kill -0 "$app_pid" 2>/dev/null || fail "client ended early"
  sleep 0.1
done
all_seen || fail "not everything started"
"$app" --quit || fail "quit request failed"
wait "$app_pid" || fail "client ended with $?"

line_of() { grep -nF "$1" "$scratch/app.log" | head -1 | cut -d: -f1; }
frame_line="$(line_of "$frame")"
for marker in "${deferred[@]}"; do
  [[ "$(line_of "$marker")" -gt "$frame_line" ]] || fail "\"$marker\" came before the first frame"
done
grep -nF -e "$frame" "${deferred[@]/#/-e}" "$scratch/app.log"
echo "start-up order: ok"
