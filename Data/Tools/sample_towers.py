"""The sample's towers and their shots: every tower kind of the game with the
shot it fires, the build bar's buttons (each showing its tower's picture over
its price), the pictures themselves (drawn here, shapes with outline and
shading), and which kinds each stage offers.

make_sample.py calls in here where towers enter the shared assets, a stage's
level, the battle GUI and the texts; everything else stays there."""

import math
import os
import struct
import sys
import zlib


def _ms():
    # The sample builder, run as a program or imported by a test.
    return sys.modules.get("make_sample") or sys.modules["__main__"]


# ---------------------------------------------------------------- the kinds

# Each kind: prefab name, script, monster type it hits (0 ground, 1 air, 2
# both), build and upgrade costs, one weapon per level (fire interval, range
# diameter, damage), the shot prefab, the colour of its picture and bar
# button, its names (English, German), and further fields of the script or
# the weapons.
KINDS = [
    dict(name="TowerBasic", script="TowerBasic", type=0, costs=[100, 80, 120, 160],
         weapons=[(0.5, 7, 30), (0.7, 7.5, 14), (0.6, 8, 18), (0.5, 8.5, 24)], shot="Shot",
         rgb=(70, 130, 230), names=("Basic tower", "Grundturm"), look="basic"),
    # A cannon: its shell flies to where the monster stood and bursts.
    dict(name="TowerHeavy", script="TowerBasic", type=0, costs=[150, 100, 140, 180],
         weapons=[(1.5, 6.5, 25), (1.4, 7, 32), (1.3, 7.5, 40), (1.2, 8, 50)], shot="Shot Shell",
         params=(16.0, 2.4, 0.25), rgb=(200, 60, 60), names=("Cannon tower", "Kanonenturm"), look="heavy"),
    # Only air towers reach the flyers; theirs is a line of sparks.
    dict(name="TowerAir", script="TowerBasic", type=1, costs=[120, 80, 120, 160],
         weapons=[(0.5, 8, 30), (0.6, 8.5, 16), (0.5, 9, 20), (0.45, 9.5, 26)], shot="Shot Dots",
         rgb=(110, 225, 225), names=("Air tower", "Luftturm"), look="air"),
    # The frost tower: a ground ray that stuns and slows what crosses it,
    # aimed where the monster stood when the attack began.
    dict(name="TowerFrost", script="TowerRedSlow", type=0, costs=[130, 90, 120, 150],
         weapons=[(1.6, 7, 10), (1.5, 7.5, 14), (1.4, 8, 18), (1.3, 8.5, 22)], shot="Shot Frost Ray",
         params=(1.0, 1.0, 0.6), slow=(45, 1.5), rgb=(235, 80, 120), names=("Frost tower", "Frostturm"), look="frost"),
    # The mortar: a lobbed shell that always bursts where it lands.
    dict(name="TowerMortar", script="TowerAimedShot", type=0, costs=[160, 110, 140, 180],
         weapons=[(2.0, 9, 30), (1.9, 9.5, 38), (1.8, 10, 46), (1.7, 10.5, 56)], shot="Shot Lob",
         params=(0.7, 3.0, 0.3), rgb=(150, 140, 70), names=("Mortar", "Mörser"), look="mortar"),
    # The bank pays a share of the money after every cleared wave (its
    # weapon's damage is the share); only one may stand.
    dict(name="TowerBank", script="TowerGeneral", type=0, costs=[150, 100, 150, 200],
         weapons=[(1.0, 3, 0.05), (1.0, 3, 0.07), (1.0, 3, 0.09), (1.0, 3, 0.12)], shot=None,
         rgb=(235, 190, 50), names=("Bank", "Bank"), look="bank"),
    # The booster shoots nothing; the towers in its reach reload faster and
    # hit harder (its weapon's values are the factors).
    dict(name="TowerBooster", script="TowerBooster", type=2, costs=[140, 100, 140, 180],
         weapons=[(0.85, 8, 1.2), (0.8, 8.5, 1.25), (0.75, 9, 1.3), (0.7, 9.5, 1.4)], shot=None,
         rgb=(90, 200, 80), names=("Booster", "Verstärker"), look="booster"),
    # The volley tower: a burst of orbs, each at a different monster.
    dict(name="TowerVolley", script="TowerShootAll", type=2, costs=[170, 110, 150, 190],
         weapons=[(1.6, 7.5, 18), (1.5, 8, 20), (1.4, 8.5, 22), (1.3, 9, 24)], shot="Shot Orbs",
         rgb=(240, 140, 40), names=("Volley tower", "Salventurm"), look="volley",
         fields={"shotsPerLevel": [2, 3, 3, 5], "shotInterval": 0.12}),
    # Link towers fire along the line between two of them at the ground
    # monsters standing on it.
    dict(name="TowerLink", script="TowerLinkBeam", type=0, costs=[120, 90, 120, 160],
         weapons=[(1.2, 14, 30), (1.1, 15, 38), (1.0, 16, 46), (0.9, 17, 56)], shot="Shot Link Beam",
         params=(1.0, 1.0, 0.45), rgb=(160, 90, 230), names=("Link tower", "Verbundturm"), look="link",
         fields={"linkOffset": {"x": 0, "y": 0, "z": 0}}),
    # The sniper: a long reach and a slow, heavy tracer.
    dict(name="TowerSniper", script="TowerBasic", type=2, costs=[170, 110, 150, 200],
         weapons=[(2.2, 12, 70), (2.1, 13, 90), (2.0, 14, 110), (1.9, 15, 140)], shot="Shot Sniper",
         params=(14.0, 1.0, 1.0), rgb=(200, 205, 215), names=("Sniper tower", "Scharfschützenturm"), look="sniper"),
    # Two rays from mirrored prongs: the whole damage lands at once.
    dict(name="TowerRay", script="TowerBasic", type=2, costs=[140, 90, 130, 170],
         weapons=[(1.0, 7, 26), (0.95, 7.5, 32), (0.9, 8, 38), (0.85, 8.5, 46)], shot="Shot Ray Pair",
         params=(1.0, 1.0, 0.4), rgb=(40, 190, 170), names=("Ray tower", "Strahlenturm"), look="ray"),
    # A lightning arc between the tower and its target, which it stuns.
    dict(name="TowerSpark", script="TowerBasic", type=2, costs=[150, 100, 140, 180],
         weapons=[(1.1, 7, 24), (1.0, 7.5, 30), (0.95, 8, 36), (0.9, 8.5, 44)], shot="Shot Spark",
         rgb=(250, 225, 60), names=("Spark tower", "Funkenturm"), look="spark"),
    # The laser: one long line that burns everything on it.
    dict(name="TowerLaser", script="TowerBasic", type=0, costs=[160, 110, 150, 190],
         weapons=[(1.4, 8, 14), (1.3, 8.5, 18), (1.2, 9, 22), (1.1, 9.5, 27)], shot="Shot Laser",
         params=(1.0, 1.0, 0.6), rgb=(240, 60, 200), names=("Laser tower", "Laserturm"), look="laser"),
]
KIND_BY_NAME = {k["name"]: k for k in KINDS}

