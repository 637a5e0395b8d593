#!/usr/bin/env python3
"""The code blocks of the documentation, so tests can run them.

Every code block of a page is fenced and names its language (```idl,
```make, ```sh, ...); a block may name the file it shows after the
language (```idl shape.idl).

  doc-examples.py extract LANG OUT_DIR PAGE...
      writes each LANG block to OUT_DIR: under its file name, or as
      <page>-<n>.<LANG>; prints the paths written.
  doc-examples.py compile VEKC OUT_DIR PAGE...
      extracts the idl blocks and compiles each with VEKC, from its directory
      and with every directory of the blocks on the include path (so blocks
      that name a file can include each other); fails when a block does not
      compile, or on a block without a language.
  doc-examples.py recipe LANG PAGE FILE
      fails unless the page's LANG block appears in FILE between the lines
      "# recipe begin" and "# recipe end".
  doc-examples.py options HELP PAGE...
      fails unless every option that the help text HELP lists appears in
      each page (markdown or a manual page).
"""
import os
import re
import subprocess
import sys

FENCE = re.compile(r"^(```+)(.*)$")


def blocks(page):
    """(language, file name or None, text, line) of each fenced block."""
    found = []
    with open(page, encoding="utf-8") as source:
        lines = source.read().split("\n")
    index = 0
    while index < len(lines):
        match = FENCE.match(lines[index])
        if not match:
            index += 1
            continue
        fence, info = match.group(1), match.group(2).split()
        start = index + 1
        index = start
        while index < len(lines) and lines[index].strip() != fence:
            index += 1
        if index == len(lines):
            sys.exit(f"{page}:{start}: the code block is not closed")
        language = info[0] if info else None
        name = info[1] if len(info) > 1 else None
        found.append((language, name, "\n".join(lines[start:index]) + "\n", start))
        index += 1
    return found


def extract(language, out_dir, pages):
    os.makedirs(out_dir, exist_ok=True)
    written = []
    for page in pages:
        stem = os.path.splitext(os.path.basename(page))[0]
        count = 0
        for block_language, name, text, line in blocks(page):
            if block_language is None:
                sys.exit(f"{page}:{line}: a code block names no language")
            if block_language != language:
                continue
            count += 1
            path = os.path.join(out_dir, name or f"{stem}-{count}.{language}")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            written.append((path, page, line))
    return written


def compile_all(vekc, out_dir, pages):
    vekc = os.path.abspath(vekc)
    examples = extract("idl", out_dir, pages)
    if not examples:
        sys.exit("no idl block found")
    # An example includes the others by file name, as the pages show them.
    include_path = []
    for directory in sorted({os.path.dirname(os.path.abspath(path)) for path, _, _ in examples}):
        include_path += ["-I", directory]
    failed = False
    for path, page, line in examples:
        result = subprocess.run([vekc, "-o", "-", *include_path, os.path.basename(path)], cwd=os.path.dirname(path),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if result.returncode != 0:
            print(f"{page}:{line}: the example does not compile:\n{result.stderr}", file=sys.stderr)
            failed = True
    if failed:
        sys.exit(1)
    print(f"{len(examples)} examples compiled")


def recipe(language, page, file):
    wanted = [text for block_language, _, text, _ in blocks(page) if block_language == language]
    if len(wanted) != 1:
        sys.exit(f"{page}: expected one {language} block, found {len(wanted)}")
    with open(file, encoding="utf-8") as source:
        text = source.read()
    match = re.search(r"^# recipe begin\n(.*?)^# recipe end\n", text, re.S | re.M)
    if not match:
        sys.exit(f"{file}: no recipe markers")
    if match.group(1) != wanted[0]:
        sys.exit(f"the {language} recipe of {page} is not the one {file} uses:\n{wanted[0]}")


def options(help_file, pages):
    with open(help_file, encoding="utf-8") as source:
        listed = re.findall(r"^  (-[-\w]+|VEKC_\w+)", source.read(), re.M)
    if not listed:
        sys.exit(f"{help_file} lists no option")
    missing = False
    for page in pages:
        with open(page, encoding="utf-8") as source:
            # A manual page escapes its dashes and sets fonts inline.
            text = re.sub(r"\\f[BIRP]", "", source.read()).replace("\\-", "-")
        for option in listed:
            if not re.search(re.escape(option) + r"(?![-\w])", text):
                print(f"{page} does not describe {option}", file=sys.stderr)
                missing = True
    if missing:
        sys.exit(1)


def main(arguments):
    if len(arguments) >= 4 and arguments[0] == "extract":
        for path, _, _ in extract(arguments[1], arguments[2], arguments[3:]):
            print(path)
    elif len(arguments) >= 4 and arguments[0] == "compile":
        compile_all(arguments[1], arguments[2], arguments[3:])
    elif len(arguments) == 4 and arguments[0] == "recipe":
        recipe(arguments[1], arguments[2], arguments[3])
    elif len(arguments) >= 3 and arguments[0] == "options":
        options(arguments[1], arguments[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
