#!/usr/bin/env python3
"""Plays the built sample from its first scene through the menus, headless with
the game's program on the fake clock with a fixed seed, each run in its own
home, library and caches below the work folder.

  seeded    the run's seeding (velto-content seed: the automatic player and
            its pending stage request) and the run's events file, which taps
            Play: a first run with "-report" gives the tick the end screen
            shows; two runs with "-report-return", "-trace" and a tap on the
            end dialog's continue button after that tick then go title,
            loader, main menu, loader, level select, loader, battle GUI and
            the stage (additive), loader and the level select again, each
            scene once; they print the won line and the level select's line
            (Stage_11 completed, Stage_12 open, and the stored next stage it
            goes on to), exit 0 and agree to the byte in their lines and
            preference files. Without the continue tap the run never gets
            back to the level select and says so (exit 4).
  unseeded  no preferences: taps on Play, on Stage_11's marker and on the
            start panel's Play button bring the stage in, and taps on the
            hint box read the first play's opening hints; the points are
            computed from the built scenes' sources and the screen size.
            Without the bot the stage is lost; its continue leads back to
            the level select, whose reveal ends the "-report-return" run. A
            second tap on the marker while the globe is still turning towards
            it changes nothing: the run stores the same preferences and plays
            the same stage as the run without it.

Usage: menu_path_run.py --builder VELTO_CONTENT --player TOVANIX --data DATA --work WORK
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
import stage_select_run  # noqa: E402
from stage_select_run import read_preference  # noqa: E402

# The main view in points (the player's 667 x 375 screen, y down).
SCREEN_W, SCREEN_H = 667.0, 375.0
# Ticks after the first run's end screen at which the continue tap lands: the
# dialog's buttons are live by then.
CONTINUE_DELAY = 60
# The unseeded run's taps (see unseeded_runs).
UNSEEDED_PLAY_TICK = 300
UNSEEDED_MARKER_TICK = 1200
UNSEEDED_START_TICK = 1300
# A first play's opening hints wait for taps on the hint box (its centre 90
# points below the view's top); the taps come every HINT_TAP_EVERY ticks from
# HINT_TAP_FIRST on, more than the hints need (a tap on no hint lands on the
# field clear of the build spots).
HINT_POINT = (SCREEN_W / 2, 90.0)
HINT_TAP_FIRST, HINT_TAP_LAST, HINT_TAP_EVERY = 1400, 3400, 60


def fail(message):
    print("menu_path_run: " + message, file=sys.stderr)
    sys.exit(1)


def tap(tick, point):
    return stage_select_run.tap(tick, (int(round(point[0])), int(round(point[1]))))


# ---- screen points from the scenes' sources ----

def scene_source(data, name):
    """The objects of the scene the build settings list under that name."""
    with open(os.path.join(data, "globalgamemanagers.json"), encoding="utf-8") as handle:
        managers = json.load(handle)
    settings = next(o for o in managers["objects"] if o.get("class") == "BuildSettings")
    index = settings["fields"]["scenes"].index("Assets/Scenes/%s.velto" % name)
    with open(os.path.join(data, "content.json"), encoding="utf-8") as handle:
        content = json.load(handle)
    source = next(f["source"] for f in content["files"] if f["name"] == "level%d" % index)
    with open(os.path.join(data, source), encoding="utf-8") as handle:
        return json.load(handle)["objects"]


def local_position(entry):
    position = entry.get("transform", {}).get("m_LocalPosition", {})
    return [float(position.get(axis, 0.0)) for axis in ("x", "y", "z")]


def find_object(objects, name, parent=(0.0, 0.0, 0.0)):
    """(entry, world position) of the first game object with that name; the
    sample's menu objects are neither turned nor scaled, so positions add."""
    for entry in objects:
        if "gameObject" not in entry:
            continue
        at = [p + c for p, c in zip(parent, local_position(entry))]
        if entry["gameObject"] == name:
            return entry, at
        found = find_object(entry.get("children", []), name, at)
        if found is not None:
            return found
    return None


def screen_point(objects, world, camera_name):
    """Where a world point shows through the scene's camera of that name, an
    orthographic one over the whole view, in main-view points."""
    found = find_object(objects, camera_name)
    camera = None if found is None else next(
        (c for c in found[0].get("components", []) if c.get("class") == "Camera"), None)
    if camera is None or not camera["fields"].get("orthographic"):
        fail("no orthographic camera %s in the scene" % camera_name)
    scale = (SCREEN_H / 2) / float(camera["fields"]["orthographic size"])
    eye = found[1]
    return (SCREEN_W / 2 + (world[0] - eye[0]) * scale, SCREEN_H / 2 - (world[1] - eye[1]) * scale)


def clip_end_position(objects, clip_name):
    """The last key of a legacy clip's position curve."""
    clip = next(o for o in objects if o.get("class") == "AnimationClip" and o.get("name") == clip_name)
    curve = clip["fields"]["m_PositionCurves"][0]["curve"]["m_Curve"]
    last = curve[-1]["value"]
    return [float(last[axis]) for axis in ("x", "y", "z")]


