#!/usr/bin/env python3
"""Measures the profiles program against other XML parsers doing the same job.

    python3 bench/run.py [--size MB] [--small MB] [--rounds N] ...   (make bench)
    python3 bench/run.py --update-results ...          (make bench BENCH_UPDATE=1)

Steps, each printed as it runs:
  1. packages: the peers need the Debian packages below; when one is missing
     it is installed if we run as root with apt-get, otherwise named;
  2. build: an optimised tree (the release preset) with the benchmarks;
  3. inputs: two shapes of generated document, a big one for timing and a
     small one for instruction counts (bench/gen.cpp);
  4. check: every peer must print exactly the bytes that profiles prints,
     on every input, or the run fails; this run also warms the page cache;
  5. timing: all programs in turn, round after round, medians;
  6. instructions per input byte from callgrind on the small inputs, also
     for profiles built without SIMD and against musl (each checked to
     print the same bytes first);
  7. micro-benchmarks of the reader's hot routines (Google Benchmark);
  8. results.md and throughput.svg in the build tree's results/ directory
     (build/bench/results); with --update-results also in bench/results,
     the copy kept in the repository and quoted by the README.
The exit status is 0 when every step that could run passed, 1 when an
output differed or a program failed, 2 on a usage or build error.
"""

import argparse
import concurrent.futures
import datetime
import glob
import json
import math
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COMMITTED_RESULTS = os.path.join(ROOT, "bench", "results")
SHAPES = ("directory", "records")


class Program:
    """One measured program: a label, its executable in the build tree, what
    it is, the Debian package that its parser comes from, and the arguments
    it takes before the input."""

    def __init__(self, label, target, role, package=None, args=()):
        self.label = label
        self.target = target  # path below the build tree
        self.role = role  # "reader", "mode" (the reader read another way), "peer" or "bound"
        self.package = package
        self.args = list(args)
        self.path = None  # set once built

    def command(self, path):
        return [self.path] + self.args + [path]


PROGRAMS = [
    Program("profiles", "profiles", "reader"),
    # Standard reading, and the same job from memory (bench/memory_profiles.cpp).
    Program("profiles --standard", "profiles", "mode", args=["--standard"]),
    Program("profiles, memory input", "bench/memory_profiles", "mode"),
    Program("expat", "bench/expat_profiles", "peer", "libexpat1-dev"),
    Program("libxml2", "bench/libxml2_profiles", "peer", "libxml2-dev"),
    Program("pugixml", "bench/pugixml_profiles", "peer", "libpugixml-dev"),
    Program("getc bound", "bench/getc_count", "bound"),
    Program("memchr bound", "bench/memchr_count", "bound"),
]
# Other packages the run uses, and what for.
TOOLS = {"libbenchmark-dev": "micro-benchmarks", "valgrind": "instruction counts",
         "musl-tools": "the musl build of profiles"}

# Other builds of profiles from the same sources, measured by instruction
# counts beside the default one: what an embedder who copies the sources
# gets, what targets without a known vector unit get, and a C library other
# than glibc (static, as on Alpine). Label, the directory below the build
# tree, and the configure options; None for the vendored build, which is no
# CMake build but one compiler command over the two source folders.
MUSL_TOOLCHAIN = os.path.join(ROOT, "cmake", "toolchains", "x86_64-linux-musl.cmake")
VARIANTS = [
    ("profiles, vendored (c++ -O2)", "vendored", None),
    ("profiles, SIMD off", "no-simd", ["-DCMAKE_CXX_FLAGS=-DXMLMIN_NO_SIMD"]),
    ("profiles, musl", "musl", ["-DCMAKE_TOOLCHAIN_FILE=" + MUSL_TOOLCHAIN]),
]


def vendored_build(tree):
    """The commands that build profiles the way the README tells embedders
    to: every reader and program source in one compiler call, -O2, nothing
    configured."""
    sources = sorted(glob.glob(os.path.join(ROOT, "reader", "src", "*.cpp"))
                     + glob.glob(os.path.join(ROOT, "app", "*.cpp")))
    compiler = os.environ.get("CXX") or "c++"
    return [["mkdir", "-p", tree],
            [compiler, "-O2", "-std=c++17", "-I" + os.path.join(ROOT, "reader", "include")]
            + sources + ["-o", os.path.join(tree, "profiles")]]


