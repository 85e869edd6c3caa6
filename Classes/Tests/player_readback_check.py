#!/usr/bin/env python3
"""Runs velto_player on a data folder of velto_make_data (the one-quad
variant unless --variant names another), or a player such as tovanix on the
data folder velto-content builds from the sources in --content (then --maker
is velto-content), and checks what reached the display:
the drawn object's colour at the centre of the picture (or at --at, a point
given as fractions of the picture's width and height, for an object that does
not cover the centre), the camera's clear colour at a corner, and the count of
presented frames the shell prints when it terminates.

  --mode window    in a window (the caller provides the X display, e.g.
                   xvfb-run): once the traced run has passed its 60th
                   player-loop pass, the window is read back from the X
                   server with xwd, then the player is asked to terminate
  --mode headless  off screen with the headless kit: an events line asks for
                   the engine's screenshot at tick 60 (--shot-tick), written
                   as a PNG into the Documents folder, and the run ends at
                   tick 150 (--frames); --events adds the lines of a file
                   (taps, keys) to the run's events, and --own-home keeps the
                   run's home, preferences and caches in the bundle folder,
                   so a scene that stores preferences starts from none

With --content, --screen-points W,H builds the sources with their player
settings' default screen size replaced by W x H ("none" drops it, so the
class default holds); --size WxH requires the picture (the window, or the
screenshot of a headless run) to be that many pixels; --expect TEXT requires
the run's output to hold the text.

The picture read is saved as a PNG at --save (for a person to look at).
Exit status 0 when every check passes.
"""
import argparse
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Tools", "capture"))
import png_pixels  # noqa: E402

SYNC_PASS = 60


def fail(message):
    print("player_readback_check: " + message, file=sys.stderr)
    sys.exit(1)


class PixelRow:
    """A row of a picture read, indexed by x to (r, g, b). The pixels stay
    bytes until asked for: most checks look at a few points of a large
    picture, and a tuple per pixel took longer than decoding it."""

    __slots__ = ("_rgb",)

    def __init__(self, rgb):
        self._rgb = rgb

    def __len__(self):
        return len(self._rgb) // 3

    def __getitem__(self, x):
        if isinstance(x, slice):
            return [self[i] for i in range(*x.indices(len(self)))]
        if x < 0:
            x += len(self)
        if not 0 <= x < len(self):
            raise IndexError("pixel %d of a row of %d" % (x, len(self)))
        rgb = self._rgb
        return rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]

    def __iter__(self):
        rgb = self._rgb
        return zip(rgb[0::3], rgb[1::3], rgb[2::3])


