#!/usr/bin/python3
"""Makes an evaluation set from real recorded sounds for tools/sonotrace-evaluate: twelve
patterns cut from the sounds of Debian's sound packages (a phone's ring, a busy tone, jingles,
notifications, spoken prompts, a short word, a bell, clicks like a clock's ticks, high-pitched
tones, an error buzz), each taken as a user would record it (three seconds with the room's
floor around the sound), and recordings with copies of them under labelled conditions: rooms
small to large, a small microphone's band, recording levels, signal-to-noise ratios in pink,
brown and babble noise, speeds 0.97 to 1.03, short sounds in long quiet stretches and high
pitches on low-frequency noise, among other sounds of the same packages that are not copies.
Everything is computed from fixed seeds, so the same packages give the same files.

    tools/make_real_evaluation_set.py --program=build/release/sonotrace --out=build/real_evaluation
    tools/make_real_evaluation_set.py --tiny ...   # two short recordings, for the tests

Writes OUT/lib (the program's directory with patterns 1..12), OUT/sources (the patterns as
recorded), OUT/recordings/*.wav, OUT/background/*.wav (no pattern) and OUT/truth.csv
(recording,pattern,start_s,condition). Each recording holds the copies of one condition;
a condition is GROUP or GROUP:LEVEL (room:large, snr-babble:+5, speed:1.02), and
`reference` is the plain case every other one changes one thing of: a small room's floor of
pink noise, the copy 20 dB above it, level 0 dB, speed 1. Its packages are in tools/setup.sh.
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.dont_write_bytecode = True  # the helpers are imported from the source tree: leave it clean
from make_evaluation_set import PATTERN_SAMPLES, PATTERN_SECONDS, RATE, ROOM_NOISE  # noqa: E402
from make_evaluation_set import background, brown, read_wav, write_wav  # noqa: E402
from make_evaluation_set import prepare_folders  # noqa: E402

FREEDESKTOP = "/usr/share/sounds/freedesktop/stereo/"
YARU = "/usr/share/sounds/Yaru/stereo/"
OXYGEN = "/usr/share/sounds/"
PROMPTS = "/usr/share/asterisk/sounds/en_US_f_Allison/"
PACKAGES = {FREEDESKTOP: "sound-theme-freedesktop", YARU: "yaru-theme-sound",
            OXYGEN: "oxygen-sounds", PROMPTS: "asterisk-core-sounds-en-wav"}

# (number, remark, file, repeats every ... seconds or None, kinds). `short`: the sound fills
# little of its three seconds; `high`: most of its energy above 1 kHz.
PATTERNS = [
    (1, "Phone ring", FREEDESKTOP + "phone-incoming-call.oga", 1.5, ()),
    (2, "Busy tone", FREEDESKTOP + "phone-outgoing-busy.oga", None, ()),
    (3, "Jingle: desktop login", YARU + "desktop-login.oga", None, ()),
    (4, "Jingle: ringtone", OXYGEN + "Oxygen-Im-Phone-Ring.ogg", None, ()),
    (5, "Notification: new mail", OXYGEN + "Oxygen-Im-New-Mail.ogg", None, ()),
    (6, "Notification: complete", FREEDESKTOP + "complete.oga", None, ("high",)),
    (7, "Prompt: please try again", PROMPTS + "please-try-again.wav", None, ()),
    (8, "Word: goodbye", PROMPTS + "goodbye.wav", None, ("short",)),
    (9, "Bell", YARU + "bell.oga", None, ("short",)),
    (10, "Ticks: a click a second", FREEDESKTOP + "audio-volume-change.oga", 1.0, ("short",)),
    (11, "High tones: finished", OXYGEN + "Oxygen-K3B-Finish-Success.ogg", None,
     ("high", "short")),
    (12, "Error buzz", FREEDESKTOP + "suspend-error.oga", None, ("high",)),
]
# Sounds of the same kinds that are not copies: a ring-back tone beside the busy tone, the
# same word by the same voice in another prompt, other bells and notifications, another
# sentence, a two-tone signal.
DISTRACTORS = [
    FREEDESKTOP + "phone-outgoing-calling.oga",
    PROMPTS + "vm-goodbye.wav",
    PROMPTS + "please-try-call-later.wav",
    PROMPTS + "hello.wav",
    FREEDESKTOP + "bell.oga",
    YARU + "complete.oga",
    YARU + "trash-empty.oga",
    OXYGEN + "Oxygen-Im-Message-In.ogg",
    OXYGEN + "Oxygen-Sys-App-Positive.ogg",
    PROMPTS + "descending-2tone.wav",
]
# The voices of the babble: prompts used nowhere else in the set.
BABBLE = [PROMPTS + name + ".wav" for name in (
    "conf-getpin", "conf-onlyperson", "vm-intro", "vm-instructions", "dir-welcome",
    "queue-periodic-announce", "demo-congrats", "privacy-prompt", "conf-placeintoconf",
    "something-terribly-wrong", "tt-weasels", "tt-monkeysintro")]

LEAD_S = 0.3  # where the sound begins in its pattern: the user starts recording first
PEAK = 0.5  # every source's peak before its conditions (room for the reverb's build-up)
NOISE_RMS = 0.03  # a recording's noise before its level
SEGMENT_S = 6.5  # one copy or look-alike per segment of a recording
ROOMS = {"small": ["20", "50", "20"], "medium": ["50", "50", "60"],
         "large": ["90", "40", "100", "100", "20"]}  # sox reverb's arguments
MICROPHONE_BAND = ["sinc", "500-2500"]  # a small microphone's band, by sox


def require(path):
    if not os.path.exists(path):
        folder = next(f for f in PACKAGES if path.startswith(f))
        sys.exit("make_real_evaluation_set: %s is missing: install the Debian package %s "
                 "(tools/setup.sh)" % (path, PACKAGES[folder]))


def sox(samples, effects, work):
    """Samples through sox's effects (-R: the same output every time)."""
    source = os.path.join(work, "effect_in.wav")
    result = os.path.join(work, "effect_out.wav")
    write_wav(source, samples)
    subprocess.run(["sox", "-R", "-q", source, result] + effects, check=True)
    return read_wav(result)


