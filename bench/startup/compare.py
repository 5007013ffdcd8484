#!/usr/bin/env python3
"""Start-up of the program against a bare Qt program: both run alternately,
many times, under the same platform; wall time to the first window shown
(the programs quit there) and peak resident memory, with their ratios.

    compare.py PROGRAM BARE [RUNS]
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(program, env, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen([program], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{program} ended with {proc.returncode}")
    return elapsed, usage.ru_maxrss  # kilobytes on Linux


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    return xvfb, ":" + number


def measure(program, bare, runs, env, cwd):
    results = {"program": [], "bare": []}
    for _ in range(2):  # warm the caches of both
        run_once(program, env, cwd)
        run_once(bare, env, cwd)
    for _ in range(runs):
        results["program"].append(run_once(program, env, cwd))
        results["bare"].append(run_once(bare, env, cwd))
    return results


def main():
    program, bare = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    # The program reads its configuration beside itself; an empty directory
    # as the working directory keeps both runs alike.
    cwd = tempfile.mkdtemp(prefix="fsf-startup-")
    rows = []
    base = dict(os.environ)
    platforms = [("offscreen", dict(base, QT_QPA_PLATFORM="offscreen"))]
    xvfb, display = start_xvfb()
    platforms.append(("xcb (Xvfb)", dict(base, QT_QPA_PLATFORM="xcb", DISPLAY=display)))
    worst = 0.0
    try:
        for name, env in platforms:
            r = measure(program, bare, runs, env, cwd)
            t_p = statistics.median(t for t, _ in r["program"]) * 1000
            t_b = statistics.median(t for t, _ in r["bare"]) * 1000
            m_p = max(m for _, m in r["program"]) / 1024
            m_b = max(m for _, m in r["bare"]) / 1024
            rows.append((name, t_p, t_b, t_p / t_b, m_p, m_b, m_p / m_b))
            worst = max(worst, t_p / t_b, m_p / m_b)
    finally:
        xvfb.terminate()
        xvfb.wait()
    print(f"start-up to the first window, median of {runs} alternating runs each\n")
    print("| platform | program ms | bare Qt ms | time ratio | program MiB | bare Qt MiB | memory ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, t_p, t_b, tr, m_p, m_b, mr in rows:
        print(f"| {name} | {t_p:.1f} | {t_b:.1f} | {tr:.2f} | {m_p:.1f} | {m_b:.1f} | {mr:.2f} |")
    return 0 if worst <= 1.25 else 1


if __name__ == "__main__":
    sys.exit(main())