class Failure(Exception):
    """A check or a measured program failed: the run stops with status 1."""


def say(text=""):
    print(text, flush=True)


def step(title):
    say()
    say("== " + title)


def options():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                     epilog="Results go to BUILD_DIR/results; the committed "
                                     "bench/results change only with --update-results.")
    parser.add_argument("--size", type=float, default=64,
                        help="megabytes of each timing input (default 64)")
    parser.add_argument("--small", type=float, default=1,
                        help="megabytes of each callgrind input (default 1)")
    parser.add_argument("--rounds", type=int, default=11,
                        help="timing rounds, at least 1 (default 11)")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench"),
                        help="build tree (default build/bench)")
    parser.add_argument("--no-install", action="store_true",
                        help="only name missing packages, never install them")
    parser.add_argument("--no-callgrind", action="store_true", help="skip instruction counts")
    parser.add_argument("--no-micro", action="store_true", help="skip micro-benchmarks")
    parser.add_argument("--update-results", action="store_true",
                        help="also write the results into bench/results, the committed copy "
                        "(make bench BENCH_UPDATE=1)")
    args = parser.parse_args()
    if args.rounds < 1 or args.size <= 0 or args.small <= 0:
        parser.error("sizes and rounds must be positive")
    return args


# ---- 1. packages ---------------------------------------------------------

def installed(package):
    """True or False when dpkg can tell, None on a system without dpkg."""
    if shutil.which("dpkg-query") is None:
        return None
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                            capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.endswith(" installed")


def ensure_packages(allow_install):
    wanted = [p.package for p in PROGRAMS if p.package] + list(TOOLS)
    missing = [p for p in wanted if installed(p) is False]
    if not missing:
        say("all packages present" if installed(wanted[0]) is not None
            else "no dpkg here: the build finds what it can")
        return
    if allow_install and os.geteuid() == 0 and shutil.which("apt-get"):
        say("installing " + " ".join(missing))
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        for command in (["apt-get", "update", "-qq"],
                        ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing):
            result = subprocess.run(command, env=env, capture_output=True, text=True)
            if result.returncode != 0:
                sys.stderr.write(result.stdout + result.stderr)
        missing = [p for p in missing if installed(p) is False]
    for package in missing:
        use = TOOLS.get(package) or next(p.label for p in PROGRAMS if p.package == package)
        say(f"missing: {use} needs the Debian package {package} (apt-get install {package})")


# ---- 2. build ------------------------------------------------------------

def build(build_dir):
    jobs = str(os.cpu_count() or 4)
    configure = ["cmake", "--preset", "release", "-B", build_dir,
                 "-DXMLMIN_BUILD_BENCH=ON", "-DXMLMIN_BUILD_TESTS=OFF"]
    for command in (configure, ["cmake", "--build", build_dir, "-j", jobs]):
        say("$ " + " ".join(os.path.relpath(c, ROOT) if c == build_dir else c for c in command))
        result = subprocess.run(command, cwd=ROOT, capture_output=True, text=True)
        if result.returncode != 0:
            sys.stderr.write(result.stdout + result.stderr)
            sys.exit(2)
    with open(os.path.join(build_dir, "bench", "targets.txt")) as listing:
        targets = set(listing.read().split()) | {"profiles"}
    for program in PROGRAMS:
        path = os.path.join(build_dir, program.target)
        if os.path.basename(program.target) in targets and os.access(path, os.X_OK):
            program.path = path
        elif program.role == "reader":
            sys.exit("bench: the build made no profiles program")
        elif program.role == "mode":
            say(f"left out: {program.label} (the reader of this build has no memory input)")
        else:
            say(f"left out: {program.label} (install {program.package})")
    global RUNNER
    RUNNER = os.path.join(build_dir, "bench", "xmlmin_runner")
    standard = next(p for p in PROGRAMS if p.args == ["--standard"])
    if standard.path and not reads_standard_xml(standard, build_dir):
        say(f"left out: {standard.label} (the reader of this build has no standard reading)")
        standard.path = None
    return [p for p in PROGRAMS if p.path]


