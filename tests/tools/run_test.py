"""tools/run.sh with arguments: the program's standard output is the program's alone.

run.sh runs the set-up and the build before the program; what they print (ninja's "no work
to do", set-up notes, compiler output) must go to standard error, so that
`tools/run.sh --list-patterns > list.txt` or a pipe into another program gets only what the
program printed. The script runs here in a copy of its folder with a stub set-up, a stub
cmake that prints what ninja prints, and the built program in the place the script runs it.
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def write_script(path, text):
    with open(path, "w") as f:
        f.write("#!/usr/bin/env bash\n" + text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    program = os.path.abspath(parser.parse_args().program)
    with tempfile.TemporaryDirectory(prefix="sonotrace-run-%d-" % os.getpid()) as root:
        os.makedirs(os.path.join(root, "tools"))
        os.makedirs(os.path.join(root, "build", "release"))
        os.makedirs(os.path.join(root, "stubs"))
        shutil.copy(os.path.join(SOURCE, "tools", "run.sh"), os.path.join(root, "tools"))
        write_script(os.path.join(root, "tools", "setup.sh"), 'echo "setup: installing nothing"\n')
        write_script(os.path.join(root, "stubs", "cmake"),
                     'echo "[0/2] Re-checking globbed directories..."\n'
                     'echo "ninja: no work to do."\n')
        os.symlink(program, os.path.join(root, "build", "release", "sonotrace"))
        env = dict(os.environ, PATH=os.path.join(root, "stubs") + os.pathsep + os.environ["PATH"])
        expected = subprocess.run([program, "--version"], capture_output=True, text=True).stdout
        for failing_build in (False, True):
            if failing_build:
                write_script(os.path.join(root, "stubs", "cmake"),
                             'if [ "$1" = --build ]; then echo "error: it broke"; exit 1; fi\n')
            run = subprocess.run([os.path.join(root, "tools", "run.sh"), "--version"],
                                 capture_output=True, text=True, env=env, cwd=root)
            if failing_build:
                # A failed build runs nothing and says why, on standard error.
                if run.returncode == 0 or run.stdout or "it broke" not in run.stderr:
                    print("a failed build: exit %d, stdout %r, stderr %r"
                          % (run.returncode, run.stdout, run.stderr))
                    return 1
            elif run.returncode != 0 or run.stdout != expected:
                print("stdout %r, expected %r; stderr %r" % (run.stdout, expected, run.stderr))
                return 1
    print("run.sh: the program's output alone on standard output")
    return 0


if __name__ == "__main__":
    sys.exit(main())
