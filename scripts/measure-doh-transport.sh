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

urls=()
for _ in $(seq 1 "$count"); do urls+=("$url"); done
# One curl process for all requests; $1 is the file of trusted roots.
time_curl() {
  local args=(-s --http1.1 --no-sessionid --cacert "$1" --resolve "backend.qrion.test:$PEER_PORT:127.0.0.1"
    -H 'Connection: close')
  curl "${args[@]}" "$url" >/dev/null # warm-up, like the transport's
  local start
  start=$(date +%s%N)
  curl "${args[@]}" "${urls[@]}" >/dev/null
  echo $(( ($(date +%s%N) - start) / 1000000 ))
}
curl_ms=$(time_curl "$PEER_CA")
# The transport trusts the system roots plus the test root; so does this run.
cat /etc/ssl/certs/ca-certificates.crt "$PEER_CA" >"$work/roots.pem"
curl_roots_ms=$(time_curl "$work/roots.pem")

connections=$(grep -c 'GET /small' "$work/access.log")
python3 - "$count" "$ours_ms" "$curl_ms" "$curl_roots_ms" "$connections" <<'PY'
import sys
count, ours, curl, curl_roots, logged = int(sys.argv[1]), *map(float, sys.argv[2:5]), int(sys.argv[5])
print(f"requests per client:                 {count} (nginx logged {logged:.0f}, warm-ups included)")
print(f"DoH transport per request:           {ours / count:.3f} ms (system roots + test root)")
print(f"curl per request, test root only:    {curl / count:.3f} ms")
print(f"curl per request, system + test:     {curl_roots / count:.3f} ms")
for name, other in (("test root only", curl), ("system + test", curl_roots)):
    ratio = ours / other
    print(f"ratio transport / curl ({name}): {ratio:.2f} (goal <= 1.20: {'met' if ratio <= 1.2 else 'NOT met'})")
PY