def reads_standard_xml(program, build_dir):
    """Whether the program finds an attribute after a tab, which only
    standard reading does."""
    probe = os.path.join(build_dir, "standard-probe.xml")
    with open(probe, "w") as out:
        out.write('<users><user\tname="probe"/></users>\n')
    result = subprocess.run(program.command(probe), capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.startswith("name=probe ")


def build_variants(build_dir):
    """The VARIANTS that can be built here, as programs of role "variant"."""
    built = []
    for label, folder, options in VARIANTS:
        if folder == "musl" and (platform.machine() != "x86_64" or shutil.which("musl-gcc") is None):
            say(f"left out: {label} (x86-64 and musl-tools needed)")
            continue
        tree = os.path.join(build_dir, "variants", folder)
        commands = vendored_build(tree) if options is None else (
            ["cmake", "--preset", "release", "-B", tree, "-DXMLMIN_BUILD_TESTS=OFF"] + options,
            ["cmake", "--build", tree, "--target", "profiles", "-j", str(os.cpu_count() or 4)])
        for command in commands:
            result = subprocess.run(command, cwd=ROOT, capture_output=True, text=True)
            if result.returncode != 0:
                sys.stderr.write(result.stdout + result.stderr)
                sys.exit(2)
        say(f"{label}: {os.path.relpath(tree, ROOT)}")
        program = Program(label, "profiles", "variant")
        program.path = os.path.join(tree, "profiles")
        built.append(program)
    return built


def check_variants(variants, reader, inputs, out_dir):
    """Every variant must print what the default profiles prints."""
    failed = []
    for path in inputs:
        expected = os.path.join(out_dir, "default.out")
        run([reader.path, path], expected)
        with open(expected, "rb") as out:
            want = out.read()
        for variant in variants:
            got_path = os.path.join(out_dir, "variant.out")
            run([variant.path, path], got_path)
            with open(got_path, "rb") as out:
                got = out.read()
            if got != want:
                failed.append(f"{variant.label} on {os.path.basename(path)}: "
                              + first_difference(want, got))
    if failed:
        raise Failure("\n".join(failed))


# ---- 3. inputs -----------------------------------------------------------

def generate(build_dir, shape, size):
    """The input of that shape and size, made again when the generator is
    newer than it."""
    generator = os.path.join(build_dir, "bench", "xmlmin_gen")
    folder = os.path.join(build_dir, "inputs")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, f"{shape}-{size}.xml")
    if not os.path.exists(path) or os.path.getmtime(path) < os.path.getmtime(generator):
        # Written aside first: an interrupted run leaves no short input behind.
        subprocess.run([generator, shape, str(size), path + ".part"], check=True)
        os.replace(path + ".part", path)
    return path


# ---- running a program ---------------------------------------------------

class Run:
    def __init__(self, seconds, peak_kib, status, errors):
        self.seconds = seconds
        self.peak_kib = peak_kib
        self.status = status
        self.errors = errors


RUNNER = None  # the runner executable, set once built


def run(command, output):
    """Runs a command with its standard output going to the named file,
    through the runner, which times it and takes its peak resident size."""
    result = subprocess.run([RUNNER, output] + command, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, errors="replace")
    fields = result.stdout.split()
    if result.returncode != 0 or len(fields) != 3:
        raise Failure(f"cannot run {command[0]}: {result.stderr.strip()}")
    return Run(float(fields[0]), int(fields[1]), int(fields[2]), result.stderr)


# ---- 4. check ------------------------------------------------------------

def first_difference(expected, got):
    a = expected.split(b"\n")
    b = got.split(b"\n")
    for number, (x, y) in enumerate(zip(a, b), 1):
        if x != y:
            return f"line {number}: profiles {x[:120]!r}, peer {y[:120]!r}"
    return f"profiles has {len(a) - 1} lines, the peer {len(b) - 1}"


