#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface is
# loopback, as the tests run: it can reach nothing beyond the machine, and
# nothing else on the machine (another test run, a client holding 10808) can
# take its ports. Root gets the namespace from `unshare --net`; other users
# through a user namespace in which they are root but cannot switch to a
# second user. Where namespaces are unavailable it says so and runs the
# command in the machine's own network.
#   scripts/in-test-network.sh COMMAND [ARGS...]
set -euo pipefail

if ((EUID == 0)); then
  isolated=(unshare --net)
else
  isolated=(unshare --map-root-user --net)
fi
if "${isolated[@]}" ip link set lo up 2>/dev/null; then
  exec "${isolated[@]}" sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
echo "No private network namespace here (${isolated[*]} failed): running in this machine's" \
     "network, where tests can meet other programs' ports." >&2
exec "$@"
