#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws bmp_bench's table (--table_out=FILE) as an SVG chart: per kind of
work, the module's time, the best peer's, the whole-file limit's and the
second limit's (the direct-read limit for reads of the file's own layout,
the safe-replace limit for writes), each as a multiple of the whole-file
limit, on a logarithmic scale (that limit is 1).

  draw_chart.py TABLE.tsv > chart.svg
  draw_chart.py --markdown TABLE.tsv     the same figures as a Markdown table

Only the standard library; any python3 will do.
"""
import csv
import math
import sys
from xml.sax.saxutils import escape

ROW = 42           # height of one kind of work
LEFT = 330         # room for the labels
WIDTH = 620        # the plot
TOP = 60
LOW, HIGH = 0.2, 200.0   # the scale, as multiples of the limit
COLOURS = {"module": "#1f77b4", "peer": "#ff7f0e", "limit": "#7f7f7f", "second": "#2ca02c"}


def x_of(multiple):
    multiple = min(max(multiple, LOW), HIGH)
    return LEFT + WIDTH * (math.log(multiple) - math.log(LOW)) / (math.log(HIGH) - math.log(LOW))


def number(text):
    try:
        return float(text)
    except ValueError:
        return 0.0


def main(path):
    with open(path, newline="") as fp:
        rows = [r for r in csv.DictReader(fp, delimiter="\t") if number(r["limit_ms"]) > 0]
    height = TOP + ROW * len(rows) + 60
    out = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="11">'
        % (LEFT + WIDTH + 230, height),
        '<rect width="100%" height="100%" fill="white"/>',
        '<text x="10" y="20" font-size="14" font-weight="bold">Time per call as a multiple of the whole-file limit '
        "(log scale; shorter is faster)</text>",
    ]
    legend = [("module", "module"), ("best peer", "peer"), ("whole-file limit (= 1)", "limit"),
              ("direct-read / replace limit", "second")]
    for i, (text, key) in enumerate(legend):
        out.append('<rect x="%d" y="32" width="12" height="10" fill="%s"/>' % (10 + 170 * i, COLOURS[key]))
        out.append('<text x="%d" y="41">%s</text>' % (26 + 170 * i, escape(text)))
    for tick in (0.2, 0.5, 1, 1.5, 2, 3, 5, 8, 10, 20, 50, 100, 200):
        x = x_of(tick)
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#ddd"/>' % (x, TOP - 5, x, height - 50))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%g</text>' % (x, height - 36, tick))
    for i, r in enumerate(rows):
        y = TOP + ROW * i
        limit = number(r["limit_ms"])
        label = "%s, %s" % (r["work"], r["file"])
        out.append('<text x="%d" y="%d" text-anchor="end">%s</text>' % (LEFT - 8, y + 17, escape(label)))
        bars = [("module", number(r["module_ms"]), "module"),
                (r["best_peer"] or "peer", number(r["best_peer_ms"]), "peer"),
                ("limit", limit, "limit"),
                (r.get("limit2", "") + " limit", number(r.get("limit2_ms", "")), "second")]
        for j, (name, ms, key) in enumerate(bars):
            by = y + 3 + j * 9
            if ms <= 0:
                if key == "module":
                    out.append('<text x="%d" y="%d" fill="%s">module: not read</text>' % (LEFT + 4, by + 8, COLOURS[key]))
                continue
            multiple = ms / limit
            x0 = x_of(LOW)
            out.append('<rect x="%.1f" y="%d" width="%.1f" height="8" fill="%s"/>'
                       % (x0, by, max(x_of(multiple) - x0, 1), COLOURS[key]))
            if key != "limit":
                text = {"peer": name, "module": "module", "second": r.get("limit2", "")}[key]
                out.append('<text x="%.1f" y="%d">%s %.3g ms (%.2f)</text>'
                           % (x_of(multiple) + 4, by + 8, escape(text), ms, multiple))
    out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="black"/>' % (x_of(1), TOP - 5, x_of(1), height - 50))
    out.append("</svg>")
    sys.stdout.write("\n".join(out) + "\n")


def markdown(path):
    with open(path, newline="") as fp:
        rows = list(csv.DictReader(fp, delimiter="\t"))
    print("| work | file | module ms | best peer | ms | module / peer | limit ms | 12144-byte limit ms "
          "| module / limit | aim | second limit | ms | module / it | aim | peak working memory "
          "| peers (idx: keeps indices, rgb: expands to RGB) |")
    print("|---|---|---:|---|---:|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|---|")
    for r in rows:
        peer_ratio, limit_ratio, aim = number(r["ratio_to_peer"]), number(r["ratio_to_limit"]), number(r["aim_to_limit"])
        second_ratio, second_aim = number(r["ratio_to_limit2"]), number(r["aim_to_limit2"])
        peer_aim = number(r["aim_to_peer"]) or 1.0

        def bold(text, short):
            return "**%s**" % text if short and text else text
        peak = number(r["peak_work_bytes"])
        peer_short = peer_ratio > peer_aim if peer_aim < 1 else peer_ratio >= 1
        peer_cell = r["ratio_to_peer"] and "%.2f" % peer_ratio
        if peer_cell and peer_aim < 1:
            peer_cell += " (aim %g)" % peer_aim
        cells = [r["work"], r["file"], r["module_ms"] and "%.3g" % number(r["module_ms"]),
                 r["best_peer"], r["best_peer_ms"] and "%.3g" % number(r["best_peer_ms"]),
                 bold(peer_cell, peer_short),
                 r["limit_ms"] and "%.3g" % number(r["limit_ms"]),
                 r["limit_12144_ms"] and "%.3g" % number(r["limit_12144_ms"]),
                 bold(r["ratio_to_limit"] and "%.2f" % limit_ratio, aim > 0 and limit_ratio > aim),
                 r["aim_to_limit"] and "%g" % aim,
                 r["limit2"],
                 r["limit2_ms"] and "%.3g" % number(r["limit2_ms"]),
                 bold(r["ratio_to_limit2"] and "%.2f" % second_ratio, second_aim > 0 and second_ratio > second_aim),
                 r["aim_to_limit2"] and "%g" % second_aim,
                 "%.1f KiB" % (peak / 1024) if peak else "",
                 r["peers"] + (" (%s)" % r["note"].rstrip("; ") if r["note"] else "")]
        print("| " + " | ".join(c.replace("|", "/") for c in cells) + " |")


if __name__ == "__main__":
    if sys.argv[1] == "--markdown":
        markdown(sys.argv[2])
    else:
        main(sys.argv[1])
