#!/usr/bin/env python3
"""Plays the sample's first stage with the game's program as a person's first
play and as a second play, and checks what the first play's lessons showed
and that the second play leaves them out.

Each run plays "-stage Stage_11" off screen ("-headless") on the fake clock
with seed 7, in a home of its own below the work folder.
  first play   seeded for a person (velto-content seed --play), the events
               file taps the hint box on through the opening hints, later
               the help button once it has come up with its page, and the
               help screen's close button. The captures must show the hint
               box open at the start, the help screen open over the field
               after the help button's tap, and both gone after the close.
  second play  the bot plays the stage once from freshly seeded preferences
               and wins (its first play: it taps the hints on); the
               preferences it leaves are seeded for a person again (the
               stage stays completed), and the person's run shows no hint
               box where the first play showed it, with no tap at all.
The runs must log none of the --forbid texts.

Exit status 0 when every check passes.
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import png_pixels  # noqa: E402

# Capture pixels (2 per main-view point): the hint box's bubble, 420 x 64
# points centred 90 points below the view's top, and the help screen's card,
# 440 x 200 points centred on the view (both a little inside their edges).
HINT_BOX = (260, 122, 1074, 238)
HELP_CARD = (240, 186, 1094, 564)
# The ticks of the first play's events file (tutorial_events.txt).
HINT_OPEN, HELP_OPEN, HELP_CLOSED = 130, 860, 960


def dark_fraction(path, box, step=4):
    """The share of the box's sampled pixels that are the panels' dark,
    translucent blue-grey: no channel above 100 (the field's greens, the
    road's browns and the build spots' greys all have one)."""
    width, height, channels, pixels = png_pixels.read(path)
    rows = png_pixels.rgb_rows(width, height, channels, pixels)
    left, top, right, bottom = box
    dark = total = 0
    for y in range(top, bottom, step):
        row = rows[y]
        for x in range(left, right, step):
            r, g, b = row[x * 3:x * 3 + 3]
            total += 1
            dark += max(r, g, b) <= 100
    return dark / total


def environment_of(home):
    return dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                VELTO_CACHES_PATH=home + "/caches", VELTO_DOCUMENTS_PATH=home + "/documents")


class RunError(Exception):
    pass


def run(args, bundle, home, seed, frames, captures=(), events=None, fresh=True):
    """Seeds (seed: the seed's options; None: the preferences stay as they
    are) in a new home (fresh) or the old one, and plays; the exit status and
    the program's output."""
    if fresh:
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
    environment = environment_of(home)
    seeded = subprocess.run([args.builder, "seed", home + "/library/Preferences"] + seed, capture_output=True,
                            text=True, env=environment, timeout=120) if seed is not None else None
    if seeded is not None and seeded.returncode != 0:
        raise RunError("velto-content seed %s failed (%d): %s%s" % (" ".join(seed), seeded.returncode,
                                                                     seeded.stdout, seeded.stderr))
    command = [args.player, "-headless", "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames", str(frames),
               "-report", "-stage", "Stage_11"]
    if events:
        command += ["-events", os.path.abspath(events)]
    for tick, path in captures:
        command += ["-capture", "%d:%s" % (tick, path)]
    played = subprocess.run(command, cwd=bundle, capture_output=True, text=True, env=environment,
                            timeout=args.timeout)
    text = played.stdout + played.stderr
    for unwanted in args.forbid:
        if unwanted in text:
            raise RunError("the run logged \"%s\":\n%s" % (unwanted, text[-6000:]))
    return played.returncode, text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builder", required=True, help="the velto-content program")
    parser.add_argument("--player", required=True, help="the game's program")
    parser.add_argument("--work", required=True, help="a scratch folder (replaced)")
    parser.add_argument("--events", required=True, help="the first play's taps (tutorial_events.txt)")
    parser.add_argument("--forbid", action="append", default=[], help="a text the run must not log (repeatable)")
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    args.builder, args.player = os.path.abspath(args.builder), os.path.abspath(args.player)

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    bundle = os.path.join(work, "bundle")
    built = subprocess.run([args.builder, "build", bundle + "/Data"], capture_output=True, text=True, timeout=600)
    if built.returncode != 0:
        print("tutorial_check: velto-content build failed (%d): %s%s" % (built.returncode, built.stdout,
                                                                         built.stderr), file=sys.stderr)
        return 1
    shot = {tick: os.path.join(work, "first_%d.png" % tick) for tick in (HINT_OPEN, HELP_OPEN, HELP_CLOSED)}
    failures = []
    try:
        run(args, bundle, os.path.join(work, "first"), ["--play"], HELP_CLOSED + 2, sorted(shot.items()),
            args.events)
        checks = [(HINT_OPEN, HINT_BOX, True, "the opening hint"), (HELP_OPEN, HELP_CARD, True, "the help screen"),
                  (HELP_CLOSED, HINT_BOX, False, "the hint box after the hints"),
                  (HELP_CLOSED, HELP_CARD, False, "the help screen after its close")]
        for tick, box, shown, what in checks:
            fraction = dark_fraction(shot[tick], box)
            print("first play, tick %d: %s %.2f dark" % (tick, what, fraction))
            if shown != (fraction > 0.6) or (not shown and fraction > 0.1):
                failures.append("%s %s at tick %d (%.2f of its area dark)" %
                                (what, "is not shown" if shown else "is still shown", tick, fraction))

        # The bot's first play: its win records the stage's status.
        home = os.path.join(work, "second")
        status, text = run(args, bundle, home, [], 20000)
        won = [line for line in text.splitlines() if line.startswith("tovanix: stage Stage_11 result won ")]
        if status != 0 or not won:
            failures.append("the bot's first play did not win (status %d): %s" % (status, text[-3000:]))
        else:
            print("bot's first play: " + won[-1])
            # Seeded for a person again: the stage stays completed.
            second_shot = os.path.join(work, "second_%d.png" % HINT_OPEN)
            run(args, bundle, home, ["--play"], HINT_OPEN + 2, [(HINT_OPEN, second_shot)], fresh=False)
            fraction = dark_fraction(second_shot, HINT_BOX)
            print("second play, tick %d: the hint box %.2f dark" % (HINT_OPEN, fraction))
            if fraction > 0.1:
                failures.append("the second play shows the opening hint (%.2f of the box dark)" % fraction)
    except (RunError, png_pixels.PngError) as error:
        print("tutorial_check: %s" % error, file=sys.stderr)
        return 1
    if failures:
        print("tutorial_check: " + "; ".join(failures) + "; the captures are in " + work, file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
