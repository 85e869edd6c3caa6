#!/usr/bin/env python3
"""Plays the pause menu's restart and quit by hand on every stage of the
sample, headless with the game's program on the fake clock, from a person's
seeded preferences (velto-content seed --play: no bot), each run in its own
home, library and caches below the work folder.

For each stage of the manifest but the training (whose hints take the back
key and whose waves wait for its lessons) two runs, each with Escape (the pause menu),
a tap on Restart or Quit, "No" on the confirmation dialog, the same button
again and "Yes":
  restart  with "-report", and a tap on the sound button before Restart: the
           stage plays on to its end, the result line counts exactly one
           restart (the "No" restarted nothing, the "Yes" restarted the stage
           once), and the social service keeps the sound button's
           achievement.
  quit     with "-trace": the loader and then the level select are loaded
           after the "Yes" tick, and no scene is loaded between the stage's
           start and it (the "No" left the stage alone).
On the first stage a third run loses it again and again, tapping the end
dialog's Retry and the dialog's Yes every 100 ticks (between the dialogs both
points are bare field): the fifth retry offers an easier stage through the
same dialog (its third message; the sample has no hints for it), and the
run goes on. No run may log a script exception. The tap points come from the built
GUI scene's source: the GUI camera shows one unit per point of the 667 x 375
main view, centred.

Usage: pause_confirm_run.py --builder VELTO_CONTENT --player TOVANIX --data DATA --work WORK
Exit status 0 when every check passes.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from menu_path_run import local_position, scene_source  # noqa: E402
from stage_select_run import read_preference  # noqa: E402

SCREEN_W, SCREEN_H = 667.0, 375.0
# The stage is in play well before the pause; each tap gets its own ticks.
PAUSE_TICK = 500
SOUND_TICK = 508
ASK_TICK = 520
NO_TICK = 560
ASK_AGAIN_TICK = 600
YES_TICK = 640
QUIT_FRAMES = 1200
# The first stage lost without a tower takes about 2,500 ticks; the offer
# comes with the fifth retry.
OFFER_FRAMES = 15000
# A press on the pause menu's sound button earns this achievement.
SOUND_ACHIEVEMENT = "tovanix.achievement.sound_toggle"
OFFER_LOG = "DialogEndGame: no offer hints; the offer is asked without one"


GUIDED = ("tovanix.Tutorial", "tovanix.TutorialKillChallenge", "tovanix.TutorialCoinChallenge",
          "tovanix.TutorialAbilityChallenge")


def guided(data, stage):
    """True for a stage with the guided battle or a timed challenge: it
    waits for the person's taps on its hints (without play it never ends)
    and its hints take the back key first, so neither run fits it."""
    return any(component.get("script") in GUIDED for entry in scene_source(data, stage)
               for component in entry.get("components", []))


def fail(message):
    print("pause_confirm_run: " + message, file=sys.stderr)
    sys.exit(1)


def find(objects, name):
    for entry in objects:
        if entry.get("gameObject") == name:
            return entry, local_position(entry)
        found = find(entry.get("children", []), name)
        if found is not None:
            return found[0], [a + b for a, b in zip(local_position(entry), found[1])]
    return None


def point(objects, name):
    found = find(objects, name)
    if found is None:
        fail("the GUI scene has no object %s" % name)
    x, y, _ = found[1]
    return int(round(SCREEN_W / 2 + x)), int(round(SCREEN_H / 2 - y))


def tap(tick, at):
    return "%d touch 0 down %d %d\n%d touch 0 up %d %d\n" % (tick, at[0], at[1], tick + 3, at[0], at[1])


def events(button, yes, no, sound=None):
    return ("%d key escape down\n%d key escape up\n" % (PAUSE_TICK, PAUSE_TICK + 2) +
            (tap(SOUND_TICK, sound) if sound else "") + tap(ASK_TICK, button) +
            tap(NO_TICK, no) + tap(ASK_AGAIN_TICK, button) + tap(YES_TICK, yes))


def stored_achievements(home):
    """The achievement identifiers the social service keeps (reported or
    waiting for a sign-in), from the run's preference file."""
    prefs = os.path.join(home, "library", "Preferences", "preferences.json")
    found = set()
    for key in ("SocialAchievementProgress", "SocialPendingAchievements"):
        text = read_preference(prefs, key) if os.path.exists(prefs) else None
        if text:
            found.update(json.loads(text))
    return found


