#!/usr/bin/env python3
"""The report pages of the batch, rendered by headless Chromium.

Writes a few hundred cases spread over a region, runs them through the
stand-in (the baseline, with the report of that run alone) and through the
stand-in whose results move in a pattern (the comparison, with the
differences file and its report), has Chromium render both pages, and checks
that the console shows no error and that every plot holds one mark per case
that it should show, counted in the rendered DOM against the CSV files.

With --pictures DIR it also writes PNG pictures of the comparison's report
and of the single run's into DIR.

Without Chromium on the machine the check is skipped with a message (exit
status 77, which the test's SKIP_RETURN_CODE makes a skip).
"""
import argparse
import csv
import html.parser
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

NUMBER_KINDS = {"number moved", "became NaN", "became infinite", "became finite"}
NUMBER_COLUMNS = ["FS", "PERMFS", "PROTM", "PRT", "D_TXRX", "FS_LINE", "BORDIS", "BORDIR",
                  "H_TX_TDB", "HEFF", "DH", "CDH"]
SKIP = 77


def fail(message):
    print("FAILED: " + message)
    sys.exit(1)


def finite(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


COORDINATES = re.compile(r"^(\d{3})([EW])(\d{2})(\d{2})(\d{2})([NS])(\d{2})(\d{2})$")


def position(text):
    m = COORDINATES.match(text.replace(" ", ""))
    if not m:
        return None
    lon = int(m[1]) + int(m[3]) / 60 + int(m[4]) / 3600
    lat = int(m[5]) + int(m[7]) / 60 + int(m[8]) / 3600
    return (-lon if m[2] == "W" else lon, -lat if m[6] == "S" else lat)


def rows_of(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


class Marks(html.parser.HTMLParser):
    """Per plot (an svg with an id): its elements by class, with their titles."""

    def __init__(self):
        super().__init__()
        self.plots = {}
        self.stack = []
        self.svg = None
        self.in_title = None
        self.tables = {}
        self.table = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "svg" and "id" in a:
            self.svg = a["id"]
            self.plots[self.svg] = []
        if tag == "table":
            # Named by its own class, not by the "sortable" that all share.
            self.table = next((c for c in a.get("class", "").split() if c != "sortable"), "")
            self.tables.setdefault(self.table, 0)
        if tag == "tr" and self.table is not None:
            self.tables[self.table] += 1
        element = {"tag": tag, "classes": a.get("class", "").split(), "attrs": a, "title": ""}
        if tag == "title" and self.stack:
            self.in_title = self.stack[-1]
        elif self.svg is not None:
            self.plots[self.svg].append(element)
        self.stack.append(element)

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = None
        if tag == "svg":
            self.svg = None
        if tag == "table":
            self.table = None
        while self.stack:
            if self.stack.pop()["tag"] == tag:
                break

    def handle_data(self, data):
        if self.in_title is not None:
            self.in_title["title"] += data

    def of(self, plot, cls):
        return [e for e in self.plots.get(plot, []) if cls in e["classes"]]


def render(chromium, page, work):
    """The page's DOM as Chromium leaves it, and its console messages."""
    run = subprocess.run(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--user-data-dir=" + os.path.join(work, "profile"), "--enable-logging=stderr", "--v=0",
         "--dump-dom", "file://" + os.path.abspath(page)],
        capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        fail("chromium ended with status %d on %s:\n%s" % (run.returncode, page, run.stderr))
    console = [line for line in run.stderr.splitlines() if ":CONSOLE" in line]
    return run.stdout, console


def check_marks(plot, marks, cls, expected_cases):
    """Each mark of the plot names a case in its tooltip; as many as expected."""
    found = marks.of(plot, cls)
    if len(found) != len(expected_cases):
        fail("%s: %d marks of class %s, %d expected" % (plot, len(found), cls,
                                                        len(expected_cases)))
    named = sorted(m["title"].split(" ")[0].rstrip(":") for m in found)
    if named != sorted(expected_cases):
        fail("%s: the marks' tooltips name other cases than expected" % plot)


def map_expectations(rows):
    cases, senders = [], set()
    for r in rows:
        if r["status"] != "ok":
            continue
        at = position(r["RX_CALC"]) if r["RX_CALC"] else position(r["LINE_POINT"])
        if at is None:
            continue
        cases.append(r["case"])
        tx = position(r["TX_CALC"])
        if tx is not None:
            senders.add(tx)
    return cases, senders


def check_map(marks, rows):
    cases, senders = map_expectations(rows)
    check_marks("map", marks, "mark", cases)
    transmitters = marks.of("map", "transmitter")
    if len(transmitters) != len(senders):
        fail("map: %d transmitters, %d expected" % (len(transmitters), len(senders)))
    # The cases lie over central Europe: borders under them, and the line
    # cases' points joined into their line.
    if not marks.of("map", "border"):
        fail("map: no borders on its base layer")
    lines = [r for r in rows if r["status"] == "ok" and not r["RX_CALC"] and r["LINE_POINT"]]
    if lines and len(marks.of("map", "line-of-points")) != 1:
        fail("map: the line points are not joined into one line")
    return len(cases)


def check_comparison(dom, baseline, current, differences):
    marks = Marks()
    marks.feed(dom)
    changed = {d["relative"] for d in differences
               if d["kind"] in ("status changed", "error changed")}
    columns = {d["column"] for d in differences
               if d["kind"] in NUMBER_KINDS and d["relative"] not in changed}
    shown = {p[len("scatter-"):] for p in marks.plots if p.startswith("scatter-")}
    if shown != columns:
        fail("old against new drawn for %s, expected for %s" % (sorted(shown), sorted(columns)))
    before = {r["relative"]: r for r in baseline}
    for column in sorted(columns):
        pairs = []
        for r in current:
            was = before.get(r["relative"])
            if was is None or was["status"] != "ok" or r["status"] != "ok":
                continue
            if r["relative"] in changed:
                continue
            if finite(was[column]) is None or finite(r[column]) is None:
                continue
            pairs.append(r["case"])
        moved = sorted(d["case"] for d in differences
                       if d["column"] == column and d["kind"] == "number moved"
                       and d["relative"] not in changed)
        check_marks("scatter-" + column, marks, "mark", pairs)
        check_marks("scatter-" + column, marks, "beyond", moved)
        bars = marks.of("moves-" + column, "bar")
        if sum(int(b["attrs"]["data-count"]) for b in bars) != len(pairs):
            fail("moves-%s: the bars count other than %d cases" % (column, len(pairs)))
        if not marks.of("scatter-" + column, "diagonal"):
            fail("scatter-%s: no diagonal" % column)
        print("%s: %d marks, %d beyond the tolerance, %d bars" % (column, len(pairs), len(moved),
                                                                   len(bars)))
    n = check_map(marks, current)
    print("map: %d marks" % n)
    status_rows = sum(1 for d in differences if d["kind"] in ("status changed", "error changed"))
    # The table names each case once per change, under its header row.
    if marks.tables.get("status-changes", 0) != status_rows + 1:
        fail("the table of changed status or error has %d rows for %d changes"
             % (marks.tables.get("status-changes", 0), status_rows))
    moves = sum(1 for d in differences if d["kind"] == "number moved")
    if marks.tables.get("moves", 0) != min(25, moves) + 1 and moves:
        fail("the table of the largest moves has %d rows" % marks.tables.get("moves", 0))


def check_single(dom, rows):
    marks = Marks()
    marks.feed(dom)
    for column in NUMBER_COLUMNS:
        values = [r["case"] for r in rows if r["status"] == "ok" and finite(r[column]) is not None]
        bars = marks.of("values-" + column, "bar")
        if not values:
            if bars:
                fail("values-%s drawn without values" % column)
            continue
        if sum(int(b["attrs"]["data-count"]) for b in bars) != len(values):
            fail("values-%s: the bars count other than %d cases" % (column, len(values)))
        print("%s: %d values in %d bars" % (column, len(values), len(bars)))
    print("map: %d marks" % check_map(marks, rows))


def pictures(chromium, page, parts, work, out_dir, prefix):
    """PNG pictures of chosen sections of the page, each trimmed to its content."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    head, _, body = text.partition("<body>")
    sections = re.findall(r"<section>.*?</section>", body, re.S)
    headings = [re.search(r"<h2>(.*?)</h2>", s).group(1) for s in sections]
    for name, wanted in parts:
        chosen = [s for s, h in zip(sections, headings) if h in wanted]
        if not chosen:
            fail("no section %s in %s" % (wanted, page))
        part = os.path.join(work, prefix + name + ".html")
        with open(part, "w", encoding="utf-8") as f:
            f.write(head + "<body>" + "".join(chosen) + "</body></html>")
        png = os.path.join(out_dir, prefix + name + ".png")
        subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu",
                        "--hide-scrollbars", "--no-first-run",
                        "--user-data-dir=" + os.path.join(work, "profile"),
                        "--window-size=1000,2400", "--screenshot=" + png,
                        "file://" + os.path.abspath(part)],
                       capture_output=True, check=True, timeout=120)
        if shutil.which("convert"):
            subprocess.run(["convert", png, "-trim", "-bordercolor", "white", "-border", "12",
                            png], check=True)
        print("wrote " + png)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--batch", required=True)
    p.add_argument("--stand-in", required=True)
    p.add_argument("--moved", required=True)
    p.add_argument("--cases-tool", required=True)
    p.add_argument("--border-dir", required=True)
    p.add_argument("--count", type=int, default=300)
    p.add_argument("--pictures")
    args = p.parse_args()
    for name in ("batch", "stand_in", "moved", "cases_tool", "border_dir"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("SKIPPED: no chromium on this machine (scripts/setup.sh installs it)")
        return SKIP

    with tempfile.TemporaryDirectory(prefix="fsf_report_check_") as work:
        cases = os.path.join(work, "cases")
        subprocess.run([args.cases_tool, cases, str(args.count)], check=True)
        path_dat = os.path.join(work, "PATH.DAT")
        with open(path_dat, "w") as f:
            f.write("TOPO=/data/topo\r\nBORDER=%s\r\nMORPHO=/data/morpho\r\n" % args.border_dir)
        common = ["--path-file", "PATH.DAT", "-q"]
        base_csv, new_csv = os.path.join(work, "base.csv"), os.path.join(work, "new.csv")
        diff_csv = os.path.join(work, "differences.csv")
        single_html = os.path.join(work, "single.html")
        report_html = os.path.join(work, "report.html")
        # Run from the working directory with the names relative to it, as
        # people type them: the pages show them.
        run = subprocess.run([args.batch, "cases", "--library", args.stand_in, "-o", "base.csv",
                              "--report", "single.html"] + common, capture_output=True, text=True,
                             cwd=work)
        if run.returncode != 0:
            fail("the baseline run ended with %d: %s" % (run.returncode, run.stderr))
        run = subprocess.run([args.batch, "cases", "--library", args.moved, "--compare",
                              "base.csv", "--tolerance", "0.05,PRT=0.1", "-o", "new.csv",
                              "--differences", "differences.csv", "--report", "report.html"]
                             + common, capture_output=True, text=True, cwd=work)
        if run.returncode != 1:
            fail("the comparison ended with %d, not 1: %s" % (run.returncode, run.stderr))
        baseline, current = rows_of(base_csv), rows_of(new_csv)
        differences = rows_of(diff_csv)
        kinds = {d["kind"] for d in differences}
        for kind in ("number moved", "became NaN", "error changed", "flag appeared"):
            if kind not in kinds:
                fail("the moved stand-in gave no difference of the kind " + kind)

        for page, check in ((report_html, lambda dom: check_comparison(dom, baseline, current,
                                                                        differences)),
                            (single_html, lambda dom: check_single(dom, baseline))):
            dom, console = render(chromium, page, work)
            if console:
                fail("the console of %s shows:\n%s" % (os.path.basename(page),
                                                      "\n".join(console)))
            print("%s: rendered, no console message" % os.path.basename(page))
            check(dom)

        if args.pictures:
            os.makedirs(args.pictures, exist_ok=True)
            pictures(chromium, report_html,
                     [("summary", {"Summary", "FS"}), ("map", {"Map of the cases"}),
                      ("line", {"FS_LINE", "PRT"}),
                      ("tables", {"Largest moves", "Status or error changed",
                                  "Numbers that became or ceased to be NaN or infinite"})],
                     work, args.pictures, "report_")
            pictures(chromium, single_html, [("single", {"Summary", "FS", "Map of the cases"})],
                     work, args.pictures, "report_")
    print("report pages: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
