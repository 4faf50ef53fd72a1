#!/usr/bin/env python3
"""The core configurations we build, judged by programs nobody here wrote.

v2ray 4.34 runs the configurations quellarion-cli prints as the client; a
v2ray VLESS server (plain and TLS, certificate from the test authority) and
ss-server (one per cipher) are the nodes, a local HTTP server is the
destination. A payload fetched through the client's SOCKS5 port must arrive
byte for byte. The client trusts the test authority through SSL_CERT_FILE
and SSL_CERT_DIR (Go reads both on Linux), never through its configuration.

The client's direct reading of the statistics service (quellarion-cli
statsservice: gRPC over cleartext HTTP/2, the same call the engine makes)
must agree with v2ctl's on the bytes sent through.

The only edit made to a built configuration is its local listening ports,
moved to free ones so the test runs beside others; the statistics and
direct runs also drop the inbounds' sniffing, whose "quic" and "fakedns"
sniffers 4.34 does not know, and the direct run sends the test server's
address to the direct outbound (Russian routing matches domains, and the
fetch names an address).

The direct outbound bound to a source address ("sendThrough", as the engine
binds it to the address of the interface with the default route) carries
the payload from that address, and a source the machine does not have
fails the fetch: the core honours the binding. Which interface Windows then
picks (strong host) is the model's to show, not 4.34's.

Out of v2ray 4.34's reach, so checked by the stand-in core and the unit
tests alone: Reality (4.34 ignores "security":"reality" and would connect in
the clear, so even its "Configuration OK" proves nothing), the xhttp
transport (refused: unknown transport), TLS "fingerprint" and
"echConfigList" (ignored), the "xtls-rprx-vision" flow, sniffing with
"quic" or "fakedns" (refused: unknown protocol), so RU routing and the fake
DNS block, the balancer's observatory and its leastPing strategy (ignored:
4.34 picks at random), VLESS ids that are not UUIDs (4.34 refuses them, the
shipped core maps them), and the Shadowsocks ciphers xchacha20-ietf-poly1305
and 2022-blake3-* (unknown to 4.34; ss-server lacks the 2022 ones too).

Every case in tests/data/core_refusals.json is refused by `v2ray -test`
and by the stand-in core alike, with the same reason.
"""
import argparse
import base64
import http.server
import json
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback

USER_ID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
SS_PASSWORD = "пароль:с двоеточием"
# The AEAD ciphers of Shadowsocks links that both v2ray 4.34 and ss-server speak.
SS_CIPHERS = ["aes-128-gcm", "aes-256-gcm", "chacha20-ietf-poly1305"]
PAYLOAD = random.Random(7).randbytes(300 * 1024)
START_TIMEOUT = 10.0
IO_TIMEOUT = 5.0
STARTED = time.monotonic()
# The local proxies' account, in the form the engine makes one for each run.
LOCAL_ACCOUNT = ("0a1b2c3d4e5f6071", "8899aabbccddeeff0011223344556677")
# v2ray's name of the statistics service Xray calls xray.app.stats.command.
V2RAY_STATS_SERVICE = "v2ray.core.app.stats.command.StatsService"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PayloadHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/payload":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(PAYLOAD)))
        self.end_headers()
        self.wfile.write(PAYLOAD)

    def log_message(self, *args):
        pass


