#!/usr/bin/python3
"""Runs the benchmarks into one JSON file, and turns that file into bench/README.md.

    scripts/bench-table.py run BUILD_DIR OUT.json [--min-time SECONDS]
    scripts/bench-table.py table IN.json OUT.md

`run` starts every BUILD_DIR/bench_* executable once with Google Benchmark's JSON output
and merges the results into OUT.json, adding to the context what Google Benchmark leaves
out (processor model, core count, load average). `table` writes the README: each hot
kernel's figure beside the machine limit that bounds it (triad or in-place stream bandwidth,
or the measured cost of a link of its dependency chain), and the steps per second of every example case on
one thread and on all of them; it also prints the pressure solve's table. `make bench-table`
does both.
"""
import argparse
import datetime
import json
import os
import platform
import re
import subprocess
import sys
import tempfile

# Bytes each kernel moves per cell (per item of its benchmark), counting the arrays its loops
# name: each array read or written once per pass, 8 bytes a value, neighbours from cache,
# no write-allocate traffic (the streams are counted the same way). Estimates from the loops.
# A kernel that writes back the array it reads is set against the in-place stream, the
# others against the triad: a write-allocating cache reads a written line first unless
# the loop has just read it, so the in-place stream runs faster than the triad.
TRIAD, IN_PLACE = "triad", "in-place stream"
BANDWIDTH_KERNELS = [
    # (benchmark name, what it is, bytes per item[, yardstick])
    ("BM_ddx/0", "d/dx, second order", 16),
    ("BM_ddx/3", "d/dx, second order, periodic", 16),
    ("BM_ddy/0", "d/dy, second order", 16),
    ("BM_ddy/3", "d/dy, second order, periodic", 16),
    ("BM_ddx4/0", "d/dx, fourth order", 16),
    ("BM_ddx4/3", "d/dx, fourth order, periodic", 16),
    ("BM_ddy4/0", "d/dy, fourth order", 16),
    ("BM_ddy4/3", "d/dy, fourth order, periodic", 16),
    # x pass q -> w1, y pass w1 -> w2 (row reused at once), blend into q
    ("BM_filter_field/0", "1-2-1 filter", 48),
    ("BM_filter_field/3", "1-2-1 filter, periodic", 48),
    ("BM_filter_field_walls", "1-2-1 filter beside walls", 64),
    # per stage: q += dt R (24); two stages average 28; Williamson's three average 37.3
    ("BM_rk_stage/1", "Runge-Kutta stage, 1 stage", 24, IN_PLACE),
    ("BM_rk_stage/2", "Runge-Kutta stage, 2 stages", 28, IN_PLACE),
    ("BM_rk_stage/3", "Runge-Kutta stage, 3 stages", 112 / 3, IN_PLACE),
    # fluxes (3 in, 5 out), gradients (2 in, 4 out), divergences (6 in, 2 out, 2 row scratch)
    ("BM_momentum_rhs/1/0", "momentum right-hand side, second order", 192),
    ("BM_momentum_rhs/2/0", "momentum right-hand side, fourth order", 192),
    ("BM_momentum_rhs/1/3", "momentum right-hand side, second order, periodic", 192),
    ("BM_momentum_rhs/2/3", "momentum right-hand side, fourth order, periodic", 192),
    # one sweep of rows: q, rho, rho u, rho v in, the right-hand side out (the fluxes and
    # gradients of the rows between stay in a few rows of cache)
    ("BM_scalar_rhs/1/0", "scalar right-hand side, second order", 40),
    ("BM_scalar_rhs/2/0", "scalar right-hand side, fourth order", 40),
    ("BM_scalar_rhs/1/3", "scalar right-hand side, second order, periodic", 40),
    ("BM_scalar_rhs/2/3", "scalar right-hand side, fourth order, periodic", 40),
    # x pass: 5 states in, 4 derivatives out; y pass: the same plus the x derivatives back
    ("BM_weno_sw_rhs", "Steger-Warming WENO right-hand sides", 184),
]

