#!/usr/bin/env bash
# Starts a real nginx on 127.0.0.1 as the independent HTTP/1.1 peer of the
# DNS-over-HTTPS transport, with the committed test certificates. Source it
# and call nginx_peer_start DIR; it sets:
#   PEER_PORT     TLS port: SNI backend.qrion.test gets a valid certificate,
#                 any other name the certificate of other.example.test
#   DOH_PORT      TLS port of a DNS-over-HTTPS JSON service answering
#                 127.0.0.1 for every name
#   PEER_CONFIG   a client settings file: the DoH service and the test
#                 authority as the only extra trusted root
#   PEER_CA       the test authority's certificate
# nginx_peer_stop ends it. Served paths: /chunked (a chunked answer),
# /sub/T (a Base64 subscription with a subscription-userinfo header),
# /small (a short fixed answer).
nginx_peer_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
nginx_peer_tls="$(cd "$nginx_peer_here/../../data/tls" && pwd)"

nginx_peer_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

nginx_peer_start() {
  local dir="$1"
  mkdir -p "$dir/www/sub" "$dir/tmp"
  # nginx workers run as an unprivileged user when started by root.
  chmod 755 "$dir"
  PEER_PORT="$(nginx_peer_free_port)"
  DOH_PORT="$(nginx_peer_free_port)"
  PEER_CA="$nginx_peer_tls/ca.pem"
  export PEER_PORT DOH_PORT PEER_CA

  # A body long enough to be sent in several chunks.
  python3 - "$dir/www/chunked.txt" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    for i in range(400):
        f.write(f"строка {i:04d} of the chunked answer\n")
PY
  printf '%s\n%s\n' \
    'vless://11111111-2222-3333-4444-555555555555@203.0.113.10:443?security=reality&sni=a.example#%F0%9F%87%A9%F0%9F%87%AA%20Frankfurt' \
    'ss://YWVzLTI1Ni1nY206cGFzcw@203.0.113.11:8388#SS' | base64 -w 40 >"$dir/www/sub/T"
  printf 'ok\n' >"$dir/www/small.txt"

  cat >"$dir/nginx.conf" <<CONF
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log warn;
events { worker_connections 256; }
http {
  access_log $dir/access.log;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  default_type text/plain;
  ssl_protocols TLSv1.2 TLSv1.3;

  server {
    listen 127.0.0.1:$PEER_PORT ssl default_server;
    server_name _;
    ssl_certificate $nginx_peer_tls/other.pem;
    ssl_certificate_key $nginx_peer_tls/other.key;
    return 421;
  }
  server {
    listen 127.0.0.1:$PEER_PORT ssl;
    server_name backend.qrion.test;
    ssl_certificate $nginx_peer_tls/server.pem;
    ssl_certificate_key $nginx_peer_tls/server.key;
    root $dir/www;
    location = /chunked {
      # The substitution filter drops the length, so nginx answers chunked.
      sub_filter 'never-present' 'x';
      sub_filter_types *;
      try_files /chunked.txt =404;
    }
    location = /small { try_files /small.txt =404; }
    location /sub/ {
      add_header subscription-userinfo "upload=0; download=0; total=10737418240; expire=1893456000" always;
    }
  }
  server {
    listen 127.0.0.1:$DOH_PORT ssl default_server;
    ssl_certificate $nginx_peer_tls/server.pem;
    ssl_certificate_key $nginx_peer_tls/server.key;
    location = /dns-query {
      default_type application/dns-json;
      return 200 '{"Status":0,"Answer":[{"name":"\$arg_name.","type":1,"TTL":300,"data":"127.0.0.1"}]}';
    }
  }
}
CONF
  cat >"$dir/client.json" <<JSON
{"doh_services": ["https://127.0.0.1:$DOH_PORT/dns-query", "https://127.0.0.1:$DOH_PORT/dns-query"],
 "extra_ca_file": "$PEER_CA"}
JSON
  PEER_CONFIG="$dir/client.json"
  export PEER_CONFIG
  nginx -p "$dir" -c "$dir/nginx.conf" -g 'daemon off;' 2>>"$dir/error.log" &
  NGINX_PEER_PID=$!
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$PEER_PORT") 2>/dev/null && (exec 3<>"/dev/tcp/127.0.0.1/$DOH_PORT") 2>/dev/null; then
      return 0
    fi
    if ! kill -0 "$NGINX_PEER_PID" 2>/dev/null; then
      echo "nginx did not start:"; cat "$dir/error.log"; return 1
    fi
    sleep 0.05
  done
  echo "nginx did not open its ports"; cat "$dir/error.log"; return 1
}

nginx_peer_stop() {
  if [[ -n "${NGINX_PEER_PID:-}" ]]; then
    kill "$NGINX_PEER_PID" 2>/dev/null || true
    wait "$NGINX_PEER_PID" 2>/dev/null || true
    NGINX_PEER_PID=
  fi
}
