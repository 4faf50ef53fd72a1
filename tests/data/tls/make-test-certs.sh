#!/usr/bin/env bash
# Regenerates the test certificate authority and the two server
# certificates the local test servers present. The outputs are committed so
# tests need no openssl at run time; rerun this only to renew them.
#   ca.pem                 the test authority (clients trust it through extra_ca_file)
#   server.pem/server.key  127.0.0.1, ::1, localhost, backend.qrion.test, *.qrion.test
#   other.pem/other.key    only other.example.test: a name mismatch for every test host
set -euo pipefail
cd "$(dirname "$0")"
days=36500
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days "$days" \
  -subj "/CN=Quellarion Test CA" -keyout "$tmp/ca.key" -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

issue() {
  local name="$1" san="$2" cn="$3"
  openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=$cn" \
    -keyout "$name.key" -out "$tmp/$name.csr" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$san" >"$tmp/$name.ext"
  openssl x509 -req -in "$tmp/$name.csr" -CA ca.pem -CAkey "$tmp/ca.key" -CAcreateserial \
    -CAserial "$tmp/ca.srl" -days "$days" -sha256 -extfile "$tmp/$name.ext" -out "$name.pem" 2>/dev/null
}

issue server "IP:127.0.0.1,IP:::1,DNS:localhost,DNS:backend.qrion.test,DNS:*.qrion.test" backend.qrion.test
issue other "DNS:other.example.test" other.example.test
chmod 644 ./*.pem ./*.key
echo "test certificates written to $(pwd)"
