#!/usr/bin/env python3
"""Links from a second process, and no secret in anything the client wrote.

The real application runs against the devstack under Xvfb. A second
account is registered on the devstack directly; its subscription URL and
its account token are the recognisable secrets. Two later starts of the
application are given "qrion:" links with them: each hands its link to the
running client through the single-instance channel and ends, and the
client asks before it imports the subscription and before it restores the
account. Then it connects, and the log view shows the masked log
(screenshot). Finally every file below the client's home folder and its
standard output and error are searched for the secrets.
"""
import argparse
import base64
import json
import os
import re
import shutil
import ssl
import subprocess
import sys
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_window_test import App, Devstack, Failure, report_failure, wait_for  # noqa: E402


def register_second_account(config_path):
    with open(config_path) as f:
        config = json.load(f)
    context = ssl.create_default_context(cafile=config["extra_ca_file"])
    request = urllib.request.Request(config["api_base_url"] + "/account/register",
                                     data=json.dumps({"platform": "windows"}).encode(),
                                     headers={"content-type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, context=context, timeout=30) as answer:
        account = json.load(answer)
    # Its trial, so the restored account can connect.
    trial = urllib.request.Request(config["api_base_url"] + "/account/trial", data=b"", method="POST",
                                   headers={"authorization": "Bearer " + account["account_token"]})
    urllib.request.urlopen(trial, context=context, timeout=30).close()
    with urllib.request.urlopen(account["sub_url"], context=context, timeout=30) as answer:
        lines = base64.b64decode(answer.read() + b"==").decode()
    node_ids = sorted(set(re.findall(r"vless://([^@]+)@", lines)))
    return account, node_ids


def hand_over(args, home, config, link):
    """A later start with a link: it must reach the running client and end with 0."""
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "QT_QPA_PLATFORM": "offscreen",
    })
    done = subprocess.run([args.app, "--config", config, link], env=env, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise Failure(f"the second start ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done.stdout + done.stderr


def confirm_link(app, message):
    wait_for("the link question", lambda: app.visible("linkConfirmation"))
    # The question is built when its first link arrives; its buttons take
    # clicks once its opening has drawn them.
    wait_for("the link question's buttons", lambda: app.value("shownwhere", "text", "Продолжить") == "true")
    app.click_where("text", "Продолжить")
    wait_for(f"the notice '{message}'", lambda: app.value("shownwhere", "text", message) == "true")
    wait_for("the link question to close", lambda: not app.visible("linkConfirmation"))


def run(args, app, devstack, config, home, shots):
    wait_for("the promo screen", lambda: app.visible("promoScreen"))
    app.click("startButton")
    wait_for("the home screen", lambda: app.visible("homeScreen"))
    wait_for("the subscription's nodes", lambda: app.value("get", "powerButton", "enabled") == "true")

    account, node_ids = register_second_account(config)
    sub_token = urllib.parse.urlparse(account["sub_url"]).path.rsplit("/", 1)[-1]
    secrets = [account["account_token"], sub_token, account["sub_url"]] + node_ids

    fetches = devstack.output().count("GET /sub/")
    output = hand_over(args, home, config, "qrion://sub?url=" + urllib.parse.quote(account["sub_url"], safe=""))
    confirm_link(app, "Подписка из ссылки активирована")
    if devstack.output().count("GET /sub/") <= fetches:
        raise Failure("the subscription from the link was not fetched")
    output += hand_over(args, home, config, "qrion:/restore?code=" + urllib.parse.quote(account["account_token"]))
    confirm_link(app, "Аккаунт восстановлен")

    # The restore refreshes the subscription behind the screen; a click
    # meanwhile may go unheard, so it is repeated while nothing happens.
    clicks = []
    seen = []

    def connected():
        status = app.value("get", "statusText", "text")
        seen[:] = [status, app.value("get", "powerButton", "enabled")]
        if status == "Отключено" and app.value("get", "powerButton", "enabled") == "true" \
                and (not clicks or time.monotonic() - clicks[-1] > 5):
            app.click("powerButton")
            clicks.append(time.monotonic())
        return status == "Подключено"

    try:
        wait_for("the connected status", connected)
    except Failure as failure:
        raise Failure(f"{failure} (status {seen[0]!r}, button enabled {seen[1]}, {len(clicks)} clicks)")

    app.click("aboutAction")
    wait_for("the about screen", lambda: app.visible("aboutScreen"))

    # The about page slides in: a click during the move may miss the row.
    def log_view_shown():
        if app.visible("logView"):
            return True
        app.send("click", "logRow")
        return False

    wait_for("the log view", log_view_shown)
    text = app.value("get", "logView", "text") or ""
    for needle in ("qrion.http", "qrion.links: link received: qrion://sub?url=***", "qrion.tools",
                   "qrion.controller: status: connected"):
        if needle not in text:
            raise Failure(f"the log view lacks {needle!r}:\n{text[-3000:]}")
    # The pointer off the home screen's buttons (their tool tips) and the
    # restore notice gone, for a clean picture.
    app.click("logView")
    wait_for("the notices to go", lambda: not app.visible("rootSnackBar") and not app.visible("logSnackBar"))
    app.grab(shots("log-view"))
    app.quit()
    return secrets, output


def leaks(secrets, home, extra):
    found = []
    for folder, _, files in os.walk(home):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            found += [f"{secret} in {path}" for secret in secrets if secret.encode() in data]
    found += [f"{secret} on a second start's output" for secret in secrets if secret.encode() in extra]
    return found


def main():
    parser = argparse.ArgumentParser()
    for option in ("--app", "--devstack", "--standins", "--plugins", "--with-keyring", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    screens = os.path.join(work, "screens")
    standin_state = os.path.join(work, "standin-state")
    for folder in (home, screens, standin_state):
        os.makedirs(folder)
    shots = lambda name: os.path.join(screens, name + ".png")

    devstack = Devstack(args.devstack, work, args.standins, standin_state)
    app = None
    try:
        app = App(args, home, devstack.config, standin_state, "client")
        secrets, output = run(args, app, devstack, devstack.config, home, shots)
        app.end()
        # The stand-ins' call log is theirs, not the client's.
        os.remove(os.path.join(home, "standin-calls.log"))
        found = leaks(secrets, home, output)
        if found:
            raise Failure("secrets written by the client:\n" + "\n".join(found))
        print("deep link and canary: ok", flush=True)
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
