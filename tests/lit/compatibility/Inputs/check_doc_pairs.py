"""Runs every example of docs/compatibility.md: each "// old" idl block with
the "// new" block after it through vekc --check-compatibility, expecting
the rule of the heading above them, or no report under "What stays
compatible". usage: check_doc_pairs.py VEKC PAGE WORKDIR"""
import os
import re
import subprocess
import sys

vekc, page, work = sys.argv[1], sys.argv[2], sys.argv[3]
text = open(page, encoding="utf-8").read()
failures, pairs = [], 0
expected = None
pieces = re.split(r"^(#+ .*)$", text, flags=re.M)
for piece in pieces:
    heading = re.match(r"^#+ (.*)$", piece)
    if heading:
        rule = re.match(r"`([a-z-]+)` \[\d+\]", heading.group(1))
        expected = rule.group(1) if rule else ("none" if "stays compatible" in heading.group(1) else None)
        continue
    blocks = re.findall(r"^```idl\n(// (old|new)[^\n]*\n.*?)^```$", piece, re.S | re.M)
    for (old, first), (new, second) in zip(blocks[::2], blocks[1::2]):
        pairs += 1
        directory = os.path.join(work, f"pair{pairs}")
        os.makedirs(directory, exist_ok=True)
        for name, body in (("old.idl", old), ("new.idl", new)):
            with open(os.path.join(directory, name), "w") as file:
                file.write(body)
        done = subprocess.run([vekc, "--no-source-lines", "--check-compatibility=old.idl", "new.idl"], cwd=directory,
                              capture_output=True, text=True)
        found = re.findall(r"\[([a-z-]+)\] \[\d+\]$", done.stderr, re.M)
        if (first, second) != ("old", "new") or found != ([] if expected == "none" else [expected]):
            failures.append(f"the example of {expected} reports {found}:\n{done.stderr}")
if failures:
    sys.exit("\n".join(failures))
print(f"{pairs} examples checked")
