"""The job list: the recordings named on the command line or on standard input, folders
searched for audio files, in a fixed order, each once."""
import os

# What libsndfile reads; a folder's other files (notes, pictures, earlier reports) are left.
AUDIO_SUFFIXES = {
    b".wav", b".wave", b".flac", b".ogg", b".oga", b".opus", b".aif", b".aiff", b".aifc",
    b".au", b".snd", b".caf", b".w64", b".rf64", b".mp3", b".voc", b".sd2", b".htk",
}


def _audio_files_under(folder, skip):
    found = []
    for top, dirs, files in os.walk(folder):
        # The scan's own output folder (its check files are WAV files) is not an archive.
        dirs[:] = sorted(d for d in dirs if os.path.realpath(os.path.join(top, d)) != skip)
        for name in sorted(files):
            if os.path.splitext(name)[1].lower() in AUDIO_SUFFIXES:
                found.append(os.path.join(top, name))
    return found


def read_list(stream, null_separated):
    """Names from a list, one a line (or NUL-separated, for names holding line breaks)."""
    data = stream.read()
    parts = data.split(b"\0" if null_separated else b"\n")
    return [os.fsdecode(p) for p in parts if p]


def expand(arguments, out):
    """Absolute recording paths (str with surrogates) in order; the first error is raised.

    A folder contributes its audio files, sorted by bytes, searched recursively, leaving out
    the scan's output folder out. A file is taken whatever its suffix, since the user named it.
    """
    skip = os.path.realpath(os.fsencode(out))
    seen = set()
    result = []
    for argument in arguments:
        raw = os.fsencode(argument)
        if os.path.isdir(raw):
            paths = _audio_files_under(raw, skip)
        elif os.path.isfile(raw):
            paths = [raw]
        else:
            raise ValueError("no such recording or folder: " + os.fsencode(argument).decode(
                "utf-8", "replace"))
        for path in paths:
            absolute = os.path.abspath(path)
            if absolute not in seen:
                seen.add(absolute)
                result.append(os.fsdecode(absolute))
    return result
