#!/usr/bin/env python3
"""Plays the sample's main menu ("MainMenu") headless with the game's program
on the fake clock with a fixed seed, from no preferences, and checks what the
frames show and what the run stored.

The sample is built from a copy of its sources in which "MainMenu" is the
build's first scene (as the level-select run does for its scene). One run:

  tick 30     the intro fader's white layers cover the screen
  tick 300    the fader has cleared and the menu shows its buttons
  tick 400    a tap on Credits: the camera glides to the credits, whose Back
              button shows at tick 600 where the menu showed nothing
  tick 700    a tap on Back: the camera glides home, the menu shows again
  tick 1000   a tap on Play: the cover comes down, the loader opens
              "StageSelect", whose first-run intro stores that it was seen

Usage: main_menu_run.py --builder VELTO_CONTENT --player TOVANIX --data DATA --work WORK
Exit status 0 when every check passes.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Classes", "Tests"))
import stage_select_run  # noqa: E402
from player_readback_check import read_png  # noqa: E402

# Main-view points (667 x 375, y down): the Play and Credits buttons at home,
# the credits' Back button once the camera rests there, and a corner.
PLAY = (300, 157)
CREDITS = (333, 212)
CREDITS_BACK = (533, 317)
CORNER = (20, 20)
SHOTS = (30, 300, 600, 900)


def fail(message):
    print("main_menu_run: " + message, file=sys.stderr)
    sys.exit(1)


def is_white(rgb):
    return min(rgb) >= 240


def is_button(rgb):
    # The menu's buttons are a light blue over the dark background.
    return rgb[2] >= 180 and rgb[2] > rgb[0] + 40


def is_background(rgb):
    return max(rgb) <= 40


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    stage_select_run.first_scene_copy(args.data, os.path.join(args.work, "data"), "MainMenu")
    bundle = os.path.join(args.work, "bundle")
    made = subprocess.run([args.builder, "build", os.path.join(bundle, "Data"), "--data",
                           os.path.join(args.work, "data")], capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("velto-content build failed (%d): %s%s" % (made.returncode, made.stdout, made.stderr))

    home = os.path.join(args.work, "home")
    documents = os.path.join(bundle, "Documents")
    os.makedirs(home)
    os.makedirs(documents)
    events = "".join("%d screenshot menu%d.png\n" % (tick, tick) for tick in SHOTS)
    events += stage_select_run.tap(400, CREDITS) + stage_select_run.tap(700, CREDITS_BACK)
    events += stage_select_run.tap(1000, PLAY)
    events_file = os.path.join(args.work, "events.txt")
    with open(events_file, "w") as handle:
        handle.write(events)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches", VELTO_DOCUMENTS_PATH=documents)
    # The loader's scenes load on a thread, so the ticks the level select
    # takes to come vary with the machine's load: the run leaves room.
    run = subprocess.run([args.player, "-headless", "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames", "3600",
                          "-events", events_file], cwd=bundle, env=environment, capture_output=True, text=True,
                         timeout=600)
    text = run.stdout + run.stderr
    if run.returncode != 0:
        fail("the run ended with status %d:\n%s" % (run.returncode, text[-6000:]))
    for unwanted in ("Exception", "could not be instantiated", "couldn't be loaded", "no loading cover",
                     "No screen is registered"):
        if unwanted in text:
            fail("the run logged \"%s\":\n%s" % (unwanted, text[-6000:]))

    shots = {}
    for tick in SHOTS:
        path = os.path.join(documents, "menu%d.png" % tick)
        if not os.path.exists(path):
            fail("the screenshot of tick %d was not written" % tick)
        width, height, rows = read_png(path)
        scale = width / 667.0
        shots[tick] = lambda point, rows=rows, scale=scale: rows[int(point[1] * scale)][int(point[0] * scale)]

    checks = [
        (30, PLAY, is_white, "the intro fader's layer over the Play button"),
        (30, CORNER, is_white, "the intro fader's layer in the corner"),
        (300, PLAY, is_button, "the Play button once the fader has cleared"),
        (300, CORNER, is_background, "the menu's background in the corner"),
        (300, CREDITS_BACK, is_background, "nothing where the credits' Back button shows later"),
        (600, CREDITS_BACK, is_button, "the credits' Back button after the glide"),
        (600, PLAY, lambda rgb: not is_button(rgb), "no Play button while the credits show"),
        (900, PLAY, is_button, "the Play button after the glide home"),
    ]
    for tick, point, test, what in checks:
        rgb = shots[tick](point)
        if not test(rgb):
            fail("tick %d at %s: %s, read %s" % (tick, point, what, rgb))

    prefs = os.path.join(home, "library", "Preferences", "preferences.json")
    if not os.path.exists(prefs):
        fail("the run stored no preferences")
    for key, wanted in (("MenuStage", "1"), ("PendingScene", "StageSelect"), ("StageIntroSeen", "1")):
        got = stage_select_run.read_preference(prefs, key)
        if got != wanted:
            fail("after the run %s is %r, wanted %r" % (key, got, wanted))
    print("main_menu_run: the fader cleared, the credits glide there and back, and Play opened the level select")
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
