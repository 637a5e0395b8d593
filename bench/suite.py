#!/usr/bin/env python3
"""The whole command against the floor and a peer IDL compiler.

For every generated shape (bench/shapes.py) the suite runs, one after the
other, in each of N rounds:

  vekc    the whole command replacing an older header: vekc -o DIR shape.idl,
          where DIR/shape.xih holds a few stale bytes, so vekc writes its
          header into a new file beside the old one and renames it over;
  front   vekc with an emitter that writes nothing (bench/null_emitter.c):
          preprocessing, parsing and building the records, no header;
  floor   a plain process writing vekc's header the same way, into a new
          file beside the stale one, renamed over it (bench/floor.c);
  peer    omniidl -bcxx on the same interfaces in plain IDL, on the shapes
          with module-scope types, when omniidl is installed (skipped
          otherwise, or with --no-peer);
  before  with --before-vekc, another build of vekc (an older main) run as
          vekc is, right after it: its header must be the same bytes.

Every run is started by a small C program (bench/runner.c), which times it on
the wall clock from spawn to exit and reads its peak RSS and processor time
from wait4. One untimed round of each shape warms the caches first. The
ratios are taken pair by pair, within a round (vekc over the floor run of its
round, the peer and the older vekc over vekc), and their median given;
the times are medians of the rounds. Then the log-log slopes in methods and
in depth, the Google Benchmarks of emit alone and of the language server's
check, and which goals were met.

    bench/suite.py [--vekc build/bin/vekc] [--before-vekc OLD/bin/vekc] [--quick] [--runs N]
                   [--emit-bench build-bench/bin/vekc_bench]
                   [--lsp-bench build-bench/bin/vekc_lsp_bench] [--json FILE]
"""
import argparse
import json
import math
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shapes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

# Each family's sizes in a full run and with --quick, in the order run. The
# shapes with module-scope types come first: the goals are theirs.
FAMILIES = {
    "typedwide": ([10, 1000, 10000, 20000, 100000], [10, 1000, 10000]),
    "typedchain": ([50, 200, 500, 1000], [50, 100, 200]),
    "wide": ([1000, 10000, 100000], [1000, 10000]),
    "chain": ([200, 500, 1000], [50, 200]),
}
# The peer is compared on the shapes with module-scope types only.
PEER_FAMILIES = ("typedwide", "typedchain")
TYPES = {"typedwide": "module-scope", "typedchain": "module-scope", "wide": "basic", "chain": "basic"}

# The slopes are fitted from these sizes up: below them the process's
# start-up, not the methods, is much of the time and flattens the fit.
WIDE_SLOPE_FROM = 1000
CHAIN_SLOPE_FROM = 200

# What an older header holds before each run of vekc and of the floor: a
# few bytes that differ from the first, so the header is written anew.
STALE_HEADER = b"/* an older header */\n"


class Run:
    def __init__(self, seconds, cpu_seconds, rss_kb, status):
        self.seconds, self.cpu_seconds, self.rss_kb, self.status = seconds, cpu_seconds, rss_kb, status
        self.timed_out = status == "timeout"


def spawn(tools, argv, cwd, env=None, timeout=None):
    """Runs argv to its end through the runner; its wall time, peak RSS and exit status."""
    result_path = os.path.join(tools, "result")
    with open(os.devnull, "wb") as null, tempfile.TemporaryFile() as errors:
        completed = subprocess.run([os.path.join(tools, "runner"), result_path, f"{timeout or 0:g}", *argv],
                                   cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=null, stderr=errors)
        with open(result_path) as result:
            seconds, cpu_seconds, rss_kb, status = result.read().split(" ", 3)
        status = status.strip()
        if completed.returncode != 0 or status not in ("0", "timeout"):
            errors.seek(0)
            message = errors.read().decode(errors="replace")[-2000:]
            sys.exit(f"suite: {' '.join(argv)} failed ({status}):\n{message}")
    return Run(float(seconds), float(cpu_seconds), int(rss_kb), status)


