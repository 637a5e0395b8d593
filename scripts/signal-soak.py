#!/usr/bin/env python3
"""Soak test of the signal handling: runs vekc many times on a large input
and stops each run with a random terminating signal at a random moment.

Usage: signal-soak.py [--vekc PATH] [--runs N] [--methods N] [--jobs N]

Every run must die of the signal it was sent, leave no temporary file, and
leave the header either as it was before the run or complete (equal to the
header of an undisturbed run). A run that ends before its signal arrives is
counted apart. Not part of the test command: a thousand runs of a
100,000-method class take some minutes (see docs/fuzzing.md).
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE)
OLD_HEADER = b"old header\n"


def write_class(path, methods):
    with open(path, "w") as file:
        file.write("interface Big : VEKObject {\n")
        for i in range(methods):
            file.write(f"  long m{i}(in long a, in double b, out string c);\n")
        file.write("  implementation {\n    releaseorder: " + ", ".join(f"m{i}" for i in range(methods)) +
                   ";\n  };\n};\n")


def digest(path):
    hash = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            hash.update(block)
    return hash.hexdigest()


def default_actions():
    for number in SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def leftovers(directory):
    return [name for name in os.listdir(directory) if ".tmp" in name or name.startswith("vekc-")]


def one_run(vekc, source, work, index, duration, complete, seed):
    chosen = random.Random(seed)
    number = chosen.choice(SIGNALS)
    delay = chosen.uniform(0, 1.2 * duration)
    directory = os.path.join(work, f"run{index % 64}")
    os.makedirs(directory, exist_ok=True)
    header = os.path.join(directory, "big.xih")
    with open(header, "wb") as old:
        old.write(OLD_HEADER)
    env = dict(os.environ, TMPDIR=directory)
    started = time.monotonic()
    process = subprocess.Popen([vekc, source, "-o", directory], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=env, preexec_fn=default_actions)
    time.sleep(delay)
    process.send_signal(number)
    _, stderr = process.communicate()
    elapsed = time.monotonic() - started
    problems = []
    if process.returncode == 0:
        outcome = "finished first"
    elif process.returncode == -number:
        outcome = "died of its signal"
    else:
        outcome = "wrong end"
        problems.append(f"exit status {process.returncode} after {signal.Signals(number).name}: {stderr[-300:]!r}")
    left = leftovers(directory)
    if left:
        problems.append(f"temporary files left: {left}")
        for name in left:
            os.unlink(os.path.join(directory, name))
    with open(header, "rb") as file:
        start = file.read(len(OLD_HEADER) + 1)
    if start == OLD_HEADER:
        state = "old"
    elif digest(header) == complete:
        state = "new"
    else:
        state = "partial"
        problems.append("a partial header")
    return index, signal.Signals(number).name, outcome, state, elapsed, problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--vekc", default=os.path.join(root, "build", "bin", "vekc"))
    parser.add_argument("--runs", type=int, default=1000)
    parser.add_argument("--methods", type=int, default=100000)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seed", type=int, default=21)
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vekc-soak-")
    try:
        source = os.path.join(work, "big.idl")
        write_class(source, options.methods)
        reference = os.path.join(work, "reference")
        os.mkdir(reference)
        started = time.monotonic()
        subprocess.run([options.vekc, source, "-o", reference], check=True)
        duration = time.monotonic() - started
        complete = digest(os.path.join(reference, "big.xih"))
        print(f"{options.methods} methods: an undisturbed run takes {duration:.2f} s; "
              f"{options.runs} runs, each signalled within 1.2 times that")

        tally = {}
        failures = []
        began = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            runs = [pool.submit(one_run, options.vekc, source, work, index, duration, complete, options.seed * 100003 + index)
                    for index in range(options.runs)]
            for run in concurrent.futures.as_completed(runs):
                index, name, outcome, state, _, problems = run.result()
                key = (name, outcome, state)
                tally[key] = tally.get(key, 0) + 1
                failures += [f"run {index} ({name}): {problem}" for problem in problems]
        print(f"done in {time.monotonic() - began:.0f} s")
        print("signal   outcome             header  runs")
        for (name, outcome, state), count in sorted(tally.items()):
            print(f"{name:8} {outcome:19} {state:7} {count}")
        for failure in failures:
            print("FAIL", failure)
        print(f"{len(failures)} failures")
        return 1 if failures else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