class Harness:
    def __init__(self, args):
        self.cli = args.cli
        self.standin_core = args.standin_core
        self.tls = args.tls_dir
        self.work = args.work
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.processes = []
        self.failures = []
        self.http = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PayloadHandler)
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        self.http_port = self.http.server_address[1]
        # A trust store holding the test authority alone.
        self.trust_dir = tempfile.mkdtemp(dir=self.work)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.http.shutdown()

    def check(self, name, condition, detail=""):
        print(f"{time.monotonic() - STARTED:6.2f} " + ("ok   " if condition else "FAIL ") + name + ("" if condition else f": {detail}"), flush=True)
        if not condition:
            self.failures.append(name)

    def built(self, *arguments, stdin=None):
        result = subprocess.run([self.cli, *arguments], input=stdin, capture_output=True, text=True, check=False)
        if result.returncode != 0:
            raise RuntimeError(f"quellarion-cli {' '.join(arguments)}: {result.stderr}")
        return result.stdout

    def write(self, name, config):
        path = os.path.join(self.work, name)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(config, f, ensure_ascii=False)
        return path

    def start(self, name, command, ports, env=None, stdin=None):
        """Starts a program; `stdin`, when given, is written to its standard
        input, which is then closed."""
        log = open(os.path.join(self.work, name + ".log"), "wb")
        process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, env=env,
                                   stdin=None if stdin is None else subprocess.PIPE)
        log.close()
        if stdin is not None:
            process.stdin.write(stdin)
            process.stdin.close()
        self.processes.append(process)
        deadline = time.monotonic() + START_TIMEOUT
        pending = list(ports)
        while pending and time.monotonic() < deadline:
            if process.poll() is not None:
                break
            try:
                socket.create_connection(("127.0.0.1", pending[0]), timeout=0.2).close()
                pending.pop(0)
            except OSError:
                time.sleep(0.02)
        if pending:
            with open(os.path.join(self.work, name + ".log"), encoding="utf-8", errors="replace") as f:
                raise RuntimeError(f"{name} did not open {pending}: {f.read()[-2000:]}")
        return process

    def stop(self, process):
        process.terminate()
        process.wait(timeout=3)

    def v2ray_env(self, trusted=True):
        env = dict(os.environ)
        env["SSL_CERT_FILE"] = os.path.join(self.tls, "ca.pem") if trusted else os.devnull
        env["SSL_CERT_DIR"] = self.trust_dir
        return env

    def standin_env(self):
        return dict(os.environ, QRION_STANDIN_STATE=tempfile.mkdtemp(dir=self.work),
                    QRION_STANDIN_LOG=os.path.join(self.work, "standin.log"))

    def run_client(self, name, config, trusted=True, standin=False):
        """Runs a built configuration, by v2ray or the stand-in core, with
        its local ports moved to free ones; gives the process and the new
        ports by inbound tag. The configuration goes in on standard input,
        as the client hands it to its core."""
        ports = {}
        for inbound in config["inbounds"]:
            ports[inbound["tag"]] = inbound["port"] = free_port()
        text = json.dumps(config, ensure_ascii=False).encode("utf-8")
        if standin:
            command, env = [self.standin_core, "run", "-c", "stdin:"], self.standin_env()
        else:
            command, env = ["v2ray", "-config", "stdin:"], self.v2ray_env(trusted)
        process = self.start(name, command, list(ports.values()), env, stdin=text)
        return process, ports

    def fetch(self, socks_port, account=None):
        """GET /payload through a SOCKS5 CONNECT, signed in with `account`
        (user, password) when given; the body, or None."""
        try:
            with socket.create_connection(("127.0.0.1", socks_port), timeout=IO_TIMEOUT) as s:
                if account is None:
                    s.sendall(b"\x05\x01\x00")
                    if s.recv(2) != b"\x05\x00":
                        return None
                else:
                    user, password = (part.encode() for part in account)
                    s.sendall(b"\x05\x01\x02")
                    if s.recv(2) != b"\x05\x02":
                        return None
                    s.sendall(b"\x01" + bytes([len(user)]) + user + bytes([len(password)]) + password)
                    if s.recv(2) != b"\x01\x00":
                        return None
                s.sendall(b"\x05\x01\x00\x01" + socket.inet_aton("127.0.0.1") + self.http_port.to_bytes(2, "big"))
                reply = b""
                while len(reply) < 10:
                    chunk = s.recv(10 - len(reply))
                    if not chunk:
                        return None
                    reply += chunk
                if reply[1] != 0:
                    return None
                s.sendall(b"GET /payload HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
                # Read to the announced length rather than to the end: the
                # core holds a finished connection open for a while.
                answer = bytearray()
                length = None
                while length is None or len(answer) < length:
                    chunk = s.recv(65536)
                    if not chunk:
                        break
                    answer += chunk
                    if length is None and b"\r\n\r\n" in answer:
                        head, _, rest = bytes(answer).partition(b"\r\n\r\n")
                        if not head.startswith(b"HTTP/1.0 200"):
                            return None
                        found = re.search(rb"(?im)^content-length:\s*(\d+)", head)
                        length = int(found.group(1)) if found else 0
                        answer = bytearray(rest)
        except OSError:
            return None
        return bytes(answer) if length is not None else None

    def carries(self, name, config, trusted=True, expect=True, fetches=1, standin=False):
        process, ports = self.run_client(name, config, trusted, standin)
        for attempt in range(fetches):
            body = self.fetch(ports["socks-in"])
            got = "nothing" if body is None else f"{len(body)} bytes"
            self.check(name if fetches == 1 else f"{name}-{attempt}", (body == PAYLOAD) == expect,
                       f"{got} of {len(PAYLOAD)} through the built configuration")
        self.stop(process)


def vless_server(h):
    plain, tls = free_port(), free_port()
    inbound = lambda port, stream: {
        "listen": "127.0.0.1", "port": port, "protocol": "vless",
        "settings": {"clients": [{"id": USER_ID}], "decryption": "none"}, "streamSettings": stream}
    certificate = {"certificateFile": os.path.join(h.tls, "server.pem"), "keyFile": os.path.join(h.tls, "server.key")}
    config = {"log": {"loglevel": "warning"},
              "inbounds": [inbound(plain, {"network": "tcp"}),
                           inbound(tls, {"network": "tcp", "security": "tls",
                                         "tlsSettings": {"certificates": [certificate]}})],
              "outbounds": [{"protocol": "freedom"}]}
    h.start("vless-server", ["v2ray", "-config", h.write("vless-server.json", config)], [plain, tls])
    return plain, tls


def ss_link(method, port):
    credentials = base64.urlsafe_b64encode(f"{method}:{SS_PASSWORD}".encode()).decode().rstrip("=")
    return f"ss://{credentials}@127.0.0.1:{port}#{method}"


def vless_cases(h, plain, tls):
    links = {
        "vless-tcp-none": f"vless://{USER_ID}@127.0.0.1:{plain}?type=tcp&encryption=none#plain",
        "vless-tcp-tls": f"vless://{USER_ID}@127.0.0.1:{tls}?type=tcp&security=tls&sni=backend.qrion.test&fp=chrome#tls",
        # No "sni": the "host" parameter names the server.
        "vless-tcp-tls-host": f"vless://{USER_ID}@127.0.0.1:{tls}?security=tls&host=backend.qrion.test#tls",
    }
    for name, link in links.items():
        h.carries(name, json.loads(h.built("single", link)))
    # Certificate checking stays on: without the test authority the TLS node fails.
    h.carries("vless-tcp-tls-untrusted", json.loads(h.built("single", links["vless-tcp-tls"])), trusted=False, expect=False)
    return links


def ss_cases(h, links):
    """One ss-server per cipher; the built Shadowsocks outbound stands where
    the single-node configuration has its node."""
    base = json.loads(h.built("single", links["vless-tcp-none"]))
    ss_links = {}
    for method in SS_CIPHERS:
        port = free_port()
        h.start("ss-server-" + method, ["ss-server", "-s", "127.0.0.1", "-p", str(port), "-k", SS_PASSWORD,
                                        "-m", method, "-t", "10"], [port])
        ss_links[method] = ss_link(method, port)
        config = dict(base)
        config["outbounds"] = [json.loads(h.built("outbound", ss_links[method]))] + base["outbounds"][1:]
        h.carries("shadowsocks-" + method, config)
    # The balanced configuration with a VLESS and a Shadowsocks node, both alive:
    # 4.34 picks one at random for each connection, and either must carry.
    balanced = json.loads(h.built("balanced", links["vless-tcp-tls"], ss_links["aes-256-gcm"]))
    h.carries("balanced-vless-tls-and-shadowsocks", balanced, fetches=4)
    return ss_links


def unreachable_node_case(h):
    """A link's port 0 is written as it is; both cores load the result and
    only the connection through the node fails."""
    config = json.loads(h.built("single", f"vless://{USER_ID}@127.0.0.1:0?security=none#zero"))
    h.carries("node-port-zero-loads-and-carries-nothing", config, expect=False)
    h.carries("standin-node-port-zero-loads-and-carries-nothing", config, expect=False, standin=True)


def query_stats(port):
    result = subprocess.run(["v2ctl", "api", f"--server=127.0.0.1:{port}", "StatsService.QueryStats",
                             'pattern: "" reset: false'], capture_output=True, text=True, timeout=10, check=False)
    counters = {}
    for name, value in re.findall(r'name:\s*"([^"]+)"\s*value:\s*(\d+)', result.stdout):
        counters[name] = int(value)
    return result.returncode, counters, result.stdout + result.stderr


def http_connect_status(port, target_port, authorization=None):
    """The status line the HTTP inbound on `port` answers a CONNECT to
    127.0.0.1:`target_port` with, signed in by `authorization` (user,
    password) when given."""
    request = f"CONNECT 127.0.0.1:{target_port} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
    if authorization is not None:
        token = base64.b64encode(":".join(authorization).encode()).decode()
        request += f"Proxy-Authorization: Basic {token}\r\n"
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=IO_TIMEOUT) as s:
            s.sendall((request + "\r\n").encode())
            return s.recv(4096).split(b"\r\n", 1)[0].decode(errors="replace")
    except OSError as error:
        return str(error)


