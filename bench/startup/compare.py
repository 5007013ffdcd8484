#!/usr/bin/env python3
"""Start-up of the program against a bare Qt program.

Both run alternately, many times, under the same platform (offscreen, and
xcb on a private Xvfb server): the wall time from starting the process to
its first window exposed (each program writes that moment and quits there)
and the peak resident memory of the process, with their ratios.

    compare.py PROGRAM BARE [--runs N] [--json FILE]

PROGRAM is the start-up benchmark build of the program (bench_fieldstrength),
BARE the reference (bench_bare_qt). The program reads its configuration from
its own directory and, without one, shows a message box before the mode form
and waits for the user's OK. So both are copied, with the stand-in library
that lies beside PROGRAM, into a fresh directory with a complete PATH.DAT:
the installed case, in which no message box shows. The benchmark build
refuses to count a run in which any window comes before the mode form.
"""

import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TARGET = 1.25
RUN_TIMEOUT = 60.0  # seconds; a run that takes longer waits for something
OTHER_WINDOW_FIRST = 3  # the benchmark build's status: a window before In_1

PATH_DAT = "TOPO=C:\\TOPO\r\nBORDER=C:\\BORDER\r\nMORPHO=C:\\MORPHO\r\n"


def run_once(program, env, cwd):
    errors = tempfile.TemporaryFile()
    start = time.monotonic_ns()
    proc = subprocess.Popen([program], env=env, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=errors)
    killer = threading.Timer(RUN_TIMEOUT, proc.kill)
    killer.start()
    try:
        out = proc.stdout.read()
        _, status, usage = os.wait4(proc.pid, 0)
    finally:
        killer.cancel()
        proc.stdout.close()
    errors.seek(0)
    err = errors.read()
    errors.close()
    ended = time.monotonic_ns()
    proc.returncode = os.waitstatus_to_exitcode(status)
    name = os.path.basename(program)
    if proc.returncode == OTHER_WINDOW_FIRST:
        raise RuntimeError(f"{name}: another window came before the mode form: "
                           f"{err.decode(errors='replace').strip()}")
    if proc.returncode != 0:
        raise RuntimeError(f"{name} ended with {proc.returncode}: "
                           f"{err.decode(errors='replace').strip()}")
    shown = [line for line in out.decode().splitlines() if line.startswith("shown ")]
    if len(shown) != 1:
        raise RuntimeError(f"{name} did not report its first show")
    to_show = (int(shown[0].split()[1]) - start) / 1e6  # ms
    return {"show_ms": to_show, "exit_ms": (ended - start) / 1e6,
            "rss_mib": usage.ru_maxrss / 1024}  # ru_maxrss: kilobytes on Linux


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def measure(program, bare, runs, env, cwd):
    results = {"program": [], "bare": []}
    for _ in range(3):  # warm the caches of both
        run_once(program, env, cwd)
        run_once(bare, env, cwd)
    for i in range(runs):
        # Alternating, and each second pair the other way round, so that
        # neither always follows the other.
        order = [("program", program), ("bare", bare)]
        if i % 2:
            order.reverse()
        for key, exe in order:
            results[key].append(run_once(exe, env, cwd))
    return results


def summary(name, r, runs):
    def med(key, which):
        return statistics.median(x[key] for x in r[which])

    row = {"platform": name, "runs": runs}
    for key in ("show_ms", "exit_ms", "rss_mib"):
        row["program_" + key] = med(key, "program")
        row["bare_" + key] = med(key, "bare")
    row["program_rss_max_mib"] = max(x["rss_mib"] for x in r["program"])
    row["bare_rss_max_mib"] = max(x["rss_mib"] for x in r["bare"])
    row["time_ratio"] = row["program_show_ms"] / row["bare_show_ms"]
    row["memory_ratio"] = row["program_rss_mib"] / row["bare_rss_mib"]
    return row


def prepare_dir(program, bare):
    """A program directory as installed: the two programs, the library, PATH.DAT."""
    d = tempfile.mkdtemp(prefix="fsf-startup-")
    copies = []
    for exe in (program, bare):
        copy = os.path.join(d, os.path.basename(exe))
        shutil.copy2(exe, copy)
        copies.append(copy)
    for lib in glob.glob(os.path.join(os.path.dirname(os.path.abspath(program)),
                                      "*ZIVIZ_O6*")):
        shutil.copy2(lib, d)
    with open(os.path.join(d, "PATH.DAT"), "w", newline="") as f:
        f.write(PATH_DAT)
    return d, copies[0], copies[1]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("bare")
    ap.add_argument("--runs", type=int, default=30)
    ap.add_argument("--json", help="also write the figures to this file")
    args = ap.parse_args()

    d, program, bare = prepare_dir(args.program, args.bare)
    base = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
    rows = []
    xvfb = None
    try:
        rows.append(summary("offscreen", measure(program, bare, args.runs,
                                                 dict(base, QT_QPA_PLATFORM="offscreen"), d),
                            args.runs))
        xvfb, display = start_xvfb()
        rows.append(summary("xcb (Xvfb)",
                            measure(program, bare, args.runs,
                                    dict(base, QT_QPA_PLATFORM="xcb", DISPLAY=display), d),
                            args.runs))
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(d, ignore_errors=True)

    if args.json:
        with open(args.json, "w") as f:
            json.dump({"target": TARGET, "rows": rows}, f, indent=1)

    print(f"start-up to the first window shown, medians of {args.runs} alternating runs each\n")
    print("| platform | program ms | bare Qt ms | time ratio | program MiB | bare Qt MiB "
          "| memory ratio | verdict |")
    print("|---|---:|---:|---:|---:|---:|---:|---|")
    worst = 0.0
    for r in rows:
        w = max(r["time_ratio"], r["memory_ratio"])
        worst = max(worst, w)
        print(f"| {r['platform']} | {r['program_show_ms']:.1f} | {r['bare_show_ms']:.1f} "
              f"| {r['time_ratio']:.2f} | {r['program_rss_mib']:.1f} | {r['bare_rss_mib']:.1f} "
              f"| {r['memory_ratio']:.2f} | {'met' if w <= TARGET else 'MISSED'} |")
    return 0 if worst <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
