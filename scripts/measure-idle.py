#!/usr/bin/env python3
"""CPU cost of the idle application, per cent of one core over a window of
MEASURE seconds, in five states: home disconnected, home connected, the
window hidden (as in the tray) while connected, the same with the devstack's
demo traffic paused (what the client costs by itself), and the location
picker open with the pointer resting on a row. The application runs against the
devstack under its own Xvfb and keyring session and is driven through its
window by the automation plugin of the end-to-end test.

The CPU counted is the application's and that of every process it starts:
the ones still running (core, bridge) and the ones it started and reaped
within the window (their time lands in its children's share). The stand-in
core is a small Qt program whose start costs far less than a Go core's, so
by default it is fronted by qrion_costly_start, which burns
QRION_IDLE_COSTLY_START_MS (default 10, 0 for none) of CPU on each start.
QRION_IDLE_NO_STATS_SERVICE=1 makes the core's statistics service refuse,
so the client reads the counters through one "api statsquery" process per
sample, for comparison.

While hidden, the statistics inbound's own traffic counter shows how often
the client still asks for statistics (the freeze watch's slow sample):
it is read through quellarion-cli before and after the hidden window, and
grows in between by what one reading adds and by the client's own
requests. The client keeps its connection, so a request of its weighs what
a second request over one connection adds to a reading of ours.

Run through scripts/measure-idle.sh, which builds what is needed."""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration", "app_window"))
from app_window_test import Failure, non_zero_speed, wait_for  # noqa: E402
from demo_drive import drive  # noqa: E402

MEASURE = float(os.environ.get("QRION_IDLE_SECONDS", "60"))
SETTLE = 5  # seconds after each step before measuring: animations end, probes answer
TICKS = os.sysconf("SC_CLK_TCK")
COSTLY_START_MS = float(os.environ.get("QRION_IDLE_COSTLY_START_MS", "10"))
# A core whose statistics service refuses: the client falls back to one
# "api statsquery" process per sample, as it did before it spoke gRPC.
NO_STATS_SERVICE = os.environ.get("QRION_IDLE_NO_STATS_SERVICE") == "1"
API_ADDRESS = "127.0.0.1:10810"


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            out.append(child)
            todo.append(child)
    return out


def application_pid(app):
    def find():
        for pid in descendants(app.process.pid):
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().strip() == "quellarion":
                        return pid
            except OSError:
                pass
        return None
    return wait_for("the application's process", find)


def cpu_seconds(pid):
    """CPU of the process itself, and of every process below it (reaped ones included)."""
    own = total = 0
    for member in [pid] + descendants(pid):
        try:
            with open(f"/proc/{member}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # ended meanwhile; its parent's children share holds it once reaped
        total += sum(int(field) for field in fields[11:15])
        if member == pid:
            own = sum(int(field) for field in fields[11:13])
    return own / TICKS, total / TICKS


def measure(pid, what):
    time.sleep(SETTLE)
    (start_own, start_all), start = cpu_seconds(pid), time.monotonic()
    time.sleep(MEASURE)
    (own, every), elapsed = cpu_seconds(pid), time.monotonic() - start
    share = 100.0 * (every - start_all) / elapsed
    own_share = 100.0 * (own - start_own) / elapsed
    print(f"{what:<40} {share:6.2f} % of one core  (client {own_share:.2f} %, what it starts {share - own_share:.2f} %)",
          flush=True)
    return share


def api_uplink(cli, times=1):
    """Bytes the statistics inbound has received so far, after asking `times`
    times over one connection."""
    result = subprocess.run([cli, "statsservice", API_ADDRESS, "--pattern", "inbound>>>api>>>", "--times", str(times)],
                            capture_output=True, text=True, timeout=10, check=False)
    if result.returncode != 0:
        raise Failure("cannot read the statistics service: " + result.stderr.strip())
    return int(result.stdout.split()[0])


def costly_standins(standins, work, wrapper):
    """The stand-ins' folder again, with the core fronted by the wrapper."""
    folder = os.path.join(work, "standins-costly-start")
    os.makedirs(folder)
    for name in os.listdir(standins):
        os.symlink(os.path.join(standins, name), os.path.join(folder, name))
    os.remove(os.path.join(folder, "xray"))
    os.symlink(wrapper, os.path.join(folder, "xray"))
    os.environ["QRION_COSTLY_TARGET"] = os.path.join(standins, "xray")
    os.environ["QRION_COSTLY_CPU_MS"] = str(COSTLY_START_MS)
    return folder


def idle_states(app, devstack, cli):
    wait_for("the promo screen", lambda: app.visible("startButton"))
    app.click("startButton")
    wait_for("the home screen with its nodes", lambda: app.value("get", "powerButton", "enabled") == "true")
    pid = application_pid(app)
    print(f"CPU of the client and what it starts, over {MEASURE:.0f} s (after {SETTLE} s to settle):", flush=True)
    measure(pid, "home, disconnected")

    app.click("powerButton")
    wait_for("the connected status", lambda: app.value("get", "statusText", "text") == "Подключено")
    wait_for("non-zero download speed", lambda: non_zero_speed(app.value("get", "statsRow", "downText")))
    measure(pid, "home, connected")

    app.send("hide")
    time.sleep(1)  # a sample under way when the window went ends
    measure(pid, "hidden (tray), connected")
    # The core relaying the demo's traffic is the user's traffic, not the
    # client's cost: with it paused, what is left is the client's own.
    devstack.switch_traffic(False)
    time.sleep(2)
    if NO_STATS_SERVICE:
        measure(pid, "hidden, connected, no traffic")
    else:
        # The freeze watch keeps a slow sample while hidden. The client asks
        # over a connection it keeps: a request there weighs what our second
        # request over one connection adds to a reading of ours.
        first = api_uplink(cli)
        second = api_uplink(cli)
        third = api_uplink(cli, times=2)
        reading, kept = second - first, (third - second) - (second - first)
        measure(pid, "hidden, connected, no traffic")
        fourth = api_uplink(cli)
        extra = (fourth - third) - reading
        seen = "none" if extra <= 0 or kept <= 0 else f"{extra} bytes, about one every {MEASURE * kept / extra:.1f} s"
        print(f"{'statistics requests while hidden':<40} {seen}", flush=True)
    devstack.switch_traffic(True)
    app.send("show")
    wait_for("the speeds moving again", lambda: non_zero_speed(app.value("get", "statsRow", "downText")))

    app.click("locationTile")
    wait_for("the location picker", lambda: app.visible("countryList"))
    wait_for("the pointer on a country row",
             lambda: app.send("hoverwhere", "title", "Нидерланды").get("ok"), limit=20)
    measure(pid, "picker open, pointer resting on a row")


def main():
    parser = argparse.ArgumentParser()
    for name in ("app", "devstack", "standins", "plugins", "with-keyring", "work", "cli", "costly-start"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    def prepare(standin_state):
        if NO_STATS_SERVICE:
            open(os.path.join(standin_state, "stats-service-off"), "w").close()
            print("the core's statistics service refuses: one process per sample", flush=True)
        if COSTLY_START_MS > 0:
            args.standins = costly_standins(os.path.abspath(args.standins), os.path.dirname(standin_state),
                                            os.path.abspath(args.costly_start))
            print(f"each start of the core costs {COSTLY_START_MS:g} ms of CPU first", flush=True)

    return drive(args, "idle", lambda app, devstack: idle_states(app, devstack, args.cli), prepare)


if __name__ == "__main__":
    sys.exit(main())
