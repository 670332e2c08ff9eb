"""The scan's own job runner on this machine: threads in the scan's process, at most N
programs at once, so a recording costs one program start and no interpreter start.

The programs are the scan's children in its process group (a Ctrl-C reaches them) and die
with the thread that started them (parent-death signal), so a scan killed outright leaves
nothing running. SIGTERM or SIGINT stops them all and writes no result for the runs cut
short.
"""
import signal
import sys
import threading

from names import shown


def run_all(worker, tasks, jobs):
    """Runs the tasks, (recording, function of no arguments) each, on `jobs` threads;
    returns (signal number that stopped the scan or None, {recording: why it has no result}
    for runs that could not write theirs)."""
    queue = list(reversed(tasks))
    guard = threading.Lock()
    unwritten = {}
    stopped = []

    def next_recording():
        with guard:
            return queue.pop() if queue and not worker.stopping.is_set() else None

    def loop():
        while True:
            task = next_recording()
            if task is None:
                return
            recording, run = task
            try:
                run()
            except OSError as error:
                # A full disk, a folder that vanished: this recording stays to do, the rest
                # go on (they may fit).
                why = "its result could not be written: %s" % (error.strerror or error)
                with guard:
                    unwritten[recording] = why
                print("sonotrace-scan: %s: %s" % (shown(recording), why), file=sys.stderr)

    def stop(signum, frame):
        stopped.append(signum)
        worker.stop()

    previous = {s: signal.signal(s, stop) for s in (signal.SIGTERM, signal.SIGINT)}
    try:
        # Twice as many threads as programs: while one thread writes a finished run's
        # result, another's program already runs in its place.
        worker.slots = threading.Semaphore(jobs)
        threads = [threading.Thread(target=loop, daemon=True)
                   for _ in range(min(2 * jobs, len(tasks)))]
        for thread in threads:
            thread.start()
        for thread in threads:
            while thread.is_alive():
                thread.join(0.2)
    finally:
        for s, handler in previous.items():
            signal.signal(s, handler)
    return (stopped[0] if stopped else None), unwritten
