#!/usr/bin/env python3
"""Plays the sample with the game's program and compares what it showed with
reviewed pictures.

The sample is built from Data/ with velto-content into a scratch folder, its
preferences are seeded, and the program runs in a window (the caller provides
the display, e.g. xvfb-run) on the fake clock with seed 7, taking a capture
("-capture <tick>:<file>") at each tick asked for. Each capture is compared
with <references>/tick_<tick>.png: a pixel differs when one of its channels
is further than the tolerance from the reference's, and the pictures match
when both have the same size and at most the given fraction of pixels differ
(Mesa's software renderer may round an edge differently). On a mismatch
<work>/tick_<tick>/actual.png (the capture) and diff.png (differing pixels
in red over a faded reference) are written.

With VELTO_UPDATE_REFERENCES=1 in the environment the captures replace the
references instead (after a person has looked at them), and the run passes.

Exit status 0 when every capture matches (or was stored as a reference).
"""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_pixels  # noqa: E402

PNG_SIGNATURE = png_pixels.SIGNATURE
PictureError = png_pixels.PngError


def read_png(path):
    """8-bit RGB or RGBA, non-interlaced: (width, height, rows of RGB bytes)."""
    width, height, channels, pixels = png_pixels.read(path)
    return width, height, png_pixels.rgb_rows(width, height, channels, pixels)


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + row for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    temporary = path + ".tmp"
    with open(temporary, "wb") as file:
        file.write(PNG_SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                   chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.replace(temporary, path)


def compare(actual, reference, tolerance, max_fraction):
    """(matches, text, diff rows or None) for two (width, height, rows)."""
    width, height, rows = actual
    ref_width, ref_height, ref_rows = reference
    if (width, height) != (ref_width, ref_height):
        return False, "the capture is %d x %d, the reference %d x %d" % (width, height, ref_width,
                                                                         ref_height), None
    differing, largest, diff = 0, 0, []
    for row, ref_row in zip(rows, ref_rows):
        if row == ref_row:
            diff.append(bytes(c // 3 for c in ref_row))
            continue
        line = bytearray(len(row))
        for x in range(0, len(row), 3):
            delta = max(abs(row[x] - ref_row[x]), abs(row[x + 1] - ref_row[x + 1]), abs(row[x + 2] - ref_row[x + 2]))
            largest = max(largest, delta)
            if delta > tolerance:
                differing += 1
                line[x] = 255
            else:
                line[x:x + 3] = bytes(c // 3 for c in ref_row[x:x + 3])
        diff.append(bytes(line))
    allowed = int(max_fraction * width * height)
    text = "%d of %d pixels differ by more than %d (at most %d may), the largest channel difference is %d" % (
        differing, width * height, tolerance, allowed, largest)
    return differing <= allowed, text, diff


def stages_of(folder):
    """The stages a content folder's content.json lists."""
    with open(os.path.join(folder, "content.json"), encoding="utf-8") as source:
        return json.load(source).get("stages", [])


def sample_run_parser(description):
    """An option parser with the options every run of the sample takes: the
    content builder, the game, the content sources and the work folder."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--builder", required=True, help="the velto-content program")
    parser.add_argument("--player", required=True, help="the game's program")
    parser.add_argument("--data", help="the content sources (the sample's Data folder by default)")
    parser.add_argument("--work", required=True, help="a scratch folder (replaced)")
    return parser


def tick_run_parser(description, first_tick, last_tick, every):
    """sample_run_parser with the range of ticks to capture (--first-tick,
    --last-tick, --every) and these defaults; parse_tick_run finishes it."""
    parser = sample_run_parser(description)
    parser.add_argument("--first-tick", type=int, default=first_tick)
    parser.add_argument("--last-tick", type=int, default=last_tick)
    parser.add_argument("--every", type=int, default=every)
    return parser


def parse_tick_run(parser):
    """The options of a tick_run_parser, with --forbid and --timeout added:
    parsed, a range of ticks from 1 checked."""
    parser.add_argument("--forbid", action="append", default=[], help="a text the run must not log (repeatable)")
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    if not 1 <= args.first_tick <= args.last_tick or args.every < 1:
        parser.error("--first-tick, --last-tick and --every: a range of ticks from 1")
    return args


def hand_run_arguments(description, events):
    """The options of a check that plays the sample by hand (headless, the
    person's moves from an events file): parsed, with args.play and the
    off-screen player set."""
    parser = sample_run_parser(description)
    parser.add_argument("--events", required=True, help="the hand's moves (%s)" % events)
    parser.add_argument("--forbid", action="append", default=[], help="a text the run must not log (repeatable)")
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    args.play = True
    args.player_options = ["-headless"]
    return args


def tick_captures(work, first, last, every):
    """A fresh work folder and the captures of every tick from first to last
    in steps of every, as (tick, path) pairs for run_sample."""
    work = os.path.abspath(work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return work, [(tick, os.path.join(work, "capture_%d.png" % tick)) for tick in range(first, last + 1, every)]


def report_failures(name, failures, work):
    """Exit status 1 with the failures and where the captures are, or 0
    with the work folder removed."""
    if failures:
        print("%s: %s; the captures are in %s" % (name, "; ".join(failures), work), file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


def run_sample(args, work, captures):
    """Builds and seeds the sample, plays it; the program's output."""
    home = os.path.join(work, "home")
    bundle = os.path.join(work, "bundle")
    os.makedirs(home)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches", VELTO_DOCUMENTS_PATH=home + "/documents")
    sources = ["--data", args.data] if args.data else []
    steps = [[args.builder, "build", bundle + "/Data"] + sources]
    # Sources without stages (a scene for the engine's player) have no game
    # preferences to seed.
    if not args.data or stages_of(args.data):
        steps.append([args.builder, "seed", home + "/library/Preferences"] + sources +
                     (["--play"] if getattr(args, "play", False) else []) +
                     (["--learnt"] if getattr(args, "learnt", False) else []))
    for step in steps:
        done = subprocess.run(step, capture_output=True, text=True, env=environment, timeout=600)
        if done.returncode != 0:
            raise PictureError("%s failed (%d):\n%s%s" % (" ".join(step), done.returncode, done.stdout, done.stderr))
    command = [args.player, "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames", str(args.frames)]
    command += getattr(args, "player_options", [])
    if args.stage:
        command += ["-stage", args.stage]
    if getattr(args, "events", None):
        command += ["-events", os.path.abspath(args.events)]
    for tick, path in captures:
        command += ["-capture", "%d:%s" % (tick, path)]
    played = subprocess.run(command, cwd=bundle, capture_output=True, text=True, env=environment,
                            timeout=args.timeout)
    text = played.stdout + played.stderr
    if played.returncode != 0:
        raise PictureError("the run ended with status %d:\n%s" % (played.returncode, text[-6000:]))
    for unwanted in args.forbid:
        if unwanted in text:
            raise PictureError("the run logged \"%s\":\n%s" % (unwanted, text[-6000:]))
    for wanted in getattr(args, "expect", []):
        if wanted not in text:
            raise PictureError("the run did not log \"%s\":\n%s" % (wanted, text[-6000:]))
    return text


def main():
    parser = sample_run_parser(__doc__.split("\n\n")[0])
    parser.add_argument("--references", required=True, help="the folder of the reviewed pictures")
    parser.add_argument("--ticks", required=True, help="the ticks to capture, comma-separated")
    parser.add_argument("--stage", help="the stage the run starts at (\"-stage\"; the build's first scene by default)")
    parser.add_argument("--events", help="scripted touches and keys the run plays (\"-events\")")
    parser.add_argument("--play", action="store_true",
                        help="seed a person's run (\"velto-content seed --play\": no bot plays)")
    parser.add_argument("--learnt", action="store_true",
                        help="seed the stage as completed before (\"velto-content seed --learnt\": a returning "
                             "player's run, without the first play's lessons)")
    parser.add_argument("--frames", type=int, help="the run's frame limit (two past the last tick by default)")
    parser.add_argument("--tolerance", type=int, default=8, help="per-channel difference a pixel may have")
    parser.add_argument("--max-fraction", type=float, default=0.0002, help="fraction of pixels that may differ")
    parser.add_argument("--forbid", action="append", default=[], help="a text the run must not log (repeatable)")
    parser.add_argument("--expect", action="append", default=[], help="a text the run must log (repeatable)")
    parser.add_argument("--player-option", dest="player_options", action="append", default=[],
                        help="an option passed on to the player (repeatable; --player-option=-headless)")
    parser.add_argument("--timeout", type=int, default=900)
    args = parser.parse_args()
    try:
        ticks = sorted({int(t) for t in args.ticks.split(",")})
    except ValueError:
        parser.error("--ticks: comma-separated tick numbers")
    if not ticks or ticks[0] < 1:
        parser.error("--ticks: ticks from 1")
    if args.frames is None:
        args.frames = ticks[-1] + 2
    update = os.environ.get("VELTO_UPDATE_REFERENCES", "") not in ("", "0")

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    captures = [(tick, os.path.join(work, "capture_%d.png" % tick)) for tick in ticks]
    try:
        run_sample(args, work, captures)
        failures = []
        for tick, path in captures:
            reference_path = os.path.join(args.references, "tick_%d.png" % tick)
            actual = read_png(path)
            if update:
                os.makedirs(args.references, exist_ok=True)
                write_png(reference_path, *actual)
                print("tick %d: reference written to %s" % (tick, reference_path))
                continue
            if not os.path.exists(reference_path):
                failures.append("tick %d: no reference %s (VELTO_UPDATE_REFERENCES=1 writes it)" %
                                (tick, reference_path))
                continue
            matches, text, diff = compare(actual, read_png(reference_path), args.tolerance, args.max_fraction)
            print("tick %d: %s" % (tick, text))
            if matches:
                continue
            folder = os.path.join(work, "tick_%d" % tick)
            os.makedirs(folder, exist_ok=True)
            shutil.copyfile(path, os.path.join(folder, "actual.png"))
            if diff is not None:
                write_png(os.path.join(folder, "diff.png"), actual[0], actual[1], diff)
            failures.append("tick %d: %s; see %s/actual.png and diff.png" % (tick, text, folder))
    except PictureError as error:
        print("capture_test: %s" % error, file=sys.stderr)
        return 1
    if failures:
        print("capture_test: the captures do not match their references:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
