#!/usr/bin/env python3
"""Plays the sample's level-select scene ("StageSelect") headless with the
game's program on the fake clock with a fixed seed, from preference files
written here, and checks what the scene stored and loaded.

The sample is built from a copy of its sources in which "StageSelect" is the
build's first scene (its scene file and Stage_11's trade places), so the run
opens on the globe. Each run has its own home, library and caches below the
work folder; the preference file is read and written as the game stores it
(the settings' default: the identity table and offset 0).

  intro     no preferences: the first-run intro runs from its clip's events,
            opens the first stage and reveals the next one, and stores that
            the intro was seen
  return    Stage_11 just won: the map reveals it and opens Stage_12 (which
            shows its reward in the showcase until a tap) and reveals
            Stage_13; a tap on Stage_12's marker turns the globe, and the
            rotation and selection are stored; drawn, its frames show the
            start panel's gold ribbon draw itself round the opened panel
            from the path's start towards its end
  absent    a pending stage request for Stage_21, which the sample lacks:
            the request is logged and dropped, and the intro runs as on a
            first visit
            the first win had switched the journey badge and the stage
            arrows on: the badge's card slid out once by itself
  steps     from the return run's preferences: a tap on the journey badge
            slides its card out (and shows how many points are to go), the
            press on the back arrow puts it away, and the arrow selects the
            stage before Stage_12
  reload    from the return run's preferences: the globe comes back turned,
            so a tap at the screen's centre meets Stage_12's marker; the
            start panel's Play button stores the stage and covers, and the
            loader brings Stage_12 in through the battle GUI scene

Usage: stage_select_run.py --builder VELTO_CONTENT --player TOVANIX --data DATA --work WORK
Exit status 0 when every check passes.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
from Tools import prefs_decode  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "capture"))
import png_pixels  # noqa: E402

IDENTITY = list(range(127))
# Main-view points (667 x 375, y down) of what the runs tap: Stage_12's marker
# where the sample's globe holds it unturned, the view's centre, the start
# panel's Play button once the panel is open, and an empty corner.
STAGE_12_MARKER = (375, 223)
CENTRE = (333, 187)
PLAY_BUTTON = (563, 277)
EMPTY = (40, 340)
# The start panel's ribbon (its tint times its picture's bright middle) and
# where it lies in a capture, as fractions of the picture: round the open
# panel's card at the right, its path ending along the card's bottom edge.
RIBBON = (255, 204, 70)
PANEL_LEFT = 0.67
CARD_BOTTOM = 0.77
# Ticks of the return run: the panel sliding in after the tap on the marker,
# the ribbon under way, and the ribbon whole.
PANEL_TICKS = (520, 560, 598)
# What a stage's first win stores for the level select: its arrows and its
# journey badge show, the badge opens once, the stage's ten points are gone.
FIRST_WIN = {"StageArrowsUnlocked": 1, "RemainingFeature": 1, "RemainingShowOnce": 1, "RemainingSpent": 10}
# The journey badge (upper left), a point of its card's margin once slid out
# and the card's colour; the back arrow under the globe.
JOURNEY_BADGE = (83, 27)
JOURNEY_CARD = (15, 75)
JOURNEY_CARD_RGB = (115, 51, 140)
BACK_ARROW = (263, 347)
STEP_TICKS = (150, 250)


def fail(message):
    print("stage_select_run: " + message, file=sys.stderr)
    sys.exit(1)


def stored_key(key):
    scrambled, offset = prefs_decode.scramble(key, IDENTITY, 0)
    return prefs_decode.escape_key(scrambled), offset


def write_preferences(path, values):
    entries = {}
    for key, value in values.items():
        name, offset = stored_key(key)
        entries[name] = ["@", prefs_decode.scramble(str(value), IDENTITY, offset)[0]]
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        json.dump(entries, handle)


def read_preference(path, key):
    with open(path, encoding="utf-8") as handle:
        entries = json.load(handle)
    name, offset = stored_key(key)
    entry = entries.get(name)
    if not isinstance(entry, list) or len(entry) != 2 or entry[0] != "@":
        return None
    return prefs_decode.unscramble(entry[1], IDENTITY, offset)[0]


def tap(tick, point):
    return "%d touch 0 down %d %d\n%d touch 0 up %d %d\n" % (tick, point[0], point[1], tick + 3, point[0], point[1])


def first_scene_copy(data, target, scene="StageSelect"):
    """The sample's sources with the scene (by default "StageSelect") as the
    build's first scene."""
    shutil.copytree(data, target)
    with open(os.path.join(target, "content.json"), encoding="utf-8") as handle:
        content = json.load(handle)
    with open(os.path.join(target, "globalgamemanagers.json"), encoding="utf-8") as handle:
        managers = json.load(handle)
    settings = next(o for o in managers["objects"] if o.get("class") == "BuildSettings")
    scenes = settings["fields"]["scenes"]
    select = scenes.index("Assets/Scenes/%s.velto" % scene)
    first, other = "level0", "level%d" % select
    scenes[0], scenes[select] = scenes[select], scenes[0]
    sources = {f["name"]: f for f in content["files"]}
    sources[first]["source"], sources[other]["source"] = sources[other]["source"], sources[first]["source"]
    for stage in content["stages"]:
        stage["scene"] = {first: other, other: first}.get(stage["scene"], stage["scene"])
    with open(os.path.join(target, "content.json"), "w", encoding="utf-8") as handle:
        json.dump(content, handle, indent=1)
    with open(os.path.join(target, "globalgamemanagers.json"), "w", encoding="utf-8") as handle:
        json.dump(managers, handle, indent=1)


