#!/usr/bin/env python3
"""launcher-bridge from sign-in to clean-up against the substitute deployment server, on Linux or,
with --wine, the Windows executable under Wine: a wrong then a right password (kept in the system's
vault), PROD-EU downloaded with progress events, a module of it started with the user's name and
password, and the clean-up removing the deployment again. Afterwards the launcher's log holds the
session's lines, each with its date and time, and neither the password nor the proxy's credentials
in any form (plain, JSON-escaped, URL-encoded, Base64).

The server runs on 127.0.0.1 with a data file of its own, whose deployment holds the stand-in module
(module_recorder, given by --module) as PACK/VESTRA.exe; the module writes its arguments to the
file named by MODULE_RECORD. On Linux the deployments root lies under a temporary XDG_DATA_HOME;
under Wine it is the fixed C:\\\\ORNEVALDIS\\deployments\\ of the Wine prefix (script/windows/test
makes a fresh one), which this test empties of its deployment first.

With --internet-settings-proxy (under Wine) the launcher knows the server by a name under
".invalid", which only a test proxy reaches, and the proxy is set in the current user's Internet
Settings of the Wine prefix (with a bypass list), as the Internet Options dialog writes it; the
settings are removed again afterwards. Otherwise the same proxy is given, with a user name and
password of its own, in the http_proxy environment variable.

Usage: bridge_flow_test.py --bridge EXECUTABLE --module EXECUTABLE [--wine [--internet-settings-proxy]]
                           [--keep-log FILE]
"""

import argparse
import base64
import json
import os
import queue
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from forwarding_proxy import ForwardingProxy

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from deployment_server import DeploymentServer  # noqa: E402

WINE_RUN = os.path.join(ROOT, "script", "windows", "wine-run")
WINDOWS_ROOT = "C:\\\\ORNEVALDIS\\deployments\\"
PROXIED_HOST = "deployments.ornevaldis.invalid"
INTERNET_SETTINGS = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"

USER = "flow"
# Blanks, quotes and backslashes: the module must get it back exactly (on Windows through the
# quoting of its command line).
PASSWORD = 'mot de "passe" \\ été'
ANSWER_TIMEOUT = 180
# The proxy's own credentials, given in the proxy's address.
PROXY_USER = "proxy-user"
PROXY_PASSWORD = "prox secret/7f3a:"
# A line of the log: local date and time, the zone's offset, the process, the line.
LOG_LINE = r"\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} [+-]\d{2}:\d{2} \[\d+\] (.*)"

OPTIONS = None  # the command line's options, read in main()


def redacted(text):
    """`text` without the password, in any of the forms a JSON line may give it."""
    for form in (PASSWORD, json.dumps(PASSWORD)[1:-1], json.dumps(PASSWORD, ensure_ascii=False)[1:-1]):
        text = text.replace(form, "<password>")
    return text


def secret_forms(user, secret):
    """The forms in which `secret` could reach a text: as it is, JSON-escaped, URL-encoded,
    Base64 alone and as the user:password of a Basic authorization."""
    forms = {secret, json.dumps(secret)[1:-1], json.dumps(secret, ensure_ascii=False)[1:-1],
             urllib.parse.quote(secret), urllib.parse.quote(secret, safe=""),
             urllib.parse.quote_plus(secret)}
    for plain in (secret, user + ":" + secret):
        forms.add(base64.b64encode(plain.encode()).decode())
        forms.add(base64.b64encode(plain.encode()).decode().rstrip("="))
    return forms


def wine_path(option, path):
    """winepath's conversion of `path` (-w: to Windows, -u: to Unix) in the prefix in use."""
    out = subprocess.run([WINE_RUN, "winepath", option, path], check=True, capture_output=True,
                         stdin=subprocess.DEVNULL, text=True, timeout=120)
    return out.stdout.strip()


def local_application_data():
    """The local application data folder of the prefix's user, as Windows names it."""
    out = subprocess.run([WINE_RUN, "cmd", "/c", "echo", "%LOCALAPPDATA%"], check=True,
                         capture_output=True, stdin=subprocess.DEVNULL, text=True, timeout=120)
    return out.stdout.strip()


