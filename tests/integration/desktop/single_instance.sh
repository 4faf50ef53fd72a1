#!/usr/bin/env bash
# One client per user and settings folder, with two real processes of the
# application under Xvfb (with a tray host when one is installed): a second
# start raises the first window and exits 0 at once, another settings folder
# runs its own client, and "--quit" ends the running one cleanly.
#   single_instance.sh PATH/TO/quellarion
set -euo pipefail
app="$(realpath "$1")"
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/desktop_session.sh" "$0" "$@"

if command -v trayer >/dev/null; then
  trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  pids+=($!)
fi

export QT_QPA_PLATFORM=xcb
export QT_LOGGING_RULES="qrion.shell.debug=true"
fail() { echo "single instance: $*" >&2; for f in "$scratch"/*.log; do echo "--- $f" >&2; cat "$f" >&2; done; exit 1; }

# Waits up to 60 s (sanitizer builds start slowly) for a command to succeed.
wait_for() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

start_client() { # DATA_HOME LOG -> pid in $started
  XDG_DATA_HOME="$1" "$app" >"$2" 2>&1 &
  started=$!
  pids+=("$started")
}

data_a="$scratch/a"
data_b="$scratch/b"
start_client "$data_a" "$scratch/first.log"
first=$started
wait_for test -e "$data_a/Quellarion/Quellarion/instance.lock" || fail "first client did not start"

# The second start hands over and ends with 0; the first shows its window.
XDG_DATA_HOME="$data_a" timeout 30 "$app" >"$scratch/second.log" 2>&1 || fail "second start failed: $?"
wait_for grep -q "window shown" "$scratch/first.log" || fail "first window was not raised"
kill -0 "$first" || fail "first client ended"

# Another settings folder is another client.
start_client "$data_b" "$scratch/other.log"
other=$started
wait_for test -e "$data_b/Quellarion/Quellarion/instance.lock" || fail "other client did not start"
sleep 0.5
kill -0 "$other" || fail "other client did not keep running"
grep -q "window shown" "$scratch/other.log" && fail "other client got a request"

# "--quit" ends each running client by its own folder; with none it ends at once.
XDG_DATA_HOME="$data_b" timeout 30 "$app" --quit || fail "quit request failed"
wait "$other" || fail "other client ended with $?"
kill -0 "$first" || fail "first client ended with the other one"
XDG_DATA_HOME="$data_a" timeout 30 "$app" --quit || fail "quit request failed"
wait "$first" || fail "first client ended with $?"
XDG_DATA_HOME="$data_a" timeout 30 "$app" --quit || fail "quit without a client failed"
test ! -e "$data_a/Quellarion/Quellarion/instance.lock" || fail "lock left behind"
echo "single instance: ok"