def check(programs, inputs, out_dir):
    """Runs every program once on every input. Returns the peak resident
    size of profiles per input, and raises Failure on any difference."""
    os.makedirs(out_dir, exist_ok=True)
    peaks = {}
    failed = []
    for path in inputs:
        outputs = {}
        for program in programs:
            out_path = os.path.join(out_dir, program.label.replace("/", "_").replace(" ", "_")
                                    .replace(",", "") + ".out")
            result = run(program.command(path), out_path)
            with open(out_path, "rb") as out:
                outputs[program.label] = out.read()
            if result.status != 0 or result.errors:
                failed.append(f"{program.label} on {os.path.basename(path)}: status "
                              f"{result.status} {result.errors.strip()[:300]}")
            if program.role == "reader":
                peaks[path] = result.peak_kib
        expected = outputs["profiles"]
        lines = expected.count(b"\n")
        if lines == 0:
            failed.append(f"profiles printed nothing for {os.path.basename(path)}")
        verdicts = []
        for program in programs:
            got = outputs[program.label]
            if program.role in ("peer", "mode"):
                if got == expected:
                    verdicts.append(f"{program.label} same")
                else:
                    verdicts.append(f"{program.label} DIFFERS")
                    failed.append(f"{program.label} on {os.path.basename(path)}: "
                                  + first_difference(expected, got))
        counts = {outputs[p.label] for p in programs if p.role == "bound"}
        if len(counts) > 1:
            failed.append(f"the bounds count differently on {os.path.basename(path)}")
        say(f"{os.path.basename(path)}: {lines} lines; " + ", ".join(verdicts))
    if failed:
        raise Failure("\n".join(failed))
    return peaks


# ---- 5. timing -----------------------------------------------------------

def timing(programs, inputs, rounds):
    """Runs A B C ... A B C ... so that drift hits every program alike;
    returns the seconds and peak sizes per (program, shape), and the load
    average before the first round."""
    load = " ".join(f"{value:.1f}" for value in os.getloadavg())
    seconds = {}
    peaks = {}
    for number in range(1, rounds + 1):
        for shape, path in inputs.items():
            for program in programs:
                result = run(program.command(path), os.devnull)
                if result.status != 0:
                    raise Failure(f"{program.label} failed on {path}: {result.errors}")
                key = (program.label, shape)
                seconds.setdefault(key, []).append(result.seconds)
                peaks[key] = max(peaks.get(key, 0), result.peak_kib)
        say(f"round {number}/{rounds} done")
    return seconds, peaks, load


def summarise(programs, inputs, seconds, peaks):
    rows = []
    for shape, path in inputs.items():
        megabytes = os.path.getsize(path) / 1e6
        base = statistics.median(seconds[("profiles", shape)])
        for program in programs:
            times = seconds[(program.label, shape)]
            median = statistics.median(times)
            rows.append({
                "program": program.label, "shape": shape, "role": program.role,
                "mbps": megabytes / median, "ratio": base / median,
                "spread": (max(times) - min(times)) / median,
                "peak_mib": peaks[(program.label, shape)] / 1024,
            })
    return rows


# ---- 6. instruction counts -----------------------------------------------

def instructions(program, path):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out]
                       + program.command(path), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        with open(out) as counts:
            for line in counts:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1])
    raise Failure(f"no instruction count for {program.label}")


def instruction_counts(programs, small, tiny):
    """Instructions per input byte: the count on the small input less the
    count on the smallest document of the same shape, so that start-up and
    library set-up drop out, over the difference in bytes."""
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        for shape in SHAPES:
            for program in programs:
                for path in (small[shape], tiny[shape]):
                    jobs[(program.label, path)] = pool.submit(instructions, program, path)
    per_byte = {}
    for shape in SHAPES:
        extra = os.path.getsize(small[shape]) - os.path.getsize(tiny[shape])
        for program in programs:
            count = (jobs[(program.label, small[shape])].result()
                     - jobs[(program.label, tiny[shape])].result())
            per_byte[(program.label, shape)] = count / extra
    return per_byte


# ---- 7. micro-benchmarks -------------------------------------------------

