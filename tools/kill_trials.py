#!/usr/bin/env python3
"""Kill trials: the program killed (SIGKILL) at random moments while it writes, with its
file calls slowed (strace delays every write, link, rename, unlink and open), so that the
kills land in every step of its atomic writes and log appends: comparisons with check files
(log header, check files, log lines, Finish line) and replacing imports (the pattern file
written unnamed, linked under a temporary name and renamed over the old one; the old check
files removed).

After every kill, the next start (a --list-patterns, which takes the directory lock) must
leave no hidden temporary file anywhere in the program directory, the log must hold only
whole records, every check file must be complete, and a full comparison and a replacing
import (which removes the pattern's check directory as ERASE does) must then work.

    tools/kill_trials.py [--program=build/release/sonotrace] [--trials=40] [--seed=1]
                         [--delay-us=1500] [--work=DIR] [--no-every-call]

Besides the random kills, one trial kills the program just before each link, rename, write
and unlink call a comparison and a replacing import make (strace's signal injection), so
every step of every atomic write and log append is hit.

Exit status 0 when every trial passed. The kill times come from a fixed seed, so a run
repeats the same trials (the moments they hit still depend on the machine's speed).
"""

import argparse
import array
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

RATE = 6144
PATTERN_FILE_BYTES = 37_164
STAMP = r"[ 0-9]\d:\d\d  [ 0-9]\d [A-Z][a-z][a-z] \d{4}"
LOG_LINE = re.compile(
    "|".join([
        r"",
        r"Start at  " + STAMP,
        r" The Compared Patterns are:",
        r"  [^\r\n]{0,32}",
        r"          " + STAMP + r"(   [^\r\n]{1,32})?"
        r"(  \( \\checks\\check\d{3}\\[0-9A-Z]{8}\.wav \))?",
        r"Finish at " + STAMP,
    ]))
SLOWED = "write,pwrite64,linkat,renameat,renameat2,unlinkat,openat,ftruncate,close"


def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples.tobytes())


def noise(seed, count, level):
    rng = random.Random(seed)
    return array.array("h", (rng.randint(-level, level) for _ in range(count)))


def make_sounds(work):
    """Three patterns of white noise, a 60-second recording holding each of them in turn
    every five seconds, and a second take of pattern 1 for the replacing imports."""
    patterns = [noise(seed, 3 * RATE, 8000) for seed in (101, 202, 303)]
    recording = noise(7, 60 * RATE, 200)
    for k in range(11):
        at = (2 + 5 * k) * RATE
        recording[at:at + 3 * RATE] = patterns[k % 3]
    for n, samples in enumerate(patterns, 1):
        write_wav(os.path.join(work, f"pattern{n}.wav"), samples)
    write_wav(os.path.join(work, "recording.wav"), recording)
    write_wav(os.path.join(work, "pattern1b.wav"), noise(404, 3 * RATE, 8000))


def run(program, args, check=False, **kwargs):
    done = subprocess.run([program] + args, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, errors="replace", **kwargs)
    if check and done.returncode != 0:
        raise RuntimeError(f"{args}: exit {done.returncode}: {done.stderr.strip()}")
    return done


def leftovers(library):
    found = []
    for folder, _, files in os.walk(library):
        found += [os.path.join(folder, f) for f in files if f.startswith(".sonotrace-")]
    return found


def torn_records(library):
    path = os.path.join(library, "listing.lst")
    if not os.path.exists(path):
        return []
    text = open(path, "rb").read().decode("cp866")
    return [line for line in text.split("\r\n") if not LOG_LINE.fullmatch(line)]


def short_check_files(library):
    bad = []
    for folder, _, files in os.walk(os.path.join(library, "checks")):
        for name in files:
            path = os.path.join(folder, name)
            if not name.startswith(".") and os.path.getsize(path) != PATTERN_FILE_BYTES:
                bad.append(path)
    return bad


def killed_run(program, args, delay_us, after_s):
    """Starts the program under strace with its file calls slowed; SIGKILL after `after_s`
    seconds (unless it ended first). Whether the kill came before the end."""
    command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + SLOWED,
               "-e", f"inject={SLOWED}:delay_exit={delay_us}", program] + args
    tracer = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    # The program is the child of strace that runs it (strace forks test children of its
    # own first): found by its parent's id and its executable, killed by its own id.
    child = None
    deadline = time.monotonic() + 5
    while child is None and time.monotonic() < deadline and tracer.poll() is None:
        try:
            with open(f"/proc/{tracer.pid}/task/{tracer.pid}/children") as listing:
                for pid in listing.read().split():
                    if os.path.realpath(f"/proc/{pid}/exe") == program:
                        child = int(pid)
        except OSError:
            pass
        if child is None:
            time.sleep(0.0005)
    time.sleep(after_s)
    killed = False
    if child is not None and tracer.poll() is None:
        try:
            os.kill(child, signal.SIGKILL)
            killed = True
        except ProcessLookupError:
            pass
    tracer.wait()
    return killed


def call_counts(program, args):
    """How many times one run calls each of the slowed file calls (strace's summary)."""
    with tempfile.NamedTemporaryFile("r", suffix=".txt") as summary:
        subprocess.run(["strace", "-f", "-c", "-o", summary.name, "-e", "trace=" + SLOWED,
                        program] + args, stdin=subprocess.DEVNULL, capture_output=True)
        counts = {}
        for line in summary.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[-1] in SLOWED.split(",") and fields[3].isdigit():
                counts[fields[-1]] = int(fields[3])
        return counts


