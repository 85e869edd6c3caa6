#!/usr/bin/env python3
"""Plays one of the sample's timed challenge stages with the game's program
and the bot, and checks from captures what a person watching it sees.

The sample is built and seeded as for the capture tests, and the program
plays "-stage STAGE" off screen ("-headless") on the fake clock with seed 7,
the bot at the seed's speed, taking a capture every --every ticks of a range
inside the challenge's 30 seconds. The monsters are drawn unlit, so their
bodies reach the screen in their own colours, and so do the meteors.

  --walkers N   every capture must show at least N times --pixels-each
                pixels of the monsters' colours on the field: the waves
                keep bringing walkers in while the challenge runs
  --meteors N   some capture must show at least N pixels of a meteor's
                orange over the road's band: the bot fires the meteor
                showers it collects, aimed at the monsters
  --score N     the run goes on to the challenge's result, whose score must
                be N or more: on the power-ups-only challenge, what the
                bot's storm clouds (flown in over the monsters, one at a
                time) strike down

The run must log none of the --forbid texts.

Exit status 0 when every capture shows what it should.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402

# The monsters' body colours (make_sample.py's MONSTERS) and the meteor's
# (sample_battle.py's "Meteor Material").
MONSTER_COLOURS = [(220, 80, 60), (150, 90, 220), (200, 150, 40), (230, 120, 170), (60, 180, 220),
                   (170, 220, 50)]
METEOR = (255, 115, 25)
# The field below the HUD's top bar and above the build buttons' prices, left
# of the power-up buttons, and the band of it the challenges' road crosses,
# in capture pixels (x0, y0, x1, y1). A shower aimed at no monster falls
# where the bot's idle pointer rests, in the bottom-left corner, off the band.
FIELD = (0, 100, 1200, 600)
ROAD_BAND = (0, 150, 1200, 330)


def field_counts(path, step):
    """(monster pixels of the field, meteor pixels of the road's band),
    every step-th pixel in each direction counted step * step times."""
    width, height, channels, data = png_pixels.read(path)
    rows = png_pixels.rgb_rows(width, height, channels, data)
    monster_tests = [png_pixels.near_colour(colour, 12) for colour in MONSTER_COLOURS]
    meteor_test = png_pixels.near_colour(METEOR, 25)
    x0, y0, x1, y1 = FIELD
    bx0, by0, bx1, by1 = ROAD_BAND
    monsters = meteors = 0
    for y in range(y0, min(y1, height), step):
        row = rows[y]
        for x in range(x0, min(x1, width), step):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if any(test(r, g, b) for test in monster_tests):
                monsters += step * step
            if bx0 <= x < bx1 and by0 <= y < by1 and meteor_test(r, g, b):
                meteors += step * step
    return monsters, meteors


def main():
    parser = capture_test.tick_run_parser(__doc__.split("\n\n")[0], 600, 1700, 100)
    parser.add_argument("--stage", required=True, help="the challenge's stage key")
    parser.add_argument("--walkers", type=int, default=0, help="walkers every capture must show")
    # A walker is about 34 pixels across at full size; wounds shrink it.
    parser.add_argument("--pixels-each", type=int, default=700)
    parser.add_argument("--meteors", type=int, default=0, help="meteor pixels some capture must show")
    parser.add_argument("--score", type=int, default=0, help="the least score of the challenge's result")
    parser.add_argument("--step", type=int, default=2, help="pixels counted: every step-th in each direction")
    args = capture_test.parse_tick_run(parser)
    if args.walkers <= 0 and args.meteors <= 0 and args.score <= 0:
        parser.error("nothing to check: give --walkers, --meteors or --score")
    # A challenge's result comes after its 30 seconds and the bot's restart.
    args.frames = max(args.last_tick + 2, 2400) if args.score > 0 else args.last_tick + 2
    # "-report" prints the result line when the level's end screen shows.
    args.player_options = ["-headless"] + (["-report"] if args.score > 0 else [])

    work, captures = capture_test.tick_captures(args.work, args.first_tick, args.last_tick, args.every)
    try:
        text = capture_test.run_sample(args, work, captures)
        counts = [(tick,) + field_counts(path, args.step) for tick, path in captures]
    except capture_test.PictureError as error:
        print("challenge_check: %s" % error, file=sys.stderr)
        return 1
    for tick, monsters, meteors in counts:
        print("tick %d: monsters %d, meteors %d pixels" % (tick, monsters, meteors))
    failures = []
    wanted = args.walkers * args.pixels_each
    if args.walkers > 0:
        empty = [tick for tick, monsters, _ in counts if monsters < wanted]
        if empty:
            failures.append("the field shows fewer than %d walkers (%d pixels) at ticks %s" %
                            (args.walkers, wanted, ", ".join(str(tick) for tick in empty)))
    if args.meteors > 0:
        most = max(meteors for _, _, meteors in counts)
        if most < args.meteors:
            failures.append("no capture shows a meteor shower (at most %d meteor pixels, %d wanted)" %
                            (most, args.meteors))
    if args.score > 0:
        result = re.search(r"tovanix: stage \S+ result (\w+) score (\d+)", text)
        if result is None:
            failures.append("the run printed no result line")
        else:
            print("result: %s, score %s" % (result.group(1), result.group(2)))
            if result.group(1) != "won" or int(result.group(2)) < args.score:
                failures.append("the challenge ended %s with score %s (%d wanted)" %
                                (result.group(1), result.group(2), args.score))
    return capture_test.report_failures("challenge_check", failures, work)


if __name__ == "__main__":
    sys.exit(main())
