"""What the scan tests share: a demo library, generated recordings, and the reference
result of running the program on each recording by itself, one after the other."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCAN = os.path.join(SOURCE, "tools", "sonotrace-scan")
SOUNDS = ["chirp", "buzz", "hiss", "warble", "rumble"]
SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests


def program_from_arguments():
    """The program under test: --program=PATH (ctest gives the preset's build)."""
    for arg in sys.argv[1:]:
        if arg.startswith("--program="):
            sys.argv.remove(arg)
            return os.path.realpath(arg.split("=", 1)[1])
    return os.path.join(SOURCE, "build", "release", "sonotrace")


def need(*commands):
    missing = [c for c in commands if shutil.which(c) is None]
    if missing:
        print("skipped: %s not installed (tools/setup.sh installs it)" % ", ".join(missing))
        sys.exit(SKIP)


def shown(path):
    return os.fsencode(path).decode("utf-8", "replace")


def make_library(program, folder):
    subprocess.run([os.path.join(SOURCE, "tools", "make_demo.sh"), folder], check=True)
    for number, name in enumerate(SOUNDS, 1):
        subprocess.run([program, "--dir=" + folder, "--import-pattern=%d" % number,
                        "--from=" + os.path.join(folder, "sounds", name + ".wav"),
                        "--remark=" + name], check=True, stdout=subprocess.DEVNULL)


def recording_names(count):
    """File names as bytes: plain ones, one with spaces, one that is not UTF-8, some in a
    subfolder (so a folder argument is searched recursively)."""
    names = []
    for i in range(count):
        name = b"rec%02d.wav" % i
        if i == 3:
            name = b"rec 03 with spaces.wav"
        if i == 5:
            name = b"rec05-\xff\xfe.wav"
        if i % 4 == 1:
            name = b"more/" + name
        names.append(name)
    return names


def make_recordings(library, folder, count, seconds):
    """count recordings of quiet noise, each with two of the library's sounds at places of
    its own; returns their absolute paths (bytes)."""
    sounds = os.path.join(library, "sounds").encode()
    os.makedirs(os.path.join(folder, b"more"), exist_ok=True)
    noise = os.path.join(folder, b"noise.wav")
    sox = ["sox", "-R", "-q"]
    subprocess.run(sox + ["-n", "-r", "44100", "-c", "1", "-b", "16", noise, "synth",
                          str(seconds), "pinknoise", "gain", "-30"], check=True)
    paths = []
    for i, name in enumerate(recording_names(count)):
        parts = [noise]
        for k, (sound, at) in enumerate([(i % 5, 1 + i % 7), ((i + 2) % 5, seconds - 5 - i % 3)]):
            part = os.path.join(folder, b"part%d.wav" % k)
            subprocess.run(sox + [os.path.join(sounds, SOUNDS[sound].encode() + b".wav"), part,
                                  "pad", str(at), str(seconds - at - 3)], check=True)
            parts.append(part)
        path = os.path.join(folder, name)
        mix = sox + ["-m"]
        for p in parts:
            mix += ["-v", "1", p]
        subprocess.run(mix + [path], check=True)
        paths.append(os.path.abspath(path))
    for leftover in (b"part0.wav", b"part1.wav"):
        os.unlink(os.path.join(folder, leftover))
    os.rename(noise, os.path.join(folder, b"noise.txt"))  # not a recording: a folder skips it
    return paths


def sequential_reference(program, library, recordings, options):
    """Each recording run by itself in its own copy of the library: recording -> list of
    (position_samples, pattern, slot, likeness)."""
    reference = {}
    for recording in recordings:
        with tempfile.TemporaryDirectory() as work:
            shutil.copytree(os.path.join(library, "patterns"), os.path.join(work, "patterns"))
            report = os.path.join(work, "report.jsonl")
            subprocess.run([program.encode(), b"--dir=" + work.encode(), b"--input=" + recording,
                            b"--headless", b"--report=" + report.encode()] + options,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
            with open(report) as f:
                records = [json.loads(line) for line in f if line.strip()]
            reference[shown(recording)] = [_key(r) for r in records
                                           if r.get("type", "coincidence") == "coincidence"]
    return reference


def _key(record):
    return (record["position_samples"], record["pattern"], record["slot"], record["likeness"])


def read_report(path):
    """The merged report as (coincidences by recording, closing records by recording)."""
    found, ends = {}, {}
    with open(path, encoding="utf-8") as f:  # must be valid UTF-8 throughout
        for line in f:
            record = json.loads(line)
            if record["type"] == "coincidence":
                found.setdefault(record["recording"], []).append(_key(record))
            else:
                assert record["type"] == "end", record
                assert record["recording"] not in ends, record
                ends[record["recording"]] = record
    return found, ends