def micro(build_dir):
    binary = os.path.join(build_dir, "bench", "xmlmin_micro")
    with open(os.path.join(build_dir, "bench", "targets.txt")) as listing:
        built = "xmlmin_micro" in listing.read().split()
    if not built or not os.access(binary, os.X_OK):
        say("left out: micro-benchmarks (install libbenchmark-dev)")
        return None
    json_path = os.path.join(build_dir, "micro.json")
    subprocess.run([binary, "--benchmark_min_time=0.05", "--benchmark_out=" + json_path,
                    "--benchmark_out_format=json"], check=True)
    with open(json_path) as data:
        return json.load(data)["benchmarks"]


# ---- 8. results ----------------------------------------------------------

def machine(load):
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True)
    versions = []
    for program in PROGRAMS:
        if program.package and installed(program.package):
            version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", program.package],
                                     capture_output=True, text=True).stdout
            versions.append(f"{program.label} {version}")
    return {
        "cpu": f"{model}, {os.cpu_count()} logical CPUs",
        "system": f"{platform.system()} {platform.release()}",
        "compiler": compiler.stdout.split("\n")[0] if compiler.returncode == 0 else "unknown",
        "libraries": ", ".join(versions) or "unknown",
        "load": load,
    }


def human_bytes(size):
    return f"{size / 1e6:.1f} MB" if size >= 1e6 else f"{size / 1e3:.1f} kB"


def duration(value, unit):
    """A Google Benchmark time in the unit that keeps it short."""
    nanoseconds = value * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]
    for scale, name in ((1e9, "s"), (1e6, "ms"), (1e3, "µs")):
        if nanoseconds >= scale:
            return f"{nanoseconds / scale:.1f} {name}"
    return f"{nanoseconds:.1f} ns"


def markdown(args, rows, inputs, small, profile_peaks, per_byte, benchmarks, about):
    lines = ["# Benchmark results", "",
             f"Written by `bench/run.py` on {datetime.date.today().isoformat()}.", "",
             f"- Machine: {about['cpu']}; {about['system']}.",
             f"- Compiler: {about['compiler']}; release build (CMake preset `release`).",
             f"- Peers: {about['libraries']} (Debian packages).",
             "- Inputs from `bench/gen.cpp`: " + ", ".join(
                 f"{shape} {human_bytes(os.path.getsize(path))}" for shape, path in inputs.items())
             + ". Every peer printed the same bytes as profiles on every input.",
             f"- Each program ran {args.rounds} times per input, interleaved with the others, "
             "output to /dev/null, files in the page cache. MB/s is the input size over the "
             "median wall time; spread is (slowest - fastest) / median; peak RSS as wait4 reports "
             "it to the runner (`bench/runner.c`), which adds about 1 MiB of its own.",
             f"- Load average when the timing began: {about['load']}; other work on the machine "
             "shows as spread.",
             "", "## Throughput", "",
             "| program | shape | MB/s | vs profiles | spread | peak RSS |",
             "|---|---|---:|---:|---:|---:|"]
    for row in rows:
        lines.append(f"| {row['program']} | {row['shape']} | {row['mbps']:.0f} | "
                     f"{row['ratio']:.2f}x | {row['spread'] * 100:.0f}% | "
                     f"{row['peak_mib']:.1f} MiB |")
    lines += ["", "\"vs profiles\" is the program's speed over that of profiles: below 1 is "
              "slower. The bounds only read the input and count its \"<\".", ""]
    if per_byte:
        variants = [label for label, _, _ in VARIANTS if (label, SHAPES[0]) in per_byte]
        lines += ["## Instructions per input byte", "",
                  "From `valgrind --tool=callgrind` on the small inputs ("
                  + ", ".join(f"{shape} {human_bytes(os.path.getsize(path))}"
                              for shape, path in small.items())
                  + "), less the count for the smallest document of the same shape, so "
                  "that start-up drops out.", "",
                  "| program | " + " | ".join(SHAPES) + " |",
                  "|---|" + "---:|" * len(SHAPES)]
        modes = {r["program"] for r in rows if r["role"] == "mode"}
        for label in dict.fromkeys(r["program"] for r in rows):
            lines.append(f"| {label} | " + " | ".join(
                f"{per_byte[(label, shape)]:.1f}"
                + (f" ({per_byte[(label, shape)] / per_byte[('profiles', shape)]:.2f}x)"
                   if label in modes else "") for shape in SHAPES) + " |")
            if label == "profiles":
                for variant in variants:
                    lines.append(f"| {variant} | " + " | ".join(
                        f"{per_byte[(variant, shape)]:.1f} "
                        f"({per_byte[(variant, shape)] / per_byte[(label, shape)]:.2f}x)"
                        for shape in SHAPES) + " |")
        lines.append("")
        if modes:
            lines += ["`profiles --standard` reads with standard reading, `profiles, memory input` "
                      "(`bench/memory_profiles.cpp`) reads the whole file into memory first and "
                      "streams it with `XML_streamBuffer`; in brackets over the count of "
                      "profiles on its default rules from a `FILE`.", ""]
        if variants:
            lines += ["The same sources compiled the vendoring way (one `c++ -O2 -std=c++17` "
                      "over `reader/src/*.cpp` and `app/*.cpp`, no link-time optimisation), "
                      "built without the SIMD bodies (`XMLMIN_NO_SIMD`, as on targets without "
                      "a known vector unit) and against musl "
                      "(`cmake/toolchains/x86_64-linux-musl.cmake`, static), in brackets "
                      "over the default build's count; all print the same bytes.", ""]
    lines += ["## Peak RSS of profiles", "",
              "The reader allocates its buffers once, so the peak must not grow with the "
              "input.", "", "| input | size | peak RSS |", "|---|---:|---:|"]
    for path, kib in profile_peaks.items():
        lines.append(f"| {os.path.basename(path)} | {human_bytes(os.path.getsize(path))} | "
                     f"{kib / 1024:.1f} MiB |")
    lines.append("")
    if benchmarks:
        lines += ["## Micro-benchmarks", "",
                  "Google Benchmark, through the public header only (`bench/micro.cpp`).", "",
                  "| benchmark | time | throughput |", "|---|---:|---:|"]
        for bench in benchmarks:
            rate = bench.get("bytes_per_second")
            rate_text = f"{rate / 1e6:.0f} MB/s" if rate else ""
            lines.append(f"| {bench['name']} | {duration(bench['real_time'], bench['time_unit'])} "
                         f"| {rate_text} |")
        lines.append("")
    return "\n".join(lines)