def play(args, work, name, stage, options, events_text):
    home = os.path.join(work, name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               VELTO_LIBRARY_PATH=os.path.join(home, "library"), VELTO_CACHES_PATH=os.path.join(home, "caches"))
    # The stage played before (--learnt): no first-play lessons wait for taps.
    seeded = subprocess.run([args.builder, "seed", os.path.join(home, "library", "Preferences"), "--play", "--learnt"],
                            capture_output=True, text=True, timeout=120, env=env)
    if seeded.returncode != 0:
        fail("velto-content seed --play failed (%d): %s%s" % (seeded.returncode, seeded.stdout, seeded.stderr))
    events_file = os.path.join(home, "events.txt")
    with open(events_file, "w") as handle:
        handle.write(events_text)
    bundle = os.path.join(work, "bundle")
    run = subprocess.run([args.player, "-batchmode", "-bundle", bundle, "-stage", stage, "-fakeclock", "-seed", "7",
                          "-events", events_file] + options, cwd=bundle, env=env, capture_output=True, text=True,
                         timeout=600)
    text = run.stdout + run.stderr
    for unwanted in ("Exception", "could not be instantiated", "the scene sets no"):
        if unwanted in text:
            at = text.find(unwanted)
            fail("the %s run on %s logged \"%s\" (status %d):\n%s" % (name, stage, unwanted, run.returncode,
                                                                   text[max(0, at - 3000):at + 1000]))
    play.home = home
    return run.returncode, run.stdout


def main():
    parser = argparse.ArgumentParser()
    for name in ("--builder", "--player", "--data", "--work"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    made = subprocess.run([args.builder, "build", os.path.join(work, "bundle", "Data"), "--data", args.data],
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("velto-content build failed (%d): %s%s" % (made.returncode, made.stdout, made.stderr))
    gui = scene_source(args.data, "BattleGUI")
    restart, quit_button, retry = point(gui, "RestartButton"), point(gui, "QuitButton"), point(gui, "RetryButton")
    sound = point(gui, "SoundButton")
    yes, no = point(gui, "ConfirmYes"), point(gui, "ConfirmNo")
    with open(os.path.join(args.data, "content.json"), encoding="utf-8") as handle:
        stages = [entry["stage"] for entry in json.load(handle)["stages"]]
    if not stages:
        fail("the manifest lists no stage")
    stages = [stage for stage in stages if not guided(args.data, stage)]
    for stage in stages:
        status, output = play(args, work, "restart_" + stage, stage, ["-report", "-frames", "40000"],
                              events(restart, yes, no, sound))
        line = re.search(r"^tovanix: stage %s result (won|lost) .* restarts (\d+) " % stage, output, re.M)
        if line is None or status not in (0, 3):
            fail("the restart run on %s did not end the stage (status %d):\n%s"
                 % (stage, status, output[-3000:]))
        if line.group(2) != "1":
            fail("the restart run on %s restarted %s times, wanted once (No, then Yes):\n%s"
                 % (stage, line.group(2), line.group(0)))
        if SOUND_ACHIEVEMENT not in stored_achievements(play.home):
            fail("the restart run on %s pressed the pause menu's sound button, but the social service keeps %s, "
                 "without %s" % (stage, sorted(stored_achievements(play.home)), SOUND_ACHIEVEMENT))

        status, output = play(args, work, "quit_" + stage, stage, ["-trace", "-frames", str(QUIT_FRAMES)],
                              events(quit_button, yes, no))
        if status != 0:
            fail("the quit run on %s ended with status %d:\n%s" % (stage, status, output[-3000:]))
        tick = 0
        loads = []
        for entry in output.splitlines():
            passed = re.match(r"^PlayerLoop pass \d+ at tick (\d+)$", entry)
            if passed:
                tick = int(passed.group(1))
            loaded = re.match(r"^  scene loaded: (\S+) \((\w+)\)$", entry)
            if loaded:
                loads.append((tick, loaded.group(1)))
        after_stage = [load for load in loads if load[1] not in ("Title", stage, "BattleGUI")]
        names = [name for _, name in after_stage]
        if names != ["Loader", "StageSelect"]:
            fail("the quit run on %s loaded %r after the stage, wanted the loader and the level select"
                 % (stage, after_stage))
        if after_stage[0][0] < YES_TICK:
            fail("the quit run on %s left the stage at tick %d, before the Yes at %d (the No quit)"
                 % (stage, after_stage[0][0], YES_TICK))
    retries = "".join(tap(tick, retry) + tap(tick + 50, yes) for tick in range(2000, OFFER_FRAMES - 100, 100))
    status, output = play(args, work, "offer", stages[0], ["-frames", str(OFFER_FRAMES)], retries)
    if status != 0 or output.count(OFFER_LOG) != 1:
        fail("the retried run on %s was not offered an easier stage once (status %d):\n%s"
             % (stages[0], status, output[-3000:]))
    print("pause_confirm_run: restart and quit asked, refused and confirmed on %s" % ", ".join(stages))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
