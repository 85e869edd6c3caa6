#!/usr/bin/env python3
"""Plays the sample's title with the game's program in batch mode, where
nothing is drawn, and follows the work queued on cameras and on the culling
scene through the player's "-trace" lines.

The trace queues one callback on every camera before each pass and one on
the culling scene after it. In batch mode every pass that has a camera must
run its camera's work inside the pass (the cameras' step for queued work),
and every pass after the first must run the culling scene's work after its
frame; the last pass's culling-scene work runs when play ends. Work that
waited for the cameras to go, or never ran, fails the check.

Exit status 0 when it holds.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

PASS = re.compile(r"^PlayerLoop pass (\d+) at tick (\d+)$")
CAMERA = re.compile(r"^  queued work ran: camera (.+)$")
CULLING = "  queued work ran: culling scene"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--builder", required=True, help="the velto-content program")
    parser.add_argument("--player", required=True, help="the game's program")
    parser.add_argument("--work", required=True, help="a scratch folder (replaced)")
    parser.add_argument("--frames", type=int, default=30)
    parser.add_argument("--camera", default="Title Camera", help="the title's camera")
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    bundle = os.path.join(work, "bundle")
    os.makedirs(home)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches", VELTO_DOCUMENTS_PATH=home + "/documents")
    built = subprocess.run([args.builder, "build", bundle + "/Data"], capture_output=True, text=True,
                           env=environment, timeout=600)
    if built.returncode != 0:
        print("queued_render_work_check: the build failed:\n%s%s" % (built.stdout, built.stderr), file=sys.stderr)
        return 1
    played = subprocess.run([args.player, "-batchmode", "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames",
                             str(args.frames), "-trace"], cwd=bundle, capture_output=True, text=True,
                            env=environment, timeout=600)
    if played.returncode != 0:
        print("queued_render_work_check: the run ended with status %d:\n%s" % (played.returncode,
                                                                              played.stderr[-4000:]), file=sys.stderr)
        return 1

    # Each pass's lines, and what comes after the last one.
    passes = []
    after = None
    for line in played.stdout.splitlines():
        if PASS.match(line):
            passes.append([])
        elif line.startswith("-> applicationWillTerminate"):
            after = []
        if after is not None:
            after.append(line)
        elif passes:
            passes[-1].append(line)
    failures = []
    if len(passes) < 5 or after is None:
        failures.append("%d passes and %s end of play in the trace" % (len(passes), "an" if after else "no"))
    camera_seen = False
    for number, lines in enumerate(passes, start=1):
        cameras = [CAMERA.match(line).group(1) for line in lines if CAMERA.match(line)]
        cullings = lines.count(CULLING)
        camera_seen = camera_seen or bool(cameras)
        if camera_seen and cameras != [args.camera]:
            failures.append("pass %d ran the camera work of %s, not once that of %s" % (number, cameras, args.camera))
        if number > 1 and cullings != 1:
            failures.append("pass %d ran the culling scene's work %d times, not once after its frame"
                            % (number, cullings))
    if not camera_seen:
        failures.append("no pass ran the work queued on %s" % args.camera)
    if after is not None:
        if after.count(CULLING) != 1:
            failures.append("the end of play ran the culling scene's work %d times, not once" % after.count(CULLING))
        left = [line for line in after if CAMERA.match(line)]
        if left:
            failures.append("camera work waited for the end of play: %s" % left)
    if failures:
        print("queued_render_work_check: " + "; ".join(failures[:8]) + "\n" + played.stdout[-3000:],
              file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