def read_png(path):
    """8-bit RGB or RGBA, non-interlaced: (width, height, rows of (r, g, b))."""
    try:
        width, height, channels, pixels = png_pixels.read(path)
    except png_pixels.PngError as error:
        fail(str(error))
    return width, height, [PixelRow(row) for row in png_pixels.rgb_rows(width, height, channels, pixels)]


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as file:
        file.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                   chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_xwd(data):
    """A ZPixmap window dump of 24 or 32 bits a pixel: (width, height, rows)."""
    fields = struct.unpack(">25I", data[:100])
    header_size, version, pixmap_format = fields[0], fields[1], fields[2]
    width, height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks, colors = fields[14:17], fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        fail("unsupported window dump (version %d, format %d, %d bits a pixel)" % (version, pixmap_format,
                                                                                  bits_per_pixel))
    pixels = data[header_size + colors * 12:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return ((value & mask) >> shift) * 255 // (mask >> shift)

    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        row = []
        for x in range(width):
            value = int.from_bytes(line[x * step:x * step + step], order)
            row.append(tuple(channel(value, mask) for mask in masks))
        rows.append(row)
    return width, height, rows


def window_geometry():
    info = subprocess.run(["xwininfo", "-name", "Velto"], capture_output=True, text=True)
    if info.returncode != 0:
        fail("no window named Velto: " + info.stderr.strip())
    values = {}
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        found = re.search(r"^\s*" + key + r":\s*(-?\d+)", info.stdout, re.MULTILINE)
        if not found:
            fail("xwininfo gave no " + key)
        values[key] = int(found.group(1))
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"], values["Height"])


def presented_frames(out):
    found = re.search(r"-> frames presented: (\d+)\n", out)
    if not found:
        fail("the run printed no count of presented frames")
    return int(found.group(1))


def run_window(args, bundle):
    command = [args.player, "-bundle", bundle, "-fakeclock", "-trace", "-frames", "1000000"]
    with tempfile.TemporaryFile(mode="w+") as errors:
        player = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=errors, text=True)
        out = []
        synced = False
        for line in player.stdout:
            out.append(line)
            found = re.match(r"PlayerLoop pass (\d+) at tick", line)
            if found and int(found.group(1)) >= SYNC_PASS:
                synced = True
                break
        if synced:
            # The scene does not change: every frame from now on is the same
            # picture, so the read needs no particular one of them.
            left, top, width, height = window_geometry()
            dump = subprocess.run(["xwd", "-root", "-silent"], capture_output=True)
            player.send_signal(signal.SIGTERM)
        rest, _ = player.communicate(timeout=120)
        out.append(rest)
        errors.seek(0)
        error_text = errors.read()
    text = "".join(out)
    if not synced:
        print(text + "\nstandard error:\n" + error_text)
        fail("the player ended before pass %d (status %s)" % (SYNC_PASS, player.returncode))
    print(text[-4000:] + "\nstandard error (end):\n" + error_text[-4000:])
    if player.returncode != 0:
        fail("exit status %d, wanted 0" % player.returncode)
    if dump.returncode != 0:
        fail("xwd failed: " + dump.stderr.decode(errors="replace"))
    screen_width, screen_height, screen = read_xwd(dump.stdout)
    if left < 0 or top < 0 or left + width > screen_width or top + height > screen_height:
        fail("the window (%d, %d, %d × %d) is not on the screen" % (left, top, width, height))
    rows = [row[left:left + width] for row in screen[top:top + height]]
    return width, height, rows, presented_frames(text), text + error_text


def run_headless(args, bundle):
    documents = bundle + "/Documents"
    os.makedirs(documents, exist_ok=True)
    events = bundle + "/capture_events.txt"
    with open(events, "w") as file:
        if args.events:
            with open(args.events) as extra:
                file.write(extra.read().rstrip("\n") + "\n")
        file.write("%d screenshot capture.png\n" % args.shot_tick)
    command = [args.player, "-headless", "-bundle", bundle, "-fakeclock", "-events", events, "-frames",
               str(args.frames)]
    environment = dict(os.environ, VELTO_DOCUMENTS_PATH=documents)
    if args.own_home:
        home = bundle + "/home"
        environment.update(HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                           XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                           VELTO_CACHES_PATH=home + "/caches")
        os.makedirs(home, exist_ok=True)
    run = subprocess.run(command, capture_output=True, text=True, env=environment, timeout=240)
    print(run.stdout[-4000:] + "\nstandard error (end):\n" + run.stderr[-4000:])
    if run.returncode != 0:
        fail("exit status %d, wanted 0" % run.returncode)
    picture = documents + "/capture.png"
    if not os.path.exists(picture):
        fail("the screenshot %s was not written" % picture)
    width, height, rows = read_png(picture)
    return width, height, rows, presented_frames(run.stdout), run.stdout + run.stderr


def colour(text):
    values = tuple(int(v) for v in text.split(","))
    if len(values) != 3:
        raise argparse.ArgumentTypeError("expected r,g,b")
    return values


def point(text):
    values = tuple(float(v) for v in text.split(","))
    if len(values) != 2 or not all(0.0 <= v < 1.0 for v in values):
        raise argparse.ArgumentTypeError("expected x,y fractions from 0 to below 1")
    return values


def size(text):
    found = re.fullmatch(r"(\d+)x(\d+)", text)
    if not found:
        raise argparse.ArgumentTypeError("expected <width>x<height>")
    return int(found.group(1)), int(found.group(2))


