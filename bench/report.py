#!/usr/bin/env python3
"""One table of every figure against its target: the keystroke checks and
the run from Google Benchmark's JSON, the start-up from compare.py's JSON,
and, when given, the Windows program's start-up under wine from
bench/win32/compare.py's JSON.

    report.py CHECKS.json RUN.json STARTUP.json [WIN32_STARTUP.json]

Exits with 1 when a target is missed.
"""

import json
import sys

KEYSTROKE_LIMIT_NS = 5000.0
RUN_LIMIT_NS = 1e6


def medians(path):
    """Median real time in ns of each benchmark, by its name."""
    with open(path) as f:
        data = json.load(f)
    out = {}
    plain = {}
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            raise SystemExit(f"{b['name']}: {b.get('error_message', 'failed')}")
        t = b["real_time"] * scale[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                out[b["run_name"]] = t
        else:
            plain.setdefault(b.get("run_name", b["name"]), t)
    for name, t in plain.items():
        out.setdefault(name, t)
    return out


def duration(ns):
    if ns < 1e3:
        return f"{ns:.0f} ns"
    if ns < 1e6:
        return f"{ns / 1e3:.1f} µs"
    return f"{ns / 1e6:.2f} ms"


def main():
    checks, run, startup_path = sys.argv[1:4]
    rows = []  # (what, figure, target, met or None)

    for name, t in medians(checks).items():
        family = name.split("/", 1)[1] if "/" in name else name
        rows.append((f"keystroke check: {family}", duration(t), "< 5 µs",
                     t < KEYSTROKE_LIMIT_NS))

    r = medians(run)
    rows.append(("compose INTSTR", duration(r["BM_ComposeIntstr"]), "part of the run", None))
    rows.append(("write Last_input.txt", duration(r["BM_WriteLastInput"]), "part of the run",
                 None))
    if "BM_WriteLastInputFirstTime" in r:
        rows.append(("write Last_input.txt where none stands yet",
                     duration(r["BM_WriteLastInputFirstTime"]), "part of the run", None))
    rows.append(("run: compose, write, call the loaded stand-in", duration(r["BM_WholeRun"]),
                 "< 1 ms", r["BM_WholeRun"] < RUN_LIMIT_NS))

    with open(startup_path) as f:
        s = json.load(f)
    limit = s["target"]
    for p in s["rows"]:
        rows.append((f"start-up to In_1 shown, {p['platform']}",
                     f"{p['program_show_ms']:.1f} ms / {p['bare_show_ms']:.1f} ms bare = "
                     f"{p['time_ratio']:.2f}", f"ratio ≤ {limit}", p["time_ratio"] <= limit))
        rows.append((f"peak memory, {p['platform']}",
                     f"{p['program_rss_mib']:.1f} MiB / {p['bare_rss_mib']:.1f} MiB bare = "
                     f"{p['memory_ratio']:.2f}", f"ratio ≤ {limit}",
                     p["memory_ratio"] <= limit))

    if len(sys.argv) > 4:
        with open(sys.argv[4]) as f:
            w = json.load(f)
        for p in w["rows"]:
            rows.append(("start-up to In_1 shown, fieldstrength.exe under wine (Xvfb)",
                         f"{p['program_show_ms']:.1f} ms / {p['bare_show_ms']:.1f} ms bare Win32 = "
                         f"{p['time_ratio']:.2f}", f"ratio ≤ {w['target']}",
                         p["time_ratio"] <= w["target"]))
            rows.append(("size of fieldstrength.exe, stripped",
                         f"{p['program_bytes'] / 1024:.0f} KiB "
                         f"(bare Win32 {p['bare_bytes'] / 1024:.0f} KiB)", "—", None))

    runs = s["rows"][0]["runs"] if s["rows"] else 0
    print("Medians: the benchmarks of their repetitions, the start-up of "
          f"{runs} alternating runs of each program per platform.\n")
    print("| measurement | figure | target | verdict |")
    print("|---|---:|---|---|")
    for what, figure, target, met in rows:
        verdict = "—" if met is None else ("met" if met else "**missed**")
        print(f"| {what} | {figure} | {target} | {verdict} |")
    return 0 if all(m is not False for *_, m in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