def svg(rows):
    """Horizontal bars, one group per program, one bar per shape, on a log
    scale: the bounds are orders of magnitude beyond the parsers."""
    colours = {"directory": "#3b6ea8", "records": "#d08a2c"}
    labels = list(dict.fromkeys(r["program"] for r in rows))
    values = {(r["program"], r["shape"]): r["mbps"] for r in rows}
    left, width, bar, gap, top = 120, 520, 14, 12, 50
    # A decade below the slowest, so that short bars still read as short.
    low = 10 ** (int(_floor_log10(min(values.values()))) - 1)
    high = 10 ** (int(_floor_log10(max(values.values()))) + 1)

    def x(value):
        return left + width * (math.log10(value) - math.log10(low)) / (
            math.log10(high) - math.log10(low))

    height = top + len(labels) * (len(SHAPES) * bar + gap) + 40
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{left + width + 90}" '
           f'height="{height}" font-family="sans-serif" font-size="12">',
           '<rect width="100%" height="100%" fill="white"/>',
           f'<text x="{left}" y="20" font-size="14" font-weight="bold">'
           'Throughput of the profiles job, MB/s (log scale)</text>']
    for number, shape in enumerate(SHAPES):
        out.append(f'<rect x="{left + number * 110}" y="30" width="10" height="10" '
                   f'fill="{colours[shape]}"/>')
        out.append(f'<text x="{left + number * 110 + 14}" y="39">{shape}</text>')
    bottom = height - 30
    tick = low
    while tick <= high:
        out.append(f'<line x1="{x(tick):.1f}" y1="{top - 4}" x2="{x(tick):.1f}" '
                   f'y2="{bottom}" stroke="#ccc"/>')
        out.append(f'<text x="{x(tick):.1f}" y="{bottom + 14}" text-anchor="middle">'
                   f'{tick:g}</text>')
        tick *= 10
    y = top
    for label in labels:
        out.append(f'<text x="{left - 8}" y="{y + bar + 4}" text-anchor="end">{label}</text>')
        for shape in SHAPES:
            value = values.get((label, shape))
            if value:
                out.append(f'<rect x="{left}" y="{y}" width="{x(value) - left:.1f}" '
                           f'height="{bar - 2}" fill="{colours[shape]}"/>')
                out.append(f'<text x="{x(value) + 4:.1f}" y="{y + bar - 4}">{value:.0f}</text>')
            y += bar
        y += gap
    out.append("</svg>")
    return "\n".join(out) + "\n"


