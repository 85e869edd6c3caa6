#!/usr/bin/env python3
"""Plays the sample's boss stage by hand with the game's program: a power-up
collected and fired, then the battle camera zoomed with the mouse wheel and
panned with a drag.

The sample is built and seeded for a person's run (no bot), and the program
plays "-stage Stage_14" off screen ("-headless") on the fake clock with seed
7, the events file building towers, tapping the meteor-shower pickup the
first wave drops, dragging its button out over the field, turning the wheel
and dragging the field. The captures must show:
- the meteor-shower button at the right edge once the pickup is collected,
  and no meteors yet;
- the button gone once it is fired, and meteors over the field;
- the towers drawn larger once the wheel has zoomed in;
- the towers moved the way the finger went once the drag has panned;
- the coins the killed monsters drop drawn as the stage's sprite batch
  draws them: gold, with the pale stamp in the middle of the coin picture.
The run must log none of the --forbid texts.

Exit status 0 when every picture shows what it should.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402

# The capture's pixels, two per point. The power-up button's box (its badge
# is the meteor shower's navy), the field below the top bar and left of the
# buttons, and the colours: a basic tower's blue and a meteor's orange.
BUTTON_BOX = (1225, 501, 1321, 597)
FIELD_BOX = (0, 100, 1200, 750)
NAVY, TOWER, METEOR = (40, 40, 90), (70, 130, 230), (255, 115, 25)
# The stamp in the middle of the sprite atlas's coin.
COIN_STAMP = (255, 235, 150)
COLLECTED, FIRED, ZOOMED, PANNED = 1070, 1190, 1255, 1320


def pixels(path):
    width, height, channels, data = png_pixels.read(path)
    return png_pixels.rgb_rows(width, height, channels, data)


def matches(rows, colour, box, tolerance):
    """The count and the mean x of the box's pixels near the colour."""
    x0, y0, x1, y1 = box
    count = total = 0
    for y in range(y0, y1):
        row = rows[y]
        for x in range(x0, x1):
            if all(abs(row[x * 3 + i] - colour[i]) <= tolerance for i in range(3)):
                count += 1
                total += x
    return count, (total / count if count else 0.0)


def main():
    args = capture_test.hand_run_arguments(__doc__.split("\n\n")[0], "battle_by_hand_events.txt")
    args.stage = "Stage_14"
    args.frames = PANNED + 2

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    ticks = [COLLECTED, FIRED, ZOOMED, PANNED]
    captures = [(tick, os.path.join(work, "capture_%d.png" % tick)) for tick in ticks]
    try:
        capture_test.run_sample(args, work, captures)
        seen = {tick: pixels(path) for tick, path in captures}
    except capture_test.PictureError as error:
        print("battle_by_hand_check: %s" % error, file=sys.stderr)
        return 1
    badge = {tick: matches(seen[tick], NAVY, BUTTON_BOX, 14)[0] for tick in ticks}
    meteors = {tick: matches(seen[tick], METEOR, FIELD_BOX, 25)[0] for tick in ticks}
    towers = {tick: matches(seen[tick], TOWER, (0, 100, 1334, 750), 10) for tick in ticks}
    coins = {tick: matches(seen[tick], COIN_STAMP, FIELD_BOX, 10)[0] for tick in ticks}
    for tick in ticks:
        print("tick %d: button badge %d px, meteors %d px, towers %d px around x %.0f, coin stamps %d px" %
              (tick, badge[tick], meteors[tick], towers[tick][0], towers[tick][1], coins[tick]))
    failures = []
    if coins[COLLECTED] < 9:
        failures.append("no coin drawn by the sprite batch on the field (tick %d)" % COLLECTED)
    if badge[COLLECTED] < 1500:
        failures.append("the collected meteor shower shows no button (tick %d)" % COLLECTED)
    if meteors[COLLECTED] > 300:
        failures.append("meteors fall before the button is fired (tick %d)" % COLLECTED)
    if badge[FIRED] > 100:
        failures.append("the fired button is still shown (tick %d)" % FIRED)
    if meteors[FIRED] < 1500:
        failures.append("no meteors over the field after the button was fired (tick %d)" % FIRED)
    if towers[ZOOMED][0] < 1.3 * towers[FIRED][0]:
        failures.append("the wheel did not zoom in: towers %d px before, %d px after" %
                        (towers[FIRED][0], towers[ZOOMED][0]))
    if towers[PANNED][1] < towers[ZOOMED][1] + 10:
        failures.append("the drag to the right did not pan: towers around x %.0f before, %.0f after" %
                        (towers[ZOOMED][1], towers[PANNED][1]))
    return capture_test.report_failures("battle_by_hand_check", failures, work)


if __name__ == "__main__":
    sys.exit(main())
