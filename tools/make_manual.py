#!/usr/bin/env python3
"""Writes the manual pages and the bash completion from the programs' own help texts.

    make_manual.py --program=PATH --source=DIR --out=DIR [--emulator=CMD]

sonotrace(1) takes its host options from `sonotrace --help` (the option table the parser
reads) and the DOS options from the README's table of them; sonotrace-scan(1) and
sonotrace-evaluate(1) take their text from the tools' --help. The completion offers every
host option, and file names after an option whose value is a file or a folder. So no option
is described a second time by hand.
"""
import argparse
import datetime
import os
import re
import shlex
import subprocess
import sys

OPTION_LINE = re.compile(r"^  (--[a-z0-9-]+)(=(\S+))?\s+(.*)$")
# Values that name something on disk.
PATH_VALUES = re.compile(r"FILE|PATH|DIR")


def run_help(command):
    done = subprocess.run(command + ["--help"], capture_output=True, text=True, check=True)
    return done.stdout


def host_options(help_text):
    """[(name, value, help)] in the order of --help, and the lines before and after them."""
    options, head, tail = [], [], []
    for line in help_text.splitlines():
        match = OPTION_LINE.match(line)
        if match:
            options.append((match.group(1), match.group(3) or "", match.group(4).strip()))
        elif options:
            tail.append(line)
        else:
            head.append(line)
    if not options:
        sys.exit("make_manual: no options found in the program's --help")
    return options, head, tail


def dos_options(readme):
    """[(option, meaning)] from the README's table under "| Option | Meaning |"."""
    rows, inside = [], False
    for line in readme.splitlines():
        if line.startswith("| Option | Meaning |"):
            inside = True
            continue
        if inside:
            if not line.startswith("|"):
                break
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            if len(cells) == 2 and not set(cells[0]) <= set("-"):
                rows.append((cells[0], cells[1]))
    if not rows:
        sys.exit("make_manual: the README has no table of the DOS options")
    return rows


def roff(text):
    """Plain text for roff: backslashes, leading dots and quotes escaped, backticks dropped."""
    text = text.replace("\\", "\\e").replace("`", "")
    text = text.replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text)


def header(name, date, version):
    return [f'.TH {name.upper()} 1 "{date}" "sonotrace {version}" "User Commands"']


def sonotrace_page(help_text, readme, date, version):
    options, _, tail = host_options(help_text)
    lines = header("sonotrace", date, version)
    lines += [".SH NAME", "sonotrace \\- recognise stored sounds in a live or recorded audio signal",
              ".SH SYNOPSIS", ".B sonotrace", "[\\fI\\-\\-option\\fR...] [\\fIDOS options\\fR]",
              ".SH DESCRIPTION"]
    lines.append(roff(
        "sonotrace compares its input with up to 12 stored three-second sound patterns, 24 times "
        "a second, draws each pattern's Likeness (0 to 54) in scrolling diagrams, logs every "
        "coincidence to listing.lst, can save the matching input as a check file, and in "
        "auto-exit mode ends with the pattern's number as its exit code. It runs in a window, "
        "or headless without a display."))
    lines.append(".PP")
    lines.append(roff("Host options start with -- and come first; the rest of the command line "
                      "is the program's own (the DOS options below)."))
    lines.append(".SH HOST OPTIONS")
    for name, value, text in options:
        lines.append(".TP")
        lines.append(f"\\fB{roff(name)}\\fR" + (f"=\\fI{roff(value)}\\fR" if value else ""))
        lines.append(roff(text))
    lines.append(".SH DOS OPTIONS")
    for option, meaning in dos_options(readme):
        lines.append(".TP")
        lines.append(f"\\fB{roff(option)}\\fR")
        lines.append(roff(meaning))
    exit_text = " ".join(line.strip() for line in tail if line.strip())
    if exit_text:
        lines += [".SH EXIT STATUS", roff(exit_text.removeprefix("Exit code: "))]
    lines += [".SH FILES", ".TP", "\\fBpatterns/pattNNN.wav\\fR",
              roff("the stored patterns (NNN = 001..255) in the program's directory"),
              ".TP", "\\fBlisting.lst\\fR", roff("the log of coincidences"),
              ".SH SEE ALSO", "\\fBsonotrace\\-scan\\fR(1), \\fBsonotrace\\-evaluate\\fR(1)"]
    return "\n".join(lines) + "\n"


def tool_page(name, summary, help_text, date, version):
    lines = header(name, date, version)
    lines += [".SH NAME", f"{roff(name)} \\- {roff(summary)}", ".SH DESCRIPTION", ".nf"]
    lines += [roff(line) for line in help_text.rstrip().splitlines()]
    lines += [".fi", ".SH SEE ALSO", "\\fBsonotrace\\fR(1)"]
    return "\n".join(lines) + "\n"


def completion(help_text):
    options, _, _ = host_options(help_text)
    words = [name + ("=" if value else "") for name, value, _ in options]
    paths = [name for name, value, _ in options if PATH_VALUES.search(value)]
    choices = {}
    for name, value, _ in options:
        if "|" in value and not PATH_VALUES.search(value) and re.fullmatch(r"[a-z0-9.|]+", value):
            choices[name] = value.split("|")
    case_lines = []
    for name in paths:
        case_lines.append(f"    {name}=*) COMPREPLY=($(compgen -f -- \"${{cur#*=}}\")); compopt -o filenames; return ;;")
    for name, values in choices.items():
        case_lines.append(f"    {name}=*) COMPREPLY=($(compgen -W {shlex.quote(' '.join(values))} -- \"${{cur#*=}}\")); return ;;")
    return "\n".join([
        "# bash completion for sonotrace, made from its --help by tools/make_manual.py",
        "_sonotrace() {",
        "  local cur=${COMP_WORDS[COMP_CWORD]}",
        "  case $cur in",
        *case_lines,
        "  esac",
        "  if [[ $cur == -* ]]; then",
        f"    COMPREPLY=($(compgen -W {shlex.quote(' '.join(words))} -- \"$cur\"))",
        "    [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace",
        "  fi",
        "}",
        "complete -F _sonotrace sonotrace",
        "",
    ])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True, help="the checkout (README.md, tools/)")
    parser.add_argument("--out", required=True)
    parser.add_argument("--emulator", default="", help="runs the program (a cross build)")
    parser.add_argument("--version", default="")
    args = parser.parse_args()
    # The date of the source, not of the build: the same checkout gives the same pages.
    stamp = int(os.environ.get("SOURCE_DATE_EPOCH", os.path.getmtime(os.path.join(args.source, "README.md"))))
    date = datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime("%Y-%m-%d")
    program = shlex.split(args.emulator) + [args.program]
    help_text = run_help(program)
    with open(os.path.join(args.source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    tools = os.path.join(args.source, "tools")
    pages = {
        "sonotrace.1": sonotrace_page(help_text, readme, date, args.version),
        "sonotrace-scan.1": tool_page(
            "sonotrace-scan", "scan recordings against a pattern library on many cores",
            run_help([sys.executable, os.path.join(tools, "sonotrace-scan")]), date, args.version),
        "sonotrace-evaluate.1": tool_page(
            "sonotrace-evaluate", "measure recall and precision on labelled recordings",
            run_help([sys.executable, os.path.join(tools, "sonotrace-evaluate")]), date,
            args.version),
    }
    os.makedirs(args.out, exist_ok=True)
    for name, text in pages.items():
        with open(os.path.join(args.out, name), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(args.out, "sonotrace.bash"), "w", encoding="utf-8") as f:
        f.write(completion(help_text))


if __name__ == "__main__":
    main()