def remove(*paths):
    for path in paths:
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass


def write_stale(path):
    with open(path, "wb") as output:
        output.write(STALE_HEADER)


def build_tools(directory):
    """The runner, the floor and the null emitter, compiled into `directory` by $CC (a command and
    its flags, such as "cc -m32" for a 32-bit vekc, which loads the emitter) or the first C compiler
    found."""
    compiler = shlex.split(os.environ.get("CC", ""))
    if not compiler:
        found = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
        if found is None:
            sys.exit("suite: no C compiler to build the runner, the floor and the null emitter")
        compiler = [found]
    for program in ("runner", "floor"):
        subprocess.run([*compiler, "-O2", "-o", os.path.join(directory, program),
                        os.path.join(HERE, program + ".c")], check=True)
    subprocess.run([*compiler, "-O2", "-shared", "-fPIC", "-o", os.path.join(directory, "libnull.so"),
                    os.path.join(HERE, "null_emitter.c")], check=True)


def median(values):
    values = list(values)
    return statistics.median(values) if values else None


def seconds_of(runs):
    return [run.seconds for run in runs]


class Round:
    """One round's runs of a shape; the peer's and the older vekc's are None when they were not run."""

    def __init__(self, vekc, front, floor, peer, before):
        self.vekc, self.front, self.floor, self.peer, self.before = vekc, front, floor, peer, before


class ShapeResult:
    def __init__(self, family, size):
        self.family, self.size = family, size
        self.methods = shapes.methods(family, size)
        self.label = f"{size:,}×{shapes.CHAIN_OPERATIONS}" if shapes.is_chain(family) else f"1×{size:,}"
        self.types = TYPES[family]
        self.rounds = []
        self.peer_timed_out = False
        self.input_bytes = self.output_bytes = self.peer_output_bytes = 0

    def runs(self, tool):
        return [getattr(r, tool) for r in self.rounds if getattr(r, tool) is not None
                and not getattr(r, tool).timed_out]

    def time(self, tool):
        return median(seconds_of(self.runs(tool)))

    def rss_kb(self, tool="vekc"):
        runs = self.runs(tool)
        return max(run.rss_kb for run in runs) if runs else None

    def floor_ratios(self):
        """vekc over the floor, pair by pair."""
        return [r.vekc.seconds / r.floor.seconds for r in self.rounds]

    def peer_ratios(self):
        """The peer over vekc, pair by pair, for the rounds in which the peer finished."""
        return [r.peer.seconds / r.vekc.seconds for r in self.rounds if r.peer is not None and not r.peer.timed_out]

    def before_ratios(self):
        """The older vekc over vekc, pair by pair: how many times faster vekc became."""
        return [r.before.seconds / r.vekc.seconds for r in self.rounds if r.before is not None]

    def peer_lower_bound(self):
        """Where the peer was stopped: how much faster vekc was at least."""
        stopped = [r.peer.seconds / r.vekc.seconds for r in self.rounds if r.peer is not None and r.peer.timed_out]
        return max(stopped) if stopped else None

    def rss_bytes_per_method(self):
        return self.rss_kb() * 1024 / self.methods

    def as_json(self):
        def run(value):
            return None if value is None else [value.seconds, value.cpu_seconds, value.rss_kb, value.status]
        return {"family": self.family, "size": self.size, "methods": self.methods,
                "input_bytes": self.input_bytes, "output_bytes": self.output_bytes,
                "peer_output_bytes": self.peer_output_bytes, "peer_timed_out": self.peer_timed_out,
                "rounds": [{"vekc": run(r.vekc), "front": run(r.front), "floor": run(r.floor), "peer": run(r.peer),
                            "before": run(r.before)} for r in self.rounds]}


