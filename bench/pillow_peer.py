#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Pillow as one of bmp_bench's peers: the bench runs this under Debian's
/usr/bin/python3 (python3-pil), on the same pinned core, on its own files.

  pillow_peer.py check JOBS            decode each file and compare it with
                                       the pixels the bench wrote beside it;
                                       write each picture once for the bench
                                       to check
  pillow_peer.py time JOBS REPS SECS   time each job: REPS repetitions, each
                                       as many calls as fill SECS seconds;
                                       the median per call

JOBS holds one job a line, fields split by tabs:
  read  NAME  FILE  EXPECTED  indexed|rgb|rgb16
  write NAME  SOURCE  OUT
Reads go through a file object, as a program that reads from an archive or
a socket must (from a path, Pillow maps uncompressed files and copies
nothing). Answers, one a line: "check NAME ok" or "check NAME fail WHY";
"time NAME MS".
"""
import statistics
import sys
import time

from PIL import Image


def read(path):
    with open(path, "rb") as fp:
        im = Image.open(fp)
        im.load()
    return im


def picture_differs(im, expected, layout):
    """None when the picture holds the expected pixels, else what differs."""
    if layout == "indexed":
        if im.mode == "1":
            got = im.convert("L").tobytes()
            expected = expected.translate(bytes([0, 255]) + bytes(254))
        elif im.mode in ("P", "L"):
            got = im.tobytes()
        else:
            return "mode %s, no indices" % im.mode
    else:
        got = im.convert("RGB").tobytes()
        if layout == "rgb16":
            keep = bytes(v & 0xF8 for v in range(256))
            got, expected = got.translate(keep), expected.translate(keep)
    if len(got) != len(expected):
        return "%d bytes, not %d" % (len(got), len(expected))
    if got != expected:
        at = next(i for i in range(len(got)) if got[i] != expected[i])
        return "byte %d is %d, not %d" % (at, got[at], expected[at])
    return None


def check(jobs):
    for job in jobs:
        name = job[1]
        try:
            if job[0] == "read":
                with open(job[3], "rb") as fp:
                    expected = fp.read()
                why = picture_differs(read(job[2]), expected, job[4])
            else:
                read(job[2]).save(job[3], "BMP")
                why = None
        except Exception as error:  # a peer that fails is reported, not fatal
            why = "%s: %s" % (type(error).__name__, error)
        if why:
            print("check\t%s\tfail\t%s" % (name, why.replace("\t", " ")))
        else:
            print("check\t%s\tok" % name)
        sys.stdout.flush()


def per_call(action, seconds):
    action()  # once untimed: Pillow loads its plugins and codecs on first use
    calls = 0
    start = time.perf_counter()
    while True:
        action()
        calls += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return elapsed / calls


def timing(jobs, repetitions, seconds):
    for job in jobs:
        if job[0] == "read":
            path = job[2]
            action = lambda: read(path)
        else:
            im, out = read(job[2]), job[3]
            action = lambda: im.save(out, "BMP")
        times = [per_call(action, seconds) for _ in range(repetitions)]
        print("time\t%s\t%.6f" % (job[1], statistics.median(times) * 1000.0))
        sys.stdout.flush()


def main(argv):
    with open(argv[2]) as fp:
        jobs = [line.rstrip("\n").split("\t") for line in fp if line.strip()]
    if argv[1] == "check":
        check(jobs)
    else:
        timing(jobs, int(argv[3]), float(argv[4]))


if __name__ == "__main__":
    main(sys.argv)
