#!/usr/bin/env python3
"""One table of whole-process wall times: this program (the whole search
through the window code, and the walk alone) with 0, 1, 2 and 4 read-ahead
helpers, the automatic count, and bound to one core; the minimal walker;
find; fdfind. Each command runs in pairs with the walker, interleaved, and
its ratio is the median of the per-pair ratios, so a machine whose speed
drifts still gives a fair ratio.

    bench/speed_table.py [--tree DIR]... [--runs R] [--cold] [--warm]
                         [--only NAME]... [--walker PATH] [--build DIR]
                         [--walker-mode FLAG]

The walker runs as `limit_walker -a -p DIR '*.*'` (the floor: one listing
per folder, fstatat and faccessat per file, as the search reads them);
--walker-mode -2 gives the older reference, two listings per folder and an
open, fstat and close per file.

--tree (repeatable; default /tmp/tree-200k and /tmp/tree-1m, made by the
shared make_tree.py), --runs pairs per row (default 5). --warm (the default)
and --cold choose the cache state; cold drops the page cache before every
single run (`sync; echo 3 > /proc/sys/vm/drop_caches`, root only). --only
keeps the rows whose name contains the text. Every run's output is counted
against the walker's line count: a row whose count differs is marked.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def find_build(given):
    for d in [given] if given else ["build", "build-lead"]:
        path = os.path.join(ROOT, d) if not os.path.isabs(d) else d
        if os.path.exists(os.path.join(path, "buscador-dump")):
            return path
    sys.exit("no build with buscador-dump found; build it or give --build DIR")


def drop_caches():
    subprocess.run(["sync"], check=True)
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def timed(cmd, cold, env):
    """Wall seconds of one whole process, and the lines it printed."""
    if cold:
        drop_caches()
    with tempfile.TemporaryFile() as out:
        start = time.monotonic()
        subprocess.run(cmd, stdout=out, stderr=subprocess.DEVNULL, env=env, check=False)
        wall = time.monotonic() - start
        out.seek(0)
        lines = sum(chunk.count(b"\n") for chunk in iter(lambda: out.read(1 << 20), b""))
    return wall, lines


def rows_of_project(build, tree):
    dump = os.path.join(build, "buscador-dump")
    walk = os.path.join(build, "buscador-walk")
    one_core = ["taskset", "-c", "0"]
    rows = []
    for tool, path in (("dump", dump), ("walk", walk)):
        rows.append((f"{tool} automatic helpers", [path, tree, "*.*"]))
        for helpers in (0, 1, 2, 4):
            rows.append((f"{tool} {helpers} helpers", [path, "--helpers", str(helpers), tree, "*.*"]))
        rows.append((f"{tool} taskset -c 0 (no helper)", one_core + [path, tree, "*.*"]))
        rows.append((f"{tool} taskset -c 0, 1 helper", one_core + [path, "--helpers", "1", tree, "*.*"]))
    return rows


def rows_of_peers(tree):
    rows = [("find", ["find", tree, "!", "-type", "d", "-iname", "*", "-printf", "%h/\t%f\t%s\n"])]
    fd = shutil.which("fdfind") or shutil.which("fd")
    if fd:
        rows.append(("fdfind -j8", [fd, "-HI", "-t", "f", "-j8", "-g", "*", tree]))
    return rows


def window_rows(build, tree, args):
    """Rows timed against the walker that come from the window. None: the
    window's own figures (event-loop ping per view, memory per row, sort
    times) are not times of one command, so --window prints them after the
    table, from bench/window_figures.sh."""
    return []


def window_tables(trees, runs):
    """The window's figures for each tree, as bench/window_figures.sh prints them."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "window_figures.sh")
    for tree in trees:
        print()
        print(f"window figures, {os.path.basename(tree)}:", flush=True)
        subprocess.call([script, "--tree", tree, "--runs", str(runs)])


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--tree", action="append")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--cold", action="store_true")
    p.add_argument("--warm", action="store_true")
    p.add_argument("--only", action="append", default=[])
    p.add_argument("--walker", default="/tmp/limit_walker")
    p.add_argument("--walker-mode", default="-a")
    p.add_argument("--build")
    p.add_argument("--window", action="store_true",
                   help="also print the window's ping, memory and sort figures")
    args = p.parse_args()
    trees = args.tree or ["/tmp/tree-200k", "/tmp/tree-1m"]
    states = [s for s, on in (("warm", args.warm or not args.cold), ("cold", args.cold)) if on]
    if "cold" in states and os.geteuid() != 0:
        sys.exit("--cold drops the page cache: run as root")
    build = find_build(args.build)
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    runtime = tempfile.mkdtemp(prefix="buscador-speed-")
    env.setdefault("XDG_RUNTIME_DIR", runtime)

    print(f"build: {build}   walker: {args.walker}   runs: {args.runs} pairs per row")
    print(f"cores: {len(os.sched_getaffinity(0))}   load average: {os.getloadavg()[0]:.1f}")
    print()
    print("| tree | cache | command | median s | walker median s | ratio to walker (median of pairs) | range |")
    print("|---|---|---|---|---|---|---|")
    for tree in trees:
        walker = [args.walker, args.walker_mode, "-p", tree, "*.*"]
        for state in states:
            cold = state == "cold"
            rows = rows_of_project(build, tree) + rows_of_peers(tree) + window_rows(build, tree, args)
            for name, cmd in rows:
                if args.only and not any(o in name for o in args.only):
                    continue
                mine, theirs, ratios, mismatch = [], [], [], False
                for _ in range(args.runs):
                    w, wlines = timed(walker, cold, env)
                    c, clines = timed(cmd, cold, env)
                    # The dump and the walk print one more line (the count).
                    if clines - wlines not in (0, 1):
                        mismatch = True
                    theirs.append(w)
                    mine.append(c)
                    ratios.append(c / w)
                flag = " (line count differs)" if mismatch else ""
                print(f"| {os.path.basename(tree)} | {state} | {name}{flag} | "
                      f"{statistics.median(mine):.2f} | {statistics.median(theirs):.2f} | "
                      f"{statistics.median(ratios):.2f} | {min(ratios):.2f}–{max(ratios):.2f} |",
                      flush=True)
    shutil.rmtree(runtime, ignore_errors=True)
    if args.window:
        window_tables(trees, min(args.runs, 3))


if __name__ == "__main__":
    main()