def _floor_log10(value):
    return math.floor(math.log10(value))


# ---- the run -------------------------------------------------------------

def main():
    args = options()
    build_dir = os.path.abspath(args.build_dir)

    step("packages")
    ensure_packages(not args.no_install)

    step("build")
    programs = build(build_dir)
    variants = [] if args.no_callgrind else build_variants(build_dir)

    step("inputs")
    big = {s: generate(build_dir, s, int(args.size * 1e6)) for s in SHAPES}
    small = {s: generate(build_dir, s, int(args.small * 1e6)) for s in SHAPES}
    tiny = {s: generate(build_dir, s, 0) for s in SHAPES}
    for path in list(big.values()) + list(small.values()) + list(tiny.values()):
        say(f"{os.path.relpath(path, ROOT)}: {human_bytes(os.path.getsize(path))}")

    step("check: the same bytes as profiles")
    try:
        profile_peaks = check(programs, list(small.values()) + list(big.values())
                              + list(tiny.values()), os.path.join(build_dir, "outputs"))
    except Failure as failure:
        say("FAILED:\n" + str(failure))
        return 1

    # The reader takes all its memory up front: a peak that grows with the
    # input means something allocates per item.
    for shape in SHAPES:
        growth = profile_peaks[big[shape]] - profile_peaks[small[shape]]
        if growth > 1024:
            say(f"FAILED: profiles peaks {growth} KiB higher on the big {shape} input "
                "than on the small one")
            return 1
    say("profiles: the same peak resident size for small and big inputs")

    step(f"timing: {args.rounds} rounds")
    try:
        seconds, peaks, load = timing(programs, big, args.rounds)
    except Failure as failure:
        say("FAILED: " + str(failure))
        return 1
    rows = summarise(programs, big, seconds, peaks)

    per_byte = None
    step("instructions per byte (callgrind)")
    if args.no_callgrind:
        say("skipped")
    elif shutil.which("valgrind") is None:
        say("left out: install valgrind")
    else:
        try:
            check_variants(variants, next(p for p in programs if p.role == "reader"),
                           list(small.values()) + list(tiny.values()),
                           os.path.join(build_dir, "outputs"))
            per_byte = instruction_counts(programs + variants, small, tiny)
        except (subprocess.CalledProcessError, Failure) as failure:
            say(f"FAILED: {failure}")
            return 1
        for label in dict.fromkeys(p.label for p in programs + variants):
            say(f"{label:>18}: " + "  ".join(
                f"{shape} {per_byte[(label, shape)]:.1f}" for shape in SHAPES))

    benchmarks = None
    step("micro-benchmarks")
    if args.no_micro:
        say("skipped")
    else:
        try:
            benchmarks = micro(build_dir)
        except subprocess.CalledProcessError as failure:
            say(f"FAILED: {failure}")
            return 1

    step("results")
    profile_peaks = {p: profile_peaks[p] for p in (small["directory"], big["directory"],
                                                   small["records"], big["records"])}
    report = markdown(args, rows, big, small, profile_peaks, per_byte, benchmarks, machine(load))
    chart = svg(rows)
    folders = [os.path.join(build_dir, "results")]
    if args.update_results:
        folders.append(COMMITTED_RESULTS)
    written = []
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
        for name, text in (("results.md", report), ("throughput.svg", chart)):
            with open(os.path.join(folder, name), "w") as out:
                out.write(text)
            written.append(os.path.relpath(os.path.join(folder, name), ROOT))
    say(report.split("## Throughput", 1)[1].split("##", 1)[0].strip())
    say()
    say("written: " + ", ".join(written))
    if not args.update_results:
        say("bench/results left as it is (--update-results, make bench BENCH_UPDATE=1, "
            "refreshes it)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
