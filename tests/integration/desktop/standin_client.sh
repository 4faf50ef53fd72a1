# The client's world over the stand-in programs, for the desktop scripts
# (after desktop_session.sh): its folders in the scratch folder, the
# stand-ins first on PATH, every service address refusing at once, and a
# stored account with a cached subscription of one node at 127.0.0.1:PORT,
# which is all the client has to start from. Exports QRION_CONFIG.
#   standin_client STANDINS_DIR PATH/TO/qrion_keyring_probe PORT
standin_client() {
  local standins="$1" probe="$2" port="$3"
  export XDG_DATA_HOME="$scratch/data" TMPDIR="$scratch/tmp"
  mkdir -p "$TMPDIR" "$scratch/standin/state"
  export QRION_STANDIN_STATE="$scratch/standin/state" QRION_STANDIN_LOG="$scratch/standin/calls.log"
  echo -n 192.168.1.1 >"$QRION_STANDIN_STATE/gateway"
  export PATH="$standins:$PATH"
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
  export QRION_CONFIG="$scratch/config.json"
  "$probe" write account_token standin-client-token >/dev/null
  "$probe" write onboarding_seen 1 >/dev/null
  "$probe" write subscription_url https://127.0.0.1:9/sub/standin-client >/dev/null
  "$probe" write cached_links "vless://0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0@127.0.0.1:$port?encryption=none&security=none&type=tcp#Test" >/dev/null
  "$probe" write cached_expiry 4102444800000 >/dev/null
}
