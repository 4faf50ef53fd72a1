#!/usr/bin/env bash
# The first frame waits for nothing but the window: the real application,
# started from a stored account and cached subscription, begins reading its
# settings, making its tray icon and removing an earlier run's leftovers only
# after its window has drawn its first frame.
#   startup_order.sh PATH/TO/quellarion STANDINS_DIR PATH/TO/qrion_keyring_probe
set -euo pipefail
app="$(realpath "$1")"
standins="$(realpath "$2")"
probe="$(realpath "$3")"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/desktop_session.sh" "$0" "$@"
fail() { echo "start-up order: $*" >&2; cat "$scratch/app.log" >&2 || true; exit 1; }

export XDG_DATA_HOME="$scratch/data" TMPDIR="$scratch/tmp"
mkdir -p "$TMPDIR" "$scratch/standin/state"
export QRION_STANDIN_STATE="$scratch/standin/state" QRION_STANDIN_LOG="$scratch/standin/calls.log"
export PATH="$standins:$PATH"
# Every service address refuses at once; the cached subscription is enough.
cat >"$scratch/config.json" <<JSON
{
  "api_base_url": "https://127.0.0.1:9/api",
  "ip_echo_urls": ["https://127.0.0.1:9/", "https://127.0.0.1:9/"],
  "doh_services": ["https://127.0.0.1:9/dns-query", "https://127.0.0.1:9/resolve"],
  "connectivity_check_url": "http://127.0.0.1:9/generate_204",
  "probe_host": "127.0.0.1",
  "core_fallback_dir": "$standins"
}
JSON
"$probe" write account_token startup-order-token >/dev/null
"$probe" write onboarding_seen 1 >/dev/null
"$probe" write subscription_url https://127.0.0.1:9/sub/startup-order >/dev/null
"$probe" write cached_links "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:9?security=none#Test" >/dev/null
"$probe" write cached_expiry 4102444800000 >/dev/null

QRION_CONFIG="$scratch/config.json" "$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

frame="first frame shown after"
deferred=("starting from the stored settings" "tray icon made" "removing what an earlier run left behind")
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
echo "start-up order: ok"
