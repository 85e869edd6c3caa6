#!/usr/bin/env python3
"""Plays the sample's first stage headless with the game's program on the
fake clock with a fixed seed, as a person would (no bot), and uses its debug
window through the immediate-mode GUI: the window is laid out with the
default skin over the stage, a tap on its "Start bot" button opens the bot's
panel below the settings, and a tap on the "Retry limit" field opens the
on-screen keyboard, whose typed digit shows in the field.

  tick 50     the window shows its settings; below them the stage shows
  tick 60     a tap on "Start bot"
  tick 80     the bot's panel has opened where the stage showed
  tick 90     a tap on the "Retry limit" field, which holds "20"
  tick 100    "7" typed into the keyboard, tick 110 return (done)
  tick 150    the field shows "207", framed as the focused field

With --hardware-keys the player runs with "-hardwarekeys": the tap focuses
the field in place (no on-screen keyboard), and the host's keys edit it
through the GUI's key events:

  tick 100    the "7" key typed (its press, its text, its release)
  tick 105    the field shows "207"
  tick 110    backspace, tick 114 backspace again
  tick 150    the field shows "2", framed as the focused field (backspace
              reaches no on-screen keyboard, so only this path removes them)

Usage: debug_window_run.py --builder VELTO_CONTENT --player TOVANIX --data DATA --work WORK [--hardware-keys]
Exit status 0 when every check passes.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Classes", "Tests"))
from player_readback_check import read_png  # noqa: E402

# Main-view points (667 x 375, y down), as the window lays itself out with
# the default skin at the view's top left; boxes are (left, top, right,
# bottom).
START_BOT = (32, 40)
RETRY_FIELD = (94, 121)
# Where the bot's panel opens, below the settings rows.
PANEL = (150, 150)
# Right of the field's "20", where a third digit goes.
THIRD_DIGIT = (87, 119, 90, 123)
# Where the second digit goes, right of the first one.
SECOND_DIGIT = (83, 119, 85, 123)
# The first digit once the field holds one.
FIRST_DIGIT = (77, 119, 80, 123)
# Around the field's left frame.
FIELD_FRAME = (73, 117, 77, 126)
SHOTS = (50, 80, 150)
HARDWARE_KEY_SHOTS = (50, 80, 105, 150)


def fail(message):
    print("debug_window_run: " + message, file=sys.stderr)
    sys.exit(1)


def pixels(shot, box):
    """Every pixel of the box (main-view points, edges included)."""
    rows, scale = shot
    left, top, right, bottom = (int(v * scale) for v in box)
    return [rows[y][x] for y in range(top, bottom + 1) for x in range(left, right + 1)]


def is_window_fill(rgb):
    return max(rgb) <= 60


def is_stage(rgb):
    # The field's grass or the road: brighter than the window's fill.
    return max(rgb) >= 80


def has_text(shot, box):
    return any(min(rgb) >= 170 for rgb in pixels(shot, box))


def has_focus_frame(shot, box):
    # The focused field's frame is a light blue; the others are grey.
    return any(rgb[2] >= 200 and rgb[2] > rgb[0] + 40 for rgb in pixels(shot, box))


def show_debug_settings(data):
    """Turns on the debug window's settings panel in every level of the copy,
    with the window at the view's top left, where the positions above are."""
    def patch(node):
        found = 0
        if isinstance(node, dict):
            if node.get("script") == "tovanix.DebugWindow":
                fields = node.setdefault("fields", {})
                fields["showSettings"] = True
                fields["windowRect"] = {"x": 0, "y": 0, "width": 0, "height": 100}
                found += 1
            for value in node.values():
                found += patch(value)
        elif isinstance(node, list):
            for value in node:
                found += patch(value)
        return found

    found = 0
    for name in sorted(os.listdir(data)):
        if not (name.startswith("level") and name.endswith(".json")):
            continue
        path = os.path.join(data, name)
        with open(path) as handle:
            level = json.load(handle)
        count = patch(level)
        if count:
            with open(path, "w") as handle:
                json.dump(level, handle)
            found += count
    if found == 0:
        fail("no debug window in the sample's levels")