def account_case(h, links, standin):
    """The local proxies with the run's account: the account carries, a
    program without it (or with a wrong one) gets nothing, on both inbounds;
    the stand-in core must refuse exactly as v2ray does."""
    who = "standin" if standin else "v2ray"
    account = LOCAL_ACCOUNT
    config = json.loads(h.built("desktop", *account, stdin=h.built("single", links["vless-tcp-none"])))
    for inbound in config["inbounds"]:
        inbound.pop("sniffing", None)
    process, ports = h.run_client(f"{who}-local-account", config, standin=standin)
    h.check(f"{who}-account-carries", h.fetch(ports["socks-in"], account) == PAYLOAD, "payload did not arrive")
    h.check(f"{who}-no-account-refused", h.fetch(ports["socks-in"]) is None, "carried without the account")
    h.check(f"{who}-wrong-account-refused", h.fetch(ports["socks-in"], (account[0], "0" * 32)) is None,
            "carried with a wrong password")
    status = {name: http_connect_status(ports["http-in"], h.http_port, auth)
              for name, auth in (("signed", account), ("unsigned", None))}
    h.check(f"{who}-http-account-carries", status["signed"].startswith("HTTP/1.1 200"), status["signed"])
    h.check(f"{who}-http-no-account-refused", status["unsigned"].startswith("HTTP/1.1 407"), status["unsigned"])
    h.stop(process)


