#!/usr/bin/env python3
"""The real application against the devstack, driven through its window.

First run, with a fresh settings folder: promo -> registration -> home ->
connect -> connected with non-zero speeds -> every node switched off through
the devstack's control calls and one back on: the client says it switches
and ends connected -> every node off again: the client keeps trying, one
press of the power button stops it -> connected again -> location switch ->
disconnect, a screenshot at each
step. Second run of the same settings folder: straight
into the home screen from the cached subscription, no second registration.
Third run, with another fresh settings folder and only key presses: promo ->
home -> connected, the location picker opened and closed with Esc ->
disconnected.

Each application run gets its own virtual display (Xvfb) and keyring
session; the settings folder and keyring files live in the build tree.
Every wait polls with a limit; nothing sleeps for a fixed time.
"""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.request

LIMIT = 60  # seconds for any one step


class Failure(Exception):
    pass


def wait_for(what, check, limit=LIMIT):
    deadline = time.monotonic() + limit
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.2)


class Devstack:
    def __init__(self, binary, work, standins, standin_state):
        self.config = os.path.join(work, "app-config.json")
        self.log_path = os.path.join(work, "devstack.log")
        if os.path.exists(self.config):
            os.remove(self.config)
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [binary, "--state", os.path.join(work, "devstack-state"), "--config-out", self.config,
             "--standins", standins, "--standin-state", standin_state],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("the devstack's settings file", lambda: os.path.exists(self.config) or self.process.poll() is not None)
        if self.process.poll() is not None:
            raise Failure("the devstack ended: " + self.output())

    def output(self):
        with open(self.log_path) as f:
            return f.read()

    def control(self, method, suffix="", calls="nodes"):
        found = re.search(r"control calls: (\S+)", self.output())
        if not found:
            raise Failure("the devstack did not name its control calls")
        url = found.group(1).replace("/control/nodes", f"/control/{calls}") + suffix
        request = urllib.request.Request(url, method=method)
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.read().decode()

    def node_count(self):
        return len([line for line in self.control("GET").splitlines() if line.strip()])

    def switch_node(self, number, on):
        self.control("POST", f"/{number}/{'on' if on else 'off'}")

    def switch_traffic(self, on):
        self.control("POST", f"/{'on' if on else 'off'}", calls="traffic")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()


class App:
    """One run of the application under its own Xvfb and keyring session."""

    def __init__(self, args, home, config, standin_state, name):
        self.socket_path = os.path.join(home, "automation.sock")
        env = dict(os.environ)
        env.update({
            "HOME": home,
            "QRION_KEEP_HOME": "1",
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "PATH": args.standins + os.pathsep + env.get("PATH", ""),
            "QRION_STANDIN_STATE": standin_state,
            "QRION_STANDIN_LOG": os.path.join(home, "standin-calls.log"),
            "QT_PLUGIN_PATH": args.plugins,
            "QT_QPA_GENERIC_PLUGINS": "qrionautomation",
            "QRION_AUTOMATION_SOCKET": self.socket_path,
            "QT_QUICK_BACKEND": "software",
            "QT_QPA_PLATFORM": "xcb",
        })
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QRION_IN_KEYRING_SESSION"):
            env.pop(key, None)
        self.log = open(os.path.join(home, f"{name}.log"), "w")
        # Its own process group, so whatever it starts can be ended with it.
        self.process = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 1024x900x24",
             args.with_keyring, args.app, "--config", config],
            env=env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.connection = None
        self.reader = None
        wait_for("the automation socket", self._connect)

    def _connect(self):
        if self.process.poll() is not None:
            raise Failure(f"the application ended early (code {self.process.returncode})")
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(self.socket_path)
        except OSError:
            return False
        self.connection = s
        self.reader = s.makefile("rb")
        return True

    def send(self, *words):
        try:
            self.connection.sendall(("\t".join(words) + "\n").encode())
            line = self.reader.readline()
        except OSError as error:
            raise Failure(f"the automation socket failed: {error}") from error
        if not line:
            raise Failure("the application closed the automation socket")
        return json.loads(line)

    def value(self, *words):
        answer = self.send(*words)
        return answer.get("value") if answer.get("ok") else None

    def visible(self, name):
        return self.value("visible", name) == "true"

    def click(self, name):
        answer = self.send("click", name)
        if not answer.get("ok"):
            raise Failure(f"cannot click {name}: {answer.get('error')}")

    def click_where(self, prop, value):
        answer = self.send("clickwhere", prop, value)
        if not answer.get("ok"):
            raise Failure(f"cannot click the item whose {prop} is {value}: {answer.get('error')}")

    def key(self, name):
        answer = self.send("key", name)
        if not answer.get("ok"):
            raise Failure(f"cannot press {name}: {answer.get('error')}")

    def focused(self):
        return self.value("focus")

    def tab_to(self, name, presses=40):
        """Tab until the named item has the keyboard's focus; fails if Tab never reaches it."""
        for _ in range(presses):
            if self.focused() == name:
                return
            self.key("Tab")
        if self.focused() != name:
            raise Failure(f"Tab does not reach {name}")

    def grab(self, path):
        answer = self.send("grab", path)
        if not answer.get("ok"):
            raise Failure(f"cannot grab {path}: {answer.get('error')}")
        print(f"screenshot {path}", flush=True)

    def quit(self):
        try:
            self.send("quit")
            self.process.wait(60)
        except (Failure, OSError, subprocess.TimeoutExpired):
            pass
        self.end()
        if self.process.returncode not in (0, None):
            raise Failure(f"the application ended with code {self.process.returncode}")

    def end(self):
        if self.connection:
            self.connection.close()
            self.connection = None
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()


