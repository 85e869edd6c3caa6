#!/usr/bin/env python3
"""Writes the sample campaign's JSON sources (Data/*.json) and the pictures
it draws (Data/Textures/*.png).

The sources are what velto-content reads; they are written by this script
because the three stages share most of their objects (sound pools, effect
tables, prefabs) and differ in numbers. Edit the tables here and run
`python3 Data/Tools/make_sample.py`; the output is the same on every run.

Every picture and sound is made here or by the content builder's
generators: nothing comes from outside the project.
"""
import json
import math
import os
import struct
import sys
import zlib

import sample_towers
import sample_battle
import sample_challenges
import sample_effects
import sample_screens
import sample_tutorial

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
SHARED = "sharedassets0.assets"
sample_screens.bind(sys.modules[__name__])

# The window's view in points; the GUI camera's orthographic size is half
# its height, so one GUI world unit is one point.
VIEW_W, VIEW_H = 667.0, 375.0
GUI_LAYER = 8
PLACE_LAYER = 10
COIN_LAYER = 13
# The loading cover's own layer: only its camera draws it.
COVER_LAYER = 9
# Every layer but the GUI's and the cover's (an unsigned 32-bit mask).
BATTLE_MASK = 0xFFFFFFFF & ~(1 << GUI_LAYER) & ~(1 << COVER_LAYER)
TOWER_LAYER = 14
# The game's tags, in the tag manager's order from 20000: a GUI element the
# pointer can press, a build spot the dragged tower looks for, a stage marker
# of the level-select globe and a button of its start panel.
GAME_TAGS = ["GUIButton", "TowerPlace", "StageMarker", "PanelButton", sample_effects.SOUND_ROOT_TAG,
             sample_screens.SHELF_ICON_TAG]
BUTTON_TAG = 20000
PLACE_TAG = 20001
MARKER_TAG = 20002
PANEL_BUTTON_TAG = 20003


def ref(key):
    return SHARED + "#" + key


def vec(x, y, z):
    return {"x": x, "y": y, "z": z}


