#!/usr/bin/env python3
"""Plays the sample's first stage with the game's program and checks, in what
it showed, the two effects the stage's sequences drive through the engine's
particle system and Animator.

The sample is built and seeded as for the capture tests, and the program
plays "-stage Stage_11" off screen ("-headless") on the fake clock with seed
7, the bot at the seed's speed, taking a capture at every tick of a range.
In those pictures:
  - the death burst: a wave's marked monster leaves a burst where it dies,
    a particle system that only its sequence's Emit step fires; some capture
    must show at least --burst-pixels pixels of the burst's magenta;
  - the lamp's crystal: its Animator's controller rests it until the lamp's
    sequence plays the "Glow" state, whose clip swells it; its pale-blue area
    must change across the captures, the largest at least --growth times
    the smallest.
A second run plays the stage as a person does (no bot, speed 1, the stage
played before: no first-play lessons), captured
before, during and after the gate's glow:
  - the gate's glow: a particle system that only its sequence's
    PlayParticles step starts and its StopParticles step stops; the
    captures before it and after it (its last motes gone) show next to none
    of its green (a twentieth of --glow-pixels), those between at least
    --glow-pixels pixels each.
The runs must log none of the --forbid texts.

Exit status 0 when all three show.
"""
import argparse
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools", "capture"))
import capture_test  # noqa: E402
import png_pixels  # noqa: E402


def is_burst(r, g, b):
    # The burst material's (255, 64, 217) where the sparks are dense: nothing
    # else in the stage is that red and blue with so little green.
    return r > 150 and b > 110 and g < 110


def is_crystal(r, g, b):
    # The crystal's unlit (217, 242, 255); the HUD's white text and the lamp's
    # cyan are far from it.
    return abs(r - 217) <= 12 and abs(g - 242) <= 10 and b >= 245


def is_glow(r, g, b):
    # The glow material's (51, 255, 153) over the green ground or the gate:
    # the ground's greens are far darker, the air tower's cyan far bluer.
    return g > 200 and r < 130 and 100 < b < 200


def count_glow(path, step):
    return png_pixels.sampled_counts(path, step, [is_glow])[0]


def count(path, step):
    """(burst pixels, crystal pixels) of a capture, every step-th pixel in
    each direction counted step * step times."""
    burst, crystal = png_pixels.sampled_counts(path, step, [is_burst, is_crystal])
    return burst, crystal


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builder", required=True, help="the velto-content program")
    parser.add_argument("--player", required=True, help="the game's program")
    parser.add_argument("--data", help="the content sources (the sample's Data folder by default)")
    parser.add_argument("--work", required=True, help="a scratch folder (replaced)")
    parser.add_argument("--first-tick", type=int, default=20)
    parser.add_argument("--last-tick", type=int, default=80)
    parser.add_argument("--burst-pixels", type=int, default=300)
    parser.add_argument("--growth", type=float, default=1.8)
    parser.add_argument("--glow-pixels", type=int, default=1000)
    parser.add_argument("--step", type=int, default=2, help="pixels counted: every step-th in each direction")
    parser.add_argument("--forbid", action="append", default=[], help="a text the run must not log (repeatable)")
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    if not 1 <= args.first_tick <= args.last_tick:
        parser.error("--first-tick and --last-tick: a range of ticks from 1")
    args.stage = "Stage_11"
    args.frames = args.last_tick + 2
    args.player_options = ["-headless"]

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    ticks = range(args.first_tick, args.last_tick + 1)
    captures = [(tick, os.path.join(work, "capture_%d.png" % tick)) for tick in ticks]
    # The person's run: the glow starts 2.5 s into the stage and stops 5 s
    # later; its motes live 0.8 s. (tick, glowing)
    glow_ticks = [(100, False), (250, True), (400, True), (560, False)]
    glow_work = os.path.join(work, "person")
    os.makedirs(glow_work)
    glow_captures = [(tick, os.path.join(glow_work, "capture_%d.png" % tick)) for tick, _ in glow_ticks]
    try:
        capture_test.run_sample(args, work, captures)
        counts = [(tick,) + count(path, args.step) for tick, path in captures]
        person = argparse.Namespace(**vars(args))
        person.play = True
        # Played before: the first play's opening hints would hold the wave.
        person.learnt = True
        person.frames = glow_ticks[-1][0] + 2
        capture_test.run_sample(person, glow_work, glow_captures)
        glows = [(tick, glowing, count_glow(path, args.step)) for (tick, glowing), (_, path) in
                 zip(glow_ticks, glow_captures)]
    except capture_test.PictureError as error:
        print("sequenced_effects_check: %s" % error, file=sys.stderr)
        return 1
    failures = []
    best = max(counts, key=lambda c: c[1])
    print("death burst: at most %d pixels, at tick %d" % (best[1], best[0]))
    if best[1] < args.burst_pixels:
        failures.append("no capture shows the death burst (at most %d of its pixels, %d wanted)" %
                        (best[1], args.burst_pixels))
    areas = [c[2] for c in counts if c[2] > 0]
    if not areas:
        failures.append("no capture shows the lamp's crystal")
    else:
        print("lamp crystal: %d to %d pixels" % (min(areas), max(areas)))
        if max(areas) < args.growth * min(areas):
            failures.append("the lamp's crystal keeps its size (%d to %d pixels): its Animator played no glow" %
                            (min(areas), max(areas)))
    for tick, glowing, pixels in glows:
        print("gate glow: %d pixels at tick %d" % (pixels, tick))
        if glowing and pixels < args.glow_pixels:
            failures.append("the gate's glow is not on at tick %d (%d of its pixels, %d wanted): no PlayParticles" %
                            (tick, pixels, args.glow_pixels))
        # A stray pixel of another effect's edge may come near the green.
        if not glowing and pixels > args.glow_pixels // 20:
            failures.append("the gate glows at tick %d (%d of its pixels): it %s" %
                            (tick, pixels, "started early" if tick == glow_ticks[0][0] else "was not stopped"))
    if failures:
        print("sequenced_effects_check: " + "; ".join(failures) + "; the captures are in " + work, file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
