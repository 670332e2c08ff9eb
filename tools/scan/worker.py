"""One recording's run: a fresh program directory, the program, its outcome, at most two tries.

Each run's program directory is its own results folder, OUT/runs/NAME, cleared before the
run, with plain copies of the library's patterns for the run's time.

A run is complete only when the program exited by itself and its report closes with the
program's own "end" record saying the whole input was compared ("exit", or "auto-exit" at
a pattern under /a), and its log shows that the comparison started. Anything else failed:
no report or no end record (an unreadable input), a stop (a refused or missing pattern, a
bad option), a file error (a full disk), a torn report, a kill or the time limit. A crash
or the time limit is retried once at once; every failure is written as a failed result, so
the merge names it and the next scan tries it again. A stopped worker (the scan stopped)
kills its program and writes nothing: the recording stays to do.
"""
import contextlib
import ctypes
import datetime
import json
import os
import shutil
import signal
import socket
import subprocess
import threading

import layout
from names import shown

ATTEMPTS = 2
# What the program's end record says when the whole input was compared (or, under /a, up
# to the pattern that ended it).
COMPLETE_ENDINGS = ("exit", "auto-exit")
_PR_SET_PDEATHSIG = 1
_HOST = socket.gethostname()
_libc = ctypes.CDLL(None, use_errno=True)


# util-linux's setpriv sets the parent-death signal and executes the program: a spawn
# without running Python in the child (no copy of the scan's memory map), half the cost of
# a preexec function. Without it, the preexec function does the same.
_SETPRIV = shutil.which("setpriv")


def die_with_parent():
    # A worker killed outright (SIGKILL, the machine lost) takes its program along instead
    # of leaving it to write into a folder a resumed scan is about to clear.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")


def _last_error_line(stderr_path):
    try:
        with open(stderr_path, "rb") as f:
            lines = [l.strip() for l in f.read().decode("utf-8", "replace").splitlines()]
    except OSError:
        return ""
    lines = [l for l in lines if l]
    for line in reversed(lines):
        if line.startswith("sonotrace:"):
            return line
    return lines[-1] if lines else ""


