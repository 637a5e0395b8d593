#!/usr/bin/env python3
"""The whole command against the floor and a peer IDL compiler.

For every generated shape (bench/shapes.py) the suite runs, interleaved, in
each of N rounds:

  vekc    the whole command, writing its header (vekc -o DIR shape.idl);
  front   vekc with an emitter that writes nothing (bench/null_emitter.c):
          preprocessing, parsing and building the records, no header;
  floor   a plain process writing the same bytes into the same directory
          (dd of vekc's header, 1 MiB blocks);
  peer    omniidl -bcxx on the same interfaces in plain IDL, when omniidl is
          installed (skipped otherwise, or with --no-peer).

Every run is started by a small C program (bench/runner.c), which times it on
the wall clock from spawn to exit and reads its peak RSS and processor time
from wait4. Outputs are removed before every run, so each tool writes
afresh; one untimed round of each shape warms the caches first. The table gives medians, ratios, MB/s (10^6 bytes a second of
header written) and peak RSS, then the log-log slopes in methods and in
depth, and which goals were met.

    bench/suite.py [--vekc build/bin/vekc] [--quick] [--runs N]
                   [--emit-bench build-bench/bin/vekc_bench] [--json FILE]
"""
import argparse
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shapes  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))

WIDE_SIZES = [10, 100, 1000, 10000, 20000, 100000]
CHAIN_SIZES = [50, 100, 200, 500, 1000]
QUICK_WIDE_SIZES = [10, 100, 1000, 10000]
QUICK_CHAIN_SIZES = [50, 100, 200]

# The slopes are fitted from these sizes up: below them the process's
# start-up, not the methods, is much of the time and flattens the fit.
WIDE_SLOPE_FROM = 1000
CHAIN_SLOPE_FROM = 200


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


def build_tools(directory):
    """The runner and the null emitter, compiled into `directory`."""
    compiler = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if compiler is None:
        sys.exit("suite: no C compiler to build the runner and the null emitter")
    subprocess.run([compiler, "-O2", "-o", os.path.join(directory, "runner"),
                    os.path.join(HERE, "runner.c")], check=True)
    subprocess.run([compiler, "-O2", "-shared", "-fPIC", "-o", os.path.join(directory, "libnull.so"),
                    os.path.join(HERE, "null_emitter.c")], check=True)


def median(runs):
    return statistics.median(run.seconds for run in runs) if runs else None


class ShapeResult:
    def __init__(self, family, size):
        self.family, self.size = family, size
        self.methods = size if family == "wide" else size * shapes.CHAIN_OPERATIONS
        self.label = f"1×{size:,}" if family == "wide" else f"{size:,}×{shapes.CHAIN_OPERATIONS}"
        self.vekc, self.front, self.floor, self.peer = [], [], [], []
        self.peer_timed_out = False
        self.input_bytes = self.output_bytes = self.peer_output_bytes = 0

    def as_json(self):
        def times(runs):
            return [[run.seconds, run.cpu_seconds] for run in runs]
        return {"family": self.family, "size": self.size, "methods": self.methods,
                "input_bytes": self.input_bytes, "output_bytes": self.output_bytes,
                "peer_output_bytes": self.peer_output_bytes, "peer_timed_out": self.peer_timed_out,
                "vekc": times(self.vekc), "front": times(self.front), "floor": times(self.floor),
                "peer": times(self.peer),
                "vekc_rss_kb": max(run.rss_kb for run in self.vekc),
                "front_rss_kb": max(run.rss_kb for run in self.front),
                "peer_rss_kb": max((run.rss_kb for run in self.peer), default=None)}


