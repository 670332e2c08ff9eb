#!/usr/bin/python3
"""Makes the evaluation set for tools/sonotrace-evaluate: eight patterns of different kinds
(speech, a chime, a siren, beeps, knocks, a noise burst, a ringing phone whose Likeness
reaches the cap, high-pitched chirps), recordings with copies of them at several
signal-to-noise ratios and gains among look-alike sounds that are not copies, in pink noise
or in low-frequency (brown) noise, recordings with back-to-back copies of the ringing, and
recordings that hold no pattern at all, with the ground truth. Everything is computed from
fixed seeds, so the same command makes the same files.

    tools/make_evaluation_set.py --program=build/release/sonotrace --out=build/evaluation
    tools/make_evaluation_set.py --tiny ...   # three short recordings, for the tests

Writes OUT/lib (the program's directory with patterns 1..8), OUT/sources (the patterns'
own sounds), OUT/recordings/*.wav (with copies), OUT/background/*.wav (no pattern) and
OUT/truth.csv (recording,pattern,start_s).
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 6144
PATTERN_SECONDS = 3.0
PATTERN_SAMPLES = int(RATE * PATTERN_SECONDS)
ROOM_NOISE = 0.003  # the RMS of the noise under a pattern's recording


def write_wav(path, samples):
    """Floats in -1..1 as a 16-bit mono WAV at the card's rate (clipped)."""
    data = np.clip(np.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(data.tobytes())


def read_wav(path):
    with wave.open(path, "rb") as sound:
        assert sound.getsampwidth() == 2 and sound.getnchannels() == 1
        data = np.frombuffer(sound.readframes(sound.getnframes()), dtype="<i2")
    return data.astype(np.float64) / 32768.0


def fit(samples, length=PATTERN_SAMPLES):
    """Cut or pad with silence to `length` samples."""
    out = np.zeros(length)
    n = min(length, len(samples))
    out[:n] = samples[:n]
    return out


def seconds(count=PATTERN_SECONDS):
    return np.arange(int(round(count * RATE))) / RATE


def speech(text, work, voice="en", speed=140, pitch=50):
    """espeak-ng's voice, brought to the card's rate by sox."""
    raw = os.path.join(work, "speech_raw.wav")
    card = os.path.join(work, "speech.wav")
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", raw, text],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["sox", "-R", "-q", raw, "-r", str(RATE), "-c", "1", "-b", "16", card],
                   check=True)
    voice_samples = read_wav(card)
    return fit(voice_samples / max(1e-9, np.max(np.abs(voice_samples))) * 0.8)


def chime(notes, spacing=0.7):
    """Struck bells: each note a few inharmonic partials decaying."""
    t = seconds()
    out = np.zeros_like(t)
    for index, frequency in enumerate(notes):
        begin = 0.1 + index * spacing
        local = np.clip(t - begin, 0.0, None)
        on = t >= begin
        for ratio, weight in ((1.0, 1.0), (2.76, 0.5), (5.4, 0.25)):
            out += on * weight * np.exp(-local * 3.0) * np.sin(2 * np.pi * frequency * ratio * local)
    return out / np.max(np.abs(out)) * 0.8


def siren(low, high, period):
    """A tone swept up and down, again and again: a periodic sound."""
    t = seconds()
    frequency = low + (high - low) * 0.5 * (1 - np.cos(2 * np.pi * t / period))
    phase = 2 * np.pi * np.cumsum(frequency) / RATE
    return 0.7 * np.sin(phase)


def beeps(frequency, on, period):
    """Short tones at a steady pace."""
    t = seconds()
    gate = (np.mod(t, period) < on).astype(float)
    ramp = np.minimum(1.0, np.minimum(np.mod(t, period), on - np.mod(t, period)) / 0.005)
    return 0.7 * gate * np.clip(ramp, 0.0, 1.0) * np.sin(2 * np.pi * frequency * t)


