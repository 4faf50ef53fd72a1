#!/usr/bin/env bash
# Time per HTTPS request of the DNS-over-HTTPS transport against a local
# nginx, next to curl making the same requests: 200 GETs, a new TLS
# connection for each (the server closes every answer; curl keeps no TLS
# sessions). Goal: the transport no slower than 1.2 times curl.
#   scripts/measure-doh-transport.sh [BUILD_DIR] [COUNT]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
count="${2:-200}"
cmake --build "$build" --target qrion-doh-timing >/dev/null
source tests/integration/nginx_peer/nginx_peer.sh
work="$(mktemp -d)"
trap 'nginx_peer_stop; rm -rf "$work"' EXIT
nginx_peer_start "$work"
url="https://backend.qrion.test:$PEER_PORT/small"

read -r _ ours_ms < <("$build/tools/doh_timing/qrion-doh-timing" --config "$PEER_CONFIG" "$url" "$count")

curl_args=(-s --http1.1 --no-sessionid --cacert "$PEER_CA" --resolve "backend.qrion.test:$PEER_PORT:127.0.0.1"
  -H 'Connection: close')
curl "${curl_args[@]}" "$url" >/dev/null # warm-up, like the transport's
urls=()
for _ in $(seq 1 "$count"); do urls+=("$url"); done
start=$(date +%s%N)
curl "${curl_args[@]}" "${urls[@]}" >/dev/null
curl_ms=$(( ($(date +%s%N) - start) / 1000000 ))

connections=$(grep -c 'GET /small' "$work/access.log")
python3 - "$count" "$ours_ms" "$curl_ms" "$connections" <<'PY'
import sys
count, ours, curl, logged = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
print(f"requests per client:        {count} (nginx logged {logged} in all, warm-ups included)")
print(f"DoH transport per request:  {ours / count:.3f} ms")
print(f"curl per request:           {curl / count:.3f} ms")
ratio = ours / curl
print(f"ratio transport / curl:     {ratio:.2f} (goal <= 1.20: {'met' if ratio <= 1.2 else 'NOT met'})")
PY
