#!/usr/bin/env python3
"""The archive scan (tools/sonotrace-scan) against the program run by itself: the same
coincidences whatever the spread over cores, a scan that is stopped or killed finishes the
rest without redoing or losing a recording, a crashed run is retried once and reported,
and GNU parallel's --sshlogin reaches a machine over ssh (a private sshd on loopback).

    scan_test.py [--program=PATH] [unittest options]
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import scan_fixture as fx

PROGRAM = fx.program_from_arguments()
RECORDINGS = 20
OPTIONS = [b"/i", b"/c"]


def scan(*arguments, **kwargs):
    return subprocess.run([fx.SCAN, "--program=" + PROGRAM] + list(arguments),
                          capture_output=True, **kwargs)


class ScanTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="sonotrace-scan-test-")
        cls.addClassCleanup(shutil.rmtree, cls.temp, ignore_errors=True)
        cls.library = os.path.join(cls.temp, "library")
        fx.make_library(PROGRAM, cls.library)
        cls.folder = os.path.join(cls.temp, "recordings").encode()
        cls.recordings = fx.make_recordings(cls.library, cls.folder, RECORDINGS, seconds=20)
        cls.reference = fx.sequential_reference(PROGRAM, cls.library, cls.recordings, OPTIONS)

    def out(self, name):
        return os.path.join(self.temp, name)

    def scan_all(self, out, *extra):
        return scan("--library=" + self.library, "--out=" + out, *extra, self.folder, "--",
                    *OPTIONS)

    def assert_complete_and_equal(self, out):
        found, ends = fx.read_report(os.path.join(out, "report.jsonl"))
        self.assertEqual(set(ends), set(self.reference))
        for recording, end in ends.items():
            self.assertEqual(end["status"], "complete", end)
            self.assertEqual(end["exit_code"], 0, end)
            self.assertEqual(end["coincidences"], len(self.reference[recording]), end)
        self.assertEqual({r: found.get(r, []) for r in self.reference}, self.reference)

    def test_all_cores_give_the_coincidences_of_sequential_runs(self):
        self.assertGreater(sum(len(v) for v in self.reference.values()), RECORDINGS)
        out = self.out("all-cores")
        done = self.scan_all(out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_complete_and_equal(out)
        # Each run's own files sit in the folder named after its recording.
        _, ends = fx.read_report(os.path.join(out, "report.jsonl"))
        odd = next(e for r, e in ends.items() if "\ufffd" in r)
        self.assertIn("rec05-\ufffd\ufffd.wav-", odd["run"])
        for end in ends.values():
            run = os.path.join(out, end["run"])
            with open(os.path.join(run, "listing.lst"), "rb") as f:
                self.assertIn(b"Start at", f.read())
            if end["coincidences"]:
                checks = [os.path.join(top, n) for top, _, names in
                          os.walk(os.path.join(run, "checks")) for n in names]
                self.assertEqual(len(checks), end["coincidences"], run)
                info = [float(subprocess.run(["soxi", option, checks[0]], capture_output=True,
                                             text=True, check=True).stdout) for option in
                        ("-r", "-D")]
                self.assertEqual(info, [6144, 3.0])
        # One job at a time gives the same report, byte for byte.
        one = self.out("one-core")
        self.assertEqual(self.scan_all(one, "--jobs=1").returncode, 0)
        with open(os.path.join(out, "report.jsonl"), "rb") as a, \
                open(os.path.join(one, "report.jsonl"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def results(self, out):
        """recording folder -> (inode, mtime) of each complete result there is."""
        stamps = {}
        runs = os.path.join(out, "runs")
        for name in os.listdir(runs) if os.path.isdir(runs) else []:
            try:
                s = os.stat(os.path.join(runs, name, "result.json"))
                stamps[name] = (s.st_ino, s.st_mtime_ns)
            except FileNotFoundError:
                pass
        return stamps

    def start_and_stop_after(self, out, complete, stop):
        """Starts a one-job scan, stops it the way stop says once complete runs exist."""
        child = subprocess.Popen([fx.SCAN, "--program=" + PROGRAM, "--library=" + self.library,
                                  "--out=" + out, "--jobs=1", self.folder, "--"] + OPTIONS,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 start_new_session=True)
        while len(self.results(out)) < complete and child.poll() is None:
            time.sleep(0.005)
        stop(child)
        child.wait(timeout=60)
        child.stderr.close()
        return child.returncode

    def test_a_stopped_or_killed_scan_finishes_the_rest_without_redoing_any(self):
        out = self.out("resumed")
        # A SIGTERM to the scan stops it cleanly: its runs stop, nothing is left half done.
        code = self.start_and_stop_after(out, 4, lambda c: c.send_signal(signal.SIGTERM))
        self.assertEqual(code, 128 + signal.SIGTERM)
        first = self.results(out)
        self.assertGreaterEqual(len(first), 4)
        self.assertLess(len(first), RECORDINGS, "the scan ended before it could be stopped")
        self.assertEqual(leftover_patterns(out), [])
        # A SIGKILL of the scan and everything it started, in the middle of a run.
        code = self.start_and_stop_after(out, len(first) + 4,
                                         lambda c: os.killpg(c.pid, signal.SIGKILL))
        self.assertEqual(code, -signal.SIGKILL)
        second = self.results(out)
        self.assertLess(len(second), RECORDINGS, "the scan ended before it could be killed")
        self.assertEqual({k: second[k] for k in first}, first)
        done = self.scan_all(out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(b"%d of %d recordings have a complete result" % (len(second), RECORDINGS),
                      done.stdout)
        final = self.results(out)
        self.assertEqual({k: final[k] for k in second}, second)  # none was redone
        self.assertEqual(len(final), RECORDINGS)
        self.assert_complete_and_equal(out)
        self.assertEqual(leftover_patterns(out), [])

    def test_a_killed_gnu_parallel_is_said_and_its_missing_recordings_named(self):
        out = self.out("parallel-killed")
        child = subprocess.Popen([fx.SCAN, "--program=" + PROGRAM, "--library=" + self.library,
                                  "--out=" + out, "--jobs=1", "--sshlogin=:", self.folder,
                                  "--"] + OPTIONS, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        parallel = None
        while len(self.results(out)) < 3 and child.poll() is None:
            time.sleep(0.005)
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if int(fields[1]) == child.pid and b"parallel" in f.read():
                        parallel = int(pid)
            except OSError:
                pass
        self.assertIsNotNone(parallel, "the scan ended before GNU parallel could be killed")
        os.kill(parallel, signal.SIGKILL)
        stdout, stderr = child.communicate(timeout=60)
        self.assertEqual(child.returncode, 1, stderr)
        self.assertIn(b"GNU parallel was killed by SIGKILL", stderr)
        _, ends = fx.read_report(os.path.join(out, "report.jsonl"))
        missing = [e for e in ends.values() if e["status"] == "missing"]
        self.assertTrue(missing)
        for end in missing:
            self.assertIn(end["message"], ("not run yet", "interrupted: the run was stopped or "
                                           "killed before it wrote its result"))
            self.assertIn(("missing: %s: %s" % (end["recording"], end["message"])).encode(),
                          stderr)
        done = self.scan_all(out)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assert_complete_and_equal(out)

    def test_a_crashed_run_is_retried_once_and_reported_without_stopping_the_rest(self):
        # A program that crashes on recordings named crash-*: once for crash-once (its
        # marker file says it crashed before), always for crash-always.
        base = os.path.join(self.temp, "crashing")
        os.makedirs(base)
        program = os.path.join(base, "crashing-program")
        with open(program, "w") as f:
            f.write("""#!/bin/bash
