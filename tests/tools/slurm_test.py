#!/usr/bin/env python3
"""The archive scan as a Slurm job array (tools/scan/slurm) on a one-node cluster that the
test starts on this machine: a 4-task array and its dependent merge give the report of the
GNU parallel scan, byte for byte.

    slurm_test.py [--program=PATH] [unittest options]
"""
import os
import shutil
import subprocess
import tempfile
import unittest

import local_slurm
import scan_fixture as fx

PROGRAM = fx.program_from_arguments()
OPTIONS = [b"/i", b"/c"]


class SlurmScanTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.mkdtemp(prefix="sonotrace-slurm-test-")
        self.addCleanup(shutil.rmtree, self.temp, ignore_errors=True)

    def test_a_four_task_array_gives_the_report_of_the_parallel_scan(self):
        library = os.path.join(self.temp, "library")
        fx.make_library(PROGRAM, library)
        folder = os.path.join(self.temp, "recordings").encode()
        recordings = fx.make_recordings(library, folder, 20, seconds=20)
        scan = [fx.SCAN, "--program=" + PROGRAM, "--library=" + library]
        on_cores = os.path.join(self.temp, "parallel")
        done = subprocess.run(scan + ["--out=" + on_cores, folder, "--"] + OPTIONS,
                              capture_output=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with local_slurm.LocalSlurm(os.path.join(self.temp, "cluster")) as cluster:
            out = os.path.join(self.temp, "slurm")
            done = subprocess.run(scan + ["--out=" + out, "--slurm=4", "--wait", folder, "--"]
                                  + OPTIONS, capture_output=True, env=cluster.environment,
                                  timeout=600)
            self.assertEqual(done.returncode, 0, done.stderr + cluster.logs().encode())
        self.assertIn(b"(4 tasks)", done.stdout)
        tasks = [n for n in os.listdir(out) if n.startswith("slurm-sonotrace-scan-")]
        self.assertEqual(len(tasks), 4, tasks)
        with open(os.path.join(on_cores, "report.jsonl"), "rb") as a, \
                open(os.path.join(out, "report.jsonl"), "rb") as b:
            expected, got = a.read(), b.read()
        self.assertEqual(got, expected)
        _, ends = fx.read_report(os.path.join(out, "report.jsonl"))
        self.assertEqual(len(ends), len(recordings))
        self.assertEqual({e["status"] for e in ends.values()}, {"complete"})


if __name__ == "__main__":
    fx.need("sox", "parallel")
    reason = local_slurm.why_not_here()
    if reason:
        print("skipped: " + reason)
        raise SystemExit(fx.SKIP)
    unittest.main()