def play(args, name, events, frames, preferences=None, start_from=None, captures=()):
    """One run in its own home, drawn off screen when it captures frames at
    the given ticks (as capture_<tick>.png in its home); returns (log,
    preference file)."""
    home = os.path.join(args.work, name)
    shutil.rmtree(home, ignore_errors=True)
    prefs = os.path.join(home, "library", "Preferences", "preferences.json")
    if start_from is not None:
        os.makedirs(os.path.dirname(prefs), exist_ok=True)
        shutil.copyfile(start_from, prefs)
    elif preferences is not None:
        write_preferences(prefs, preferences)
    else:
        os.makedirs(home, exist_ok=True)
    events_file = os.path.join(args.work, name + "_events.txt")
    with open(events_file, "w") as handle:
        handle.write(events)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches")
    bundle = os.path.join(args.work, "bundle")
    drawing = ["-headless"] if captures else ["-batchmode"]
    for tick in captures:
        drawing += ["-capture", "%d:%s" % (tick, os.path.join(home, "capture_%d.png" % tick))]
    run = subprocess.run([args.player] + drawing + ["-bundle", bundle, "-fakeclock", "-seed", "7", "-frames",
                                                    str(frames), "-events", events_file],
                         cwd=bundle, env=environment, capture_output=True, text=True, timeout=600)
    text = run.stdout + run.stderr
    if run.returncode != 0:
        fail("the %s run ended with status %d:\n%s" % (name, run.returncode, text[-6000:]))
    for unwanted in ("Exception", "could not be instantiated", "couldn't be loaded", "no loading cover"):
        if unwanted in text:
            fail("the %s run logged \"%s\":\n%s" % (name, unwanted, text[-6000:]))
    if not os.path.exists(prefs):
        fail("the %s run stored no preferences" % name)
    return text, prefs


def ribbon_pixels(path):
    """(ribbon pixels beside the panel, those of them along the card's
    bottom edge) in a capture."""
    width, height, channels, pixels = png_pixels.read(path)
    rows = png_pixels.rgb_rows(width, height, channels, pixels)
    near = png_pixels.near_colour(RIBBON, 40)
    beside = bottom = 0
    for y in range(height):
        row = rows[y]
        for x in range(int(width * PANEL_LEFT), width):
            if near(row[3 * x], row[3 * x + 1], row[3 * x + 2]):
                beside += 1
                if y > height * CARD_BOTTOM:
                    bottom += 1
    return beside, bottom


def check_panel_ribbon(home):
    """The ribbon is hidden while the panel slides in, then drawn from the
    path's start (up the card's left side and over) before its end along
    the bottom appears, and finally goes all round the card."""
    (sliding, _), (partway, partway_bottom), (whole, whole_bottom) = [
        ribbon_pixels(os.path.join(home, "capture_%d.png" % tick)) for tick in PANEL_TICKS]
    if sliding > 50:
        fail("the panel's ribbon shows (%d pixels) while the panel is still sliding in" % sliding)
    if partway < 1500 or partway_bottom > 50:
        fail("the ribbon under way has %d pixels, %d of them along the card's bottom: wanted a part drawn from its "
             "start and not yet its end" % (partway, partway_bottom))
    if whole < partway + 1000 or whole_bottom < 300:
        fail("the whole ribbon has %d pixels (%d under way), %d along the card's bottom" %
             (whole, partway, whole_bottom))


