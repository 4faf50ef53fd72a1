#!/usr/bin/env bash
# Runs the CI build's tests (all, or those the ctest arguments select) as
# scripts/run-tests.sh runs them, with every connect() of every process
# traced, and sums up where the connections went. Fails when one went beyond
# loopback. The guard in the client's code sees only its own connections;
# this also sees the scripts, nginx, the real cores and Qt's internals.
# Needs strace and a built CI tree.
#   scripts/trace-test-connections.sh [CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v strace >/dev/null || { echo "strace is missing (apt-get install strace)." >&2; exit 2; }

trace=build/ci/connect-trace.log
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
scripts/in-test-network.sh strace -f --seccomp-bpf -qq -e trace=connect -e signal=none -o "$trace" \
  ctest --preset ci "$@" || status=$?

python3 - "$trace" <<'PY' || status=$?
import collections, ipaddress, re, sys

families = collections.Counter()
inet = collections.Counter()
for line in open(sys.argv[1], errors="replace"):
    m = re.search(r"connect\(\d+, \{sa_family=(\w+)", line)
    if not m:
        continue
    family = m.group(1)
    families[family] += 1
    address = re.search(r'inet_addr\("([^"]+)"\)|inet_pton\(AF_INET6, "([^"]+)"', line)
    port = re.search(r"sin6?_port=htons\((\d+)\)", line)
    if address:
        inet[(address.group(1) or address.group(2), int(port.group(1)) if port else 0)] += 1

def loopback(text):
    address = ipaddress.ip_address(text)
    return (getattr(address, "ipv4_mapped", None) or address).is_loopback

beyond = {key: n for key, n in inet.items() if not loopback(key[0])}
print(f"connect() calls: {sum(families.values())} ("
      + ", ".join(f"{family} {n}" for family, n in families.most_common()) + ")")
print(f"internet connections: {sum(inet.values())} to {len({a for a, _ in inet})} addresses, "
      f"{len(inet)} address:port pairs; beyond loopback: {sum(beyond.values())}")
for (address, port), n in sorted(beyond.items()):
    print(f"  beyond loopback: {address} port {port}: {n}")
sys.exit(1 if beyond else 0)
PY
exit "$status"