def read_report(report_path):
    """(records, problem): the report's records, and what is wrong with it ("" when it is
    whole and closes with an end record)."""
    records = []
    try:
        with open(report_path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return records, "the program wrote no report"
    except OSError as error:
        return records, "the report cannot be read: " + error.strerror
    for line in data.split(b"\n"):
        if not line.strip():
            continue
        try:
            record = json.loads(line)
        except (json.JSONDecodeError, UnicodeDecodeError):
            return records, "the report holds a cut or damaged line"
        if not isinstance(record, dict):
            return records, "the report holds a line that is not a record"
        records.append(record)
    if not data.endswith(b"\n") and data:
        return records, "the report's last line is cut short"
    if not records or records[-1].get("type") != "end":
        return records, "the report has no closing end record"
    return records, ""


def _comparison_started(listing_path):
    try:
        with open(listing_path, "rb") as f:
            return b"Start at" in f.read()
    except OSError:
        return False


def judge(outcome, work):
    """Adds status, ending and message to a run's outcome from what it left in work."""
    if outcome["exit_code"] is None:
        outcome["status"] = "failed"
        return outcome
    records, problem = read_report(os.path.join(work, "report.jsonl"))
    if problem:
        line = _last_error_line(os.path.join(work, "stderr.txt"))
        outcome.update(status="failed", ending="no-end-record",
                       message=problem + (": " + line if line else ""))
        return outcome
    end = records[-1]
    outcome["end"] = end
    outcome["ending"] = end.get("ending", "")
    outcome["message"] = end.get("message", "")
    if outcome["ending"] not in COMPLETE_ENDINGS:
        outcome["status"] = "failed"
    elif not _comparison_started(os.path.join(work, "listing.lst")):
        outcome.update(status="failed", ending="not-compared",
                       message="the log shows no comparison: " + (outcome["message"] or
                                                                  "nothing was compared"))
    else:
        outcome["status"] = "complete"
    return outcome


def has_complete_result(out, recording):
    """A complete result whose report is still there, whole: what a scan need not redo."""
    result = layout.read_result(out, recording)
    if result is None or result.get("status") != "complete":
        return False
    _, problem = read_report(os.path.join(layout.run_dir(out, recording), "report.jsonl"))
    return not problem


class Worker:
    """Runs recordings one at a time; several may run on threads of one process."""

    def __init__(self, out, scan, extra_options=()):
        self.out = out
        self.library = scan["library"]
        self.program = scan["program"]
        self.options = scan["options"]
        self.timeout = scan.get("timeout")
        self.extra_options = list(extra_options)
        self.stopping = threading.Event()
        # At most this many programs at once (set by the pool): the threads do their files'
        # work around the programs' runs outside it, so a core never waits for a fsync.
        self.slots = contextlib.nullcontext()
        self._children = set()
        self._guard = threading.Lock()
        patterns = os.path.join(self.library, "patterns")
        self.patterns = [(os.path.join(patterns, n), n) for n in sorted(os.listdir(patterns))
                         if os.path.isfile(os.path.join(patterns, n))]

    def stop(self):
        """Stops every running program; the runs then write no result."""
        self.stopping.set()
        with self._guard:
            for child in self._children:
                try:
                    child.kill()
                except OSError:
                    pass

    def _copy_patterns(self, work):
        # Plain copies of the few small files: a run may change its patterns (a remark),
        # never the library's.
        os.makedirs(os.path.join(work, "patterns"))
        for path, name in self.patterns:
            shutil.copyfile(path, os.path.join(work, "patterns", name))

    def program_command(self, recording, work, extra=()):
        return ([os.fsencode(self.program), b"--dir=" + os.fsencode(work),
                 b"--input=" + os.fsencode(recording), b"--headless",
                 b"--report=" + os.fsencode(os.path.join(work, "report.jsonl")),
                 b"--events=" + os.fsencode(os.path.join(work, "events.jsonl"))] +
                [os.fsencode(o) for o in list(extra) + self.extra_options + self.options])

    def attempt(self, command, work):
        """Runs one program command in the fresh directory work; returns its outcome, or
        None when the scan stopped it."""
        self._copy_patterns(work)
        outcome = {"exit_code": None, "signal": None}
        with open(os.path.join(work, "stdout.txt"), "wb") as stdout, \
                open(os.path.join(work, "stderr.txt"), "wb") as stderr, self.slots:
            with self._guard:
                if self.stopping.is_set():
                    return None
                try:
                    if _SETPRIV:
                        child = subprocess.Popen(
                            [_SETPRIV, "--pdeathsig", "KILL", "--"] + command,
                            stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)
                    else:
                        child = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                                 stdout=stdout, stderr=stderr,
                                                 preexec_fn=die_with_parent)
                except OSError as error:
                    outcome.update(ending="not-started", message="cannot start %s: %s" % (
                        shown(self.program), error.strerror))
                    return outcome
                self._children.add(child)
            try:
                code = child.wait(timeout=self.timeout)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
                code = None
            finally:
                with self._guard:
                    self._children.discard(child)
        if self.stopping.is_set():
            return None
        if code is None:
            outcome.update(ending="timeout",
                           message="stopped after the time limit of %g s" % self.timeout)
        elif code < 0:
            name = signal.Signals(-code).name
            outcome.update(signal=name, ending="signal", message="killed by " + name)
        else:
            outcome["exit_code"] = code
        return judge(outcome, work)

    def run(self, recording):
        """Runs one recording unless it has a complete result; returns its result, or None
        when the run was stopped."""
        if has_complete_result(self.out, recording):
            return layout.read_result(self.out, recording)
        return self.run_into(layout.run_dir(self.out, recording), shown(recording),
                             lambda work: self.program_command(recording, work))

    def run_into(self, destination, shown_name, make_command, prepare=None):
        """Runs a command made by make_command(folder) in destination, cleared first, at
        most twice, and leaves there its files and result.json. prepare(folder) may add
        input files first; they go after the run, with the patterns' copies."""
        started = _now()
        kept = []
        for attempt in range(1, ATTEMPTS + 1):
            # Whatever an interrupted earlier run left there is not a result.
            shutil.rmtree(destination, ignore_errors=True)
            os.makedirs(destination)
            inputs = list(prepare(destination)) if prepare else []
            try:
                outcome = self.attempt(make_command(destination), destination)
            finally:
                shutil.rmtree(os.path.join(destination, "patterns"), ignore_errors=True)
                for entry in inputs:
                    os.unlink(os.path.join(destination, entry))
            if outcome is None:
                return None
            if outcome["exit_code"] is None and attempt < ATTEMPTS:
                with open(os.path.join(destination, "stderr.txt"), "rb") as f:
                    kept.append(f.read())
                continue
            for earlier, text in enumerate(kept, 1):
                with open(os.path.join(destination, "attempt%d-stderr.txt" % earlier), "wb") as f:
                    f.write(text)
            status = outcome.pop("status")
            result = {
                "recording": shown_name,
                "run": os.path.relpath(destination, self.out),
                "status": status,
                "attempts": attempt,
                "host": _HOST,
                "started": started,
                "finished": _now(),
            }
            result.update(outcome)
            layout.write_json(os.path.join(destination, "result.json"), result)
            return result
