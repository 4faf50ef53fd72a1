#!/usr/bin/env bash
# Times the tunnel engine from connect to connected against the stand-in
# programs, with the product's timings, and splits off the fixed 400 ms core
# start check and the adapter phase (bridge start, adapter wait in 250 ms
# steps, routes, address, DNS). Usage: scripts/measure-tunnel-start.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev --target qrion_tunnel_timing >/dev/null
exec build/dev/tools/tunnel_timing/qrion_tunnel_timing "${1:-5}"
