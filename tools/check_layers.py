#!/usr/bin/env python3
"""Checks the program's layers and the folder READMEs.

Each top folder of src/ may include only the folders its row of EDGES names (and itself).
The table is the design: it must equal the one in docs/ARCHITECTURE.md (between the
"layer-edges" markers), every include must follow one of its edges, and every edge must be
used by some include, so that neither the code nor the table can drift from the other.
Every source file must be named exactly (`name.h`, `name.{h,cpp}` or `name.h/.cpp`) in its
own folder's README.md.

    check_layers.py [ROOT]     exit code 1 with one line per finding
"""
import pathlib
import re
import sys

# folder: the folders it may include, besides itself.
EDGES = {
    "platform": set(),
    "program": {"platform"},
    "library": {"program"},
    "ui": {"program"},
    "engine": {"program", "platform", "library"},
    "audio": {"program", "engine"},
    "screens": {"program", "ui", "library", "engine", "audio"},
    "startup": {"program", "ui", "library", "engine", "audio", "screens"},
    "host": {"platform", "program", "library", "engine", "startup"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_0-9]+)/', re.M)
TABLE_ROW = re.compile(r"^\|\s*`([a-z_]+)`\s*\|([^|]*)\|", re.M)


def documented_edges(architecture):
    """The table between <!-- layer-edges --> and <!-- /layer-edges -->, or None."""
    match = re.search(r"<!-- layer-edges -->(.*?)<!-- /layer-edges -->", architecture, re.S)
    if not match:
        return None
    table = {}
    for folder, cell in TABLE_ROW.findall(match.group(1)):
        table[folder] = set(re.findall(r"`([a-z_]+)`", cell))
    return table


def named_files(readme):
    """The file names a README names exactly, braces and "/." forms expanded."""
    names = set()
    for span in re.findall(r"`([^`]+)`", readme):
        for part in re.findall(r"(?:\{[^}]*\}|[^\s,{])+", span):
            braces = re.fullmatch(r"([A-Za-z0-9_.-]*)\{([A-Za-z0-9_.,]+)\}([A-Za-z0-9_.]*)", part)
            if braces:
                candidates = [braces.group(1) + x + braces.group(3)
                              for x in braces.group(2).split(",")]
            elif re.fullmatch(r"[A-Za-z0-9_-]+(\.[a-z]+)(/\.[a-z]+)+", part):
                stem, *extensions = re.split(r"/?\.", part)
                candidates = [stem + "." + extension for extension in extensions]
            else:
                candidates = [part]
            names.update(c for c in candidates if "/" not in c)
    return names


def main(root):
    src = root / "src"
    findings = []
    used = {folder: set() for folder in EDGES}
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or path.parent == src:
            continue
        folder = path.relative_to(src).parts[0]
        if folder not in EDGES:
            findings.append(f"{path.relative_to(root)}: folder {folder}/ has no row in the layer table")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target == folder or not (src / target).is_dir():
                continue
            used[folder].add(target)
            if target not in EDGES[folder]:
                findings.append(f"{path.relative_to(root)}: includes {target}/, which {folder}/ may not use")
    for folder, targets in EDGES.items():
        for target in sorted(targets - used[folder]):
            findings.append(f"tools/check_layers.py: the edge {folder} -> {target} is used by no include")

    architecture = root / "docs" / "ARCHITECTURE.md"
    documented = documented_edges(architecture.read_text(encoding="utf-8")) if architecture.exists() else None
    if documented is None:
        findings.append("docs/ARCHITECTURE.md: no layer table between <!-- layer-edges --> markers")
    elif documented != EDGES:
        for folder in sorted(set(documented) | set(EDGES)):
            if documented.get(folder) != EDGES.get(folder):
                findings.append(
                    f"docs/ARCHITECTURE.md: the row of {folder} ({sorted(documented.get(folder, []))}) "
                    f"differs from tools/check_layers.py ({sorted(EDGES.get(folder, []))})")

    for folder in sorted({p.parent for p in src.rglob("*") if p.suffix in (".h", ".cpp")}):
        if folder == src:
            continue
        readme = folder / "README.md"
        names = named_files(readme.read_text(encoding="utf-8")) if readme.exists() else set()
        for path in sorted(folder.iterdir()):
            if path.suffix in (".h", ".cpp") and path.name not in names:
                findings.append(f"{path.relative_to(root)}: not named in {readme.relative_to(root)}")
    for line in findings:
        print(line)
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()))
