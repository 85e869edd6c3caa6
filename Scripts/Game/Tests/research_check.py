#!/usr/bin/env python3
"""Plays the sample's second stage by hand with the game's program and checks
the research lab, a lucky build spot and the upgrade sign on the screen.

The sample is built and seeded for a person's run (no bot), and the program
plays "-stage Stage_12" off screen ("-headless") on the fake clock with seed
7, the events file (research_events.txt) building a tower on the lucky spot,
holding the lab until its menu opens, buying the ray tower's research there
and upgrading the built tower. The captures must show, each against one taken
before it happened: the spot's burst of gold; the ray tower's button in the
ring round the lab; the upgrade sign's green ring over the tower; and, once
the research is done, the ray tower's button added to the build bar (the bar
grows to eight buttons, so its first slot moves left onto empty ground).
The run must log none of the --forbid texts.

Exit status 0 when all four show.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402


def gold(r, g, b):
    return r > 220 and g > 170 and b < 90


def teal(r, g, b):
    return g > r + 30 and b > r + 30


def green(r, g, b):
    return g > 200 and r < 150 and b < 130


def blue(r, g, b):
    return b > 180 and r < 120


# What to look for: a name, the capture before, the capture after, the box
# (capture pixels, 2 per point: x0, y0, x1, y1), the colour test and how many
# pixels of it the box must hold after (and at most a tenth of that before).
CHECKS = [
    ("the lucky spot's burst", 150, 162, (543, 285, 723, 465), gold, 500),
    ("the ray button in the research ring", 150, 240, (166, 105, 206, 145), teal, 250),
    ("the upgrade sign's ring", 150, 400, (512, 247, 592, 327), green, 300),
    ("the researched kind in the build bar", 600, 710, (493, 670, 533, 710), blue, 200),
]


def count(path, box, test):
    width, height, channels, pixels = png_pixels.read(path)
    rows = png_pixels.rgb_rows(width, height, channels, pixels)
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if test(*rows[y][x * 3:x * 3 + 3]))


def main():
    args = capture_test.hand_run_arguments(__doc__.split("\n\n")[0], "research_events.txt")
    args.stage = "Stage_12"
    ticks = sorted({tick for check in CHECKS for tick in check[1:3]})
    args.frames = ticks[-1] + 2

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    captures = [(tick, os.path.join(work, "capture_%d.png" % tick)) for tick in ticks]
    path_of = dict(captures)
    failures = []
    try:
        capture_test.run_sample(args, work, captures)
        for name, before, after, box, test, wanted in CHECKS:
            seen_before = count(path_of[before], box, test)
            seen_after = count(path_of[after], box, test)
            print("%s: %d pixels at tick %d, %d at tick %d" % (name, seen_before, before, seen_after, after))
            if seen_after < wanted or seen_before * 10 > wanted:
                failures.append("%s: %d pixels at tick %d (at least %d wanted), %d at tick %d" %
                                (name, seen_after, after, wanted, seen_before, before))
    except capture_test.PictureError as error:
        print("research_check: %s" % error, file=sys.stderr)
        return 1
    return capture_test.report_failures("research_check", failures, work)


if __name__ == "__main__":
    sys.exit(main())