class Suite:
    def __init__(self, arguments, work):
        self.arguments = arguments
        self.work = work
        self.vekc = os.path.abspath(arguments.vekc)
        self.peer = None if arguments.no_peer else shutil.which("omniidl")
        self.before = os.path.abspath(arguments.before_vekc) if arguments.before_vekc else None
        self.tools = os.path.join(work, "tools")
        os.makedirs(self.tools)
        build_tools(self.tools)
        self.null_environment = dict(os.environ, VEKC_EMITTER_DIR=self.tools)
        # A family whose peer did not finish a size is not given a larger one.
        self.peer_gave_up = set()

    def measure(self, family, size):
        result = ShapeResult(family, size)
        directory = os.path.join(self.work, f"{family}{size}")
        vekc_out = os.path.join(directory, "out")
        front_out = os.path.join(directory, "front")
        peer_dir = os.path.join(directory, "peer")
        before_out = os.path.join(directory, "before")
        for path in (vekc_out, front_out, peer_dir, before_out):
            os.makedirs(path)
        source = os.path.join(directory, "shape.idl")
        with open(source, "w") as output:
            output.write(shapes.generate(family, size))
        with open(os.path.join(peer_dir, "shape.idl"), "w") as output:
            output.write(shapes.generate(family, size, for_peer=True))
        result.input_bytes = os.path.getsize(source)

        header = os.path.join(vekc_out, "shape.xih")
        reference = os.path.join(directory, "reference.xih")
        peer_outputs = [os.path.join(peer_dir, name) for name in ("shape.hh", "shapeSK.cc")]
        vekc_argv = [self.vekc, "-o", vekc_out, source]
        front_argv = [self.vekc, "-s", "null", "-o", front_out, source]
        floor_argv = [os.path.join(self.tools, "floor"), reference, header]
        peer_argv = [self.peer, "-bcxx", "shape.idl"] if self.peer else None
        before_header = os.path.join(before_out, "shape.xih")
        before_argv = [self.before, "-o", before_out, source] if self.before else None

        # One untimed round warms the caches and gives the floor its bytes.
        spawn(self.tools, vekc_argv, directory)
        os.rename(header, reference)
        result.output_bytes = os.path.getsize(reference)
        spawn(self.tools, front_argv, directory, env=self.null_environment)
        if os.listdir(front_out):
            sys.exit("suite: the null emitter's run wrote a file")
        write_stale(header)
        spawn(self.tools, floor_argv, directory)
        if before_argv:
            spawn(self.tools, before_argv, directory)
            with open(reference, "rb") as new, open(before_header, "rb") as old:
                if new.read() != old.read():
                    sys.exit(f"suite: the header of {result.label} differs from the older vekc's")

        peer_wanted = (peer_argv is not None and family in PEER_FAMILIES and family not in self.peer_gave_up)
        peer_spent = 0.0
        started = time.perf_counter()
        for round_number in range(self.arguments.runs):
            # A slow shape stops after three rounds once it has had its budget.
            if round_number >= 3 and time.perf_counter() - started > self.arguments.shape_budget:
                break
            write_stale(header)
            vekc = spawn(self.tools, vekc_argv, directory)
            if os.path.getsize(header) != result.output_bytes:
                sys.exit(f"suite: the header of {result.label} changed size between runs")
            before = None
            if before_argv:
                write_stale(before_header)
                before = spawn(self.tools, before_argv, directory)
            front = spawn(self.tools, front_argv, directory, env=self.null_environment)
            write_stale(header)
            floor = spawn(self.tools, floor_argv, directory)
            peer = None
            if peer_wanted and peer_spent < self.arguments.peer_budget:
                remove(*peer_outputs)
                peer = spawn(self.tools, peer_argv, peer_dir, timeout=self.arguments.peer_timeout)
                peer_spent += peer.seconds
                if peer.timed_out:
                    result.peer_timed_out = True
                    self.peer_gave_up.add(family)
                    peer_wanted = False
            result.rounds.append(Round(vekc, front, floor, peer, before))
        if result.runs("peer"):
            result.peer_output_bytes = sum(os.path.getsize(path) for path in peer_outputs)
        shutil.rmtree(directory)
        return result