def load(path, work):
    """A packaged sound at the card's rate, mono, its peak at PEAK."""
    require(path)
    card = os.path.join(work, "source.wav")
    subprocess.run(["sox", "-R", "-q", path, "-r", str(RATE), "-c", "1", "-b", "16", card],
                   check=True)
    samples = read_wav(card)
    return samples / max(1e-9, np.max(np.abs(samples))) * PEAK


def repeat(samples, period_s, length_s):
    """The sound again every period (a ringing phone, a clock) for `length_s`."""
    out = np.zeros(int(round(length_s * RATE)))
    step = int(round(period_s * RATE))
    for start in range(0, len(out), step):
        n = min(len(samples), len(out) - start)
        out[start:start + n] += samples[:n]
    return out


def active_rms(samples):
    """The RMS over the stretch that holds the sound (its first to last sample above a
    tenth of its peak): a short sound's level, not diluted by the quiet around it."""
    loud = np.flatnonzero(np.abs(samples) > 0.1 * np.max(np.abs(samples)))
    part = samples[loud[0]:loud[-1] + 1]
    return float(np.sqrt(np.mean(part ** 2)))


def babble(rng, voices, count):
    """Several voices talking at once: prompts one after another with short pauses, four
    streams summed."""
    out = np.zeros(count)
    for _ in range(4):
        at = int(rng.uniform(0, RATE))
        while at < count:
            voice = voices[rng.integers(len(voices))]
            n = min(len(voice), count - at)
            out[at:at + n] += voice[:n]
            at += len(voice) + int(rng.uniform(0.1, 0.6) * RATE)
    return out / np.sqrt(np.mean(out ** 2))


def noise(kind, rng, count, voices):
    if kind == "brown":
        return brown(rng, count)
    if kind == "babble":
        return babble(rng, voices, count)
    return background(rng, count)


# Each condition: (label, noise, SNR dB, level dB, sox effects on the copy, which patterns).
def conditions():
    table = [("reference", "pink", 20.0, 0.0, [], "all")]
    for room, arguments in ROOMS.items():
        table.append(("room:" + room, "pink", 20.0, 0.0, ["pad", "0", "1.5", "reverb"] + arguments,
                      "all"))
    table.append(("microphone", "pink", 20.0, 0.0, MICROPHONE_BAND, "all"))
    for level in (-10.0, -20.0):
        table.append(("level:%+d" % level, "pink", 20.0, level, [], "all"))
    for kind in ("pink", "brown", "babble"):
        for snr in (20.0, 10.0, 5.0, 0.0):
            if not (kind == "pink" and snr == 20.0):  # the reference
                table.append(("snr-%s:%+d" % (kind, snr), kind, snr, 0.0, [], "all"))
    for speed in ("0.97", "0.98", "0.99", "1.01", "1.02", "1.03"):
        table.append(("speed:" + speed, "pink", 20.0, 0.0, ["speed", speed, "rate", str(RATE)],
                      "all"))
    # Short sounds alone in a quiet room, their copies far apart; high pitches over traffic.
    table.append(("short", "pink", 20.0, 0.0, [], "short"))
    table.append(("high-on-low", "brown", 5.0, 0.0, [], "high"))
    return table


