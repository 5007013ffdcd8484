#!/usr/bin/python3
"""Start-up of fieldstrength.exe under wine against a bare Win32 program.

Both run alternately, many times, under wine on a private Xvfb server: the
wall time from starting `wine PROGRAM` to the X server mapping its first
window with the awaited title (the mode form, "Mode of calculation"; the
bare program's only window), seen from outside by one watcher of the X
server's map events, the same for both. Each run then ends its program.
Also the sizes of both executables.

    compare.py PROGRAM BARE --wine-prefix DIR [--runs N] [--json FILE]

The program reads its configuration from its own directory and, without
one, shows a message box before the mode form: both are copied, with the
ZIVIZ_O6.dll that lies beside PROGRAM, into a fresh directory with a
complete PATH.DAT, as a configured copy is. A run in which another titled
window comes first is not counted: the comparison fails.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import select
import tempfile
import time

from Xlib import X, display as xdisplay

TARGET = 1.10
RUN_TIMEOUT = 60.0  # seconds; a run that takes longer waits for something
PROGRAM_TITLE = "Mode of calculation"
BARE_TITLE = "Bare Win32 program"
PATH_DAT = "TOPO=C:\\TOPO\r\nBORDER=C:\\BORDER\r\nMORPHO=C:\\MORPHO\r\n"
WINE = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver"


class Watcher:
    """Map events of the top-level windows on one X server, with titles."""

    def __init__(self, name):
        self.x = xdisplay.Display(name)
        self.root = self.x.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.net_wm_name = self.x.intern_atom("_NET_WM_NAME")
        self.utf8 = self.x.intern_atom("UTF8_STRING")
        self.x.sync()

    def title(self, window):
        try:
            p = window.get_full_property(self.net_wm_name, self.utf8)
            if p and p.value:
                return p.value.decode("utf-8", errors="replace")
            return window.get_wm_name() or ""
        except Exception:  # gone meanwhile
            return ""

    def drain(self):
        while self.x.pending_events():
            self.x.next_event()

    def wait_title(self, deadline):
        """(monotonic ns of the first titled window mapped, its title); a
        window mapped untitled counts once it gets its title."""
        untitled = set()
        while time.monotonic() < deadline:
            if not self.x.pending_events():
                r = self.x.display.socket
                select.select([r], [], [], max(0.0, min(0.05, deadline - time.monotonic())))
                if not self.x.pending_events():
                    continue
            event = self.x.next_event()
            now = time.monotonic_ns()
            if event.type == X.MapNotify:
                title = self.title(event.window)
                if title:
                    return now, title
                untitled.add(event.window.id)
                event.window.change_attributes(event_mask=X.PropertyChangeMask)
            elif event.type == X.PropertyNotify and event.window.id in untitled:
                title = self.title(event.window)
                if title:
                    return now, title
        raise RuntimeError("no window was shown in time")


def end(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait(10)


def run_once(exe, title, env, cwd, watcher):
    watcher.drain()
    start = time.monotonic_ns()
    process = subprocess.Popen([WINE, exe], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        shown, first = watcher.wait_title(time.monotonic() + RUN_TIMEOUT)
    finally:
        end(process)
    if first != title:
        raise RuntimeError(f"{os.path.basename(exe)}: {first!r} came before {title!r}")
    # Let wine take the ended program's windows away before the next run.
    time.sleep(0.2)
    return (shown - start) / 1e6  # ms


def start_xvfb():
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                             "-dpi", "96", "-nolisten", "tcp"], pass_fds=(w,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        end(xvfb)
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number


def prepare_dir(program, bare):
    """A program directory as installed: both programs, the library, PATH.DAT."""
    d = tempfile.mkdtemp(prefix="fsf-win32-startup-")
    copies = []
    for exe in (program, bare):
        copies.append(shutil.copy2(exe, d))
    shutil.copy2(os.path.join(os.path.dirname(os.path.abspath(program)), "ZIVIZ_O6.dll"), d)
    with open(os.path.join(d, "PATH.DAT"), "w", newline="") as f:
        f.write(PATH_DAT)
    return d, copies[0], copies[1]


def measure(program, bare, runs, env, cwd, watcher):
    pair = [("program", program, PROGRAM_TITLE), ("bare", bare, BARE_TITLE)]
    for _, exe, title in pair:  # warm the caches of both
        for _ in range(2):
            run_once(exe, title, env, cwd, watcher)
    times = {"program": [], "bare": []}
    for i in range(runs):
        # Alternating, and each second pair the other way round, so that
        # neither always follows the other.
        for key, exe, title in (pair if i % 2 == 0 else pair[::-1]):
            times[key].append(run_once(exe, title, env, cwd, watcher))
    return times


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("program")
    ap.add_argument("bare")
    ap.add_argument("--wine-prefix", required=True)
    ap.add_argument("--runs", type=int, default=30)
    ap.add_argument("--json", help="also write the figures to this file")
    args = ap.parse_args()

    d, program, bare = prepare_dir(args.program, args.bare)
    env = dict(os.environ, WINEPREFIX=os.path.abspath(args.wine_prefix), WINEARCH="win32",
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    xvfb = watcher = None
    try:
        xvfb, env["DISPLAY"] = start_xvfb()
        watcher = Watcher(env["DISPLAY"])
        # One wine server for all runs, started before the first: its start
        # is no part of either program's.
        subprocess.run([WINESERVER, "-p"], env=env, check=True, timeout=30)
        times = measure(program, bare, args.runs, env, d, watcher)
    finally:
        subprocess.run([WINESERVER, "-k"], env=env, stderr=subprocess.DEVNULL, timeout=30)
        if watcher:
            watcher.x.close()
        if xvfb:
            end(xvfb)
        shutil.rmtree(d, ignore_errors=True)

    row = {
        "runs": args.runs,
        "program_show_ms": statistics.median(times["program"]),
        "bare_show_ms": statistics.median(times["bare"]),
        "program_bytes": os.path.getsize(args.program),
        "bare_bytes": os.path.getsize(args.bare),
    }
    row["time_ratio"] = row["program_show_ms"] / row["bare_show_ms"]
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"target": TARGET, "rows": [row]}, f, indent=1)

    print(f"start-up under wine to the first window shown, medians of {args.runs} "
          "alternating runs each\n")
    print("| program ms | bare Win32 ms | time ratio | fieldstrength.exe | bare | verdict |")
    print("|---:|---:|---:|---:|---:|---|")
    met = row["time_ratio"] <= TARGET
    print(f"| {row['program_show_ms']:.1f} | {row['bare_show_ms']:.1f} | {row['time_ratio']:.2f} "
          f"| {row['program_bytes'] / 1024:.0f} KiB | {row['bare_bytes'] / 1024:.0f} KiB "
          f"| {'met' if met else 'MISSED'} |")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
