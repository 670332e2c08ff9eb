"""--split: one long recording as pieces run in parallel, merged into the report one run of
the whole recording gives (coincidences, events, positions).

What a comparison step's outcome depends on, and so how far before its own stretch a piece
must start (its lead) and how far after it must go on (its tail):
- The program's start-up takes no input: a file's first sample is the first the card
  records once the comparison starts it, so a piece's first step ends at its sample 255
  and its steps fall on the whole run's, shifted by the piece's start.
- The resampler to the card's rate: a short filter; its output is the whole run's once it
  has seen a fraction of a second of the piece (RESAMPLER_S, with room). Cuts fall on whole
  seconds, where input and card samples meet exactly and card blocks (256 samples, 24 a
  second) begin, so a piece's blocks are the whole run's.
- The smoothing and the slope bits: four samples and one.
- Likeness: the last 3 s of slope bits (WINDOW_S).
- A coincidence: a Likeness at or above the threshold whose step before was below it; the
  Slot's state after a step is just "at or above", so one step before the stretch suffices.
- An event: a peak with no higher Likeness within the event window W on either side, its
  extent bounded by the previous event's end, which lies within 2 W before it; that
  previous event is decided by the steps within W of its own peak. So an event needs the
  steps from 3 W before its peak to W after it (and the resampler's look-ahead after that).
The lead is therefore RESAMPLER_S + WINDOW_S + 3 W plus a second of room, the tail W +
RESAMPLER_S plus a second. The merge does not take this on trust: where two pieces overlap,
their Likeness rows over every step either one's kept results depend on must be equal, or
the recording is run again whole (saying so).

Pieces are cut exactly (integer PCM or FLAC, in the recording's own format): recordings in
other encodings (a lossy decoder's output could differ at a cut) and runs under /a (a piece would stop at a pattern
its neighbour owns) are run whole.
"""
import json
import math
import os
import subprocess

import layout
from names import run_folder_name, shown
from worker import read_report

CARD_RATE_HZ = 6144
BLOCK_SAMPLES = 256
RESAMPLER_S = 1
WINDOW_S = 3
EVENT_WINDOW_S = 2  # the program's default --event-window
LEAD_S = RESAMPLER_S + WINDOW_S + 3 * EVENT_WINDOW_S + 1
TAIL_S = EVENT_WINDOW_S + RESAMPLER_S + 1
EXACT_ENCODINGS = ("Signed Integer PCM", "Unsigned Integer PCM", "FLAC")
# A piece is written in its recording's own format (sox takes it from the suffix), so the
# program decodes it as it decodes the whole recording.
EXACT_SUFFIXES = (".wav", ".flac", ".aif", ".aiff", ".au", ".snd")


def _suffix(path):
    return os.path.splitext(os.fsdecode(path))[1].lower()


def _soxi(option, path):
    done = subprocess.run(["soxi", option, os.fsencode(path)], capture_output=True, text=True)
    if done.returncode != 0:
        return None
    return done.stdout.strip()


def plan(recording, minutes, options):
    """The pieces of a recording as dicts (index, owned card-sample range [first, end),
    input seconds from and to), or (None, why) when it runs whole."""
    if any("/a" in option.lower() for option in options):
        return None, "auto-exit (/a) runs every recording whole"
    rate, frames, encoding = (_soxi(o, recording) for o in ("-r", "-s", "-e"))
    if rate is None or frames is None or not rate.isdigit() or not frames.isdigit():
        return None, "its length cannot be read"
    if encoding not in EXACT_ENCODINGS or _suffix(recording) not in EXACT_SUFFIXES:
        return None, "its format (%s, %s) cannot be cut exactly" % (
            _suffix(recording) or "no suffix", encoding)
    seconds = int(frames) / int(rate)
    stretch = max(1, int(round(minutes * 60)))
    count = math.ceil(seconds / stretch)
    if count < 2:
        return None, ""
    pieces = []
    for k in range(count):
        first_s, end_s = k * stretch, (k + 1) * stretch
        pieces.append({"index": k, "rate": int(rate),
                       "first": first_s * CARD_RATE_HZ,
                       "end": end_s * CARD_RATE_HZ if k < count - 1 else None,
                       "from_s": max(0, first_s - LEAD_S),
                       "to_s": end_s + TAIL_S if k < count - 1 else None})
    return pieces, ""


def piece_dir(out, recording, piece):
    return os.path.join(layout.run_dir(out, recording), "pieces", "%03d-%d-%s" % (
        piece["index"], piece["from_s"], piece["to_s"] if piece["to_s"] is not None else "end"))


