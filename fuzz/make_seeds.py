"""Makes the fuzz targets' seed corpus from the IDL of tests/ and examples/.

Usage: make_seeds.py SOURCE_ROOT OUTPUT_DIR

Every .idl file is a seed as it stands, and once more with "notc" set; a
.test file with split-file parts ("#--- name") is a seed of several files,
its text before the first part left out. Seeds are named by their contents,
so rebuilding the corpus changes nothing that did not change.
"""
import hashlib
import os
import pathlib
import shutil
import sys

root, output = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
seeds = []
for directory in ("examples", "tests", "vekc/compiler/base"):
    for path in sorted((root / directory).rglob("*")):
        if path.suffix == ".idl":
            text = path.read_bytes()
            seeds += [text, b"//vekc: notc\n" + text]
        elif path.suffix == ".test":
            text = path.read_bytes()
            start = text.find(b"\n#--- ")
            if start >= 0:
                seeds.append(text[start + 1:])

shutil.rmtree(output, ignore_errors=True)
output.mkdir(parents=True)
for seed in seeds:
    (output / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
print(f"{len(seeds)} seeds in {output}")