for a in "$@"; do case "$a" in --input=*) input="${a#--input=}" ;; esac; done
case "$input" in
  *crash-always*) kill -SEGV $$ ;;
  *crash-once*) if [ ! -e "$input.crashed" ]; then touch "$input.crashed"; kill -KILL $$; fi ;;
esac
exec %s "$@"
""" % PROGRAM)
        os.chmod(program, 0o755)
        names = ["crash-always.wav", "crash-once.wav", "fine.wav"]
        for name in names:
            shutil.copyfile(self.recordings[0], os.path.join(base, name))
        out = os.path.join(base, "out")
        listed = "".join(os.path.join(base, n) + "\n" for n in names)
        done = subprocess.run([fx.SCAN, "--program=" + program, "--library=" + self.library,
                               "--out=" + out], input=listed.encode(), capture_output=True)
        self.assertEqual(done.returncode, 1, done.stderr)  # one failed
        self.assertIn(b"2 complete, 1 failed, 0 missing", done.stdout)
        found, ends = fx.read_report(os.path.join(out, "report.jsonl"))
        expected = self.reference[fx.shown(self.recordings[0])]
        always, once, fine = (ends[os.path.join(base, n)] for n in names)
        self.assertEqual((always["status"], always["signal"], always["attempts"]),
                         ("failed", "SIGSEGV", 2))
        self.assertNotIn(os.path.join(base, names[0]), found)
        self.assertEqual((once["status"], once["attempts"]), ("complete", 2))
        self.assertTrue(os.path.exists(os.path.join(out, once["run"], "attempt1-stderr.txt")))
        self.assertEqual(found[os.path.join(base, names[1])], expected)
        self.assertEqual((fine["status"], fine["attempts"], found[os.path.join(base, names[2])]),
                         ("complete", 1, expected))
        # The next scan tries the failed one again and leaves the complete ones.
        again = subprocess.run([fx.SCAN, "--program=" + program, "--library=" + self.library,
                                "--out=" + out], input=listed.encode(), capture_output=True)
        self.assertIn(b"2 of 3 recordings have a complete result", again.stdout)
        _, ends = fx.read_report(os.path.join(out, "report.jsonl"))
        self.assertEqual(ends[os.path.join(base, names[0])]["status"], "failed")

    def test_a_run_is_complete_only_when_its_end_record_says_the_input_was_compared(self):
        # Programs that end their report in other ways than the program's own "exit": a
        # file error with a counter (a full disk), no end record at all, a cut last line.
        base = os.path.join(self.temp, "closing")
        os.makedirs(base)
        endings = {
            "file-error": """echo '{"type":"end","exit_code":0,"ending":"file-error","message":"read error","lost_samples":7}' >>"$report" """,
            "no-end": """grep -v '"end"' "$report" >"$report.x"; mv "$report.x" "$report" """,
            "cut": """head -c -3 "$report" >"$report.x"; mv "$report.x" "$report" """,
        }
        for name, change in endings.items():
            program = os.path.join(base, name)
            with open(program, "w") as f:
                f.write("""#!/bin/bash