def play(args):
    work = args.work
    bundle = os.path.join(work, "bundle")
    # The sample keeps the window's settings hidden for a person's play; this
    # run looks at them, so its copy of the sources shows them.
    data = os.path.join(work, "sources")
    shutil.copytree(args.data, data)
    show_debug_settings(data)
    made = subprocess.run([args.builder, "build", os.path.join(bundle, "Data"), "--data", data],
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("velto-content build failed (%d): %s%s" % (made.returncode, made.stdout, made.stderr))
    home = os.path.join(work, "home")
    documents = os.path.join(bundle, "Documents")
    os.makedirs(home)
    os.makedirs(documents)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches", VELTO_DOCUMENTS_PATH=documents)
    seeded = subprocess.run([args.builder, "seed", os.path.join(home, "library", "Preferences"), "--data", data,
                             "--play"], capture_output=True, text=True, env=environment, timeout=120)
    if seeded.returncode != 0:
        fail("velto-content seed failed (%d): %s%s" % (seeded.returncode, seeded.stdout, seeded.stderr))
    shot_ticks = HARDWARE_KEY_SHOTS if args.hardware_keys else SHOTS
    events = "".join("%d screenshot shot%d.png\n" % (tick, tick) for tick in shot_ticks)
    events += "60 touch 0 down %d %d\n63 touch 0 up %d %d\n" % (START_BOT * 2)
    events += "90 touch 0 down %d %d\n93 touch 0 up %d %d\n" % (RETRY_FIELD * 2)
    if args.hardware_keys:
        events += "100 key 7 down\n100 text 7\n101 key 7 up\n"
        events += "110 key backspace down\n111 key backspace up\n114 key backspace down\n115 key backspace up\n"
    else:
        events += "100 text 7\n110 key return down\n112 key return up\n"
    events_file = os.path.join(work, "events.txt")
    with open(events_file, "w") as handle:
        handle.write(events)
    command = [args.player, "-headless", "-bundle", bundle, "-stage", "Stage_11", "-fakeclock", "-seed", "7",
               "-frames", str(shot_ticks[-1] + 10), "-events", events_file]
    if args.hardware_keys:
        command.append("-hardwarekeys")
    run = subprocess.run(command, cwd=bundle, env=environment, capture_output=True, text=True, timeout=600)
    text = run.stdout + run.stderr
    if run.returncode != 0:
        fail("the run ended with status %d:\n%s" % (run.returncode, text[-6000:]))
    for unwanted in ("Exception", "could not be instantiated", "couldn't be loaded", "could not be loaded"):
        if unwanted in text:
            fail("the run logged \"%s\":\n%s" % (unwanted, text[-6000:]))
    shots = {}
    for tick in shot_ticks:
        path = os.path.join(documents, "shot%d.png" % tick)
        if not os.path.exists(path):
            fail("the screenshot of tick %d was not written" % tick)
        width, _, rows = read_png(path)
        shots[tick] = (rows, width / 667.0)
    return shots


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--hardware-keys", action="store_true")
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    shots = play(args)
    checks = [
        (50, PANEL, is_stage, "the stage below the window before the bot's panel opens"),
        (80, PANEL, is_window_fill, "the bot's panel after the tap on Start bot"),
    ]
    for tick, point, test, what in checks:
        rgb = pixels(shots[tick], point + point)[0]
        if not test(rgb):
            fail("tick %d at %s: %s, read %s" % (tick, point, what, rgb))
    if has_text(shots[80], THIRD_DIGIT):
        fail("tick 80: the retry field shows more than its \"20\"")
    last = shots[150]
    if args.hardware_keys:
        if not has_text(shots[105], THIRD_DIGIT):
            fail("tick 105: the digit typed on the hardware keys does not show")
        if has_text(last, THIRD_DIGIT) or has_text(last, SECOND_DIGIT) or not has_text(last, FIRST_DIGIT):
            fail("tick 150: the two backspaces did not leave the field holding \"2\"")
    elif not has_text(last, THIRD_DIGIT):
        fail("tick 150: the digit typed into the retry field does not show")
    if has_focus_frame(shots[80], FIELD_FRAME) or not has_focus_frame(last, FIELD_FRAME):
        fail("the retry field is not framed as focused after its tap, and only then")
    if args.hardware_keys:
        print("debug_window_run: the window, the bot's panel and the hardware keys' edits show")
    else:
        print("debug_window_run: the window, the bot's panel and the typed digit show")


if __name__ == "__main__":
    main()
