#!/usr/bin/env python3
"""Plays the sample's first stage headless with the game's program on the fake
clock with a fixed seed, by hand (no bot), and checks from its screenshots
that the battle's effects show:

  ticks 60-180  as the stage opens, a trail of sparks runs once along the
                 monster path towards the gate, and is gone by tick 240
  ticks 60-390  the lamp beside the gate charges: dark at first, then
                 pulsing with sparks gathering over it (ticks 90-240), then
                 lit, with a burst of sparks rising (tick 300) that stops
                 after a second and a half (gone by tick 390)
  ticks 200-260  the gate at the monster path's end: its beacon blinks (a
                 sequence switches it on and off each half second), the
                 checker on its disc steps round, and sparks rise beside it
                 and home in on it
  ticks 300-330  the HUD's money icon, a coin on a 2 x 2 sheet that a sheet
                 animator steps through: its left edge is gold while the coin
                 faces the camera and background while it turns edge on
  tick 400       a basic tower dragged onto Place 5, built on release
  tick 520       a tap on the tower opens its menu
  tick 560       the sell button held for 40 ticks (it sells after half a
                 second): the tower goes and the sell effect rises in its
                 place, a pale column over the spot that fades out and is
                 gone after two seconds
  tick 700       a tap on the gate's lamp after the sale counts it as a
                 discovery
  tick 780       Escape pauses the battle: while the pause screen shows
                 (ticks 800-845) the checker on the gate's disc stands still

  tick 555       before the sale: the ground over the spot
  tick 610       the column, pale
  tick 660       the column, fading (between the two)
  tick 760       the effect gone: the ground again

Usage: battle_effects_run.py --builder VELTO_CONTENT --player TOVANIX --work WORK
Exit status 0 when every check passes.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Classes", "Tests"))
from player_readback_check import read_png  # noqa: E402
sys.path.insert(0, HERE)
import stage_select_run  # noqa: E402

# Main-view points (667 x 375, y down), from the sample's layout
# (Data/Tools/make_sample.py; hand_play_events.txt shows the arithmetic):
# the money icon's centre and a point on its left edge, the basic tower's
# bar button, Place 5 and the sell button of its menu (40 points right of and
# above the tower), and a point a unit up the screen from the spot's centre,
# inside the sell effect's column.
COIN_EDGE = (62, 25)
BASIC_BUTTON = (507, 345)
PLACE_5 = (368, 153)
SELL_BUTTON = (408, 113)
COLUMN = (368, 136)
COIN_TICKS = (300, 310, 320, 330)
# The exit gate at the path's end (14, -6): its centre, where the beacon
# shows over the disc, a point of the disc's checker, and a box over the
# sparks' arc from beside it (their launch point is 3 units left of and one
# up from the gate; they rise, then turn into it).
GATE_CENTRE = (572, 306)
GATE_DISC = (562, 300)
SPARK_ARC = [(x, y) for x in range(505, 560, 2) for y in range(250, 300, 2)]
GATE_TICKS = tuple(range(200, 261, 10))
# The lamp beside the gate: a box around it, and the ticks of its phases
# (dark, charging, lit with its burst, the burst over).
LAMP_BOX = [(x, y) for x in range(570, 625) for y in range(225, 285)]
# While charging it pulses twice a second (the quarter-period ticks show
# it at its widest).
LAMP_DARK, LAMP_CHARGING, LAMP_LIT, LAMP_BURST, LAMP_DONE = 60, (90, 97, 105, 112, 120, 180, 240), 270, 300, 390
# The path preview's trail over the field (the HUD's top bar and the gate's
# corner left out), while it runs and after it ran.
TRAIL_TICKS, TRAIL_GONE = (60, 120, 180), (240, 300)
FIELD = [(x, y) for x in range(0, 667, 2) for y in range(55, 300, 2) if not (490 < x < 640 and 200 < y < 330)]
BEFORE, PALE, FADING, GONE = 555, 610, 660, 760
# A tap on the lamp while the battle runs, after the tower was sold (the
# sold tower's selection must not stop the player): its ClickEffect counts
# the lamp as the first discovery (saved).
LAMP, LAMP_TAP = (597, 258), 700
# Escape pauses the battle; what runs on the frame time stands still until
# it resumes (the pause screen, in the middle, leaves the gate in view).
PAUSE_AT, PAUSED_TICKS = 780, (800, 815, 830, 845)

EVENTS = """400 touch 0 down 507 345
402 touch 0 move 472 293
404 touch 0 move 437 241
406 touch 0 move 402 189
408 touch 0 move 375 147
410 touch 0 move 368 136
440 touch 0 move 368 136
442 touch 0 up 368 136
520 touch 0 down %d %d
523 touch 0 up %d %d
560 touch 0 down %d %d
600 touch 0 up %d %d
""" % (PLACE_5 + PLACE_5 + SELL_BUTTON + SELL_BUTTON) + "%d touch 0 down %d %d\n%d touch 0 up %d %d\n" % (
    (LAMP_TAP,) + LAMP + (LAMP_TAP + 3,) + LAMP) + "%d key escape down\n%d key escape up\n" % (PAUSE_AT, PAUSE_AT + 2)


def fail(message):
    print("battle_effects_run: " + message, file=sys.stderr)
    sys.exit(1)


def is_gold(rgb):
    return rgb[0] >= 180 and rgb[1] >= 100 and rgb[2] <= 80


def is_beacon(rgb):
    return rgb[0] >= 230 and rgb[1] >= 200 and rgb[2] >= 100


def is_spark(rgb):
    return rgb[0] > 200 and rgb[1] > 160 and rgb[2] < 150


def is_lamp_dark(rgb):
    return 60 <= rgb[0] <= 150 and rgb[0] > rgb[1] + 40 and rgb[0] > rgb[2] + 40


def is_lamp_lit(rgb):
    return rgb[2] >= 200 and rgb[1] >= 180 and rgb[0] <= 150


def check_gate_lamp(pixel):
    """The lamp's two phases, the pulse while it charges, and the end of its
    burst."""
    # Areas, not the centre alone: sparks pass over the lamp.
    def sparks(tick):
        return sum(1 for point in LAMP_BOX if is_spark(pixel[tick](point)))

    def dark(tick):
        return sum(1 for point in LAMP_BOX if is_lamp_dark(pixel[tick](point)))

    def lit(tick):
        return sum(1 for point in LAMP_BOX if is_lamp_lit(pixel[tick](point)))
    if dark(LAMP_DARK) < 100 or lit(LAMP_DARK) or sparks(LAMP_DARK):
        fail("tick %d: the gate's lamp should be dark and quiet before it charges" % LAMP_DARK)
    if min(sparks(tick) for tick in LAMP_CHARGING) < 10 or any(lit(tick) for tick in LAMP_CHARGING):
        fail("ticks %s: the dark lamp should gather sparks while it charges, %s spark pixels" %
             (LAMP_CHARGING, [sparks(tick) for tick in LAMP_CHARGING]))
    sizes = [dark(tick) for tick in LAMP_CHARGING]
    if max(sizes) < 1.5 * dark(LAMP_DARK):
        fail("ticks %s: the charging lamp's areas %s (%d at rest), wanted it pulsing" %
             (LAMP_CHARGING, sizes, dark(LAMP_DARK)))
    if lit(LAMP_LIT) < 100 or dark(LAMP_LIT):
        fail("tick %d: the gate's lamp should be lit once charged: %d lit and %d dark pixels" %
             (LAMP_LIT, lit(LAMP_LIT), dark(LAMP_LIT)))
    if sparks(LAMP_BURST) < 40 or sparks(LAMP_DONE) > 0:
        fail("ticks %d and %d: the lit lamp's burst should rise, then stop: %d and %d spark pixels" %
             (LAMP_BURST, LAMP_DONE, sparks(LAMP_BURST), sparks(LAMP_DONE)))


def check_path_trail(pixel):
    """The trail runs along the path towards the gate once, then stops."""
    centres = []
    for tick in TRAIL_TICKS:
        found = [point for point in FIELD if is_spark(pixel[tick](point))]
        if len(found) < 20:
            fail("tick %d: %d spark pixels over the field, wanted the path's trail" % (tick, len(found)))
        centres.append(sum(point[0] for point in found) / len(found))
    if any(later < earlier + 40 for earlier, later in zip(centres, centres[1:])):
        fail("ticks %s: the trail's centres %s do not run along the path towards the gate" % (TRAIL_TICKS, centres))
    for tick in TRAIL_GONE:
        left = sum(1 for point in FIELD if is_spark(pixel[tick](point)))
        if left:
            fail("tick %d: %d spark pixels over the field, wanted the trail to have run once and stopped" % (tick, left))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    bundle = os.path.join(args.work, "bundle")
    home = os.path.join(args.work, "home")
    documents = os.path.join(bundle, "Documents")
    made = subprocess.run([args.builder, "build", os.path.join(bundle, "Data")], capture_output=True, text=True,
                          timeout=300)
    if made.returncode != 0:
        fail("velto-content build failed (%d): %s%s" % (made.returncode, made.stdout, made.stderr))
    os.makedirs(home)
    os.makedirs(documents)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches", VELTO_DOCUMENTS_PATH=documents)
    # The stage played before (--learnt): no first-play lessons wait for taps.
    seeded = subprocess.run([args.builder, "seed", home + "/library/Preferences", "--play", "--learnt"], env=environment,
                            capture_output=True, text=True, timeout=120)
    if seeded.returncode != 0:
        fail("velto-content seed failed (%d): %s%s" % (seeded.returncode, seeded.stdout, seeded.stderr))
    shots = tuple(sorted(set(GATE_TICKS + COIN_TICKS + (BEFORE, PALE, FADING, GONE, LAMP_DARK, LAMP_LIT, LAMP_BURST,
                                                         LAMP_DONE) + LAMP_CHARGING + TRAIL_TICKS + TRAIL_GONE +
                             PAUSED_TICKS)))
    events_file = os.path.join(args.work, "events.txt")
    with open(events_file, "w") as handle:
        handle.write("".join("%d screenshot shot%d.png\n" % (tick, tick) for tick in shots) + EVENTS)
    run = subprocess.run([args.player, "-headless", "-bundle", bundle, "-stage", "Stage_11", "-fakeclock", "-seed",
                          "7", "-frames", str(PAUSED_TICKS[-1] + 5), "-events", events_file], cwd=bundle, env=environment,
                         capture_output=True, text=True, timeout=600)
    text = run.stdout + run.stderr
    if run.returncode != 0:
        fail("the run ended with status %d:\n%s" % (run.returncode, text[-6000:]))
    for unwanted in ("Exception", "could not be instantiated", "no frames to play"):
        if unwanted in text:
            fail("the run logged \"%s\":\n%s" % (unwanted, text[-6000:]))
    pixel = {}
    for tick in shots:
        path = os.path.join(documents, "shot%d.png" % tick)
        if not os.path.exists(path):
            fail("the screenshot of tick %d was not written" % tick)
        width, _, rows = read_png(path)
        scale = width / 667.0
        pixel[tick] = lambda point, rows=rows, scale=scale: tuple(rows[int(point[1] * scale)][int(point[0] * scale)])

    beacon = [is_beacon(pixel[tick](GATE_CENTRE)) for tick in GATE_TICKS]
    if all(beacon) or not any(beacon):
        fail("ticks %s: the gate's beacon should blink, shown: %s" % (GATE_TICKS, beacon))
    disc = {pixel[tick](GATE_DISC) for tick in GATE_TICKS}
    if len(disc) < 2:
        fail("ticks %s: the checker on the gate's disc did not step: %s" % (GATE_TICKS, disc))
    for tick in GATE_TICKS:
        sparks = sum(1 for point in SPARK_ARC if is_spark(pixel[tick](point)))
        if sparks < 40:
            fail("tick %d: %d spark pixels over the arc into the gate, wanted a stream" % (tick, sparks))

    # The disc's checker steps on the frame time (its beacon's sequence runs
    # on timed calls, which a pause leaves going).
    paused = {pixel[tick](GATE_DISC) for tick in PAUSED_TICKS}
    if len(paused) != 1:
        fail("ticks %s: the checker on the paused battle's gate kept stepping: %s" % (PAUSED_TICKS, sorted(paused)))

    check_gate_lamp(pixel)
    check_path_trail(pixel)
    edge = [pixel[tick](COIN_EDGE) for tick in COIN_TICKS]
    if not any(is_gold(rgb) for rgb in edge) or all(is_gold(rgb) for rgb in edge):
        fail("the money icon's left edge should be gold in some frames and not in others: %s" % edge)

    ground, pale, fading, gone = (pixel[tick](COLUMN) for tick in (BEFORE, PALE, FADING, GONE))
    if not (ground[1] > ground[0] + 30 and ground[1] > ground[2] + 30):
        fail("tick %d: the ground over the spot before the sale, read %s" % (BEFORE, ground))
    if min(pale) < 140:
        fail("tick %d: the sell effect's pale column over the spot, read %s" % (PALE, pale))
    if not sum(ground) + 30 < sum(fading) < sum(pale) - 30:
        fail("tick %d: the column fading between the ground %s and the pale column %s, read %s" %
             (FADING, ground, pale, fading))
    if max(abs(a - b) for a, b in zip(gone, ground)) > 4:
        fail("tick %d: the ground again once the effect is gone (%s before), read %s" % (GONE, ground, gone))
    prefs = os.path.join(home, "library", "Preferences", "preferences.json")
    found = [stage_select_run.read_preference(prefs, key) for key in ("Discovered0", "DiscoveryCount")]
    if found != ["1", "1"]:
        fail("after the tap on the gate's lamp its discovery and the count read %s, wanted 1 and 1" % found)
    print("battle_effects_run: the path's trail ran once, the gate's lamp charged and lit, the gate's beacon "
          "blinks, its disc steps and sparks stream into it, the money icon turns, and the sold tower's column "
          "rose, faded and went, a tap on the lamp counted it as a discovery, and the pause stood the gate's disc still")
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