class Set:
    def __init__(self, work):
        self.work = work
        self.rng = np.random.default_rng(2512)
        self.sounds = {}
        for number, _, path, period, _ in PATTERNS:
            sound = load(path, work)
            if period:
                sound = repeat(sound, period, PATTERN_SECONDS - LEAD_S)
            self.sounds[number] = sound[:int((PATTERN_SECONDS - LEAD_S) * RATE) + RATE]
        self.distractors = [load(path, work) for path in DISTRACTORS]
        self.voices = [load(path, work) for path in BABBLE]
        self.distractor_index = 0
        self.truth = []

    def pattern(self, number, rng):
        """Three seconds as recorded: the room's floor, the sound from LEAD_S on."""
        recorded = ROOM_NOISE * rng.standard_normal(PATTERN_SAMPLES)
        sound = self.sounds[number][:PATTERN_SAMPLES - int(LEAD_S * RATE)]
        begin = int(LEAD_S * RATE)
        recorded[begin:begin + len(sound)] += sound
        return recorded

    def recording(self, path, condition, numbers, copies_each, distractors, segment_s):
        label, kind, snr, level, effects, _ = condition
        name = os.path.basename(path)
        kinds = [n for n in numbers for _ in range(copies_each)] + [None] * distractors
        self.rng.shuffle(kinds)
        count = int(round((len(kinds) * segment_s + 2.0) * RATE))
        mix = noise(kind, self.rng, count, self.voices) * NOISE_RMS
        for segment, number in enumerate(kinds):
            if number is None:
                sound = self.distractors[self.distractor_index % len(self.distractors)]
                self.distractor_index += 1
            else:
                sound = self.sounds[number]
            heard = sox(sound, effects, self.work) if effects else sound
            at_s = 1.0 + segment * segment_s + LEAD_S + self.rng.uniform(0.0, segment_s - 4.5)
            at = int(round(at_s * RATE))
            scale = NOISE_RMS * 10 ** (snr / 20.0) / active_rms(sound)
            n = min(len(heard), count - at)
            mix[at:at + n] += heard[:n] * scale
            if number is not None:
                # Where the pattern's three seconds start; a faster copy's sound begins
                # sooner after that start, by the same factor as the rest of it.
                speed = float(effects[1]) if effects and effects[0] == "speed" else 1.0
                self.truth.append((name, number, round(at_s - LEAD_S / speed, 6), label))
        write_wav(path, mix * 10 ** (level / 20.0))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built sonotrace, for the import")
    parser.add_argument("--out", required=True, help="the set's folder (made if missing)")
    parser.add_argument("--tiny", action="store_true",
                        help="two recordings (the reference and speed 1.02) of three copies "
                        "each and one without patterns")
    args = parser.parse_args()

    lib, sources, recordings, quiet = prepare_folders(args.out)

    with tempfile.TemporaryDirectory() as work:
        made = Set(work)
        room = np.random.default_rng(4)
        for number, remark, _, _, _ in PATTERNS:
            source = os.path.join(sources, "pattern%03d.wav" % number)
            write_wav(source, made.pattern(number, room))
            result = subprocess.run([args.program, "--dir=" + lib, "--import-pattern=%d" % number,
                                     "--from=" + source, "--remark=" + remark, "--replace",
                                     "--clock=2026-01-01T12:00:00"],
                                    capture_output=True, text=True)
            if result.returncode != 0 or "stored" not in result.stdout:
                sys.exit("make_real_evaluation_set: the import of pattern %d failed: %s%s" %
                         (number, result.stdout, result.stderr))

        everything = [p[0] for p in PATTERNS]
        chosen = {"all": everything,
                  "short": [p[0] for p in PATTERNS if "short" in p[4]],
                  "high": [p[0] for p in PATTERNS if "high" in p[4]]}
        table = conditions()
        if args.tiny:
            table = [c for c in table if c[0] in ("reference", "speed:1.02")]
            for index, condition in enumerate(table):
                made.recording(os.path.join(recordings, "real%02d.wav" % (index + 1)), condition,
                               [1, 7, 8], 1, 1, SEGMENT_S)
            made.recording(os.path.join(quiet, "quiet01.wav"), table[0], [], 0, 3, SEGMENT_S)
        else:
            for index, condition in enumerate(table):
                label, selection = condition[0], condition[5]
                numbers = chosen[selection]
                path = os.path.join(recordings, "real%02d_%s.wav" % (
                    index + 1, label.replace(":", "_").replace("+", "p").replace("-", "m")))
                if selection == "all":
                    made.recording(path, condition, numbers, 1, 4, SEGMENT_S)
                else:
                    # Fewer patterns, three copies each; the short ones 15 s apart.
                    made.recording(path, condition, numbers, 3, 2,
                                   15.0 if selection == "short" else SEGMENT_S)
            for index, kind in enumerate(("pink", "babble", "brown")):
                condition = ("background", kind, 10.0, 0.0, [], "all")
                made.recording(os.path.join(quiet, "quiet%02d_%s.wav" % (index + 1, kind)),
                               condition, [], 0, 12, SEGMENT_S)
        truth = made.truth

    with open(os.path.join(args.out, "truth.csv"), "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["recording", "pattern", "start_s", "condition"])
        writer.writerows(truth)
    print("make_real_evaluation_set: %d recordings, %d copies in %d conditions, %d recordings "
          "without patterns in %s" % (len(os.listdir(recordings)), len(truth),
                                      len({row[3] for row in truth}), len(os.listdir(quiet)),
                                      args.out))


if __name__ == "__main__":
    main()