# Kernels whose time is set by a chain of dependent floating-point operations: the
# Gauss-Seidel order makes each cell wait for its west neighbour. The SOR row advances the
# chain two cells per link of one multiply and one add (not fused: the build keeps
# contraction off), so the limit is half a measured link per cell. The low-speed step is
# dominated by its pressure sweeps (itmax 100 and tol 0: 100 sweeps a stage).
LATENCY_KERNELS = [
    # (benchmark name, what it is, dependent multiply-add links per item)
    ("BM_sor_sweep/256/128/0", "SOR sweep, 256 x 128", 0.5),
    ("BM_sor_sweep/512/256/0", "SOR sweep, 512 x 256", 0.5),
    ("BM_sor_sweep/512/256/3", "SOR sweep, 512 x 256, periodic", 0.5),
    ("BM_lowspeed_step/0", "low-speed step, 1 stage, 100 sweeps", 50.0),
    ("BM_lowspeed_step/1", "low-speed step, 3 stages, 100 sweeps each", 150.0),
]

MEMORY_TRIAD = "BM_triad/33554432"
CACHE_TRIAD = "BM_triad/131072"
MEMORY_IN_PLACE = "BM_stream_in_place/33554432"
CACHE_IN_PLACE = "BM_stream_in_place/131072"
FMA = "BM_fma_latency"
LINK = "BM_mul_add_link"

GB = 1e9