def non_zero_speed(text):
    return bool(text) and re.search(r"[1-9]", text) is not None


SWITCHING = "Сервер перестал отвечать — переключаемся"


def automatic_recovery(app, devstack, shots):
    """Automatic mode: every node goes quiet, so the health check fails and
    the client says it switches; one node comes back during the failover
    pause and the client ends connected through it."""
    nodes = devstack.node_count()
    started = time.monotonic()
    for number in range(1, nodes + 1):
        devstack.switch_node(number, False)
    wait_for("the switching text", lambda: app.value("get", "errorBlock", "text") == SWITCHING)
    shown = time.monotonic()
    devstack.switch_node(2, True)
    app.grab(shots("04-switching"))
    wait_for("the connected status after the switch-over",
             lambda: app.value("get", "statusText", "text") == "Подключено" and not app.visible("errorBlock"))
    print(f"nodes off to switching text: {shown - started:.1f} s; "
          f"to connected again: {time.monotonic() - started:.1f} s", flush=True)
    for number in range(1, nodes + 1):
        devstack.switch_node(number, True)
    wait_for("non-zero download speed after the switch-over",
             lambda: non_zero_speed(app.value("get", "statsRow", "downText")))


RETRYING = "Ни один сервер не отвечает — продолжаем попытки"


def stop_the_retries(app, devstack, shots):
    """Automatic mode with every node off: the client keeps trying, and one
    press of the power button stops the retries and ends in "Отключено"
    with no text left; with the nodes back one press connects again."""
    nodes = devstack.node_count()
    for number in range(1, nodes + 1):
        devstack.switch_node(number, False)
    wait_for("the retrying text", lambda: (app.value("get", "errorBlock", "text") or "").startswith(RETRYING))
    if app.value("get", "statusText", "text") != "Подключение…":
        raise Failure("retrying without the connecting status")
    app.grab(shots("04b-retrying"))
    pressed = time.monotonic()
    app.click("powerButton")
    wait_for("the disconnected status after the press",
             lambda: app.value("get", "statusText", "text") == "Отключено" and not app.visible("errorBlock"),
             limit=15)
    print(f"press during the retries to Отключено: {time.monotonic() - pressed:.1f} s", flush=True)
    app.grab(shots("04c-retries-stopped"))
    for number in range(1, nodes + 1):
        devstack.switch_node(number, True)
    app.click("powerButton")
    wait_for("the connected status after the retries", lambda: app.value("get", "statusText", "text") == "Подключено")