# The kinds each stage's build bar offers, in bar order. The first stage
# keeps to three; later stages bring the others in, so that every kind is
# offered from some stage on. A stage this table does not know (a stage
# added later) offers the shooting kinds the late stages use.
STAGE_OFFERS = {
    "Stage_11": ["TowerBasic", "TowerHeavy", "TowerAir"],
    "Stage_12": ["TowerBasic", "TowerBank", "TowerSniper", "TowerFrost", "TowerMortar", "TowerHeavy", "TowerAir"],
    "Stage_13": ["TowerRay", "TowerSpark", "TowerLaser", "TowerLink", "TowerBooster", "TowerVolley", "TowerBasic",
                 "TowerHeavy", "TowerAir"],
}
DEFAULT_OFFER = ["TowerBasic", "TowerHeavy", "TowerAir", "TowerMortar", "TowerBooster", "TowerVolley", "TowerSniper",
                 "TowerLaser"]


# The research lab of a stage: where it stands and the kinds it researches
# (price, seconds). Its kinds are offered in the build bar only from a later
# stage on, so a person who researches them plays them early.
RESEARCH = {
    "Stage_12": dict(at=(-14, 5), items=[("TowerRay", 100, 5.0), ("TowerSpark", 120, 6.0), ("TowerLaser", 140, 8.0)]),
}

# The lucky build spots of a stage, by index: a tower put on one sets off a
# burst of gold and a chime.
LUCKY_SPOTS = {"Stage_12": [4], "Stage_13": [6]}
# The discovery number the lucky burst counts as, the first time.
LUCKY_DISCOVERY = 21
LUCKY_SOUND = 38


def stage_offer(stage_key):
    return STAGE_OFFERS.get(stage_key, DEFAULT_OFFER)


def level_tower_prefabs(stage_key):
    ms = _ms()
    return [ms.ref(name) for name in stage_offer(stage_key)]


def texts():
    # The names the tower menu and the tips show, by prefab name.
    return [(k["name"], k["names"][0], k["names"][1]) for k in KINDS]


# ---------------------------------------------------------------- pictures

def _write_png(path, width, height, rows):
    def chunk(kind, body):
        data = kind + body
        return struct.pack(">I", len(body)) + data + struct.pack(">I", zlib.crc32(data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """A small RGBA picture drawn with shapes: each shape is a coverage test in
    the unit square (x right, y down, 0..1) sampled 3 x 3 per pixel, filled
    with a colour that a light from the upper left shades."""

    def __init__(self, size):
        self.size = size
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(size)] for _ in range(size)]

    def shape(self, inside, rgb, shade=0.35, outline=None, width=0.035, alpha=1.0, bounds=(0, 0, 1, 1)):
        n = self.size
        x0, y0, x1, y1 = bounds
        lo_x, hi_x = max(0, int(x0 * n) - 1), min(n, int(x1 * n) + 2)
        lo_y, hi_y = max(0, int(y0 * n) - 1), min(n, int(y1 * n) + 2)
        offsets = [(i + 0.5) / 3.0 for i in range(3)]
        for py in range(lo_y, hi_y):
            for px in range(lo_x, hi_x):
                cover = edge = 0
                for oy in offsets:
                    for ox in offsets:
                        x, y = (px + ox) / n, (py + oy) / n
                        if inside(x, y):
                            cover += 1
                            if outline is not None and not (inside(x - width, y) and inside(x + width, y) and
                                                            inside(x, y - width) and inside(x, y + width)):
                                edge += 1
                if cover == 0:
                    continue
                x, y = (px + 0.5) / n, (py + 0.5) / n
                # Lighter towards the upper left, darker towards the lower right.
                light = 1.0 + shade * (0.5 - (x + y) / 2.0) * 2.0
                colour = [min(255.0, c * light) for c in rgb]
                if edge:
                    k = edge / cover
                    colour = [c * (1 - k) + o * k for c, o in zip(colour, outline)]
                a = alpha * cover / 9.0
                r, g, b, old = self.px[py][px]
                out = a + old * (1 - a)
                if out <= 0:
                    continue
                self.px[py][px] = tuple((colour[i] * a + (r, g, b)[i] * old * (1 - a)) / out for i in range(3)) + (out,)

    def save(self, path):
        rows = [[(int(r), int(g), int(b), int(a * 255)) for r, g, b, a in row] for row in self.px]
        _write_png(path, self.size, self.size, rows)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def regular(cx, cy, r, sides, turn=0.0):
    return polygon([(cx + r * math.cos(turn + 2 * math.pi * i / sides), cy + r * math.sin(turn + 2 * math.pi * i / sides))
                    for i in range(sides)])


def bar(x0, y0, x1, y1, half):
    # A thick line from (x0, y0) to (x1, y1).
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    def inside(x, y):
        t = (x - x0) * ux + (y - y0) * uy
        d = abs(-(x - x0) * uy + (y - y0) * ux)
        return 0 <= t <= length and d <= half
    return inside


DARK = (25, 25, 35)


def darker(rgb, k=0.55):
    return tuple(c * k for c in rgb)


def lighter(rgb, k=0.45):
    return tuple(c + (255 - c) * k for c in rgb)


def draw_tower(path, kind, size=64):
    c = Canvas(size)
    paint_tower(c, kind)
    c.save(path)


