"""Checks every IDL file of the source tree against itself: a file that
compiles reports nothing and exits 0; one that does not compile on its own
exits 3. usage: check_tree.py VEKC SRCROOT WORKDIR"""
import concurrent.futures
import os
import subprocess
import sys

vekc, root, work = sys.argv[1], sys.argv[2], sys.argv[3]
skipped = {".git"}
files = []
for directory, subdirectories, names in os.walk(root):
    subdirectories[:] = sorted(d for d in subdirectories if d not in skipped and not d.startswith("build"))
    files += [os.path.join(directory, name) for name in sorted(names) if name.endswith(".idl")]


def check(path):
    checked = subprocess.run([vekc, f"--check-compatibility={path}", path], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60)
    output = checked.stderr.decode("utf-8", "replace")
    if checked.returncode == 3:
        plain = subprocess.run([vekc, "-o", work, path], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return None if plain.returncode != 0 else f"{path}: exit status 3, but it compiles\n{output}"
    if checked.returncode != 0 or any(f"[4{tens}" in output for tens in "01234"):
        return f"{path}: exit status {checked.returncode} against itself\n{output}"
    return None


os.makedirs(work, exist_ok=True)
with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    failures = [failure for failure in pool.map(check, files) if failure]
if failures:
    sys.exit("\n".join(failures))
print(f"{len(files)} files checked against themselves")