class Suite:
    def __init__(self, arguments, work):
        self.arguments = arguments
        self.work = work
        self.vekc = os.path.abspath(arguments.vekc)
        self.peer = None if arguments.no_peer else shutil.which("omniidl")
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
        for path in (vekc_out, front_out, peer_dir):
            os.makedirs(path)
        source = os.path.join(directory, "shape.idl")
        with open(source, "w") as output:
            output.write(shapes.generate(family, size))
        with open(os.path.join(peer_dir, "shape.idl"), "w") as output:
            output.write(shapes.generate(family, size, for_peer=True))
        result.input_bytes = os.path.getsize(source)

        header = os.path.join(vekc_out, "shape.xih")
        reference = os.path.join(directory, "reference.xih")
        floor_copy = os.path.join(vekc_out, "floor.xih")
        peer_outputs = [os.path.join(peer_dir, name) for name in ("shape.hh", "shapeSK.cc")]
        vekc_argv = [self.vekc, "-o", vekc_out, source]
        front_argv = [self.vekc, "-s", "null", "-o", front_out, source]
        floor_argv = ["dd", f"if={reference}", f"of={floor_copy}", "bs=1M", "status=none"]
        peer_argv = [self.peer, "-bcxx", "shape.idl"] if self.peer else None

        # One untimed round warms the caches and gives the floor its bytes.
        spawn(self.tools, vekc_argv, directory)
        os.rename(header, reference)
        result.output_bytes = os.path.getsize(reference)
        spawn(self.tools, front_argv, directory, env=self.null_environment)
        if os.listdir(front_out):
            sys.exit("suite: the null emitter's run wrote a file")
        spawn(self.tools, floor_argv, directory)

        peer_wanted = peer_argv is not None and family not in self.peer_gave_up
        peer_spent = 0.0
        started = time.perf_counter()
        for round_number in range(self.arguments.runs):
            # A slow shape stops after three rounds once it has had its budget.
            if round_number >= 3 and time.perf_counter() - started > self.arguments.shape_budget:
                break
            remove(header)
            result.vekc.append(spawn(self.tools, vekc_argv, directory))
            result.front.append(spawn(self.tools, front_argv, directory, env=self.null_environment))
            remove(floor_copy)
            result.floor.append(spawn(self.tools, floor_argv, directory))
            if peer_wanted and peer_spent < self.arguments.peer_budget:
                remove(*peer_outputs)
                run = spawn(self.tools, peer_argv, peer_dir, timeout=self.arguments.peer_timeout)
                if run.timed_out:
                    result.peer_timed_out = True
                    self.peer_gave_up.add(family)
                    peer_wanted = False
                else:
                    result.peer.append(run)
                    peer_spent += run.seconds
        if result.peer:
            result.peer_output_bytes = sum(os.path.getsize(path) for path in peer_outputs)
        if os.path.getsize(header) != result.output_bytes:
            sys.exit(f"suite: the header of {result.label} changed size between runs")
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


def ratio(value):
    return "–" if value is None else (f"{value:.1f}" if value < 100 else f"{value:,.0f}")


def slope_text(value):
    return "–" if value is None else f"{value:.2f}"


def peer_cell(result, timeout):
    if result.peer_timed_out and not result.peer:
        return f"> {timeout:g} s"
    if not result.peer:
        return "–"
    text = milliseconds(median(result.peer))
    return text + (f" (n={len(result.peer)})" if len(result.peer) != len(result.vekc) else "")


def peer_ratio_cell(result, timeout):
    """The peer's median over vekc's; a lower bound when the peer did not finish."""
    if result.peer:
        return ratio(median(result.peer) / median(result.vekc))
    if result.peer_timed_out:
        return f"> {timeout / median(result.vekc):,.0f}"
    return "–"