def paint_tower(c, kind):
    """The tower from above, as the battle camera sees it: a stone plate, and
    on it the kind's own turret (its barrels point up the screen)."""
    rgb = kind["rgb"]
    look = kind["look"]
    # The plate: an octagon of grey stone.
    c.shape(regular(0.5, 0.53, 0.45, 8, math.pi / 8), (120, 115, 105), outline=DARK, width=0.04)
    c.shape(regular(0.5, 0.53, 0.36, 8, math.pi / 8), (150, 145, 132), shade=0.2)
    if look == "basic":
        c.shape(bar(0.5, 0.5, 0.5, 0.08, 0.06), darker(rgb), outline=DARK, bounds=(0.3, 0, 0.7, 0.6))
        c.shape(circle(0.5, 0.55, 0.22), rgb, outline=DARK)
        c.shape(circle(0.45, 0.5, 0.07), lighter(rgb), shade=0)
    elif look == "heavy":
        c.shape(bar(0.5, 0.5, 0.5, 0.05, 0.11), darker(rgb, 0.4), outline=DARK, bounds=(0.3, 0, 0.7, 0.6))
        c.shape(circle(0.5, 0.07, 0.06), DARK, shade=0)
        c.shape(rect(0.24, 0.36, 0.76, 0.8), rgb, outline=DARK)
        c.shape(rect(0.32, 0.44, 0.68, 0.72), darker(rgb, 0.8), shade=0.1)
    elif look == "air":
        for sx in (0.36, 0.64):
            c.shape(polygon([(sx, 0.08), (sx + 0.07, 0.3), (sx + 0.07, 0.55), (sx - 0.07, 0.55), (sx - 0.07, 0.3)]),
                    lighter(rgb, 0.3), outline=DARK)
        c.shape(circle(0.5, 0.6, 0.17), rgb, outline=DARK)
        c.shape(polygon([(0.5, 0.48), (0.58, 0.66), (0.42, 0.66)]), darker(rgb), shade=0)
    elif look == "frost":
        for r, k in ((0.3, 1.0), (0.22, 0.7), (0.14, 1.0)):
            c.shape(circle(0.5, 0.53, r), rgb if k == 1.0 else darker(rgb, k), outline=DARK)
        for a in range(6):
            t = a * math.pi / 3
            c.shape(bar(0.5, 0.53, 0.5 + 0.38 * math.cos(t), 0.53 + 0.38 * math.sin(t), 0.025), lighter(rgb, 0.6),
                    shade=0)
        c.shape(circle(0.5, 0.53, 0.07), (255, 240, 250), shade=0)
    elif look == "mortar":
        c.shape(circle(0.5, 0.53, 0.3), rgb, outline=DARK)
        c.shape(circle(0.5, 0.53, 0.19), DARK, shade=0.1, outline=darker(rgb, 0.7), width=0.03)
        c.shape(circle(0.46, 0.49, 0.07), (70, 70, 80), shade=0)
    elif look == "bank":
        c.shape(rect(0.2, 0.3, 0.8, 0.82), (225, 215, 190), outline=DARK)
        c.shape(polygon([(0.12, 0.32), (0.5, 0.1), (0.88, 0.32)]), darker(rgb, 0.9), outline=DARK)
        c.shape(circle(0.5, 0.56, 0.17), rgb, outline=darker(rgb, 0.5), width=0.03)
        c.shape(rect(0.47, 0.43, 0.53, 0.69), darker(rgb, 0.5), shade=0)
    elif look == "booster":
        c.shape(circle(0.5, 0.53, 0.3), darker(rgb, 0.7), outline=DARK)
        c.shape(rect(0.42, 0.25, 0.58, 0.81), rgb, outline=DARK)
        c.shape(rect(0.22, 0.45, 0.78, 0.61), rgb, outline=DARK)
        c.shape(circle(0.5, 0.53, 0.07), lighter(rgb, 0.6), shade=0)
    elif look == "volley":
        for i, a in enumerate((-0.6, -0.3, 0.0, 0.3, 0.6)):
            c.shape(bar(0.5, 0.55, 0.5 + 0.42 * math.sin(a), 0.55 - 0.42 * math.cos(a), 0.04), darker(rgb, 0.45),
                    outline=DARK, width=0.02)
        c.shape(circle(0.5, 0.58, 0.2), rgb, outline=DARK)
        c.shape(circle(0.5, 0.58, 0.08), lighter(rgb), shade=0)
    elif look == "link":
        c.shape(ring(0.5, 0.53, 0.34, 0.27), darker(rgb, 0.8), outline=DARK, width=0.02)
        c.shape(polygon([(0.5, 0.15), (0.72, 0.53), (0.5, 0.91), (0.28, 0.53)]), rgb, outline=DARK)
        c.shape(polygon([(0.5, 0.3), (0.6, 0.53), (0.5, 0.76), (0.4, 0.53)]), lighter(rgb, 0.5), shade=0)
    elif look == "sniper":
        c.shape(bar(0.5, 0.6, 0.5, 0.02, 0.035), (60, 60, 70), outline=DARK, width=0.02, bounds=(0.35, 0, 0.65, 0.7))
        c.shape(regular(0.5, 0.62, 0.2, 6), rgb, outline=DARK)
        c.shape(ring(0.5, 0.62, 0.1, 0.06), (40, 40, 50), shade=0)
        c.shape(circle(0.5, 0.62, 0.05), (120, 220, 255), shade=0)
    elif look == "ray":
        for sx in (0.36, 0.64):
            c.shape(bar(sx, 0.55, sx, 0.1, 0.045), darker(rgb, 0.6), outline=DARK, width=0.02)
            c.shape(circle(sx, 0.12, 0.05), lighter(rgb, 0.7), shade=0)
        c.shape(rect(0.28, 0.45, 0.72, 0.78), rgb, outline=DARK)
    elif look == "spark":
        c.shape(circle(0.5, 0.53, 0.3), (70, 70, 90), outline=DARK)
        c.shape(polygon([(0.56, 0.2), (0.34, 0.56), (0.48, 0.56), (0.42, 0.86), (0.66, 0.48), (0.52, 0.48),
                         (0.6, 0.2)]), rgb, outline=darker(rgb, 0.4), width=0.025)
    elif look == "laser":
        c.shape(bar(0.5, 0.5, 0.5, 0.06, 0.05), (230, 230, 240), outline=DARK, width=0.02, bounds=(0.35, 0, 0.65, 0.6))
        c.shape(circle(0.5, 0.57, 0.24), rgb, outline=DARK)
        c.shape(circle(0.5, 0.57, 0.13), lighter(rgb, 0.5), shade=0)
        c.shape(circle(0.5, 0.57, 0.06), (255, 255, 255), shade=0)


def _rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def draw_button_face(path, kind, size=64):
    # The panel, then the tower drawn over it a little smaller.
    c = Canvas(size)
    rgb = kind["rgb"]
    c.shape(lambda x, y: _rounded(x, y, 0.03, 0.03, 0.97, 0.97, 0.16), darker(rgb, 0.4), shade=0.3,
            outline=lighter(rgb, 0.35), width=0.04)
    t = Canvas(size)
    paint_tower(t, kind)
    for py in range(size):
        for px in range(size):
            # The tower scaled to 80% about the centre.
            sx = int((px - size * 0.5) / 0.8 + size * 0.5)
            sy = int((py - size * 0.5) / 0.8 + size * 0.5)
            if 0 <= sx < size and 0 <= sy < size:
                r, g, b, a = t.px[sy][sx]
                if a > 0:
                    R, G, B, A = c.px[py][px]
                    c.px[py][px] = (r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a), a + A * (1 - a))
    c.save(path)


