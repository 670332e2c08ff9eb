#!/usr/bin/env python3
"""The install: `cmake --install` of a build into a throwaway prefix puts the program, the
tools, the unit, the manual pages and the completion where they belong; the manual and the
completion name every host option of the program's --help (they are made from it); the
installed unit names the prefix's paths and passes systemd-analyze verify; the installed
tools run from the prefix; --version names the version and the commit.

    install_test.py --build=DIR [unittest options]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="sonotrace-install-test-")
        cls.prefix = os.path.join(cls.temp, "opt", "sonotrace")
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)
        program = os.path.join(cls.prefix, "bin", "sonotrace")
        cls.help = subprocess.run([program, "--help"], capture_output=True, text=True,
                                  check=True).stdout
        cls.options = re.findall(r"^  (--[a-z0-9-]+)", cls.help, re.M)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.temp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_everything_is_where_the_hierarchy_puts_it(self):
        for relative in ["bin/sonotrace", "bin/sonotrace-scan", "bin/sonotrace-evaluate",
                         "libexec/sonotrace/sonotrace-stream", "libexec/sonotrace/scan/worker.py",
                         "lib/systemd/system/sonotrace@.service", "share/man/man1/sonotrace.1",
                         "share/man/man1/sonotrace-scan.1", "share/man/man1/sonotrace-evaluate.1",
                         "share/bash-completion/completions/sonotrace",
                         "share/doc/sonotrace/README.md"]:
            with self.subTest(path=relative):
                self.assertTrue(os.path.exists(self.path(relative)))
        for tool in ["sonotrace-scan", "sonotrace-evaluate"]:
            with self.subTest(tool=tool):
                done = subprocess.run([self.path("bin", tool), "--help"], capture_output=True,
                                      text=True, cwd=self.temp)
                self.assertEqual(done.returncode, 0, done.stderr)

    def test_the_manual_and_the_completion_name_every_option(self):
        self.assertGreater(len(self.options), 30)
        manual = subprocess.run(["man", "--warnings", "-P", "cat", "-l",
                                 self.path("share/man/man1/sonotrace.1")],
                                capture_output=True, text=True, env=dict(os.environ, MANWIDTH="200"))
        if manual.returncode != 0 and "not found" in manual.stderr:
            self.skipTest("man is not installed (tools/setup.sh installs man-db)")
        self.assertEqual(manual.stderr, "")
        with open(self.path("share/bash-completion/completions/sonotrace")) as f:
            completion = f.read()
        for option in self.options:
            with self.subTest(option=option):
                self.assertRegex(manual.stdout, r"(?m)^\s+" + re.escape(option) + r"\b")
                self.assertIn(option, completion)
        for dos in ["/i", "/pX,X,...", "/tXX", "/a"]:
            self.assertIn(dos, manual.stdout)

    def test_the_completion_offers_options_values_and_files(self):
        script = ("source %s; complete() { COMP_WORDS=(sonotrace \"$1\"); COMP_CWORD=1; "
                  "COMPREPLY=(); _sonotrace; echo \"${COMPREPLY[*]}\"; }; "
                  "complete --headl; complete --sb-irq=; cd %s; complete --input=sonotrace-scan.")
        done = subprocess.run(["bash", "-c", script % (
            self.path("share/bash-completion/completions/sonotrace"),
            self.path("share/man/man1"))], capture_output=True, text=True)
        self.assertEqual(done.stdout.splitlines(), ["--headless", "2 5 7 10 none",
                                                    "sonotrace-scan.1"], done.stderr)

    def test_the_unit_names_the_prefix_and_passes_verify(self):
        with open(self.path("lib/systemd/system/sonotrace@.service")) as f:
            unit = f.read()
        self.assertIn("SONOTRACE_PROGRAM=%s" % self.path("bin", "sonotrace"), unit)
        self.assertIn("ExecStart=%s " % self.path("libexec/sonotrace/sonotrace-stream"), unit)
        self.assertNotIn("/usr/local", unit)
        if shutil.which("systemd-analyze") is None:
            self.skipTest("systemd-analyze not installed (tools/setup.sh installs systemd)")
        done = subprocess.run(["systemd-analyze", "verify", "--man=no",
                               self.path("lib/systemd/system/sonotrace@.service")],
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stderr), (0, ""))

    def test_version_names_the_version_and_the_commit(self):
        done = subprocess.run([self.path("bin", "sonotrace"), "--version"], capture_output=True,
                              text=True, check=True)
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(sonotrace VERSION ([0-9.]+)", f.read()).group(1)
        match = re.fullmatch(r"sonotrace (\S+) \(commit (\S+)\)\n", done.stdout)
        self.assertIsNotNone(match, done.stdout)
        self.assertEqual(match.group(1), version)
        # A commit of this checkout (the build may be older than a commit made since).
        if os.path.isdir(os.path.join(SOURCE, ".git")):
            commit = match.group(2).removesuffix("-modified")
            known = subprocess.run(["git", "-C", SOURCE, "cat-file", "-e", commit + "^{commit}"],
                                   capture_output=True, text=True)
            self.assertEqual(known.returncode, 0, "not a commit of this checkout: " + commit)


if __name__ == "__main__":
    for argument in list(sys.argv[1:]):
        if argument.startswith("--build="):
            BUILD = argument.split("=", 1)[1]
            sys.argv.remove(argument)
    if BUILD is None:
        sys.exit("install_test.py: --build=DIR is required")
    unittest.main()
