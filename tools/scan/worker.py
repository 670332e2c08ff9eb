"""One recording's run: a fresh program directory, the program, its outcome, at most two tries.

A run is complete when the program exited by itself (exit code 0..255): what it found and
how it ended (its closing "end" record when it writes one, else its exit code and error
line) go into result.json, written last. A run killed by a signal, or over its time limit,
failed; it is retried once, and a second failure is written as a failed result, so the
merge reports it and a later scan tries it again. A worker stopped by SIGTERM or SIGINT
stops its program and writes nothing: the recording stays to do.
"""
import ctypes
import datetime
import json
import os
import shutil
import signal
import socket
import subprocess

import layout
from names import run_folder_name, shown

ATTEMPTS = 2
_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_worker():
    # A worker killed outright (the scan's machine lost, SIGKILL) takes its program along
    # instead of leaving it to write into a directory nobody reads.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _now():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")


def _last_error_line(stderr_path):
    try:
        with open(stderr_path, "rb") as f:
            lines = [l.strip() for l in f.read().decode("utf-8", "replace").splitlines()]
    except FileNotFoundError:
        return ""
    lines = [l for l in lines if l]
    for line in reversed(lines):
        if line.startswith("sonotrace:"):
            return line
    return lines[-1] if lines else ""


def _program_end_record(report_path):
    """The program's closing record, when this version of the program writes one."""
    end = None
    try:
        with open(report_path, "rb") as f:
            for line in f:
                line = line.strip()
                if not line:
                    continue
                try:
                    record = json.loads(line)
                except json.JSONDecodeError:
                    continue  # a line cut short by a kill
                if isinstance(record, dict) and record.get("type") == "end":
                    end = record
    except FileNotFoundError:
        pass
    return end


class _Stopped(Exception):
    pass


class Worker:
    def __init__(self, out, scan):
        self.out = out
        self.library = scan["library"]
        self.program = scan["program"]
        self.options = scan["options"]
        self.timeout = scan.get("timeout")
        self.child = None

    def _attempt(self, recording, work):
        """Runs the program once in the fresh directory work; returns its outcome."""
        shutil.copytree(os.path.join(self.library, "patterns"), os.path.join(work, "patterns"))
        report = os.path.join(work, "report.jsonl")
        command = [self.program, "--dir=" + work, "--input=" + recording, "--headless",
                   "--report=" + report] + self.options
        outcome = {"exit_code": None, "signal": None}
        with open(os.path.join(work, "stdout.txt"), "wb") as stdout, \
                open(os.path.join(work, "stderr.txt"), "wb") as stderr:
            try:
                self.child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout,
                                              stderr=stderr, preexec_fn=_die_with_worker)
            except OSError as error:
                outcome.update(ending="not-started", message="cannot start %s: %s" % (
                    shown(self.program), error.strerror))
                return outcome
            try:
                code = self.child.wait(timeout=self.timeout)
            except subprocess.TimeoutExpired:
                self.child.kill()
                self.child.wait()
                outcome.update(ending="timeout",
                               message="stopped after the time limit of %g s" % self.timeout)
                return outcome
            finally:
                self.child = None
        if code < 0:
            name = signal.Signals(-code).name
            outcome.update(signal=name, ending="signal", message="killed by " + name)
            return outcome
        outcome["exit_code"] = code
        end = _program_end_record(report)
        if end is not None:
            outcome["ending"] = end.get("ending", "exit")
            outcome["message"] = end.get("message", "")
            outcome["end"] = end
        elif code == 0:
            line = _last_error_line(os.path.join(work, "stderr.txt"))
            outcome.update(ending="error" if line else "exit", message=line)
        else:
            outcome.update(ending="auto-exit", message="pattern %d" % code)
        return outcome

    def _stop(self, signum, frame):
        if self.child is not None:
            self.child.kill()
        raise _Stopped(signum)

    def run(self, recording):
        """Runs one recording unless it has a complete result; returns its result."""
        previous = layout.read_result(self.out, recording)
        if previous is not None and previous["status"] == "complete":
            return previous
        signal.signal(signal.SIGTERM, self._stop)
        signal.signal(signal.SIGINT, self._stop)
        destination = layout.run_dir(self.out, recording)
        name = run_folder_name(recording)
        os.makedirs(layout.work_root(self.out), exist_ok=True)
        started = _now()
        try:
            for attempt in range(1, ATTEMPTS + 1):
                # Whatever an interrupted earlier run left there is not a result.
                shutil.rmtree(destination, ignore_errors=True)
                os.makedirs(destination)
                work = os.path.join(layout.work_root(self.out),
                                    "%s-%d-%d" % (name, attempt, os.getpid()))
                shutil.rmtree(work, ignore_errors=True)
                os.makedirs(work)
                try:
                    outcome = self._attempt(recording, work)
                    failed = outcome["exit_code"] is None
                    if failed and attempt < ATTEMPTS:
                        keep = os.path.join(layout.work_root(self.out), "%s-attempt%d-stderr.txt"
                                            % (name, attempt))
                        shutil.copyfile(os.path.join(work, "stderr.txt"), keep)
                        continue
                    for entry in os.listdir(work):
                        if entry != "patterns":
                            shutil.move(os.path.join(work, entry), destination)
                finally:
                    shutil.rmtree(work, ignore_errors=True)
                for earlier in range(1, attempt):
                    keep = os.path.join(layout.work_root(self.out),
                                        "%s-attempt%d-stderr.txt" % (name, earlier))
                    if os.path.exists(keep):
                        shutil.move(keep, os.path.join(destination,
                                                       "attempt%d-stderr.txt" % earlier))
                result = {
                    "recording": shown(recording),
                    "run": "runs/" + name,
                    "status": "failed" if failed else "complete",
                    "attempts": attempt,
                    "host": socket.gethostname(),
                    "started": started,
                    "finished": _now(),
                }
                result.update(outcome)
                layout.write_json(layout.result_file(self.out, recording), result)
                return result
        except _Stopped as stopped:
            raise SystemExit(128 + stopped.args[0])
        finally:
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            signal.signal(signal.SIGINT, signal.SIG_DFL)
