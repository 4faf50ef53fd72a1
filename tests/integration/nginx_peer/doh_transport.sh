#!/usr/bin/env bash
# The DNS-over-HTTPS transport against a real nginx: the name is resolved
# through a DoH service, TLS carries the name for SNI (nginx picks the right
# certificate only then), a chunked answer is de-chunked, a subscription is
# read with its expiry header, and a certificate for another name fails.
set -euo pipefail
cli="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/nginx_peer.sh"
work="$(mktemp -d)"
trap 'nginx_peer_stop; rm -rf "$work"' EXIT
nginx_peer_start "$work"
export QRION_CONFIG="$PEER_CONFIG"
base="https://backend.qrion.test:$PEER_PORT"
fail() { echo "FAIL: $*"; exit 1; }

# nginx really answers this path chunked.
curl -s --http1.1 -D - -o /dev/null --cacert "$PEER_CA" --resolve "backend.qrion.test:$PEER_PORT:127.0.0.1" \
  "$base/chunked" | grep -qi '^transfer-encoding: chunked' || fail "nginx did not answer chunked"

"$cli" get "$base/chunked" >"$work/got.txt"
# The command ends its output with a line break of its own.
{ echo 200; cat "$work/www/chunked.txt"; echo; } >"$work/want.txt"
cmp -s "$work/got.txt" "$work/want.txt" || { diff "$work/got.txt" "$work/want.txt" | head; fail "chunked answer differs"; }

[[ "$("$cli" get "$base/missing" | head -n 1)" == 404 ]] || fail "404 not reported as such"

sub="$("$cli" subscription "$base/sub/T" --device-key 00ff)"
want='{"links":[{"uri":"vless://11111111-2222-3333-4444-555555555555@203.0.113.10:443?security=reality&sni=a.example#%F0%9F%87%A9%F0%9F%87%AA%20Frankfurt","name":"🇩🇪 Frankfurt","host":"203.0.113.10","port":443}],"ss":["ss://YWVzLTI1Ni1nY206cGFzcw@203.0.113.11:8388#SS"],"expiresAt":1893456000000}'
[[ "$sub" == "$want" ]] || fail "subscription: $sub"
grep -q '"GET /sub/T?d=00ff HTTP/1.1"' "$work/access.log" || fail "device key not in the request: $(cat "$work/access.log")"
grep -q 'Quellarion/1.0' "$work/access.log" || fail "user agent not sent"

[[ "$("$cli" resolve backend.qrion.test)" == 127.0.0.1 ]] || fail "resolve"

# Any other name gets nginx's default certificate, issued for another name.
if "$cli" get "https://wrong.qrion.test:$PEER_PORT/small" >"$work/out" 2>"$work/err"; then
  fail "certificate for another name accepted"
fi
grep -q 'connection failed (DoH)' "$work/err" || fail "mismatch error: $(cat "$work/err")"
echo "doh transport against nginx: ok"
