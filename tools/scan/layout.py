"""Where a scan keeps its files in the output folder.

    OUT/scan.json          what the scan compares: library, program, comparison options
    OUT/jobs.list          the recordings' absolute paths, NUL-separated, in report order
    OUT/runs/NAME/         one recording's results (NAME from names.run_folder_name):
        result.json        written last and atomically: its presence means "complete"
        report.jsonl       the program's own --report lines
        events.jsonl       the program's own --events lines
        listing.lst, checks/   the program's log and check files
        stdout.txt, stderr.txt the program's final screen and its error line
        patterns/          the library's patterns, copied for the run's time only
        pieces/K-FROM-TO/  with --split: each piece's own run, as above (likeness.csv too)
        attempt1-stderr.txt    a failed first attempt's error output, kept when retried
    OUT/.work/             where scans before this one kept their runs' program directories;
                           removed (each run now works in its own OUT/runs/NAME)
    OUT/.lock              held by the scan while it works; holds its TOKEN
    OUT/.workers           held (shared) by every process that runs recordings
    OUT/report.jsonl       the merged report
"""
import json
import os
import threading

from names import run_folder_name


def scan_file(out):
    return os.path.join(out, "scan.json")


def jobs_file(out):
    return os.path.join(out, "jobs.list")


def run_dir(out, recording):
    return os.path.join(out, "runs", run_folder_name(recording))


def result_file(out, recording):
    return os.path.join(run_dir(out, recording), "result.json")


def work_root(out):
    return os.path.join(out, ".work")


def lock_file(out):
    return os.path.join(out, ".lock")


def workers_file(out):
    return os.path.join(out, ".workers")


def write_atomically(path, data):
    """Writes bytes so that a reader (or a resumed scan) sees all of them or nothing."""
    temporary = "%s.tmp-%d-%d" % (path, os.getpid(), threading.get_ident())
    try:
        with open(temporary, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        # A full disk leaves no half-written temporary behind.
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


def write_json(path, value):
    write_atomically(path, (json.dumps(value, ensure_ascii=False, indent=1) + "\n").encode())


def read_jobs(out):
    with open(jobs_file(out), "rb") as f:
        return [os.fsdecode(p) for p in f.read().split(b"\0") if p]


def write_jobs(out, recordings):
    write_atomically(jobs_file(out), b"".join(os.fsencode(r) + b"\0" for r in recordings))


def read_result(out, recording):
    """The run's result, or None when the recording has no complete result yet."""
    try:
        with open(result_file(out, recording), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, UnicodeDecodeError, json.JSONDecodeError):
        return None