def slope(points):
    """Least-squares slope of log(y) against log(x)."""
    points = [(x, y) for x, y in points if x and y]
    if len(points) < 2:
        return None
    xs = [math.log(x) for x, _ in points]
    ys = [math.log(y) for _, y in points]
    mean_x, mean_y = sum(xs) / len(xs), sum(ys) / len(ys)
    spread = sum((x - mean_x) ** 2 for x in xs)
    return sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys)) / spread


def milliseconds(seconds):
    if seconds is None:
        return "–"
    return f"{seconds * 1000:,.1f}" if seconds < 10 else f"{seconds * 1000:,.0f}"


def ratio(value, digits=1):
    return "–" if value is None else (f"{value:.{digits}f}" if value < 100 else f"{value:,.0f}")


def ratio_range(values, digits=1):
    """The median ratio and, when the pairs disagree, their range."""
    if not values:
        return "–"
    low, high = (ratio(value, digits) for value in (min(values), max(values)))
    text = ratio(median(values), digits)
    return text if low == high else f"{text} ({low}–{high})"


def slope_text(value):
    return "–" if value is None else f"{value:.2f}"


def kilobytes(rss_kb):
    """ru_maxrss (KiB) in 10^3 bytes."""
    return rss_kb * 1024 / 1000


def peer_cell(result, timeout):
    peer = result.runs("peer")
    if result.peer_timed_out and not peer:
        return f"> {timeout:g} s"
    if not peer:
        return "–"
    text = milliseconds(result.time("peer"))
    return text + (f" (n={len(peer)})" if len(peer) != len(result.rounds) else "")


def peer_ratio(result):
    """The peer's median ratio over vekc, or a lower bound when it was stopped: (value, is lower bound)."""
    ratios = result.peer_ratios()
    if ratios:
        return median(ratios), False
    bound = result.peer_lower_bound()
    return (bound, True) if bound is not None else (None, False)


def peer_ratio_cell(result):
    value, bound = peer_ratio(result)
    if bound:
        return f"> {ratio(value)}"
    return ratio_range(result.peer_ratios())


