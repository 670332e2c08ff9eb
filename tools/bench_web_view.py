#!/usr/bin/env python3
"""What the web view costs a scan: the same headless scan (MINUTES of input, the twelve
benchmark patterns, as fast as the processor allows) without --http, with --http and no
client, with --http and a client that behaves as the page does (the event stream, a frame and the
status four times a second), and with one that asks for frames as fast as they come. The four kinds take turns, TURNS times,
so that the machine's load falls on all alike; prints each kind's median wall time and its
ratio to the scan without the view, and checks that the Likeness rows are the same.

    tools/bench_web_view.py [BINARY]        MINUTES=20 TURNS=5 by default
"""
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))


def client(port, stop, pause):
    """A page's traffic: the event stream, and a frame and the status every `pause` seconds
    (0: as fast as the server answers, a flood)."""
    stream = socket.create_connection(("127.0.0.1", port))
    stream.sendall(b"GET /events HTTP/1.1\r\n\r\n")
    stream.settimeout(0.01)
    base = "http://127.0.0.1:%d" % port
    while not stop.is_set():
        try:
            urllib.request.urlopen(base + "/frame.png", timeout=5).read()
            urllib.request.urlopen(base + "/api/status", timeout=5).read()
        except OSError:
            pass
        try:
            stream.recv(65536)
        except OSError:
            pass
        stop.wait(pause)
    stream.close()


def scan(program, work, kind, turn):
    likeness = os.path.join(work, "%s-%d.csv" % (kind, turn))
    args = [program, "--dir=" + work, "--input=" + os.path.join(work, "input.wav"), "--headless",
            "--clock=2026-01-01T00:00:00", "--likeness=" + likeness]
    if kind != "plain":
        args.append("--http=127.0.0.1:0")
    start = time.monotonic()
    run = subprocess.Popen(args + ["/i"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    stop = threading.Event()
    worker = None
    if kind != "plain":
        line = run.stderr.readline().decode()
        port = int(re.search(r":(\d+)/$", line.strip()).group(1))
        if kind in ("page", "flood"):
            pause = 0.25 if kind == "page" else 0.0
            worker = threading.Thread(target=client, args=(port, stop, pause))
            worker.start()
    run.communicate()
    elapsed = time.monotonic() - start
    stop.set()
    if worker:
        worker.join()
    with open(likeness) as f:
        return elapsed, f.read()


def main():
    program = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else
                               os.path.join(SOURCE, "build", "release", "sonotrace"))
    minutes = int(os.environ.get("MINUTES", "20"))
    turns = int(os.environ.get("TURNS", "5"))
    work = tempfile.mkdtemp(prefix="sonotrace-bench-web-")
    try:
        subprocess.run([os.path.join(SOURCE, "tools", "make_bench_library.sh"), program, work],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sox", "-R", "-q", "-n", "-r", "6144", "-c", "1", "-b", "16",
                        os.path.join(work, "input.wav"), "synth", str(60 * minutes),
                        "pinknoise", "gain", "-20"], check=True)
        times = {"plain": [], "view": [], "page": [], "flood": []}
        rows = set()
        for turn in range(turns):
            for kind in times:
                elapsed, likeness = scan(program, work, kind, turn)
                times[kind].append(elapsed)
                rows.add(likeness)
        print("%d min of input, 12 patterns, %d turns" % (minutes, turns))
        for kind, label in [("plain", "without --http"), ("view", "--http, no client"),
                            ("page", "--http, an open page"),
                            ("flood", "--http, a flooding client")]:
            # Each turn's ratio to the plain scan of the same turn, then their median.
            ratio = statistics.median(t / p for t, p in zip(times[kind], times["plain"]))
            print("  %-26s median %.2f s  ratio %.3f" % (label, statistics.median(times[kind]),
                                                          ratio))
        print("  Likeness rows the same in every run: %s" % ("yes" if len(rows) == 1 else "NO"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
