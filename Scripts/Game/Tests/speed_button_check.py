#!/usr/bin/env python3
"""Plays the sample's first stage by hand with the game's program and checks
that the fast-forward button looks different while the game runs fast.

The sample is built and seeded for a person's run (no bot), and the program
plays "-stage Stage_11" off screen ("-headless") on the fake clock with seed
7, the events file tapping the button on and later off again. The button
swaps its texture's region: captures before the first tap and after the
second must show its resting blue beside the label, the capture between
them its amber. The run must log none of the --forbid texts.

Exit status 0 when the button shows both looks.
"""
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402

REST, FAST = (64, 89, 153), (245, 170, 40)
# Beside the label, inside the button (the capture's pixels, 2 per point).
PROBE = (20, 30)


def button_colour(path):
    width, height, channels, pixels = png_pixels.read(path)
    row = png_pixels.rgb_rows(width, height, channels, pixels)[PROBE[1]]
    return tuple(row[PROBE[0] * 3:PROBE[0] * 3 + 3])


def near(colour, wanted, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builder", required=True, help="the velto-content program")
    parser.add_argument("--player", required=True, help="the game's program")
    parser.add_argument("--data", help="the content sources (the sample's Data folder by default)")
    parser.add_argument("--work", required=True, help="a scratch folder (replaced)")
    parser.add_argument("--events", required=True, help="the taps (speed_button_events.txt)")
    parser.add_argument("--forbid", action="append", default=[], help="a text the run must not log (repeatable)")
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    args.stage = "Stage_11"
    args.play = True
    args.player_options = ["-headless"]
    wanted = [(290, REST, "before the tap"), (400, FAST, "while fast"), (600, REST, "after the second tap")]
    args.frames = wanted[-1][0] + 2

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    captures = [(tick, os.path.join(work, "capture_%d.png" % tick)) for tick, _, _ in wanted]
    failures = []
    try:
        capture_test.run_sample(args, work, captures)
        for (tick, colour, when), (_, path) in zip(wanted, captures):
            seen = button_colour(path)
            print("tick %d (%s): the button shows %s" % (tick, when, seen))
            if not near(seen, colour):
                failures.append("%s (tick %d) the button shows %s, not %s" % (when, tick, seen, colour))
    except capture_test.PictureError as error:
        print("speed_button_check: %s" % error, file=sys.stderr)
        return 1
    if failures:
        print("speed_button_check: " + "; ".join(failures) + "; the captures are in " + work, file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
