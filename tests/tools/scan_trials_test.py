#!/usr/bin/env python3
"""The scan's kill-and-resume and full-disk trials (tools/scan_trials.py), short: a scan
killed outright mid-way on its own threads and through GNU parallel, then resumed at once,
and a scan into a full tmpfs that is then grown, each ending with the program's own
coincidences for every recording, with exit 1 and the recordings named until then.

    scan_trials_test.py [--program=PATH] [unittest options]
"""
import os
import shutil
import sys
import tempfile
import unittest

import scan_fixture as fx

sys.path.insert(0, os.path.join(fx.SOURCE, "tools"))
import scan_trials  # noqa: E402

PROGRAM = fx.program_from_arguments()


class ScanTrialsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="sonotrace-scan-trials-test-")
        cls.addClassCleanup(shutil.rmtree, cls.temp, ignore_errors=True)
        cls.trials = scan_trials.Trials(PROGRAM, cls.temp, recordings=12, seconds=20)

    def test_a_scan_killed_outright_and_resumed_at_once_gives_the_whole_report(self):
        for runner in scan_trials.RUNNERS:
            for fraction in (0.3, 0.7):
                with self.subTest(runner=runner, fraction=fraction):
                    out = os.path.join(self.temp, "kill-%s-%g" % (runner, fraction))
                    self.assertEqual(self.trials.kill_and_resume(out, runner, fraction), "")

    def test_a_scan_into_a_full_disk_is_completed_once_there_is_room(self):
        problem = self.trials.full_disk()
        if problem is None:
            self.skipTest("no tmpfs could be mounted (needs root)")
        self.assertEqual(problem, "")


if __name__ == "__main__":
    fx.need("sox", "soxi", "parallel")
    unittest.main()
