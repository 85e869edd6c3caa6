#!/usr/bin/env python3
"""Plays the sample's third stage with the game's program and checks that its
last waves are a crowd in what it showed, not only in the monster list.

The sample is built and seeded as for the capture tests, and the program
plays "-stage Stage_13" off screen ("-headless") on the fake clock with seed
7, the bot at the seed's speed, taking a capture every --every ticks of a
range. The monsters are drawn unlit, so their bodies reach the screen in
their own colours; the capture that shows most of them must hold at least
--walkers times --pixels-each pixels of those colours: the area a walker
adds to a road full of them, one behind the other at the crowd waves'
spacing, at the smallest its wounds shrink it to. The same captures must
show the stage's campfire flickering through its sheet: its flame's yellow
core in at least --flames different sizes. The run must log none of the
--forbid texts.

Exit status 0 when the crowd shows and the fire burns.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402

# The monsters' body colours (make_sample.py's MONSTERS).
MONSTER_COLOURS = [(220, 80, 60), (150, 90, 220), (200, 150, 40), (230, 120, 170), (60, 180, 220),
                   (170, 220, 50)]


def monster_pixels(path, step, tolerance=12):
    """Pixels of a capture near a monster's colour, every step-th pixel in
    each direction counted step * step times."""
    tests = [png_pixels.near_colour(colour, tolerance) for colour in MONSTER_COLOURS]
    return png_pixels.sampled_counts(path, step, [lambda r, g, b: any(test(r, g, b) for test in tests)])[0]


# The campfire in the bottom-left corner, in capture pixels (x0, y0, x1, y1),
# and its flame's core (sample_effects.py's flame sheet).
FIRE_BOX = (270, 640, 380, 745)
FLAME_CORE = (255, 220, 90)


def flame_pixels(path, tolerance=20):
    width, height, channels, pixels = png_pixels.read(path)
    rows = png_pixels.rgb_rows(width, height, channels, pixels)
    near = png_pixels.near_colour(FLAME_CORE, tolerance)
    x0, y0, x1, y1 = FIRE_BOX
    return sum(1 for y in range(y0, min(y1, height)) for x in range(x0, min(x1, width))
               if near(rows[y][3 * x], rows[y][3 * x + 1], rows[y][3 * x + 2]))


def main():
    parser = capture_test.tick_run_parser(__doc__.split("\n\n")[0], 200, 400, 10)
    parser.add_argument("--walkers", type=int, default=60)
    # A walker is 34 pixels across at full size; in the crowd the next one
    # follows about 19 pixels behind it, and wounds shrink it to 0.6.
    parser.add_argument("--pixels-each", type=int, default=300)
    parser.add_argument("--flames", type=int, default=3, help="different flame pictures wanted")
    parser.add_argument("--step", type=int, default=2, help="pixels counted: every step-th in each direction")
    args = capture_test.parse_tick_run(parser)
    args.stage = "Stage_13"
    args.frames = args.last_tick + 2
    args.player_options = ["-headless"]

    work, captures = capture_test.tick_captures(args.work, args.first_tick, args.last_tick, args.every)
    try:
        capture_test.run_sample(args, work, captures)
        counts = [(monster_pixels(path, args.step), tick) for tick, path in captures]
        flames = [flame_pixels(path) for _, path in captures]
    except capture_test.PictureError as error:
        print("crowd_check: %s" % error, file=sys.stderr)
        return 1
    most, tick = max(counts)
    wanted = args.walkers * args.pixels_each
    print("crowd: at most %d monster pixels, at tick %d (%d wanted)" % (most, tick, wanted))
    if most < wanted:
        print("crowd_check: no capture shows %d walkers (at most %d of their pixels, %d wanted); the captures are "
              "in %s" % (args.walkers, most, wanted, work), file=sys.stderr)
        return 1
    print("campfire: flame cores of %s pixels" % sorted(set(flames)))
    if min(flames) == 0 or len(set(flames)) < args.flames:
        print("crowd_check: the campfire shows flame cores of %s pixels, wanted %d different sizes and none "
              "missing; the captures are in %s" % (sorted(set(flames)), args.flames, work), file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