def stats_case(h, links):
    account = LOCAL_ACCOUNT
    config = json.loads(h.built("desktop", *account, stdin=h.built("single", links["vless-tcp-tls"])))
    for inbound in config["inbounds"]:
        inbound.pop("sniffing", None)
    process, ports = h.run_client("desktop-stats", config)
    body = h.fetch(ports["socks-in"], account)
    h.check("desktop-stats-carries", body == PAYLOAD, "payload did not arrive")
    # The client's own reading, straight from the statistics service (gRPC
    # over cleartext HTTP/2, three calls over the one connection it keeps);
    # then v2ctl's, which the client's calls add to.
    direct = subprocess.run([h.cli, "statsservice", f"127.0.0.1:{ports['api']}",
                             "--service", V2RAY_STATS_SERVICE, "--times", "3"],
                            capture_output=True, text=True, timeout=20, check=False)
    code, counters, output = query_stats(ports["api"])
    h.stop(process)
    down = counters.get("inbound>>>socks-in>>>traffic>>>downlink", 0)
    up = counters.get("inbound>>>socks-in>>>traffic>>>uplink", 0)
    h.check("desktop-stats-counts-bytes", code == 0 and down >= len(PAYLOAD) and up > 0,
            f"exit {code}, socks-in up {up} down {down}: {output[-500:]}")
    # Every inbound counts, the statistics inbound too: its own share is
    # what lies between the proxy's bytes and v2ctl's later totals.
    totals = direct.stdout.split()
    api_up = counters.get("inbound>>>api>>>traffic>>>uplink", 0)
    api_down = counters.get("inbound>>>api>>>traffic>>>downlink", 0)
    h.check("client-reads-stats-service",
            direct.returncode == 0 and len(totals) == 2
            and up <= int(totals[0]) <= up + api_up and down <= int(totals[1]) <= down + api_down,
            f"client {direct.stdout.strip()} {direct.stderr.strip()}; v2ctl socks-in {up}/{down}, api {api_up}/{api_down}")


