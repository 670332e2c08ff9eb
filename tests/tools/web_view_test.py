#!/usr/bin/env python3
"""The web view (--http) with real parts: headless Chromium opens the page of a scan that
runs in real time; the frame changes, the copy's coincidence appears in the list, and its
audio player loads the check file, a WAV that sox reads. Requests meant to hurt
(traversal, a thousand idle connections, a client that never reads) find nothing outside
the catalogue, and a scan's Likeness rows under them equal those of a run without --http. An address
other than loopback without a token file is refused in one line.

    web_view_test.py [--program=PATH] [unittest options]
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

import scan_fixture as fx

sys.path.insert(0, os.path.join(fx.SOURCE, "tools"))
from headless_chromium import CHROMIUM, HeadlessChromium  # noqa: E402

PROGRAM = fx.program_from_arguments()
TOKEN = "web-view-test-token-0123456789"


def raw_request(port, data, wait=5.0):
    """Sends bytes, returns what comes back until the server closes or `wait` passes."""
    with socket.create_connection(("127.0.0.1", port), timeout=wait) as s:
        s.sendall(data)
        answer = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
        except (socket.timeout, ConnectionResetError):
            pass
        return answer


class WebViewTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fx.need("sox", "soxi")
        if not os.access(CHROMIUM, os.X_OK):
            print("skipped: %s not installed (tools/setup.sh installs it)" % CHROMIUM)
            sys.exit(fx.SKIP)
        cls.work = tempfile.mkdtemp(prefix="sonotrace-web-")
        cls.lib = os.path.join(cls.work, "lib")
        fx.make_library(PROGRAM, cls.lib)
        sounds = os.path.join(cls.lib, "sounds")
        # Eight seconds of quiet noise with the chirp (pattern 1) from 2 s: one coincidence
        # at 5 s, where the copy ends.
        sox = ["sox", "-R", "-q"]
        noise = os.path.join(cls.work, "noise.wav")
        chirp = os.path.join(cls.work, "chirp_at.wav")
        cls.recording = os.path.join(cls.work, "door.wav")
        subprocess.run(sox + ["-n", "-r", "44100", "-c", "1", "-b", "16", noise, "synth", "8",
                              "pinknoise", "gain", "-30"], check=True)
        subprocess.run(sox + [os.path.join(sounds, "chirp.wav"), chirp, "pad", "2", "3"],
                       check=True)
        subprocess.run(sox + ["-m", "-v", "1", noise, "-v", "1", chirp, cls.recording],
                       check=True)
        # Five minutes of it, for a fast scan that lasts about a second.
        cls.long_recording = os.path.join(cls.work, "long.wav")
        subprocess.run(sox + [cls.recording] * 40 + [cls.long_recording], check=True)
        # Files the web view must never serve.
        with open(os.path.join(cls.work, "secret.txt"), "w") as f:
            f.write("SECRET-OUTSIDE")
        cls.token_file = os.path.join(cls.work, "token.txt")
        with open(cls.token_file, "w") as f:
            f.write(TOKEN + "\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def scan(self, recording, likeness, *extra, realtime=False):
        args = [PROGRAM, "--dir=" + self.lib, "--input=" + recording, "--headless",
                "--likeness=" + likeness] + list(extra)
        if realtime:
            args.append("--realtime")
        return subprocess.Popen(args + ["/i", "/c", "/p1,2,3"], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def test_a_browser_sees_the_live_run(self):
        watched = os.path.join(self.work, "watched.csv")
        # Repeated (--loop) until the test has seen what it needs: on a loaded machine the
        # browser may start late, or a real-time run may lose the step of a coincidence.
        run = self.scan(self.recording, watched, "--http=127.0.0.1:0",
                        "--http-token-file=" + self.token_file, "--loop",
                        "--event-view=masked", realtime=True)
        try:
            line = run.stderr.readline().decode()
            found = re.match(r"sonotrace: the web view is at http://127\.0\.0\.1:(\d+)/$", line)
            self.assertTrue(found, line)
            self.assertNotIn(TOKEN, line)
            port = int(found.group(1))
            base = "http://127.0.0.1:%d" % port

            with HeadlessChromium() as browser:
                browser.open(base + "/?token=" + TOKEN)
                self.assertTrue(browser.wait_for(
                    "Number(document.getElementById('frame').dataset.loads || 0) >= 1", 15))
                rect = browser.evaluate(
                    "(() => { const r = document.getElementById('frame').getBoundingClientRect();"
                    " return {x: r.x, y: r.y, width: r.width, height: r.height}; })()")
                first = browser.screenshot(rect)
                time.sleep(1.5)
                second = browser.screenshot(rect)
                self.assertNotEqual(first, second, "the live frame did not change")

                loaded = ("document.querySelector('#records li.coincidence audio"
                          "[data-loaded=yes]')")
                self.assertTrue(browser.wait_for("!!" + loaded, 60), "no playable check file in "
                                + browser.evaluate("document.getElementById('records')"
                                                   ".outerHTML"))
                row = browser.evaluate(loaded + ".closest('li').textContent")
                self.assertIn("Coincidence 001", row)
                self.assertIn("chirp", row)
                src = browser.evaluate(loaded + ".src")
                # An event the masked view heard says so on its row.
                self.assertTrue(browser.wait_for("!!document.querySelector('#records li.event')",
                                                 60), "no event row")
                for text in browser.evaluate(
                        "[...document.querySelectorAll('#records li.event')]"
                        ".map(li => li.textContent)"):
                    self.assertRegex(text, r"Likeness \d+(, masked view)?$")
                self.assertTrue(browser.evaluate("document.getElementById('s-patterns')"
                                                 ".textContent") == "001 002 003")

            self.assertRegex(src, r"/checks/1/[0-9A-Za-z]{8}\.wav\?token=")
            with urllib.request.urlopen(src, timeout=10) as answer:
                self.assertEqual(answer.status, 200)
                self.assertEqual(answer.headers["Content-Type"], "audio/wav")
                check = os.path.join(self.work, "served.wav")
                with open(check, "wb") as f:
                    f.write(answer.read())
            info = subprocess.run(["soxi", check], capture_output=True, text=True, check=True)
            self.assertRegex(info.stdout, r"Sample Rate\s*:\s*6144")
            self.assertRegex(info.stdout, r"Channels\s*:\s*1")
            self.assertRegex(info.stdout, r"Duration\s*:\s*00:00:03\.00")

            with urllib.request.urlopen(base + "/api/events?token=" + TOKEN, timeout=10) as a:
                rows = json.load(a)
            self.assertIn(1, [r["pattern"] for r in rows if r["type"] == "coincidence"])
            # With an extra view every event names the view and speed that heard it.
            for r in rows:
                if r["type"] == "event":
                    self.assertIn(r["view"], ("specified", "masked"))
                    self.assertIn("speed", r)
            with self.assertRaises(urllib.error.HTTPError) as refused:
                urllib.request.urlopen(base + "/api/status", timeout=10)
            self.assertEqual(refused.exception.code, 401)
            self.assertEqual(refused.exception.read(), b"")

            run.send_signal(signal.SIGTERM)  # a quit request: the run ends cleanly
            _, err = run.communicate(timeout=60)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        self.assertEqual(run.returncode, 0, err)

    def test_bad_requests_find_nothing_and_leave_the_scan_alone(self):
        # A scan as fast as the processor allows (a real-time one on a loaded machine loses
        # steps of its own), long enough for the requests below to overlap it.
        reference = os.path.join(self.work, "reference.csv")
        plain = self.scan(self.long_recording, reference)
        _, err = plain.communicate(timeout=120)
        self.assertEqual(plain.returncode, 0, err)
        watched = os.path.join(self.work, "attacked.csv")
        run = self.scan(self.long_recording, watched, "--http=127.0.0.1:0",
                        "--http-token-file=" + self.token_file)
        failures = []
        try:
            line = run.stderr.readline().decode()
            port = int(re.search(r":(\d+)/$", line.strip()).group(1))
            rounds = 0
            while run.poll() is None or rounds == 0:
                try:
                    self.bad_requests(port)
                except AssertionError as e:
                    failures.append(str(e))
                    break
                except OSError:
                    # Refused or reset: the run has ended, or is about to (its view stops
                    # first); a view that fails while the run goes on is a fault.
                    try:
                        run.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        raise
                rounds += 1
            _, err = run.communicate(timeout=120)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        self.assertEqual(failures, [])
        self.assertEqual(run.returncode, 0, err)
        with open(reference) as a, open(watched) as b:
            self.assertEqual(a.read(), b.read(), "the web view changed the Likeness rows")

    def bad_requests(self, port):
        """One round of requests meant to hurt: traversal, an overlong line, a thousand idle
        connections and an event stream that is never read."""
        auth = b"Authorization: Bearer " + TOKEN.encode() + b"\r\nConnection: close\r\n"
        for target in [b"/checks/1/../../../secret.txt", b"/checks/1/%2e%2e/%2e%2e/secret.txt",
                       b"/%2e%2e/%2e%2e/secret.txt", b"/checks/1/..%2f..%2flisting.lst",
                       b"//etc/passwd", b"/etc/passwd", b"/checks/1/%00", b"/checks/1/a\x00b.wav",
                       self.work.encode() + b"/secret.txt", b"/patterns/1/../../secret.txt"]:
            answer = raw_request(port, b"GET " + target + b" HTTP/1.1\r\n" + auth + b"\r\n")
            self.assertNotIn(b"SECRET", answer, target)
            self.assertNotIn(b"root:", answer, target)
            self.assertFalse(answer.startswith(b"HTTP/1.1 200"), target)
        answer = raw_request(port, b"GET /" + b"a" * 100000 + b" HTTP/1.1\r\n" + auth + b"\r\n")
        self.assertFalse(answer.startswith(b"HTTP/1.1 200"))
        # Idle connections, and an event stream that is never read.
        idle = []
        try:
            for _ in range(1000):
                idle.append(socket.create_connection(("127.0.0.1", port), timeout=5))
        finally:
            if len(idle) < 1000:  # the server went away (the run ended): the caller judges
                for s in idle:
                    s.close()
        never_reads = socket.socket()
        never_reads.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
        never_reads.connect(("127.0.0.1", port))
        never_reads.sendall(b"GET /events?token=" + TOKEN.encode() + b" HTTP/1.1\r\n\r\n")
        time.sleep(0.5)
        for s in idle:
            s.close()
        never_reads.close()

    def test_an_address_other_than_loopback_needs_a_token(self):
        result = subprocess.run([PROGRAM, "--dir=" + self.lib, "--headless", "--http=0.0.0.0:0",
                                 "/i"], stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("--http-token-file", lines[0])


if __name__ == "__main__":
    unittest.main()
