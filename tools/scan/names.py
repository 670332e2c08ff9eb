"""Recording names as the scan shows them, and the output folder each recording gets.

Host file names are bytes. Python hands them over as str with undecodable bytes kept as
surrogates (os.fsdecode); every text the scan writes (JSON, folder names) shows such bytes
as U+FFFD, so the report stays valid UTF-8 while the recording itself is opened by its bytes.
"""
import hashlib
import os

# Keeps a folder name (name, dash, hash) well below the usual 255-byte limit.
_MAX_NAME_BYTES = 160


def shown(path):
    """The path as valid UTF-8 text, invalid bytes replaced by U+FFFD."""
    return os.fsencode(path).decode("utf-8", "replace")


def run_folder_name(path):
    """A folder name unique to the recording's absolute path: its shown base name and a hash.

    The hash tells apart recordings of the same name in different folders (and names that
    differ only in invalid bytes), and stays the same for the same path on every scan, which
    is what lets a second scan find the first one's results.
    """
    raw = os.fsencode(os.path.abspath(path))
    base = os.path.basename(raw).decode("utf-8", "replace")
    base = base.replace("\x00", "").lstrip(".") or "recording"
    while len(base.encode("utf-8")) > _MAX_NAME_BYTES:
        base = base[:-1]
    return base + "-" + hashlib.sha256(raw).hexdigest()[:12]