def first_run(app, devstack, shots):
    wait_for("the promo screen", lambda: app.visible("promoScreen"))
    wait_for("the start button", lambda: app.visible("startButton"))
    app.grab(shots("01-promo"))

    app.click("startButton")
    wait_for("the home screen", lambda: app.visible("homeScreen"))
    wait_for("the subscription's nodes (power button enabled)",
             lambda: app.value("get", "powerButton", "enabled") == "true")
    wait_for("the location tile", lambda: app.visible("locationTile"))
    app.grab(shots("02-home"))

    app.click("powerButton")
    wait_for("the connected status", lambda: app.value("get", "statusText", "text") == "Подключено")
    wait_for("non-zero download speed", lambda: non_zero_speed(app.value("get", "statsRow", "downText")))
    # Automatic mode names the node the IP echo reports.
    wait_for("the detected exit node", lambda: (app.value("get", "locationTile", "subtitle") or "").startswith("Сейчас: "))
    app.grab(shots("03-connected"))

    automatic_recovery(app, devstack, shots)
    stop_the_retries(app, devstack, shots)

    app.click("locationTile")
    wait_for("the location picker", lambda: app.visible("countryList"))
    wait_for("a picker row for the Netherlands",
             lambda: app.send("clickwhere", "title", "Нидерланды").get("ok"), limit=20)
    wait_for("the Netherlands in the location tile", lambda: app.value("get", "locationTile", "title") == "Нидерланды")
    wait_for("the connected status after the switch",
             lambda: app.value("get", "statusText", "text") == "Подключено")
    wait_for("the picker to close", lambda: not app.visible("countryList"), limit=20)
    wait_for("the switch notice to go", lambda: not app.visible("snackBar"))
    wait_for("non-zero download speed after the switch",
             lambda: non_zero_speed(app.value("get", "statsRow", "downText")))
    app.grab(shots("05-location-switched"))

    app.click("powerButton")
    wait_for("the disconnected status", lambda: app.value("get", "statusText", "text") == "Отключено")
    app.grab(shots("06-disconnected"))
    app.quit()


def second_run(app, shots):
    seen_promo = []

    def home_without_promo():
        if app.visible("promoScreen"):
            seen_promo.append(True)
        return app.visible("homeScreen") and app.value("get", "powerButton", "enabled") == "true"

    wait_for("the home screen from the cache", home_without_promo)
    if seen_promo:
        raise Failure("the second start showed the promo screen")
    app.grab(shots("07-second-start"))
    app.quit()


def keyboard_run(app, shots):
    wait_for("the promo screen", lambda: app.visible("promoScreen"))
    wait_for("the start button", lambda: app.visible("startButton"))
    app.tab_to("startButton")
    app.key("Space")
    wait_for("the home screen", lambda: app.visible("homeScreen"))
    wait_for("the subscription's nodes (power button enabled)",
             lambda: app.value("get", "powerButton", "enabled") == "true")

    app.tab_to("powerButton")
    app.grab(shots("07-keyboard-power-focused"))
    app.key("Space")
    wait_for("the connected status", lambda: app.value("get", "statusText", "text") == "Подключено")

    app.tab_to("locationTile")
    app.key("Return")
    wait_for("the location picker", lambda: app.visible("countryList"))
    app.grab(shots("08-keyboard-picker"))
    app.key("Escape")
    wait_for("the picker to close on Esc", lambda: not app.visible("countryList"), limit=20)

    app.tab_to("powerButton")
    app.key("Return")
    wait_for("the disconnected status", lambda: app.value("get", "statusText", "text") == "Отключено")
    app.grab(shots("09-keyboard-disconnected"))
    app.quit()


def report_failure(failure, app, devstack):
    """The failure with the ends of the application's and the devstack's output."""
    print(f"FAILED: {failure}", file=sys.stderr)
    if app:
        app.end()
        with open(app.log.name) as f:
            print(f.read()[-6000:], file=sys.stderr)
    print(devstack.output()[-3000:], file=sys.stderr)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--devstack", required=True)
    parser.add_argument("--standins", required=True)
    parser.add_argument("--plugins", required=True)
    parser.add_argument("--with-keyring", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    keyboard_home = os.path.join(work, "keyboard-home")
    screens = os.path.join(work, "screens")
    standin_state = os.path.join(work, "standin-state")
    for folder in (home, keyboard_home, screens, standin_state):
        os.makedirs(folder)
    shots = lambda name: os.path.join(screens, name + ".png")

    devstack = Devstack(args.devstack, work, args.standins, standin_state)
    app = None
    try:
        app = App(args, home, devstack.config, standin_state, "first-run")
        first_run(app, devstack, shots)
        app = App(args, home, devstack.config, standin_state, "second-run")
        second_run(app, shots)
        registrations = devstack.output().count("POST /api/account/register")
        if registrations != 1:
            raise Failure(f"{registrations} registrations, expected exactly one")
        app = App(args, keyboard_home, devstack.config, standin_state, "keyboard-run")
        keyboard_run(app, shots)
        print("app window: ok", flush=True)
        return 0
    except Failure as failure:
        report_failure(failure, app, devstack)
        return 1
    finally:
        if app:
            app.end()
        devstack.stop()


if __name__ == "__main__":
    sys.exit(main())