for a in "$@"; do case "$a" in --report=*) report="${a#--report=}" ;; esac; done
%s "$@"
%s
""" % (PROGRAM, change))
            os.chmod(program, 0o755)
        expected = {"file-error": ("file-error", "read error"),
                    "no-end": ("no-end-record", "the report has no closing end record"),
                    "cut": ("no-end-record", "the report holds a cut or damaged line")}
        for name, (ending, message) in expected.items():
            with self.subTest(program=name):
                out = os.path.join(base, "out-" + name)
                done = subprocess.run([fx.SCAN, "--program=" + os.path.join(base, name),
                                       "--library=" + self.library, "--out=" + out,
                                       self.recordings[0], "--"] + OPTIONS, capture_output=True)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(b"0 complete, 1 failed, 0 missing", done.stdout)
                self.assertIn(("failed: %s: %s" % (fx.shown(self.recordings[0]), message))
                              .encode(), done.stderr)
                found, ends = fx.read_report(os.path.join(out, "report.jsonl"))
                end = ends[fx.shown(self.recordings[0])]
                self.assertEqual((end["status"], end["ending"], end["message"]),
                                 ("failed", ending, message))
                self.assertEqual(found, {})
        self.assertEqual(end_of(os.path.join(base, "out-file-error"))["lost_samples"], 7)

    def test_an_unreadable_recording_or_a_refused_comparison_fails_and_is_retried(self):
        base = os.path.join(self.temp, "unreadable")
        os.makedirs(base)
        good = [os.path.join(base, "good%d.wav" % i) for i in range(2)]
        for i, path in enumerate(good):
            shutil.copyfile(self.recordings[i], path)
        bad = os.path.join(base, "bad.wav")  # random bytes under an audio name
        with open(bad, "wb") as f:
            f.write(os.urandom(50000))
        out = os.path.join(base, "out")

        def scan_folder(*options):
            return scan("--library=" + self.library, "--out=" + out, base, "--", *options)

        for attempt in range(2):  # the second scan retries the bad one (and only it)
            done = scan_folder(*OPTIONS)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn(b"2 complete, 1 failed, 0 missing", done.stdout)
            # Named with its reason: the program's own end record ("Format not recognised"),
            # or, from a program that writes none, that there was no report.
            self.assertRegex(done.stderr, b"failed: " + re.escape(bad.encode()) +
                             b": (.*Format not recognised|the program wrote no report)")
            self.assertNotIn(b"Traceback", done.stderr)
            found, ends = fx.read_report(os.path.join(out, "report.jsonl"))
            self.assertEqual(ends[bad]["status"], "failed")
            for i, path in enumerate(good):
                self.assertEqual(found.get(path, []),
                                 self.reference[fx.shown(self.recordings[i])])
        self.assertIn(b"2 of 3 recordings have a complete result", done.stdout)
        # Once the recording is readable, the next scan completes it.
        shutil.copyfile(self.recordings[2], bad)
        done = scan_folder(*OPTIONS)
        self.assertEqual(done.returncode, 0, done.stderr)
        found, _ = fx.read_report(os.path.join(out, "report.jsonl"))
        self.assertEqual(found.get(bad, []), self.reference[fx.shown(self.recordings[2])])
        # A complete result whose report was lost afterwards: the merge names it, the next
        # scan redoes it.
        os.unlink(os.path.join(out, end_of_named(out, good[0])["run"], "report.jsonl"))
        done = scan("--out=" + out, "--merge")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(end_of_named(out, good[0])["ending"], "no-report")
        self.assertEqual(scan_folder(*OPTIONS).returncode, 0)
        # A pattern the comparison asks for and does not have: nothing was compared.
        other = os.path.join(base, "out-missing-pattern")
        done = scan("--library=" + self.library, "--out=" + other, good[0], "--", "/i", "/p9")
        self.assertEqual(done.returncode, 1, done.stderr)
        end = end_of(other)
        self.assertEqual((end["status"], end["ending"]), ("failed", "missing-pattern"))
        self.assertIn("do not exist", end["message"])

    def test_a_split_recording_reports_what_one_run_of_it_reports(self):
        # Sounds whose coincidences fall on the cuts, a step before and after them, across
        # them, and pairs whose events bound each other (tools/make_split_recording.sh).
        base = os.path.join(self.temp, "split")
        os.makedirs(base)
        recording = os.path.join(base, "long.wav")
        subprocess.run([os.path.join(fx.SOURCE, "tools", "make_split_recording.sh"),
                        os.path.join(self.library, "sounds"), "16", "6", recording], check=True)
        whole = os.path.join(base, "whole")
        done = scan("--library=" + self.library, "--out=" + whole, recording, "--", "/i")
        self.assertEqual(done.returncode, 0, done.stderr)
        reference = report_lines(whole)
        self.assertGreaterEqual(len(reference["coincidence"]), 8)
        for cut in (16, 32, 48, 64, 80):  # on the cut, a step before it, a step after it
            self.assertTrue(any(abs(r["position_samples"] + 1 - cut * 6144) <= 256
                                for r in map(json.loads, reference["coincidence"])), cut)
        for minutes, pieces in (("0.26666667", 6), ("0.5", 4)):
            with self.subTest(minutes=minutes):
                out = os.path.join(base, "split-" + minutes)
                done = scan("--library=" + self.library, "--out=" + out, "--split=" + minutes,
                            recording, "--", "/i")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertNotIn(b"running it whole", done.stderr)  # the pieces met
                self.assertEqual(report_lines(out), reference)
                folder = os.path.join(out, end_of(out)["run"], "pieces")
                self.assertEqual(len(os.listdir(folder)), pieces)
        # Under /a a piece would stop at a pattern its neighbour owns: the recording runs whole.
        out = os.path.join(base, "auto-exit")
        done = scan("--library=" + self.library, "--out=" + out, "--split=0.5", recording,
                    "--", "/i", "/a")
        self.assertIn(b"runs whole: auto-exit", done.stderr)
        self.assertEqual((end_of(out)["ending"], end_of(out)["exit_code"]), ("auto-exit", 2))

    def test_usage_errors_and_an_output_folder_of_another_scan(self):
        out = self.out("usage")
        empty = self.out("no-audio")
        os.makedirs(empty)
        with open(os.path.join(empty, "notes.txt"), "w") as f:
            f.write("not a recording\n")
        cases = [
            (["--out=" + out, self.recordings[0]], b"--library=DIR is needed"),
            (["--library=" + self.library, self.recordings[0]], b"--out=DIR is needed"),
            (["--library=" + self.library, "--out=" + out, "--jobs=x", self.recordings[0]],
             b"--jobs needs a whole number"),
            (["--library=" + self.temp, "--out=" + out, self.recordings[0]],
             b"has no patterns folder"),
            (["--library=" + self.library, "--out=" + out, "/no/such.wav"],
             b"no such recording or folder: /no/such.wav"),
            (["--library=" + self.library, "--out=" + out, empty], b"no recordings found"),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = scan(*arguments)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)
        # The list on standard input, NUL-separated: names may hold any byte.
        odd = next(r for r in self.recordings if b"\xff" in r)
        done = scan("--library=" + self.library, "--out=" + out, "--null", "--", "/i", "/p1,2",
                    input=odd + b"\0")
        self.assertEqual(done.returncode, 0, done.stderr)
        found, ends = fx.read_report(os.path.join(out, "report.jsonl"))
        self.assertEqual(list(ends), [fx.shown(odd)])
        self.assertTrue(all(p in (1, 2) for _, p, _, _ in found.get(fx.shown(odd), [])))
        # The same folder with other comparison options would mix two scans' results.
        done = scan("--library=" + self.library, "--out=" + out, odd, "--", "/i")
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"holds a scan of", done.stderr)

    def test_sshlogin_runs_the_jobs_on_a_machine_reached_over_ssh(self):
        if shutil.which("sshd") is None and not os.path.exists("/usr/sbin/sshd"):
            self.skipTest("openssh-server not installed")
        if os.geteuid() != 0:
            self.skipTest("the private sshd needs root to log in as root")
        with PrivateSshd(os.path.join(self.temp, "sshd")) as sshd:
            out = self.out("over-ssh")
            some = self.recordings[:4]  # every job costs an ssh login or two
            done = subprocess.run(
                [fx.SCAN, "--program=" + PROGRAM, "--library=" + self.library, "--out=" + out,
                 "--jobs=2", "--sshlogin=" + sshd.login, "--null", "--"] + OPTIONS,
                input=b"".join(r + b"\0" for r in some), capture_output=True,
                env=dict(os.environ, PARALLEL_SSH=sshd.ssh))
            self.assertEqual(done.returncode, 0, done.stderr)
            found, ends = fx.read_report(os.path.join(out, "report.jsonl"))
            expected = {fx.shown(r): self.reference[fx.shown(r)] for r in some}
            self.assertEqual({r: found.get(r, []) for r in ends}, expected)
            self.assertEqual({e["status"] for e in ends.values()}, {"complete"})
            with open(os.path.join(out, "joblog.txt")) as f:
                hosts = {line.split("\t")[1] for line in list(f)[1:]}
            self.assertEqual(hosts, {sshd.login})


def end_of(out):
    """The only closing record of a one-recording scan."""
    _, ends = fx.read_report(os.path.join(out, "report.jsonl"))
    (end,) = ends.values()
    return end


def leftover_patterns(out):
    """Copies of the library that runs left in their folders (a run removes its own)."""
    runs = os.path.join(out, "runs")
    return [n for n in os.listdir(runs) if os.path.exists(os.path.join(runs, n, "patterns"))]


def report_lines(out):
    """The merged report's and events' lines by type, the closing records without the
    fields that name the run rather than what it found."""
    lines = {"coincidence": [], "event": [], "end": []}
    for name in ("report.jsonl", "events.jsonl"):
        with open(os.path.join(out, name), encoding="utf-8") as f:
            for line in f:
                record = json.loads(line)
                if record["type"] == "end":
                    for field in ("host", "attempts", "run"):
                        record.pop(field)
                    line = json.dumps(record)
                lines[record["type"]].append(line)
    return lines


def end_of_named(out, recording):
    _, ends = fx.read_report(os.path.join(out, "report.jsonl"))
    return ends[fx.shown(recording)]


class PrivateSshd:
    """An sshd of its own on a free loopback port, with its own host key and one client key,
    started for the test and stopped after it."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        os.makedirs(self.folder, mode=0o700)
        f = self.folder
        for key in ("host", "client"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(f, key)], check=True)
        import socket
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        config = os.path.join(f, "sshd_config")
        with open(config, "w") as c:
            c.write("ListenAddress 127.0.0.1:%d\nHostKey %s/host\nAuthorizedKeysFile %s/client.pub\n"
                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                    "PermitRootLogin prohibit-password\nPidFile %s/sshd.pid\nStrictModes no\n"
                    "UsePAM no\nMaxStartups 100\nMaxSessions 100\n" % (port, f, f, f))
        os.makedirs("/run/sshd", exist_ok=True)  # sshd's privilege-separation directory
        sshd = shutil.which("sshd") or "/usr/sbin/sshd"
        with open(os.path.join(f, "sshd.log"), "w") as log:
            self.process = subprocess.Popen([sshd, "-D", "-e", "-f", config], stderr=log)
        self.ssh = ("ssh -p %d -i %s/client -o IdentitiesOnly=yes -o BatchMode=yes "
                    "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null "
                    "-o LogLevel=ERROR" % (port, f))
        self.login = "root@127.0.0.1"
        for _ in range(200):
            probe = subprocess.run(self.ssh.split() + [self.login, "true"],
                                   capture_output=True, stdin=subprocess.DEVNULL)
            if probe.returncode == 0:
                return self
            time.sleep(0.05)
        self.__exit__(None, None, None)
        raise RuntimeError("the private sshd did not answer: " + open(
            os.path.join(f, "sshd.log")).read())

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(timeout=30)


if __name__ == "__main__":
    fx.need("sox", "soxi", "parallel")
    unittest.main()