def summary_table(results, arguments, peer_present, before_present):
    """The table of docs/performance.md: one row a shape."""
    header = ["D×M", "types", "vekc ms", "front ms", "floor ms"]
    header += ["omniidl ms"] if peer_present else []
    header += ["vekc/floor"] + (["omniidl/vekc"] if peer_present else []) + ["peak RSS MB", "KB a method"]
    header += ["before ms", "before/vekc"] if before_present else []
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for result in results:
        rss = result.rss_kb()
        row = [result.label, result.types, milliseconds(result.time("vekc")), milliseconds(result.time("front")),
               milliseconds(result.time("floor"))]
        row += [peer_cell(result, arguments.peer_timeout)] if peer_present else []
        row += [ratio_range(result.floor_ratios())]
        row += [peer_ratio_cell(result)] if peer_present else []
        row += [f"{kilobytes(rss) / 1000:,.1f}", f"{kilobytes(rss) / result.methods:,.2f}"]
        if before_present:
            row += [milliseconds(result.time("before")), ratio_range(result.before_ratios(), digits=2)]
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def detail_table(results, peer_present):
    header = ["D×M", "types", "methods", "runs", "input KB", "header MB", "vekc CPU ms", "front CPU ms",
              "vekc MB/s", "floor MB/s", "front RSS MB"]
    if peer_present:
        header += ["omniidl output MB", "omniidl RSS MB"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for result in results:
        row = [result.label, result.types, f"{result.methods:,}", str(len(result.rounds)),
               f"{result.input_bytes / 1000:,.1f}", f"{result.output_bytes / 1e6:,.2f}",
               milliseconds(median(run.cpu_seconds for run in result.runs("vekc"))),
               milliseconds(median(run.cpu_seconds for run in result.runs("front"))),
               f"{result.output_bytes / result.time('vekc') / 1e6:,.0f}",
               f"{result.output_bytes / result.time('floor') / 1e6:,.0f}",
               f"{kilobytes(result.rss_kb('front')) / 1000:,.1f}"]
        if peer_present:
            peer_rss = result.rss_kb("peer")
            row += [f"{result.peer_output_bytes / 1e6:,.2f}" if result.peer_output_bytes else "–",
                    f"{kilobytes(peer_rss) / 1000:,.1f}" if peer_rss else "–"]
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def family_slopes(results, family):
    start = CHAIN_SLOPE_FROM if shapes.is_chain(family) else WIDE_SLOPE_FROM
    chosen = [result for result in results if result.family == family]
    if len([result for result in chosen if result.size >= start]) >= 2:
        chosen = [result for result in chosen if result.size >= start]
    def of(pick):
        return slope([(result.size, pick(result)) for result in chosen])
    with_peer = [r for r in chosen if r.runs("peer")]
    return {
        "sizes": [result.size for result in chosen],
        "vekc": of(lambda r: r.time("vekc")),
        "front": of(lambda r: r.time("front")),
        "floor": of(lambda r: r.time("floor")),
        "header bytes": of(lambda r: r.output_bytes),
        "vekc RSS": of(lambda r: r.rss_kb()),
        "peer": slope([(r.size, r.time("peer")) for r in with_peer]) if len(with_peer) >= 2 else None,
        # The last two sizes: where the growth is heading.
        "vekc (last two)": slope([(r.size, r.time("vekc")) for r in chosen[-2:]]),
        "front (last two)": slope([(r.size, r.time("front")) for r in chosen[-2:]]),
    }


def slopes_table(results):
    present = [family for family in FAMILIES if any(r.family == family for r in results)]
    slopes = {family: family_slopes(results, family) for family in present}
    rows = ["vekc", "front", "floor", "header bytes", "vekc RSS", "peer", "vekc (last two)", "front (last two)"]
    def column(family):
        chosen = slopes[family]["sizes"]
        sizes = f"{chosen[0]:,}–{chosen[-1]:,}" if len(chosen) >= 2 else "–"
        where = f"in depth ({sizes}×20)" if shapes.is_chain(family) else f"in methods (1×{sizes})"
        return f"{where}, {TYPES[family]}"
    lines = ["| log-log slope of | " + " | ".join(column(family) for family in present) + " |",
             "|---|" + "---|" * len(present)]
    for row in rows:
        lines.append(f"| {row} | " + " | ".join(slope_text(slopes[family][row]) for family in present) + " |")
    return "\n".join(lines), slopes


def run_google_benchmark(path, quick, extra=()):
    """A Google Benchmark binary's medians of 3 repetitions: {name: [(argument, seconds)]}."""
    argv = [path, "--benchmark_format=json", "--benchmark_repetitions=3",
            "--benchmark_report_aggregates_only=true", *extra]
    if quick:
        argv.append("--benchmark_min_time=0.05")
    completed = subprocess.run(argv, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    series = {}
    for entry in json.loads(completed.stdout)["benchmarks"]:
        if entry.get("aggregate_name") != "median" or "/" not in entry["run_name"]:
            continue
        name, size = entry["run_name"].split("/")[:2]
        series.setdefault(name, []).append((int(size), entry["real_time"] * scale[entry["time_unit"]]))
    for points in series.values():
        points.sort()
    return series


def upper_half(points):
    return points[len(points) // 2:]


def between(points, low, high):
    return [(size, seconds) for size, seconds in points if low <= size <= high]


def emit_table(series):
    lines = ["| benchmark | sizes | slope (all) | slope (upper half) | µs at largest | µs a unit at largest |",
             "|---|---|---|---|---|---|"]
    for name, points in sorted(series.items()):
        upper = upper_half(points)
        largest, seconds = points[-1]
        lines.append(f"| {name} | {points[0][0]:,}–{largest:,} | {slope_text(slope(points))} | "
                     f"{slope_text(slope(upper))} ({upper[0][0]:,}–{largest:,}) | {seconds * 1e6:,.0f} | "
                     f"{seconds * 1e6 / largest:.2f} |")
    return "\n".join(lines)


def lsp_table(series):
    lines = ["| benchmark | median ms |", "|---|---|"]
    for name, points in sorted(series.items()):
        for size, seconds in points:
            lines.append(f"| {name}/{size} | {seconds * 1000:,.1f} |")
    return "\n".join(lines)


# The speed of vekc over the peer's that each shape of module-scope types
# must reach: 50× from 1×20,000 and on every chain, 35× from 1×1,000.
def peer_goal(result):
    if result.methods < 1000:
        return None
    if shapes.is_chain(result.family) or result.size >= 20000:
        return 50
    return 35


def goals(results, slopes, emit_series, lsp_series, arguments, peer_present):
    """The goals, each a row (goal, verdict with the figures)."""
    rows = []
    def verdict(met):
        return "**met**" if met else "**missed**"

    def listed(pairs):
        return ", ".join(f"{text} at {label}" for text, label in pairs)

    if peer_present:
        rated = [(r, peer_goal(r)) for r in results if r.family in PEER_FAMILIES and peer_goal(r) is not None]
        figures, missed, unmeasured = [], [], []
        for result, wanted in rated:
            value, bound = peer_ratio(result)
            if value is None:
                unmeasured.append(result.label)
                continue
            text = ("> " if bound else "") + f"{ratio(value)}× (goal {wanted}×)"
            figures.append((text, result.label))
            # A lower bound under the goal says nothing either way.
            if value < wanted and not bound:
                missed.append(result.label)
        if figures:
            rows.append(("≥ 50× faster than omniidl at 1×20,000 and at 50×20 and deeper, ≥ 35× at 1×1,000 "
                         "and 1×10,000",
                         f"{verdict(not missed)}: {listed(figures)}"
                         + (f"; omniidl not run at {', '.join(unmeasured)}" if unmeasured else "")))
    else:
        rows.append(("≥ 50× (35×) faster than omniidl", "not measured: no peer (--no-peer, or omniidl is not installed)"))

    from_1000 = [r for r in results if r.methods >= 1000]
    if from_1000:
        figures = [(f"{ratio(median(r.floor_ratios()))}×", f"{r.label} ({r.types})") for r in from_1000]
        above = [r.label for r in from_1000 if median(r.floor_ratios()) > 10]
        rows.append(("≤ 10× the floor at every shape from 1×1,000 up", f"{verdict(not above)}: {listed(figures)}"))

    chains = [family for family in slopes if shapes.is_chain(family) and slopes[family]["front"] is not None]
    if chains:
        rows.append(("front end's slope in depth ≤ 1.1",
                     verdict(all(slopes[f]["front"] <= 1.1 for f in chains)) + ": "
                     + "; ".join(f"{slopes[f]['front']:.2f} with {TYPES[f]} types (last two sizes "
                                 f"{slopes[f]['front (last two)']:.2f})" for f in chains)))
        rows.append(("whole command's slope in depth ≤ the header's + 0.1",
                     verdict(all(slopes[f]["vekc"] <= slopes[f]["header bytes"] + 0.1 for f in chains)) + ": "
                     + "; ".join(f"{slopes[f]['vekc']:.2f} against the header's {slopes[f]['header bytes']:.2f} "
                                 f"with {TYPES[f]} types (last two sizes {slopes[f]['vekc (last two)']:.2f})"
                                 for f in chains)))

    largest = [r for r in results if not shapes.is_chain(r.family) and r.size == 100000]
    if largest:
        rows.append(("peak RSS ≤ 1.5 KB a method at 1×100,000",
                     verdict(all(kilobytes(r.rss_kb()) / r.methods <= 1.5 for r in largest)) + ": "
                     + "; ".join(f"{kilobytes(r.rss_kb()) / r.methods:.2f} KB a method "
                                 f"({kilobytes(r.rss_kb()) / 1000:,.0f} MB) with {r.types} types"
                                 for r in largest)))
    else:
        rows.append(("peak RSS ≤ 1.5 KB a method at 1×100,000", "not measured (no 1×100,000 shape)"))

    if "BM_EmitClass" in emit_series and "BM_EmitDeepClass" in emit_series:
        wide, deep = emit_series["BM_EmitClass"], emit_series["BM_EmitDeepClass"]
        wide_slope, deep_slope = slope(upper_half(wide)), slope(upper_half(deep))
        rows.append((f"`emit` alone linear (slope ≤ 1.1) to {wide[-1][0]:,} methods and on deep chains",
                     f"{verdict(wide_slope <= 1.1 and deep_slope <= 1.1)}: BM_EmitClass {wide_slope:.2f} over "
                     f"{upper_half(wide)[0][0]:,}–{wide[-1][0]:,} ({slope(wide):.2f} over all sizes); "
                     f"BM_EmitDeepClass {deep_slope:.2f} over {upper_half(deep)[0][0]:,}–{deep[-1][0]:,} "
                     f"({slope(deep):.2f} over all)"))
    if "BM_EmitManyParents" in emit_series:
        points = between(emit_series["BM_EmitManyParents"], 1000, 10000)
        if len(points) >= 2:
            value = slope(points)
            rows.append(("`emit` of a class of many parents linear (slope ≤ 1.1) from 1,000 to 10,000 parents",
                         f"{verdict(value <= 1.1)}: {value:.2f}"))
    if not emit_series:
        rows.append(("`emit` alone", "not measured (no --emit-bench)"))
    recheck = dict(lsp_series.get("BM_RecheckAfterEdit", []))
    if 10000 in recheck:
        rows.append(("the language server's check after an edit of a 10,000-method class under 100 ms",
                     f"{verdict(recheck[10000] < 0.1)}: {recheck[10000] * 1000:.1f} ms"))
    lines = ["| goal | result |", "|---|---|"]
    lines += [f"| {goal} | {result} |" for goal, result in rows]
    return "\n".join(lines)


def machine_line(vekc):
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    version = subprocess.run([vekc, "--version"], stdout=subprocess.PIPE, text=True).stdout.strip()
    return f"{model}, {os.cpu_count()} CPUs, load average {load_average()}; {version}"


def load_average():
    return ", ".join(f"{value:.1f}" for value in os.getloadavg())


def main():
    parser = argparse.ArgumentParser(description="Times vekc against the floor and a peer IDL compiler.")
    parser.add_argument("--vekc", default="build/bin/vekc", help="the vekc to measure (default build/bin/vekc)")
    parser.add_argument("--quick", action="store_true", help="smaller shapes and 3 runs")
    parser.add_argument("--runs", type=int, help="paired runs of every shape (default 5, 3 with --quick)")
    parser.add_argument("--families", nargs="+", choices=list(FAMILIES), help="the shapes to run (default all)")
    parser.add_argument("--wide", type=int, nargs="*", help="the sizes of the one-interface shapes")
    parser.add_argument("--chain", type=int, nargs="*", help="the depths of the inheritance chains")
    parser.add_argument("--no-peer", action="store_true", help="leave the peer compiler out")
    parser.add_argument("--before-vekc", help="an older build of vekc to run beside it, paired; "
                        "its headers must be the same bytes")
    parser.add_argument("--peer-timeout", type=float, help="seconds before a peer run is stopped "
                        "(default 30, 5 with --quick); larger shapes of its family are then skipped")
    parser.add_argument("--peer-budget", type=float,
                        help="seconds of peer runs a shape gets before its further rounds leave the peer out "
                        "(default 20, 5 with --quick)")
    parser.add_argument("--shape-budget", type=float, default=60.0,
                        help="seconds a shape gets before its rounds stop, after at least 3 (default 60)")
    parser.add_argument("--emit-bench", help="the Google Benchmark of emit (vekc_bench) to run as well")
    parser.add_argument("--lsp-bench", help="the Google Benchmark of the language server (vekc_lsp_bench)")
    parser.add_argument("--json", help="write every measurement to this file")
    arguments = parser.parse_args()
    if arguments.runs is None:
        arguments.runs = 3 if arguments.quick else 5
    if arguments.peer_timeout is None:
        arguments.peer_timeout = 5.0 if arguments.quick else 30.0
    if arguments.peer_budget is None:
        arguments.peer_budget = 5.0 if arguments.quick else 20.0
    plan = []
    for family in arguments.families or FAMILIES:
        sizes = arguments.chain if shapes.is_chain(family) else arguments.wide
        if sizes is None:
            sizes = FAMILIES[family][1 if arguments.quick else 0]
        plan += [(family, size) for size in sizes]
    for path in (arguments.vekc, arguments.before_vekc):
        if path and not os.access(path, os.X_OK):
            sys.exit(f"suite: no vekc at {path} (build it, or give --vekc or --before-vekc)")

    started = time.perf_counter()
    work = tempfile.mkdtemp(prefix="vekc-suite-", dir=os.environ.get("TMPDIR"))
    try:
        suite = Suite(arguments, work)
        peer_present = suite.peer is not None
        print(f"# {machine_line(suite.vekc)}; up to {arguments.runs} paired runs a shape"
              + (f"; peer: {suite.peer}" if peer_present else "; no peer")
              + (f"; before: {suite.before}" if suite.before else ""), flush=True)
        results = []
        for family, size in plan:
            result = suite.measure(family, size)
            results.append(result)
            print(f"# {result.label} ({result.types}): vekc {milliseconds(result.time('vekc'))} ms, "
                  f"floor {milliseconds(result.time('floor'))} ms"
                  + (f", peer {peer_cell(result, arguments.peer_timeout)}" if peer_present else "")
                  + (f", before {milliseconds(result.time('before'))} ms" if suite.before else "")
                  + f"; load {load_average()}", file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    emit_series = run_google_benchmark(arguments.emit_bench, arguments.quick) if arguments.emit_bench else {}
    lsp_series = run_google_benchmark(arguments.lsp_bench, arguments.quick) if arguments.lsp_bench else {}
    print()
    print(summary_table(results, arguments, peer_present, suite.before is not None))
    print()
    print(detail_table(results, peer_present))
    print()
    text, slopes = slopes_table(results)
    print(text)
    for result in results:
        if not shapes.is_chain(result.family) and result.size == max(r.size for r in results
                                                                   if r.family == result.family):
            print()
            print(f"At {result.label} ({result.types}): vekc {result.time('vekc') * 1e6 / result.methods:.2f} µs "
                  f"a method, of which the front end {result.time('front') * 1e6 / result.methods:.2f} µs.")
    if emit_series:
        print()
        print(emit_table(emit_series))
    if lsp_series:
        print()
        print(lsp_table(lsp_series))
    print()
    print(goals(results, slopes, emit_series, lsp_series, arguments, peer_present))
    print()
    print(f"# {time.perf_counter() - started:.0f} s; load average at the end {load_average()}")
    if arguments.json:
        with open(arguments.json, "w") as output:
            json.dump({"runs": arguments.runs, "shapes": [r.as_json() for r in results],
                       "emit": emit_series, "lsp": lsp_series}, output, indent=1)


if __name__ == "__main__":
    main()
