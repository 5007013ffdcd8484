#!/usr/bin/env python3
"""Writes the base layer of the report's maps, src/batch/base_layer_data.inc.

The coastlines and the borders between countries come from Natural Earth's
1:50m Admin 0 countries (public domain), as the npm package world-atlas
2.0.2 (ISC licence) redistributes them in TopoJSON. An arc of the topology
that one country uses is coast, one that two countries share is a border.
Each line is simplified (Douglas-Peucker, 0.02 degrees, about 2 km) and
written in hundredths of a degree: its first point whole, each next one as
the step from the one before. The report clips them to its maps.

    python3 scripts/base_layer.py              # fetches the package with npm
    python3 scripts/base_layer.py countries-50m.json
"""
import json
import os
import subprocess
import sys
import tarfile
import tempfile

PACKAGE = "world-atlas@2.0.2"
TOLERANCE = 0.02
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "batch", "base_layer_data.inc")


def topology(path):
    if path:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["npm", "pack", PACKAGE, "--silent"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        (archive,) = [n for n in os.listdir(work) if n.endswith(".tgz")]
        with tarfile.open(os.path.join(work, archive)) as t:
            return json.load(t.extractfile("package/countries-50m.json"))


def arcs_in_degrees(topo):
    scale, translate = topo["transform"]["scale"], topo["transform"]["translate"]
    out = []
    for arc in topo["arcs"]:
        x = y = 0
        points = []
        for dx, dy in arc:
            x += dx
            y += dy
            points.append((x * scale[0] + translate[0], y * scale[1] + translate[1]))
        out.append(points)
    return out


def users_of_arcs(topo):
    """How many countries use each arc."""
    count = {}

    def rings(geometry):
        if geometry["type"] == "Polygon":
            yield from geometry["arcs"]
        elif geometry["type"] == "MultiPolygon":
            for polygon in geometry["arcs"]:
                yield from polygon

    for geometry in topo["objects"]["countries"]["geometries"]:
        used = set()
        for ring in rings(geometry):
            for index in ring:
                used.add(index if index >= 0 else ~index)
        for index in used:
            count[index] = count.get(index, 0) + 1
    return count


def simplified(points, tolerance):
    if len(points) < 3:
        return points
    keep = [False] * len(points)
    keep[0] = keep[-1] = True
    stack = [(0, len(points) - 1)]
    while stack:
        a, b = stack.pop()
        (ax, ay), (bx, by) = points[a], points[b]
        dx, dy = bx - ax, by - ay
        length = (dx * dx + dy * dy) ** 0.5
        far, at = -1.0, None
        for i in range(a + 1, b):
            px, py = points[i]
            if length == 0:
                d = ((px - ax) ** 2 + (py - ay) ** 2) ** 0.5
            else:
                d = abs(dy * (px - ax) - dx * (py - ay)) / length
            if d > far:
                far, at = d, i
        if at is not None and far > tolerance:
            keep[at] = True
            stack += [(a, at), (at, b)]
    return [p for p, k in zip(points, keep) if k]


def encoded(points):
    whole = []
    for lon, lat in points:
        q = (round(lon * 100), round(lat * 100))
        if not whole or whole[-1] != q:
            whole.append(q)
    if len(whole) < 2:
        return None
    text = "%d,%d" % whole[0]
    for (x0, y0), (x1, y1) in zip(whole, whole[1:]):
        text += " %d,%d" % (x1 - x0, y1 - y0)
    return text


def main():
    topo = topology(sys.argv[1] if len(sys.argv) > 1 else None)
    users = users_of_arcs(topo)
    lines = []
    for index, points in enumerate(arcs_in_degrees(topo)):
        kind = {1: "C", 2: "B"}.get(users.get(index, 0))
        if kind is None:
            continue
        text = encoded(simplified(points, TOLERANCE))
        if text:
            lines.append(kind + " " + text)
    with open(OUT, "w", encoding="ascii", newline="\n") as f:
        f.write("// Written by scripts/base_layer.py from Natural Earth 1:50m Admin 0 countries\n"
                "// (public domain) as the npm package %s redistributes them: one\n"
                "// line a string, C coast or B border, then points in hundredths of a degree\n"
                "// (east, north), the first whole and each next one as a step. Do not edit.\n"
                % PACKAGE)
        for line in lines:
            f.write('"%s\\n"\n' % line)
    print("wrote %d lines, %d bytes, to %s" % (len(lines), os.path.getsize(OUT), OUT))


if __name__ == "__main__":
    main()
