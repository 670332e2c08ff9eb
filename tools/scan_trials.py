#!/usr/bin/env python3
"""Trials of tools/sonotrace-scan's promises against the program run by itself on each
recording: a scan killed outright (SIGKILL of the scan alone, its runs left to the kernel's
parent-death signals) at a random moment and resumed at once, on the scan's own threads
and through GNU parallel; and a scan into a full file system (a small tmpfs) that is then
grown. Each trial must end with the complete, correct report, and every merge or scan
before that must exit 1 and name what is missing or failed.

    tools/scan_trials.py [--program=PATH] [--kills=6] [--seed=N] [--no-disk]

The full-disk trial mounts a tmpfs and needs root; without it the trial is skipped (said).
tests/tools/scan_trials_test.py runs a short version of the same trials.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))

import scan_fixture as fx  # noqa: E402

OPTIONS = [b"/i", b"/c"]
RUNNERS = {"threads": [], "parallel": ["--sshlogin=:"]}


class Trials:
    def __init__(self, program, folder, recordings=20, seconds=20):
        self.program = program
        self.folder = folder
        self.library = os.path.join(folder, "library")
        fx.make_library(program, self.library)
        self.audio = os.path.join(folder, "recordings").encode()
        self.recordings = fx.make_recordings(self.library, self.audio, recordings, seconds)
        self.reference = fx.sequential_reference(program, self.library, self.recordings,
                                                 OPTIONS)

    def command(self, out, runner, jobs=4):
        return [fx.SCAN, "--program=" + self.program, "--library=" + self.library,
                "--out=" + out, "--jobs=%d" % jobs] + RUNNERS[runner] + [self.audio, "--"] + \
            OPTIONS

    def problems(self, out, done):
        """What is wrong with a finished scan's outcome: "" when it exited 0 with the
        reference's report, else a description; a scan that exits 1 must say why."""
        text = done.stdout + done.stderr
        if b"Traceback" in text:
            return "a traceback: " + text.decode("utf-8", "replace")
        try:
            found, ends = fx.read_report(os.path.join(out, "report.jsonl"))
        except (OSError, ValueError) as error:
            return "no valid merged report (%s), exit %d" % (error, done.returncode)
        incomplete = [r for r, e in ends.items() if e["status"] != "complete"]
        if done.returncode == 1:
            if not incomplete:
                return "exit 1 with every recording complete"
            unnamed = [r for r in incomplete if r.encode() not in done.stderr]
            return "not named: %s" % unnamed if unnamed else "incomplete"
        if done.returncode != 0:
            return "exit %d: %s" % (done.returncode, text.decode("utf-8", "replace"))
        if incomplete or set(ends) != set(self.reference):
            return "exit 0 with incomplete results: %s" % incomplete
        wrong = [r for r in self.reference if found.get(r, []) != self.reference[r]]
        if wrong:
            return "other coincidences than the program's own runs for %s" % wrong
        leftovers = [os.path.join(top, n) for top, _, names in os.walk(out) for n in names
                     if ".tmp-" in n]
        leftovers += [top for top, dirs, _ in os.walk(out) if "patterns" in dirs]
        return "left behind: %s" % leftovers if leftovers else ""

    def strays(self, out):
        """Processes still working in out (the program or a worker)."""
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if os.fsencode(out) in f.read():
                        found.append(int(pid))
            except OSError:
                pass
        return found

    def kill_and_resume(self, out, runner, fraction):
        """Kills a scan with SIGKILL at `fraction` of a whole scan's time, then resumes it
        at once; returns a description of what went wrong, or ""."""
        scan = subprocess.Popen(self.command(out, runner), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(fraction * self.whole_seconds(runner))
        scan.kill()  # the scan alone: its runs must stop by themselves
        scan.wait()
        merged = subprocess.run([fx.SCAN, "--out=" + out, "--merge"], capture_output=True)
        if merged.returncode == 0:
            return self.problems(out, merged) and "after the kill: " + self.problems(out, merged)
        early = merged.returncode == 2 and b"holds no scan" in merged.stderr  # no job list yet
        if not early and (merged.returncode != 1 or b"Traceback" in merged.stderr):
            return "the merge after the kill: exit %d %s" % (merged.returncode, merged.stderr)
        if not early and b"missing" not in merged.stderr and b"failed" not in merged.stderr:
            return "the merge after the kill names nothing: %s" % merged.stderr
        done = subprocess.run(self.command(out, runner), capture_output=True)
        problem = self.problems(out, done)
        time.sleep(0.2)
        strays = self.strays(out)
        if strays:
            return "processes of the killed scan still run: %s" % strays
        return problem

    def whole_seconds(self, runner, cache={}):
        if runner not in cache:
            out = tempfile.mkdtemp(dir=self.folder)
            started = time.monotonic()
            done = subprocess.run(self.command(out, runner), capture_output=True)
            cache[runner] = time.monotonic() - started
            problem = self.problems(out, done)
            if problem:
                raise AssertionError("an undisturbed scan: " + problem)
        return cache[runner]

    def full_disk(self, size_kib=600):
        """A scan into a tmpfs too small for it, then grown: exit 1 naming the recordings
        that did not fit, then the complete report. None when no tmpfs can be mounted."""
        mount = os.path.join(self.folder, "small-disk")
        os.makedirs(mount, exist_ok=True)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % size_kib, "tmpfs", mount],
                          capture_output=True).returncode != 0:
            return None
        try:
            out = os.path.join(mount, "out")
            first = subprocess.run(self.command(out, "threads"), capture_output=True)
            if first.returncode != 1:
                return "exit %d on a full disk: %s" % (first.returncode, first.stdout)
            problem = self.problems(out, first)
            if problem not in ("incomplete", ) and not problem.startswith("no valid merged"):
                return "on the full disk: " + problem
            if problem.startswith("no valid merged") and b"cannot be written" not in first.stderr:
                return "the merged report was not written and the scan did not say so"
            subprocess.run(["mount", "-o", "remount,size=64m", mount], check=True)
            done = subprocess.run(self.command(out, "threads"), capture_output=True)
            return self.problems(out, done)
        finally:
            subprocess.run(["umount", "-l", mount])


def main(argv):
    program = fx.program_from_arguments()
    kills, seed, disk = 6, int(time.time()), True
    for arg in argv[1:]:
        if arg.startswith("--kills="):
            kills = int(arg.split("=", 1)[1])
        elif arg.startswith("--seed="):
            seed = int(arg.split("=", 1)[1])
        elif arg == "--no-disk":
            disk = False
        else:
            print(__doc__.strip(), file=sys.stderr)
            return 2
    fx.need("sox", "soxi", "parallel")
    random.seed(seed)
    folder = tempfile.mkdtemp(prefix="sonotrace-scan-trials-")
    failures = 0
    try:
        trials = Trials(program, folder)
        for k in range(kills):
            runner = ("threads", "parallel")[k % 2]
            fraction = random.uniform(0.05, 0.9)
            out = os.path.join(folder, "kill-%d" % k)
            problem = trials.kill_and_resume(out, runner, fraction)
            failures += bool(problem)
            print("kill %d of %d (%s, at %.0f %% of a scan): %s" % (
                k + 1, kills, runner, 100 * fraction, problem or "complete and correct"))
        if disk:
            problem = trials.full_disk()
            if problem is None:
                print("full disk: skipped (no tmpfs could be mounted: needs root)")
            else:
                failures += bool(problem)
                print("full disk, then grown: " + (problem or "complete and correct"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("seed %d: %s" % (seed, "%d failed" % failures if failures else "all passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
