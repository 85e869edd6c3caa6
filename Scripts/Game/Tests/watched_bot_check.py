#!/usr/bin/env python3
"""Plays the sample's first stage with the game's program as `scripts/run.sh
--bot` shows it, and checks that a person can follow it.

The sample is built and the preferences seeded as `velto-content seed
--watch` seeds them (the debug window's bot at speed 1), and the program
plays "-stage Stage_11" off screen ("-headless", so the debug window draws
its panel as in a window) on the fake clock with seed 7. The bot must win,
taking at least --seconds of game time, and a capture mid-stage must show
its panel where the stage puts it, not over the road's start at the top
left. The run must log none of the --forbid texts.

Exit status 0 when it does.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402

# Screen pixels (x0, y0, x1, y1): where the road comes in below the top bar,
# and inside the panel's place on the first stage.
ROAD_START = (0, 110, 330, 270)
PANEL = (1010, 130, 1320, 240)


def dark_fraction(rows, box):
    """Of the box's pixels, the fraction the translucent dark panel could
    have drawn: nothing on this field but the panel is that dark."""
    x0, y0, x1, y1 = box
    dark = total = 0
    for y in range(y0, y1, 2):
        row = rows[y]
        for x in range(x0, x1, 2):
            total += 1
            dark += max(row[3 * x], row[3 * x + 1], row[3 * x + 2]) < 60
    return dark / total


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builder", required=True, help="the velto-content program")
    parser.add_argument("--player", required=True, help="the game's program")
    parser.add_argument("--data", help="the content sources (the sample's Data folder by default)")
    parser.add_argument("--work", required=True, help="a scratch folder (replaced)")
    parser.add_argument("--seconds", type=float, default=30.0, help="the game time the bot's win must take")
    parser.add_argument("--capture-tick", type=int, default=900)
    parser.add_argument("--forbid", action="append", default=[], help="a text the run must not log (repeatable)")
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home, bundle = os.path.join(work, "home"), os.path.join(work, "bundle")
    os.makedirs(home)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches", VELTO_DOCUMENTS_PATH=home + "/documents")
    sources = ["--data", args.data] if args.data else []
    capture = os.path.join(work, "capture.png")
    steps = [[args.builder, "build", bundle + "/Data"] + sources,
             [args.builder, "seed", home + "/library/Preferences", "--watch"] + sources,
             [args.player, "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames", "20000", "-report", "-headless",
              "-stage", "Stage_11", "-capture", "%d:%s" % (args.capture_tick, capture)]]
    for step in steps:
        done = subprocess.run(step, cwd=bundle if step[0] == args.player else None, capture_output=True, text=True,
                              env=environment, timeout=args.timeout)
        text = done.stdout + done.stderr
        # The run is judged below even when it failed (a bot that won before
        # the capture's tick ends it with the capture refused).
        if done.returncode != 0 and step[0] != args.player:
            print("watched_bot_check: %s failed (%d):\n%s" % (step[0], done.returncode, text[-6000:]), file=sys.stderr)
            return 1
    failures = [("the run logged \"%s\"" % unwanted) for unwanted in args.forbid if unwanted in text]
    if done.returncode != 0:
        failures.append("the run ended with status %d" % done.returncode)
    line = re.search(r"tovanix: stage Stage_11 result (\w+) .* ticks (\d+)", text)
    if not line or line.group(1) != "won":
        failures.append("the bot did not win: %s" % (line.group(0) if line else "no result line"))
    else:
        print(line.group(0))
        # The ticks count from the run's start; the stage's own load is a few.
        if int(line.group(2)) < args.seconds * 60:
            failures.append("the bot won in %s ticks, under %g s: too fast to follow" % (line.group(2), args.seconds))
    try:
        if not os.path.exists(capture):
            raise capture_test.PictureError("no capture at tick %d" % args.capture_tick)
        width, height, channels, pixels = png_pixels.read(capture)
        rows = png_pixels.rgb_rows(width, height, channels, pixels)
        over_road, in_place = dark_fraction(rows, ROAD_START), dark_fraction(rows, PANEL)
        print("panel: %.2f of the road's start, %.2f of its place" % (over_road, in_place))
        if over_road > 0.01:
            failures.append("the panel covers the road's start (%.2f of it)" % over_road)
        if in_place < 0.5:
            failures.append("the panel is not in its place (%.2f of it)" % in_place)
    except capture_test.PictureError as error:
        failures.append(str(error))
    if failures:
        print("watched_bot_check: " + "; ".join(failures) + "; the files are in " + work, file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
