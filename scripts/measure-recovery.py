#!/usr/bin/env python3
"""How long the client takes to heal on the demo, measured through its
window against the devstack:

1. automatic mode: the nodes of the exit's country freeze (they pass the
   first bytes of each connection, then hold it in silence) until the
   client carries traffic through another country;
2. one chosen location: its node freezes until the client stops with its
   text for a node that stopped answering;
3. every node off for a while (QRION_RECOVERY_OUTAGE seconds, default 60),
   then one back on, until the client, never touched, is connected again.

Run through scripts/measure-recovery.sh, which builds what is needed."""
import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "integration", "app_window"))
from app_window_test import non_zero_speed, wait_for  # noqa: E402
from demo_drive import drive  # noqa: E402

OUTAGE = float(os.environ.get("QRION_RECOVERY_OUTAGE", "60"))
FREEZE_AFTER = 16384  # bytes each connection passes before the node goes silent
STOPPED = "Сервер перестал отвечать. Выбери другую локацию и подключись снова."
KEEP_TRYING = "Ни один сервер не отвечает"


def nodes(devstack):
    """(number, name) of each node, from the devstack's list."""
    rows = []
    for line in devstack.control("GET").splitlines():
        found = re.match(r"\s*(\d+)\s+\S+\s+(.+?)\s+127\.", line)
        if found:
            rows.append((int(found.group(1)), found.group(2)))
    return rows


def freeze(devstack, number):
    devstack.control("POST", f"/{number}/freeze/{FREEZE_AFTER}")


def status(app):
    return app.value("get", "statusText", "text")


def exit_country(app):
    subtitle = app.value("get", "locationTile", "subtitle") or ""
    return subtitle[len("Сейчас: "):] if subtitle.startswith("Сейчас: ") else None


def connected_with_traffic(app):
    return status(app) == "Подключено" and non_zero_speed(app.value("get", "statsRow", "downText"))


def automatic_freeze(app, devstack):
    country = wait_for("the detected exit country", lambda: exit_country(app))
    frozen = [number for number, name in nodes(devstack) if name.split(" ", 1)[-1].startswith(country)]
    started = time.monotonic()
    for number in frozen:
        freeze(devstack, number)
    wait_for("the client leaving the frozen node", lambda: status(app) != "Подключено", limit=120)
    left = time.monotonic() - started
    wait_for("connected with traffic again", lambda: connected_with_traffic(app), limit=120)
    carrying = time.monotonic() - started
    # The exit is named once the IP echo answers through the new node.
    wait_for("another exit country", lambda: exit_country(app) not in (None, country), limit=120)
    named = time.monotonic() - started
    for number in frozen:
        devstack.switch_node(number, True)
    print(f"{'automatic mode, exit frozen -> node left':<48} {left:6.1f} s", flush=True)
    print(f"{'  -> carrying through another node':<48} {carrying:6.1f} s", flush=True)
    print(f"{'  -> new exit named':<48} {named:6.1f} s  ({country} -> {exit_country(app)})", flush=True)


def chosen_freeze(app, devstack):
    app.click("locationTile")
    wait_for("the location picker", lambda: app.visible("countryList"))
    wait_for("a picker row for the Netherlands",
             lambda: app.send("clickwhere", "title", "Нидерланды").get("ok"), limit=20)
    wait_for("the picker to close", lambda: not app.visible("countryList"), limit=20)
    wait_for("the Netherlands connected with traffic",
             lambda: app.value("get", "locationTile", "title") == "Нидерланды" and connected_with_traffic(app))
    number = next(number for number, name in nodes(devstack) if name.endswith("Нидерланды"))
    started = time.monotonic()
    freeze(devstack, number)
    wait_for("the stop for a node that stopped answering",
             lambda: app.value("get", "errorBlock", "text") == STOPPED, limit=120)
    took = time.monotonic() - started
    devstack.switch_node(number, True)
    print(f"{'chosen location, node frozen -> stopped with text':<48} {took:6.1f} s", flush=True)


def outage(app, devstack):
    app.click("locationTile")
    wait_for("the location picker", lambda: app.visible("countryList"))
    wait_for("the automatic row", lambda: app.send("click", "automaticRow").get("ok"), limit=20)
    wait_for("the picker to close", lambda: not app.visible("countryList"), limit=20)
    if status(app) != "Подключено":
        app.click("powerButton")
    wait_for("connected with traffic", lambda: connected_with_traffic(app))
    every = [number for number, _ in nodes(devstack)]
    for number in every:
        devstack.switch_node(number, False)
    wait_for("the keep-trying text", lambda: (app.value("get", "errorBlock", "text") or "").startswith(KEEP_TRYING),
             limit=120)
    time.sleep(OUTAGE)
    back = time.monotonic()
    devstack.switch_node(every[0], True)
    wait_for("connected again by itself", lambda: connected_with_traffic(app), limit=180)
    took = time.monotonic() - back
    for number in every:
        devstack.switch_node(number, True)
    print(f"{f'every node off {OUTAGE:.0f} s, one on -> carrying':<48} {took:6.1f} s", flush=True)


def recoveries(app, devstack):
    wait_for("the promo screen", lambda: app.visible("startButton"))
    app.click("startButton")
    wait_for("the home screen with its nodes", lambda: app.value("get", "powerButton", "enabled") == "true")
    app.click("powerButton")
    wait_for("connected with traffic", lambda: connected_with_traffic(app))
    automatic_freeze(app, devstack)
    chosen_freeze(app, devstack)
    outage(app, devstack)


def main():
    parser = argparse.ArgumentParser()
    for name in ("app", "devstack", "standins", "plugins", "with-keyring", "work"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()

    def shown(app):
        print(f"status {status(app)!r}, notice {app.value('get', 'errorBlock', 'text')!r}", file=sys.stderr)

    return drive(args, "recovery", recoveries, on_failure=shown)


if __name__ == "__main__":
    sys.exit(main())
