#!/usr/bin/env python3
"""Plays the sample's first stage as a person does with the game's program
and checks that its first wave's walk-in lasts long enough to be seen and
called early.

The sample is built and seeded for a person's run (no bot, speed 1, the
stage played before, so its first play's lessons are left out), and the
program plays "-stage Stage_11" off screen ("-headless") on the fake clock
with seed 7, captured every --every ticks. The wave's creature (its green
disc) walks in along the arrival path; the wave's flyers come after it. From
the first capture that shows the creature, --seconds of captures must show
it and none of the flyers' purple; later captures must show the flyers. The
same captures must show the stage's decoration at work: the white bird that
circles the field (its orbit and its wing beats are the decoration's
components' doing) in at least two of them, --bird-moves pixels or more
apart. The run must log none of the --forbid texts.

Exit status 0 when the walk-in lasts and the bird flies.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402

CREATURE, FLYER = (90, 200, 120), (150, 90, 220)
# The field below the HUD's top bar and above the build buttons' prices, in
# capture pixels: the bird is the only white there.
FIELD_ROWS = (110, 600)


def pixels_of(path, step=2, tolerance=10):
    """(creature pixels, flyer pixels), every step-th pixel in each direction
    counted step * step times."""
    creature, flyers = png_pixels.sampled_counts(
        path, step, [png_pixels.near_colour(CREATURE, tolerance), png_pixels.near_colour(FLYER, tolerance)])
    return creature, flyers


def bird_spot(path, step=2):
    """(pixels, centre x, centre y) of the bird's white in the field."""
    width, height, channels, pixels = png_pixels.read(path)
    rows = png_pixels.rgb_rows(width, height, channels, pixels)
    found, sx, sy = 0, 0, 0
    for y in range(FIELD_ROWS[0], min(FIELD_ROWS[1], height), step):
        row = rows[y]
        for x in range(0, width * 3, 3 * step):
            if row[x] >= 240 and row[x + 1] >= 240 and row[x + 2] >= 240:
                found, sx, sy = found + 1, sx + x // 3, sy + y
    if not found:
        return 0, 0.0, 0.0
    return found * step * step, sx / found, sy / found


def main():
    parser = capture_test.tick_run_parser(__doc__.split("\n\n")[0], 120, 720, 30)
    parser.add_argument("--seconds", type=float, default=4.0, help="the walk-in wanted")
    parser.add_argument("--seen", type=int, default=500, help="pixels that show the creature or the flyers")
    parser.add_argument("--bird-seen", type=int, default=150, help="pixels that show the bird")
    parser.add_argument("--bird-moves", type=float, default=60.0, help="pixels the bird must fly between captures")
    args = capture_test.parse_tick_run(parser)
    args.stage = "Stage_11"
    args.play = True
    # Played before: a first play's opening hints hold the wave until read.
    args.learnt = True
    args.frames = args.last_tick + 2
    args.player_options = ["-headless"]

    work, captures = capture_test.tick_captures(args.work, args.first_tick, args.last_tick, args.every)
    try:
        capture_test.run_sample(args, work, captures)
        counts = [(tick,) + pixels_of(path) for tick, path in captures]
        birds = [(tick,) + bird_spot(path) for tick, path in captures]
    except capture_test.PictureError as error:
        print("walk_in_check: %s" % error, file=sys.stderr)
        return 1
    for tick, creature, flyers in counts:
        print("tick %d: creature %d, flyers %d pixels" % (tick, creature, flyers))
    failure = None
    arrived = [tick for tick, creature, _ in counts if creature >= args.seen]
    if not arrived:
        failure = "no capture shows the wave's creature"
    else:
        until = arrived[0] + int(args.seconds * 60)
        for tick, creature, flyers in counts:
            if arrived[0] <= tick <= until and (creature < args.seen or flyers > 0):
                failure = "%g s after the creature came (tick %d), tick %d shows %s" % (
                    args.seconds, arrived[0], tick, "its flyers" if flyers > 0 else "no creature")
                break
        if failure is None and not any(flyers >= args.seen for tick, _, flyers in counts if tick > until):
            failure = "the flyers never come after the walk-in"
    seen = [(tick, x, y) for tick, found, x, y in birds if found >= args.bird_seen]
    for tick, x, y in seen:
        print("tick %d: bird at (%d, %d)" % (tick, x, y))
    flown = max([((x - x0) ** 2 + (y - y0) ** 2) ** 0.5 for _, x, y in seen for _, x0, y0 in seen] or [0.0])
    if failure is None and len(seen) < 2:
        failure = "%d captures show the circling bird, not two or more" % len(seen)
    elif failure is None and flown < args.bird_moves:
        failure = "the bird flew %.0f pixels across the captures, not %g" % (flown, args.bird_moves)
    if failure:
        print("walk_in_check: %s; the captures are in %s" % (failure, work), file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
