#!/usr/bin/python3
"""Wine-server requests of fieldstrength.exe and of the bare Win32 program
until each shows its first window.

Under wine nearly every call that touches windows, the registry or files is a
request to the wine server, and on a busy machine each request waits its turn
there: the count is the part of a start-up that grows with the load, and,
unlike the time, it is the same on every run. Each program runs twice on a
private Xvfb with one traced wine server (the second run counted, the first
only to warm the caches, as compare.py does); the requests of the program's
main thread are counted from its first to the one that shows its first window
with a title bar, and split into the phases of a start-up.

    server_requests.py PROGRAM BARE --wine-prefix DIR [--json FILE]

The program directory is made as compare.py makes it: both programs, the
library beside PROGRAM and a complete PATH.DAT.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from compare import PATH_DAT, WINE, WINESERVER, end, start_xvfb

WS_CAPTION = 0x00C00000
WS_CHILD = 0x40000000
SWP_SHOWWINDOW = 0x0040
RUN_SECONDS = 5  # both programs show their window in well under a second

REQUEST = re.compile(r"^(\w{4}): (\w+)\((.*)$")


def main_thread(lines):
    """The line where the program's main thread starts, and its id: the last
    process that no other process of wine's started (wine's own services are
    started by one another, the program by the command line)."""
    started = set()
    firsts = []
    for i, line in enumerate(lines):
        m = re.match(r"^\w{4}: new_process\(\) = 0 \{.*pid=(\w+)", line)
        if m:
            started.add(m.group(1))
        m = re.match(r"^\w{4}: init_first_thread\(\) = 0 \{ pid=(\w+), tid=(\w+)", line)
        if m:
            firsts.append((i, m.group(1), m.group(2)))
    ours = [(i, tid) for i, pid, tid in firsts if pid not in started]
    if not ours:
        raise RuntimeError("the program's start is not in the trace")
    return ours[-1]


def phases(lines):
    """Requests of the main thread by phase, up to its first window shown."""
    start, tid = main_thread(lines)
    count = 0
    window = None  # the first top-level window with a title bar
    pending_window = False
    at_window = at_first_child = None
    children = 0
    for line in lines[start:]:
        m = REQUEST.match(line)
        if not m or m.group(1) != tid:
            continue
        name, rest = m.group(2), m.group(3)
        if rest.startswith(") = "):
            if name == "create_window" and pending_window:
                window = re.search(r"handle=(\w+)", rest).group(1)
                pending_window = False
            continue
        count += 1
        if name == "create_window":
            style = int(re.search(r"style=(\w+)", rest).group(1), 16)
            parent = re.search(r"parent=(\w+)", rest).group(1)
            if window is None and style & WS_CAPTION == WS_CAPTION and not style & WS_CHILD:
                pending_window = True
                at_window = count
            elif window is not None and parent == window:
                children += 1
                if at_first_child is None:
                    at_first_child = count
        elif name == "set_window_pos" and window is not None:
            flags = int(re.search(r"swp_flags=(\w+)", rest).group(1), 16)
            handle = re.search(r"handle=(\w+)", rest).group(1)
            if flags & SWP_SHOWWINDOW and handle == window:
                first_child = at_first_child or count
                return {
                    "before_window": at_window - 1,
                    "window": first_child - at_window,
                    "children": children,
                    "child_requests": count - first_child,
                    "total": count,
                }
    raise RuntimeError("no window was shown in the trace")


def traced_run(exe, env, cwd):
    """The server's trace of two runs of `exe`; the second is the one counted."""
    trace = tempfile.NamedTemporaryFile(prefix="fsf-requests-", suffix=".txt", delete=False)
    server = subprocess.Popen([WINESERVER, "-f", "-p", "-d1"], env=env, stdout=subprocess.DEVNULL,
                              stderr=trace, start_new_session=True)
    try:
        for _ in range(2):
            process = subprocess.Popen([WINE, exe], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
            try:
                process.wait(RUN_SECONDS)
            except subprocess.TimeoutExpired:
                pass
            end(process)
    finally:
        subprocess.run([WINESERVER, "-k"], env=env, stderr=subprocess.DEVNULL, timeout=30)
        try:
            server.wait(30)
        except subprocess.TimeoutExpired:
            end(server)
        trace.close()
    with open(trace.name, errors="replace") as f:
        lines = f.read().splitlines()
    os.unlink(trace.name)
    return phases(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("bare")
    ap.add_argument("--wine-prefix", required=True)
    ap.add_argument("--json", help="also write the figures to this file")
    args = ap.parse_args()

    d = tempfile.mkdtemp(prefix="fsf-win32-requests-")
    env = dict(os.environ, WINEPREFIX=os.path.abspath(args.wine_prefix), WINEARCH="win32",
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    xvfb = None
    try:
        program = shutil.copy2(args.program, d)
        bare = shutil.copy2(args.bare, d)
        shutil.copy2(os.path.join(os.path.dirname(os.path.abspath(args.program)), "ZIVIZ_O6.dll"), d)
        with open(os.path.join(d, "PATH.DAT"), "w", newline="") as f:
            f.write(PATH_DAT)
        xvfb, env["DISPLAY"] = start_xvfb()
        # A server left from an earlier run would take the requests untraced.
        subprocess.run([WINESERVER, "-k"], env=env, stderr=subprocess.DEVNULL, timeout=30)
        time.sleep(0.5)
        rows = {"program": traced_run(program, env, d), "bare": traced_run(bare, env, d)}
    finally:
        if xvfb:
            end(xvfb)
        shutil.rmtree(d, ignore_errors=True)

    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f, indent=1)
    print("wine-server requests of the main thread until the first window shows\n")
    print("| program | before its window | its window | controls | first control to shown "
          "| total |")
    print("|---|---:|---:|---:|---:|---:|")
    for key, name in (("program", "fieldstrength.exe"), ("bare", "bare Win32")):
        r = rows[key]
        print(f"| {name} | {r['before_window']} | {r['window']} | {r['children']} "
              f"| {r['child_requests']} | {r['total']} |")
    print(f"\nratio of the totals: {rows['program']['total'] / rows['bare']['total']:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
