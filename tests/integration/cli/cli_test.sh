#!/usr/bin/env bash
# Runs the diagnostic command as support staff would and checks its output
# contract: one newline-terminated line on stdout, or a message on stderr
# with exit code 1.
set -uo pipefail
cli=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset QRION_CONFIG
failures=0

# expect NAME EXPECTED_STDOUT EXPECTED_EXIT [STDIN] -- ARGS...
expect() {
  local name=$1 want=$2 want_rc=$3 input=$4
  shift 5
  printf '%s' "$input" >"$scratch/in"
  "$cli" "$@" <"$scratch/in" >"$scratch/out" 2>"$scratch/err"
  local rc=$?
  local want_file="$scratch/want"
  if [[ -n $want ]]; then printf '%s\n' "$want" >"$want_file"; else : >"$want_file"; fi
  if [[ $rc != "$want_rc" ]] || ! cmp -s "$scratch/out" "$want_file"; then
    echo "FAIL $name: exit $rc"; echo " got:  $(cat "$scratch/out")"; echo " want: $want"
    echo " stderr: $(cat "$scratch/err")"
    failures=$((failures + 1))
  fi
  if [[ $want_rc != 0 && ! -s $scratch/err ]]; then
    echo "FAIL $name: no message on stderr"; failures=$((failures + 1))
  fi
}

link='vless://id@203.0.113.5:8443?security=reality&pbk=K#%F0%9F%87%A9%F0%9F%87%AA%20Berlin'
expect link '{"name":"🇩🇪 Berlin","host":"203.0.113.5","port":8443}' 0 '' -- link "$link"
expect outbound-vless '{"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"203.0.113.5","port":8443,"users":[{"id":"id","encryption":"none"}]}]},"streamSettings":{"network":"tcp","security":"reality","realitySettings":{"serverName":"","publicKey":"K","shortId":"","fingerprint":"chrome","spiderX":""}}}' 0 '' -- outbound "$link"
expect outbound-ss '{"protocol":"shadowsocks","settings":{"servers":[{"address":"192.0.2.4","port":8388,"method":"aes-256-gcm","password":"p>>?"}]},"streamSettings":{"network":"tcp"}}' 0 '' -- outbound 'ss://YWVzLTI1Ni1nY206cD4-Pw@192.0.2.4:8388'
expect outbound-ss-unusable 'null' 0 '' -- outbound 'ss://aes-256-gcm:plain@192.0.2.4:8388'
expect outbound-other '' 1 '' -- outbound 'trojan://x@y'
expect single-bad-port '' 1 '' -- single 'vless://id@h:80a'
expect balanced-no-vless '' 1 '' -- balanced 'ss://YWVzLTI1Ni1nY206cD4-Pw@192.0.2.4:8388'
expect no-command '' 1 '' --
expect unknown-command '' 1 '' -- frobnicate
expect stats '15 250' 0 '{"stat":[{"name":"inbound>>>socks-in>>>traffic>>>uplink","value":10},{"name":"inbound>>>api>>>traffic>>>uplink","value":"5"},{"name":"inbound>>>socks-in>>>traffic>>>downlink","value":"250"}]}' -- stats
expect stats-garbage '0 0' 0 'core not running' -- stats
expect desktop '{"outbounds":[{"protocol":"dns","tag":"dns-out"}],"dns":{"servers":[{"address":"fakedns"},"https://1.1.1.1/dns-query"],"queryStrategy":"UseIPv4"},"fakedns":[{"ipPool":"198.18.0.0/15","poolSize":65535}],"routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","inboundTag":["api"],"outboundTag":"api"},{"type":"field","port":53,"outboundTag":"dns-out"}]},"stats":{},"api":{"tag":"api","services":["StatsService"]},"policy":{"system":{"statsInboundUplink":true,"statsInboundDownlink":true}},"inbounds":[{"tag":"api","listen":"127.0.0.1","port":10810,"protocol":"dokodemo-door","settings":{"address":"127.0.0.1"}}]}' 0 '{"outbounds":[]}' -- desktop
expect desktop-not-json '' 1 '[1' -- desktop

# The direct-routing list and the probe URL come from the settings file.
printf '%s' '{"ru_direct_domains":["domain:one.ru"],"connectivity_check_url":"https://check.example/generate_204"}' >"$scratch/settings.json"
node='vless://id@192.0.2.1'
routed='{"log":{"loglevel":"warning"},"inbounds":[{"tag":"socks-in","listen":"127.0.0.1","port":10808,"protocol":"socks","settings":{"udp":true,"auth":"noauth"},"sniffing":{"enabled":true,"destOverride":["http","tls","quic"],"routeOnly":true}},{"tag":"http-in","listen":"127.0.0.1","port":10809,"protocol":"http","sniffing":{"enabled":true,"destOverride":["http","tls","quic"],"routeOnly":true}}],"outbounds":[{"protocol":"vless","tag":"proxy","settings":{"vnext":[{"address":"192.0.2.1","port":443,"users":[{"id":"id","encryption":"none"}]}]},"streamSettings":{"network":"tcp"}},{"protocol":"freedom","tag":"direct"},{"protocol":"blackhole","tag":"blackhole"}],"routing":{"domainStrategy":"IPIfNonMatch","rules":[{"type":"field","domain":[%s],"outboundTag":"direct"}]}}'
expect single-config-file "$(printf "$routed" '"domain:one.ru"')" 0 '' -- --config "$scratch/settings.json" single --ru "$node"
expect single-domains "$(printf "$routed" '"domain:a.ru","domain:b.ru"')" 0 '' -- single --ru --domain domain:a.ru "$node" --domain domain:b.ru
QRION_CONFIG="$scratch/settings.json" "$cli" balanced "$node" >"$scratch/out" 2>&1
grep -q '"probeURL":"https://check.example/generate_204"' "$scratch/out" || { echo "FAIL QRION_CONFIG not read: $(cat "$scratch/out")"; failures=$((failures + 1)); }
printf '%s' '{"no_such_key":1}' >"$scratch/bad.json"
expect bad-config-file '' 1 '' -- --config "$scratch/bad.json" link "$node"

if ((failures)); then echo "$failures failures"; exit 1; fi
echo "all cli checks passed"
