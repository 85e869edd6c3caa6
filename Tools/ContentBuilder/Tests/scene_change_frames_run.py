"""Plays the sample the way the run command does, in a window (the caller
provides the display, e.g. xvfb-run), on the fake clock with seed 7 and the
run's events file, from the title through the main menu's Play to the level
select, and captures a frame every few ticks. No frame between the scenes may
be a single flat colour: each shows the title, the loader's cover, the menu or
the globe (a scene without a camera, or a cover of one colour, would leave a
white or black window for a person to look at).

With --person the preferences are a person's (velto-content seed --play: no
bot, the level select's intro not yet seen), and the captures go on through
that first-run intro, which hides the globe for its first seconds, until the
globe is handed over.

Usage: scene_change_frames_run.py --builder VELTO_CONTENT --player TOVANIX --data DATA --events EVENTS --work WORK
                                  [--person]
Exit status 0 when every frame shows something.
"""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Classes", "Tests"))
from player_readback_check import read_png  # noqa: E402

# Title (fades in from the first frame's clear colour, holds, hands over at
# about 120), the menu's fader, the Play tap at 300, the loader's cover and
# the globe from about 490.
TICKS = range(10, 601, 5)
# A person's first visit: the cover lifts at about 430 on the intro, which
# shows the globe again about 8 s later.
PERSON_TICKS = range(10, 1001, 5)
# Channels within this of the frame's first sampled pixel count as the same.
TOLERANCE = 6
STEP = 15


def fail(message):
    print("scene_change_frames_run: " + message, file=sys.stderr)
    sys.exit(1)


def is_flat(path):
    width, height, rows = read_png(path)
    first = rows[0][0]
    for y in range(0, height, STEP):
        for x in range(0, width, STEP):
            if any(abs(a - b) > TOLERANCE for a, b in zip(rows[y][x], first)):
                return None
    return first


def main():
    parser = argparse.ArgumentParser()
    for name in ("--builder", "--player", "--data", "--events", "--work"):
        parser.add_argument(name, required=True)
    parser.add_argument("--person", action="store_true")
    args = parser.parse_args()
    ticks = PERSON_TICKS if args.person else TICKS
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    bundle = os.path.join(work, "bundle")
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               VELTO_LIBRARY_PATH=os.path.join(home, "library"), VELTO_CACHES_PATH=os.path.join(home, "caches"))
    made = subprocess.run([args.builder, "build", os.path.join(bundle, "Data"), "--data", args.data],
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("velto-content build failed (%d): %s%s" % (made.returncode, made.stdout, made.stderr))
    seeded = subprocess.run([args.builder, "seed", os.path.join(home, "library", "Preferences")] +
                            (["--play"] if args.person else []),
                            capture_output=True, text=True, timeout=120, env=env)
    if seeded.returncode != 0:
        fail("velto-content seed failed (%d): %s%s" % (seeded.returncode, seeded.stdout, seeded.stderr))
    command = [args.player, "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames", str(ticks[-1] + 5),
               "-events", os.path.abspath(args.events)]
    for tick in ticks:
        command += ["-capture", "%d:%s" % (tick, os.path.join(work, "tick_%d.png" % tick))]
    run = subprocess.run(command, cwd=bundle, capture_output=True, text=True, timeout=600, env=env)
    if run.returncode != 0:
        fail("the player ended with %d:\n%s%s" % (run.returncode, run.stdout[-4000:], run.stderr[-4000:]))
    flat = []
    for tick in ticks:
        colour = is_flat(os.path.join(work, "tick_%d.png" % tick))
        if colour is not None:
            flat.append("%d %s" % (tick, tuple(colour)))
    if flat:
        fail("frames of a single flat colour (tick, colour): " + ", ".join(flat))
    print("scene_change_frames_run: %d frames from the title to the level select, none of one flat colour"
          % len(ticks))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