def run_piece(worker, recording, piece):
    """Runs one piece unless it has a complete result (same cut): returns its result."""
    destination = piece_dir(worker.out, recording, piece)
    try:
        with open(os.path.join(destination, "result.json"), encoding="utf-8") as f:
            earlier = json.load(f)
        _, problem = read_report(os.path.join(destination, "report.jsonl"))
        if earlier.get("status") == "complete" and not problem and \
                os.path.isfile(os.path.join(destination, "likeness.csv")):
            return earlier
    except (OSError, ValueError):
        pass
    cut = b"piece" + os.fsencode(_suffix(recording))

    def prepare(work):
        rate = piece["rate"]
        trim = ["trim", "%ds" % (piece["from_s"] * rate)]
        if piece["to_s"] is not None:
            trim.append("=%ds" % (piece["to_s"] * rate))
        bits = _soxi("-b", recording) or "16"
        done = subprocess.run(["sox", "-D", "-V1", os.fsencode(recording), "-b", bits,
                               os.path.join(os.fsencode(work), cut)] + trim,
                              capture_output=True)
        if done.returncode != 0:
            raise OSError(0, "sox could not cut the piece: " +
                          done.stderr.decode("utf-8", "replace").strip())
        return [os.fsdecode(cut)]

    def command(work):
        return worker.program_command(
            os.path.join(work, os.fsdecode(cut)), work,
            extra=["--likeness=" + os.path.join(work, "likeness.csv")])

    return worker.run_into(destination, shown(recording), command, prepare)


def _records(path):
    with open(path, "rb") as f:
        return [json.loads(line) for line in f if line.strip()]


def _seconds(position):
    # As the program rounds: to the millisecond, halves away from zero.
    return math.floor(position * 1000.0 / CARD_RATE_HZ + 0.5) / 1000.0


def _likeness_rows(path, offset):
    rows = {}
    with open(path, encoding="utf-8") as f:
        next(f, None)
        for line in f:
            fields = line.strip().split(",")
            rows[int(fields[1]) + offset] = fields[2:]
    return rows


def _dump(record):
    return json.dumps(record, ensure_ascii=False, separators=(",", ":")) + "\n"


def assemble(out, recording, pieces, results):
    """Writes the recording's report.jsonl, events.jsonl and result.json from its complete
    pieces, after checking their overlaps; returns the result."""
    destination = layout.run_dir(out, recording)
    folders = [piece_dir(out, recording, p) for p in pieces]
    result = {"recording": shown(recording), "run": "runs/" + run_folder_name(recording),
              "attempts": max(r.get("attempts", 1) for r in results),
              "host": results[-1].get("host"), "started": min(r["started"] for r in results),
              "finished": max(r["finished"] for r in results), "exit_code": 0, "signal": None,
              "pieces": len(pieces)}
    failed = [(p, r) for p, r in zip(pieces, results) if r.get("status") != "complete"]
    if failed:
        piece, bad = failed[0]
        result.update(status="failed", ending=bad.get("ending"),
                      message="piece %d of %d (from %d s): %s" % (
                          piece["index"] + 1, len(pieces), piece["from_s"], bad.get("message")))
        layout.write_json(layout.result_file(out, recording), result)
        return result
    # Every step the kept results of either side of a cut depend on, from both pieces.
    window = EVENT_WINDOW_S * CARD_RATE_HZ
    mismatch = None
    for k in range(1, len(pieces)):
        cut = pieces[k]["first"]
        before = _likeness_rows(os.path.join(folders[k - 1], "likeness.csv"),
                                pieces[k - 1]["from_s"] * CARD_RATE_HZ)
        after = _likeness_rows(os.path.join(folders[k], "likeness.csv"),
                               pieces[k]["from_s"] * CARD_RATE_HZ)
        lowest = cut - 3 * window - BLOCK_SAMPLES
        highest = cut + window + BLOCK_SAMPLES
        span = [p for p in before if lowest <= p <= highest]
        if not span or any(after.get(p) != before[p] for p in span) or \
                set(p for p in after if lowest <= p <= highest) != set(span):
            mismatch = "the pieces disagree at the cut at %d s" % (cut // CARD_RATE_HZ)
            break
    if mismatch:
        result.update(status="failed", ending="split-mismatch",
                      message=mismatch)
        layout.write_json(layout.result_file(out, recording), result)
        return result
    coincidences, events, lost = [], [], 0
    for piece, folder in zip(pieces, folders):
        offset = piece["from_s"] * CARD_RATE_HZ
        last = piece["end"] if piece["end"] is not None else math.inf
        records = _records(os.path.join(folder, "report.jsonl"))
        lost += records[-1].get("lost_samples", 0)
        end_record = records[-1]
        for record in records[:-1]:
            position = record["position_samples"] + offset
            if piece["first"] <= position < last:
                record["position_samples"] = position
                record["position_seconds"] = _seconds(position)
                coincidences.append(_dump(record))
        path = os.path.join(folder, "events.jsonl")
        for record in _records(path) if os.path.exists(path) else []:
            peak = record["peak_samples"] + offset
            if piece["first"] <= peak < last:
                for field in ("start_samples", "peak_samples", "end_samples"):
                    record[field] += offset
                record["peak_seconds"] = _seconds(peak)
                events.append(_dump(record))
    end_record["lost_samples"] = lost
    layout.write_atomically(os.path.join(destination, "report.jsonl"),
                            "".join(coincidences + [_dump(end_record)]).encode("utf-8"))
    layout.write_atomically(os.path.join(destination, "events.jsonl"),
                            "".join(events).encode("utf-8"))
    result.update(status="complete", ending=end_record.get("ending"),
                  message=end_record.get("message", ""), end=end_record)
    layout.write_json(layout.result_file(out, recording), result)
    return result
