"""Checks docs/diagnostics.md against the catalogue: every entry is listed
under its number and name, and every example triggers its number.

An entry's example is an ```idl block (written to example.idl), a ```sh
block (run by sh in the example's directory, with vekc on the PATH), or
both; with no ```sh block the command is "vekc example.idl -o .".

usage: check_docs.py DOCS CATALOGUE VEKC"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

docs_path, catalogue_path, vekc = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
catalogue = [(int(number), name) for name, number in
             re.findall(r'^DIAG\((\w+), (\d+),', open(catalogue_path).read(), re.M)]
docs = open(docs_path, encoding="utf-8").read()
sections = re.split(r'^### ', docs, flags=re.M)[1:]
listed = []
examples = []
for section in sections:
    heading = re.match(r'(\d+) `(\w+)`', section)
    if not heading:
        sys.exit("a catalogue heading is not \"### N `name`\": " + section.splitlines()[0])
    number, name = int(heading.group(1)), heading.group(2)
    listed.append((number, name))
    idl = re.search(r'^```idl\n(.*?)^```$', section, re.S | re.M)
    sh = re.search(r'^```sh\n(.*?)^```$', section, re.S | re.M)
    if idl or sh:
        examples.append((number, idl.group(1) if idl else None, sh.group(1) if sh else "vekc example.idl -o .\n"))
    elif "No example:" not in section:
        sys.exit(f"entry {number} has neither an example nor the reason it has none")

if listed != catalogue:
    missing = sorted(set(catalogue) - set(listed))
    extra = sorted(set(listed) - set(catalogue))
    sys.exit(f"the catalogue and {docs_path} differ: not listed {missing}, not in the catalogue {extra}"
             + ("" if missing or extra else " (the order differs)")
             + "\neach entry needs a section \"### N `name`\" there, in catalogue order, with its message,"
               " a one-line cause and an example (or \"No example:\" and why)")


def run(example):
    number, idl, command = example
    with tempfile.TemporaryDirectory() as directory:
        if idl is not None:
            with open(os.path.join(directory, "example.idl"), "w") as file:
                file.write(idl)
        else:
            with open(os.path.join(directory, "example.idl"), "w") as file:
                file.write("interface Example : VEKObject {};\n")
        environment = dict(os.environ, PATH=os.path.dirname(vekc) + os.pathsep + os.environ.get("PATH", ""))
        completed = subprocess.run(["sh", "-c", command], cwd=directory, env=environment, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        output = completed.stdout.decode("utf-8", "replace")
        return number, f"[{number}]" in output, output


failures = []
with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    for number, triggered, output in pool.map(run, examples):
        if not triggered:
            failures.append(f"the example of {number} does not report [{number}]:\n{output}")
if failures:
    sys.exit("\n".join(failures))
print(f"{len(listed)} entries listed, {len(examples)} examples checked")