def table(results, arguments, peer_present):
    header = ["shape", "methods", "runs", "input KB", "header MB", "vekc ms", "vekc CPU ms", "front ms", "floor ms",
              "vekc/floor", "vekc MB/s", "floor MB/s", "vekc RSS MB", "RSS B/method"]
    if peer_present:
        header += ["peer ms", "peer/vekc", "peer RSS MB"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for result in results:
        vekc, front, floor = median(result.vekc), median(result.front), median(result.floor)
        rss = max(run.rss_kb for run in result.vekc)
        row = [result.label, f"{result.methods:,}", str(len(result.vekc)), f"{result.input_bytes / 1000:,.1f}",
               f"{result.output_bytes / 1e6:,.2f}", milliseconds(vekc),
               milliseconds(statistics.median(run.cpu_seconds for run in result.vekc)), milliseconds(front),
               milliseconds(floor), ratio(vekc / floor), f"{result.output_bytes / vekc / 1e6:,.0f}",
               f"{result.output_bytes / floor / 1e6:,.0f}", f"{rss / 1024:,.1f}",
               f"{rss * 1024 / result.methods:,.0f}"]
        if peer_present:
            row += [peer_cell(result, arguments.peer_timeout), peer_ratio_cell(result, arguments.peer_timeout),
                    f"{max(run.rss_kb for run in result.peer) / 1024:,.1f}" if result.peer else "–"]
        lines.append("| " + " | ".join(row) + " |")
    return "\n".join(lines)


def family_slopes(results, family, start):
    chosen = [result for result in results if result.family == family]
    if len([result for result in chosen if result.size >= start]) >= 2:
        chosen = [result for result in chosen if result.size >= start]
    def of(pick):
        return slope([(result.size, pick(result)) for result in chosen])
    return {
        "sizes": [result.size for result in chosen],
        "vekc": of(lambda r: median(r.vekc)),
        "front": of(lambda r: median(r.front)),
        "floor": of(lambda r: median(r.floor)),
        "header bytes": of(lambda r: r.output_bytes),
        "vekc RSS": of(lambda r: max(run.rss_kb for run in r.vekc)),
        "peer": slope([(r.size, median(r.peer)) for r in chosen if r.peer])
        if any(r.peer for r in chosen) else None,
        # The last two sizes: where the growth is heading.
        "vekc (last two)": slope([(r.size, median(r.vekc)) for r in chosen[-2:]]),
        "front (last two)": slope([(r.size, median(r.front)) for r in chosen[-2:]]),
    }


def slopes_table(results):
    wide = family_slopes(results, "wide", WIDE_SLOPE_FROM)
    chain = family_slopes(results, "chain", CHAIN_SLOPE_FROM)
    rows = ["vekc", "front", "floor", "header bytes", "vekc RSS", "peer", "vekc (last two)",
            "front (last two)"]
    def sizes(family):
        chosen = family["sizes"]
        return f"{chosen[0]:,}–{chosen[-1]:,}" if len(chosen) >= 2 else "–"
    lines = [f"| log-log slope of | in methods (1×{sizes(wide)}) | in depth ({sizes(chain)}×20) |",
             "|---|---|---|"]
    for row in rows:
        lines.append(f"| {row} | {slope_text(wide[row])} | {slope_text(chain[row])} |")
    return "\n".join(lines), wide, chain


def run_emit_bench(path, quick):
    """The Google Benchmark of emit alone: medians of 3 repetitions."""
    argv = [path, "--benchmark_format=json", "--benchmark_repetitions=3",
            "--benchmark_report_aggregates_only=true"]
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
    return series


def emit_table(series):
    lines = ["| benchmark | sizes | slope (all) | slope (upper half) | µs at largest | µs a unit at largest |",
             "|---|---|---|---|---|---|"]
    for name, points in sorted(series.items()):
        points.sort()
        upper = points[len(points) // 2:]
        largest, seconds = points[-1]
        lines.append(f"| {name} | {points[0][0]:,}–{largest:,} | {slope_text(slope(points))} | "
                     f"{slope_text(slope(upper))} | {seconds * 1e6:,.0f} | {seconds * 1e6 / largest:.2f} |")
    return "\n".join(lines)


def goals(results, wide, chain, emit_series, arguments, peer_present):
    lines = []
    def verdict(met):
        return "met" if met else "NOT met"
    if peer_present:
        finished = [r for r in results if r.peer]
        ratios = [(median(r.peer) / median(r.vekc), r.label) for r in finished]
        unfinished = [r.label for r in results if not r.peer]
        if ratios:
            low = min(ratios)
            below = [label for value, label in ratios if value < 50]
            lines.append(f"- at least 50× faster than the peer wherever it finished: {verdict(not below)} "
                         f"(lowest {low[0]:.1f}× at {low[1]}"
                         + (f"; below 50× at {', '.join(below)}" if below else "") + ")"
                         + (f"; the peer did not run or finish at {', '.join(unfinished)}" if unfinished else ""))
    else:
        lines.append("- the peer (omniidl) is not installed: its goal was not measured")
    floor_ratios = [(median(r.vekc) / median(r.floor), r.label) for r in results]
    high = max(floor_ratios)
    above = [label for value, label in floor_ratios if value > 3]
    lines.append(f"- within 3× of the floor at every size: {verdict(not above)} (highest {high[0]:.1f}× at "
                 f"{high[1]}" + (f"; above 3× at {', '.join(above)}" if above else "") + ")")
    if chain["front"] is not None:
        lines.append(f"- front end's slope in depth ≤ 1.1: {verdict(chain['front'] <= 1.1)} "
                     f"({chain['front']:.2f}; last two sizes {chain['front (last two)']:.2f})")
        lines.append(f"- whole command's slope in depth no more than the header's growth: "
                     f"{verdict(chain['vekc'] <= chain['header bytes'] + 0.1)} (vekc {chain['vekc']:.2f}, "
                     f"header bytes {chain['header bytes']:.2f}; within 0.1)")
    largest = [r for r in results if r.family == "wide" and r.size == 100000]
    if largest:
        per_method = max(run.rss_kb for run in largest[0].vekc) * 1024 / largest[0].methods
        lines.append(f"- peak RSS under 1 KB a method at 1×100,000: {verdict(per_method < 1024)} "
                     f"({per_method:,.0f} B a method, {max(run.rss_kb for run in largest[0].vekc) / 1024:,.0f} MB)")
    else:
        lines.append("- peak RSS at 1×100,000: not measured (--quick)")
    if emit_series and "BM_EmitClass" in emit_series:
        points = sorted(emit_series["BM_EmitClass"])
        value = slope(points[len(points) // 2:])
        lines.append(f"- emit alone linear to {points[-1][0]:,} methods (slope ≤ 1.1): {verdict(value <= 1.1)} "
                     f"({value:.2f} from {points[len(points) // 2][0]:,}; {slope(points):.2f} over all sizes)")
    elif not emit_series:
        lines.append("- emit alone: not measured (no --emit-bench)")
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
    load = ", ".join(f"{value:.1f}" for value in os.getloadavg())
    return f"{model}, {os.cpu_count()} CPUs, load average {load}; {version}"


def main():
    parser = argparse.ArgumentParser(description="Times vekc against the floor and a peer IDL compiler.")
    parser.add_argument("--vekc", default="build/bin/vekc", help="the vekc to measure (default build/bin/vekc)")
    parser.add_argument("--quick", action="store_true",
                        help=f"smaller shapes (1×{QUICK_WIDE_SIZES[-1]:,}, {QUICK_CHAIN_SIZES[-1]}×20) and 3 runs")
    parser.add_argument("--runs", type=int, help="paired runs of every shape (default 5, 3 with --quick)")
    parser.add_argument("--wide", type=int, nargs="*", help="the sizes of the one-interface shape")
    parser.add_argument("--chain", type=int, nargs="*", help="the depths of the inheritance chains")
    parser.add_argument("--no-peer", action="store_true", help="leave the peer compiler out")
    parser.add_argument("--peer-timeout", type=float, help="seconds before a peer run is stopped "
                        "(default 30, 5 with --quick); larger shapes of its family are then skipped")
    parser.add_argument("--peer-budget", type=float,
                        help="seconds of peer runs a shape gets before its further rounds leave the peer out "
                        "(default 20, 5 with --quick)")
    parser.add_argument("--shape-budget", type=float, default=60.0,
                        help="seconds a shape gets before its rounds stop, after at least 3 (default 60)")
    parser.add_argument("--emit-bench", help="the Google Benchmark of emit (vekc_bench) to run as well")
    parser.add_argument("--json", help="write every measurement to this file")
    arguments = parser.parse_args()
    if arguments.runs is None:
        arguments.runs = 3 if arguments.quick else 5
    if arguments.peer_timeout is None:
        arguments.peer_timeout = 5.0 if arguments.quick else 30.0
    if arguments.peer_budget is None:
        arguments.peer_budget = 5.0 if arguments.quick else 20.0
    wide_sizes = arguments.wide if arguments.wide is not None else (
        QUICK_WIDE_SIZES if arguments.quick else WIDE_SIZES)
    chain_sizes = arguments.chain if arguments.chain is not None else (
        QUICK_CHAIN_SIZES if arguments.quick else CHAIN_SIZES)
    if not os.access(arguments.vekc, os.X_OK):
        sys.exit(f"suite: no vekc at {arguments.vekc} (build it, or give --vekc)")

    started = time.perf_counter()
    work = tempfile.mkdtemp(prefix="vekc-suite-", dir=os.environ.get("TMPDIR"))
    try:
        suite = Suite(arguments, work)
        peer_present = suite.peer is not None
        print(f"# {machine_line(suite.vekc)}; up to {arguments.runs} paired runs a shape"
              + (f"; peer: {suite.peer}" if peer_present else "; no peer"), flush=True)
        results = []
        for family, sizes in (("wide", wide_sizes), ("chain", chain_sizes)):
            for size in sizes:
                result = suite.measure(family, size)
                results.append(result)
                print(f"# {result.label}: vekc {milliseconds(median(result.vekc))} ms, "
                      f"floor {milliseconds(median(result.floor))} ms"
                      + (f", peer {peer_cell(result, arguments.peer_timeout)}" if peer_present else ""),
                      file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    emit_series = run_emit_bench(arguments.emit_bench, arguments.quick) if arguments.emit_bench else {}
    print()
    print(table(results, arguments, peer_present))
    print()
    text, wide, chain = slopes_table(results)
    print(text)
    largest_wide = max((r for r in results if r.family == "wide"), key=lambda r: r.size, default=None)
    if largest_wide is not None:
        print()
        print(f"At 1×{largest_wide.size:,}: vekc {median(largest_wide.vekc) * 1e6 / largest_wide.methods:.2f} µs "
              f"a method, of which the front end {median(largest_wide.front) * 1e6 / largest_wide.methods:.2f} µs.")
    if emit_series:
        print()
        print(emit_table(emit_series))
    print()
    print("Goals:")
    print(goals(results, wide, chain, emit_series, arguments, peer_present))
    print()
    print(f"# {time.perf_counter() - started:.0f} s; load average at the end "
          + ", ".join(f"{value:.1f}" for value in os.getloadavg()))
    if arguments.json:
        with open(arguments.json, "w") as output:
            json.dump({"runs": arguments.runs, "shapes": [r.as_json() for r in results],
                       "emit": emit_series}, output, indent=1)


if __name__ == "__main__":
    main()