def draw_shot_sheets(folder):
    """The shots' own textures: the laser's and rays' beams (four frames in a
    column, brightening), the frost ray's ground patch, the lightning arc's
    sheet and the sniper's tracer."""
    n = 64
    # A beam: bright core, coloured glow across its width (v), pulsing by frame.
    def beam(path, rgb, frames=4):
        rows = []
        for y in range(n):
            frame = y * frames // n
            v = (y % (n // frames) + 0.5) / (n // frames)
            across = 1.0 - abs(v - 0.5) * 2
            glow = across ** 1.5 * (0.7 + 0.3 * frame / (frames - 1))
            core = max(0.0, (across - 0.7) / 0.3)
            row = []
            for x in range(n):
                ripple = 0.85 + 0.15 * math.sin(x / n * math.pi * 8 + frame)
                r, g, b = [min(255, int(c * glow * ripple + 255 * core)) for c in rgb]
                row.append((r, g, b, min(255, int(255 * (glow * ripple + core)))))
            rows.append(row)
        _write_png(path, n, n, rows)
    beam(os.path.join(folder, "towers_laser_beam.png"), (255, 70, 210))
    beam(os.path.join(folder, "towers_ray_beam.png"), (60, 255, 220))
    beam(os.path.join(folder, "towers_link_beam.png"), (180, 110, 255))
    # The sniper's tracer: a bright head fading into a tail along u.
    rows = []
    for y in range(16):
        across = 1.0 - abs((y + 0.5) / 16 - 0.5) * 2
        row = []
        for x in range(n):
            u = (x + 0.5) / n
            k = max(0.0, 1.0 - abs(u - 0.5) * 6) * across
            row.append((255, 250, int(200 + 55 * k), int(255 * min(1.0, k * 1.5))))
        rows.append(row)
    _write_png(os.path.join(folder, "towers_sniper_tracer.png"), n, 16, rows)
    # The frost patch: an icy star on the ground.
    c = Canvas(n)
    c.shape(circle(0.5, 0.5, 0.45), (255, 120, 170), shade=0, alpha=0.45)
    for a in range(6):
        t = a * math.pi / 3
        c.shape(bar(0.5, 0.5, 0.5 + 0.44 * math.cos(t), 0.5 + 0.44 * math.sin(t), 0.04), (255, 220, 235), shade=0)
    c.shape(circle(0.5, 0.5, 0.12), (255, 255, 255), shade=0)
    c.save(os.path.join(folder, "towers_frost_patch.png"))
    # The blast: an orange burst with a bright centre.
    c = Canvas(n)
    c.shape(regular(0.5, 0.5, 0.48, 12), (255, 120, 30), shade=0, alpha=0.6)
    c.shape(regular(0.5, 0.5, 0.34, 12, 0.26), (255, 200, 60), shade=0, alpha=0.8)
    c.shape(circle(0.5, 0.5, 0.16), (255, 250, 210), shade=0)
    c.save(os.path.join(folder, "towers_blast.png"))
    # The lightning sheet: four frames side by side, a jagged bolt along x.
    w, h = 128, 32
    rows = [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]
    for frame in range(4):
        seed = 17 + frame * 31
        ys = []
        for i in range(9):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            ys.append(0.5 if i in (0, 8) else 0.2 + 0.6 * (seed % 1000) / 1000.0)
        for x in range(32):
            u = x / 31.0 * 8
            i = min(7, int(u))
            y_mid = (ys[i] + (ys[i + 1] - ys[i]) * (u - i)) * h
            for y in range(h):
                d = abs(y + 0.5 - y_mid)
                k = max(0.0, 1.0 - d / 4.0)
                if k > 0:
                    core = max(0.0, 1.0 - d / 1.5)
                    rows[y][frame * 32 + x] = (int(200 + 55 * core), int(200 + 55 * core), int(80 + 175 * core),
                                               int(255 * k))
    _write_png(os.path.join(folder, "towers_spark_sheet.png"), w, h, rows)


def draw_pictures(folder):
    for kind in KINDS:
        draw_tower(os.path.join(folder, "towers_%s.png" % kind["look"]), kind)
        draw_button_face(os.path.join(folder, "towers_button_%s.png" % kind["look"]), kind)
    draw_shot_sheets(folder)
    draw_glow_ring(os.path.join(folder, "towers_glow_ring.png"))
    draw_coin_strip(os.path.join(folder, "towers_bank_coins.png"))
    draw_upgrade_icon(os.path.join(folder, "towers_upgrade_icon.png"))
    draw_lab(os.path.join(folder, "towers_lab.png"))
    draw_guide_arrow(os.path.join(folder, "towers_guide_arrow.png"))


def draw_coin_strip(path, n=32, frames=4):
    """The bank's pile of coins, growing: a column of frames, the first (one
    coin) at the bottom and each higher frame one coin more, which the strip
    animation steps through once when the bank's model appears."""
    rows = []
    for frame in reversed(range(frames)):
        c = Canvas(n)
        for k in range(frame + 1):
            y = 0.8 - 0.17 * k
            c.shape(lambda x, yy, y=y: ((x - 0.5) / 0.38) ** 2 + ((yy - y) / 0.12) ** 2 <= 1, (240, 195, 50),
                    outline=(120, 80, 10), width=0.05)
        rows += [[(int(r), int(g), int(b), int(a * 255)) for r, g, b, a in row] for row in c.px]
    _write_png(path, n, n * frames, rows)


def draw_glow_ring(path, n=64):
    # A soft white ring round the tower's plate; the glow tints it.
    rows = []
    for y in range(n):
        row = []
        for x in range(n):
            d = math.hypot((x + 0.5) / n - 0.5, (y + 0.5) / n - 0.5) * 2
            k = max(0.0, 1.0 - abs(d - 0.82) / 0.16)
            row.append((255, 255, 255, int(230 * k)))
        rows.append(row)
    _write_png(path, n, n, rows)


def draw_upgrade_icon(path):
    c = Canvas(32)
    c.shape(circle(0.5, 0.5, 0.46), (40, 50, 80), shade=0.2, outline=(255, 220, 90), width=0.06)
    c.shape(polygon([(0.5, 0.18), (0.78, 0.5), (0.6, 0.5), (0.6, 0.8), (0.4, 0.8), (0.4, 0.5), (0.22, 0.5)]),
            (120, 230, 90), outline=(20, 60, 20), width=0.05)
    c.save(path)


def draw_lab(path, size=64):
    """The research lab from above: a round stone floor, a glass dome with a
    flask in it and a small aerial."""
    c = Canvas(size)
    c.shape(regular(0.5, 0.5, 0.46, 8, math.pi / 8), (120, 115, 105), shade=0.3, outline=DARK, width=0.04)
    c.shape(circle(0.5, 0.5, 0.33), (70, 150, 200), shade=0.5, outline=(20, 40, 70), width=0.04)
    c.shape(circle(0.42, 0.42, 0.1), (220, 240, 255), shade=0.1, alpha=0.55)
    c.shape(polygon([(0.45, 0.3), (0.55, 0.3), (0.55, 0.45), (0.66, 0.66), (0.34, 0.66), (0.45, 0.45)]),
            (150, 240, 110), shade=0.3, outline=(20, 70, 20), width=0.04)
    c.shape(bar(0.72, 0.28, 0.86, 0.12, 0.02), (200, 200, 210), shade=0.1)
    c.shape(circle(0.86, 0.12, 0.05), (250, 90, 70), shade=0.2, outline=DARK, width=0.04)
    c.save(path)


def draw_guide_arrow(path, size=32):
    # An arrow pointing down the screen, at the lab below it.
    c = Canvas(size)
    c.shape(polygon([(0.5, 0.92), (0.88, 0.5), (0.65, 0.5), (0.65, 0.08), (0.35, 0.08), (0.35, 0.5), (0.12, 0.5)]),
            (255, 215, 70), outline=(90, 50, 0), width=0.06)
    c.save(path)


# ---------------------------------------------------------------- shared assets

def _tex(name, png):
    return {"class": "Texture2D", "name": name, "generate": {"texture": {"png": "Textures/" + png}}}


def _clip(ms, name, points):
    return ms.legacy_clip(name, ("m_ScaleCurves", points), wrap=1)


def shot_objects(ms):
    """The shot prefabs, one per shot kind, and what they draw with."""
    mat, mesh, filt, renderer, vec, colour = ms.material, ms.mesh, ms.filt, ms.renderer, ms.vec, ms.colour
    objs = [
        _tex("Towers Blast", "towers_blast.png"), _tex("Towers Laser Beam", "towers_laser_beam.png"),
        _tex("Towers Ray Beam", "towers_ray_beam.png"), _tex("Towers Link Beam", "towers_link_beam.png"),
        _tex("Towers Sniper Tracer", "towers_sniper_tracer.png"), _tex("Towers Frost Patch", "towers_frost_patch.png"),
        _tex("Towers Spark Sheet", "towers_spark_sheet.png"),
        mat("Towers Shell Material", "Unlit Colour", None, colour(1.0, 0.55, 0.1, 1.0)),
        mat("Towers Lob Material", "Unlit Colour", None, colour(0.2, 0.2, 0.22, 1.0)),
        mat("Towers Blast Material", "Transparent Textured", "Towers Blast"),
        mat("Towers Laser Material", "Transparent Textured", "Towers Laser Beam"),
        mat("Towers Ray Material", "Transparent Textured", "Towers Ray Beam"),
        mat("Towers Link Material", "Transparent Textured", "Towers Link Beam"),
        mat("Towers Sniper Material", "Transparent Textured", "Towers Sniper Tracer"),
        mat("Towers Frost Material", "Transparent Textured", "Towers Frost Patch"),
        mat("Towers Spark Material", "Transparent Textured", "Towers Spark Sheet"),
        mesh("Towers Shell Mesh", {"shape": "sphere", "radius": 0.25, "segments": 8, "rings": 6}),
        mesh("Towers Lob Mesh", {"shape": "sphere", "radius": 0.35, "segments": 10, "rings": 6}),
        mesh("Towers Blast Mesh", {"shape": "quad", "size": [1, 1], "plane": "xz"}),
        mesh("Towers Patch Mesh", {"shape": "quad", "size": [1.6, 1.6], "plane": "xz"}),
        # The sniper's strip: its tracer is drawn by scrolling the texture;
        # it points along -x from the muzzle.
        mesh("Towers Sniper Strip", {"shape": "quad", "size": [4.301684, 0.3], "plane": "xz", "offset": [-2.150842, 0, 0]},
             [255, 255, 255, 255]),
        # The link beam's body: a unit square stretched between the towers.
        mesh("Towers Beam Mesh", {"shape": "quad", "size": [1, 1], "plane": "xz"}),
    ]

    def line(name, material, width=0.4):
        return {"class": "LineRenderer", "fields": {"m_Materials": [material], "m_UseWorldSpace": True,
                                                    "m_Positions": [vec(0, 0, 0), vec(0, 0, 0)],
                                                    "m_Parameters": {"widthMultiplier": width}}}
    # The cannon's shell and its burst.
    objs += [
        {"gameObject": "Shell Body", "components": [filt("Towers Shell Mesh"), renderer(["Towers Shell Material"])]},
        {"gameObject": "Shell Blast", "transform": {"m_LocalPosition": vec(0, 0.3, 0)},
         "components": [filt("Towers Blast Mesh"), renderer(["Towers Blast Material"])]},
        {"gameObject": "Shot Shell", "components": [{"script": "tovanix.TowerBullet", "fields": {
            "shellPrefab": "Shell Body", "blastPrefab": "Shell Blast", "impactFxId": ms.FX_HIT, "blastGrowTime": 0.1}}]},
        # The air tower's line of sparks (the effects it plays draw it).
        {"gameObject": "Shot Dots", "components": [{"script": "tovanix.TowerBulletSingle", "fields": {"dotCount": 10}}]},
        # The volley's orbs rise over the tower and strike.
        {"gameObject": "Shot Orbs", "components": [{"script": "tovanix.TowerBulletDual", "fields": {
            "riseHeight": 0.8, "riseTime": 0.3, "pullTime": 0.2, "chargeTime": 0.2, "strikeDots": 12}}]},
        # The frost ray: the patch lies where it ends.
        {"gameObject": "Frost Ray", "children": [{"gameObject": "Tail", "children": [
            {"gameObject": "Head", "children": [{"gameObject": "Frost Patch", "components": [
                filt("Towers Patch Mesh"), renderer(["Towers Frost Material"])]}]}]}]},
        {"gameObject": "Shot Frost Ray", "components": [{"script": "tovanix.TowerBulletTwin", "fields": {
            "rayPrefab": "Frost Ray", "rayGrowTime": 0.0}}]},
        # The mortar's shell flies an arc up the screen and bursts.
        {"gameObject": "Lob Body", "components": [filt("Towers Lob Mesh"), renderer(["Towers Lob Material"])]},
        {"gameObject": "Shot Lob", "components": [{"script": "tovanix.TowerBulletLob", "fields": {
            "shellPrefab": "Lob Body", "blastPrefab": "Shell Blast", "impactFxId": ms.FX_HIT, "arcHeight": 2.5,
            "blastGrowTime": 0.15}}]},
        # The laser: one line of fixed length.
        {"gameObject": "Shot Laser", "components": [line("Shot Laser", "Towers Laser Material"),
                                                    {"script": "tovanix.TowerBulletLaser", "fields": {
                                                        "beamLine": "Shot Laser/LineRenderer", "maxWidth": 0.6,
                                                        "beamLength": 6.0, "frameCount": 4, "frameTime": 0.05}}]},
        # The ray pair: two lines from mirrored prongs.
        {"gameObject": "Shot Ray Pair", "components": [{"script": "tovanix.TowerBulletRayPair", "fields": {
            "lineA": "Ray A/LineRenderer", "lineB": "Ray B/LineRenderer", "frameCount": 4, "frameTime": 0.05,
            "hitFxId": ms.FX_HIT}}],
         "children": [{"gameObject": "Ray A", "components": [line("Ray A", "Towers Ray Material", 0.3)]},
                      {"gameObject": "Ray B", "components": [line("Ray B", "Towers Ray Material", 0.3)]}]},
        # The link beam: a body stretched between the two towers.
        {"gameObject": "Shot Link Beam", "components": [{"script": "tovanix.TowerBulletTwin1", "fields": {
            "beamBody": "Link Body/Transform", "beamRenderer": "Link Body/MeshRenderer", "maxWidth": 0.7,
            "frameCount": 4, "frameTime": 0.05, "tilesPerUnit": 0.25, "scrollSpeed": 2.0}}],
         "children": [{"gameObject": "Link Body", "components": [filt("Towers Beam Mesh"),
                                                                 renderer(["Towers Link Material"])]}]},
        # The sniper's tracer strip.
        {"gameObject": "Shot Sniper", "components": [filt("Towers Sniper Strip"), renderer(["Towers Sniper Material"]),
                                                     {"script": "tovanix.TowerBulletSniper", "fields": {
                                                         "hitRadius": 0.9}}]},
        # The lightning arc, drawn through the stage's bullet sprite batch
        # (frames 0-3 of its sheet); one choice of sprite per length.
        {"gameObject": "Shot Spark", "components": [{"script": "tovanix.TowerBulletSpriteBeam", "fields": {
            "lengthRange": 8.0, "duration": 0.35, "sprites": [
                {"firstSprite": 0, "frameCount": 4, "frameTime": 0.05, "width": 0.8},
                {"firstSprite": 0, "frameCount": 4, "frameTime": 0.05, "width": 1.1}]}}]},
    ]
    return objs


def tower_objects(ms):
    """Every kind's prefab: a model per level (the picture on a low base, with
    its clips), a range disc, its glow and a weapon per level."""
    mesh, filt, renderer, vec, colour = ms.mesh, ms.filt, ms.renderer, ms.vec, ms.colour
    objs = shot_objects(ms)
    objs += [
        _clip(ms, "Tower Attack", [(0, (1, 1, 1)), (0.08, (0.85, 1, 0.85)), (0.25, (1, 1, 1))]),
        _clip(ms, "Tower Idle", [(0, (1, 1, 1)), (0.5, (1.03, 1, 1.03)), (1, (1, 1, 1))]),
        _clip(ms, "Tower Sleep", [(0, (1, 1, 1)), (1, (0.97, 1, 0.97)), (2, (1, 1, 1))]),
        _tex("Towers Glow Ring", "towers_glow_ring.png"),
        _tex("Towers Bank Coins", "towers_bank_coins.png"),
        ms.material("Towers Bank Coins Material", "Transparent Textured", "Towers Bank Coins"),
        mesh("Towers Coins Quad", {"shape": "quad", "size": [1.0, 1.0], "plane": "xz"}),
        mesh("Towers Glow Mesh", {"shape": "quad", "size": [3.0, 3.0], "plane": "xz"}),
    ]
    for level in range(4):
        objs.append(mesh("Towers Picture L%d" % level, {"shape": "quad", "size": [2.0 + 0.2 * level] * 2, "plane": "xz"}))
        objs.append(mesh("Towers Base L%d" % level, {"shape": "cylinder", "radius": 0.75 + 0.08 * level,
                                                     "height": 0.5 + 0.15 * level, "segments": 8},
                         [90, 85, 78, 255]))
    for kind in KINDS:
        name, look = kind["name"], kind["look"]
        objs.append(_tex("Towers Kind " + look.title(), "towers_%s.png" % look))
        objs.append(ms.material("Towers Kind %s Material" % look.title(), "Transparent Textured",
                                "Towers Kind " + look.title()))
        models = []
        for level in range(4):
            mkey = "%s Model %d" % (name, level + 1)
            objs.append({"gameObject": mkey, "components": [
                ms.legacy_animation(["Tower Attack", "Tower Idle", "Tower Sleep"]), {"script": "tovanix.TowerAnimation"}],
                "children": [
                    {"gameObject": mkey + " Base", "components": [filt("Towers Base L%d" % level),
                                                                  renderer(["Body Material"])]},
                    {"gameObject": mkey + " Top", "transform": {"m_LocalPosition": vec(0, 0.55 + 0.15 * level, 0)},
                     "components": [filt("Towers Picture L%d" % level),
                                    renderer(["Towers Kind %s Material" % look.title()])]}]})
            if look == "bank":
                # The pile beside the bank grows coin by coin (a strip of
                # four frames played once over two seconds).
                coins = mkey + " Coins"
                objs[-1]["children"].append({
                    "gameObject": coins, "transform": {"m_LocalPosition": vec(0.9, 1.0 + 0.15 * level, -0.6)},
                    "components": [filt("Towers Coins Quad"), renderer(["Towers Bank Coins Material"]),
                                   {"script": "tovanix.FrameStripMesh", "fields": {
                                       "frameCount": 4}},
                                   {"script": "tovanix.TowerStripAnimation", "fields": {
                                       "duration": 2.0, "frameCount": 4}}]})
            models.append(mkey)
        rgb = kind["rgb"]
        children = [{"gameObject": name + " Range", "key": name + " Range",
                     "transform": {"m_LocalPosition": vec(0, 0.05, 0)},
                     "components": [filt("RangeDisc"), {"class": "MeshRenderer", "fields": {
                         "m_Materials": ["Range Material"], "m_Enabled": False}},
                         {"script": "tovanix.RendererFade", "fields": {
                             "targetRenderer": name + " Range/MeshRenderer", "color": colour(1.0, 0.95, 0.6, 0.0)}},
                         {"script": "tovanix.TowerRange"}]}]
        # The glow under the tower while a monster it can hit is in reach;
        # the first kinds' light is its halo.
        objs.append(ms.material("%s Glow Material" % name, "Transparent Textured", "Towers Glow Ring",
                                colour(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, 1)))
        glow = {"gameObject": name + " Glow", "components": [
            filt("Towers Glow Mesh"), renderer(["%s Glow Material" % name]),
            {"script": "tovanix.TowerRangeGlow", "fields": {"tower": "%s/tovanix.%s" % (name, kind["script"]),
                                                             "fadeSpeed": 3.0}}]}
        if name in ms.TOWER_GLOWS:
            light = ms.glow_light(name + " Glow Light", ms.TOWER_GLOWS[name])
            glow["components"].append(light["components"][0])
        children.append(glow)
        fields = {
            "towerType": kind["type"], "attackDelay": 0.1, "levelCosts": kind["costs"],
            "weaponPrefabs": ["%sWeapon%d" % (name, i + 1) for i in range(4)], "modelPrefabs": models,
            "constructionAnimSpeed": 1, "upgradeDuration": 1.0, "builtFxId": ms.FX_BUILT,
            "placeSoundId": 4, "fireSoundId": 1, "upgradeSoundId": 4, "centerPoint": name + "/Transform",
            "range": name + " Range/tovanix.TowerRange"}
        fields.update(kind.get("fields", {}))
        objs.append({"gameObject": name, "fields": {"m_Layer": ms.TOWER_LAYER}, "components": [
            {"class": "Rigidbody", "fields": {"m_IsKinematic": True, "m_UseGravity": False}},
            {"class": "SphereCollider", "fields": {"m_Radius": 1.0}},
            {"script": "tovanix." + kind["script"], "fields": fields}], "children": children})
        a, b, c = kind.get("params", (1.0, 1.0, 1.0))
        slow, slow_time = kind.get("slow", (100, 0.0))
        for i, (interval, rng, dmg) in enumerate(kind["weapons"]):
            weapon = {"fireInterval": interval, "range": rng, "damage": dmg, "bulletParamA": a, "bulletParamB": b,
                      "bulletParamC": c, "slowFactor": slow, "slowDuration": slow_time,
                      "bulletOffset": vec(0, 1.5, 0)}
            if kind["shot"]:
                weapon["bulletPrefab"] = kind["shot"]
            if kind["look"] == "ray":
                weapon["bulletOffset"] = vec(0.35, 1.5, 0.4)
            if kind["look"] == "booster":
                weapon["rangeBuff"] = 1.1
            objs.append({"gameObject": "%sWeapon%d" % (name, i + 1), "components": [
                {"script": "tovanix.TowerWeapon", "fields": weapon}]})
    return objs + research_assets(ms) + upgrade_icon_objects(ms)


def research_assets(ms):
    """What the labs and the lucky spots draw with."""
    return [
        _tex("Towers Lab", "towers_lab.png"),
        ms.material("Towers Lab Material", "Transparent Textured", "Towers Lab"),
        ms.mesh("Towers Lab Quad", {"shape": "quad", "size": [2.6, 2.6], "plane": "xz"}),
        _tex("Towers Guide Arrow", "towers_guide_arrow.png"),
        ms.material("Towers Guide Arrow Material", "Transparent Textured", "Towers Guide Arrow"),
        ms.mesh("Towers Guide Quad", {"shape": "quad", "size": [1.4, 1.4], "plane": "xz"}),
        ms.material("Towers Lucky Material", "Transparent Textured", "Soft Disc", ms.colour(1.0, 0.85, 0.2, 1.0)),
    ]


UPGRADE_ICON = "Towers Upgrade Icon"


def upgrade_icon_objects(ms):
    """The sign the tower menu leaves over a tower while it upgrades (its
    upgrade button makes one from this prefab as the menu closes): the arrow,
    the next level's price under it and a ring that fills with the upgrade's
    progress. It shrinks away when the upgrade is over."""
    name = UPGRADE_ICON
    local = lambda key: key
    icon = ms.gui_quad(name + " Face", 0, 4, 26, 26, "Towers Upgrade Icon Material", z=-0.2)
    ring = {"gameObject": name + " Ring", "fields": {"m_Layer": ms.GUI_LAYER},
            "transform": {"m_LocalPosition": ms.vec(0, 4, -0.4)},
            "components": [ms.filt("Towers Upgrade Ring Mesh"), ms.renderer(["Towers Upgrade Ring Material"]),
                           {"script": "tovanix.ProgressRing"}]}
    cost = ms.gui_text(name + " Cost", 0, -17, "", size=12, shared=local)
    return [
        _tex("Towers Upgrade Icon Picture", "towers_upgrade_icon.png"),
        ms.material("Towers Upgrade Icon Material", "Transparent Textured", "Towers Upgrade Icon Picture"),
        ms.mesh("Towers Upgrade Ring Mesh", {"shape": "disc", "radius": 18, "innerRadius": 15, "segments": 40,
                                             "plane": "xy"}),
        ms.material("Towers Upgrade Ring Material", "Transparent Textured", ms.ref("White"),
                    ms.colour(0.45, 0.95, 0.35, 1.0)),
        {"gameObject": name, "fields": {"m_Layer": ms.GUI_LAYER}, "components": [
            # Shown at once at the size it is made with (the button it
            # replaces was showing); at the end of the upgrade its shake
            # hides it and it goes.
            {"script": "tovanix.ScaleShake", "fields": {"resetOnStart": False}},
            {"script": "tovanix.GUIIconUpgrade", "fields": {
                "shake": name + "/tovanix.ScaleShake", "costObject": name + " Cost",
                "iconRenderer": name + " Face/MeshRenderer", "ringRenderer": name + " Ring/MeshRenderer",
                "ring": name + " Ring/tovanix.ProgressRing"}}],
         "children": [icon, ring, cost]},
    ]


# ---------------------------------------------------------------- stages

def stage_objects(stage_key):
    """What a stage needs for its towers' shots: the bullet sprite batch the
    spark tower's arcs are drawn through (four frames of the spark sheet)."""
    ms = _ms()
    frames = [{"origin": {"x": 0.25 * i, "y": 0.0}, "size": {"x": 0.25, "y": 1.0}} for i in range(4)]
    return research_objects(stage_key) + [{"gameObject": "Bullet Sprites", "transform": {"m_LocalPosition": ms.vec(0, 1.2, 0)}, "components": [
        {"class": "MeshFilter"}, ms.renderer([ms.ref("Towers Spark Material")]),
        {"script": "tovanix.BulletsSpriteManager", "fields": {"capacity": 24, "anchor": 4, "frames": frames}}]}]


def research_objects(stage_key):
    """The stage's research lab, when it has one: pressed and held, it opens
    the research menu around itself. An arrow over it points at it until the
    first press; the lab bobs while a research runs."""
    spec = RESEARCH.get(stage_key)
    if spec is None:
        return []
    ms = _ms()
    ref, vec = ms.ref, ms.vec
    x, z = spec["at"]
    items = [{"key": ref(name), "price": price, "researchTime": seconds, "available": True}
             for name, price, seconds in spec["items"]]
    return [
        ms.legacy_clip("Press", ("m_ScaleCurves", [(0, (1, 1, 1)), (0.1, (0.85, 1, 0.85)), (0.3, (1, 1, 1))])),
        ms.legacy_clip("Working", ("m_ScaleCurves", [(0, (1, 1, 1)), (0.4, (1.08, 1, 1.08)), (0.8, (1, 1, 1))]),
                       wrap=2),
        # On the pickup layer: the field's taps reach it as the finger goes down.
        {"gameObject": "Research Lab", "fields": {"m_Layer": ms.COIN_LAYER},
         "transform": {"m_LocalPosition": vec(x, 0, z)},
         "components": [{"class": "SphereCollider", "fields": {"m_Radius": 1.2}},
                        {"script": "tovanix.TowerResearch", "fields": {
                            "doneFaceCorners": [0.0, 0.0, 1.0, 1.0], "guide": "Research Guide", "guideShown": True,
                            "animationRoot": "Research Lab Body", "items": items}}],
         "children": [
             {"gameObject": "Research Lab Body", "components": [ms.legacy_animation(["Press", "Working"])], "children": [
                 {"gameObject": "Research Lab Base", "components": [ms.filt(ref("Towers Base L1")),
                                                                    ms.renderer([ref("Body Material")])]},
                 {"gameObject": "Research Lab Top", "transform": {"m_LocalPosition": vec(0, 0.75, 0)},
                  "components": [ms.filt(ref("Towers Lab Quad")), ms.renderer([ref("Towers Lab Material")])]}]},
             {"gameObject": "Research Guide", "transform": {"m_LocalPosition": vec(0, 1.6, 2.0)},
              "components": [ms.filt(ref("Towers Guide Quad")), ms.renderer([ref("Towers Guide Arrow Material")])]}]},
    ]


def place_component(stage_key, index):
    """A build spot's script: a lucky spot fires its burst when it is built on."""
    if index in LUCKY_SPOTS.get(stage_key, []):
        return {"script": "tovanix.TowerPlaceTrigger", "fields": {
            "trigger": "Lucky Burst %d/tovanix.ClickEffect" % (index + 1)}}
    return {"script": "tovanix.TowerPlace"}


def place_effects(stage_key, places):
    """The bursts of the stage's lucky spots (beside the spot, which hides
    once it is built on): a spray of gold and a chime."""
    ms = _ms()
    objs = []
    for index in LUCKY_SPOTS.get(stage_key, []):
        x, z = places[index]
        objs.append({"gameObject": "Lucky Burst %d" % (index + 1), "transform": {"m_LocalPosition": ms.vec(x, 2.5, z)},
                     "components": [
                         {"class": "EllipsoidParticleEmitter", "fields": {
                             "m_Emit": False, "m_OneShot": True, "minSize": 0.6, "maxSize": 1.1, "minEnergy": 0.6,
                             "maxEnergy": 1.1, "minEmission": 20, "maxEmission": 24, "rndVelocity": ms.vec(7, 2, 7),
                             "m_Ellipsoid": ms.vec(1.0, 0.2, 1.0)}},
                         {"class": "ParticleAnimator"},
                         {"class": "ParticleRenderer", "fields": {"m_Materials": [ms.ref("Towers Lucky Material")]}},
                         {"script": "tovanix.ClickEffect", "fields": {
                             "emitCount": 24, "useGameSound": True, "gameSoundId": LUCKY_SOUND,
                             "discoveryIndex": LUCKY_DISCOVERY, "cooldown": 1.0}}]})
    return objs


# ---------------------------------------------------------------- battle GUI

def research_menu():
    """The research menu: one button per kind a lab can research, each with
    its picture, its price, and a lock over it while the money is short. The
    menu keeps those the stage's lab offers and rings them round the lab when
    it opens; the marker sits on the one being researched."""
    ms = _ms()
    researched = []
    for spec in RESEARCH.values():
        for name, _, _ in spec["items"]:
            if name not in researched:
                researched.append(name)
    items = []
    for name in researched:
        button = "Research " + name
        items.append(ms.gui_quad(button, 0, 0, 40, 40, name + " Button Material", tag=ms.BUTTON_TAG, z=-2, extra=[
            ms.box(40, 40),
            # It pops in when the menu opens; a tap buys only once it stands.
            {"script": "tovanix.ScaleShake", "fields": {"resetOnStart": False, "growTime": 0.15, "amplitude": 0.2,
                                                         "shakeDuration": 0.25}},
            {"script": "tovanix.TowerBuyItem", "fields": {"key": ms.ref(name)}}], children=[
            ms.gui_quad("Lock", 0, 0, 40, 40, "Towers Button Dim Material", z=-0.3, key=button + " Lock"),
            ms.gui_text("Price", 0, -26, "", size=12, key=button + " Price")]))
    marker = ms.gui_quad("Research Marker", 0, 0, 50, 50, "Panel Material", z=0.5, active=False)
    return [{"gameObject": "Tower Select", "fields": {"m_Layer": ms.GUI_LAYER},
             "components": [{"script": "tovanix.GUIMenuTowerSelect", "fields": {"marker": "Research Marker"}}],
             "children": [marker] + items}]



def gui_objects(right, top):
    """The build bar's buttons, one per kind (the level shows those it offers),
    each with its picture as the gauge that fills as the money comes in and
    its price under it."""
    ms = _ms()
    ref, vec, colour = ms.ref, ms.vec, ms.colour
    objs = []
    for kind in KINDS:
        look = kind["look"]
        objs.append({"class": "Texture2D", "name": "Towers Button %s" % look.title(), "generate": {"texture": {
            "png": "Textures/towers_button_%s.png" % look}}})
        objs.append({"class": "Material", "name": kind["name"] + " Button Material", "fields": {
            "m_Shader": ref("Transparent Textured"), "m_SavedProperties": {"m_TexEnvs": [["_MainTex", {
                "m_Texture": "Towers Button %s" % look.title(), "m_Scale": {"x": 1, "y": 1},
                "m_Offset": {"x": 0, "y": 0}}]]}}})
    # The picture dimmed while the money is short.
    objs.append({"class": "Material", "name": "Towers Button Dim Material", "fields": {
        "m_Shader": ref("Transparent Textured"), "m_SavedProperties": {
            "m_TexEnvs": [["_MainTex", {"m_Texture": ref("White"), "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]],
            "m_Colors": [["_Color", colour(0.02, 0.03, 0.06, 0.55)]]}}})
    buttons = []
    for i, kind in enumerate(KINDS):
        name = kind["name"]
        x = right - 50 * 3 + 50 * min(i, 2) - 10
        buttons.append({"gameObject": "Button " + name, "fields": {"m_Layer": ms.GUI_LAYER, "m_Tag": ms.BUTTON_TAG},
                        "transform": {"m_LocalPosition": vec(x, -top + 30, 0)},
                        # The mover glides the button to its new slot when the
                        # bar changes (the bank's button leaves while a bank
                        # stands).
                        "components": [ms.box(44, 44), {"script": "tovanix.TwoPointMover", "fields": {"duration": 0.3}},
                                       {"script": "tovanix.GUITowerButton", "fields": {
                            "towerPrefab": ref(name), "waitingOverlay": "Waiting %s/MeshRenderer" % name,
                            "fillQuad": "Fill %s/tovanix.FastGUITextureC" % name,
                            "readyHighlight": "Ready %s/tovanix.QuadGroupFade" % name}}],
                        "children": [
                            # The whole picture always shows; while the money
                            # is short it is dimmed, and the gauge over the dim
                            # shows the part already paid for at full light.
                            ms.gui_quad("Face " + name, 0, 0, 44, 44, name + " Button Material", z=0.2),
                            ms.gui_quad("Waiting " + name, 0, 0, 44, 44, "Towers Button Dim Material", z=-0.3),
                            # The gauge fades in as the button joins the bar
                            # during a battle (the camera starts it).
                            ms.gui_quad("Fill " + name, 0, 0, 44, 44, name + " Button Material", z=-0.6, extra=[
                                {"script": "tovanix.QuadFade",
                                 "fields": {"duration": 0.4, "hideMode": 0, "color": colour(1, 1, 1, 1)}}]),
                            {"gameObject": "Ready " + name, "fields": {"m_Layer": ms.GUI_LAYER}, "components": [
                                {"script": "tovanix.QuadGroupFade", "fields": {"duration": 0.25, "color": colour(1, 1, 1, 1),
                                                                               "quads": ["Fill %s/tovanix.FastGUITextureC" % name]}}],
                             "children": [ms.gui_quad("FadeTarget", 0, 0, 48, 48, "Panel Material", key="FadeTarget " + name,
                                                      z=0.5)]},
                            ms.gui_text("Cost " + name, 0, 32, "$%d" % kind["costs"][0], size=12)]})
    objs.append({"gameObject": "Tower Buttons", "fields": {"m_Layer": ms.GUI_LAYER}, "children": buttons})
    return objs