def knocks(times, rng, body=180.0):
    """Knocks on wood: a damped low tone with a click of noise, at the given times."""
    t = seconds()
    out = np.zeros_like(t)
    for at in times:
        local = np.clip(t - at, 0.0, None)
        on = t >= at
        out += on * np.exp(-local * 40.0) * np.sin(2 * np.pi * body * local)
        out += on * np.exp(-local * 120.0) * rng.standard_normal(len(t)) * 0.5
    return out / np.max(np.abs(out)) * 0.8


def noise_burst(rng, bursts):
    """Bursts of band-limited noise (a hiss, a spray): one fixed noise waveform."""
    t = seconds()
    noise = rng.standard_normal(len(t))
    # A two-pole band: the difference of two smoothings.
    smooth = np.convolve(noise, np.ones(3) / 3, mode="same") - np.convolve(noise, np.ones(15) / 15,
                                                                          mode="same")
    envelope = np.zeros_like(t)
    for begin, length in bursts:
        envelope += np.exp(-((t - begin - length / 2) / (length / 3)) ** 2)
    out = smooth * envelope
    return out / np.max(np.abs(out)) * 0.8


def ringing(low, high, on, period, warble=20.0):
    """A phone's ring: two tones warbled against each other, on and off at a steady pace.
    It repeats itself many times within a pattern, so its Likeness reaches the cap shifted
    by a period as well."""
    t = seconds()
    gate = (np.mod(t, period) < on).astype(float)
    mix = 0.5 + 0.5 * np.sign(np.sin(2 * np.pi * warble * t))
    tone = mix * np.sin(2 * np.pi * low * t) + (1 - mix) * np.sin(2 * np.pi * high * t)
    return 0.7 * gate * tone


