#!/usr/bin/env python3
"""Opens the progress backup panel with the game's program and uses it by
hand: the events press F9 over the title, type a player id and a cycle into
the panel's two input fields, switch its notice toggle on and press Upload.

The sample is built and seeded as for the capture tests, and the program
runs off screen ("-headless") on the fake clock with seed 7, taking one
capture after the taps. With "--build debug" (F9 opens the panel):
  - the upload's log line must hold what the panel stored before sending:
    the typed cycle as "ProgressCycle" and the switched-on toggle as
    "NoticeShown" "1", read back from the saved preferences, and the
    preference file (decoded by Tools/prefs_decode.py) must keep the same;
  - the status text shows the upload's answer (no service address is set in
    a test, so the answer is the runner's refusal);
  - the capture must match the reviewed picture <references>/tick_<tick>.png
    (VELTO_UPDATE_REFERENCES=1 writes it).
With "--build release" (whose player leaves the panel out) the same
events must open nothing: no upload line, and the capture's centre shows
the title, not the panel's dark face.

Exit status 0 when all of it holds.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Tools")
sys.path.insert(0, os.path.join(TOOLS, "capture"))
import capture_test  # noqa: E402

UPLOAD_LINE = re.compile(r"ProgressBackupPanel: uploading (\{[^\n]*\})")


def panel_face(rgb):
    # The panel's (26, 31, 46) face at 94 % over the title: nothing in the
    # title picture is that dark and blue.
    r, g, b = rgb
    return r < 50 and g < 55 and 30 < b < 75 and b > r


def saved_values(work, keys):
    """The scrambled preferences of the run's file under those keys, in plain
    form (the test runs with the game's default scramble settings)."""
    settings = os.path.join(work, "settings.json")
    with open(settings, "w", encoding="utf-8") as handle:
        handle.write("{}")
    command = [sys.executable, os.path.join(TOOLS, "prefs_decode.py"), "--settings", settings]
    for key in keys:
        command += ["--key", key]
    command.append(os.path.join(work, "home", "library", "Preferences", "preferences.json"))
    decoded = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if decoded.returncode != 0:
        return {"error": decoded.stderr.strip()}
    return json.loads(decoded.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builder", required=True, help="the velto-content program")
    parser.add_argument("--player", required=True, help="the game's program")
    parser.add_argument("--data", help="the content sources (the sample's Data folder by default)")
    parser.add_argument("--work", required=True, help="a scratch folder (replaced)")
    parser.add_argument("--events", required=True, help="the events file")
    parser.add_argument("--references", required=True, help="the folder of the reviewed picture")
    parser.add_argument("--tick", type=int, default=90, help="the tick of the capture")
    parser.add_argument("--cycle", default="7", help="the digits the events type into the cycle field")
    parser.add_argument("--build", choices=["debug", "release"], required=True,
                        help="the program's build: a debug build opens the panel, a release build does not")
    parser.add_argument("--forbid", action="append", default=[], help="a text the run must not log (repeatable)")
    parser.add_argument("--tolerance", type=int, default=8)
    parser.add_argument("--max-fraction", type=float, default=0.0002)
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    args.panel = args.build == "debug"
    args.stage = None
    args.frames = args.tick + 2
    # The sample runner passes the events file itself (args.events).
    args.player_options = ["-headless"]

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    capture = os.path.join(work, "capture_%d.png" % args.tick)
    failures = []
    try:
        text = capture_test.run_sample(args, work, [(args.tick, capture)])
        actual = capture_test.read_png(capture)
    except capture_test.PictureError as error:
        print("backup_panel_check: %s" % error, file=sys.stderr)
        return 1
    uploads = UPLOAD_LINE.findall(text)
    if not args.panel:
        width, height, rows = actual
        centre = rows[height // 2][3 * (width // 2):3 * (width // 2) + 3]
        if uploads:
            failures.append("a release build opened the panel and uploaded: %s" % uploads[0])
        if panel_face(tuple(centre)):
            failures.append("a release build shows the panel's face at the centre %s" % (tuple(centre),))
    else:
        # The log reaches both standard streams: one upload, however often it shows.
        if len(set(uploads)) != 1:
            failures.append("%d different upload lines, one wanted (the panel did not open, or missed the typing"
                            " or the press)" % len(set(uploads)))
        else:
            stored = json.loads(uploads[0])
            print("uploaded: %s" % uploads[0])
            # The field showed the stored cycle (0 on a fresh run) and the
            # typed digits came after it: the number saved ends with them.
            cycle = stored.get("ProgressCycle", "")
            if not (cycle.isdigit() and cycle.endswith(args.cycle)):
                failures.append("the stored cycle is %r, %r was typed" % (cycle, args.cycle))
            if stored.get("NoticeShown") != "1":
                failures.append("the stored notice flag is %r: the toggle's tap was lost" % stored.get("NoticeShown"))
            # What the upload read back is what the preference file keeps.
            kept = saved_values(work, ["ProgressCycle", "NoticeShown"])
            if kept != {"ProgressCycle": cycle, "NoticeShown": "1"}:
                failures.append("the preference file keeps %s, the upload sent cycle %r and notice '1'" % (kept, cycle))
        if "ProgressBackupPanel: upload answered " not in text:
            failures.append("the upload was not answered")
        reference_path = os.path.join(args.references, "tick_%d.png" % args.tick)
        if os.environ.get("VELTO_UPDATE_REFERENCES", "") not in ("", "0"):
            os.makedirs(args.references, exist_ok=True)
            capture_test.write_png(reference_path, *actual)
            print("tick %d: reference written to %s" % (args.tick, reference_path))
        elif not os.path.exists(reference_path):
            failures.append("no reference %s (VELTO_UPDATE_REFERENCES=1 writes it)" % reference_path)
        else:
            matches, summary, diff = capture_test.compare(actual, capture_test.read_png(reference_path),
                                                          args.tolerance, args.max_fraction)
            print("tick %d: %s" % (args.tick, summary))
            if not matches:
                folder = os.path.join(work, "tick_%d" % args.tick)
                os.makedirs(folder, exist_ok=True)
                shutil.copyfile(capture, os.path.join(folder, "actual.png"))
                if diff is not None:
                    capture_test.write_png(os.path.join(folder, "diff.png"), actual[0], actual[1], diff)
                failures.append("the capture does not match its reference: %s; see %s" % (summary, folder))
    if failures:
        print("backup_panel_check: " + "; ".join(failures) + "; the run is in " + work, file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
