#!/usr/bin/env python3
"""The option names that a help text, manual page or completion lists, one a
line and sorted, read the way each format writes them:

  listed_options.py help|man|bash|zsh|fish FILE
"""
import re
import sys


def from_help(text):
    names = set()
    for line in text.split("\n"):
        match = re.match(r"^  (-\S.*?)(?:  |$)", line)
        if match:
            for spelling in match.group(1).split(", "):
                # "-s LIST", "--color[=WHEN]", "--error-limit=N", "-Wno-N"
                name = re.match(r"[^ =\[]+", spelling).group(0)
                names.add(re.sub(r"(?<=\w-)[A-Z]+$", "", name))
    return names


def from_man(text):
    names = set()
    lines = text.split("\n")
    for index, line in enumerate(lines[:-1]):
        if line == ".TP" and lines[index + 1].startswith("\\fB"):
            for bold in re.findall(r"\\fB(.*?)\\f", lines[index + 1]):
                names.add(bold.replace("\\-", "-").rstrip("="))
    return names


def from_bash(text):
    words = re.search(r"^_vekc_options='(.*)'$", text, re.M).group(1).split()
    return {word.rstrip("=") for word in words}


def from_zsh(text):
    forms = re.search(r"^_vekc_option_forms=\(\n(.*?)^\)", text, re.M | re.S).group(1)
    names = set()
    for form in re.findall(r"^    '(?:\*|\([^)]*\))?(-[-\w]*?)[+=]?-?\[", forms, re.M):
        names.add(form)
    return names


def from_fish(text):
    names = set()
    for kind, name in re.findall(r"^complete -c vekc -([slo]) (\S+)", text, re.M):
        names.add({"s": "-", "o": "-", "l": "--"}[kind] + name)
    return names


def main(arguments):
    if len(arguments) != 2:
        sys.exit(__doc__)
    readers = {"help": from_help, "man": from_man, "bash": from_bash, "zsh": from_zsh, "fish": from_fish}
    with open(arguments[1], encoding="utf-8") as source:
        names = readers[arguments[0]](source.read())
    if not names:
        sys.exit(f"{arguments[1]} lists no option")
    print("\n".join(sorted(names)))


if __name__ == "__main__":
    main(sys.argv[1:])
