#!/usr/bin/env python3
"""CPU cost of the idle application, per cent of one core over a window of
MEASURE seconds, in three states: home disconnected, home connected, and the
location picker open with the pointer resting on a row. The application
runs against the devstack under its own Xvfb and keyring session and is
driven through its window by the automation plugin of the end-to-end test.

Run through scripts/measure-idle.sh, which builds what is needed."""
import argparse
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration", "app_window"))
from app_window_test import App, Devstack, Failure, non_zero_speed, wait_for  # noqa: E402

MEASURE = float(os.environ.get("QRION_IDLE_SECONDS", "60"))
SETTLE = 5  # seconds after each step before measuring: animations end, probes answer
TICKS = os.sysconf("SC_CLK_TCK")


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
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def measure(pid, what):
    time.sleep(SETTLE)
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(MEASURE)
    share = 100.0 * (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)
    print(f"{what:<40} {share:6.2f} % of one core", flush=True)
    return share


def main():
    parser = argparse.ArgumentParser()
    for name in ("app", "devstack", "standins", "plugins", "with-keyring", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    standin_state = os.path.join(work, "standin-state")
    for folder in (home, standin_state):
        os.makedirs(folder)

    devstack = Devstack(args.devstack, work, args.standins, standin_state)
    app = None
    try:
        app = App(args, home, devstack.config, standin_state, "idle")
        wait_for("the promo screen", lambda: app.visible("startButton"))
        app.click("startButton")
        wait_for("the home screen with its nodes", lambda: app.value("get", "powerButton", "enabled") == "true")
        pid = application_pid(app)
        print(f"CPU over {MEASURE:.0f} s (after {SETTLE} s to settle):", flush=True)
        measure(pid, "home, disconnected")

        app.click("powerButton")
        wait_for("the connected status", lambda: app.value("get", "statusText", "text") == "Подключено")
        wait_for("non-zero download speed", lambda: non_zero_speed(app.value("get", "statsRow", "downText")))
        measure(pid, "home, connected")

        app.click("locationTile")
        wait_for("the location picker", lambda: app.visible("countryList"))
        wait_for("the pointer on a country row",
                 lambda: app.send("hoverwhere", "title", "Нидерланды").get("ok"), limit=20)
        measure(pid, "picker open, pointer resting on a row")
        app.quit()
        app = None
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if app:
            app.end()
        devstack.stop()


if __name__ == "__main__":
    sys.exit(main())