def screen_points(text):
    if text == "none":
        return None
    values = tuple(int(v) for v in text.split(","))
    if len(values) != 2:
        raise argparse.ArgumentTypeError("expected <width>,<height> or none")
    return values


def sources_with_screen_points(content, points, scratch):
    """A copy of the content sources at scratch whose player settings give
    the default screen size points (None: no size stored)."""
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(content, scratch)
    path = os.path.join(scratch, "globalgamemanagers.json")
    with open(path) as file:
        managers = json.load(file)
    for entry in managers["objects"]:
        if entry["class"] != "PlayerSettings":
            continue
        fields = entry.setdefault("fields", {})
        fields.pop("defaultScreenWidth", None)
        fields.pop("defaultScreenHeight", None)
        if points is not None:
            fields["defaultScreenWidth"], fields["defaultScreenHeight"] = points
        break
    else:
        fail("the sources at %s have no player settings" % content)
    with open(path, "w") as file:
        json.dump(managers, file, indent=1)
    return scratch


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--maker", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--mode", choices=("window", "headless"), required=True)
    parser.add_argument("--variant", default="quad")
    parser.add_argument("--content")
    parser.add_argument("--at", type=point, default=(0.5, 0.5))
    parser.add_argument("--centre", type=colour, required=True)
    parser.add_argument("--corner", type=colour, required=True)
    parser.add_argument("--tolerance", type=int, default=6)
    parser.add_argument("--min-presents", type=int, default=50)
    parser.add_argument("--save")
    parser.add_argument("--events")
    parser.add_argument("--shot-tick", type=int, default=SYNC_PASS)
    parser.add_argument("--frames", type=int, default=150)
    parser.add_argument("--own-home", action="store_true")
    parser.add_argument("--screen-points", type=screen_points, default=False)
    parser.add_argument("--size", type=size)
    parser.add_argument("--expect", action="append", default=[])
    args = parser.parse_args()
    if args.shot_tick >= args.frames:
        parser.error("--shot-tick must come before the run's last tick (--frames)")
    if args.screen_points is not False and not args.content:
        parser.error("--screen-points needs --content")

    subprocess.run(["rm", "-rf", args.bundle], check=True)
    content = args.content
    if args.screen_points is not False:
        content = sources_with_screen_points(content, args.screen_points, args.bundle + "_sources")
    if args.content:
        made = subprocess.run([args.maker, "build", args.bundle + "/Data", "--data", content])
    else:
        made = subprocess.run([args.maker, args.bundle, args.variant])
    if made.returncode != 0:
        fail("%s failed: %d" % (os.path.basename(args.maker), made.returncode))
    if args.mode == "window":
        width, height, rows, presents, output = run_window(args, args.bundle)
    else:
        width, height, rows, presents, output = run_headless(args, args.bundle)
    if args.save:
        write_png(args.save, width, height, rows)
    if args.size and (width, height) != args.size:
        fail("the picture is %d × %d pixels, wanted %d × %d" % (width, height, args.size[0], args.size[1]))
    for text in args.expect:
        if text not in output:
            fail("the run's output lacks %r" % text)
    if presents < args.min_presents:
        fail("%d frames reached the display, wanted at least %d" % (presents, args.min_presents))
    inside = (int(width * args.at[0]), int(height * args.at[1]))
    checks = [("object", inside, args.centre), ("corner", (2, 2), args.corner)]
    wrong = []
    for name, (x, y), wanted in checks:
        got = rows[y][x]
        if max(abs(a - b) for a, b in zip(got, wanted)) > args.tolerance:
            wrong.append("%s pixel (%d, %d) of %d × %d is %s, wanted %s" % (name, x, y, width, height, got, wanted))
    if wrong:
        fail("; ".join(wrong))
    print("%d × %d picture, %d frames presented: the object's colour at (%d, %d), clear colour at the corner" %
          (width, height, presents, inside[0], inside[1]))


if __name__ == "__main__":
    main()