def internet_settings_file(path, proxy_server, bypass_list):
    """A registry file that sets a static proxy as the Internet Options dialog does: the binary
    value Connections\\DefaultConnectionSettings that WinHTTP reads (version 0x46, a counter,
    flags 1 direct + 2 proxy, then the proxy, the bypass list and an empty script address, each
    with its 32-bit length, then 32 zero bytes), and the older values that mirror it. Without a
    proxy, a file that removes them all."""
    def text(value):
        return struct.pack("<I", len(value)) + value.encode("ascii")

    def quoted(value):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'

    if proxy_server:
        blob = (struct.pack("<III", 0x46, 1, 0x1 | 0x2) + text(proxy_server) + text(bypass_list)
                + text("") + bytes(32))
        values = ['"ProxyEnable"=dword:00000001', '"ProxyServer"=' + quoted(proxy_server),
                  '"ProxyOverride"=' + quoted(bypass_list)]
        connection = '"DefaultConnectionSettings"=hex:' + ",".join("%02x" % b for b in blob)
    else:
        values = ['"ProxyEnable"=-', '"ProxyServer"=-', '"ProxyOverride"=-']
        connection = '"DefaultConnectionSettings"=-'
    with open(path, "w", encoding="ascii", newline="\r\n") as f:
        f.write("REGEDIT4\n\n[%s]\n%s\n\n[%s\\Connections]\n%s\n"
                % (INTERNET_SETTINGS, "\n".join(values), INTERNET_SETTINGS, connection))


def set_internet_settings(path, proxy_server="", bypass_list=""):
    internet_settings_file(path, proxy_server, bypass_list)
    subprocess.run([WINE_RUN, "regedit", "/S", wine_path("-w", path)], check=True,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


class Bridge:
    """One launcher-bridge process, driven one call at a time."""

    def __init__(self, command, env, cwd):
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env, cwd=cwd)
        self.lines = queue.Queue()
        self.seen = []  # every line written so far
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put(raw.decode("utf-8", errors="replace").rstrip("\r\n"))

    def call(self, cmd, **args):
        """Sends one call and returns (its answer, the event lines that came before it)."""
        self.next_id += 1
        call_id = self.next_id
        line = json.dumps({"id": call_id, "cmd": cmd, "args": args}, ensure_ascii=False) + "\n"
        self.process.stdin.write(line.encode())
        self.process.stdin.flush()
        events = []
        deadline = time.monotonic() + ANSWER_TIMEOUT
        while True:
            try:
                text = self.lines.get(timeout=1)
            except queue.Empty:
                ended = self.process.poll() is not None
                if ended or time.monotonic() > deadline:
                    why = "it ended" if ended else f"none in {ANSWER_TIMEOUT} s"
                    raise AssertionError(f"no answer to {cmd} ({why}); output:\n"
                                         + redacted("\n".join(self.seen))) from None
                continue
            self.seen.append(text)
            if not text.startswith("{"):
                continue  # a diagnostic line of a command body
            message = json.loads(text)
            if message.get("id") == call_id:
                return message, events
            if "event" in message:
                events.append(message)

    def close(self):
        """Ends standard input and returns the exit status."""
        self.process.stdin.close()
        status = self.process.wait(timeout=ANSWER_TIMEOUT)
        self.process.stdout.close()
        return status


class BridgeFlowTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="bridge-flow-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

        # The deployment: the stand-in module as its one program.
        deployment = os.path.join(self.work, "server", "deployment")
        os.makedirs(os.path.join(deployment, "PACK"))
        shutil.copy2(OPTIONS.module, os.path.join(deployment, "PACK", "VESTRA.exe"))
        with open(os.path.join(deployment, "README.txt"), "w") as f:
            f.write("the bridge flow test's deployment\n")
        data = os.path.join(self.work, "server", "server-data.json")
        with open(data, "w", encoding="utf-8") as f:
            json.dump({
                "outputDir": "generated",
                "users": [{"username": USER, "password": PASSWORD}],
                "deployments": [{
                    "name": "PROD-EU", "isReference": True,
                    "authorizedApplications": ["KV_VESTRA"],
                    "environmentsVariables": ["DEPLOYMENT_STAGE=prod-eu"],
                    "folder": "deployment",
                }],
            }, f, ensure_ascii=False)
        self.server = DeploymentServer(os.path.join(self.work, "server.log"), data=data)
        self.addCleanup(self.server.stop)

        # The launcher's base URL: the server's own, or a name that only the proxy reaches.
        self.proxy = ForwardingProxy()
        self.addCleanup(self.proxy.stop)
        self.base_url = "http://%s:%s" % (PROXIED_HOST, self.server.url.rsplit(":", 1)[1])
        if OPTIONS.internet_settings_proxy:
            settings = os.path.join(self.work, "internet-settings.reg")
            set_internet_settings(settings, "http=%s;https=%s" % (self.proxy.address, self.proxy.address),
                                  "<local>;*.example;10.*")
            self.addCleanup(set_internet_settings, settings)

        self.record = os.path.join(self.work, "module-record")
        env = dict(os.environ)
        # The proxy settings are the test's alone: none of the machine's proxy variables.
        for variable in ("http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                         "ALL_PROXY", "no_proxy", "NO_PROXY"):
            env.pop(variable, None)
        if not OPTIONS.internet_settings_proxy:
            env["http_proxy"] = "http://%s:%s@%s" % (
                PROXY_USER, urllib.parse.quote(PROXY_PASSWORD, safe=""), self.proxy.address)
        if OPTIONS.wine:
            self.root_text = WINDOWS_ROOT
            self.root = wine_path("-u", "C:\\ORNEVALDIS\\deployments")
            shutil.rmtree(os.path.join(self.root, "PROD-EU"), ignore_errors=True)
            env["MODULE_RECORD"] = wine_path("-w", self.record)
            command = [WINE_RUN, OPTIONS.bridge]
            self.log = wine_path("-u", local_application_data() + "\\Ornevaldis\\Launcher\\logs\\launcher.log")
            shutil.rmtree(os.path.dirname(self.log), ignore_errors=True)
        else:
            env["XDG_DATA_HOME"] = os.path.join(self.work, "data")
            self.root_text = os.path.join(self.work, "data", "ORNEVALDIS", "deployments") + "/"
            self.root = self.root_text
            os.makedirs(self.root)
            env["MODULE_RECORD"] = self.record
            command = [OPTIONS.bridge]
            env["XDG_STATE_HOME"] = os.path.join(self.work, "state")
            self.log = os.path.join(self.work, "state", "ornevaldis", "launcher.log")
        self.separator = "\\" if OPTIONS.wine else "/"
        self.bridge = Bridge(command + ["--server-url", self.base_url], env, self.work)

    def answer_ok(self, answer, what):
        self.assertTrue(answer.get("ok"), f"{what}: {redacted(json.dumps(answer))}")
        return answer.get("value")

    def read_record(self):
        deadline = time.monotonic() + 60
        while not os.path.exists(self.record):
            self.assertLess(time.monotonic(), deadline, "the module did not start")
            time.sleep(0.1)
        with open(self.record, "rb") as f:
            return [part.decode("utf-8") for part in f.read().split(b"\0")[:-1]]

    def test_sign_in_download_launch_and_clean_up(self):
        bridge = self.bridge
        deployment_text = self.root_text + "PROD-EU"

        # Sign-in: a wrong password fails and keeps nothing; the right one is kept in the vault.
        answer, _ = bridge.call("authenticate", login=USER, pwd="not the password", mode="Memo")
        self.assertFalse(answer["ok"], redacted(json.dumps(answer)))
        answer, _ = bridge.call("authenticate", login=USER, pwd=PASSWORD, mode="Memo")
        self.answer_ok(answer, "sign-in")
        self.addCleanup(self.forget_password)
        answer, _ = bridge.call("find_user_credentials", login=USER)
        # Compared, never shown: a failure message must not hold the password.
        self.assertTrue(self.answer_ok(answer, "stored credentials") == [USER, PASSWORD],
                        "the vault does not give back the user and the password")

        # Download and installation, with progress on the way.
        answer, _ = bridge.call("dir_exists", path=deployment_text)
        self.assertIs(self.answer_ok(answer, "dir_exists"), False)
        answer, events = bridge.call("download_deployment", name="PROD-EU",
                                     path=self.base_url + "/api/launcher/deployment/PROD-EU")
        self.answer_ok(answer, "download")
        self.assertTrue([e for e in events if e["event"] == "progress"], "no progress event")
        answer, _ = bridge.call("dir_exists", path=deployment_text)
        self.assertIs(self.answer_ok(answer, "dir_exists"), True)
        self.assertTrue(os.path.isfile(os.path.join(self.root, "PROD-EU", "PACK", "VESTRA.exe")))

        # The module, named without ".exe" as the page does, gets exactly the user and password.
        executable = self.separator.join([deployment_text, "PACK", "VESTRA"])
        answer, _ = bridge.call("launch_app", executablePath=executable, username=USER,
                                password=PASSWORD, deploymentName="PROD-EU")
        self.answer_ok(answer, "launch")
        record = self.read_record()
        self.assertTrue(record[1:] == [executable, "--usr", USER, "--pwd", PASSWORD],
                        f"the module's arguments differ: {record[1:5]} and "
                        f"{'a password of %d characters' % len(record[5]) if len(record) > 5 else 'no password'}")
        with open(os.path.join(self.root, "PROD-EU", "LAUNCH"), encoding="utf-8") as f:
            self.assertRegex(f.read(), r"^\d{4}-\d{2}-\d{2}$")

        # A clean-up whose time-to-live is already over for today's launch removes it, lock and all.
        answer, _ = bridge.call("clear_local_deployments", deploymentsTtlInMinutes=-1440)
        self.assertIsNone(self.answer_ok(answer, "clean-up"))
        answer, _ = bridge.call("dir_exists", path=deployment_text)
        self.assertIs(self.answer_ok(answer, "dir_exists"), False)
        # The answer comes once the deployment is out of its place; its files go behind it.
        for entry in os.listdir(self.root):
            self.assertRegex(entry, r"^\.PROD-EU\.removing-[A-Za-z0-9]{6}$")
        deadline = time.monotonic() + 60
        while os.listdir(self.root) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(os.listdir(self.root), [])
        output = "\n".join(bridge.seen)
        self.assertTrue("SUPPRIMÉ : PROD-EU" in output, "no removal line in:\n" + redacted(output))

        self.assertEqual(bridge.close(), 0)
        self.assertFalse(PASSWORD in self.server.text(), "the server log holds the password")
        asked = self.proxy.asked_for()
        for path in ("/graphql", "/api/launcher/deployment/PROD-EU"):
            self.assertIn(self.base_url + path, asked, "the proxy was not asked for " + path)
        self.check_log()

    def check_log(self):
        """The session's lines reached the log, each with its date and time, and no secret did."""
        with open(self.log, encoding="utf-8") as f:
            log = f.read()
        if OPTIONS.keep_log:
            shutil.copyfile(self.log, OPTIONS.keep_log)
        for form in secret_forms(USER, PASSWORD) | secret_forms(PROXY_USER, PROXY_PASSWORD):
            # Compared, never shown.
            self.assertFalse(form in log, "the log holds a secret in the form %r"
                             % ("…" * min(len(form), 3)))
        lines = log.splitlines()
        unstamped = [line for line in lines if not re.fullmatch(LOG_LINE, line)]
        self.assertEqual(unstamped, [], "log lines without their date and time")
        texts = [re.fullmatch(LOG_LINE, line).group(1) for line in lines]
        for expected in ("Downloading deployment PROD-EU to " + self.base_url
                         + "/api/launcher/deployment/PROD-EU",
                         "launching PROD-EU", "SUPPRIMÉ : PROD-EU"):
            self.assertIn(expected, texts, "a line missing from the log")
        # Answers and events are the bridge's output, not diagnostics.
        self.assertEqual([t for t in texts if t.startswith("{")], [], "answers in the log")

    def forget_password(self):
        """Signs in once more without keeping the password, which removes the vault's entry."""
        if self.bridge.process.poll() is not None:
            self.bridge = Bridge(self.bridge.process.args, None, self.work)
        self.bridge.call("authenticate", login=USER, pwd=PASSWORD, mode="Once")
        self.bridge.close()


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bridge", required=True, help="the launcher-bridge executable")
    parser.add_argument("--module", required=True, help="the module_recorder executable")
    parser.add_argument("--wine", action="store_true", help="run the Windows executable under Wine")
    parser.add_argument("--internet-settings-proxy", action="store_true",
                        help="under Wine: reach the server only through the Internet Settings proxy")
    parser.add_argument("--keep-log", help="copy the launcher's log of the session to this file")
    OPTIONS, rest = parser.parse_known_args()
    if OPTIONS.internet_settings_proxy and not OPTIONS.wine:
        parser.error("--internet-settings-proxy needs --wine")
    OPTIONS.bridge = os.path.abspath(OPTIONS.bridge)
    OPTIONS.module = os.path.abspath(OPTIONS.module)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
