#!/usr/bin/env python3
"""What the archive scan costs beyond the program's own runs, side by side in one run:
GNU parallel straight over the program (each run's program directory made beforehand,
not timed; the same outputs as the scan's runs: --report and --events) against tools/sonotrace-scan, in alternating turns on the same recordings, and
the program alone, one run after another, for its own processor time.

    tools/bench_scan.py [--program=PATH] [--recordings=120] [--seconds=30] [--jobs=N]
                        [--turns=3]

Prints each turn's wall time and the ratio (parallel / scan: above 1 means the scan is
faster), and the processor time per recording that the scan (and GNU parallel) adds to the
program's own. The machine's other load moves wall times: compare the turns of one run.
"""
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))

import scan_fixture as fx  # noqa: E402


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, **kwargs):
    """(wall seconds, processor seconds of the command and everything it started)."""
    cpu = children_cpu()
    started = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **kwargs)
    return time.monotonic() - started, children_cpu() - cpu


def main(argv):
    settings = {"recordings": 120, "seconds": 30, "jobs": os.cpu_count(), "turns": 3}
    program = fx.program_from_arguments()
    for arg in argv[1:]:
        key, _, value = arg.lstrip("-").partition("=")
        if key not in settings or not value.isdigit():
            print(__doc__.strip(), file=sys.stderr)
            return 2
        settings[key] = int(value)
    fx.need("sox", "parallel")
    count, jobs = settings["recordings"], settings["jobs"]
    folder = tempfile.mkdtemp(prefix="sonotrace-bench-scan-")
    try:
        library = os.path.join(folder, "library")
        fx.make_library(program, library)
        one = fx.make_recordings(library, os.path.join(folder, "one").encode(), 1,
                                 settings["seconds"])[0]
        audio = os.path.join(folder, "recordings")
        os.makedirs(audio)
        recordings = []
        for i in range(count):
            recordings.append(os.path.join(audio, "rec%04d.wav" % i))
            shutil.copyfile(one, recordings[-1])

        def straight(turn):
            # Each run's own directory with the patterns, as the program needs; made first.
            base = os.path.join(folder, "straight-%d" % turn)
            for i in range(count):
                shutil.copytree(os.path.join(library, "patterns"),
                                os.path.join(base, "d%d" % (i + 1), "patterns"))
            return timed(["parallel", "--will-cite", "--jobs", str(jobs), program,
                          "--dir=%s/d{#}" % base, "--input={}", "--headless",
                          "--report=%s/d{#}/report.jsonl" % base,
                          "--events=%s/d{#}/events.jsonl" % base, "/i", ":::"] + recordings)

        def scan(turn):
            return timed([fx.SCAN, "--program=" + program, "--library=" + library,
                          "--out=" + os.path.join(folder, "scan-%d" % turn),
                          "--jobs=%d" % jobs, audio, "--", "/i"])

        alone_cpu = 0.0
        for recording in recordings[:20]:
            work = os.path.join(folder, "alone")
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(os.path.join(library, "patterns"), os.path.join(work, "patterns"))
            alone_cpu += timed([program, "--dir=" + work, "--input=" + recording, "--headless",
                                "--report=" + os.path.join(work, "report.jsonl"),
                                "--events=" + os.path.join(work, "events.jsonl"), "/i"])[1]
        alone_cpu /= 20
        print("%d recordings of %d s, %d jobs; the program alone: %.1f ms of processor a run"
              % (count, settings["seconds"], jobs, 1000 * alone_cpu))
        # The scan's own share, without the program's contention for caches and memory: a
        # stand-in program that only writes a log line and a closing end record, run by the
        # scan and alone.
        stand_in = os.path.join(folder, "stand-in")
        with open(stand_in, "w") as f:
            f.write('#!/bin/sh\nfor a; do case "$a" in --dir=*) d="${a#--dir=}";; '
                    '--report=*) r="${a#--report=}";; esac; done\n'
                    'echo "Start at" >"$d/listing.lst"\n'
                    'echo \'{"type":"end","exit_code":0,"ending":"exit","message":"",'
                    '"lost_samples":0}\' >"$r"\n')
        os.chmod(stand_in, 0o755)
        alone = sum(timed([stand_in, "--dir=" + folder, "--report=" + os.path.join(
            folder, "r.jsonl")])[1] for _ in range(50)) / 50
        wall, cpu = timed([fx.SCAN, "--program=" + stand_in, "--library=" + library,
                           "--out=" + os.path.join(folder, "scan-stand-in"), "--jobs=%d" % jobs,
                           audio])
        print("the scan's own processor time a recording (stand-in program): %.1f ms; "
              "the whole scan of %d took %.2f s" % (1000 * (cpu / count - alone), count, wall))
        for turn in range(settings["turns"]):
            p_wall, p_cpu = straight(turn)
            s_wall, s_cpu = scan(turn)
            print("turn %d: GNU parallel straight %.2f s, scan %.2f s: ratio %.2f; beyond the "
                  "program, a recording: GNU parallel %.1f ms, scan %.1f ms of processor" % (
                      turn + 1, p_wall, s_wall, p_wall / s_wall,
                      1000 * (p_cpu / count - alone_cpu), 1000 * (s_cpu / count - alone_cpu)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