def whistle(notes, length=0.25):
    """A high whistled tune (a kettle, a bird, a small alarm): steady notes one after the
    other, gliding between them."""
    t = seconds()
    steps = np.array([notes[int(i // length) % len(notes)] for i in t])
    smooth = np.convolve(steps, np.ones(61) / 61, mode="same")
    smooth[:30] = steps[:30]
    smooth[-30:] = steps[-30:]
    phase = 2 * np.pi * np.cumsum(smooth) / RATE
    return 0.7 * np.sin(phase)


def chirps(times, low, high, length=0.12):
    """Short high sweeps (a bird, a small alarm) at the given times."""
    t = seconds()
    out = np.zeros_like(t)
    for at in times:
        local = t - at
        on = (local >= 0) & (local < length)
        sweep = low * local + (high - low) * local ** 2 / (2 * length)
        envelope = np.sin(np.pi * np.clip(local / length, 0.0, 1.0))
        out += on * envelope * np.sin(2 * np.pi * sweep)
    return out / np.max(np.abs(out)) * 0.8


def brown(rng, count):
    """Low-frequency noise (traffic, a fan, a washing machine): integrated white noise."""
    out = np.cumsum(rng.standard_normal(count))
    # A slow leak keeps it from wandering off.
    out -= np.convolve(out, np.ones(2049) / 2049, mode="same")
    return out / np.sqrt(np.mean(out ** 2))


def background(rng, count):
    """Pink-ish noise (a street, a room) with a slow level change."""
    white = rng.standard_normal(count)
    # Sum of smoothings at several scales: more energy at low frequencies.
    out = np.zeros(count)
    for width in (1, 4, 16, 64):
        out += np.convolve(white, np.ones(width) / np.sqrt(width), mode="same")
    level = 1.0 + 0.3 * np.sin(2 * np.pi * np.arange(count) / (RATE * 23.0))
    out *= level
    return out / np.sqrt(np.mean(out ** 2))


def make_sounds(work):
    rng = np.random.default_rng(18)
    patterns = [
        (1, "Speech: open the door", speech("open the door please", work)),
        (2, "Chime: three notes", chime([880.0, 698.0, 587.0])),
        (3, "Siren: 0.5 s sweeps", siren(650.0, 1300.0, 0.5)),
        (4, "Beeps: 1 kHz, 0.4 s", beeps(1000.0, 0.12, 0.4)),
        (5, "Knocks: four", knocks([0.2, 0.55, 1.3, 1.65], rng)),
        (6, "Noise bursts: two", noise_burst(rng, [(0.3, 0.5), (1.6, 0.9)])),
        (7, "Ringing: 0.4 s on, 0.6 s", ringing(440.0, 480.0, 0.4, 0.6)),
        (8, "Whistle: high tune", whistle([2200.0, 2600.0, 2400.0, 2800.0, 2300.0, 2700.0])),
    ]
    # Look-alikes: the same kind of sound, not the same sound.
    distractors = [
        speech("open the window please", work),
        speech("hope the doors are closed", work, voice="en-us", pitch=70),
        chime([880.0, 784.0, 587.0]),
        chime([932.0, 698.0, 622.0], spacing=0.6),
        siren(600.0, 1200.0, 0.6),
        siren(700.0, 1300.0, 0.45),
        beeps(1000.0, 0.12, 0.5),
        beeps(1250.0, 0.12, 0.4),
        knocks([0.2, 0.6, 1.0, 1.4], rng),
        knocks([0.3, 0.5, 1.4, 1.7], rng, body=220.0),
        noise_burst(rng, [(0.3, 0.5), (1.6, 0.9)]),  # the same shape, another noise
        noise_burst(rng, [(0.5, 1.2)]),
        # Other tones: a ring or a tune that shares a tone with the pattern reaches the full
        # Likeness as the bells above do, and is another copy as far as the comparison sees.
        ringing(600.0, 660.0, 0.4, 0.6),
        ringing(1200.0, 1500.0, 0.3, 1.0),
        # The same notes backwards (a rotation of the list would be the same tune, later).
        whistle([2700.0, 2300.0, 2800.0, 2400.0, 2600.0, 2200.0]),
        chirps([0.2, 0.7, 0.95, 1.8, 2.3], 2300.0, 2900.0),
    ]
    return patterns, distractors


def rms(samples):
    return float(np.sqrt(np.mean(samples ** 2)))


class Mixer:
    """Recordings of background noise with copies and look-alikes in separate segments; one
    random stream and one turn through the patterns, SNRs and look-alikes over all of them."""

    snrs_db = [20.0, 10.0, 5.0, 0.0, -5.0]
    gains_db = [0.0, -6.0, -12.0, -24.0]
    noise_level = 0.03  # the background's RMS before the recording's gain

    def __init__(self, patterns, distractors):
        self.patterns = patterns
        self.distractors = distractors
        self.rng = np.random.default_rng(1818)
        self.copy_index = 0
        self.distractor_index = 0
        self.recording_index = 0
        self.truth = []

    def noise(self, total, low_frequency):
        if low_frequency:
            return brown(self.rng, total) * self.noise_level
        return background(self.rng, total) * self.noise_level

    def add(self, mix, sound, start, snr):
        scale = self.noise_level * 10 ** (snr / 20.0) / rms(sound)
        mix[start:start + PATTERN_SAMPLES] += sound * scale

    def write(self, mix, path):
        gain = 10 ** (self.gains_db[self.recording_index % len(self.gains_db)] / 20.0)
        self.recording_index += 1
        write_wav(path, mix * gain)

    def recordings(self, count, length_s, segments, copies_per_recording, out_dir, prefix,
                   low_frequency_every=0):
        """`count` recordings; every `low_frequency_every`-th one in brown noise."""
        segment_s = length_s / segments
        for number in range(count):
            name = "%s%02d.wav" % (prefix, number + 1)
            low = low_frequency_every and number % low_frequency_every == low_frequency_every - 1
            mix = self.noise(int(length_s * RATE), low)
            kinds = ["copy"] * copies_per_recording + \
                ["distractor"] * (segments - copies_per_recording)
            self.rng.shuffle(kinds)
            for segment, kind in enumerate(kinds):
                start_s = segment * segment_s + 1.0 + \
                    self.rng.uniform(0.0, segment_s - PATTERN_SECONDS - 2.0)
                start = int(round(start_s * RATE))
                if kind == "copy":
                    pattern, _, sound = self.patterns[self.copy_index % len(self.patterns)]
                    snr = self.snrs_db[self.copy_index % len(self.snrs_db)]
                    self.copy_index += 1
                    self.truth.append((name, pattern, round(start / RATE, 6)))
                else:
                    sound = self.distractors[self.distractor_index % len(self.distractors)]
                    snr = self.rng.choice(self.snrs_db[:3])
                    self.distractor_index += 1
                self.add(mix, sound, start, snr)
            self.write(mix, os.path.join(out_dir, name))

    def back_to_back(self, count, pattern_number, gaps_s, out_dir):
        """Recordings of 40 s with two pairs of copies of one pattern, the second copy of each
        pair `gap` seconds after the first ends."""
        _, _, sound = next(p for p in self.patterns if p[0] == pattern_number)
        for number in range(count):
            name = "pair%02d.wav" % (number + 1)
            length_s = 40.0
            mix = self.noise(int(length_s * RATE), number % 2 == 1)
            for pair, first_s in enumerate((4.0 + self.rng.uniform(0, 3), 24.0 + self.rng.uniform(0, 3))):
                gap = gaps_s[(2 * number + pair) % len(gaps_s)]
                snr = self.snrs_db[(2 * number + pair) % 3]
                for copy_start_s in (first_s, first_s + PATTERN_SECONDS + gap):
                    start = int(round(copy_start_s * RATE))
                    self.add(mix, sound, start, snr)
                    self.truth.append((name, pattern_number, round(start / RATE, 6)))
            self.write(mix, os.path.join(out_dir, name))


def prepare_folders(out):
    """The set's folders under `out` (lib, sources, recordings, background), made where
    missing; the recordings of an earlier set are removed, so none is left over."""
    lib = os.path.join(out, "lib")
    sources = os.path.join(out, "sources")
    recordings = os.path.join(out, "recordings")
    quiet = os.path.join(out, "background")
    for folder in (lib, sources, recordings, quiet):
        os.makedirs(folder, exist_ok=True)
    for folder in (recordings, quiet):
        for old in os.listdir(folder):
            os.remove(os.path.join(folder, old))
    return lib, sources, recordings, quiet


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built sonotrace, for the import")
    parser.add_argument("--out", required=True, help="the set's folder (made if missing)")
    parser.add_argument("--tiny", action="store_true",
                        help="two 25-second recordings and one without patterns")
    args = parser.parse_args()

    lib, sources, recordings, quiet = prepare_folders(args.out)

    with tempfile.TemporaryDirectory() as work:
        patterns, distractors = make_sounds(work)
    room = np.random.default_rng(4)
    for number, remark, sound in patterns:
        source = os.path.join(sources, "pattern%03d.wav" % number)
        # As recorded in a quiet room: the pauses hold noise, not digital silence (which the
        # program refuses as a pattern). The copies in the recordings are the sound alone.
        write_wav(source, sound + ROOM_NOISE * room.standard_normal(len(sound)))
        result = subprocess.run([args.program, "--dir=" + lib, "--import-pattern=%d" % number,
                                 "--from=" + source, "--remark=" + remark, "--replace",
                                 "--clock=2026-01-01T12:00:00"],
                                capture_output=True, text=True)
        if result.returncode != 0 or "stored" not in result.stdout:
            sys.exit("make_evaluation_set: the import of pattern %d failed: %s%s" %
                     (number, result.stdout, result.stderr))

    mixer = Mixer(patterns, distractors)
    if args.tiny:
        mixer.recordings(2, 25.0, 2, 1, recordings, "rec")
        mixer.recordings(1, 25.0, 2, 0, quiet, "quiet")
    else:
        # Every third recording in low-frequency noise; each of the six look-alike segments
        # of the quiet recordings holds no pattern.
        mixer.recordings(24, 75.0, 6, 4, recordings, "rec", low_frequency_every=3)
        mixer.back_to_back(4, 7, [0.0, 0.25, 0.5], recordings)
        mixer.recordings(4, 75.0, 6, 0, quiet, "quiet", low_frequency_every=2)
    truth = mixer.truth
    with open(os.path.join(args.out, "truth.csv"), "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["recording", "pattern", "start_s"])
        writer.writerows(truth)
    print("make_evaluation_set: %d recordings, %d copies, %d recordings without patterns in %s" %
          (len(os.listdir(recordings)), len(truth), len(os.listdir(quiet)), args.out))


if __name__ == "__main__":
    main()
