#!/usr/bin/env python3
"""Live streams as services (tools/systemd): the template unit passes systemd-analyze verify
(and a broken copy does not), and its stream runner finds a pattern in a stream that comes
through a pipe at real-time pace, keeps one report per start, and ends cleanly on SIGTERM.

    service_test.py [--program=PATH] [unittest options]
"""
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import scan_fixture as fx

PROGRAM = fx.program_from_arguments()
UNIT = os.path.join(fx.SOURCE, "tools", "systemd", "sonotrace@.service")
RUNNER = os.path.join(fx.SOURCE, "tools", "systemd", "sonotrace-stream")

# A live stream's stand-in: an AU file written to standard output at its own pace, as a
# decoder of a network stream delivers it.
PACER = r"""
import sys, time
data = open(sys.argv[1], "rb").read()
offset = int.from_bytes(data[4:8], "big")
rate = int.from_bytes(data[16:20], "big")
out = sys.stdout.buffer
out.write(data[:offset]); out.flush()
step = rate // 20 * 2  # 50 ms of 16-bit mono
start = time.monotonic()
for i, at in enumerate(range(offset, len(data), step)):
    time.sleep(max(0, start + i * 0.05 - time.monotonic()))
    out.write(data[at:at + step]); out.flush()
"""


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="sonotrace-service-test-")
        self.addCleanup(shutil.rmtree, self.temp, ignore_errors=True)

    def installed_unit(self, folder, name, edit=lambda text: text):
        """The unit with the checkout's program and runner where an install puts them."""
        with open(UNIT) as f:
            text = f.read()
        text = text.replace("/usr/local/bin/sonotrace", PROGRAM)
        text = text.replace("/usr/local/lib/sonotrace/sonotrace-stream", RUNNER)
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(edit(text))
        return path

    def verify(self, path):
        return subprocess.run(["systemd-analyze", "verify", "--man=no", path],
                              capture_output=True, text=True)

    def test_the_unit_passes_systemd_analyze_verify(self):
        if shutil.which("systemd-analyze") is None:
            self.skipTest("systemd-analyze not installed (tools/setup.sh installs systemd)")
        for name in ("sonotrace@.service", "sonotrace@radio.service"):
            with self.subTest(unit=name):
                done = self.verify(self.installed_unit(os.path.join(self.temp, "good"), name))
                self.assertEqual((done.returncode, done.stderr), (0, ""))
        # The check would see a fault: a misspelt restart policy, a runner that is not there.
        broken = [lambda t: t.replace("Restart=always", "Restart=sometimes"),
                  lambda t: t.replace(RUNNER, RUNNER + "-missing")]
        for i, edit in enumerate(broken):
            with self.subTest(broken=i):
                path = self.installed_unit(os.path.join(self.temp, "bad%d" % i),
                                           "sonotrace@.service", edit)
                done = self.verify(path)
                self.assertTrue(done.returncode != 0 or done.stderr, done)

    def stream_run(self, seconds, sounds):
        """Starts the runner as the unit does on an AU stream of `seconds` of quiet noise with
        the (sound, at) pairs in it; returns the process and the stream's directory."""
        library = os.path.join(self.temp, "library")
        if not os.path.isdir(library):
            fx.make_library(PROGRAM, library)
        stream = os.path.join(self.temp, "stream-%d.au" % seconds)
        noise = "|sox -R -q -n -r 44100 -c 1 -p synth %d pinknoise gain -30" % seconds
        mix = ["sox", "-R", "-q"] + (["-m", "-v", "1", noise] if sounds else [noise])
        for sound, at in sounds:
            mix += ["-v", "1", "|sox %s -p pad %g" % (
                os.path.join(library, "sounds", sound + ".wav"), at)]
        subprocess.run(mix + ["-b", "16", "-t", "au", stream], check=True)
        pacer = os.path.join(self.temp, "pacer.py")
        with open(pacer, "w") as f:
            f.write(PACER)
        instance = os.path.join(self.temp, "state", "radio")
        environment = dict(os.environ, SONOTRACE_PROGRAM=PROGRAM, SONOTRACE_LIBRARY=library,
                           SONOTRACE_STREAM="%s %s %s" % (sys.executable, pacer, stream),
                           SONOTRACE_OPTIONS="/i /c")
        process = subprocess.Popen([RUNNER, instance], env=environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   start_new_session=True)
        return process, instance

    def read_reports(self, instance):
        found = []
        for path in sorted(glob.glob(os.path.join(instance, "reports", "*.jsonl"))):
            with open(path) as f:
                records = [json.loads(line) for line in f]
            found.append([r for r in records if r.get("type", "coincidence") == "coincidence"])
        return found

    def test_a_stream_through_a_pipe_is_compared_as_it_comes(self):
        fx.need("sox")
        process, instance = self.stream_run(6, [("chirp", 1)])
        _, stderr = process.communicate(timeout=120)
        self.assertEqual(process.returncode, 0, stderr)
        reports = self.read_reports(instance)
        self.assertEqual(len(reports), 1)
        self.assertEqual([r["pattern"] for r in reports[0]], [1], reports)
        # The chirp ends at 4 s of the stream; a gap in a live stream may shift it a block.
        self.assertAlmostEqual(reports[0][0]["position_seconds"], 4.0, delta=0.1)
        self.assertEqual(len(os.listdir(os.path.join(instance, "patterns"))), len(fx.SOUNDS))
        self.assertEqual(len(os.listdir(os.path.join(instance, "checks", "check001"))), 1)
        # A restart keeps the earlier report: the next start writes a file of its own.
        time.sleep(1.1)  # the report's name has the start time to the second
        process, _ = self.stream_run(2, [])
        process.communicate(timeout=120)
        later = self.read_reports(instance)
        self.assertEqual((len(later), later[0]), (2, reports[0]))

    def test_sigterm_ends_the_run_cleanly(self):
        fx.need("sox")
        process, instance = self.stream_run(60, [("buzz", 1)])
        listing = os.path.join(instance, "listing.lst")
        # Until the buzz was found, so the comparison is certainly running.
        deadline = time.monotonic() + 60
        while not any(self.read_reports(instance)) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(any(self.read_reports(instance)), "nothing found in time")
        os.killpg(process.pid, signal.SIGTERM)  # as systemd stops the unit's control group
        _, stderr = process.communicate(timeout=20)
        self.assertEqual(process.returncode, 0, stderr)
        with open(listing, "rb") as f:
            log = f.read()
        self.assertIn(b"Start at", log)
        self.assertIn(b"Finish at", log)


if __name__ == "__main__":
    unittest.main()