def targeted_run(program, args, call, nth):
    """The program killed on entering its `nth` call of `call`, before the call is made."""
    subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                    f"inject={call}:signal=KILL:when={nth}", program] + args,
                   stdin=subprocess.DEVNULL, capture_output=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default="build/release/sonotrace")
    parser.add_argument("--trials", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--delay-us", type=int, default=1500)
    parser.add_argument("--work")
    parser.add_argument("--every-call", action=argparse.BooleanOptionalAction, default=True,
                        help="also kill once before every link, rename, write and unlink")
    options = parser.parse_args()
    program = os.path.realpath(options.program)
    if shutil.which("strace") is None:
        sys.exit("kill_trials: needs strace")
    work = options.work or tempfile.mkdtemp(prefix="sonotrace-kill-trials-")
    os.makedirs(work, exist_ok=True)
    library = os.path.join(work, "library")
    shutil.rmtree(library, ignore_errors=True)
    os.makedirs(library)
    make_sounds(work)
    for n in (1, 2, 3):
        run(program, [f"--dir={library}", f"--import-pattern={n}",
                      f"--from={os.path.join(work, f'pattern{n}.wav')}", f"--remark=sound {n}"],
            check=True)

    compare = ["--headless", f"--input={os.path.join(work, 'recording.wav')}",
               f"--dir={library}", "--clock=2024-03-15T12:00:55",
               f"--report={os.path.join(work, 'report.json')}", "/i", "/c"]
    replace = [f"--dir={library}", "--import-pattern=1", "--replace",
               f"--from={os.path.join(work, 'pattern1b.wav')}", "--remark=sound 1 again"]
    # How long each takes slowed, unkilled: the kills are spread over that time.
    spans = {}
    for name, args in (("compare", compare), ("replace", replace)):
        begun = time.monotonic()
        command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + SLOWED,
                   "-e", f"inject={SLOWED}:delay_exit={options.delay_us}", program] + args
        subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, check=True)
        spans[name] = time.monotonic() - begun
    print(f"kill_trials: slowed runs take {spans['compare']:.2f} s (comparison) and "
          f"{spans['replace']:.2f} s (replacing import); {options.trials} trials")

    # The random kills, then a kill before every call of the writing kinds that a run makes
    # (each link and rename, each write, each unlink), one trial each.
    rng = random.Random(options.seed)
    trials = []
    for trial in range(options.trials):
        name = "compare" if trial % 2 == 0 else "replace"
        trials.append((name, "random", rng.uniform(0.0, spans[name])))
    if options.every_call:
        for name, args in (("compare", compare), ("replace", replace)):
            counts = call_counts(program, args)
            for call in ("linkat", "renameat", "renameat2", "write", "unlinkat"):
                for nth in range(1, counts.get(call, 0) + 1):
                    trials.append((name, call, nth))
    failures = 0
    kills = 0
    leftovers_seen = 0
    for trial, (name, how, when) in enumerate(trials, 1):
        args = compare if name == "compare" else replace
        if how == "random":
            killed = killed_run(program, args, options.delay_us, when)
            moment = f"at {when:5.2f} s"
        else:
            targeted_run(program, args, how, when)
            killed = True
            moment = f"before {how} #{when}"
        kills += killed
        left_by_kill = leftovers(library)
        leftovers_seen += bool(left_by_kill)
        problems = []
        # The next start: takes the lock, and with it removes what the kill left.
        listing = run(program, [f"--dir={library}", "--list-patterns"])
        if listing.returncode != 0:
            problems.append(f"the next start failed: {listing.stderr.strip()}")
        if leftovers(library):
            problems.append(f"left over after the next start: {leftovers(library)}")
        if torn_records(library):
            problems.append(f"torn log records: {torn_records(library)[:3]}")
        if short_check_files(library):
            problems.append(f"incomplete check files: {short_check_files(library)[:3]}")
        later = run(program, compare)
        records = [json.loads(line) for line in open(os.path.join(work, "report.json"))]
        if later.returncode != 0 or not records or records[-1].get("ending") != "exit":
            problems.append(f"a later comparison failed: exit {later.returncode}, "
                            f"{later.stderr.strip()}, {records[-1] if records else 'no report'}")
        again = run(program, replace)
        if again.returncode != 0 or "stored" not in again.stdout or again.stderr.strip():
            problems.append(f"a later replacing import failed: {again.stderr.strip()}")
        if os.path.isdir(os.path.join(library, "checks", "check001")):
            problems.append("the replacing import left pattern 1's check directory")
        state = "killed" if killed else "ended before the kill"
        verdict = "ok" if not problems else "FAILED: " + "; ".join(problems)
        print(f"trial {trial:3d}: {name:7s} {state:21s} {moment}, "
              f"{len(left_by_kill)} left by the kill: {verdict}")
        failures += bool(problems)
    print(f"kill_trials: {len(trials) - failures} of {len(trials)} trials passed; "
          f"{kills} killed while running, {leftovers_seen} kills left a temporary file "
          f"that the next start removed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
