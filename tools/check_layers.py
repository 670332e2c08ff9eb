#!/usr/bin/env python3
"""Checks the program's layers and the folder READMEs.

Each folder of src/ may include only itself and the folders below it:

    platform                                  the virtual PC
    program                                   shared records and services
    library < ui < engine < audio             the subsystems, in this order
    screens                                   each screen and its loop
    startup                                   entry, command line, phase flow
    host                                      host backends and the runner (beside the PC)

The virtual PC never includes the program or the host; the program never includes the host.
Every source file must be named in its folder's README.md.
Exit code 1 with one line per finding.
"""
import pathlib
import re
import sys

PROGRAM_ORDER = ["program", "library", "ui", "engine", "audio", "screens", "startup"]


def allowed(folder):
    if folder == "platform":
        return {"platform"}
    if folder in PROGRAM_ORDER:
        return {"platform"} | set(PROGRAM_ORDER[: PROGRAM_ORDER.index(folder) + 1])
    if folder == "host":
        return {"platform", "host"} | set(PROGRAM_ORDER)
    return None  # src/main.cpp and anything new: unchecked


INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/', re.M)


def main(root):
    src = root / "src"
    findings = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src:
            continue
        folder = path.relative_to(src).parts[0]
        ok = allowed(folder)
        if ok is None:
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target not in ok and (src / target).is_dir():
                findings.append(f"{path.relative_to(root)}: includes {target}/, above {folder}/")
    for folder in sorted({p.parent for p in src.rglob("*") if p.suffix in (".h", ".cpp")}):
        if folder == src:
            continue
        readme = folder / "README.md"
        text = readme.read_text(encoding="utf-8") if readme.exists() else ""
        for path in sorted(folder.iterdir()):
            if path.suffix in (".h", ".cpp") and path.name not in text and path.stem not in text:
                findings.append(f"{path.relative_to(root)}: not named in {readme.relative_to(root)}")
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