def colour(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


def linear_curve():
    keys = [{"time": 0, "value": 0, "inSlope": 1, "outSlope": 1},
            {"time": 1, "value": 1, "inSlope": 1, "outSlope": 1}]
    return {"m_Curve": keys, "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}


# ---------------------------------------------------------------- pictures

def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, top row first."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def draw_health_strip(path):
    # Eight frames side by side, frame k filled to (k + 1) / 8 in green on
    # red, with a dark border: the strip HealthBarStrip steps through.
    frames, fw, h = 8, 16, 4
    rows = []
    for y in range(h):
        row = []
        for x in range(frames * fw):
            k, fx = divmod(x, fw)
            if y == 0 or y == h - 1 or fx == 0 or fx == fw - 1:
                row.append((20, 20, 20, 255))
            elif fx - 1 < (k + 1) * (fw - 2) / frames:
                row.append((60, 220, 60, 255))
            else:
                row.append((200, 40, 40, 255))
        rows.append(row)
    write_png(path, frames * fw, h, rows)


def draw_speed_button(path):
    """The fast-forward button's two looks side by side: on the left its
    resting blue, on the right the amber it shows while the game runs fast
    (the button swaps between the halves)."""
    width, height = 64, 32
    rest, lit = (64, 89, 153, 242), (245, 170, 40, 250)
    rows = [[rest if x < width // 2 else lit for x in range(width)] for _ in range(height)]
    write_png(path, width, height, rows)


def draw_star(path, marked):
    """A gold star; the marked one (a life won anew, shown by the end dialog)
    is as lit, with a pale glowing core, so a new star reads as earned."""
    import math
    size = 32
    rows = []
    cx = cy = (size - 1) / 2.0

    # The star's outline as a polygon; a texel is inside by the even-odd rule.
    def star(scale):
        points = []
        for i in range(10):
            r = (15.0 if i % 2 == 0 else 6.5) * scale
            a = -math.pi / 2 + i * math.pi / 5
            points.append((cx + r * math.cos(a), cy + r * math.sin(a)))
        return points

    def inside(points, px, py):
        hit = False
        for i in range(len(points)):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % len(points)]
            if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit

    outline, core = star(1.0), star(0.6)
    for y in range(size):
        row = []
        for x in range(size):
            if marked and inside(core, x + 0.5, y + 0.5):
                row.append((255, 248, 190, 255))
            elif inside(outline, x + 0.5, y + 0.5):
                row.append((255, 200, 30, 255) if marked else (255, 210, 40, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    write_png(path, size, size, rows)


def draw_tower_menu_button(path, kind):
    """The face of a tower menu button: a round button with its sign in the
    upper part, over which the button's price or refund is written below.
    "upgrade": a white arrow up on green; "upgrade-locked": the same in grey
    (not enough money, or the top level); "sell": a gold coin on red."""
    import math
    size = 64
    centre = (size - 1) / 2.0
    base = {"upgrade": (60, 165, 75), "upgrade-locked": (105, 105, 115), "sell": (185, 65, 50)}[kind]
    rim = tuple(c // 2 for c in base)

    def arrow(x, y):
        # Its head from (32, 7) down to the row 27, 32 wide there; a stem below.
        if 7 <= y <= 27 and abs(x - centre) <= (y - 7) * 0.8:
            return True
        return 27 <= y <= 38 and abs(x - centre) <= 5

    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x, y
            d = math.hypot(px - centre, py - centre)
            cover = max(0.0, min(1.0, 31.5 - d))
            if cover <= 0.0:
                row.append((0, 0, 0, 0))
                continue
            colour = rim if d > 28.5 else base
            if kind.startswith("upgrade") and arrow(px, py):
                colour = (250, 250, 250) if kind == "upgrade" else (190, 190, 195)
            elif kind == "sell":
                coin = math.hypot(px - centre, py - 21.0)
                if coin <= 12.5:
                    colour = (170, 115, 20) if coin > 10.0 or (abs(px - centre) <= 1.5 and abs(py - 21.0) <= 6.5) \
                        else (250, 205, 60)
            row.append(colour + (int(round(255 * cover)),))
        rows.append(row)
    write_png(path, size, size, rows)


# Block letters of the title, 5 x 7 cells each, "#" filled.
TITLE_GLYPHS = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
}


def draw_title_picture(path):
    """The title: the game's name over a battlefield of its own, grass with a
    winding road and towers beside it. The screen layer shows the square
    picture at the screen's width, centred, so a wide screen sees its middle
    band (rows 25 % to 75 %): everything is drawn there."""
    import math
    size = 256
    grass_a, grass_b = (62, 138, 58), (78, 158, 66)
    road, road_edge = (120, 78, 40), (92, 58, 30)
    rows = [[grass_a if ((x // 16) + (y // 16)) % 2 == 0 else grass_b for x in range(size)] for y in range(size)]

    def road_y(x):
        return 160 + 18 * math.sin(x / size * 2 * math.pi * 1.5)

    for x in range(size):
        centre = road_y(x)
        for y in range(size):
            d = abs(y - centre)
            if d < 9:
                rows[y][x] = road
            elif d < 11:
                rows[y][x] = road_edge
    # Towers: a dark base with a coloured top, beside the road.
    towers = [(40, 128, (70, 110, 230)), (104, 192, (230, 90, 70)), (168, 128, (90, 200, 230)),
              (224, 186, (240, 200, 60))]
    for tx, ty, top in towers:
        for y in range(ty - 10, ty + 11):
            for x in range(tx - 10, tx + 11):
                dx, dy = x - tx, y - ty
                if dx * dx + dy * dy <= 100:
                    rows[y][x] = (40, 44, 60) if dx * dx + dy * dy > 42 else top
    # The name, cells of 5 x 5 texels with a dark shadow, centred at row 92.
    word, cell, gap = "TOVANIX", 5, 1
    width = len(word) * (5 * cell) + (len(word) - 1) * gap * cell
    left, top_row = (size - width) // 2, 92 - (7 * cell) // 2
    for shadow, colour in ((3, (30, 30, 50)), (0, (255, 214, 60))):
        for i, letter in enumerate(word):
            gx = left + i * (5 + gap) * cell
            for gy, line in enumerate(TITLE_GLYPHS[letter]):
                for cx, mark in enumerate(line):
                    if mark != "#":
                        continue
                    for y in range(top_row + gy * cell, top_row + (gy + 1) * cell):
                        for x in range(gx + cx * cell, gx + (cx + 1) * cell):
                            rows[y + shadow][x + shadow] = colour
    write_png(path, size, size, [[(r, g, b, 255) for (r, g, b) in row] for row in rows])


def draw_cover_picture(path):
    """The loading cover: the night sky of the cover's gradient, the game's
    name above the loader's panel and the road below it, dimmed, so a
    person waiting on a load sees the game's own screen, never a blank one.
    Drawn at the view's proportions (the cover spans the view)."""
    import math
    width, height = 256, 144
    top, bottom = (30, 40, 80), (10, 10, 25)
    rows = []
    for y in range(height):
        f = y / (height - 1)
        rows.append([tuple(int(a + (b - a) * f) for a, b in zip(top, bottom)) for _ in range(width)])
    for x in range(width):
        centre = 128 + 5 * math.sin(x / width * 2 * math.pi * 1.5)
        for y in range(height):
            d = abs(y - centre)
            if d < 4:
                rows[y][x] = (70, 48, 30)
            elif d < 5:
                rows[y][x] = (52, 36, 24)
    word, cell, gap = "TOVANIX", 3, 1
    span = len(word) * 5 * cell + (len(word) - 1) * gap * cell
    left, top_row = (width - span) // 2, 8
    for i, letter in enumerate(word):
        gx = left + i * (5 + gap) * cell
        for gy, line in enumerate(TITLE_GLYPHS[letter]):
            for cx, mark in enumerate(line):
                if mark == "#":
                    for y in range(top_row + gy * cell, top_row + (gy + 1) * cell):
                        for x in range(gx + cx * cell, gx + (cx + 1) * cell):
                            rows[y][x] = (170, 140, 50)
    write_png(path, width, height, [[(r, g, b, 255) for (r, g, b) in row] for row in rows])


def draw_coin_sheet(path):
    # A coin turning about its upright axis in four frames on a 2 x 2 sheet
    # (cells 0 and 1 on the top row): face on, turned, edge on, turned back.
    # The HUD's money icon steps through it with a sheet animator; read in
    # either row order the frames still make one turn.
    import math
    cell = 32
    widths = [1.0, 0.55, 0.12, 0.55]
    rows = []
    for y in range(2 * cell):
        row = []
        for x in range(2 * cell):
            k = (y // cell) * 2 + x // cell
            dx = (x % cell + 0.5 - cell / 2.0) / (13.5 * widths[k])
            dy = (y % cell + 0.5 - cell / 2.0) / 13.5
            d = math.hypot(dx, dy)
            if d > 1.0:
                row.append((0, 0, 0, 0))
            elif d > 0.78 or widths[k] < 0.2:
                row.append((200, 130, 10, 255))
            else:
                row.append((255, 200, 40, 255))
        rows.append(row)
    write_png(path, 2 * cell, 2 * cell, rows)


# ---------------------------------------------------------------- shared assets

SOUNDS = [
    # (clip name, frequency, seconds): each distinct game sound a tone of its own
    ("CoinPickup", 880, 0.25),
    ("TowerShot", 660, 0.08),
    ("MonsterHit", 330, 0.06),
    ("MonsterDeath", 220, 0.2),
    ("TowerBuilt", 523, 0.3),
    ("WaveArrival", 392, 0.5),
    ("WaveWalk", 196, 0.4),
    ("MenuClick", 1046, 0.05),
]

MONSTERS = [
    # name, script fields, body (generator), colour
    ("WalkerSmall", {"speed": 100, "minSpeed": 40, "maxHealth": 20, "monsterType": 0, "radius": 0.5,
                     "healthDrainTime": 0.5, "minScale": 0.3},
     {"shape": "sphere", "radius": 0.5, "segments": 12, "rings": 8, "offset": [0, 0.5, 0]}, [220, 80, 60, 255]),
    ("FlyerMedium", {"speed": 90, "minSpeed": 40, "maxHealth": 25, "monsterType": 1, "radius": 0.6,
                     "healthDrainTime": 0.5, "minScale": 0.3},
     {"shape": "box", "size": [1.0, 0.5, 1.0], "offset": [0, 1.2, 0]}, [150, 90, 220, 255]),
    ("WalkerLarge", {"speed": 70, "minSpeed": 30, "maxHealth": 60, "monsterType": 0, "radius": 0.7,
                     "healthDrainTime": 0.5, "minScale": 0.4},
     {"shape": "sphere", "radius": 0.7, "segments": 12, "rings": 8, "offset": [0, 0.7, 0]}, [200, 150, 40, 255]),
    ("WalkerMedium", {"speed": 90, "minSpeed": 40, "maxHealth": 35, "monsterType": 0, "radius": 0.6,
                      "healthDrainTime": 0.5, "minScale": 0.3},
     {"shape": "box", "size": [0.9, 0.9, 0.9], "offset": [0, 0.45, 0]}, [230, 120, 170, 255]),
    ("FlyerSmall", {"speed": 130, "minSpeed": 60, "maxHealth": 18, "monsterType": 1, "radius": 0.5,
                   "healthDrainTime": 0.5, "minScale": 0.3},
     {"shape": "box", "size": [0.8, 0.4, 0.8], "offset": [0, 1.2, 0]}, [60, 180, 220, 255]),
    # The third stage's crowd: slow and hardy, so that a road fills up.
    ("WalkerHorde", {"speed": 55, "minSpeed": 30, "maxHealth": 900, "monsterType": 0, "radius": 0.5,
                     "healthDrainTime": 0.5, "minScale": 0.6},
     {"shape": "sphere", "radius": 0.5, "segments": 12, "rings": 8, "offset": [0, 0.5, 0]}, [170, 220, 50, 255]),
]

# The towers that glow, and the colour of the light each throws on the
# ground around it: a point light, drawn per pixel whatever the quality
# level's count of them, as a tower's own glow should be. The lit stages'
# ground shows it (most of all the evening stage's); an unlit ground takes
# no light.
TOWER_GLOWS = {"TowerBasic": colour(0.55, 0.75, 1.0, 1.0), "TowerHeavy": colour(1.0, 0.55, 0.35, 1.0),
               "TowerAir": colour(0.45, 0.95, 1.0, 1.0)}


def glow_light(name, rgba):
    # It lights the battle, not the HUD over it.
    return {"gameObject": name, "transform": {"m_LocalPosition": vec(0, 2.5, 0)}, "components": [
        {"class": "Light", "fields": {"m_Type": 2, "m_Color": rgba, "m_Intensity": 1.2, "m_Range": 5.0,
                                      "m_RenderMode": 1, "m_CullingMask": {"m_Bits": BATTLE_MASK}}}]}


# The effect IDs the sample's scripts play (FxManager): 1 a monster's
# death, 2 a shot's hit, 3 a tower built.
FX_DEATH, FX_HIT, FX_BUILT = 1, 2, 3
# The path preview's trail: sparks left where they were shed.
FX_PATH_TRAIL = 60


def mesh(name, spec, rgba=None):
    body = dict(spec)
    if rgba is not None:
        body["color"] = rgba
    return {"class": "Mesh", "name": name, "generate": {"mesh": body}}


def material(name, shader, texture=None, tint=None, detail=None):
    # `detail` is the second texture of the two-layer shader.
    fields = {"m_Shader": shader}
    saved = {}
    layers = [(prop, tex) for prop, tex in (("_MainTex", texture), ("_DetailTex", detail)) if tex is not None]
    if layers:
        saved["m_TexEnvs"] = [[prop, {"m_Texture": tex, "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]
                              for prop, tex in layers]
    if tint is not None:
        saved["m_Colors"] = [["_Color", tint]]
    if saved:
        fields["m_SavedProperties"] = saved
    return {"class": "Material", "name": name, "fields": fields}


def renderer(materials):
    return {"class": "MeshRenderer", "fields": {"m_Materials": materials}}


def filt(mesh_key):
    return {"class": "MeshFilter", "fields": {"m_Mesh": mesh_key}}


def shared_objects():
    objs = []
    # Shaders, written by the content builder's shader generator.
    for key, kind in [("Unlit Colour", "unlit-colour"), ("Vertex Colour", "vertex-colour"),
                      ("Textured", "textured"), ("Transparent Textured", "transparent-textured"),
                      ("Text", "text"), ("Two Layer", "two-layer"),
                      # The lit stages' ground: lit by their lights, it takes
                      # the shadows the sun casts; the graphics settings' mask
                      # shader gathers those into the screen.
                      ("Shadowed Lit Textured", "shadowed-lit-textured"), ("Screen-space Shadows", "screen-space-shadows")]:
        objs.append({"class": "Shader", "name": key, "generate": {"shader": kind}})
    # Textures.
    objs += [
        {"class": "Texture2D", "name": "FieldMask", "generate": {"texture": {"width": 32, "height": 32, "cell": 8,
                                                                            "colors": [[40, 120, 40, 255], [60, 150, 60, 255]]}}},
        {"class": "Texture2D", "name": "White", "generate": {"texture": {"width": 4, "height": 4, "cell": 4,
                                                                        "colors": [[255, 255, 255, 255]]}}},
        {"class": "Texture2D", "name": "Soft Disc", "generate": {"texture": {"width": 32, "height": 32,
                                                                            "circle": {"color": [255, 255, 255, 255], "edge": 3}}}},
        {"class": "Texture2D", "name": "Health Strip", "generate": {"texture": {"png": "Textures/health_strip.png"}}},
        {"class": "Texture2D", "name": "Star", "generate": {"texture": {"png": "Textures/star.png"}}},
        {"class": "Texture2D", "name": "Speed Button", "generate": {"texture": {"png": "Textures/speed_button.png"}}},
        {"class": "Texture2D", "name": "Star Marked", "generate": {"texture": {"png": "Textures/star_marked.png"}}},
        {"class": "Texture2D", "name": "Coin Sheet", "generate": {"texture": {"png": "Textures/coin_sheet.png"}}},
        {"class": "Texture2D", "name": "Cover", "generate": {"texture": {"png": "Textures/cover.png"}}},
        # The loading cover's panel and bar carry their colours in their
        # textures: its fades write white with the fade's alpha into every
        # material they tint.
        {"class": "Texture2D", "name": "Loading Panel", "generate": {"texture": {"width": 4, "height": 4, "cell": 4,
                                                                                "colors": [[13, 18, 31, 191]]}}},
        {"class": "Texture2D", "name": "Loading Bar", "generate": {"texture": {"width": 4, "height": 4, "cell": 4,
                                                                              "colors": [[64, 89, 153, 242]]}}},
    ]
    # Materials.
    objs += [
        material("FieldMaterial", "Textured", "FieldMask"),
        material("Spark Material", "Transparent Textured", "Soft Disc", colour(1.0, 0.8, 0.3, 1.0)),
        material("Range Material", "Transparent Textured", "White", colour(1.0, 1.0, 1.0, 0.35)),
        material("Body Material", "Vertex Colour"),
        material("Health Material", "Textured", "Health Strip"),
        material("Shot Material", "Unlit Colour", None, colour(1.0, 1.0, 0.6, 1.0)),
        material("Coin Material", "Unlit Colour", None, colour(1.0, 0.65, 0.0, 1.0)),
        material("Gem Material", "Unlit Colour", None, colour(0.3, 0.95, 1.0, 1.0)),
        material("Place Material", "Unlit Colour", None, colour(0.55, 0.5, 0.42, 1.0)),
        material("Creature Material", "Vertex Colour"),
    ]
    # The exit gate's looks: a two-tone checker that steps round its disc,
    # and its beacon.
    objs += [
        {"class": "Texture2D", "name": "Gate Texture", "generate": {"texture": {
            "width": 32, "height": 32, "cell": 8, "colors": [[90, 40, 160, 255], [40, 120, 200, 255]]}}},
        material("Gate Material", "Textured", "Gate Texture"),
        material("Gate Beacon Material", "Unlit Colour", None, colour(1.0, 0.95, 0.6, 1.0)),
        # The gate's lamp: dark until the gate has charged, then lit.
        material("Gate Lamp Dark Material", "Unlit Colour", None, colour(0.35, 0.1, 0.1, 1.0)),
        material("Gate Lamp Lit Material", "Unlit Colour", None, colour(0.25, 0.85, 1.0, 1.0)),
        mesh("Gate Lamp Mesh", {"shape": "disc", "radius": 0.5, "segments": 20}),
        # The lamp's pulse while the gate charges.
        legacy_clip("Run", ("m_ScaleCurves", [(0, (1, 1, 1)), (0.25, (1.6, 1, 1.6)), (0.5, (1, 1, 1))]), wrap=2),
        # The crystal beside the lamp, played by an Animator: it rests small
        # until the lamp lights, then swells and shrinks again and again (the
        # lamp's sequence plays the "Glow" state).
        material("Lamp Crystal Material", "Unlit Colour", None, colour(0.85, 0.95, 1.0, 1.0)),
        mesh("Lamp Crystal Mesh", {"shape": "box", "size": [0.3, 0.3, 0.3]}),
        {"class": "AnimationClip", "name": "Lamp Crystal Rest", "generate": {"animatorClip": {
            "path": "Crystal", "channel": "scale", "keys": [[0, 1, 1, 1], [1, 1, 1, 1]]}}},
        {"class": "AnimationClip", "name": "Lamp Crystal Glow", "generate": {"animatorClip": {
            "path": "Crystal", "channel": "scale", "loop": True,
            "keys": [[0, 1, 1, 1], [0.6, 2.5, 2.5, 2.5], [1.2, 1, 1, 1]]}}},
        {"class": "AnimatorController", "name": "Lamp Crystal Controller",
         "fields": {"m_AnimationClips": ["Lamp Crystal Rest", "Lamp Crystal Glow"]},
         "generate": {"animatorController": {"layer": "Base Layer", "states": [
             {"name": "Rest", "clip": 0}, {"name": "Glow", "clip": 1}]}}},
    ]
    # Meshes shared by the prefabs.
    objs += [
        mesh("Gate Disc", {"shape": "disc", "radius": 1.1, "segments": 32}),
        mesh("Gate Beacon Mesh", {"shape": "sphere", "radius": 0.35, "segments": 10, "rings": 6}),
        mesh("RangeDisc", {"shape": "disc", "radius": 0.5, "innerRadius": 0.46, "segments": 48}),
        mesh("Health Bar Quad", {"shape": "quad", "size": [1.2, 0.18], "plane": "xz"}),
        mesh("Shot Mesh", {"shape": "sphere", "radius": 0.18, "segments": 8, "rings": 6}),
        mesh("Coin Mesh", {"shape": "cylinder", "radius": 0.35, "height": 0.12, "segments": 16}),
        mesh("Gem Mesh", {"shape": "box", "size": [0.5, 0.5, 0.5]}),
        mesh("Place Mesh", {"shape": "disc", "radius": 1.0, "segments": 24, "offset": [0, 0.03, 0]}),
        mesh("Creature Mesh", {"shape": "sphere", "radius": 1.4, "segments": 16, "rings": 10, "offset": [0, 1.5, 0]},
             [90, 200, 120, 255]),
    ]
    # Sounds.
    for name, freq, secs in SOUNDS:
        objs.append({"class": "AudioClip", "name": name, "generate": {"sound": {"frequency": freq, "seconds": secs}}})
    objs += game_mixer()
    # The wave creature's eight legacy clips (walk, drop, drop loop, -, leave,
    # leave loop, wait, wait loop): a bob of its body.
    for i in range(8):
        lift = 0.2 + 0.05 * i
        keys = [{"time": 0, "value": vec(0, 0, 0), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)},
                {"time": 0.5, "value": vec(0, lift, 0), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)},
                {"time": 1, "value": vec(0, 0, 0), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)}]
        objs.append({"class": "AnimationClip", "name": "Creature Clip %d" % i, "fields": {
            "m_Legacy": True, "m_WrapMode": 2, "m_SampleRate": 30,
            "m_PositionCurves": [{"curve": {"m_Curve": keys, "m_PreInfinity": 2, "m_PostInfinity": 2,
                                            "m_RotationOrder": 4}, "path": "Body"}]}})
    # Monster prefabs: a body mesh per type and a health bar over it. The
    # bodies are solid models, not sprite quads, so each names its renderer
    # as its model: a model takes no sprite frames (a quad's four texture
    # coordinates do not fit its mesh) and keeps its size whatever its health.
    for name, fields, body, rgba in MONSTERS:
        f = dict(fields)
        f.update({"body": name + " Body", "modelRenderer": name + " Body/MeshRenderer",
                  "healthBar": name + " Health/tovanix.HealthBarStrip",
                  "deathEffect": FX_DEATH, "deathSound": 3, "hitSound": 2})
        objs.append(mesh(name + " Body Mesh", body, rgba))
        objs.append({"gameObject": name, "components": [{"script": "tovanix.Monster", "fields": f}],
                     "children": [
                         {"gameObject": name + " Body", "key": name + " Body",
                          "components": [filt(name + " Body Mesh"), renderer(["Body Material"])],
                          "children": sample_battle.monster_features(name, fields, body)},
                         {"gameObject": name + " Health", "key": name + " Health",
                          "transform": {"m_LocalPosition": vec(0, 2.2, 1.0)},
                          "components": [filt("Health Bar Quad"), renderer(["Health Material"]),
                                         {"script": "tovanix.HealthBarStrip", "fields": {"frames": 8, "frameWidth": 0.125}}]}]})
    objs.append({"gameObject": "Shot", "components": [filt("Shot Mesh"), renderer(["Shot Material"]),
                                                      {"script": "tovanix.TowerBulletInstantHit", "fields": {"hitFxId": FX_HIT}}]})
    # Towers and their shots (sample_towers.py).
    objs += sample_towers.tower_objects(sys.modules[__name__])
    objs.append({"gameObject": "Spark", "components": [
        {"class": "EllipsoidParticleEmitter", "fields": {"m_Emit": False, "m_OneShot": True, "minSize": 0.3, "maxSize": 0.6,
                                                        "minEnergy": 0.3, "maxEnergy": 0.6, "minEmission": 8, "maxEmission": 12,
                                                        "rndVelocity": vec(3, 3, 3), "m_Ellipsoid": vec(0.2, 0.2, 0.2)}},
        {"class": "ParticleAnimator"},
        {"class": "ParticleRenderer", "fields": {"m_Materials": ["Spark Material"]}}]})
    # The burst a wave's marked monster leaves where it dies (each first-stage
    # wave hands it to one of its monsters as the drop its death throws in):
    # a particle system that a sequence fires once (EffectSequencer: one Emit
    # step), its sparks thrown out of a small sphere, fading as they slow.
    objs.append(material("Burst Material", "Transparent Textured", "Soft Disc", colour(1.0, 0.25, 0.85, 1.0)))
    objs.append(material("Gate Glow Material", "Transparent Textured", "Soft Disc", colour(0.2, 1.0, 0.6, 1.0)))
    objs.append({"gameObject": "Death Burst", "components": [
        {"class": "ParticleSystem", "fields": {
            # A stored seed of its own: a new system's default is drawn from the
            # engine's seed stream, which would make the build differ run by run.
            "looping": False, "playOnAwake": False, "lengthInSec": 1.0, "randomSeed": 4242,
            "InitialModule": {"startLifetime": {"scalar": 0.6}, "startSpeed": {"scalar": 6.0},
                              "startSize": {"scalar": 0.7}},
            "EmissionModule": {"rateOverTime": {"scalar": 0.0}},
            "ShapeModule": {"type": 0}}},
        {"class": "ParticleGeometryRenderer", "fields": {"m_Materials": ["Burst Material"]}},
        {"script": "tovanix.EffectSequencer", "fields": {"playOnStart": True, "steps": [
            {"kind": 0, "particles": "Death Burst/ParticleSystem", "emitCount": 40}]}}]})
    # The path preview's trail: a small burst each time, left in the world
    # where it was shed, so a moving emitter draws a line.
    objs.append({"gameObject": "Path Trail", "components": [
        {"class": "EllipsoidParticleEmitter", "fields": {"m_Emit": False, "m_OneShot": True, "Simulate in Worldspace?": True,
                                                        "minSize": 0.4, "maxSize": 0.6, "minEnergy": 0.5, "maxEnergy": 0.8,
                                                        "minEmission": 2, "maxEmission": 3, "m_Ellipsoid": vec(0.1, 0.1, 0.1)}},
        {"class": "ParticleAnimator"},
        {"class": "ParticleRenderer", "fields": {"m_Materials": ["Spark Material"]}}]})
    # The tower-sold effect the tower menu's sell button leaves where the
    # tower stood: a pale column over the spot that rises a little and fades
    # out over two seconds, then goes. The root is turned like the battle
    # camera, so the quad's plane faces it and its height points up the
    # screen; the quad is anchored at its bottom-left corner and the effect
    # moves itself left by half its width. It floats a little over the
    # ground (local -z is world +y).
    objs.append(material("Sell Effect Material", "Transparent Textured", "White", colour(1.0, 0.95, 0.7, 0.9)))
    objs.append({"gameObject": "Sell Effect",
                 "transform": {"m_LocalRotation": {"x": 0.7071068, "y": 0, "z": 0, "w": 0.7071068}},
                 "components": [{"script": "tovanix.FXTowerSell", "fields": {"rise": 0.1, "duration": 2.0}}],
                 "children": [{"gameObject": "Sell Glow", "transform": {"m_LocalPosition": vec(0, 0, -0.3)},
                               "components": [{"class": "MeshFilter"}, renderer(["Sell Effect Material"]),
                                              {"script": "tovanix.GUIQuad", "fields": {
                                                  "size": {"x": 2.0, "y": 2.5}, "anchor": 2,
                                                  "uvMax": {"x": 1, "y": 1}}}]}]})
    objs.append({"gameObject": "Voice", "components": [{"class": "AudioSource", "fields": {"m_audioClip": "CoinPickup", "m_PlayOnAwake": False}}]})
    for name, _, _ in SOUNDS[1:]:
        objs.append({"gameObject": "Voice " + name, "components": [
            {"class": "AudioSource", "fields": {"m_audioClip": name, "m_PlayOnAwake": False}}]})
    objs.append({"gameObject": "Coin", "fields": {"m_Layer": COIN_LAYER}, "components": [
        # Drawn as a sprite of the stage's sprite batch (sample_effects.py).
        {"class": "SphereCollider", "fields": {"m_Radius": 1.0}},
        {"script": "tovanix.Coin", "fields": {"lifetime": 120, "renderer": "Coin Glow/MeshRenderer"}}],
        "children": [sample_effects.coin_glow()]})
    objs.append({"gameObject": "Gem", "components": [
        filt("Gem Mesh"), renderer(["Gem Material"]), {"script": "tovanix.Gem", "fields": {"renderer": "Gem/MeshRenderer"}}]})
    objs.append({"gameObject": "Wave Sounds", "components": [
        {"script": "tovanix.WaveSoundSet", "fields": {"arrivalSound": 5, "walkSound": 6}}]})
    # The HUD's font: a dynamic face with the atlas it packs glyphs into.
    objs += [
        {"class": "Texture2D", "name": "DejaVu Sans Atlas", "fields": {"m_TextureDimension": 2}},
        {"class": "Material", "name": "DejaVu Sans Material", "fields": {"m_Shader": "Library/velto default resources#47",
            "m_SavedProperties": {"m_TexEnvs": [["_MainTex", {"m_Texture": "DejaVu Sans Atlas",
                                                              "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]],
                                  "m_Colors": [["_Color", colour(1, 1, 1, 1)]]}}},
        # The HUD's texts draw with the content text shader: the glyph
        # atlas's alpha times the text mesh's colour.
        material("Text Material", "Text", "DejaVu Sans Atlas", colour(1, 1, 1, 1)),
        {"class": "Font", "name": "DejaVu Sans", "generate": {"font": "DejaVuSans"},
         "fields": {"m_FontSize": 16, "m_FontNames": ["DejaVu Sans"], "m_Texture": "DejaVu Sans Atlas",
                    "m_DefaultMaterial": "DejaVu Sans Material"}},
    ]
    objs += sample_battle.shared_objects()
    objs += menu_shared_objects()
    # Graphics start-up draws each of the game's shaders once (a triangle
    # that covers no pixel), so the device builds their programs before the
    # title's first frame rather than in the middle of a battle.
    # The pass types each generated kind draws with: 0 the plain pass, 4 and
    # 5 the lit forward base and additional-light passes, 8 the shadow caster.
    objs += sample_effects.shared_assets()
    pass_types = {"shadowed-lit-textured": [4, 5, 8], "vertex-colour": [0, 8]}
    objs.append({"class": "ShaderVariantCollection", "name": "Game Shaders", "fields": {"m_Shaders": [
        {"first": o["name"], "second": {"variants": [
            {"keywords": "", "passType": t} for t in pass_types.get(o["generate"]["shader"], [0])]}}
        for o in objs if o.get("class") == "Shader"]}})
    return objs + sample_screens.shared_objects()


# ---------------------------------------------------------------- stages

# The game's mixer: the music and the effects each through a group of their
# own under the master, which plays to the device. Every audio source of the
# sample routes into one of them (route_audio).
MIXER_GROUPS = [("Master", -1, 0.0), ("Music", 0, -3.0), ("Effects", 0, 0.0)]


def mixer_group_id(index):
    return {"data[0]": 0x7461786D, "data[1]": 0x69786572, "data[2]": 0, "data[3]": index + 1}


def game_mixer():
    groups = [{"m_Name": name, "m_GroupID": mixer_group_id(i), "m_Parent": parent, "m_Volume": volume,
               "m_Pitch": 1.0} for i, (name, parent, volume) in enumerate(MIXER_GROUPS)]
    objs = [{"class": "AudioMixer", "name": "Game Mixer", "fields": {"m_Groups": groups}}]
    for i, (name, _, _) in enumerate(MIXER_GROUPS[1:], 1):
        objs.append({"class": "AudioMixerGroup", "name": name + " Group",
                     "fields": {"m_AudioMixer": "Game Mixer", "m_GroupID": mixer_group_id(i)}})
    return objs


def route_audio(value, prefix):
    """Sends every audio source that names no group of its own to the effects."""
    if isinstance(value, dict):
        if value.get("class") == "AudioSource":
            value.setdefault("fields", {}).setdefault("OutputAudioMixerGroup", prefix + "Effects Group")
        for child in value.values():
            route_audio(child, prefix)
    elif isinstance(value, list):
        for child in value:
            route_audio(child, prefix)
    return value


def sound_pools():
    # One pool per game sound ID; the IDs the sample's scripts play get a
    # voice with their own tone, the rest the coin's.
    voices = {0: "Voice"}
    for i, (name, _, _) in enumerate(SOUNDS[1:], start=1):
        voices[i] = "Voice " + name
    return [{"prefab": ref(voices.get(i, "Voice")), "soundId": i, "maxVoices": 2} for i in range(61)]


def effects():
    return [{"prefab": ref("Path Trail" if i == FX_PATH_TRAIL else "Spark"), "effectId": i} for i in range(61)]


def path_object(name, points):
    return {"gameObject": name, "components": [{"script": "tovanix.RNS"}],
            "children": [{"gameObject": "%s %d" % (name, i + 1), "transform": {"m_LocalPosition": vec(x, 0, z)}}
                         for i, (x, z) in enumerate(points)]}


def road(name, path, width):
    return {"class": "Mesh", "name": name, "generate": {"mesh": {"shape": "ribbon", "path": path, "width": width,
                                                                  "y": 0.02, "color": [170, 140, 100, 255]}}}


def persistent_services():
    # The game's services that live across scenes; whichever scene starts the
    # run brings the copies that stay, and later scenes' copies go at once.
    return [
        {"gameObject": "App", "components": [{"script": "tovanix.AppBootstrap"}]},
        {"gameObject": "Progress Store", "components": [{"script": "tovanix.DeviceProgressStore"}]},
        {"gameObject": "Social Center", "components": [{"script": "tovanix.PluginSocialCenter"}]},
    ]


def gate_glow(gate):
    """The first stage's gate glow: a green haze that wells up over the gate
    as the first wave sets out and dies away a few seconds later (a particle
    system the gate's sequence starts with a PlayParticles step and stops
    with a StopParticles step; stopped, its last motes run out)."""
    name = gate + " Glow"
    system = {"class": "ParticleSystem", "fields": {
        "looping": True, "playOnAwake": False, "lengthInSec": 1.0, "autoRandomSeed": False, "randomSeed": 5151,
        "InitialModule": {"startLifetime": {"scalar": 0.8}, "startSpeed": {"scalar": 1.5},
                          "startSize": {"scalar": 0.9}},
        "EmissionModule": {"rateOverTime": {"scalar": 40.0}},
        "ShapeModule": {"type": 0}}}
    steps = [{"kind": 1, "particles": name + "/ParticleSystem", "delay": 2.5},
             {"kind": 8, "particles": name + "/ParticleSystem", "delay": 5.0}]
    return {"gameObject": name, "transform": {"m_LocalPosition": vec(0, 1.0, 0)},
            "components": [system, {"class": "ParticleGeometryRenderer", "fields": {"m_Materials": [ref("Gate Glow Material")]}},
                           {"script": "tovanix.EffectSequencer", "fields": {"playOnStart": True, "steps": steps}}]}


def exit_gate(suffix, at, glow=False):
    """Where a monster path ends, the gate the monsters make for: a disc whose
    checker steps round (SteppedOffsetScroller), a beacon over it that a
    sequence switches on and off every half second for as long as the stage
    runs (EffectSequencer: one toggling step that repeats without end), and
    sparks that rise beside it and home in on it (HomingSparkStream); with
    `glow`, the glow of `gate_glow` over it.
    No collider: taps go through to the field."""
    name = "Exit Gate" + suffix
    x, z = at
    glow_children = [gate_glow(name)] if glow else []
    sparks = {"class": "EllipsoidParticleEmitter", "fields": {
        "m_Emit": False, "m_OneShot": False, "Simulate in Worldspace?": True, "minSize": 0.3, "maxSize": 0.5,
        "minEnergy": 0.4, "maxEnergy": 0.4, "minEmission": 0, "maxEmission": 0, "m_Ellipsoid": vec(0, 0, 0)}}
    return {"gameObject": name, "transform": {"m_LocalPosition": vec(x, 0, z)},
            "components": [{"script": "tovanix.EffectSequencer", "fields": {"playOnStart": True, "steps": [
                {"kind": 3, "target": name + " Beacon", "mode": 2, "repeat": -1, "delay": 0.5}]}}],
            "children": glow_children + [
                {"gameObject": name + " Portal", "transform": {"m_LocalPosition": vec(0, 0.05, 0)},
                 "components": [filt(ref("Gate Disc")), renderer([ref("Gate Material")]),
                                {"script": "tovanix.SteppedOffsetScroller", "fields": {
                                    "interval": 0.25, "step": {"x": 0.25, "y": 0}}}]},
                {"gameObject": name + " Beacon", "transform": {"m_LocalPosition": vec(0, 0.6, 0)},
                 "components": [filt(ref("Gate Beacon Mesh")), renderer([ref("Gate Beacon Material")])]},
                {"gameObject": name + " Spark Origin", "transform": {"m_LocalPosition": vec(-3, 0.5, 1)}},
                {"gameObject": name + " Spark Target", "transform": {"m_LocalPosition": vec(0, 0.5, 0)}},
                {"gameObject": name + " Sparks", "components": [
                    sparks, {"class": "ParticleAnimator"},
                    {"class": "ParticleRenderer", "fields": {"m_Materials": [ref("Spark Material")]}},
                    {"script": "tovanix.HomingSparkStream", "fields": {
                        "origin": name + " Spark Origin", "target": name + " Spark Target",
                        "emitter": name + " Sparks/EllipsoidParticleEmitter"}}]},
                gate_lamp(name)]}


def gate_lamp(gate):
    """Beside the gate, a lamp that charges as the stage opens and then
    lights (TwoPhaseEffect, begun and finished by a sequence's messages):
    while charging it pulses and sparks gather over it; finished, the dark
    lamp gives way to the lit one (with the finishing sound) and a burst
    of sparks rises, which stops after a second and a half
    (EmitterLifeTime, counting from the stage's start). Beside the lamp a
    crystal rests until it lights, then swells and shrinks: its Animator's
    controller plays "Glow" when the sequence's last step asks for it."""
    name = gate + " Lamp"

    def sparks(key, emission, energy, velocity):
        return {"gameObject": key, "transform": {"m_LocalPosition": vec(0, 0.4, 0)}, "components": [
            {"class": "EllipsoidParticleEmitter", "fields": {
                "m_Emit": False, "m_OneShot": False, "Simulate in Worldspace?": True, "minSize": 0.25, "maxSize": 0.4,
                "minEnergy": energy, "maxEnergy": energy, "minEmission": emission, "maxEmission": emission,
                "worldVelocity": vec(0, velocity, 0), "rndVelocity": vec(velocity, 0, velocity),
                "m_Ellipsoid": vec(0.6, 0.1, 0.6)}},
            {"class": "ParticleAnimator"},
            {"class": "ParticleRenderer", "fields": {"m_Materials": [ref("Spark Material")]}}]}

    burst = sparks(name + " Burst", 40, 0.5, 2.0)
    burst["components"].append({"script": "tovanix.EmitterLifeTime", "fields": {"lifeTime": 5.5}})
    return {"gameObject": name, "transform": {"m_LocalPosition": vec(1.5, 0, 2.5)},
            "components": [{"class": "AudioSource", "fields": {"m_audioClip": ref("WaveArrival"), "m_PlayOnAwake": False}},
                           {"script": "tovanix.TwoPhaseEffect", "fields": {
                               "animation": name + " Pulse/Animation", "source": name + "/AudioSource",
                               "emitters": [name + " Charge/EllipsoidParticleEmitter"],
                               "emittersAfter": [name + " Burst/EllipsoidParticleEmitter"],
                               "renderersShow": [name + " Lit/MeshRenderer"],
                               "renderersHide": [name + " Dark/MeshRenderer"]}},
                           {"script": "tovanix.EffectSequencer", "fields": {"playOnStart": True, "steps": [
                               {"kind": 4, "target": name, "message": "Begin", "delay": 1.0},
                               {"kind": 4, "target": name, "message": "Finish", "delay": 3.0},
                               {"kind": 7, "target": name + " Crystal Rig", "animatorState": "Glow"}]}}] +
            sample_screens.lamp_click_effect(),
            "children": [
                {"gameObject": name + " Pulse", "components": [legacy_animation([ref("Run")])], "children": [
                    {"gameObject": name + " Dark", "transform": {"m_LocalPosition": vec(0, 0.06, 0)},
                     "components": [filt(ref("Gate Lamp Mesh")), renderer([ref("Gate Lamp Dark Material")])]},
                    {"gameObject": name + " Lit", "transform": {"m_LocalPosition": vec(0, 0.07, 0)},
                     "components": [filt(ref("Gate Lamp Mesh")),
                                    {"class": "MeshRenderer", "fields": {
                                        "m_Materials": [ref("Gate Lamp Lit Material")], "m_Enabled": False}}]}]},
                sparks(name + " Charge", 25, 0.4, 0.5), burst,
                # Beside the lamp rather than over it, so it never hides the lamp.
                {"gameObject": name + " Crystal Rig", "transform": {"m_LocalPosition": vec(2.4, 0, 0)}, "components": [
                    {"class": "Animator", "fields": {"m_Controller": ref("Lamp Crystal Controller")}}],
                 "children": [{"gameObject": "Crystal", "key": name + " Crystal", "transform": {"m_LocalPosition": vec(0, 0.5, 0)},
                               "components": [filt(ref("Lamp Crystal Mesh")), renderer([ref("Lamp Crystal Material")])]}]}]}


def path_preview(pname):
    """A trail that runs once along a monster path as the stage opens
    (PathEffectRunner, not looping), showing where the monsters will
    walk."""
    return {"gameObject": pname + " Preview", "components": [{"script": "tovanix.PathEffectRunner", "fields": {
        "pathObject": pname, "speed": 10.0, "effectId": FX_PATH_TRAIL, "loop": False}}]}


def sun_rotation(pitch, yaw):
    """The rotation (a quaternion) that turns the light's forward axis down
    by `pitch` degrees and then about y by `yaw` degrees."""
    px, py = math.radians(pitch) / 2, math.radians(yaw) / 2
    # The turn about y applied after the one about x: q = q_y * q_x.
    return {"x": math.cos(py) * math.sin(px), "y": math.sin(py) * math.cos(px),
            "z": -math.sin(py) * math.sin(px), "w": math.cos(py) * math.cos(px)}


def sun(light):
    """A lit stage's directional light: (pitch, yaw, colour, intensity,
    shadow strength or None)."""
    pitch, yaw, rgba, intensity, shadows = light
    # The battle's light: the HUD over it is drawn as it is.
    fields = {"m_Type": 1, "m_Color": rgba, "m_Intensity": intensity, "m_CullingMask": {"m_Bits": BATTLE_MASK}}
    if shadows is not None:
        # Hard shadows (the quality level the game plays at has no soft
        # ones) of the given strength, at the light's own high resolution so
        # that a small walker's shadow keeps its shape on a field this wide.
        fields["m_Shadows"] = {"m_Type": 1, "m_Strength": shadows, "m_Resolution": 2}
    return {"gameObject": "Sun", "transform": {"m_LocalPosition": vec(0, 10, 0),
                                               "m_LocalRotation": sun_rotation(pitch, yaw)},
            "components": [{"class": "Light", "fields": fields}]}


# A lit stage's camera sits lower than an unlit one's: the quality level's
# shadow distance (20) is measured from it, and the ground must lie inside
# it. Looking straight down through an orthographic projection, the camera
# shows the same picture from either height.
CAMERA_HEIGHT, LIT_CAMERA_HEIGHT = 20, 14


# A wave's walk-in: its creature walks the arrival path for this long before
# its monsters come, the time in which calling the wave early earns a bonus
# (ten points a second still ahead), long enough for a person to see it come
# and act.
WALK_IN = 5.0


def stage(stage_key, lives, money, places, paths, waves, ground, gems=(0, 0), drop=None, light=None, gate_glows=False,
          panel=(8, 2 * 55)):
    """paths: {name: points}; waves: list of (path name, monster, count,
    reward, start delay, spawn interval[, further wave fields]); drop: the prefab each wave hands
    one of its monsters, thrown in where that monster dies; light: the
    stage's sun (see `sun`), whose light (and the towers' glows) the
    ground, the roads and the build spots then take; gate_glows: each exit
    gate gets its glow (see `gate_glow`); panel: where the automatic
    player's panel stands, in screen pixels from the top left, on ground no
    road, build spot or gate of the stage reaches."""
    height = LIT_CAMERA_HEIGHT if light else CAMERA_HEIGHT
    objs = persistent_services() + [
        # The stage's render settings, stored as a scene's are: no fog, a flat
        # grey ambient and no sky (the backdrop camera clears to a colour).
        # The stage's shaders are unlit or carry their own ambient, so none
        # of it changes the picture.
        {"class": "RenderSettings", "key": "RenderSettings", "fields": {
            "m_Fog": False, "m_FogMode": 3, "m_FogColor": colour(0.5, 0.5, 0.5, 1.0), "m_FogDensity": 0.01,
            "m_LinearFogStart": 0, "m_LinearFogEnd": 300, "m_AmbientMode": 3,
            "m_AmbientSkyColor": colour(0.2, 0.2, 0.2, 1.0), "m_AmbientIntensity": 1}},
        # Three cameras draw in depth order: the backdrop clears the screen,
        # the battle camera draws the field over it, and the GUI scene's
        # camera (depth 2) draws the HUD over both without clearing.
        {"gameObject": "Backdrop Camera", "transform": {"m_LocalPosition": vec(0, 10, -10)},
         "components": [{"class": "Camera", "fields": {"m_Depth": -1, "m_ClearFlags": 2,
                                                       "m_BackGroundColor": colour(0.08, 0.1, 0.08, 1.0),
                                                       "m_CullingMask": {"m_Bits": 0}}}]},
        {"gameObject": "Battle Camera", "fields": {"m_Tag": 5},
         "transform": {"m_LocalPosition": vec(0, height, 1), "m_LocalRotation": {"x": 0.7071068, "y": 0, "z": 0, "w": 0.7071068}},
         "components": [{"class": "Camera", "fields": {"orthographic": True, "orthographic size": 11, "m_Depth": 0,
                                                       "m_ClearFlags": 3,
                                                       "m_CullingMask": {"m_Bits": BATTLE_MASK},
                                                       # A lit stage's lights are drawn per pixel.
                                                       **({"m_RenderingPath": 1} if light else {})}},
                        {"script": "tovanix.CameraIntroZoom", "fields": {
                            "startPosition": vec(0, height, 1), "endPosition": vec(0, height, 1), "startSize": 11,
                            "duration": 0.5,
                            "positionCurve": linear_curve(), "sizeCurve": linear_curve()}},
                        *sample_battle.camera_components(height)]},
    ]
    battle = [{"script": "tovanix.GameClock"}, {"script": "tovanix.MonsterManager"},
              {"script": "tovanix.GameStatus", "fields": {"sellRefundFactor": 0.75, "speedSetting": 2}},
              {"script": "tovanix.Level", "fields": {"startLives": lives, "startMoney": money, "difficulty": 0,
                                                     "maskTexture": ref("FieldMask"),
                                                     "towerPrefabs": sample_towers.level_tower_prefabs(stage_key)}},
              {"script": "tovanix.TowerManager"},
              {"script": "tovanix.CoinsManager", "fields": {"coinPrefab": ref("Coin"), "coinContainer": "Coins",
                                                            "dropContainer": "Drops"}},
              {"script": "tovanix.SoundPlayer", "fields": {"soundEnabled": True, "pools": sound_pools()}},
              {"script": "tovanix.FxManager", "fields": {"effects": effects()}},
              # The developer window's settings stay hidden when a person plays:
              # drawn over the top bar they would cover its buttons. The
              # automatic player's runs still draw its panel, in screen pixels
              # (the builder has no screen to size it from) below the top bar,
              # where it hides no HUD element, and off the stage's roads.
              {"script": "tovanix.DebugWindow", "fields": {
                  "showHealthBars": True, "showSettings": False,
                  "windowRect": {"x": panel[0], "y": panel[1], "width": 320, "height": 100}}},
              # The drag holds the tower at the helper's height over the field.
              {"script": "tovanix.Drag"}, {"script": "tovanix.HelperClass"},
              {"script": "tovanix.TapSelection"}]
    objs.append({"gameObject": "Battle", "components": battle, "children": [
        {"gameObject": "Gems", "transform": {"m_LocalPosition": vec(gems[0], 0, gems[1])},
         "components": [{"script": "tovanix.GemsPool", "fields": {"gemPrefab": ref("Gem"), "capacity": 10,
                                                                  "ringRadius": 1.0, "pickupRadius": 1.0}}]}]})
    objs.append({"gameObject": "Music", "components": [
        {"class": "AudioSource", "fields": {"m_audioClip": ref("CoinPickup"),
                                            "OutputAudioMixerGroup": ref("Music Group")}},
        {"script": "tovanix.MusicManager", "fields": {"playOnStart": False}}]})
    objs += [{"gameObject": "Coins"}, {"gameObject": "Drops"}]
    objs += sample_towers.stage_objects(stage_key)
    # The ground, and the road along each monster path.
    tint_a, tint_b = ground
    objs += [
        {"class": "Texture2D", "name": "Ground Texture", "generate": {"texture": {
            "width": 128, "height": 128, "noise": {"colors": [tint_a, tint_b], "scale": 8, "seed": 11}}}},
        {"class": "Texture2D", "name": "Road Texture", "generate": {"texture": {
            "width": 64, "height": 64, "noise": {"colors": [[150, 120, 80, 255], [185, 155, 110, 255]], "scale": 4, "seed": 5}}}},
        material("Ground Material", ref("Shadowed Lit Textured" if light else "Textured"), "Ground Texture"),
        material("Road Material", ref("Shadowed Lit Textured" if light else "Textured"), "Road Texture"),
        mesh("Ground Mesh", {"shape": "quad", "size": [44, 26], "plane": "xz", "offset": [0, 0, 1]}),
        {"gameObject": "Ground", "components": [filt("Ground Mesh"), renderer(["Ground Material"])]},
    ]
    place_material = ref("Place Material")
    if light:
        objs += [sun(light), material("Lit Place Material", ref("Shadowed Lit Textured"), None, colour(0.55, 0.5, 0.42, 1.0))]
        place_material = "Lit Place Material"
    for pname, points in paths.items():
        objs.append(path_object(pname, points))
    # One road from each arrival path's start to its monster path's end: two
    # ribbons meeting at an angle would leave a wedge open where the curves
    # join, so the road follows a curve through both paths' points.
    for pname, points in paths.items():
        if pname.startswith("Monster Path"):
            arrival = paths["Arrival Path" + pname[len("Monster Path"):]]
            joined = list(arrival) + [p for p in points if p not in arrival[-1:]]
            objs.append(path_object(pname + " Road Path", joined))
            objs.append(road(pname + " Road Mesh", pname + " Road Path", 1.8))
            objs.append({"gameObject": pname + " Road", "components": [filt(pname + " Road Mesh"),
                                                                      renderer(["Road Material"])]})
    for pname, points in paths.items():
        if pname.startswith("Monster Path"):
            objs.append(exit_gate(pname[len("Monster Path"):], points[-1], glow=gate_glows))
            objs.append(path_preview(pname))
    # Build spots: a disc to see and a trigger the dragged tower meets, tall
    # enough to reach it at the height it is dragged at.
    place_children = []
    for i, (x, z) in enumerate(places):
        place_children.append({"gameObject": "Place %d" % (i + 1), "fields": {"m_Tag": PLACE_TAG},
                               "transform": {"m_LocalPosition": vec(x, 0, z)},
                               "components": [{"class": "BoxCollider", "fields": {"m_IsTrigger": True, "m_Size": vec(2, 40, 2),
                                                                                  "m_Center": vec(0, 0, 0)}},
                                              sample_towers.place_component(stage_key, i)],
                               "children": [{"gameObject": "Spot %d" % (i + 1), "components": [
                                   filt(ref("Place Mesh")), renderer([place_material])]}]})
    objs.append({"gameObject": "Tower Places", "components": [{"script": "tovanix.TowerPlaceManager",
                                                              "fields": {"autoReveal": True, "revealStepTime": 0.15}}],
                 "children": place_children})
    objs += sample_towers.place_effects(stage_key, places)
    # Waves, each with its sound set and its creature (who brings the
    # monsters in along the arrival path).
    wave_children = []
    for i, (pname, monster, count, reward, delay, interval, *bonus) in enumerate(waves):
        suffix = pname[len("Monster Path"):]
        wave_children.append({"gameObject": "Wave %d" % (i + 1), "components": [{"script": "tovanix.Wave", "fields": {
            "startDelay": delay, "walkTime": WALK_IN, "spawnInterval": interval, "count": count, "totalReward": reward,
            "leaveDelay": 2.0, "arrivalPathObject": "Arrival Path" + suffix, "departurePathObject": "Departure Path" + suffix,
            "spawnPathObject": pname, "monsterPrefab": ref(monster), "soundSetPrefab": ref("Wave Sounds"),
            **({"dropPrefab": ref(drop)} if drop else {}), **(bonus[0] if bonus else {})}}],
            "children": [{"gameObject": "Creature %d" % (i + 1), "key": "Creature %d" % (i + 1), "components": [
                {"class": "Animation", "fields": {"m_Animation": ref("Creature Clip 0"),
                                                  "m_Animations": [ref("Creature Clip %d" % c) for c in range(8)],
                                                  "m_PlayAutomatically": False, "m_WrapMode": 2}},
                {"script": "tovanix.BigDaddyAnimation"}],
                "children": [{"gameObject": "Body", "key": "Creature %d Body" % (i + 1), "components": [
                    filt(ref("Creature Mesh")), renderer([ref("Creature Material")])]}]}]})
    objs.append({"gameObject": "Waves", "components": [{"script": "tovanix.WaveManager", "fields": {"startIndex": 0}}],
                 "children": wave_children})
    objs += sample_effects.stage_decoration(stage_key)
    return {"objects": objs}


def reverse(points):
    return list(reversed(points))


def stage_11():
    arrival = [(-20, 9), (-17, 8), (-14, 7)]
    paths = {"Arrival Path": arrival, "Departure Path": reverse(arrival),
             "Monster Path": [(-14, 7), (-9, 4), (-4, 3), (0, 0), (4, -1), (9, -4), (14, -6)]}
    places = [(-9, 7), (-6, 1), (-3, 6), (-1, -2), (2, 3), (3, -4), (7, 1), (9, -7)]
    waves = [("Monster Path", "FlyerMedium", 6, 60, 2.0, 1.0),
             ("Monster Path", "WalkerSmall", 8, 80, 4.0, 0.8),
             ("Monster Path", "WalkerSmall", 10, 120, 4.0, 0.6)]
    return stage("Stage_11", 10, 800, places, paths, waves, ([70, 140, 60, 255], [95, 165, 80, 255]),
                 drop="Death Burst", gate_glows=True, panel=(1006, 2 * 55))


def stage_bench():
    """The first stage's field with 20 waves of 6 to 25 monsters: the battle the
    stage benchmark plays (`make_sample.py --bench-stage <file>`)."""
    arrival = [(-20, 9), (-17, 8), (-14, 7)]
    paths = {"Arrival Path": arrival, "Departure Path": reverse(arrival),
             "Monster Path": [(-14, 7), (-9, 4), (-4, 3), (0, 0), (4, -1), (9, -4), (14, -6)]}
    places = [(-9, 7), (-6, 1), (-3, 6), (-1, -2), (2, 3), (3, -4), (7, 1), (9, -7)]
    waves = []
    for i in range(20):
        monster = "FlyerMedium" if i % 3 == 0 else "WalkerSmall"
        waves.append(("Monster Path", monster, 6 + i, 10 * (6 + i), 2.0 if i == 0 else 4.0, round(1.0 - 0.03 * i, 2)))
    return stage("Stage_11", 20, 3000, places, paths, waves, ([70, 140, 60, 255], [95, 165, 80, 255]))


def stage_12():
    arrival = [(-20, -8), (-17, -7), (-15, -6)]
    paths = {"Arrival Path": arrival, "Departure Path": reverse(arrival),
             "Monster Path": [(-15, -6), (-10, -6), (-7, -1), (-9, 5), (-4, 8), (1, 5), (3, -1), (8, -3),
                              (11, 3), (16, 6)]}
    places = [(-12, -3), (-11, 1), (-5, 3), (-6, 8), (-1, 1), (1, 9), (5, 2), (6, -5), (10, -1), (14, 2)]
    waves = [("Monster Path", "WalkerSmall", 8, 70, 2.0, 0.9),
             ("Monster Path", "FlyerMedium", 8, 80, 4.0, 0.8),
             ("Monster Path", "WalkerLarge", 6, 100, 4.0, 1.0),
             ("Monster Path", "FlyerSmall", 10, 110, 4.0, 0.6),
             ("Monster Path", "WalkerSmall", 14, 140, 4.0, 0.5)]
    # A sunny stage: the sun stands high in the upper left, so monsters and
    # towers cast their shadows down and to the right of them.
    return stage("Stage_12", 10, 700, places, paths, waves, ([120, 135, 70, 255], [145, 160, 90, 255]),
                 light=(55, 135, colour(1.0, 0.95, 0.85, 1.0), 0.9, 0.6), panel=(420, 540))


def stage_13():
    north = [(-20, 9), (-17, 8), (-15, 7)]
    south = [(-20, -5), (-17, -4), (-15, -3)]
    paths = {"Arrival Path": north, "Departure Path": reverse(north),
             "Monster Path": [(-15, 7), (-9, 6), (-5, 4.5), (0, 4.5), (5, 4.5), (10, 3.5), (16, 1)],
             "Arrival Path B": south, "Departure Path B": reverse(south),
             "Monster Path B": [(-15, -3), (-9, -3), (-4, -2.5), (0, -2.5), (5, -2), (10, -1.5), (16, 1)]}
    places = [(-12, 1.5), (-8, 1.5), (-4, 1), (0, 1), (4, 1), (8, 1), (12, 5.5), (12, -3.5), (-2, 8), (-2, -6)]
    waves = [("Monster Path", "WalkerSmall", 8, 80, 2.0, 0.9),
             ("Monster Path B", "WalkerSmall", 8, 90, 4.0, 0.9),
             ("Monster Path", "FlyerMedium", 6, 110, 4.0, 1.0),
             ("Monster Path B", "WalkerMedium", 8, 120, 4.0, 0.8),
             ("Monster Path", "WalkerLarge", 6, 150, 4.0, 1.0),
             ("Monster Path B", "WalkerSmall", 12, 160, 4.0, 0.5),
             # The last three waves crowd both roads: hardy, slow walkers a
             # little over half a body apart, so each road fills from its
             # start to the gate and stays full while the next wave follows
             # on the other, and 60 and more walk in view together (towers
             # thin them slowly; the finale's 20 lives leave room for the
             # few that get through).
             ("Monster Path", "WalkerHorde", 60, 180, 4.0, 10),
             ("Monster Path B", "WalkerHorde", 60, 220, 0.5, 10),
             ("Monster Path", "WalkerHorde", 60, 240, 0.5, 10)]
    # An evening stage: a low, dim, orange sun without shadows, under which
    # the towers' glow shows on the ground around them.
    return stage("Stage_13", 20, 1000, places, paths, waves, ([150, 130, 80, 255], [175, 155, 100, 255]), gems=(15, 1),
                 light=(35, 120, colour(1.0, 0.7, 0.45, 1.0), 0.6, None), panel=(640, 545))


# ---------------------------------------------------------------- GUI scene

def gui_quad(name, x, y, w, h, mat, extra=None, children=None, key=None, active=True, anchor=4, z=0.0, tag=None,
             layer=GUI_LAYER):
    obj = {"gameObject": name, "fields": {"m_Layer": layer},
           "transform": {"m_LocalPosition": vec(x, y, z)},
           "components": [{"class": "MeshFilter"}, renderer([mat]),
                          {"script": "tovanix.FastGUITextureC", "fields": {"size": {"x": w, "y": h}, "anchor": anchor,
                                                                          "uvMax": {"x": 1, "y": 1}}}] + (extra or [])}
    if not active:
        obj["fields"]["m_IsActive"] = False
    if tag is not None:
        obj["fields"]["m_Tag"] = tag
    if key:
        obj["key"] = key
    if children:
        obj["children"] = children
    return obj


def gui_text(name, x, y, text, size=14, anchor=4, rgba=(255, 255, 255, 255), key=None, z=-1.0, align=1,
             layer=GUI_LAYER, shared=ref):
    # A text mesh draws through the mesh renderer beside it, with the font's
    # material; the character size turns the font's pixels into points.
    # `shared` names the shared assets (as themselves inside that file).
    obj = {"gameObject": name, "fields": {"m_Layer": layer}, "transform": {"m_LocalPosition": vec(x, y, z)},
           "components": [{"class": "MeshRenderer", "fields": {"m_Materials": [shared("Text Material")]}},
                          {"class": "TextMesh", "fields": {"m_Text": text, "m_Font": shared("DejaVu Sans"), "m_FontSize": size,
                                                           "m_CharacterSize": 10.0, "m_Anchor": anchor, "m_Alignment": align,
                                                           "m_Color": {"rgba": (rgba[3] << 24) | (rgba[2] << 16) | (rgba[1] << 8) | rgba[0]}}}]}
    if key:
        obj["key"] = key
    return obj


def box(w, h):
    return {"class": "BoxCollider", "fields": {"m_Size": vec(w, h, 10), "m_Center": vec(0, 0, 0)}}


def screen_body():
    # The screen stack picks a screen by the transform its ray hits, which is
    # the rigidbody's when the collider has one: a kinematic body on the
    # screen's root turns its button colliders into one compound collider
    # that answers with the root, where the screen's script sits.
    return {"class": "Rigidbody", "fields": {"m_IsKinematic": True, "m_UseGravity": False}}


# Localised texts: the key, then one column per language number from 0
# (the game starts in language 1, English; 2 is German). Every scene with a
# Localizer carries the whole table: the first scene's Localizer stays for the
# run, whichever scene that is.
TEXTS = [
    ("LoadingTapToContinue", "Tap to continue", "Tippen zum Fortfahren"),
    # The tips the loading cover shows, one at random at every scene change.
    ("LoadingTipUpgrade", "Tap a tower to upgrade or sell it", "Tippe auf einen Turm, um ihn auszubauen oder zu verkaufen"),
    ("LoadingTipEarly", "Call a wave early for a bonus", "Rufe eine Welle früher für einen Bonus"),
    ("LoadingTipAir", "Only air towers reach flying monsters", "Nur Lufttürme erreichen fliegende Monster"),
    ("tower.upgrade.max", "Top level", "Höchste Stufe"),
] + sample_towers.texts() + [
    ("EndDialogNoRank", "-", "-"),
    ("EndDialogTotal", "Total", "Gesamt"),
    ("EndDialogPiece1", "Early calls", "Frühe Wellen"),
    ("EndDialogPiece2", "Waves cleared", "Wellen geschafft"),
    ("EndDialogPiece3", "Lives kept", "Leben behalten"),
    ("EndDialogPiece4", "Money left", "Geld übrig"),
    ("EndDialogPiece5", "Total", "Gesamt"),
    ("EndDialogPiece6", "", ""),
] + [
    # The end dialog's captions name the score lines counted so far.
    ("EndDialogCaption%d" % step, "\n".join("{%d}" % i for i in range(min(step, 4))),
     "\n".join("{%d}" % i for i in range(min(step, 4)))) for step in range(1, 8)
] + [
    # The level select's start panel: {0} is the player's place among
    # friends; the waiting line shows the perfect stages so far ({0})
    # against the stage's requirement ({1}).
    ("StageRankLine", "Rank among friends: {0}", "Rang unter Freunden: {0}"),
    ("StageNoRank", "none yet", "noch keiner"),
    ("StageRequirementLine", "Perfect stages: {0} of {1}", "Perfekte Stufen: {0} von {1}"),
    # The level select's journey badge: the points still to go ({0}), and
    # the line once none are left.
    ("RemainingCount", "Journey: {0} to go", "Reise: noch {0}"),
    ("RemainingNone", "Journey done: menu", "Reise geschafft: Menü"),
    # The credits' player line: the prefix, then the signed-in player or
    # the text for nobody signed in.
    ("CreditsPlayer", "Player: ", "Spieler: "),
    ("CreditsNoPlayer", "not signed in", "nicht angemeldet"),
    # The title's panel line: ready, or playing without a connection.
    ("TitleReady", "Ready to play", "Bereit zum Spielen"),
    ("TitleOffline", "No connection: playing offline", "Keine Verbindung: es wird offline gespielt"),
] + sample_screens.TEXTS
TEXTS += sample_tutorial.TEXTS


def localizer():
    return {"gameObject": "Texts", "fields": {"m_Layer": GUI_LAYER}, "components": [{"script": "tovanix.Localizer", "fields": {
        "texts": [{"columns": [key, english, english, german]} for key, english, german in TEXTS],
        **sample_screens.localizer_fields()}}]}


def gui_materials():
    # The GUI scenes' own materials: the panels, buttons, loading cover and
    # stars of the battle GUI and the menus.
    return [
        {"class": "Material", "name": "Panel Material", "fields": {"m_Shader": ref("Transparent Textured"), "m_SavedProperties": {
            "m_TexEnvs": [["_MainTex", {"m_Texture": ref("White"), "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]],
            "m_Colors": [["_Color", colour(0.05, 0.07, 0.12, 0.75)]]}}},
        {"class": "Material", "name": "Button Material", "fields": {"m_Shader": ref("Transparent Textured"), "m_SavedProperties": {
            "m_TexEnvs": [["_MainTex", {"m_Texture": ref("White"), "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]],
            "m_Colors": [["_Color", colour(0.25, 0.35, 0.6, 0.95)]]}}},
        {"class": "Material", "name": "Speed Button Material", "fields": {"m_Shader": ref("Transparent Textured"),
            "m_SavedProperties": {"m_TexEnvs": [["_MainTex", {"m_Texture": ref("Speed Button"), "m_Scale": {"x": 1, "y": 1},
                                                              "m_Offset": {"x": 0, "y": 0}}]]}}},
        {"class": "Material", "name": "Cover Material", "fields": {"m_Shader": ref("Transparent Textured"), "m_SavedProperties": {
            "m_TexEnvs": [["_MainTex", {"m_Texture": ref("Cover"), "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]]}}},
        {"class": "Material", "name": "Star Material", "fields": {"m_Shader": ref("Transparent Textured"), "m_SavedProperties": {
            "m_TexEnvs": [["_MainTex", {"m_Texture": ref("Star"), "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]]}}},
        {"class": "Material", "name": "Loading Panel Material", "fields": {"m_Shader": ref("Transparent Textured"),
            "m_SavedProperties": {"m_TexEnvs": [["_MainTex", {"m_Texture": ref("Loading Panel"), "m_Scale": {"x": 1, "y": 1},
                                                              "m_Offset": {"x": 0, "y": 0}}]]}}},
        {"class": "Material", "name": "Loading Bar Material", "fields": {"m_Shader": ref("Transparent Textured"),
            "m_SavedProperties": {"m_TexEnvs": [["_MainTex", {"m_Texture": ref("Loading Bar"), "m_Scale": {"x": 1, "y": 1},
                                                              "m_Offset": {"x": 0, "y": 0}}]]}}},
    ]


def loading_cover():
    # The loading cover, kept across scene loads: the first scene's cover
    # stays, and the copy every later scene brings goes at once.
    # It has a layer and a camera of its own, the screen's `companion`: the
    # camera is on only while the cover is up, so a scene under a cover that
    # has faded out no longer pays for a full-screen quad of alpha 0 each
    # frame. It draws after every scene camera (depth 3), with the GUI
    # cameras' projection and depth range, so the cover looks as before.
    def on_cover(obj):
        obj["fields"]["m_Layer"] = COVER_LAYER
        for child in obj.get("children", []):
            on_cover(child)
        return obj
    camera = {"gameObject": "Loading Camera", "fields": {"m_Layer": COVER_LAYER},
              "transform": {"m_LocalPosition": vec(0, 0, -100)},
              "components": [{"class": "Camera", "fields": {"m_Enabled": False,
                                                            "orthographic": True, "orthographic size": VIEW_H / 2,
                                                            "m_Depth": 3, "m_ClearFlags": 3,
                                                            "m_CullingMask": {"m_Bits": 1 << COVER_LAYER},
                                                            "near clip plane": 1, "far clip plane": 200}}]}
    return {"gameObject": "Loading", "fields": {"m_Layer": COVER_LAYER}, "components": [{"script": "tovanix.GUILoadingScreen", "fields": {
        "coverTime": 0.5, "detailTime": 0.5, "details": "Loading Details", "progressFrame": "Loading Frame",
        "background": "Loading Background", "text": "Loading Text/TextMesh", "companion": "Loading Camera/Camera",
        "tipKeys": ["LoadingTipUpgrade", "LoadingTipEarly", "LoadingTipAir"]}}],
        "children": [on_cover(child) for child in [
                     gui_quad("Loading Background", 0, 0, VIEW_W, VIEW_H, "Cover Material", z=-20),
                     gui_quad("Loading Details", 0, 40, 420, 40, "Loading Panel Material", z=-21),
                     gui_quad("Loading Frame", 0, -60, 300, 16, "Loading Panel Material", z=-21,
                              # Anchored at its top-left corner, so that it
                              # grows to the right: 6 up to sit centred.
                              children=[gui_quad("Loading Bar", -148, 6, 296, 12, "Loading Bar Material", anchor=0,
                                                 z=-0.5)]),
                     # The tip, on the details panel.
                     gui_text("Loading Text", 0, 40, "Loading", size=14, key="Loading Text", z=-22)]] + [camera]}


def gui_scene():
    top = VIEW_H / 2
    right = VIEW_W / 2
    objs = [
        {"gameObject": "Screens", "fields": {"m_Layer": GUI_LAYER}, "components": [{"script": "tovanix.ScreenStack", "fields": {
            "guiCamera": "GUI Camera/Camera", "screens": ["Pause/tovanix.PauseMenu", "Level End/tovanix.DialogEndGame",
                                                          "Confirm/tovanix.ConfirmDialog"] +
                                                         sample_tutorial.gui_screens()}}]},
        # The pointer front end offers every pointer to the screen stack first,
        # so it lives in the scene that holds the stack (the battle scene is
        # loaded into this one); on the GUI's layer, it keeps taking the pause
        # screen's taps while a pause stands the battle's scripts still.
        {"gameObject": "Touch", "fields": {"m_Layer": GUI_LAYER}, "components": [{"script": "tovanix.TouchController", "fields": {
            "screenStack": "Screens/tovanix.ScreenStack"}}]},
        {"gameObject": "GUI Camera", "fields": {"m_Layer": GUI_LAYER}, "transform": {"m_LocalPosition": vec(0, 0, -100)},
         "components": [{"class": "Camera", "fields": {"orthographic": True, "orthographic size": top, "m_Depth": 2,
                                                       "m_ClearFlags": 3, "m_CullingMask": {"m_Bits": 1 << GUI_LAYER},
                                                       "near clip plane": 1, "far clip plane": 200}},
                        {"script": "tovanix.GUICamera", "fields": {
                            "towerButtonsRoot": "Tower Buttons", "guiCamera": "GUI Camera/Camera",
                            "pauseScreen": "Pause/tovanix.PauseMenu", "infoPanel": "Level End",
                            "screenStack": "Screens/tovanix.ScreenStack", "overlay": "Overlay/tovanix.TweenBase",
                            "overlayTarget": "Overlay", "levelEndScreen": "Level End/tovanix.DialogEndGame",
                            "speedButton": "Speed Button/tovanix.GUIButtonSpeed",
                            "confirmDialog": "Confirm/tovanix.ConfirmDialog",
                            **sample_tutorial.gui_camera_fields()}}]},
    ] + gui_materials() + [
        # The money icon's sheet: one cell of the 2 x 2 coin sheet at a time.
        {"class": "Material", "name": "Coin Sheet Material", "fields": {"m_Shader": ref("Transparent Textured"), "m_SavedProperties": {
            "m_TexEnvs": [["_MainTex", {"m_Texture": ref("Coin Sheet"), "m_Scale": {"x": 0.5, "y": 0.5},
                                        "m_Offset": {"x": 0, "y": 0}}]]}}},
    ]
    # The top bar: the speed button in the top-left corner, the pause button
    # in the top-right one (the buttons move their centres 25 points in from
    # the corners), money, lives and the wave counters between them.
    bar_y = top - 25
    objs.append(gui_quad("Top Bar", 0, top - 25, VIEW_W, 50, "Panel Material", z=1))
    # The money and lives texts follow the battle's figures.
    # A coin turning beside the money: a sheet animator steps the icon's
    # texture through the coin sheet's four cells (no random draw: each pass
    # plays once).
    objs.append(gui_quad("Money Icon", -right + 68, bar_y, 20, 20, "Coin Sheet Material", z=-1, extra=[
        {"script": "tovanix.SheetAnimator", "fields": {"columns": 2, "rows": 2, "endMode": 2, "sequences": [
            {"frames": [0, 1, 2, 3], "minRepeats": 1, "maxRepeats": 1, "frameTime": 0.15, "repeats": 1}]}}]))
    money = gui_text("Money Text", -right + 110, bar_y, "$", key="Money Text")
    money["components"].append({"script": "tovanix.HudStatusText", "fields": {
        "text": "Money Text/TextMesh", "figure": 0, "prefix": "$ "}})
    objs.append(money)
    lives = gui_text("Lives Text", -right + 200, bar_y, "Lives", key="Lives Text")
    lives["components"].append({"script": "tovanix.HudStatusText", "fields": {
        "text": "Lives Text/TextMesh", "figure": 1, "prefix": "Lives "}})
    objs.append(lives)
    objs.append({"gameObject": "Waves Counter", "fields": {"m_Layer": GUI_LAYER}, "components": [
        {"script": "tovanix.WaveNumberText", "fields": {"text": "Wave Number Text/TextMesh"}},
        {"script": "tovanix.TextWavesNum", "fields": {"text": "Waves Left Text/TextMesh"}}],
        "children": [gui_text("Wave Caption", -right + 290, bar_y, "Wave"),
                     gui_text("Wave Number Text", -right + 325, bar_y, "1", key="Wave Number Text"),
                     gui_text("Waves Left Caption", -right + 400, bar_y, "to come"),
                     gui_text("Waves Left Text", -right + 445, bar_y, "3", key="Waves Left Text")]})
    click = {"class": "AudioSource", "fields": {"m_audioClip": ref("MenuClick"), "m_PlayOnAwake": False}}
    # The fast-forward button shows its texture's left half at rest and its
    # right half while the game runs fast.
    speed = gui_quad("Speed Button", -right + 25, top - 25, 40, 40, "Speed Button Material", tag=BUTTON_TAG,
                     extra=[box(40, 40), click,
                            {"script": "tovanix.GUIButtonSpeed", "fields": {"fastRegion": {"x": 0.5, "y": 0, "z": 1, "w": 1},
                                                                            "renderer": "Speed Button/MeshRenderer"}}],
                     children=[gui_text("Speed Label", 0, 0, ">>", size=16)])
    speed["components"][2]["fields"]["uvMax"] = {"x": 0.5, "y": 1}
    objs.append(speed)
    objs.append(gui_quad("Pause Button", right - 25, top - 25, 40, 40, "Button Material", tag=BUTTON_TAG,
                         extra=[box(40, 40), click, {"script": "tovanix.GUIButtonPause"}],
                         children=[gui_text("Pause Label", 0, 0, "II", size=16)]))
    # The tower bar, bottom right: one button per tower kind with its picture
    # and cost (sample_towers.py); the bar places the buttons of the kinds the
    # level offers 50 points apart from the right edge.
    objs += sample_towers.gui_objects(right, top)
    # The tower menu: parked out of view until a tapped tower opens it beside
    # itself, with the upgrade button up-left and the sell button up-right.
    # Each button shows its sign (an arrow up, grey when it cannot be bought;
    # a coin) over its price or refund, written in its lower part. Each
    # button grows and shrinks through its own scale tween, so a hidden
    # button has no size and its collider no area. The tween starts shown:
    # a tween that started hidden would switch the object off before the
    # button's own start-up ran, which then would only run at the first show
    # and hide the button again at once. The button hides it at start-up.
    # A button without faces of its own children draws its face on itself:
    # the sell button shows, hides and takes presses by its own renderer. Its
    # ring, round the face, fills while the button is held; the sale needs
    # the whole hold.
    for face in ("Upgrade", "Upgrade Locked", "Sell"):
        texture = "Tower Menu %s" % face
        objs.append({"class": "Texture2D", "name": texture, "generate": {"texture": {
            "png": "Textures/tower_menu_%s.png" % face.lower().replace(" ", "_")}}})
        objs.append({"class": "Material", "name": texture + " Material", "fields": {
            "m_Shader": ref("Transparent Textured"), "m_SavedProperties": {"m_TexEnvs": [["_MainTex", {
                "m_Texture": texture, "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]]}}})
    objs.append(mesh("Sell Ring Mesh", {"shape": "disc", "radius": 30, "innerRadius": 26, "segments": 48,
                                        "plane": "xy"}))
    objs.append({"class": "Material", "name": "Sell Ring Material", "fields": {
        "m_Shader": ref("Transparent Textured"), "m_SavedProperties": {
            "m_TexEnvs": [["_MainTex", {"m_Texture": ref("White"), "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]],
            "m_Colors": [["_Color", colour(1.0, 0.85, 0.25, 1.0)]]}}})
    button_size = 48

    def menu_button(bname, script, fields, faces, label, own_material=None, children=()):
        own_face = [] if faces else [{"class": "MeshFilter"}, renderer([own_material]),
                                     {"script": "tovanix.FastGUITextureC", "fields": {
                                         "size": {"x": button_size, "y": button_size}, "anchor": 4,
                                         "uvMax": {"x": 1, "y": 1}}}]
        return {"gameObject": bname, "fields": {"m_Layer": GUI_LAYER, "m_Tag": BUTTON_TAG},
                "components": [box(button_size, button_size)] + own_face + [
                    {"script": "tovanix.ScaleTween", "fields": {"startHidden": False}},
                    {"script": script, "fields": dict(fields, tween=bname + "/tovanix.ScaleTween", label=label)}],
                "children": faces + list(children) + [gui_text(label, 0, -13, "", size=12)]}
    objs.append({"gameObject": "Tower Menu", "fields": {"m_Layer": GUI_LAYER},
                 "transform": {"m_LocalPosition": vec(0, 10000, 0)},
                 "components": [{"script": "tovanix.TowerMenu", "fields": {
                     "upgradeButton": "Upgrade Button/tovanix.GUIButtonUpgrade",
                     "sellButton": "Sell Button/tovanix.GuiButtonSell",
                     "buttonOffset": {"x": 80, "y": 80}, "edgeMargin": {"x": 10, "y": 10}}}],
                 "children": [
                     menu_button("Upgrade Button", "tovanix.GUIButtonUpgrade",
                                 {"affordableRenderer": "Upgrade Affordable/MeshRenderer",
                                  "unaffordableRenderer": "Upgrade Unaffordable/MeshRenderer",
                                  "upgradeIconPrefab": ref(sample_towers.UPGRADE_ICON)},
                                 [gui_quad("Upgrade Affordable", 0, 0, button_size, button_size,
                                           "Tower Menu Upgrade Material"),
                                  gui_quad("Upgrade Unaffordable", 0, 0, button_size, button_size,
                                           "Tower Menu Upgrade Locked Material", z=-0.2)],
                                 "Upgrade Label"),
                     menu_button("Sell Button", "tovanix.GuiButtonSell",
                                 {"sellEffectPrefab": ref("Sell Effect"), "ringRenderer": "Sell Ring/MeshRenderer",
                                  "ring": "Sell Ring/tovanix.ProgressRing"},
                                 [], "Sell Label", own_material="Tower Menu Sell Material",
                                 children=[{"gameObject": "Sell Ring", "fields": {"m_Layer": GUI_LAYER},
                                            "transform": {"m_LocalPosition": vec(0, 0, -0.5)},
                                            "components": [filt("Sell Ring Mesh"), renderer(["Sell Ring Material"]),
                                                           {"script": "tovanix.ProgressRing"}]}])]})
    objs.append({"gameObject": "Overlay", "fields": {"m_Layer": GUI_LAYER}, "components": [{"script": "tovanix.TweenBase"}]})
    # The pause menu: its buttons are its child colliders, by name.
    pause_buttons = []
    for i, (bname, label) in enumerate([("ResumeButton", "Resume"), ("RestartButton", "Restart"),
                                        ("QuitButton", "Quit"), ("SoundButton", "Sound"),
                                        ("FullScreenButton", "Full screen")]):
        pause_buttons.append(gui_quad(bname, 0, 60 - 40 * i, 160, 32, "Button Material", extra=[box(160, 32)],
                                      children=[gui_text(bname + " Label", 0, 0, label)]))
    objs.append(gui_quad("Pause", 0, 0, 240, 260, "Panel Material", active=False, z=5,
                         extra=[screen_body(), {"script": "tovanix.PauseMenu", "fields": {
                             "buttons": [b + "/BoxCollider" for b in ["ResumeButton", "RestartButton", "QuitButton",
                                                                     "SoundButton", "FullScreenButton"]],
                             "musicOffMark": "Music Off/MeshRenderer", "soundOffMark": "Sound Off/MeshRenderer"}}],
                         # The marks cross out the sound button while music or
                         # sound is off.
                         children=[gui_text("Pause Title", 0, 105, "Paused", size=18)] + pause_buttons +
                         [gui_quad("Music Off", 70, -60, 14, 14, "Panel Material", z=-0.5),
                          gui_quad("Sound Off", 70, -60, 20, 4, "Panel Material", z=-0.6)]))
    # The question before the pause menu's restart and quit, and the end
    # dialog's offer of an easier stage: one message per kind, the first
    # button confirms. It lies in front of the pause menu and the end dialog,
    # so its buttons take the taps where they overlap theirs.
    objs.append(gui_quad("Confirm", 0, 0, 300, 140, "Panel Material", active=False, z=2,
                         extra=[screen_body(), {"script": "tovanix.ConfirmDialog", "fields": {
                             "buttons": ["ConfirmYes/BoxCollider", "ConfirmNo/BoxCollider"],
                             "kind0Message": "Restart Message/TextMesh", "kind1Message": "Quit Message/TextMesh",
                             "kind2Message": "Offer Message/TextMesh"}}],
                         children=[gui_text("Restart Message", 0, 30, "Restart the stage?", size=16),
                                   gui_text("Quit Message", 0, 30, "Leave the stage for the map?", size=16),
                                   gui_text("Offer Message", 0, 30, "Try the stage a little easier?", size=16),
                                   gui_quad("ConfirmYes", -70, -30, 110, 32, "Button Material", extra=[box(110, 32)],
                                            z=-0.5, children=[gui_text("ConfirmYes Label", 0, 0, "Yes")]),
                                   gui_quad("ConfirmNo", 70, -30, 110, 32, "Button Material", extra=[box(110, 32)],
                                            z=-0.5, children=[gui_text("ConfirmNo Label", 0, 0, "No")])]))
    objs.append(loading_cover())
    objs += sample_towers.research_menu()
    # The end dialog: score lines, stars for the lives kept, retry and continue.
    # Each star pops in as the dialog reveals it: the transition effect plays
    # whenever its object is switched on, grows past its size and settles.
    # They lie in front of the panel, as the texts do: at the panel's own
    # depth, which of the two is drawn last would be left to chance.
    stars = [gui_quad("Star %d" % (i + 1), -90 + 20 * i, 50, 18, 18, "Star Material", key="Star %d" % (i + 1), z=-1.0,
                      extra=[{"script": "tovanix.TransitionEffect", "fields": {"kind": 1, "endAction": 0}}])
             for i in range(10)]
    end_children = [
        gui_text("Title Text", 0, 105, "Stage over", size=18),
        {"gameObject": "Win Panel", "fields": {"m_Layer": GUI_LAYER}, "children": [gui_text("Win Label", 0, 75, "Well done")]},
        {"gameObject": "Lose Panel", "fields": {"m_Layer": GUI_LAYER, "m_IsActive": False},
         "children": [gui_text("Lose Label", 0, 75, "The monsters got through")]},
        {"gameObject": "Score Panel", "fields": {"m_Layer": GUI_LAYER}, "children": [
            gui_text("Values Text", 40, 32, "", size=14, key="End Values Text", anchor=0, align=0),
            gui_text("Caption Text", 20, 32, "", size=14, key="End Caption Text", anchor=2, align=2)]},
        gui_text("Total Caption Text", 20, -50, "", key="End Total Caption Text", anchor=5, align=2),
        gui_text("Total Text", 40, -50, "", key="End Total Text", anchor=3, align=0),
        gui_text("Best Text", 0, -70, "", size=12, key="End Best Text"),
        gui_quad("RetryButton", -60, -100, 100, 30, "Button Material", extra=[box(100, 30)],
                 children=[gui_text("Retry Label", 0, 0, "Retry")]),
        gui_quad("ContinueButton", 60, -100, 100, 30, "Button Material", extra=[box(100, 30)], key="ContinueButton",
                 children=[gui_text("Continue Label", 0, 0, "Continue")]),
    ] + stars
    end_music, end_music_field = sample_effects.end_dialog_music()
    objs.append(end_music)
    objs.append(gui_quad("Level End", 0, 0, 300, 260, "Panel Material", active=False, z=4,
                         extra=[screen_body(), {"script": "tovanix.DialogEndGame", "fields": {
                             "winPanel": "Win Panel", "losePanel": "Lose Panel", "nextButton": "ContinueButton",
                             "captionText": "End Caption Text/TextMesh", "valuesText": "End Values Text/TextMesh",
                             "totalText": "End Total Text/TextMesh", "totalCaptionText": "End Total Caption Text/TextMesh",
                             "bestText": "End Best Text/TextMesh", "lifeTexture": ref("Star"),
                             "markedLifeTexture": ref("Star Marked"), "iconInterval": 0.2,
                             "lifeIcons": ["Star %d" % (i + 1) for i in range(10)],
                             "buttons": ["RetryButton/BoxCollider", "ContinueButton/BoxCollider"],
                             **end_music_field}}],
                         children=end_children))
    objs += sample_battle.gui_objects(right, top)
    objs += sample_tutorial.gui_objects(VIEW_W, VIEW_H)
    objs.append(localizer())
    return {"objects": objs}


# ---------------------------------------------------------------- loader scene

def loader_scene():
    # Leaving a stage (the end dialog's continue) goes through this scene: the
    # loading cover, kept across loads, stays up while the loader brings the
    # GUI scene back, which loads the stage stored as the pending one.
    # Its camera clears the screen under that cover (which its own camera
    # draws) while the loader waits: the scene's cameras went with the scene
    # that was left.
    camera = {"gameObject": "Loader Camera", "fields": {"m_Layer": GUI_LAYER},
              "transform": {"m_LocalPosition": vec(0, 0, -100)},
              "components": [{"class": "Camera", "fields": {"orthographic": True, "orthographic size": VIEW_H / 2,
                                                            "m_Depth": 0, "m_ClearFlags": 2,
                                                            "m_BackGroundColor": colour(0.02, 0.03, 0.08, 1),
                                                            "m_CullingMask": {"m_Bits": 1 << GUI_LAYER},
                                                            "near clip plane": 1, "far clip plane": 200}}]}
    return {"objects": [camera, {"gameObject": "Loader", "components": [{"script": "tovanix.SceneLoader"}]}]}


# ---------------------------------------------------------------- menus

# The menu scenes are laid out in points like the GUI scene: their main
# camera is orthographic with half the view's height as its size, so one world
# unit is one point and the GUI helpers serve for their panels too.
MENU_LAYER = 0
GLOBE_RADIUS = 120.0
# The rigid body's constraint flags for a frozen x, y and z position.
GLOBE_FROZEN_POSITION = 2 | 4 | 8
# Where each stage sits on the level-select globe (directions from its
# centre, towards the camera on the negative z side), and the stages each
# one opens when won.
GLOBE_STAGES = [
    # stage number, direction, requirement, successors
    (11, (-0.45, 0.35, -0.82), 0, [12]),
    (12, (0.35, -0.3, -0.89), 0, [13]),
    (13, (0.5, 0.45, -0.74), 2, [14]),
    (14, (-0.05, -0.6, -0.8), 0, [15]),
    # The endless mode, open once the boss stage is won.
    (15, (0.05, 0.05, -1.0), 0, []),
]
# The marker's looks per state (the variants prefab's children) and their
# badge colours.
MARKER_VARIANTS = [("Locked", (0.3, 0.3, 0.35)), ("Completed", (1.0, 0.8, 0.2)), ("CompletedAlt", (1.0, 0.6, 0.2)),
                   ("Open", (1.0, 1.0, 1.0)), ("Perfect", (0.3, 0.95, 1.0)), ("Waiting", (0.3, 0.5, 1.0))]
STAGE_GROUNDS = {11: ([70, 140, 60, 255], [95, 165, 80, 255]), 12: ([120, 135, 70, 255], [145, 160, 90, 255]),
                 13: ([150, 130, 80, 255], [175, 155, 100, 255]), 14: ([95, 120, 75, 255], [120, 145, 95, 255]),
                 15: ([60, 110, 120, 255], [80, 135, 140, 255])}
sample_tutorial.add_training_marker(GLOBE_STAGES, STAGE_GROUNDS)
sample_challenges.add_markers(GLOBE_STAGES, STAGE_GROUNDS)


def straight_keys(points):
    """Vector keys through (time, (x, y, z)) points, straight between them."""
    keys = []
    for i, (t, v) in enumerate(points):
        def slope(a, b):
            (ta, va), (tb, vb) = a, b
            return vec(*[(vb[k] - va[k]) / (tb - ta) for k in range(3)])
        into = slope(points[i - 1], points[i]) if i > 0 else slope(points[i], points[i + 1])
        out = slope(points[i], points[i + 1]) if i + 1 < len(points) else into
        keys.append({"time": t, "value": vec(*v), "inSlope": into, "outSlope": out})
    return keys


def legacy_clip(name, curves=None, events=(), wrap=1, tracks=()):
    """curves: (curve field, points) for the clip's own object; tracks:
    (curve field, child path, points) for objects under it; events: (time,
    function) handed to the behaviours of the animated object."""
    fields = {"m_Legacy": True, "m_WrapMode": wrap, "m_SampleRate": 60,
              "m_Events": [{"time": t, "functionName": f} for t, f in events]}
    for kind, path, points in ([(curves[0], "", curves[1])] if curves else []) + list(tracks):
        fields.setdefault(kind, []).append({"curve": {"m_Curve": straight_keys(points), "m_PreInfinity": 2,
                                                      "m_PostInfinity": 2, "m_RotationOrder": 4}, "path": path})
    return {"class": "AnimationClip", "name": name, "fields": fields}


def legacy_animation(clips, play=False):
    return {"class": "Animation", "fields": {"m_Animation": clips[0], "m_Animations": clips,
                                             "m_PlayAutomatically": play, "m_WrapMode": 0}}


def unlit(name, rgb):
    return material(name, "Unlit Colour", None, colour(rgb[0], rgb[1], rgb[2], 1.0))


def own(key):
    # A shared asset named from inside the shared file.
    return key


def menu_shared_objects():
    objs = [
        {"class": "Texture2D", "name": "Globe Texture", "generate": {"texture": {
            "width": 128, "height": 64, "noise": {"colors": [[30, 70, 150, 255], [50, 130, 90, 255]], "scale": 6,
                                                  "seed": 3}}}},
        {"class": "Texture2D", "name": "Locked Preview", "generate": {"texture": {"width": 8, "height": 32,
                                                                                  "gradient": {"colors": [[90, 90, 100, 255], [40, 40, 50, 255]]}}}},
        material("Globe Material", "Textured", "Globe Texture"),
        material("Preview Material", "Textured", "Locked Preview"),
        material("Menu Card Material", "Transparent Textured", "White", colour(0.08, 0.1, 0.2, 0.9)),
        material("Menu Button Material", "Transparent Textured", "White", colour(0.25, 0.45, 0.8, 0.95)),
        # A marker's icon shows grey until its stage can be played; then the
        # map gives it the open material.
        unlit("Marker Locked Material", (0.45, 0.45, 0.5)),
        unlit("Marker Open Material", (0.2, 0.9, 0.3)),
        mesh("Globe Mesh", {"shape": "sphere", "radius": GLOBE_RADIUS, "segments": 32, "rings": 20}),
        mesh("Marker Icon Mesh", {"shape": "sphere", "radius": 14, "segments": 16, "rings": 10}),
        mesh("Marker Badge Mesh", {"shape": "box", "size": [10, 10, 10]}),
    ]
    for number, ground in sorted(STAGE_GROUNDS.items()):
        objs.append({"class": "Texture2D", "name": "Stage %d Preview" % number, "generate": {"texture": {
            "width": 64, "height": 32, "noise": {"colors": ground, "scale": 4, "seed": number}}}})
    # The variants prefab: one child per marker look, each the collider a tap
    # finds (tagged as a marker) with a badge of its colour above the icon.
    variants = []
    for name, rgb in MARKER_VARIANTS:
        objs.append(unlit("Badge %s Material" % name, rgb))
        variants.append({"gameObject": name, "fields": {"m_Tag": MARKER_TAG},
                         "components": [{"class": "SphereCollider", "fields": {"m_Radius": 22.0}}],
                         "children": [{"gameObject": name + " Badge", "transform": {"m_LocalPosition": vec(0, 22, -8)},
                                       "components": [filt("Marker Badge Mesh"),
                                                      renderer(["Badge %s Material" % name])] +
                                       sample_screens.marker_badge_components()}]})
    objs.append({"gameObject": "Stage Marker Variants", "children": variants})
    # The reward a newly opened stage shows in the unlock showcase: it grows
    # in, waits for a tap and shrinks away, its clips' ends telling the
    # showcase through the item's events.
    objs += [
        legacy_clip("ItemAppear", ("m_ScaleCurves", [(0, (0, 0, 0)), (0.4, (1, 1, 1))]), [(0.4, "OnAppeared")], wrap=8),
        legacy_clip("ItemDisappear", ("m_ScaleCurves", [(0, (1, 1, 1)), (0.3, (0, 0, 0))]), [(0.3, "OnDisappeared")],
                    wrap=8),
        {"gameObject": "Stage Reward", "fields": {"m_Layer": MENU_LAYER},
         "components": [legacy_animation(["ItemAppear", "ItemDisappear"]), {"script": "tovanix.ShowcaseItemEvents"}],
         "children": [gui_quad("Reward Card", 0, 0, 260, 110, "Menu Card Material", layer=MENU_LAYER, z=1),
                      gui_text("Reward Title", 0, 22, "A new stage is open", size=16, layer=MENU_LAYER, shared=own),
                      gui_text("Reward Hint", 0, -24, "Tap to go on", size=12, layer=MENU_LAYER, shared=own)]},
        # Sparks around the selected marker once the globe has turned to it.
        {"gameObject": "Selection Sparkle", "components": [
            {"class": "EllipsoidParticleEmitter", "fields": {"m_Emit": False, "m_OneShot": False, "minSize": 5, "maxSize": 9,
                                                            "minEnergy": 0.4, "maxEnergy": 0.8, "minEmission": 20,
                                                            "maxEmission": 30, "rndVelocity": vec(25, 25, 25),
                                                            "m_Ellipsoid": vec(20, 20, 20)}},
            {"class": "ParticleAnimator"},
            {"class": "ParticleRenderer", "fields": {"m_Materials": ["Spark Material"]}}]},
    ]
    # The title scene's picture, and the constellation board's star looks:
    # a lit gem in a filled slot, a dim one in an empty slot.
    objs += [
        {"class": "Texture2D", "name": "Title Picture", "generate": {"texture": {"png": "Textures/title.png"}}},
        unlit("Gem Lit Material", (1.0, 0.85, 0.25)),
        unlit("Gem Dim Material", (0.25, 0.28, 0.4)),
        mesh("Star Gem Mesh", {"shape": "box", "size": [12, 12, 12]}),
        {"gameObject": "Gem Slot Filled", "components": [filt("Star Gem Mesh"), renderer(["Gem Lit Material"])]},
        {"gameObject": "Gem Slot Empty", "components": [filt("Star Gem Mesh"), renderer(["Gem Dim Material"])]},
    ]
    return objs


def menu_sounds(names):
    """(object name, clip) pairs: one quiet-at-start source each."""
    return {"gameObject": "Menu Sounds", "children": [
        {"gameObject": name, "components": [{"class": "AudioSource", "fields": {"m_audioClip": ref(clip),
                                                                               "m_PlayOnAwake": False}}]}
        for name, clip in names]}


def menu_cameras(background):
    # The menu camera draws the scene; the cover camera draws the GUI layer
    # over it (the loading cover has a camera of its own).
    return [
        {"gameObject": "Menu Camera", "fields": {"m_Tag": 5}, "transform": {"m_LocalPosition": vec(0, 0, -1000)},
         "components": [{"class": "Camera", "fields": {"orthographic": True, "orthographic size": VIEW_H / 2,
                                                       "m_Depth": 0, "m_ClearFlags": 2, "m_BackGroundColor": background,
                                                       "m_CullingMask": {"m_Bits": BATTLE_MASK},
                                                       "near clip plane": 1, "far clip plane": 2000}}]},
        {"gameObject": "Cover Camera", "fields": {"m_Layer": GUI_LAYER}, "transform": {"m_LocalPosition": vec(0, 0, -100)},
         "components": [{"class": "Camera", "fields": {"orthographic": True, "orthographic size": VIEW_H / 2,
                                                       "m_Depth": 2, "m_ClearFlags": 3,
                                                       "m_CullingMask": {"m_Bits": 1 << GUI_LAYER},
                                                       "near clip plane": 1, "far clip plane": 200}}]},
    ]


def ease_curve():
    keys = [{"time": 0, "value": 0, "inSlope": 0, "outSlope": 0},
            {"time": 1, "value": 1, "inSlope": 0, "outSlope": 0}]
    return {"m_Curve": keys, "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}


def globe_markers():
    markers = []
    for number, direction, requirement, successors in GLOBE_STAGES:
        length = sum(c * c for c in direction) ** 0.5
        at = [round(GLOBE_RADIUS * c / length, 3) for c in direction]
        name = "Stage %d" % number
        fields = {"variantsPrefab": ref("Stage Marker Variants"), "stageNumber": number, "requirement": requirement,
                  "preview": ref("Stage %d Preview" % number), "iconRenderer": name + " Icon/MeshRenderer",
                  "successors": ["Stage %d" % s for s in successors]}
        for earlier, _, _, opened in GLOBE_STAGES:
            if number in opened:
                fields["unlockedBy"] = "Stage %d/tovanix.PlanetStageIcon" % earlier
                # Opening a stage by winning the one before shows a reward.
                if number not in sample_challenges.NUMBERS:
                    fields["rewardPrefab"] = ref("Stage Reward")
        markers.append({"gameObject": name, "transform": {"m_LocalPosition": vec(*at)},
                        "components": [{"script": "tovanix.PlanetStageIcon", "fields": fields}],
                        # The icon comes first: the map reads the marker's
                        # first child as the icon the hint points at.
                        "children": [{"gameObject": name + " Icon", "components": [
                            filt(ref("Marker Icon Mesh")), renderer([ref("Marker Locked Material")]),
                            # Its entrance: a pop that grows past the
                            # icon's size and settles, run by the map.
                            {"script": "tovanix.TransitionEffect",
                             "fields": {"m_Enabled": False, "kind": 1, "endAction": 0}}]}]})
    return markers


def start_panel():
    # The panel slides in from the right edge beside the globe; its clips'
    # ends tell it that it has opened or closed.
    def text(name, x, y, value, size=12):
        return gui_text(name, x, y, value, size=size, layer=MENU_LAYER)

    def tween(name, y, children):
        return {"gameObject": name, "transform": {"m_LocalPosition": vec(0, y, -1)},
                "components": [{"script": "tovanix.ScaleTween", "fields": {"duration": 0.2, "startHidden": True}}],
                "children": children}

    shut, shown = (560, 0, -300), (230, 0, -300)
    return [
        legacy_clip("PanelOpen", ("m_PositionCurves", [(0, shut), (0.3, shown)]), [(0.3, "OnOpened")], wrap=8),
        legacy_clip("PanelClose", ("m_PositionCurves", [(0, shown), (0.3, shut)]), [(0.3, "OnClosed")], wrap=8),
        {"gameObject": "Stage Panel", "transform": {"m_LocalPosition": vec(*shut)},
         "components": [legacy_animation(["PanelOpen", "PanelClose"]), {"script": "tovanix.StartStageButton", "fields": {
             "startButton": "Start Group/tovanix.ScaleTween", "startButtonCollider": "StartButton",
             "titleText": "Stage Title Text/TextMesh", "scoreText": "Score Text/TextMesh",
             "scoreLabel": "Best Caption/TextMesh", "waitingPanel": "Waiting Panel/tovanix.ScaleTween",
             "requirementText": "Requirement Text/TextMesh", "revealedPanel": "Revealed Panel/tovanix.ScaleTween",
             "unlockedByText": "Unlocked By Text/TextMesh", "previewObject": "Stage Preview",
             "lockedPreview": ref("Locked Preview"), "rankText": "Rank Text/TextMesh",
             "openSound": "Panel Sound/AudioSource", "closeSoundA": "Panel Sound/AudioSource",
             "startSound": "Start Sound/AudioSource", "fadeTime": 0.4, **sample_effects.PANEL_STRIP_FIELD}}],
         "children": [
             gui_quad("Panel Card", 0, 0, 180, 250, ref("Menu Card Material"), layer=MENU_LAYER, z=2),
             text("Stage Title Text", 0, 105, "", size=14),
             gui_quad("Stage Preview", 0, 62, 150, 60, ref("Preview Material"), layer=MENU_LAYER, z=1),
             text("Best Caption", -30, 18, "Best score"),
             text("Score Text", 50, 18, "0"),
             text("Rank Text", 0, -4, "", size=11),
             tween("Start Group", -90, [gui_quad("StartButton", 0, 0, 120, 36, ref("Menu Button Material"),
                                                 extra=[box(120, 36)], tag=PANEL_BUTTON_TAG, layer=MENU_LAYER,
                                                 children=[text("Start Label", 0, 0, "Play", size=16)])]),
             tween("Waiting Panel", -50, [text("Requirement Text", 0, 0, "", size=11)]),
             tween("Revealed Panel", -50, [text("Revealed Caption", 0, 10, "Win this stage first:", size=11),
                                           text("Unlocked By Text", 0, -10, "", size=11)])]},
    ]


def stage_select_scene():
    """"StageSelect": the globe with a marker per stage, the start panel,
    the unlock showcase, the first-run intro and the loading cover."""
    selector = {"script": "tovanix.StageSelector", "fields": {
        "turnCurve": ease_curve(), "selectionEffectPrefab": ref("Selection Sparkle"), "turnTime": 0.6,
        "introTitle": "Intro Title", "introCaption": "Intro Caption", "menuOverlay": "Menu Overlay",
        "introAnimationObject": "Intro Title", "stageMap": "Stage Map/tovanix.StageMap",
        "globeSpin": "Globe/tovanix.DragSpin", "startPanel": "Stage Panel/tovanix.StartStageButton",
        "introSoundA": "Reveal Sound/AudioSource", "introSoundB": "Start Sound/AudioSource",
        "selectSound": "Select Sound/AudioSource", "lockedSelectSound": "Locked Sound/AudioSource"}}
    # The globe spins under the finger and keeps turning when flung, slowed
    # by its angular drag; nothing pulls it down, and it only turns: its
    # position is frozen, so nothing the physics step does to the body (the
    # markers' colliders leaving and joining it in the intro) moves it off
    # the centre of the view.
    globe = {"gameObject": "Globe", "components": [
        {"class": "Rigidbody", "fields": {"m_UseGravity": False, "m_IsKinematic": False, "m_AngularDrag": 2.0,
                                          "m_Constraints": GLOBE_FROZEN_POSITION}},
        {"class": "SphereCollider", "fields": {"m_Radius": GLOBE_RADIUS}},
        {"class": "AudioSource", "fields": {"m_audioClip": ref("WaveWalk"), "m_PlayOnAwake": False}},
        {"script": "tovanix.DragSpin", "fields": {"smoothing": 3}}, selector],
        "children": [{"gameObject": "Globe Surface", "components": [filt(ref("Globe Mesh")),
                                                                   renderer([ref("Globe Material")])]}] +
        globe_markers()}
    # The first-run intro: after the camera's hold the clip's events show the
    # title, the caption, the first stage and then hand the globe over.
    rig = [legacy_clip("IntroCamera", None, [(0.5, "IntroTitle"), (2.0, "IntroCaption"), (3.0, "FirstStageReveal"),
                                             (4.0, "IntroFinished"), (4.5, "IntroMark")]),
           {"gameObject": "Globe Rig", "components": [legacy_animation(["IntroCamera"]), {
               "script": "tovanix.StageIntroEvents", "fields": {"selector": "Globe/tovanix.StageSelector"}}],
            "children": [globe]}]
    title = gui_text("Intro Title", 0, 140, "Tovanix", size=28, layer=MENU_LAYER, z=-500)
    title["components"].append(legacy_animation(["StageIntro"], play=True))
    # Behind the globe, far back in the menu camera's view: the title picture,
    # dimmed, over the whole screen. The first-run intro hides the globe, its
    # markers and the overlay for its first seconds, and the picture is what
    # the screen shows then instead of the bare clear colour; the square
    # picture at the screen's width shows its middle band, as on the title.
    backdrop = gui_quad("Select Backdrop", 0, 0, VIEW_W, VIEW_W, "Select Backdrop Material", layer=MENU_LAYER, z=900)
    objs = persistent_services() + menu_cameras(colour(0.02, 0.03, 0.08, 1.0)) + rig + [
        material("Select Backdrop Material", ref("Transparent Textured"), ref("Title Picture"),
                 colour(0.32, 0.32, 0.38, 1.0)),
        backdrop,
        legacy_clip("StageIntro", ("m_ScaleCurves", [(0, (1, 1, 1)), (1, (1.2, 1.2, 1.2)), (2, (1, 1, 1))])),
        title,
        gui_text("Intro Caption", 0, -150, "Every stage starts on the globe", size=14, layer=MENU_LAYER, z=-500),
        gui_text("Menu Overlay", 0, 165, "Tap a stage, then Play", size=12, layer=MENU_LAYER, z=-500),
        {"gameObject": "Stage Map", "components": [{"script": "tovanix.StageMap", "fields": {
            "hint": "Stage Hint", "globeObject": "Globe Surface", "openMaterial": ref("Marker Open Material"),
            "revealSound": "Reveal Sound/AudioSource",
            "stages": ["Stage %d/tovanix.PlanetStageIcon" % number for number, _, _, _ in GLOBE_STAGES]}}]},
        {"gameObject": "Stage Hint", "fields": {"m_IsActive": False},
         "children": [gui_text("Stage Hint Text", 0, 30, "Tap here", size=12, layer=MENU_LAYER, z=-30)]},
        {"gameObject": "Showcase", "transform": {"m_LocalPosition": vec(0, 10, -450)},
         "components": [{"script": "tovanix.UnlockShowcase", "fields": {
             "scaleTime": 0.4, "appearSound": "Reveal Sound/AudioSource", "escapeBlocker": "Showcase Blocker"}}],
         "children": [{"gameObject": "Showcase Blocker", "fields": {"m_IsActive": False}}]},
    ] + start_panel() + sample_effects.panel_strip() + [
        menu_sounds([("Select Sound", "MenuClick"), ("Locked Sound", "MonsterHit"), ("Reveal Sound", "TowerBuilt"),
                     ("Panel Sound", "MenuClick"), ("Start Sound", "WaveArrival")]),
    ] + sample_screens.stage_select_objects() + gui_materials() + [loading_cover(), localizer()]
    return {"objects": objs}


def title_scene():
    """The title scene: the game's persistent services, one picture faded in
    through a screen layer and held, then the loader with the main menu as
    its next scene. Its loading cover is the one every later scene keeps."""
    picture = {"gameObject": "Title Picture", "fields": {"m_Layer": GUI_LAYER},
               "transform": {"m_LocalPosition": vec(0, 0, 0), "m_LocalScale": vec(0, 0, 0)},
               "components": [{"class": "GUITexture", "fields": {
                   "m_Texture": ref("Title Picture"), "m_Color": colour(0.5, 0.5, 0.5, 0.0)}}]}
    return {"objects": persistent_services() + [
        {"gameObject": "Title Camera", "fields": {"m_Tag": 5, "m_Layer": GUI_LAYER},
         "transform": {"m_LocalPosition": vec(0, 0, -100)},
         "components": [{"class": "Camera", "fields": {"orthographic": True, "orthographic size": VIEW_H / 2,
                                                       "m_Depth": 0, "m_ClearFlags": 2,
                                                       "m_BackGroundColor": colour(0, 0, 0, 1),
                                                       "m_CullingMask": {"m_Bits": 1 << GUI_LAYER},
                                                       "near clip plane": 1, "far clip plane": 200}},
                        {"class": "GUILayer"}]},
        picture,
        {"gameObject": "Title", "components": [{"script": "tovanix.TitileScreen", "fields": {
            "fadeInTime": 1.0, "holdTime": 1.0, "fadeOutTime": 1.0, "layer": "Title Picture/GUITexture",
            "pictures": [ref("Title Picture")]}}]},
        # A debug build's F9 opens the progress backup panel in any scene.
        {"gameObject": "Tool Panel Key", "components": [{"script": "tovanix.ToolPanelKey"}]},
    ] + sample_screens.title_objects() + gui_materials() + [loading_cover(), localizer()]}


# Where the main menu's camera rests: the menu at the origin, the credits
# to the right and the help pages to the left, each a glide away.
CREDITS_X = 1000.0
HELP_X = -1000.0
MENU_CAMERA_Z = -1000.0
# The credits roll's window on its card (points, about the card's centre):
# the roll's text draws only inside it, through a camera of its own whose
# view is that window, on a layer the menu's camera leaves out.
ROLL_LAYER = 15
ROLL_WINDOW_BOTTOM, ROLL_WINDOW_TOP = -108.0, 124.0
ROLL_LINE_SPACING = 26
CREDIT_LINES = ["Tovanix", "", "A tower-defence game", "on the Velto engine", "", "Design and code",
                "The Tovanix team", "", "Pictures and sounds", "Made for this sample", "", "Thanks for playing"]


def menu_path(name, points, sizes):
    """A camera path through points (x, y); sizes: the orthographic size at
    its start and end."""
    return {"gameObject": name, "components": [{"script": "tovanix.RNS", "fields": {
        "tuningA": {"x": 0, "y": 0}, "tuningB": {"x": sizes[0], "y": sizes[1]}, "drawGizmos": False}}],
        "children": [{"gameObject": "%s %d" % (name, i), "transform": {"m_LocalPosition": vec(x, y, MENU_CAMERA_Z)}}
                     for i, (x, y) in enumerate(points)]}


def menu_button(name, x, y, label, w=170, h=36, z=0.0, key=None):
    click = {"class": "AudioSource", "fields": {"m_audioClip": ref("MenuClick"), "m_PlayOnAwake": False}}
    return gui_quad(name, x, y, w, h, "Menu Button", extra=[box(w, h), click], layer=MENU_LAYER, z=z, key=key,
                    children=[gui_text(name + " Label", 0, 0, label, size=16, layer=MENU_LAYER)])


def menu_materials():
    return [material("Menu Button", ref("Transparent Textured"), ref("White"), colour(0.25, 0.45, 0.8, 0.95)),
            material("Menu Card", ref("Transparent Textured"), ref("White"), colour(0.08, 0.1, 0.2, 0.9)),
            material("Menu Accent", ref("Transparent Textured"), ref("White"), colour(1.0, 0.8, 0.2, 1.0)),
            material("Menu Wing", ref("Transparent Textured"), ref("White"), colour(0.9, 0.92, 1.0, 1.0)),
            # A dim checker of two cells a tile, for the backdrops that
            # flicker behind the credits and the help pages (half a tile
            # across swaps its tones).
            {"class": "Texture2D", "name": "Menu Backdrop Texture", "generate": {"texture": {
                "width": 64, "height": 64, "cell": 32, "colors": [[14, 22, 48, 255], [24, 36, 72, 255]]}}},
            material("Menu Backdrop", ref("Textured"), "Menu Backdrop Texture"),
            # The welcome burst: pink sparkles (their fade tints them white,
            # so the pink is the texture's) over a faint glow.
            {"class": "Texture2D", "name": "Menu Sparkle Texture", "generate": {"texture": {
                "width": 16, "height": 16, "circle": {"color": [255, 120, 200, 255], "edge": 2}}}},
            material("Menu Sparkle Material", ref("Transparent Textured"), "Menu Sparkle Texture"),
            material("Menu Glow Material", ref("Transparent Textured"), ref("Soft Disc"), colour(0.5, 0.3, 0.8, 0.4))]


def menu_backdrop(name, wakes_on_open=False):
    # The screen's background effect: a checker wider than the view behind
    # its card whose texture flickers by half a tile (its tones swap) at
    # random moments while the screen is open; the screen starts the
    # flicker on open and stops it on close, which puts the checker back.
    # A flicker starts switched off until the screen starts it, unless its
    # screen is hidden until the first open (wakes_on_open): it wakes then,
    # after the open has started it, so its start must leave it running.
    w, h = 760, 440
    quad = gui_quad(name, 0, 0, w, h, "Menu Backdrop", layer=MENU_LAYER, z=8, extra=[
        {"script": "tovanix.RandomOffsetFlicker", "fields": {
            "minInterval": 0.1, "maxInterval": 0.3, "threshold": 0.5, "startDisabled": not wakes_on_open,
            "targetRenderer": name + "/MeshRenderer"}}])
    quad["components"][2]["fields"]["uvMax"] = {"x": w / 64.0, "y": h / 64.0}
    return quad


def z_turn(degrees):
    """A local rotation about z."""
    half = math.radians(degrees) / 2
    return {"x": 0, "y": 0, "z": round(math.sin(half), 7), "w": round(math.cos(half), 7)}


# The emblem's wing angles about z: folded down along the body, raised for a
# beat, and the bottom of the stroke (the right wing mirrors the left).
WING_FOLDED, WING_RAISED, WING_DOWN = 60.0, -30.0, 25.0


def menu_emblem():
    """A bird beside the menu whose wings beat now and then at random pauses
    (Wing); the arrow keys tilt it left or right (KeyAnimationPlayer)."""
    def wings(*angles):
        # (time, left angle) keys for both wings, the right one mirrored.
        return [("m_EulerCurves", side, [(t, (0, 0, sign * a)) for t, a in angles])
                for side, sign in (("Left Wing", 1), ("Right Wing", -1))]

    def wing(side, sign):
        return {"gameObject": side, "fields": {"m_Layer": MENU_LAYER},
                "transform": {"m_LocalPosition": vec(-7 * sign, 6, 0.5), "m_LocalRotation": z_turn(sign * WING_FOLDED)},
                "children": [gui_quad(side + " Blade", -22 * sign, 0, 44, 12, "Menu Wing", layer=MENU_LAYER)]}

    def tilt(degrees):
        return ("m_EulerCurves", [(0, (0, 0, 0)), (0.25, (0, 0, degrees)), (0.5, (0, 0, 0))])

    clips = [legacy_clip("WingOpen", tracks=wings((0, WING_FOLDED), (0.3, WING_RAISED)), wrap=8),
             legacy_clip("WingBeat", tracks=wings((0, WING_RAISED), (0.2, WING_DOWN), (0.4, WING_RAISED)), wrap=2),
             legacy_clip("WingClose", tracks=wings((0, WING_RAISED), (0.3, WING_FOLDED)), wrap=1),
             legacy_clip("TurnLeft", tilt(25)), legacy_clip("TurnRight", tilt(-25))]
    bird = {"gameObject": "Menu Emblem", "fields": {"m_Layer": MENU_LAYER},
            "transform": {"m_LocalPosition": vec(235, 20, 0)},
            "components": [legacy_animation([c["name"] for c in clips]), {"script": "tovanix.Wing"},
                           {"script": "tovanix.KeyAnimationPlayer"}],
            "children": [gui_quad("Emblem Body", 0, 0, 16, 30, "Menu Accent", layer=MENU_LAYER, z=-0.5),
                         wing("Left Wing", 1), wing("Right Wing", -1)]}
    return clips, bird


def menu_dial():
    """A knob the player turns with one finger (GUICtrlRotate): a drag turns
    it within a quarter turn either way, a finger resting on it turns it
    toward the finger, and let go it eases back upright."""
    return gui_quad("Menu Dial", -235, 20, 64, 64, "Menu Button", layer=MENU_LAYER, extra=[
        box(64, 64), {"script": "tovanix.GUICtrlRotate", "fields": {
            "minAngle": -90.0, "maxAngle": 90.0, "returnSpeed": 1.5, "holdSpeed": 2.0, "holdDelay": 0.2}}],
        children=[gui_quad("Dial Pointer", 0, 16, 8, 30, "Menu Accent", layer=MENU_LAYER, z=-0.5)])


def ornament_hints():
    """A pane of two hints under the dial and the emblem that a sequence
    hides (GUIPane's Hide, sent by an EffectSequencer step) eight seconds
    after the menu opens."""
    return {"gameObject": "Ornament Hints", "fields": {"m_Layer": MENU_LAYER},
            "components": [{"script": "tovanix.GUIPane", "fields": {"showGizmo": True}},
                           {"script": "tovanix.EffectSequencer", "fields": {"steps": [
                               {"kind": 4, "target": "Ornament Hints", "message": "Hide", "delay": 8.0}]}}],
            "children": [gui_text("Dial Hint", -235, -30, "Turn the dial", size=11, layer=MENU_LAYER),
                         gui_text("Emblem Hint", 235, -30, "Arrow keys tilt it", size=11, layer=MENU_LAYER)]}


def sheet_texture(name, colours, columns=4):
    """A sheet of one flat colour per cell, cells in reading order."""
    return {"class": "Texture2D", "name": name, "generate": {"atlas": {"columns": columns, "cell": [8, 8], "frames": [
        {"name": "%s %d" % (name, i), "width": 8, "height": 8, "colors": [c]} for i, c in enumerate(colours)]}}}


def credits_materials():
    # The credits' ornaments: lamp and flag sheets of 4 x 2 cells, a
    # striped ribbon, a two-cell star (lit, dark), two seal pictures (the
    # seal is plain white until one is drawn) and a white strip with one
    # dark quarter, the second layer of the band and the waves.
    lamp = [[255, 200, 80, 255], [255, 150, 40, 255], [230, 90, 30, 255], [180, 60, 20, 255],
            [120, 40, 20, 255], [180, 60, 20, 255], [230, 90, 30, 255], [255, 150, 40, 255]]
    flag = [[200, 40, 40, 255], [40, 160, 60, 255], [40, 80, 200, 255], [220, 200, 40, 255],
            [160, 40, 200, 255], [40, 200, 200, 255], [240, 120, 40, 255], [240, 240, 240, 255]]
    return [sheet_texture("Credits Lamp Sheet", lamp), sheet_texture("Credits Flag Sheet", flag),
            {"class": "Texture2D", "name": "Credits Stripes", "generate": {"texture": {
                "width": 32, "height": 32, "cell": 8, "colors": [[60, 200, 220, 255], [20, 60, 110, 255]]}}},
            sheet_texture("Credits Star Cells", [[255, 245, 170, 255], [30, 34, 60, 255]], columns=2),
            {"class": "Texture2D", "name": "Credits Seal Red", "generate": {"texture": {
                "width": 16, "height": 16, "cell": 16,
                "circle": {"color": [220, 60, 60, 255], "edge": 2}}}},
            {"class": "Texture2D", "name": "Credits Seal Green", "generate": {"texture": {
                "width": 16, "height": 16, "cell": 16,
                "circle": {"color": [60, 200, 90, 255], "edge": 2}}}},
            material("Credits Lamp Material", ref("Textured"), "Credits Lamp Sheet"),
            material("Credits Flag Material", ref("Textured"), "Credits Flag Sheet"),
            material("Credits Ribbon Material", ref("Textured"), "Credits Stripes"),
            material("Credits Ticker Material", ref("Textured"), "Credits Stripes"),
            sheet_texture("Credits Weave", [[255, 255, 255, 255]] * 3 + [[0, 0, 0, 255]]),
            material("Credits Band Material", ref("Two Layer"), "Credits Stripes", detail="Credits Weave"),
            material("Credits Wave Material", ref("Two Layer"), ref("White"), detail="Credits Weave"),
            material("Credits Star Material", ref("Textured"), "Credits Star Cells"),
            material("Credits Seal Material", ref("Transparent Textured"), ref("White"))]


def credits_ornaments():
    """What moves on the credits card beside the roll: two lamps that glow
    through one shared sheet together (SharedGridOffsetStepper), a flag that
    walks its own sheet (GridOffsetStepper), a ribbon under the heading whose
    mesh's texture coordinates slide (MeshUvScroller), a ticker that steps
    on an invoked timer (InvokedOffsetScroller), a band whose stripes drift
    down while a dark bar crosses them on its second layer
    (DualOffsetScroller), three waves whose bars run together, the middle
    one a quarter behind (TripleOffsetScroller, on their second layer), a
    star that flickers at random (RandomOffsetFlicker) and a seal whose
    picture is drawn at random once (RandomTexturePicker)."""
    def sheet(name, x, y, mat, extra):
        return gui_quad(name, x, y, 28, 28, mat, layer=MENU_LAYER, z=4, extra=extra)

    lamps = [sheet("Credits Lamp Left", -250, 120, "Credits Lamp Material", [
                 {"script": "tovanix.SharedGridOffsetStepper", "fields": {
                     "framesPerSecond": 4.0, "columns": 4, "rows": 2, "targetMaterial": "Credits Lamp Material"}}]),
             sheet("Credits Lamp Right", 250, 120, "Credits Lamp Material", [])]
    for lamp in lamps:
        lamp["components"][2]["fields"]["uvMax"] = {"x": 0.25, "y": 0.5}
    flag = sheet("Credits Flag", -250, 40, "Credits Flag Material", [
        {"script": "tovanix.GridOffsetStepper", "fields": {"framesPerSecond": 4.0, "columns": 4, "rows": 2}}])
    flag["components"][2]["fields"]["uvMax"] = {"x": 0.25, "y": 0.5}
    star = sheet("Credits Star", 250, 40, "Credits Star Material", [
        {"script": "tovanix.RandomOffsetFlicker", "fields": {
            "minInterval": 0.1, "maxInterval": 0.3, "threshold": 0.5, "startDisabled": False,
            "targetRenderer": "Credits Star/MeshRenderer"}}])
    star["components"][2]["fields"]["uvMax"] = {"x": 0.5, "y": 1}
    ribbon = gui_quad("Credits Ribbon", 0, 128, 240, 6, "Credits Ribbon Material", layer=MENU_LAYER, z=4, extra=[
        {"script": "tovanix.MeshUvScroller", "fields": {"speed": {"x": 0.6, "y": 0}}}])
    ribbon["components"][2]["fields"]["uvMax"] = {"x": 30, "y": 0.75}
    ticker = gui_quad("Credits Ticker", -250, -40, 28, 28, "Credits Ticker Material", layer=MENU_LAYER, z=4, extra=[
        {"script": "tovanix.InvokedOffsetScroller", "fields": {
            "firstDelay": 0.5, "repeatRate": 0.5, "step": {"x": 0.125, "y": 0}}}])
    ticker["components"][2]["fields"]["uvMax"] = {"x": 0.875, "y": 0.875}
    band = gui_quad("Credits Band", 250, -40, 28, 28, "Credits Band Material", layer=MENU_LAYER, z=4, extra=[
        {"script": "tovanix.DualOffsetScroller", "fields": {
            "mainSpeed": {"x": 0, "y": 0.3}, "secondSpeed": {"x": 0.5, "y": 0}}}])
    band["components"][2]["fields"]["uvMax"] = {"x": 0.875, "y": 0.875}
    seal = gui_quad("Credits Seal", 250, -95, 24, 24, "Credits Seal Material", layer=MENU_LAYER, z=4, extra=[
        {"script": "tovanix.RandomTexturePicker", "fields": {
            "probability": 1.0, "textures": ["Credits Seal Red", "Credits Seal Green"]}}])
    waves = [gui_quad("Credits Wave %d" % i, -280 + 30 * i, -95, 24, 24, "Credits Wave Material", layer=MENU_LAYER,
                      z=4) for i in range(3)]
    waves[0]["components"].append({"script": "tovanix.TripleOffsetScroller", "fields": {
        "first": "Credits Wave 0/MeshRenderer", "second": "Credits Wave 1/MeshRenderer",
        "third": "Credits Wave 2/MeshRenderer", "speed": {"x": 0.4, "y": 0}}})
    return lamps + [flag, star, ribbon, ticker, band] + waves + [seal]


def credits_window_camera(half):
    """The credits roll's window: a camera riding with the menu's camera that
    sees only the roll's layer, drawn into the part of the screen where the
    window sits on the card once the menu's camera rests at the credits.
    Its view keeps the menu camera's scale (its orthographic size is half
    the window's height), so the roll shows where it stands, cut off at the
    window's edges. The credits screen switches it on while it is open."""
    bottom, top = ROLL_WINDOW_BOTTOM, ROLL_WINDOW_TOP
    return {"gameObject": "Credits Window Camera",
            "transform": {"m_LocalPosition": vec(0, (bottom + top) / 2, 0)},
            "components": [{"class": "Camera", "fields": {
                "m_Enabled": False, "orthographic": True, "orthographic size": (top - bottom) / 2,
                "m_Depth": 1, "m_ClearFlags": 3, "m_CullingMask": {"m_Bits": 1 << ROLL_LAYER},
                "m_NormalizedViewPortRect": {"x": 0.08, "y": (bottom + half) / (2 * half),
                                             "width": 0.84, "height": (top - bottom) / (2 * half)},
                "near clip plane": 1, "far clip plane": 2000}}]}


def menu_sparkles():
    """A welcome burst over the menu: a soft glow with three sparkles that
    pop up in place, while a copy of each is scattered at random in a box
    over the buttons (ScatterSpawner, which also moves the burst to its
    fixed place); each sparkle lives a few seconds, then drifts up, swells
    and fades until it is gone (PopAndFade), and once its last sparkle is
    gone the glow goes too (NoChildsHarakiri)."""
    def sparkle(i, x, y):
        key = "Menu Sparkle %d" % i
        return {"gameObject": key, "fields": {"m_Layer": MENU_LAYER}, "transform": {"m_LocalPosition": vec(x, y, -0.2)},
                "components": [{"script": "tovanix.PopAndFade", "fields": {
                    "visual": key + " Visual/Transform", "growTimeMin": 0.2, "growTimeMax": 0.4, "sizeMin": 1.0,
                    "sizeMax": 1.5, "lifeMin": 5.5, "lifeMax": 6.5, "fadeSpeed": 0.6, "acceleration": vec(0, 0.5, 0),
                    "scaleRate": vec(0.3, 0.3, 0)}}],
                "children": [gui_quad(key + " Visual", 0, 0, 14, 14, "Menu Sparkle Material", layer=MENU_LAYER)]}
    return gui_quad("Menu Sparkles", 0, 0, 240, 240, "Menu Glow Material", layer=MENU_LAYER, extra=[
        {"script": "tovanix.NoChildsHarakiri"},
        {"script": "tovanix.ScatterSpawner", "fields": {
            "prefabs": ["Menu Sparkle %d" % i for i in range(3)], "size": vec(520, 200, 0), "spawnDelay": 0.05}}],
        children=[sparkle(0, -150, 60), sparkle(1, 150, 70), sparkle(2, 0, -80)])


def achievement_popup():
    """The banner of an achievement earned on the menu: one item per
    achievement, named by its identifier, shown for two seconds
    (AchievementPopup, told by the achievement tracker)."""
    item = {"gameObject": "tovanix.achievement.sound_count", "fields": {"m_Layer": MENU_LAYER, "m_IsActive": False},
            "children": [gui_quad("Bird Watcher Card", 0, 0, 240, 44, "Menu Accent", layer=MENU_LAYER, z=-2),
                         gui_text("Bird Watcher Text", 0, 0, "Achievement: Bird watcher", size=14, z=-3,
                                  rgba=(30, 20, 10, 255), layer=MENU_LAYER)]}
    return {"gameObject": "Achievement Popup", "fields": {"m_Layer": MENU_LAYER},
            "transform": {"m_LocalPosition": vec(0, 150, -40)},
            "components": [{"script": "tovanix.AchievementPopup", "fields": {"showTime": 2.0, "itemsRoot": "Achievement Items"}}],
            "children": [{"gameObject": "Achievement Items", "fields": {"m_Layer": MENU_LAYER}, "children": [item]}]}


def main_menu_scene():
    """"MainMenu": the menu screen under a camera that glides along its paths
    to the credits and the help pages, the intro fader over it, the quit
    question and the loading cover."""
    half = VIEW_H / 2
    camera = {"gameObject": "GUICamera", "fields": {"m_Tag": 5},
              "transform": {"m_LocalPosition": vec(0, 0, MENU_CAMERA_Z)},
              "components": [{"class": "Camera", "fields": {"orthographic": True, "orthographic size": half,
                                                            "m_Depth": 0, "m_ClearFlags": 2,
                                                            "m_BackGroundColor": colour(0.03, 0.05, 0.12, 1.0),
                                                            "m_CullingMask": {"m_Bits": BATTLE_MASK & ~(1 << ROLL_LAYER)},
                                                            "near clip plane": 1, "far clip plane": 2000}},
                             *sample_effects.menu_camera_effects(),
                             {"script": "tovanix.MainMenuCameraScript", "fields": {
                                 "homePath": "Home Path/tovanix.RNS", "creditsPath": "Credits Path/tovanix.RNS",
                                 "helpPath": "Help Path/tovanix.RNS", "step": 0.02, "titleObject": "Menu Title", "curve": ease_curve(),
                                 "menuPanel": "MainMenu/tovanix.MainMenuScreen"}}],
              "children": [credits_window_camera(half)]}
    # The cover camera draws the intro fader's layers (on the GUI layer).
    # It is off in the scene's data, where it would cover the menu while
    # the scene is laid out, and a CameraEnabler switches it on as the menu
    # starts.
    cover_camera = {"gameObject": "Cover Camera", "fields": {"m_Layer": GUI_LAYER},
                    "transform": {"m_LocalPosition": vec(0, 0, -100)},
                    "components": [{"class": "Camera", "fields": {"m_Enabled": False,
                                                                  "orthographic": True, "orthographic size": half,
                                                                  "m_Depth": 2, "m_ClearFlags": 3,
                                                                  "m_CullingMask": {"m_Bits": 1 << GUI_LAYER},
                                                                  "near clip plane": 1, "far clip plane": 200}},
                                   {"class": "GUILayer"}]}

    # The fader's layers hold the title's picture, where the title left it
    # (full width, centred, at the screen texture's normal brightness 0.5),
    # so the title fades into the menu instead of through a white screen.
    def layer(name):
        return {"gameObject": name, "fields": {"m_Layer": GUI_LAYER},
                "transform": {"m_LocalScale": vec(0, 0, 0)},
                "components": [{"class": "GUITexture", "fields": {"m_Texture": ref("Title Picture"),
                                                                  "m_Color": colour(0.5, 0.5, 0.5, 1)}}]}
    fader = {"gameObject": "Intro Fader", "fields": {"m_Layer": GUI_LAYER},
             "components": [{"script": "tovanix.IntroFader", "fields": {
                 "duration": 1.0, "frontLayer": "Fader Front/GUITexture", "backLayer": "Fader Back/GUITexture"}}],
             "children": [layer("Fader Back"), layer("Fader Front")]}
    buttons = ["PlayButton", "CreditsButton", "HelpButton", "QuitButton"]
    emblem_clips, emblem = menu_emblem()
    menu = {"gameObject": "MainMenu", "fields": {"m_Layer": MENU_LAYER},
            "components": [screen_body(), {"script": "tovanix.MainMenuScreen", "fields": {
                "buttons": [b + "/BoxCollider" for b in buttons],
                "menuCamera": "GUICamera/tovanix.MainMenuCameraScript", "defaultButton": "PlayButton",
                "rankPanel": "Rank Panel", "stage2Object": "Stage 2 Mark", "stage3Object": "Stage 3 Mark",
                "completionText": "Completion Text/TextMesh", "rankText": "Rank Text/TextMesh",
                "firstLinkId": "", "secondLinkId": "", "externalAddress": ""}}],
            "children": [
                # The title shows on a fresh start only (the camera script
                # switches it on); back from a game the menu comes straight.
                dict(gui_text("Menu Title", 0, 125, "Tovanix", size=30, layer=MENU_LAYER),
                     fields={"m_Layer": MENU_LAYER, "m_IsActive": False}),
                gui_text("Completion Text", 0, 85, "Completed ", size=13, layer=MENU_LAYER),
                gui_quad("Stage 2 Mark", -120, 125, 16, 16, "Menu Accent", layer=MENU_LAYER),
                gui_quad("Stage 3 Mark", 120, 125, 16, 16, "Menu Accent", layer=MENU_LAYER),
                menu_button("PlayButton", 0, 30, "Play", h=44),
                menu_button("CreditsButton", 0, -25, "Credits"),
                menu_button("HelpButton", 0, -72, "Help"),
                menu_button("QuitButton", 0, -119, "Quit"),
                menu_dial(), emblem, ornament_hints(), menu_sparkles(),
                {"gameObject": "Rank Panel", "fields": {"m_Layer": MENU_LAYER},
                 "transform": {"m_LocalPosition": vec(-230, -150, 0)},
                 "children": [gui_text("Rank Caption", 0, 10, "Rank among friends", size=11, layer=MENU_LAYER),
                              gui_text("Rank Text", 0, -8, "", size=13, layer=MENU_LAYER)]}]}
    # The credits: a roll that scrolls on its own once the camera has
    # arrived, and a close button that sends the camera home.
    # The roll starts with its first line at the window's top and starts
    # again once its last line has left it; a finger drags it (the drag
    # moves it by the finger's share of the screen's height times `speed`,
    # so a speed of the view's height follows the finger).
    first_line = ROLL_WINDOW_TOP - ROLL_LINE_SPACING
    roll_range = ROLL_WINDOW_TOP - (first_line - ROLL_LINE_SPACING * (len(CREDIT_LINES) - 1)) + ROLL_LINE_SPACING
    credits = {"gameObject": "MenuCredits", "fields": {"m_Layer": MENU_LAYER},
               "transform": {"m_LocalPosition": vec(CREDITS_X, 0, 0)},
               "components": [box(600, 340), {"script": "tovanix.MenuCredits", "fields": {
                   "autoScrollSpeed": 24.0, "content": "Credits Roll/tovanix.KineticScrollGlide",
                   "scroller": "Credits Roll/tovanix.KineticScrollGlide",
                   "closeButton": "Credits Close", "menuCamera": "GUICamera/tovanix.MainMenuCameraScript",
                   "playerLine": "Credits Player/TextMesh", "extraBehaviour": "Credits Window Camera/Camera",
                   "backgroundEffect": "Credits Backdrop/tovanix.RandomOffsetFlicker"}}],
               "children": [
                   # The credits' screen is hidden until they first open.
                   menu_backdrop("Credits Backdrop", wakes_on_open=True),
                   gui_quad("Credits Card", 0, 0, 600, 340, "Menu Card", layer=MENU_LAYER, z=5),
                   gui_text("Credits Heading", 0, 145, "Credits", size=20, layer=MENU_LAYER),
                   {"gameObject": "Credits Roll", "fields": {"m_Layer": ROLL_LAYER},
                    "components": [{"script": "tovanix.KineticScrollGlide", "fields": {
                        "speed": VIEW_H, "bounceSpeed": 4.0, "target": "Credits Roll/Transform", "range": roll_range,
                        "friction": 0.9}}],
                    "children": [gui_text("Credits Line %d" % i, 0, first_line - ROLL_LINE_SPACING * i, line, size=14,
                                          layer=ROLL_LAYER)
                                 for i, line in enumerate(CREDIT_LINES)]},
                   gui_text("Credits Player", -150, -130, "", size=12, layer=MENU_LAYER)] + credits_ornaments() + [
                   menu_button("Credits Close", 200, -130, "Back", w=110, h=32)]}
    sample_screens.fade_credits_card(credits)
    # The help pages: one shows at a time, a swipe or the arrows turn them.
    pages = [("How to play", "Build towers beside the road"), ("Waves", "Call a wave early for a bonus"),
             ("Gems", "Keep your lives to earn gems")]
    help_screen = {"gameObject": "MenuHelp", "fields": {"m_Layer": MENU_LAYER},
                   "transform": {"m_LocalPosition": vec(HELP_X, 0, 0)},
                   "components": [box(600, 340), {"script": "tovanix.MenuHelp", "fields": {
                       "menuCamera": "GUICamera/tovanix.MainMenuCameraScript", "pageText": "Help Page Text/TextMesh",
                       "pages": ["Help Page %d" % (i + 1) for i in range(len(pages))], "easing": 1.0,
                       "spacing": 700.0, "dragSensitivity": 1.0,
                       "backgroundEffect": "Help Backdrop/tovanix.RandomOffsetFlicker"}}],
                   "children": [
                       menu_backdrop("Help Backdrop"),
                       gui_quad("Help Card", 0, 0, 600, 340, "Menu Card", layer=MENU_LAYER, z=5),
                       gui_text("Help Page Text", 0, 145, "", size=14, layer=MENU_LAYER)] + [
                       {"gameObject": "Help Page %d" % (i + 1), "fields": {"m_Layer": MENU_LAYER},
                        "children": [gui_text("Help Title %d" % (i + 1), 0, 60, title, size=20, layer=MENU_LAYER),
                                     gui_text("Help Body %d" % (i + 1), 0, 10, body, size=14, layer=MENU_LAYER)]}
                       for i, (title, body) in enumerate(pages)] + [
                       menu_button("CloseButton", 200, -130, "Back", w=110, h=32, key="Help Close"),
                       menu_button("NextArrow", 260, 0, ">", w=40, h=60, key="Help Next"),
                       menu_button("PreviousArrow", -260, 0, "<", w=40, h=60, key="Help Previous"),
                       sample_screens.help_nudge()]}
    sample_screens.slide_help_pages(help_screen, HELP_X)
    # The quit question: the first button quits, the second stays.
    confirm = {"gameObject": "ConfirmDialog", "fields": {"m_Layer": MENU_LAYER, "m_IsActive": False},
               "transform": {"m_LocalPosition": vec(0, 0, -60)},
               "components": [screen_body(), {"script": "tovanix.ConfirmDialog", "fields": {
                   "buttons": ["Quit Yes/BoxCollider", "Quit No/BoxCollider"],
                   "kind0Message": "Quit Message/TextMesh"}}],
               "children": [gui_quad("Confirm Card", 0, 0, 320, 160, "Menu Card", layer=MENU_LAYER, z=1),
                            gui_text("Quit Message", 0, 35, "Leave the game?", size=16, layer=MENU_LAYER),
                            menu_button("Quit Yes", -75, -35, "Quit", w=120),
                            menu_button("Quit No", 75, -35, "Stay", w=120)]}
    sample_screens.slide_quit_question(confirm)
    objs = persistent_services() + [
        camera, cover_camera,
        {"gameObject": "Cover Camera Switch", "components": [{"script": "tovanix.CameraEnabler", "fields": {
            "target": "Cover Camera"}}]},
        # The menu glides in from above at the start; the credits and the
        # help pages are a glide to either side, zooming out on the way.
        menu_path("Home Path", [(0, 120), (0, 40), (0, 0)], (260, half)),
        menu_path("Credits Path", [(0, 0), (CREDITS_X / 2, 90), (CREDITS_X, 0)], (half, half)),
        menu_path("Help Path", [(0, 0), (HELP_X / 2, -90), (HELP_X, 0)], (half, half)),
        {"gameObject": "Screens", "components": [{"script": "tovanix.ScreenStack", "fields": {
            "guiCamera": "GUICamera/Camera", "layer": MENU_LAYER,
            "screens": ["MainMenu/tovanix.MainMenuScreen", "MenuCredits/tovanix.MenuCredits",
                        "MenuHelp/tovanix.MenuHelp", "ConfirmDialog/tovanix.ConfirmDialog"]}}]},
        {"gameObject": "Touch", "components": [{"script": "tovanix.TouchController", "fields": {
            "screenStack": "Screens/tovanix.ScreenStack"}}]},
        menu, credits, help_screen, confirm, fader, achievement_popup(),
        # Over the emblem, outside the menu screen's body (whose compound
        # collider would take the tap as the screen's): ten taps on the
        # bird earn an achievement.
        {"gameObject": "Emblem Tap Area", "fields": {"m_Layer": MENU_LAYER},
         "transform": {"m_LocalPosition": vec(235, 20, 1)},
         "components": [box(60, 50), {"script": "tovanix.AchievementCounter"}]},
        {"gameObject": "Achievements", "components": [{"script": "tovanix.AchievementTracker"}]},
    ] + sample_screens.main_menu_objects() + emblem_clips + menu_materials() + credits_materials() + gui_materials() + [loading_cover(), localizer()]
    objs += sample_effects.menu_decoration(20000 + GAME_TAGS.index(sample_effects.SOUND_ROOT_TAG))
    objs += sample_effects.add_button_highlights(menu, buttons, {b: (170, 44 if b == "PlayButton" else 36) for b in buttons})
    objs += sample_effects.menu_camera_assets()
    return {"objects": objs}


def constellation_board():
    """The gems won in the last battle fly from under the board into the
    constellations' slots; a filled constellation lights its picture."""
    groups, objs = [], []
    shapes = [[(-40, 30), (-10, 45), (20, 25), (35, -5), (0, -20)],
              [(-35, -5), (-15, 20), (15, 30), (40, 10), (20, -25)]]
    for g, shape in enumerate(shapes):
        name = "Constellation %d" % (g + 1)
        picture_material = "Constellation %d Colour" % (g + 1)
        objs.append(material(picture_material, ref("Transparent Textured"), ref("White"),
                             colour(0.4, 0.6, 1.0, 0.15)))
        slots = [{"gameObject": "%s Slot %d" % (name, s + 1), "fields": {"m_Layer": MENU_LAYER},
                  "transform": {"m_LocalPosition": vec(x, y, -2)},
                  "components": [{"script": "tovanix.ConstellationSlot", "fields": {
                      "filledPrefab": ref("Gem Slot Filled"), "emptyPrefab": ref("Gem Slot Empty")}}]}
                 for s, (x, y) in enumerate(shape)]
        objs.append({"gameObject": name, "fields": {"m_Layer": MENU_LAYER},
                     "transform": {"m_LocalPosition": vec(-250, 95 - 120 * g, -20)},
                     "children": [gui_quad(name + " Picture", 0, 5, 110, 95, picture_material, layer=MENU_LAYER),
                                  dict(gui_text(name + " Done", 0, -48, "Complete", size=11, layer=MENU_LAYER),
                                       fields={"m_Layer": MENU_LAYER, "m_IsActive": False})] + slots})
        groups.append({"slots": ["%s Slot %d/tovanix.ConstellationSlot" % (name, s + 1) for s in range(len(shape))],
                       "picture": name + " Picture", "completion": name + " Done"})
    gems = ["Flying Gem %d" % (i + 1) for i in range(10)]
    objs.append({"gameObject": "Gem Launch", "transform": {"m_LocalPosition": vec(-250, -160, -30)}})
    objs.append({"gameObject": "Gems", "children": [
        {"gameObject": gem, "fields": {"m_Layer": MENU_LAYER},
         "transform": {"m_LocalPosition": vec(-290 + 9 * i, -175, -30)},
         "components": [filt(ref("Star Gem Mesh")), renderer([ref("Gem Lit Material")])]} for i, gem in enumerate(gems)]})
    objs.append({"gameObject": "Constellation Board", "components": [{"script": "tovanix.ConstellationBoard", "fields": {
        "litAlpha": 0.5, "groups": groups, "launchPoint": "Gem Launch", "gems": gems, "gatherTime": 0.5,
        "flyTime": 1.0, "launchInterval": 0.5, "groupFadeTime": 0.5, "emptyScaleMin": 0.8, "emptyScaleMax": 1.0}}]})
    return objs


def lives_gain_scene():
    """"StageSelectLivesGain": the level select after a battle, with the
    constellation board the battle's gems fly into."""
    scene = stage_select_scene()
    scene["objects"] += constellation_board()
    return scene


# ---------------------------------------------------------------- managers

def global_managers():
    return {"objects": [
        # The window's view in points, as the GUI scene is laid out for it.
        {"class": "PlayerSettings", "key": "PlayerSettings", "pathID": 1, "fields": {
            "defaultScreenWidth": int(VIEW_W), "defaultScreenHeight": int(VIEW_H)}},
        {"class": "InputManager", "key": "InputManager", "pathID": 2},
        {"class": "TagManager", "key": "TagManager", "pathID": 3, "fields": {"tags": GAME_TAGS}},
        {"class": "AudioManager", "key": "AudioManager", "pathID": 4},
        {"class": "ScriptMapper", "key": "ScriptMapper", "pathID": 5, "generate": {"builtinShaderNames": True},
         "fields": {"m_Shaders": {"m_ObjectToName": [sample_effects.overlay_shader()[1]]}}},
        {"class": "MonoManager", "key": "MonoManager", "pathID": 6, "fields": {
            "m_AssemblyNames": ["VeltoEngine.dll", "VeltoEngine.UI.dll", "Assembly - CSharp.dll"]}},
        # Lights' halos, lens flares and motion vectors draw with the built-in
        # halo (80), flare (81) and motion-vector (82) shaders. A sun's
        # shadows are gathered into the screen (cascaded shadow maps on) by
        # the sample's mask shader, which the lit ground reads.
        {"class": "GraphicsSettings", "key": "GraphicsSettings", "pathID": 7, "fields": {
            "m_MotionVectors": {"m_Mode": 1, "m_Shader": "Library/velto default resources#82"},
            "m_LightHalo": {"m_Mode": 1, "m_Shader": "Library/velto default resources#80"},
            "m_LensFlare": {"m_Mode": 1, "m_Shader": "Library/velto default resources#81"},
            "m_ScreenSpaceShadows": {"m_Mode": 1, "m_Shader": ref("Screen-space Shadows")},
            "m_PreloadedShaders": [ref("Game Shaders")],
            **{"m_TierSettings_Tier%d" % tier: {"renderingPath": 0, "useCascadedShadowMaps": True}
               for tier in (1, 2, 3)}}},
        {"class": "TimeManager", "key": "TimeManager", "pathID": 8},
        {"class": "DelayedCallManager", "key": "DelayedCallManager", "pathID": 9},
        {"class": "PhysicsManager", "key": "PhysicsManager", "pathID": 10},
        {"class": "BuildSettings", "key": "BuildSettings", "pathID": 11, "fields": {
            "scenes": ["Assets/Scenes/%s.velto" % name for name, _ in SCENES],
            "m_GraphicsAPIs": [11, 8]}},
        # The game is made for touch screens: it plays at the quality level
        # phones start at, "Simple" (index 2 of the six built-in levels), not
        # the desktop's "Fantastic" (5): no multisampling (2x at
        # "Fantastic"), textures filtered as each texture asks instead of
        # forced anisotropic filtering, hard shadows only, out to 20 units
        # from the camera, and one per-pixel light besides the sun (the
        # towers' glows ask to be drawn per pixel whatever the count).
        {"class": "QualitySettings", "key": "QualitySettings", "pathID": 12, "fields": {"m_CurrentQuality": 2}},
        {"class": "ResourceManager", "key": "ResourceManager", "pathID": 13},
        # Legacy networking's two managers: the game plays alone, so both
        # stay idle; the player's arguments can point the master-server
        # interface at a master server (-network.master_server).
        {"class": "NetworkManager", "key": "NetworkManager", "pathID": 14},
        {"class": "MasterServerInterface", "key": "MasterServerInterface", "pathID": 15},
        {"class": "RuntimeInitializeOnLoadManager", "key": "RuntimeInitializeOnLoadManager", "pathID": 20},
        # The analytics manager, which hands script code its analytics object;
        # nothing it takes leaves the process.
        {"class": "VeltoAnalyticsManager", "key": "VeltoAnalyticsManager", "pathID": 22},
    ]}


# The progress backup panel (a debug build's F9, tovanix.ToolPanelKey): a
# scene of its own, loaded beside the current one, drawn by the UI library on
# an overlay canvas in points (the scaler's factor 2 on the 2x screen), with an
# event system and a raycaster that take the taps. Positions are points from
# the view's centre, y up; BACKUP_TAPS gives the taps' main-view points.
UI_IMAGE = "VeltoEngine.UI.dll"
BACKUP_SCALE = 2.0
BACKUP_ROWS = {"id": 62.0, "cycle": 22.0, "notice": -18.0, "upload": -60.0}
BACKUP_FIELD_X = 70.0
BACKUP_NOTICE_BOX_X = -72.0
BACKUP_FONT = ref("DejaVu Sans")


def backup_point(x, y):
    """A panel position as the main view's point (from the top left, y down)."""
    return int(VIEW_W / 2 + x), int(VIEW_H / 2 - y)


BACKUP_TAPS = {"id": backup_point(BACKUP_FIELD_X, BACKUP_ROWS["id"]),
               "cycle": backup_point(BACKUP_FIELD_X, BACKUP_ROWS["cycle"]),
               "notice": backup_point(BACKUP_NOTICE_BOX_X, BACKUP_ROWS["notice"]),
               "upload": backup_point(0, BACKUP_ROWS["upload"])}


def ui_script(name, fields=None):
    entry = {"script": "VeltoEngine.UI." + name, "assembly": UI_IMAGE}
    if fields:
        entry["fields"] = fields
    return entry


def ui_rect(x, y, w, h):
    return {"m_AnchoredPosition": {"x": x, "y": y}, "m_SizeDelta": {"x": w, "y": h}}


def ui_text(name, x, y, w, h, content, size=12, rgba=(1, 1, 1, 1), align=4, key=None):
    element = {"gameObject": name, "rectTransform": ui_rect(x, y, w, h), "components": [
        {"class": "CanvasRenderer"},
        ui_script("Text", {"m_Color": colour(*rgba), "m_Content": content, "m_StyleData": {
            "m_Font": BACKUP_FONT, "m_FontSize": size, "m_Alignment": align}})]}
    if key:
        element["key"] = key
    return element


def ui_image(name, x, y, w, h, rgba, children=None, extra=None, key=None):
    element = {"gameObject": name, "rectTransform": ui_rect(x, y, w, h),
               "components": [{"class": "CanvasRenderer"}, ui_script("Image", {"m_Color": colour(*rgba)})]
               + (extra or [])}
    if children:
        element["children"] = children
    if key:
        element["key"] = key
    return element


def backup_field(name, y):
    """A label on the left and an input field on the right of one row."""
    text_key = "Backup %s Text" % name
    return [ui_text("Backup %s Label" % name, -95, y, 110, 20, name, align=3),
            ui_image("Backup %s Field" % name, BACKUP_FIELD_X, y, 150, 24, (0.93, 0.94, 0.96, 1), key="Backup " + name,
                     children=[ui_text(text_key, 0, 0, 140, 20, "", rgba=(0.08, 0.1, 0.16, 1), align=3, key=text_key)],
                     extra=[ui_script("InputField", {"m_TargetVisual": "Backup %s/VeltoEngine.UI.Image" % name,
                                                     "m_TextGraphic": text_key + "/VeltoEngine.UI.Text",
                                                     "m_CharacterLimit": 24})])]


def backup_scene():
    rows = BACKUP_ROWS
    notice = ui_image("Backup Notice", BACKUP_NOTICE_BOX_X, rows["notice"], 18, 18, (0.93, 0.94, 0.96, 1),
                      key="Backup Notice", children=[
                          ui_image("Backup Notice Mark", 0, 0, 12, 12, (0.2, 0.7, 0.3, 1), key="Backup Notice Mark"),
                          ui_text("Backup Notice Label", 90, 0, 150, 20, "Notice shown", align=3)],
                      extra=[ui_script("Toggle", {"m_TargetVisual": "Backup Notice/VeltoEngine.UI.Image",
                                                  "m_MarkGraphic": "Backup Notice Mark/VeltoEngine.UI.Image"})])
    upload = ui_image("Backup Upload", 0, rows["upload"], 120, 28, (0.22, 0.4, 0.78, 1), key="Backup Upload",
                      children=[ui_text("Backup Upload Label", 0, 0, 110, 22, "Upload")],
                      extra=[ui_script("Button", {
                          "m_TargetVisual": "Backup Upload/VeltoEngine.UI.Image",
                          "m_OnClick": {"m_StoredListeners": {"m_Entries": [{
                              "m_Receiver": "Progress Backup/tovanix.ProgressBackupPanel",
                              "m_Method": "OnUploadPressed", "m_ArgumentMode": 1, "m_State": 2}]}}})])
    panel = ui_image("Backup Panel", 0, 0, 350, 250, (0.1, 0.12, 0.18, 0.94), children=[
        ui_text("Backup Title", 0, 100, 320, 26, "Progress backup", size=16),
        *backup_field("Player id", rows["id"]),
        *backup_field("Cycle", rows["cycle"]),
        notice,
        upload,
        ui_text("Backup Status", 0, -100, 320, 20, "", rgba=(1, 0.85, 0.35, 1), key="Backup Status"),
    ])
    root = {"gameObject": "Progress Backup", "rectTransform": {}, "components": [
        {"class": "Canvas", "fields": {"m_RenderMode": 0, "m_SortingOrder": 100}},
        ui_script("CanvasScaler", {"scaleMode": 0, "scaleFactor": BACKUP_SCALE}),
        ui_script("GraphicRaycaster"),
        {"script": "tovanix.ProgressBackupPanel", "fields": {
            "idField": "Backup Player id/VeltoEngine.UI.InputField",
            "cycleField": "Backup Cycle/VeltoEngine.UI.InputField",
            "statusLabel": "Backup Status/VeltoEngine.UI.Text",
            "noticeToggle": "Backup Notice/VeltoEngine.UI.Toggle"}},
    ], "children": [
        panel,
        {"gameObject": "Backup Event System", "components": [ui_script("EventSystem"),
                                                             ui_script("StandaloneInputModule")]},
    ]}
    return {"objects": [root]}


# The build's scenes in their order, each written to the level file of its
# index. The player opens the first: the title, which hands over to the loader
# and the main menu; the menus lead to the stages.
SCENES = [
    ("Title", title_scene),
    ("Loader", loader_scene),
    ("MainMenu", main_menu_scene),
    ("StageSelect", stage_select_scene),
    ("StageSelectLivesGain", lives_gain_scene),
    ("BattleGUI", gui_scene),
    ("Stage_11", stage_11),
    ("Stage_12", stage_12),
    ("Stage_13", stage_13),
    ("ProgressBackup", backup_scene),
    ("Stage_14", lambda: sample_battle.stage_14()),
    ("Stage_Endless", lambda: sample_battle.stage_endless()),
    ("Credits", sample_screens.settings_scene),
    (sample_tutorial.TRAINING_STAGE, sample_tutorial.training_stage),
    *sample_challenges.SCENES,
    ("ContentCheck", sample_screens.content_check_scene),
]


# The events file scripts/run.sh plays headless ("-events"): one tap on the
# main menu's Play button, in main-view points (its centre, 30 points above the
# view's), at a tick by which the title has handed over to the menu and the
# menu's fader has cleared (Play answers from about tick 180: on the fake
# clock every scene load takes the same frames on every machine; the rest is
# room for changes to the menu's timing). The level select then starts the
# seeded stage request by itself.
RUN_EVENTS = "run_events.txt"
RUN_PLAY_TAP_TICK = 300
RUN_PLAY_POINT = (int(VIEW_W / 2), int(VIEW_H / 2) - 30)


def run_events():
    x, y = RUN_PLAY_POINT
    return "%d touch 0 down %d %d\n%d touch 0 up %d %d\n" % (RUN_PLAY_TAP_TICK, x, y, RUN_PLAY_TAP_TICK + 3, x, y)


def manifest():
    return {
        "files": [
            {"name": "globalgamemanagers", "source": "globalgamemanagers.json"},
            {"name": "globalgamemanagers.assets", "source": "globalgamemanagers.assets.json"},
            *({"name": "level%d" % index, "source": "level%d.json" % index} for index in range(len(SCENES))),
            {"name": SHARED, "source": SHARED + ".json"},
        ],
        "stages": [
            {"scene": "level%d" % index, "stage": name}
            for index, (name, _) in enumerate(SCENES) if name.startswith("Stage_")
        ],
    }


def write_json(name, value):
    with open(os.path.join(DATA, name), "w", encoding="utf-8") as f:
        json.dump(value, f, indent=1, ensure_ascii=False)
        f.write("\n")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--bench-stage":
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            json.dump(stage_bench(), f, indent=1, ensure_ascii=False)
            f.write("\n")
        return
    os.makedirs(os.path.join(DATA, "Textures"), exist_ok=True)
    draw_health_strip(os.path.join(DATA, "Textures", "health_strip.png"))
    draw_speed_button(os.path.join(DATA, "Textures", "speed_button.png"))
    draw_star(os.path.join(DATA, "Textures", "star.png"), False)
    draw_star(os.path.join(DATA, "Textures", "star_marked.png"), True)
    draw_coin_sheet(os.path.join(DATA, "Textures", "coin_sheet.png"))
    draw_title_picture(os.path.join(DATA, "Textures", "title.png"))
    draw_cover_picture(os.path.join(DATA, "Textures", "cover.png"))
    sample_towers.draw_pictures(os.path.join(DATA, "Textures"))
    sample_effects.draw_pictures(os.path.join(DATA, "Textures"))
    sample_screens.draw_pictures(os.path.join(DATA, "Textures"))
    sample_tutorial.draw_pictures(os.path.join(DATA, "Textures"))
    for kind in ("upgrade", "upgrade-locked", "sell"):
        draw_tower_menu_button(os.path.join(DATA, "Textures", "tower_menu_%s.png" % kind.replace("-", "_")), kind)
    sample_battle.draw_pictures(os.path.join(DATA, "Textures"))
    write_json("content.json", manifest())
    write_json("globalgamemanagers.json", global_managers())
    write_json("globalgamemanagers.assets.json", {"objects": [{"class": "PreloadData", "key": "PreloadData", "pathID": 1}]})
    for index, (name, make) in enumerate(SCENES):
        write_json("level%d.json" % index, route_audio(sample_tutorial.with_lessons(name, make()), SHARED + "#"))
    write_json(SHARED + ".json", {"objects": route_audio(shared_objects(), "")})
    with open(os.path.join(DATA, RUN_EVENTS), "w", encoding="utf-8") as f:
        f.write(run_events())


if __name__ == "__main__":
    main()
