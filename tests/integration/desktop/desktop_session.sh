# The common start of the desktop scripts: runs the calling script again
# inside its own Xvfb and keyring session, then gives it a scratch folder
# and a list of background PIDs, both cleared on exit.
#   source desktop_session.sh "$0" "$@"
desktop_here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [[ -z "${QRION_IN_XVFB:-}" ]]; then
  export QRION_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$desktop_here/../../../scripts/with-keyring.sh" "$@"
fi

scratch="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