def menu_points(data):
    menu = scene_source(data, "MainMenu")
    play = find_object(menu, "PlayButton")
    if play is None:
        fail("the main menu has no PlayButton")
    select = scene_source(data, "StageSelect")
    marker = find_object(select, "Stage 11")
    panel = find_object(select, "Stage Panel")
    start = find_object(select, "StartButton")
    if marker is None or panel is None or start is None:
        fail("the level select lacks Stage 11's marker or the start panel's button")
    # The panel slides to where its opening clip ends; the button moves with it.
    shown = clip_end_position(select, "PanelOpen")
    start_at = [s - p + o for s, p, o in zip(start[1], panel[1], shown)]
    return (screen_point(menu, play[1], "GUICamera"), screen_point(select, marker[1], "Menu Camera"),
            screen_point(select, start_at, "Menu Camera"))


# ---- runs ----

def seeded_preferences(args):
    """The seeded preference folder, made once: every seeded run starts from
    a copy of it."""
    folder = os.path.join(args.work, "seeded", "library", "Preferences")
    if not os.path.isdir(folder):
        seed = subprocess.run([args.builder, "seed", folder], capture_output=True, text=True, timeout=120)
        if seed.returncode != 0:
            fail("velto-content seed failed (%d): %s%s" % (seed.returncode, seed.stdout, seed.stderr))
    return folder