def direct_case(h, links):
    for source, expect in (("127.0.0.1", True), ("192.0.2.1", False)):
        config = json.loads(h.built("desktop", "--direct-source", source, stdin=h.built("single", links["vless-tcp-none"])))
        direct = [o for o in config["outbounds"] if o.get("protocol") == "freedom"]
        h.check(f"direct-bound-{source}", len(direct) == 1 and direct[0].get("sendThrough") == source, str(direct))
        for inbound in config["inbounds"]:
            inbound.pop("sniffing", None)
        config["routing"]["rules"].insert(0, {"type": "field", "ip": ["127.0.0.1/32"], "outboundTag": "direct"})
        h.carries(f"direct-from-{source}", config, expect=expect)


def parse_cases(h, links, ss_links):
    v6 = f"vless://{USER_ID}@[::1]?security=tls&sni=backend.qrion.test#v6"
    forms = {
        "single-none": ["single", links["vless-tcp-none"]],
        "single-tls": ["single", links["vless-tcp-tls"]],
        "single-tls-ipv6-default-port": ["single", v6],
        "balanced-vless-and-every-cipher": ["balanced", links["vless-tcp-tls"], links["vless-tcp-none"],
                                            *ss_links.values()],
    }
    for name, arguments in forms.items():
        path = h.write("parse-" + name + ".json", json.loads(h.built(*arguments)))
        result = subprocess.run(["v2ray", "-test", "-config", path], capture_output=True, text=True, check=False)
        h.check("v2ray-test-" + name, result.returncode == 0 and "Configuration OK" in result.stdout,
                (result.stdout + result.stderr)[-500:])


def refusal_cases(h, table):
    with open(table, encoding="utf-8") as f:
        cases = json.load(f)
    for case in cases:
        # Its own free port, should the stand-in accept it after all.
        case["config"]["inbounds"][0]["port"] = free_port()
        path = h.write("refused-" + case["name"] + ".json", case["config"])
        real = subprocess.run(["v2ray", "-test", "-config", path], capture_output=True, text=True, check=False)
        h.check("v2ray-refuses-" + case["name"], real.returncode != 0 and case["reason"] in real.stdout + real.stderr,
                (real.stdout + real.stderr)[-500:])
        try:
            standin = subprocess.run([h.standin_core, "run", "-c", path], capture_output=True, text=True,
                                     env=h.standin_env(), timeout=3, check=False)
            refused = standin.returncode != 0 and case["reason"] in standin.stderr
            detail = standin.stderr[-500:]
        except subprocess.TimeoutExpired:
            refused, detail = False, "the stand-in core accepted it and kept running"
        h.check("standin-refuses-" + case["name"], refused, detail)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--standin-core", required=True)
    parser.add_argument("--tls-dir", required=True)
    parser.add_argument("--refusals", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    for program in ("v2ray", "v2ctl", "ss-server"):
        if subprocess.run(["sh", "-c", f"command -v {program}"], capture_output=True, check=False).returncode != 0:
            print(f"{program} is missing: run scripts/setup-deps.sh")
            return 1

    h = Harness(args)
    try:
        plain, tls = vless_server(h)
        links = vless_cases(h, plain, tls)
        ss_links = ss_cases(h, links)
        unreachable_node_case(h)
        stats_case(h, links)
        direct_case(h, links)
        account_case(h, links, standin=False)
        account_case(h, links, standin=True)
        parse_cases(h, links, ss_links)
        refusal_cases(h, args.refusals)
    except Exception:  # pylint: disable=broad-except
        traceback.print_exc()
        h.failures.append("harness")
    finally:
        h.close()
    if h.failures:
        print(f"{len(h.failures)} failed: {', '.join(h.failures)}; logs in {args.work}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