def journey_card_shown(path):
    width, height, channels, pixels = png_pixels.read(path)
    rows = png_pixels.rgb_rows(width, height, channels, pixels)
    x, y = int(JOURNEY_CARD[0] * width / 667), int(JOURNEY_CARD[1] * height / 375)
    return png_pixels.near_colour(JOURNEY_CARD_RGB, 30)(rows[y][3 * x], rows[y][3 * x + 1], rows[y][3 * x + 2])


def check_journey_and_arrows(args, start_from):
    """The steps run: the badge's card out after a tap on it and put away by
    the next press, which the back arrow turns into the previous stage."""
    _, prefs = play(args, "steps", tap(100, JOURNEY_BADGE) + tap(180, BACK_ARROW), 260, start_from=start_from,
                    captures=STEP_TICKS)
    shown = [journey_card_shown(os.path.join(args.work, "steps", "capture_%d.png" % t)) for t in STEP_TICKS]
    if shown != [True, False]:
        fail("the journey card shows %s at ticks %s: wanted out after the tap on the badge, then put away" %
             (shown, STEP_TICKS))
    expect(prefs, "steps", {"SelectorIndex": "0"})


def expect(prefs, run, wanted):
    for key, value in wanted.items():
        got = read_preference(prefs, key)
        if got != value:
            fail("after the %s run %s is %r, wanted %r" % (run, key, got, value))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    first_scene_copy(args.data, os.path.join(args.work, "data"))
    made = subprocess.run([args.builder, "build", os.path.join(args.work, "bundle", "Data"), "--data",
                           os.path.join(args.work, "data")], capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("velto-content build failed (%d): %s%s" % (made.returncode, made.stdout, made.stderr))

    # The intro: the camera's hold (5 s), then the clip's events about 4 s
    # later, and a wait of 2 s for rewards on the way.
    _, prefs = play(args, "intro", "", 900)
    expect(prefs, "intro", {"StageIntroSeen": "1", "Stage_11_Status": "2", "Stage_12_Status": "3"})

    # A pending stage request naming a stage the build lacks (the bot's ring
    # of stages goes past the sample's) is dropped: the level select shows
    # itself as on any visit, here the first-run intro, instead of covering
    # for a load the engine would refuse.
    log, prefs = play(args, "absent", "", 900, preferences={"AutoNextStage": "Stage_21"})
    if "StageSelector: the pending stage Stage_21 is not in the build" not in log:
        fail("the request for Stage_21 was not dropped with its message:\n" + log[-6000:])
    expect(prefs, "absent", {"AutoNextStage": None, "AutoPlay": None, "StageIntroSeen": "1",
                             "Stage_11_Status": "2"})

    # Back from a won Stage_11: the reveal ends with Stage_12's reward in
    # the showcase, which a tap anywhere dismisses; only then do taps reach
    # the globe.
    _, returned = play(args, "return", tap(400, EMPTY) + tap(500, STAGE_12_MARKER), 600,
                       preferences=dict(FIRST_WIN, StageIntroSeen=1, Stage_11_Status=1, Stage_11_Completed=1),
                       captures=PANEL_TICKS)
    check_panel_ribbon(os.path.join(args.work, "return"))
    expect(returned, "return", {"Stage_11_Completed": "0", "Stage_12_Status": "2", "Stage_13_Status": "3",
                                "Stage_12_RewardPending": None, "SelectorIndex": "1", "RemainingShowOnce": "0"})
    check_journey_and_arrows(args, returned)
    angle = read_preference(returned, "SelectorAngle")
    if angle is None or not 1.0 < abs(float(angle)) < 359.0:
        fail("after the return run the stored globe angle is %r, wanted the turn to Stage_12" % angle)

    # Reloaded: only the restored rotation puts Stage_12's marker at the
    # centre, where the first tap lands; the loader then brings the stage in
    # well within the run's ticks.
    log, _ = play(args, "reload", tap(200, CENTRE) + tap(300, PLAY_BUTTON), 6000, start_from=returned)
    if "Level: stage Stage_12 starts" not in log:
        fail("the start button did not bring Stage_12 in:\n" + log[-6000:])
    print("stage_select_run: intro, absent-stage, return (with the panel's ribbon), steps (the journey badge and the "
          "stage arrows) and reload runs passed")
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
