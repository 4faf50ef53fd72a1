#!/usr/bin/env bash
# Runs the .clang-tidy checks over C++ sources with the compile commands of
# a configured build. clang reads GCC's command lines, less the flags it
# does not know (coroutines are on with C++20 in clang; sanitizers are beside
# the point here). Fails on any finding.
#   scripts/run-clang-tidy.sh [PATH...]   (default: src; build from QRION_TIDY_BUILD or build/ci)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${QRION_TIDY_BUILD:-build/ci}
[[ -f $build/compile_commands.json ]] || { echo "no $build/compile_commands.json: configure first" >&2; exit 1; }
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
# Only what the build compiles: the Windows-only sources are not in it.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$db/compile_commands.json" "$PWD" "${@:-src}" <<'PY'
import json, os, re, sys
entries = json.load(open(sys.argv[1]))
root = sys.argv[3]
wanted = [os.path.join(root, p).rstrip("/") for p in sys.argv[4:]]
for entry in entries:
    entry["command"] = re.sub(r" -fcoroutines| -fsanitize=\S+| -fno-sanitize-recover=\S+", "", entry["command"])
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if any(path == w or path.startswith(w + "/") for w in wanted):
        print(path)
json.dump(entries, open(sys.argv[2], "w"))
PY
)
printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$db" --quiet --extra-arg=-Wno-unknown-warning-option