def run(args):
    exes = sorted(
        os.path.join(args.build, name)
        for name in os.listdir(args.build)
        if name.startswith("bench_") and os.access(os.path.join(args.build, name), os.X_OK)
        and not name.endswith(".json"))
    if not exes:
        sys.exit(f"bench-table: no bench_* executables in {args.build}")
    merged = None
    for exe in exes:
        print(f"== {exe}", file=sys.stderr, flush=True)
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            # Kernels on one thread, so that each is set against the one-thread triad; the
            # triad and the whole-case benchmarks choose their thread counts themselves.
            env = dict(os.environ, OMP_NUM_THREADS="1")
            # (a benchmark run several times has its runs spread among the others')
            subprocess.run([exe, f"--benchmark_min_time={args.min_time}",
                            "--benchmark_enable_random_interleaving=true",
                            f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                           check=True, stdout=sys.stderr, env=env)
            with open(out.name) as f:
                part = json.load(f)
        for b in part.get("benchmarks", []):
            b["executable"] = os.path.basename(exe)
        if merged is None:
            merged = part
        else:
            merged["benchmarks"].extend(part.get("benchmarks", []))
    ctx = merged["context"]
    ctx["cpu_model"] = cpu_model()
    ctx["cores"] = os.cpu_count()
    ctx["load_average_at_start"] = merged_load
    ctx["command"] = "scripts/bench-table.py run " + " ".join(
        [args.build, args.out, f"--min-time {args.min_time}"]) + " (OMP_NUM_THREADS=1)"
    with open(args.out, "w") as f:
        json.dump(merged, f, indent=1)
    print(f"bench-table: {len(merged['benchmarks'])} results in {args.out}", file=sys.stderr)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def plain_name(b):
    # (a benchmark timed by wall clock, its own or Google Benchmark's, carries the timer's
    # name; the real_time field holds that time either way)
    name = b["name"]
    for timer in ("/real_time", "/manual_time"):
        if name.endswith(timer):
            name = name[:-len(timer)]
            break
    return re.sub(r"/repeats:\d+$", "", name)


def by_name(data):
    """Each benchmark's run, the fastest of its repetitions where it has several."""
    res = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = plain_name(b)
        if name not in res or seconds_per_iteration(b) < seconds_per_iteration(res[name]):
            res[name] = b
    return res


def seconds_per_iteration(b):
    """The fastest pass where the benchmark keeps it (`fastest_s`), else the mean."""
    if "fastest_s" in b:
        return b["fastest_s"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


def triad_cpu(b):
    """One-thread triad bandwidth by CPU time, the clock of the kernel benchmarks."""
    if not b:
        return None
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
    return 3 * b["array_bytes"] / (b["cpu_time"] * scale)


def on_many(res, prefix):
    """The run of `prefix` on more than one thread, and the threads it ran on (its counter)."""
    for name, b in res.items():
        m = re.fullmatch(re.escape(prefix) + r"/(\d+)", name)
        if m and m.group(1) != "1":
            return b, int(b.get("threads", m.group(1)))
    return None, None


def fmt(x, digits=3):
    if x is None:
        return "-"
    if x == 0:
        return "0"
    return f"{x:.{digits}g}"


def ratio(a, b):
    """a / b to two decimals: the bound is 1, so 1.04 must not print as 1."""
    return f"{a / b:.2f}" if a and b else "-"


def parallel_threshold(source_dir):
    try:
        with open(os.path.join(source_dir, "core", "parallel.hpp")) as f:
            m = re.search(r"kParallelWork\s*=\s*(\d+)", f.read())
            return int(m.group(1)) if m else None
    except OSError:
        return None


def table(args):
    with open(args.json) as f:
        data = json.load(f)
    ctx = data["context"]
    res = by_name(data)
    out = []
    w = out.append

    cores = ctx.get("cores") or ctx.get("num_cpus") or 1
    mem1, (mem_all, mem_n) = res.get(f"{MEMORY_TRIAD}/1"), on_many(res, MEMORY_TRIAD)
    cache1, (cache_all, cache_n) = res.get(f"{CACHE_TRIAD}/1"), on_many(res, CACHE_TRIAD)
    ip_mem1, (ip_mem_all, ip_mem_n) = res.get(f"{MEMORY_IN_PLACE}/1"), on_many(res, MEMORY_IN_PLACE)
    ip_cache1, (ip_cache_all, ip_cache_n) = (res.get(f"{CACHE_IN_PLACE}/1"),
                                             on_many(res, CACHE_IN_PLACE))
    fma, link = res.get(FMA), res.get(LINK)
    # The kernels run on one thread (the run sets OMP_NUM_THREADS=1): one-thread limits.
    bounds = {TRIAD: (triad_cpu(mem1), triad_cpu(cache1)),
              IN_PLACE: (triad_cpu(ip_mem1), triad_cpu(ip_cache1))}
    mem_bw, cache_bw = bounds[TRIAD]
    fma_ns = fma["ns_per_fma"] if fma else None
    link_ns = link["ns_per_link"] if link else None

    w("# Benchmark table")
    w("")
    w("Generated by `make bench-table` (which runs `scripts/bench-table.py run build/release "
      "build/release/bench.json` and then `scripts/bench-table.py table "
      "build/release/bench.json bench/README.md`). Do not edit by hand: run it again.")
    w("")
    w(f"- Machine: {ctx.get('cpu_model', 'unknown')}, {ctx.get('cores', ctx.get('num_cpus'))} "
      f"cores ({ctx.get('num_cpus')} seen by Google Benchmark, "
      f"{fmt(ctx.get('mhz_per_cpu'), 4)} MHz), host `{ctx.get('host_name', '?')}`.")
    load = ctx.get("load_average_at_start")
    if load:
        w(f"- Load average when the run started: {', '.join(fmt(x, 2) for x in load)} "
          "(other work on a shared machine lowers every figure below).")
    w(f"- Run {ctx.get('date', '?')}; Google Benchmark library built as "
      f"{ctx.get('library_build_type', '?')}; command `{ctx.get('command', '?')}`.")
    w("- Every benchmark ran once, briefly, and shows its mean, but those of the pressure "
      "solve's table, which ran five times each, in random order among the others, and show "
      "the fastest single pass of all five (a solve, a build, twenty sweeps): on a shared "
      "machine the neighbours' memory traffic slows a large solve at random, which the mean "
      "would count as the solve's own cost. Means are good to a few per cent on a quiet "
      "machine, worse on a busy one.")
    w("")

    w("## Machine limits (bench_machine)")
    w("")
    w("| measure | one thread | all threads | threads that ran |")
    w("|---|---|---|---|")

    def bw(x):
        return f"{fmt(x / GB)} GB/s" if x else "-"

    def wall(b):
        return b["bytes_per_second"] if b else None
    w(f"| triad bandwidth, 3 x 256 MiB arrays (memory) | {bw(mem_bw)} | {bw(wall(mem_all))} | "
      f"{mem_n or '-'} |")
    w(f"| triad bandwidth, 3 x 1 MiB arrays (cache) | {bw(cache_bw)} | {bw(wall(cache_all))} | "
      f"{cache_n or '-'} |")
    w(f"| in-place stream, 2 x 256 MiB arrays (memory) | {bw(bounds[IN_PLACE][0])} | "
      f"{bw(wall(ip_mem_all))} | {ip_mem_n or '-'} |")
    w(f"| in-place stream, 2 x 1 MiB arrays (cache) | {bw(bounds[IN_PLACE][1])} | "
      f"{bw(wall(ip_cache_all))} | {ip_cache_n or '-'} |")
    w(f"| dependent fused multiply-add, latency | {fmt(fma_ns)} ns | - | - |")
    w(f"| dependent multiply then add, one link | {fmt(link_ns)} ns | - | - |")
    w("")
    w("One thread is timed by CPU time, as the kernels are; the other column by wall time on "
      "the threads the last column names (the count the run set, which may be fewer than the "
      "machine's cores). Triad `a[i] = b[i] + s*c[i]`: bytes counted as the three streams "
      "the loop names (two read, one written). A write-allocating cache reads `a` too, so the "
      "bus moves 4/3 of the figure (`bytes_per_second_write_allocate` in the JSON). In-place "
      "stream `a[i] += s*b[i]`: counted the same way (a read, b read, a written), and the "
      "line written is the one just read, so nothing more moves: the ceiling of a kernel "
      "that updates what it reads. The kernels below are counted the same way, so the ratios "
      "compare like with like.")
    w("")

    w("## Bandwidth-bound kernels")
    w("")
    w("512 x 256 grid (one array is 1 MiB), one thread, against the one-thread stream that "
      "bounds it: the in-place stream for a kernel that writes back what it reads, the "
      "triad for the others. Bytes per cell are estimates from each kernel's loops, kept in "
      "the script. A kernel whose arrays stay in cache can pass the memory figure; the "
      "in-cache one is its ceiling then. A small fraction of both means the kernel is bound "
      "by its arithmetic, not by memory.")
    w("")
    w("| benchmark | kernel | ns/cell | bytes/cell | GB/s | against | / memory | / cache |")
    w("|---|---|---|---|---|---|---|---|")
    for name, what, per_cell, *kind in BANDWIDTH_KERNELS:
        kind = kind[0] if kind else TRIAD
        lim_mem, lim_cache = bounds[kind]
        b = res.get(name)
        if not b or "items_per_second" not in b:
            w(f"| `{name}` | {what} | not run | {fmt(per_cell)} | - | {kind} | - | - |")
            continue
        ips = b["items_per_second"]
        rate = ips * per_cell
        w(f"| `{name}` | {what} | {fmt(1e9 / ips)} | {fmt(per_cell)} | {fmt(rate / GB)} | "
          f"{kind} | {fmt(rate / lim_mem, 2) if lim_mem else '-'} | "
          f"{fmt(rate / lim_cache, 2) if lim_cache else '-'} |")
    w("")

    w("## Latency-bound kernels")
    w("")
    w("The Gauss-Seidel order makes each cell wait for its west neighbour: a row's chain "
      "advances two cells per link of one multiply and one add, so the limit is the links "
      "per cell times the measured cost of a link (machine limits above). A ratio above 1 "
      "means the sweep is slower than its chain allows.")
    w("")
    w("| benchmark | kernel | ns/cell | links/cell | limit ns/cell | figure / limit |")
    w("|---|---|---|---|---|---|")
    for name, what, chain in LATENCY_KERNELS:
        b = res.get(name)
        if not b or "items_per_second" not in b:
            w(f"| `{name}` | {what} | not run | {fmt(chain)} | - | - |")
            continue
        ns = 1e9 / b["items_per_second"]
        limit = chain * link_ns if link_ns else None
        w(f"| `{name}` | {what} | {fmt(ns)} | {fmt(chain)} | {fmt(limit)} | "
          f"{fmt(ns / limit, 2) if limit else '-'} |")
    w("")

    sizes = ("128/64", "256/128", "512/256", "1024/512")

    def ran(name):
        b = res.get(name)
        return int(b["threads"]) if b and "threads" in b else None
    solve_n = sorted({ran(f"BM_multigrid_solve/{size}/0") for size in sizes} - {None})
    all_n = "/".join(str(n) for n in solve_n) or str(cores)
    solve_section = len(out)
    w("## Sealed pressure solve against SOR sweeps (bench_multigrid)")
    w("")
    w("A multigrid-preconditioned solve from zero to a relative residual of 1e-8 on a channel "
      "with a block, beside 20 SOR sweeps of the same grid, each the fastest pass by wall "
      "time (see above). Every grid solves the same problem: the source is rough from cell "
      "to cell plus a smooth function of position. The SOR sweep is "
      "serial at any thread count, so the one-thread solve is the like-for-like comparison; "
      f"the solve on all cores ({all_n} threads ran) is what a run does. A flat ns/cell column means the "
      "solve's cost grows with the grid and no faster; per cycle, it shows the cost of a "
      "cycle apart from how many the grid took. The operator is built once per case, "
      "and again whenever a moving object covers other cells.")
    w("")
    w(f"| grid | solve, 1 thread, ms | cycles | solve ns/cell | per cycle | 20 SOR sweeps, ms | "
      f"1 thread / 20 sweeps | solve, {all_n} threads, ms | {all_n} threads, ns/cell | "
      f"{all_n} threads / 20 sweeps | operator build, 1 thread, ms | "
      f"operator build, {all_n} threads, ms |")
    w("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for size in sizes:
        mg = res.get(f"BM_multigrid_solve/{size}/1")
        mg_all = res.get(f"BM_multigrid_solve/{size}/0")
        sor = res.get(f"BM_sor_20_sweeps/{size}")
        build = res.get(f"BM_multigrid_set_operator/{size}/1")
        build_all = res.get(f"BM_multigrid_set_operator/{size}/0")
        t_build = seconds_per_iteration(build) * 1e3 if build else None
        t_build_all = seconds_per_iteration(build_all) * 1e3 if build_all else None
        t_mg = seconds_per_iteration(mg) * 1e3 if mg else None
        t_all = seconds_per_iteration(mg_all) * 1e3 if mg_all else None
        t_sor = seconds_per_iteration(sor) * 1e3 if sor else None
        nx, ny = (int(v) for v in size.split("/"))
        cycles = int(mg["cycles"]) if mg and "cycles" in mg else None
        per_cell = t_mg * 1e6 / (nx * ny) if t_mg else None
        w(f"| {nx} x {ny} | {fmt(t_mg)} | {cycles if cycles else '-'} | "
          f"{fmt(per_cell) if per_cell else '-'} | "
          f"{fmt(per_cell / cycles) if per_cell and cycles else '-'} | {fmt(t_sor)} | "
          f"{ratio(t_mg, t_sor)} | {fmt(t_all)} | "
          f"{fmt(t_all * 1e6 / (nx * ny)) if t_all else '-'} | {ratio(t_all, t_sor)} | "
          f"{fmt(t_build)} | {fmt(t_build_all)} |")
    w("")
    w("The same channel closed (its open edge a wall): the box floats, so the solve keeps "
      "the solution's mean at zero, each cycle too. Fastest pass by wall time, on the "
      "threads the run set (a grid under about 4096 cells a thread keeps the solve's loops "
      "on the calling thread: `light_work` in core/parallel.hpp).")
    w("")
    w("| grid | threads | open edge, ms | closed box, ms | closed / open | cycles, open and closed |")
    w("|---|---|---|---|---|---|")
    closed_rows = [(size, t) for size in sizes for t in ("1", "0")] + [
        ("2048/1024", "1"), ("2048/1024", "8")]
    for size, t in closed_rows:
        op = res.get(f"BM_multigrid_solve/{size}/{t}")
        cl = res.get(f"BM_multigrid_solve_closed/{size}/{t}")
        if not op and not cl:
            continue
        t_op = seconds_per_iteration(op) * 1e3 if op else None
        t_cl = seconds_per_iteration(cl) * 1e3 if cl else None
        n = ran(f"BM_multigrid_solve_closed/{size}/{t}") or ran(f"BM_multigrid_solve/{size}/{t}")
        nx, ny = (int(v) for v in size.split("/"))
        cyc = "/".join(str(int(b["cycles"])) if b and "cycles" in b else "-" for b in (op, cl))
        w(f"| {nx} x {ny} | {n or '-'} | {fmt(t_op)} | {fmt(t_cl)} | {ratio(t_cl, t_op)} | "
          f"{cyc} |")
    w("")
    solve_table = out[solve_section:]

    w("## Whole steps on more than one thread (bench_threads)")
    w("")
    w("One step of a 512 x 256 case on 1, 2, 4 and 8 threads, by wall time. Every loop but the "
      "Gauss-Seidel sweep splits by rows; the results are the same bits at any thread count."
      + (" The machine was busy (load average above the core count): the threads waited for "
         "cores, and the speed-ups measure the other load more than the code (bench/busy-check.sh "
         "is the check for a busy machine)." if load and load[0] > cores else ""))
    w("")
    counts = (1, 2, 4, 8)
    w("| step | " + " | ".join(f"{n} thread{'s' if n > 1 else ''}, ms" for n in counts)
      + " | speed-up, 2 | speed-up, 8 |")
    w("|---|" + "---|" * (len(counts) + 2))
    steps = {}
    kinds = {("BM_lowspeed_step_threads", "0"): "low-speed, SOR pressure (100 sweeps per stage)",
             ("BM_lowspeed_step_threads", "1"): "low-speed, sealed pressure (multigrid)",
             ("BM_compressible_step_threads", "3"): "compressible, WENO Steger-Warming",
             ("BM_compressible_step_threads", "4"): "compressible, WENO Lax-Friedrichs"}
    for b in data["benchmarks"]:
        m = re.match(r"(BM_\w+_step_threads)/(\d+)/(\d+)", plain_name(b))
        if not m or b.get("error_occurred"):
            continue
        steps.setdefault((m.group(1), m.group(2)), {})[int(m.group(3))] = b
    for key, what in kinds.items():
        entry = steps.get(key, {})
        t = {n: seconds_per_iteration(entry[n]) * 1e3 if n in entry else None for n in counts}
        def up(n):
            return fmt(t[1] / t[n], 2) if t[1] and t[n] else "-"
        w(f"| {what} | " + " | ".join(fmt(t[n]) for n in counts) + f" | {up(2)} | {up(8)} |")
    w("")

    w("## Example cases (bench_cases)")
    w("")
    threshold = parallel_threshold(args.source)
    w("Steps per second of each case in `examples/`, loaded as a headless run loads it, "
      "without figures or dumps (`--threads 1` against one thread per core). "
      + (f"Grids below {threshold} cells run every loop on the calling thread "
         "(`kParallelWork` in core/parallel.hpp), so their speed-up stays near 1. "
         if threshold else "")
      + "The Gauss-Seidel sweep is serial at any thread count. Wall time."
      + (" The machine was busy (load average above the core count): a parallel loop "
         "waits for its slowest thread's turn on a core, so speed-ups below 1 here measure "
         "the other load more than the code." if load and load[0] > cores else ""))
    w("")
    w("| case | mode | cells | steps/s, 1 thread | steps/s, all threads | threads that ran | "
      "speed-up |")
    w("|---|---|---|---|---|---|---|")
    cases = {}
    for b in data["benchmarks"]:
        m = re.match(r"BM_case/([^/]+)/threads:(\d+)$", plain_name(b))
        if not m:
            continue
        entry = cases.setdefault(m.group(1), {})
        if b.get("error_occurred"):
            entry.setdefault("error", b.get("error_message", "error"))
            continue
        entry[int(m.group(2))] = b
    for case in sorted(cases):
        entry = cases[case]
        counts = [n for n in entry if isinstance(n, int) and n != 1]
        one, many = entry.get(1), entry.get(max(counts)) if counts else None
        if "error" in entry and not one:
            w(f"| {case} | - | - | failed: {entry['error']} | - | - | - |")
            continue
        rate1 = 1 / seconds_per_iteration(one) if one else None
        raten = 1 / seconds_per_iteration(many) if many else None
        ref = one or many
        n_many = int(many["threads"]) if many and "threads" in many else (
            max(counts) if counts else None)
        w(f"| {case} | {int(ref['mode'])} | {int(ref['cells'])} | {fmt(rate1)} | {fmt(raten)} | "
          f"{n_many or '-'} | {fmt(raten / rate1, 2) if rate1 and raten else '-'} |")
    w("")
    with open(args.out, "w") as f:
        f.write("\n".join(out) + "\n")
    print(f"bench-table: wrote {args.out}", file=sys.stderr)
    # The solve's table is the one a change to the pressure solver is judged by: show it.
    print("\n".join(solve_table))


merged_load = list(os.getloadavg()) if hasattr(os, "getloadavg") else None


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = p.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run", help="run every bench_* once into one JSON file")
    r.add_argument("build")
    r.add_argument("out")
    r.add_argument("--min-time", default="0.05",
                   help="seconds each benchmark runs at least (default 0.05)")
    t = sub.add_parser("table", help="write the README from the JSON file")
    t.add_argument("json")
    t.add_argument("out")
    t.add_argument("--source", default=here, help="source tree (for core/parallel.hpp)")
    args = p.parse_args()
    run(args) if args.command == "run" else table(args)


if __name__ == "__main__":
    main()
