#!/usr/bin/env python3
"""tools/check_layers.py on planted faults: a copy of src/ and docs/ARCHITECTURE.md in a
temporary folder, changed one way per case, must fail with a line naming the fault; the
unchanged copy passes.

    layers_test.py [unittest options]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(SOURCE, "tools", "check_layers.py")


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="sonotrace-layers-test-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        shutil.copytree(os.path.join(SOURCE, "src"), os.path.join(self.root, "src"))
        os.makedirs(os.path.join(self.root, "docs"))
        shutil.copy(os.path.join(SOURCE, "docs", "ARCHITECTURE.md"), os.path.join(self.root, "docs"))

    def check(self):
        done = subprocess.run([sys.executable, SCRIPT, self.root], capture_output=True, text=True)
        return done.returncode, done.stdout

    def write(self, relative, text, mode="w"):
        with open(os.path.join(self.root, relative), mode) as f:
            f.write(text)

    def edit(self, relative, old, new):
        path = os.path.join(self.root, relative)
        with open(path) as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w") as f:
            f.write(text.replace(old, new, 1))

    def test_the_tree_as_it_is_passes(self):
        self.assertEqual(self.check(), (0, ""))

    def test_planted_faults_fail_with_their_line(self):
        cases = {
            # A file whose stem appears in the README's prose, but never its exact name.
            "unnamed file": (lambda: self.write("src/engine/step.cpp", "// scratch\n"),
                             "src/engine/step.cpp: not named in src/engine/README.md"),
            "include against the table": (
                lambda: self.write("src/engine/likeness.cpp", '#include "ui/text.h"\n', "a"),
                "src/engine/likeness.cpp: includes ui/, which engine/ may not use"),
            "include upwards": (
                lambda: self.write("src/library/pattern_file.cpp", '#include "screens/phase.h"\n', "a"),
                "src/library/pattern_file.cpp: includes screens/, which library/ may not use"),
            "table here and in the doc differ": (
                lambda: self.edit("docs/ARCHITECTURE.md", "| `audio` | `program` `engine` |",
                                  "| `audio` | `program` `engine` `ui` |"),
                "docs/ARCHITECTURE.md: the row of audio"),
            "a new folder without a row": (
                lambda: (os.makedirs(os.path.join(self.root, "src", "extra")),
                         self.write("src/extra/README.md", "`thing.cpp`\n"),
                         self.write("src/extra/thing.cpp", "\n")),
                "src/extra/thing.cpp: folder extra/ has no row in the layer table"),
        }
        for name, (plant, expected) in cases.items():
            with self.subTest(case=name):
                self.setUp()
                plant()
                code, output = self.check()
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)

    def test_an_edge_no_include_uses_fails(self):
        # Take away engine's only includes of library/: the table's edge is then unused.
        for name in ("pattern_image.h", "pattern_image_file.cpp"):
            path = os.path.join(self.root, "src", "engine", name)
            with open(path) as f:
                lines = [l for l in f if '#include "library/' not in l]
            with open(path, "w") as f:
                f.writelines(lines)
        code, output = self.check()
        self.assertEqual(code, 1)
        self.assertIn("the edge engine -> library is used by no include", output)


if __name__ == "__main__":
    unittest.main()