def play(args, name, options, events, seeded):
    """One headless run in its own home; returns (status, output, preference file)."""
    home = os.path.join(args.work, name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches")
    prefs = os.path.join(home, "library", "Preferences", "preferences.json")
    if seeded:
        shutil.copytree(seeded_preferences(args), os.path.dirname(prefs))
    events_file = os.path.join(args.work, name + "_events.txt")
    with open(events_file, "w") as handle:
        handle.write(events)
    bundle = os.path.join(args.work, "bundle")
    run = subprocess.run([args.player, "-batchmode", "-bundle", bundle, "-fakeclock", "-seed", "7", "-events",
                          events_file] + options, cwd=bundle, env=environment, capture_output=True, text=True,
                         timeout=900)
    text = run.stdout + run.stderr
    for unwanted in ("Exception", "could not be instantiated", "couldn't be loaded", "no loading cover"):
        if unwanted in text:
            fail("the %s run logged \"%s\":\n%s" % (name, unwanted, text[-6000:]))
    return run.returncode, run.stdout, prefs


def report_lines(output):
    return [line for line in output.splitlines() if line.startswith("tovanix: ")]


def seeded_runs(args):
    with open(os.path.join(args.data, "run_events.txt"), encoding="utf-8") as handle:
        run_events = handle.read()
    status, output, _ = play(args, "first", ["-report", "-frames", "20000"], run_events, True)
    won = re.search(r"^tovanix: stage Stage_11 result won .* ticks (\d+) money \d+$", output, re.M)
    if status != 0 or won is None:
        fail("the first run did not win Stage_11 (status %d):\n%s" % (status, output[-4000:]))
    continue_point = continue_button(args.data)
    events = run_events + tap(int(won.group(1)) + CONTINUE_DELAY, continue_point)

    runs = []
    for name in ("return", "return again"):
        status, output, prefs = play(args, name, ["-report-return", "-trace", "-frames", "20000"], events, True)
        lines = report_lines(output)
        if status != 0 or len(lines) != 2:
            fail("the %s run ended with status %d and lines %r:\n%s" % (name, status, lines, output[-4000:]))
        runs.append((lines, output, prefs))
    lines, output, prefs = runs[0]
    loads = re.findall(r"^  scene loaded: (\S+) \((\w+)\)$", output, re.M)
    wanted = [("Title", "first"), ("Loader", "single"), ("MainMenu", "single"), ("Loader", "single"),
              ("StageSelect", "single"), ("Loader", "single"), ("BattleGUI", "single"), ("Stage_11", "additive"),
              ("Loader", "single"), ("StageSelect", "single")]
    if loads != wanted:
        fail("the scenes loaded were %r, wanted %r" % (loads, wanted))
    # The same battle as the first run's, to the tick: the tap comes after it.
    if lines[0] != won.group(0):
        fail("the return run's result line %r is not the first run's %r" % (lines[0], won.group(0)))
    select = re.match(r"^tovanix: scene StageSelect stages (.*?)( next (\S+))?$", lines[1])
    if select is None:
        fail("the level select's line is %r" % lines[1])
    states = dict(zip(*[iter(select.group(1).split())] * 2))
    if states.get("Stage_11") not in ("1", "4") or states.get("Stage_12") not in ("2", "5"):
        fail("the level select shows %r: Stage_11 should be completed and Stage_12 open or waiting" % states)
    # The automatic player stored the next stage, which the level select
    # takes and starts; the states shown are the stored ones.
    if select.group(3) != "Stage_12":
        fail("the level select goes on to %r, wanted Stage_12" % select.group(3))
    stored = {key: read_preference(prefs, key) for key in ("Stage_11_Status", "Stage_12_Status", "AutoNextStage",
                                                           "PendingScene")}
    if stored != {"Stage_11_Status": states["Stage_11"], "Stage_12_Status": states["Stage_12"],
                  "AutoNextStage": None, "PendingScene": "Stage_12"}:
        fail("after the return run the preferences hold %r for the line %r" % (stored, lines[1]))
    for got in runs[1:]:
        if got[0] != lines:
            fail("two runs with one seed printed %r and %r" % (lines, got[0]))
        with open(prefs, "rb") as first, open(got[2], "rb") as second:
            if first.read() != second.read():
                fail("two runs with one seed stored different preferences")

    # Without the tap the dialog waits: the level select is never reached.
    status, output, _ = play(args, "no continue", ["-report-return", "-frames", str(int(won.group(1)) + 600)],
                             run_events, True)
    lines = report_lines(output)
    if status != 4 or len(lines) != 2 or not lines[1].startswith("tovanix: level select not reached"):
        fail("without the continue tap the run ended with status %d and lines %r" % (status, lines))


def continue_button(data):
    """The end dialog's continue button through the battle GUI's camera."""
    battle = scene_source(data, "BattleGUI")
    found = find_object(battle, "ContinueButton")
    if found is None:
        fail("the battle GUI has no ContinueButton")
    return screen_point(battle, found[1], "GUI Camera")


def unseeded_runs(args):
    play_point, marker_point, start_point = menu_points(args.data)
    # Play once the menu shows; the marker once the level select's first-run
    # intro has ended (about tick 1030); the start button once the globe has
    # turned (0.6 s) and the panel has slid in (0.3 s).
    base = tap(UNSEEDED_PLAY_TICK, play_point) + tap(UNSEEDED_MARKER_TICK, marker_point)
    start = tap(UNSEEDED_START_TICK, start_point) + "".join(
        tap(tick, HINT_POINT) for tick in range(HINT_TAP_FIRST, HINT_TAP_LAST + 1, HINT_TAP_EVERY))
    status, output, prefs = play(args, "unseeded", ["-report", "-frames", "20000"], base + start, False)
    # Without the bot the stage runs until the monsters have taken every
    # life: only a level that began to play (Level::BeginPlay, once the
    # cover has revealed it) evaluates its end.
    lines = report_lines(output)
    if status != 3 or lines[-1:] == [] or not lines[-1].startswith("tovanix: stage Stage_11 result lost ") \
            or "Level: stage Stage_11 starts" not in output:
        fail("the unseeded taps did not play Stage_11 (status %d, lines %r):\n%s" % (status, lines, output[-4000:]))

    # A second tap on the marker while the globe still turns towards it is
    # not read: the same stage, line and stored preferences. The same tap
    # once the turn has ended clears the selection, and the start button
    # then starts nothing.
    turning = tap(UNSEEDED_MARKER_TICK + 6, marker_point)
    status, again, again_prefs = play(args, "unseeded turning", ["-report", "-frames", "20000"],
                                      base + turning + start, False)
    if status != 3 or report_lines(again) != lines:
        fail("a tap while the globe turned changed the run: %r, wanted %r" % (report_lines(again), lines))
    with open(prefs, "rb") as first, open(again_prefs, "rb") as second:
        if first.read() != second.read():
            fail("a tap while the globe turned changed the stored preferences")
    # The lost stage's continue leaves for the level select too; with no
    # stage stored for it, the map reveals itself and the line follows once
    # the reveal has ended: Stage_11 still open, Stage_12 shown locked.
    lost = re.search(r" ticks (\d+) ", lines[-1])
    status, back, _ = play(args, "unseeded return", ["-report-return", "-frames", "20000"],
                           base + start + tap(int(lost.group(1)) + CONTINUE_DELAY, continue_button(args.data)), False)
    revealed = "tovanix: scene StageSelect stages Stage_11 2 Stage_12 3 Stage_13 0 Stage_14 0 Stage_Endless 0 Stage_10 4 Stage_75 2 Stage_76 2 Stage_77 2"
    if status != 3 or report_lines(back) != lines + [revealed]:
        fail("the lost stage's continue ended with status %d and lines %r" % (status, report_lines(back)))

    turned = tap(UNSEEDED_MARKER_TICK + 50, marker_point)
    status, after, _ = play(args, "unseeded turned", ["-report", "-frames", "2000"], base + turned + start, False)
    if status != 4 or "Level: stage" in after:
        fail("a tap after the turn left the selection (status %d):\n%s" % (status, after[-4000:]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    made = subprocess.run([args.builder, "build", os.path.join(args.work, "bundle", "Data"), "--data", args.data],
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("velto-content build failed (%d): %s%s" % (made.returncode, made.stdout, made.stderr))
    seeded_runs(args)
    unseeded_runs(args)
    print("menu_path_run: seeded and unseeded runs through the menus passed")


if __name__ == "__main__":
    main()
