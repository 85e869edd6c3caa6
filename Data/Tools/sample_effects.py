"""The sample's effect decoration: what moves on the stages beside the battle
(a bird circling the field, a windmill, flowers, a stream, a kite, drifting
cloud shadows, a campfire, an owl, a firefly, a ferry, a drying puddle) and
in the main menu (two torches, the music picked at random, a chime, a
vignette over the menu's picture) and the end dialog's music fade.

Each function returns scene objects (JSON records as make_sample.py writes
them); the stages' objects carry their own small meshes, textures and
materials, so a stage's decoration is whole in that stage's scene.
Pictures are drawn here at build time into Data/Textures (effects_*.png).
"""
import math
import os
import struct
import zlib

SHARED = "sharedassets0.assets"

# The tag name of the object whose children are the main menu's shared
# sound sources (the one ManagedSound looks its sources up under).
SOUND_ROOT_TAG = "SoundRoot"
MENU_LAYER = 0


def ref(key):
    return SHARED + "#" + key


def vec(x, y, z):
    return {"x": x, "y": y, "z": z}


def colour(r, g, b, a=1.0):
    return {"r": r, "g": g, "b": b, "a": a}


def curve(points, pre=2, post=2):
    """A curve through (time, value) keys, straight between them; pre and
    post: 0 ping-pong, 1 repeat, 2 clamp."""
    keys = []
    for i, (t, v) in enumerate(points):
        def slope(a, b):
            return (b[1] - a[1]) / (b[0] - a[0])
        into = slope(points[i - 1], points[i]) if i > 0 else (slope(points[0], points[1]) if len(points) > 1 else 0)
        out = slope(points[i], points[i + 1]) if i + 1 < len(points) else into
        keys.append({"time": t, "value": v, "inSlope": into, "outSlope": out})
    return {"m_Curve": keys, "m_PreInfinity": pre, "m_PostInfinity": post, "m_RotationOrder": 4}


def flat(value=1.0):
    return curve([(0, value), (1, value)])


def mesh(name, spec, rgba=None):
    body = dict(spec)
    if rgba is not None:
        body["color"] = rgba
    return {"class": "Mesh", "name": name, "generate": {"mesh": body}}


def material(name, shader, texture=None, tint=None, scale=(1, 1)):
    fields = {"m_Shader": ref(shader)}
    saved = {}
    if texture is not None:
        saved["m_TexEnvs"] = [["_MainTex", {"m_Texture": texture, "m_Scale": {"x": scale[0], "y": scale[1]},
                                            "m_Offset": {"x": 0, "y": 0}}]]
    if tint is not None:
        saved["m_Colors"] = [["_Color", tint]]
    if saved:
        fields["m_SavedProperties"] = saved
    return {"class": "Material", "name": name, "fields": fields}


def unlit(name, rgb):
    return material(name, "Unlit Colour", None, colour(rgb[0] / 255, rgb[1] / 255, rgb[2] / 255, 1.0))


def png_texture(name, file_name):
    return {"class": "Texture2D", "name": name, "generate": {"texture": {"png": "Textures/" + file_name}}}


def shown(name, mesh_key, mat, at, components=(), children=None, rotation=None, scale=None):
    """An object drawing one mesh with one material."""
    transform = {"m_LocalPosition": vec(*at)}
    if rotation is not None:
        transform["m_LocalRotation"] = rotation
    if scale is not None:
        transform["m_LocalScale"] = vec(*scale)
    obj = {"gameObject": name, "transform": transform,
           "components": [{"class": "MeshFilter", "fields": {"m_Mesh": mesh_key}},
                          {"class": "MeshRenderer", "fields": {"m_Materials": [mat]}}] + list(components)}
    if children:
        obj["children"] = children
    return obj


def yaw(degrees):
    half = math.radians(degrees) / 2
    return {"x": 0, "y": math.sin(half), "z": 0, "w": math.cos(half)}


# ---------------------------------------------------------------- pictures

def write_png(path, width, height, pixels):
    """pixels: rows top to bottom of (r, g, b, a) tuples."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def canvas(width, height, fill=(0, 0, 0, 0)):
    return [[fill] * width for _ in range(height)]


def ellipse(img, cx, cy, rx, ry, rgba, outline=None):
    """A filled ellipse (centre and radii in pixels), with a one-pixel outline."""
    for y in range(max(0, int(cy - ry - 1)), min(len(img), int(cy + ry + 2))):
        for x in range(max(0, int(cx - rx - 1)), min(len(img[0]), int(cx + rx + 2))):
            d = ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2
            if d <= 1.0:
                edge = outline is not None and d > (1.0 - 2.2 / max(rx, ry))
                img[y][x] = outline if edge else rgba


def draw_flame_sheet(path):
    """Four frames of a campfire in a row (64 x 16), logs under a flame that
    leans and flickers; frame k is cell k from the left."""
    img = canvas(64, 16)
    for k in range(4):
        ox = 16 * k
        lean = [-1.0, 0.5, 1.2, -0.3][k]
        tall = [6.5, 5.5, 7.0, 6.0][k]
        ellipse(img, ox + 8, 13.5, 6.5, 1.8, (110, 60, 25, 255), (60, 30, 10, 255))
        ellipse(img, ox + 8 + lean * 0.5, 12 - tall / 2, 4.2, tall / 2 + 1.5, (240, 110, 20, 255), (170, 50, 10, 255))
        ellipse(img, ox + 8 + lean, 12 - tall / 2 + 1, 2.2, tall / 2 - 0.5, (255, 220, 90, 255))
    write_png(path, 64, 16, img)


def draw_owl_sheet(path):
    """An owl's face seen from above in 2 x 2 cells of 16 pixels: eyes open
    (the cell it rests on), half shut, shut, half shut. The rows are laid
    out for the animator's cell order: cells 0 and 1 in the top row."""
    img = canvas(32, 32)
    lids = [0.0, 0.5, 1.0, 0.5]
    for k, lid in enumerate(lids):
        ox, oy = 16 * (k % 2), 16 * (k // 2)
        ellipse(img, ox + 8, oy + 8.5, 7, 7, (125, 95, 60, 255), (60, 40, 25, 255))
        for ex in (5, 11):
            ellipse(img, ox + ex, oy + 7, 2.6, 2.6, (250, 230, 120, 255), (40, 30, 20, 255))
            shut = int(round(lid * 5))
            for y in range(oy + 4, oy + 4 + shut):
                for x in range(ox + ex - 3, ox + ex + 3):
                    img[y][x] = (110, 80, 50, 255)
            if lid < 1.0:
                img[oy + 7][ox + ex] = (20, 15, 10, 255)
        for x in range(ox + 7, ox + 10):
            img[oy + 11][x] = (230, 170, 40, 255)
    write_png(path, 32, 32, img)


def draw_wing_sheet(path):
    """A white bird seen from above in 2 x 2 cells of 16 pixels, its wings
    up, level, down and folded: one wing beat, frame k in cell k (rows from
    the texture's bottom, as the texture offsets count them)."""
    img = canvas(32, 32)
    spans = [(7.5, 2.0), (7.5, 3.2), (6.0, 4.2), (3.0, 3.5)]
    cells = [(0, 1), (1, 1), (0, 0), (1, 0)]  # (column, row from the bottom)
    for (span, depth), (cx, cy) in zip(spans, cells):
        ox, oy = 16 * cx, 16 * (1 - cy)
        ellipse(img, ox + 8, oy + 8, span, depth, (250, 250, 250, 255), (170, 170, 170, 255))
        ellipse(img, ox + 8, oy + 8, 1.8, 5.0, (250, 250, 250, 255), (170, 170, 170, 255))
        img[oy + 3][ox + 8] = (240, 150, 30, 255)
    write_png(path, 32, 32, img)


def draw_vignette(path):
    """A clear middle darkening towards the corners, laid over the menu."""
    size = 64
    img = canvas(size, size)
    for y in range(size):
        for x in range(size):
            d = math.hypot((x + 0.5) / size - 0.5, (y + 0.5) / size - 0.5) / 0.7071
            a = max(0.0, min(1.0, (d - 0.8) / 0.2)) ** 1.5
            img[y][x] = (5, 8, 20, int(round(200 * a)))
    write_png(path, size, size, img)


def draw_panel_strip(path):
    """The road ribbon's picture (32 x 8): a bright band with darker edges
    across v, its first column clear (the ribbon's end before the reveal)."""
    width, height = 32, 8
    img = canvas(width, height)
    for y in range(height):
        edge = y in (0, height - 1)
        for x in range(1, width):
            shade = 0.55 if edge else (1.0 if 2 <= y <= 5 else 0.8)
            img[y][x] = (int(255 * shade), int(240 * shade), int(200 * shade), 255)
    write_png(path, width, height, img)


# The stage sprite batch's atlas: four 32 x 32 cells in a row, and the frame
# each cell serves. The game's coins draw frame 24, a falling meteor's
# shadow 25, a pickup's shadow 26; the hopping gems of the boss stage draw
# the gem cell. The monster frames below 24 are not drawn by the sample's
# monsters (they are meshes): they show the pickup shadow.
SPRITE_CELLS = {"coin": 0, "meteor shadow": 1, "shadow": 2, "gem": 3}
SPRITE_FRAMES = [SPRITE_CELLS["shadow"]] * 24 + [SPRITE_CELLS["coin"], SPRITE_CELLS["meteor shadow"],
                                                  SPRITE_CELLS["shadow"], SPRITE_CELLS["gem"]]
GEM_SPRITE = len(SPRITE_FRAMES) - 1


def draw_sprite_atlas(path):
    """The coin (gold with a dark rim, a lit upper left and a stamped
    square), a long dark meteor shadow, a round soft shadow and a gem."""
    img = canvas(128, 32)
    # The coins draw their sprite 1.7 units wide: the coin fills the middle
    # of its cell, about as wide as the coin's own disc.
    ellipse(img, 16, 16, 8.5, 8.5, (235, 165, 20, 255), (120, 70, 5, 255))
    ellipse(img, 14, 14, 4.5, 4.5, (255, 215, 90, 255))
    ellipse(img, 16, 16, 3.5, 3.5, (225, 150, 15, 255))
    for y in range(15, 18):
        for x in range(15, 18):
            img[y][x] = (255, 235, 150, 255)
    for ring, alpha in ((14, 60), (11, 100), (7, 140)):
        ellipse(img, 48, 16, ring + 2, ring * 0.6, (10, 5, 20, alpha))
    for ring, alpha in ((13, 50), (10, 90), (6, 130)):
        ellipse(img, 80, 16, ring, ring, (0, 0, 0, alpha))
    for y in range(4, 29):
        half = (y - 4) * 0.9 if y < 13 else (28 - y) * 0.7
        for x in range(int(112 - half), int(112 + half) + 1):
            lit = x < 112 and y < 16
            img[y][x] = (120, 230, 255, 255) if lit else (40, 150, 210, 255)
    write_png(path, 128, 32, img)


def draw_coin_glow(path):
    """A soft gold ring: it shines round a lying coin and flashes while the
    coin blinks before it fades."""
    img = canvas(32, 32)
    for y in range(32):
        for x in range(32):
            d = math.hypot(x + 0.5 - 16, y + 0.5 - 16) / 16.0
            if 0.75 <= d <= 1.0:
                alpha = int(170 * (1.0 - abs(d - 0.875) / 0.125))
                img[y][x] = (255, 225, 110, max(0, alpha))
    write_png(path, 32, 32, img)


def coin_glow_assets():
    return [png_texture("Effects Coin Glow", "effects_coin_glow.png"),
            material("Effects Coin Glow Material", "Transparent Textured", "Effects Coin Glow"),
            mesh("Effects Coin Glow Mesh", {"shape": "quad", "size": [1.5, 1.5], "plane": "xz"})]


def coin_glow():
    """The coin's own renderer: the ring under its sprite, switched off and
    on while the coin blinks."""
    return {"gameObject": "Coin Glow", "transform": {"m_LocalPosition": {"x": 0, "y": 0.05, "z": 0}}, "components": [
        {"class": "MeshFilter", "fields": {"m_Mesh": "Effects Coin Glow Mesh"}},
        {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Coin Glow Material"]}}]}


def draw_pictures(folder):
    draw_sprite_atlas(os.path.join(folder, "effects_sprite_atlas.png"))
    draw_coin_glow(os.path.join(folder, "effects_coin_glow.png"))
    draw_panel_strip(os.path.join(folder, "effects_panel_strip.png"))
    draw_flame_sheet(os.path.join(folder, "effects_flame_sheet.png"))
    draw_owl_sheet(os.path.join(folder, "effects_owl_sheet.png"))
    draw_wing_sheet(os.path.join(folder, "effects_wing_sheet.png"))
    draw_vignette(os.path.join(folder, "effects_vignette.png"))
    draw_warden_fill(os.path.join(folder, "effects_warden_fill.png"))
    draw_warning_sign(os.path.join(folder, "effects_warning_sign.png"))


def draw_warden_fill(path):
    """The warden's health fill (64 x 16): a gold band, lighter along its
    top, with notches every eighth of its length, so that a bar cropped to
    the warden's health shows where it was cut."""
    img = canvas(64, 16)
    for y in range(16):
        for x in range(64):
            shade = 1.0 if 3 <= y <= 5 else (0.7 if y >= 13 else 0.85)
            if x % 8 == 7:
                shade *= 0.6
            img[y][x] = (int(250 * shade), int(200 * shade), int(60 * shade), 255)
    write_png(path, 64, 16, img)


def draw_warning_sign(path):
    """The boss's warning (64 x 64): a red-rimmed amber triangle with a dark
    exclamation mark, on a clear ground."""
    size = 64
    img = canvas(size, size)

    def inside(x, y, inset):
        # The triangle's apex at the top middle, its base along the bottom.
        top, bottom = 4 + inset * 2.0, 60 - inset
        if y < top or y > bottom:
            return False
        half = (y - 4) * 0.55 - inset * 1.2
        return abs(x - 32) <= half
    for y in range(size):
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            if inside(px, py, 5):
                img[y][x] = (250, 200, 40, 255)
            elif inside(px, py, 0):
                img[y][x] = (200, 30, 30, 255)
    for y in range(22, 44):
        for x in range(29, 35):
            img[y][x] = (40, 25, 10, 255)
    ellipse(img, 32, 50, 3.2, 3.2, (40, 25, 10, 255))
    write_png(path, size, size, img)


# ---------------------------------------------------------------- stages

def flat_quad(name, w, h):
    return mesh(name, {"shape": "quad", "size": [w, h], "plane": "xz"})


def bird_decoration():
    """A white bird circling the field high over it (OrbitAroundOrigin about
    the field's vertical axis), its wings beating on a 2 x 2 sheet: its
    legacy clip's events show the four frames in turn (QuadFrameAnimator),
    at the speed AnimationSpeedSetter gives the clip and looping as
    AnimationWrapSetter sets it. The clip's own keys bob the bird's body."""
    clip = {"class": "AnimationClip", "name": "Effects Wing Beat", "fields": {
        "m_Legacy": True, "m_WrapMode": 1, "m_SampleRate": 60,
        "m_Events": [{"time": 0.1 * k, "functionName": "ShowFrame%d" % k} for k in range(4)],
        "m_PositionCurves": [{"path": "Body", "curve": {"m_Curve": [
            {"time": t, "value": vec(0, y, 0), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)}
            for t, y in ((0, 0), (0.2, 0.3), (0.4, 0))], "m_PreInfinity": 2, "m_PostInfinity": 2,
            "m_RotationOrder": 4}}]}}
    body = dict(shown("Body", "Effects Bird Mesh", "Effects Bird Material", (0, 0, 0)), key="Effects Bird Body")
    bird = {"gameObject": "Effects Bird", "transform": {"m_LocalPosition": vec(8, 8, 0)},
            "components": [
                {"class": "Animation", "fields": {"m_Animation": "Effects Wing Beat",
                                                  "m_Animations": ["Effects Wing Beat"],
                                                  "m_PlayAutomatically": True, "m_WrapMode": 0}},
                {"script": "tovanix.QuadFrameAnimator", "fields": {
                    "renderer": "Effects Bird Body/MeshRenderer", "pitchMin": 0.8, "pitchMax": 1.2}},
                {"script": "tovanix.AnimationSpeedSetter", "fields": {"speed": 1.5, "normalizedTime": 0.0}},
                # Clip 0 loops (wrap mode 2) whatever the clip's own setting.
                {"script": "tovanix.AnimationWrapSetter", "fields": {"entries": [{"clipIndex": 0, "wrapMode": 2}]}},
                {"script": "tovanix.OrbitAroundOrigin", "fields": {"axis": vec(0, 1, 0), "speed": 18.0}}],
            "children": [body]}
    return [png_texture("Effects Wing Sheet", "effects_wing_sheet.png"),
            material("Effects Bird Material", "Transparent Textured", "Effects Wing Sheet", scale=(0.5, 0.5)),
            flat_quad("Effects Bird Mesh", 1.6, 1.6), clip, bird]


def stage_11_decoration():
    """The first stage: the bird, a windmill in the free corner whose sails
    the wind gave a push as the stage began (RandomSpin, slowing down), and
    flowers that grow out of the ground (ScaleObjFromZero)."""
    objs = bird_decoration() + [
        mesh("Effects Mill Mesh", {"shape": "cylinder", "radius": 0.7, "height": 1.2, "segments": 10}, [200, 190, 170, 255]),
        mesh("Effects Sail Mesh", {"shape": "box", "size": [3.6, 0.15, 0.45]}, [120, 70, 40, 255]),
        mesh("Effects Petal Mesh", {"shape": "disc", "radius": 0.5, "segments": 8},
             [235, 130, 190, 255]),
        unlit("Effects Mill Material", (200, 190, 170)),
        unlit("Effects Sail Material", (120, 70, 40)),
        unlit("Effects Petal Material", (235, 130, 190)),
    ]
    sails = {"gameObject": "Effects Sails", "transform": {"m_LocalPosition": vec(0, 1.4, 0)},
             "components": [{"script": "tovanix.RandomSpin", "fields": {"startSpeed": 360.0, "damping": 0.03}}],
             "children": [shown("Effects Sail A", "Effects Sail Mesh", "Effects Sail Material", (0, 0, 0)),
                          shown("Effects Sail B", "Effects Sail Mesh", "Effects Sail Material", (0, 0, 0),
                                rotation=yaw(90))]}
    # The mill stands at the height the field's depth rule gives its depth,
    # as the monsters and towers do (DepthHeightPlacer).
    objs.append(shown("Effects Windmill", "Effects Mill Mesh", "Effects Mill Material", (-15, 0, -6.5),
                      components=[{"script": "tovanix.DepthHeightPlacer"}], children=[sails]))
    grow = {"script": "tovanix.ScaleObjFromZero", "fields": {
        "curveIn": curve([(0, 0), (0.7, 1.25), (1, 1)]), "curveOut": curve([(0, 0), (1, 1)]),
        "durationIn": 1.5, "durationOut": 0.5, "startState": 3, "endAction": 0}}
    for i, (x, z) in enumerate([(-11.5, -8), (-9.5, -6.5), (-12.5, -4.5)]):
        objs.append(shown("Effects Flower %d" % (i + 1), "Effects Petal Mesh", "Effects Petal Material", (x, 0.05, z),
                          components=[dict(grow, fields=dict(grow["fields"], durationIn=1.5 + 0.5 * i))]))
    # Two mushrooms that pop up with a wobble and sink back, over and over:
    # a looping clip's events call ScaleShake's Show and Hide.
    objs += [mesh("Effects Cap Mesh", {"shape": "sphere", "radius": 0.55, "segments": 10, "rings": 5},
                  [200, 50, 40, 255]),
             unlit("Effects Cap Material", (200, 50, 40)),
             {"class": "AnimationClip", "name": "Effects Mushroom Cycle", "fields": {
                 "m_Legacy": True, "m_WrapMode": 2, "m_SampleRate": 60,
                 "m_Events": [{"time": 0.5, "functionName": "Show"}, {"time": 4.5, "functionName": "Hide"}],
                 # A key at the cycle's end gives the clip its length.
                 "m_ScaleCurves": [{"path": "Effects Mushroom Stem", "curve": {"m_Curve": [
                     {"time": t, "value": vec(1, 1, 1), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)}
                     for t in (0, 6)], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}}]}}]
    for i, (x, z) in enumerate([(-17.5, -2.5), (-6.5, -8.5)]):
        objs.append(shown("Effects Mushroom %d" % (i + 1), "Effects Cap Mesh", "Effects Cap Material", (x, 0.1, z),
                          scale=(0, 0, 0), components=[
                              {"class": "Animation", "fields": {"m_Animation": "Effects Mushroom Cycle",
                                                                "m_Animations": ["Effects Mushroom Cycle"],
                                                                "m_PlayAutomatically": True, "m_WrapMode": 2}},
                              {"script": "tovanix.ScaleShake", "fields": {
                                  "amplitude": 0.25, "growTime": 0.4, "targetScale": 1.0, "startScale": 0.0,
                                  "shakeDuration": 0.8, "resetOnStart": True}}],
                          children=[{"gameObject": "Effects Mushroom Stem", "key": "Effects Mushroom Stem %d" % (i + 1)}]))
    # The stage's drop effect, made once and thrown away before the first
    # wave, so the first monster's death does not wait for its assets.
    objs.append({"gameObject": "Effects Preloader", "components": [
        {"script": "tovanix.Preloader", "fields": {"prefabs": [ref("Death Burst")]}}]})
    return objs


def stage_12_decoration():
    """The sunny stage: a stream laid through its bank's stones (SplineStrip
    building its ribbon at the start) with a leaf drifting down it and back
    (CurvePathFollower), a kite on its string over the corner (CurveSwing
    swings the kite's arm, SplineTube draws the string along a SplinePath
    from the post to the kite), a hedge whose bushes lie along a curve
    (SNS) and two cloud shadows drifting over the field
    (ConstantVelocityMover)."""
    objs = [
        unlit("Effects Water Material", (70, 140, 215)),
        unlit("Effects Leaf Material", (200, 90, 30)),
        unlit("Effects Post Material", (90, 60, 35)),
        unlit("Effects Kite Material", (230, 40, 120)),
        unlit("Effects String Material", (245, 245, 235)),
        unlit("Effects Bush Material", (60, 110, 45)),
        material("Effects Shadow Material", "Transparent Textured", ref("Soft Disc"), colour(0.1, 0.12, 0.08, 0.3)),
        mesh("Effects Leaf Mesh", {"shape": "disc", "radius": 0.35, "segments": 6}, [200, 90, 30, 255]),
        mesh("Effects Post Mesh", {"shape": "cylinder", "radius": 0.2, "height": 1.5, "segments": 6}, [90, 60, 35, 255]),
        mesh("Effects Kite Mesh", {"shape": "box", "size": [1.2, 0.1, 1.6]}, [230, 40, 120, 255]),
        mesh("Effects Bush Mesh", {"shape": "sphere", "radius": 0.6, "segments": 8, "rings": 5}, [60, 110, 45, 255]),
        flat_quad("Effects Shadow Mesh", 6, 4),
    ]
    bank = [(17.5, 4.5), (18.3, 2.0), (17.2, -0.5), (18.2, -3.0), (17.6, -5.5)]
    stream = {"gameObject": "Effects Stream", "transform": {"m_LocalPosition": vec(0, 0.03, 0)},
              "components": [{"class": "MeshFilter"},
                             {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Water Material"]}},
                             {"script": "tovanix.SplineStrip", "fields": {
                                 "buildMeshOnStart": True, "width": 1.3, "step": 0.4, "uvMode": 0, "relaxPasses": 1}}],
              "children": [{"gameObject": "Stone %d" % (i + 1), "transform": {"m_LocalPosition": vec(x, 0, z)}}
                           for i, (x, z) in enumerate(bank)]}
    leaf = shown("Effects Leaf", "Effects Leaf Mesh", "Effects Leaf Material", (bank[0][0], 0.08, bank[0][1]),
                 components=[{"script": "tovanix.CurvePathFollower", "fields": {
                     "path": "Effects Stream/tovanix.SplineStrip", "speed": 1.0, "playOnStart": True,
                     "faceMotion": True, "endTime": 0.0,
                     # Down the stream in 12 s and back up in 12, over and over.
                     "curve": curve([(0, 0.0), (12, 1.0)], pre=0, post=0)}}])
    # The kite's arm turns about the post; CurveSwing swings it between its
    # two angles along a ping-pong curve and lets the kite itself wander
    # about its place at the arm's end.
    kite = shown("Effects Kite", "Effects Kite Mesh", "Effects Kite Material", (0, 5, 3.5))
    arm = {"gameObject": "Effects Kite Arm", "transform": {"m_LocalPosition": vec(-17, 0, 3)},
           "components": [{"script": "tovanix.CurveSwing", "fields": {
               "minAngle": -35.0, "maxAngle": 35.0, "speed": 0.25, "curve": curve([(0, 0), (1, 1)], pre=0, post=0),
               "child": "Effects Kite/Transform", "childStep": 0.01, "retargetInterval": 1.5, "radius": 0.6}}],
           "children": [kite]}
    post = shown("Effects Kite Post", "Effects Post Mesh", "Effects Post Material", (-17, 0, 3),
                 children=[{"gameObject": "Effects Post Top", "transform": {"m_LocalPosition": vec(0, 1.5, 0)}}])
    string = {"gameObject": "Effects Kite String",
              "components": [{"class": "MeshFilter"},
                             {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects String Material"]}},
                             {"script": "tovanix.SplinePath"},
                             {"script": "tovanix.SplineTube", "fields": {
                                 "from": "Effects Post Top/Transform",
                                 "to": "Effects Kite/Transform",
                                 "path": "Effects Kite String/tovanix.SplinePath", "sides": 4, "rings": 12,
                                 "radiusScale": 1.0, "radiusCurve": flat(0.07), "visibleFraction": 1.0}}]}
    hedge = {"gameObject": "Effects Hedge", "components": [{"script": "tovanix.SNS"}],
             "children": [shown("Effects Bush %d" % (i + 1), "Effects Bush Mesh", "Effects Bush Material", (x, 0.3, z))
                          for i, (x, z) in enumerate([(-18.5, 7.5), (-17.2, 8.2), (-15.8, 8.0), (-14.5, 7.2)])]}
    clouds = [shown("Effects Cloud Shadow %d" % (i + 1), "Effects Shadow Mesh", "Effects Shadow Material",
                    (x, 0.2, z), components=[{"script": "tovanix.ConstantVelocityMover",
                                              "fields": {"x": 0.35, "y": 0.0, "z": -0.05}}])
              for i, (x, z) in enumerate([(-12, 4), (2, -4)])]
    return objs + [stream, leaf, arm, post, string, hedge] + clouds


def stage_13_decoration():
    """The evening stage: a campfire whose flames flicker through a four-cell
    sheet (SheetStripAnimator, marked as a sheet by SheetMarker), an owl
    that blinks now and then (PauseSheetAnimator), a firefly that darts off
    at times, glowing while it flies (PeriodicDash switching its glow's
    animator on and off), a ferry that crosses to the far bank as the stage
    begins (TwoPointMover) and a puddle that dries up over the battle
    (ScaleObjToZero, on game time)."""
    objs = [
        png_texture("Effects Flame Sheet", "effects_flame_sheet.png"),
        png_texture("Effects Owl Sheet", "effects_owl_sheet.png"),
        material("Effects Flame Material", "Transparent Textured", "Effects Flame Sheet", scale=(0.25, 1)),
        material("Effects Owl Material", "Transparent Textured", "Effects Owl Sheet", scale=(0.5, 0.5)),
        material("Effects Glow Material", "Transparent Textured", "Effects Flame Sheet", scale=(0.25, 1)),
        unlit("Effects Fly Material", (255, 250, 170)),
        unlit("Effects Ferry Material", (130, 85, 45)),
        unlit("Effects Puddle Material", (80, 120, 170)),
        flat_quad("Effects Owl Mesh", 1.6, 1.6),
        flat_quad("Effects Glow Mesh", 1.2, 1.2),
        mesh("Effects Fly Mesh", {"shape": "sphere", "radius": 0.18, "segments": 6, "rings": 4}, [255, 250, 170, 255]),
        mesh("Effects Ferry Mesh", {"shape": "box", "size": [1.8, 0.3, 1.0]}, [130, 85, 45, 255]),
        mesh("Effects Puddle Mesh", {"shape": "disc", "radius": 1.2, "segments": 12}, [80, 120, 170, 255]),
    ]
    flicker = {"frames": [0, 1, 2, 3], "minRepeats": 2, "maxRepeats": 4, "frameTime": 0.12}
    # The fire's quad is built at start, lying flat in the field's plane
    # (OrientedQuad: orientation 2 spans x and z).
    objs.append({"gameObject": "Effects Campfire", "transform": {"m_LocalPosition": vec(-10, 0.1, -8)},
                 "components": [{"class": "MeshFilter"},
                                {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Flame Material"]}},
                                {"script": "tovanix.OrientedQuad", "fields": {
                                    "orientation": 2, "alignment": 0, "size": {"x": 2.4, "y": 2.4},
                                    "uvRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "useColor": True,
                                    "color": colour(1, 1, 1, 1)}},
                                {"script": "tovanix.SheetStripAnimator", "fields": {
                          "columns": 4, "rows": 1, "playing": True, "endMode": 2,
                          "sequences": [flicker, dict(flicker, frames=[3, 2, 1, 0], frameTime=0.09)]}},
                                {"script": "tovanix.SheetMarker"}]})
    # Now and then the owl hoots and ruffles up: a timer clip on its
    # grandchild calls GrandparentAnimationTrigger, which plays the owl's
    # "Trigger" clip and the hoot.
    objs += [{"class": "AnimationClip", "name": "Trigger", "fields": {
                 "m_Legacy": True, "m_WrapMode": 1, "m_SampleRate": 60, "m_Events": [],
                 "m_ScaleCurves": [{"path": "", "curve": {"m_Curve": [
                     {"time": t, "value": vec(v, 1, v), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)}
                     for t, v in ((0, 1), (0.15, 1.35), (0.3, 1), (0.45, 1.25), (0.6, 1))],
                     "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}}]}},
             {"class": "AnimationClip", "name": "Effects Hoot Timer", "fields": {
                 "m_Legacy": True, "m_WrapMode": 2, "m_SampleRate": 60,
                 "m_Events": [{"time": 5.0, "functionName": "Trigger"}],
                 "m_PositionCurves": [{"path": "", "curve": {"m_Curve": [
                     {"time": t, "value": vec(0, 0, 0), "inSlope": vec(0, 0, 0), "outSlope": vec(0, 0, 0)}
                     for t in (0, 7)], "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}}]}},
             {"class": "AudioClip", "name": "Effects Hoot", "generate": {"sound": {"frequency": 300, "seconds": 0.35}}}]
    hoot = {"gameObject": "Effects Owl Hoot", "components": [
        {"class": "AudioSource", "fields": {"m_audioClip": "Effects Hoot", "m_PlayOnAwake": False, "m_Volume": 0.4}},
        {"class": "Animation", "fields": {"m_Animation": "Effects Hoot Timer", "m_Animations": ["Effects Hoot Timer"],
                                          "m_PlayAutomatically": True, "m_WrapMode": 2}},
        {"script": "tovanix.GrandparentAnimationTrigger", "fields": {"source": "Effects Owl Hoot/AudioSource"}}]}
    objs.append(shown("Effects Owl", "Effects Owl Mesh", "Effects Owl Material", (-14, 0.1, -8.5),
                      components=[{"script": "tovanix.PauseSheetAnimator", "fields": {
                          "columns": 2, "rows": 2, "frameTime": 0.08, "pauseMin": 1.5, "pauseMax": 4.0,
                          "pauseCell": 0}},
                          {"class": "Animation", "fields": {"m_Animation": "Trigger", "m_Animations": ["Trigger"],
                                                            "m_PlayAutomatically": False, "m_WrapMode": 1}}],
                      children=[{"gameObject": "Effects Owl Perch", "children": [hoot]}]))
    glow = shown("Effects Fly Glow", "Effects Glow Mesh", "Effects Glow Material", (0, -0.05, 0),
                 components=[{"script": "tovanix.SheetStripAnimator", "fields": {
                     "columns": 4, "rows": 1, "playing": True, "endMode": 2,
                     "sequences": [dict(flicker, frameTime=0.06)]}}])
    objs.append(shown("Effects Firefly", "Effects Fly Mesh", "Effects Fly Material", (10, 1.0, -4),
                      components=[{"script": "tovanix.PeriodicDash", "fields": {
                          "angle": -10.0, "distance": 6.0, "interval": 2.5, "spread": 1.5, "step": 0.1,
                          "companion": "Effects Fly Glow/tovanix.SheetStripAnimator"}}],
                      children=[glow]))
    objs.append(shown("Effects Ferry", "Effects Ferry Mesh", "Effects Ferry Material", (-12.5, 0.15, 8.3),
                      components=[{"script": "tovanix.TwoPointMover", "fields": {
                          "pointA": vec(-12.5, 0.15, 8.3), "pointB": vec(-5.5, 0.15, 8.3), "playOnStart": True,
                          "duration": 8.0}}]))
    objs.append(shown("Effects Puddle", "Effects Puddle Mesh", "Effects Puddle Material", (-6, 0.04, -8.5),
                      components=[{"script": "tovanix.ScaleObjToZero", "fields": {
                          "scaleEnabled": True, "duration": 90.0, "valueEnabled": False, "startValue": 0.0}}]))
    return objs


def sprite_batch():
    """The stage's sprite batch: coins, shadows and hopping gems queue their
    sprites on it each frame and it draws them as one mesh, higher sprites
    over lower ones. Its quads are in world space, so it sits at the origin."""
    frames = [{"origin": {"x": 0.25 * cell, "y": 0.0}, "size": {"x": 0.25, "y": 1.0}} for cell in SPRITE_FRAMES]
    return [png_texture("Effects Sprite Atlas", "effects_sprite_atlas.png"),
            material("Effects Sprite Material", "Tinted Texture", "Effects Sprite Atlas", colour(1.0, 1.0, 1.0, 1.0)),
            {"gameObject": "Sprites", "components": [
                {"class": "MeshFilter"}, {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Sprite Material"]}},
                {"script": "tovanix.SpriteManager", "fields": {"capacity": 160, "anchor": 4, "frames": frames}}]}]


def stage_decoration(stage_key):
    """The decoration objects of one stage (none for a stage without) and
    its sprite batch."""
    makers = {"Stage_11": stage_11_decoration, "Stage_12": stage_12_decoration, "Stage_13": stage_13_decoration}
    return (makers[stage_key]() if stage_key in makers else []) + sprite_batch()


# ---------------------------------------------------------------- menus

def menu_decoration(sound_root_tag):
    """The main menu's: a torch either side of the buttons whose flame sways
    (SwayingStrip, in the menu's plane), the music a DJ picks at random from
    two tunes, a chime the menu's sound root holds and ManagedSound plays as
    the menu opens, and the materials and clips they use. sound_root_tag:
    the tag number of SOUND_ROOT_TAG in the tag manager."""
    flame_width = curve([(0, 0.15), (0.5, 0.8), (1, 1)])
    objs = [unlit("Effects Torch Flame", (255, 150, 40)), unlit("Effects Torch Stick", (110, 70, 40)),
            mesh("Effects Torch Stick Mesh", {"shape": "quad", "size": [8, 40]}),
            {"class": "AudioClip", "name": "Effects Tune A", "generate": {"sound": {"frequency": 262, "seconds": 1.5}}},
            {"class": "AudioClip", "name": "Effects Tune B", "generate": {"sound": {"frequency": 294, "seconds": 1.5}}},
            {"class": "AudioClip", "name": "Effects Chime", "generate": {"sound": {"frequency": 1318, "seconds": 0.3}}}]
    for side, x in (("Left", -170), ("Right", 170)):
        # The strip writes its vertices in world space as mesh positions,
        # which the object's transform then moves again: the flame stands
        # at twice the object's position, so it sits at half the flame's.
        objs.append({"gameObject": "Effects %s Torch" % side, "fields": {"m_Layer": MENU_LAYER},
                     "transform": {"m_LocalPosition": vec(x / 2.0, -60 / 2.0, 0)},
                     "components": [{"class": "MeshFilter"},
                                    {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Torch Flame"]}},
                                    {"script": "tovanix.SwayingStrip", "fields": {
                                        "halfWidth": 8.0, "length": 36.0, "segments": 3, "widthCurve": flame_width}}]})
        objs.append(shown("Effects %s Torch Stick" % side, "Effects Torch Stick Mesh", "Effects Torch Stick",
                          (x, -80, 0.5)))
    objs.append({"gameObject": "Effects DJ", "components": [
        {"class": "AudioSource", "fields": {"m_PlayOnAwake": False, "Loop": True, "m_Volume": 0.3,
                                            "OutputAudioMixerGroup": ref("Music Group")}},
        {"script": "tovanix.DJ", "fields": {"clips": ["Effects Tune A", "Effects Tune B"]}}]})
    objs.append({"gameObject": "Effects Sounds", "fields": {"m_Tag": sound_root_tag}, "children": [
        {"gameObject": "Chime", "components": [{"class": "AudioSource", "fields": {
            "m_audioClip": "Effects Chime", "m_PlayOnAwake": False, "m_Volume": 0.5}}]}]})
    objs.append({"gameObject": "Effects Chime Player", "components": [{"script": "tovanix.ManagedSound", "fields": {
        "soundPath": "Sounds/Menu/Chime.wav", "autoPlay": True}}]})
    return objs


def menu_camera_effects():
    """Components for the main menu's camera: the vignette laid over its
    picture (OverlayImageEffect)."""
    return [{"script": "tovanix.OverlayImageEffect", "fields": {"overlayTexture": "Effects Vignette"}}]


def menu_camera_assets():
    return [png_texture("Effects Vignette", "effects_vignette.png")]


def overlay_shader():
    """The overlay effect's shader, for the shared assets, and its name as
    the script mapper lists it."""
    return ({"class": "Shader", "name": "Overlay Image", "generate": {"shader": "overlay-image"}},
            {"first": ref("Overlay Image"), "second": "Velto/Overlay Image"})


def end_dialog_music():
    """The end dialog's music: a tune its AudioFader fades in as the dialog
    opens and out when the dialog closes on a won stage (the dialog's
    `musicFade`); (the object, the dialog's field)."""
    obj = {"gameObject": "End Music", "components": [
        {"class": "AudioSource", "fields": {"m_audioClip": ref("Effects End Tune"), "m_PlayOnAwake": False,
                                            "Loop": True, "OutputAudioMixerGroup": ref("Music Group")}},
        {"script": "tovanix.AudioFader", "fields": {
            "fadeInTime": 1.0, "fadeOutTime": 0.8, "fadeInCurve": curve([(0, 0), (1, 1)]),
            "fadeOutCurve": curve([(0, 1), (1, 0)]), "volume": 0.5, "fadeInOnStart": False}}]}
    return obj, {"musicFade": "End Music/tovanix.AudioFader"}


def shared_assets():
    """What the effects add to the shared assets."""
    return [{"class": "AudioClip", "name": "Effects End Tune", "generate": {"sound": {"frequency": 330, "seconds": 2.0}}},
            overlay_shader()[0],
            # The road ribbon clears its vertex colours: its shader must not
            # read them.
            {"class": "Shader", "name": "Tinted Texture", "generate": {"shader": "tinted-texture"}}] + coin_glow_assets()


# ---------------------------------------------------------------- the lesser bosses' bars
# Both lie in the boss's bar object (BossProgressBar fills them), built on
# the unit square: the object's scale gives them the boss bar's 3 x 0.45.
BOSS_BAR_SCALE = (3.0, 0.45, 1.0)


def boss_bar_assets():
    """The lesser bosses' bar materials: the herald's reads its fill from the
    second texture channel (the boss bar's picture, fill in its lower half);
    the warden's crops a gold fill over a frame from the boss bar's upper
    half."""
    frame = material("Effects Warden Frame Material", "Tinted Texture", "Boss Bar Texture", colour(1, 1, 1, 1))
    frame["fields"]["m_SavedProperties"]["m_TexEnvs"][0][1]["m_Offset"] = {"x": 0, "y": 0.5}
    frame["fields"]["m_SavedProperties"]["m_TexEnvs"][0][1]["m_Scale"] = {"x": 1, "y": 0.5}
    return [{"class": "Shader", "name": "Fill Bar", "generate": {"shader": "fill-bar"}},
            material("Effects Herald Bar Material", "Fill Bar", "Boss Bar Texture", colour(0.75, 0.9, 1.0, 1.0)),
            png_texture("Effects Warden Fill", "effects_warden_fill.png"),
            material("Effects Warden Fill Material", "Tinted Texture", "Effects Warden Fill", colour(1, 1, 1, 1)),
            frame,
            mesh("Effects Unit Square", {"shape": "quad", "size": [1, 1], "offset": [0.5, 0.5, 0.02]}),
            png_texture("Effects Warning Sign", "effects_warning_sign.png"),
            material("Effects Warning Material", "Transparent Textured", "Effects Warning Sign", colour(1, 1, 1, 1))]


def storm_bolt_assets():
    return [material("Effects Bolt Material", "Tinted Texture", "White", colour(1.0, 0.97, 0.6, 1.0))]


def storm_bolt(anchor):
    """The storm cloud's bolt: a streak (PlanetNebula over its SplinePath)
    that the cloud switches on at each strike, from the anchor (the cloud's
    lightning point) down to the monster struck; its inner points jitter
    sideways for the streak's short life."""
    return {"gameObject": "Storm Bolt", "components": [
        {"class": "MeshFilter"},
        {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Bolt Material"]}},
        {"script": "tovanix.SplinePath"},
        {"script": "tovanix.PlanetNebula", "fields": {
            "anchor": anchor, "path": "Storm Bolt/tovanix.SplinePath", "sides": 1, "rings": 12, "nodeCount": 6,
            "minLife": 0.2, "maxLife": 0.35, "driftSpeed": 4.0, "radiusScale": 0.35, "radiusCurve": flat(1.0)}}]}


def boss_warning(prefix):
    """The warning sign over a boss as it enters: shown from the start (a
    QuadFadeVisible starts shown) and faded out by the entrance's sequence
    (boss_warning_steps), lying flat under the camera."""
    return {"gameObject": prefix + " Warning",
            "transform": {"m_LocalPosition": vec(0, 4.5, 0), "m_LocalRotation": {"x": 0.7071068, "y": 0, "z": 0,
                                                                                "w": 0.7071068}},
            "components": [{"class": "MeshFilter"},
                           {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Warning Material"]}},
                           {"script": "tovanix.FastGUITextureC", "fields": {
                               "size": {"x": 2.4, "y": 2.4}, "anchor": 4, "uvMax": {"x": 1, "y": 1}}},
                           {"script": "tovanix.QuadFadeVisible", "fields": {"duration": 0.8, "color": colour(1, 1, 1, 1)}}]}


def boss_warning_steps(prefix, delay=2.0):
    """The entrance sequence's step that fades the warning out."""
    return [{"kind": 4, "target": prefix + " Warning", "message": "BeginFadeOut", "delay": delay}]


def herald_bar():
    """A whole unit quad whose fill travels in the second texture channel
    (ProgressBarScript) for the fill-bar material to draw."""
    return [{"class": "MeshFilter"}, {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Herald Bar Material"]}},
            {"script": "tovanix.ProgressBarScript", "fields": {"value": 1.0}}]


def warden_bar():
    """A quad that grows from the bar's left end to the warden's health,
    cropping its gold picture with it (GUICtrlProgressBar, clipUV), over a
    frame a little further from the camera."""
    return [{"class": "MeshFilter"}, {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Warden Fill Material"]}},
            {"script": "tovanix.GUICtrlProgressBar", "fields": {"value": 1.0, "clipUV": True}}]


def warden_frame(prefix):
    return {"gameObject": prefix + " Health Frame", "components": [
        {"class": "MeshFilter", "fields": {"m_Mesh": "Effects Unit Square"}},
        {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Warden Frame Material"]}}]}


# Where the level select's start panel rests when open (its card is 180 x 250
# about that point), and the start panel's field that names the ribbon.
PANEL_OPEN_AT = (230.0, 0.0, -300.0)
PANEL_STRIP_FIELD = {"panelStrip": "Effects Panel Strip/tovanix.PathStrip"}


def panel_strip():
    """The gold ribbon that draws itself around the level select's start
    panel once the panel has opened and runs back as it closes (PathStrip
    along a path round the card's edge; the panel shows and hides it). The
    path's points are fixed in the scene, not carried by the sliding panel:
    the strip keeps their places from its start and bobs them about those."""
    cx, cy, z = PANEL_OPEN_AT[0], PANEL_OPEN_AT[1], PANEL_OPEN_AT[2] + 0.5
    w, h = 86.0, 121.0
    corners = [(-w, -h * 0.6), (-w, h * 0.3), (-w * 0.7, h), (0, h + 2), (w * 0.7, h), (w, h * 0.3),
               (w, -h * 0.6), (w * 0.6, -h), (0, -h - 2), (-w * 0.5, -h)]
    path = {"gameObject": "Effects Panel Path", "fields": {"m_Layer": MENU_LAYER},
            "components": [{"script": "tovanix.RNS"}],
            "children": [{"gameObject": "Effects Panel Path %d" % (i + 1),
                          "transform": {"m_LocalPosition": vec(cx + x, cy + y, z)}}
                         for i, (x, y) in enumerate(corners)]}
    strip = {"gameObject": "Effects Panel Strip", "fields": {"m_Layer": MENU_LAYER},
             "transform": {"m_LocalPosition": vec(cx, cy, z)},
             "components": [{"class": "MeshFilter"},
                            {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Panel Strip Material"]}},
                            {"script": "tovanix.PathStrip", "fields": {
                                "halfWidth": 3.0, "segments": 40, "waveAmplitude": 2.5, "showDuration": 0.8,
                                "hideDuration": 0.25, "revealCurve": curve([(0, 0), (1, 1)]), "widthCurve": flat(),
                                "path": "Effects Panel Path/tovanix.RNS"}}]}
    texture = png_texture("Effects Panel Strip Texture", "effects_panel_strip.png")
    # Clamped: past the picture's transparent first column the ribbon shows
    # nothing, which is what the reveal's scrolling leans on.
    texture["fields"] = {"m_TextureSettings": {"m_FilterMode": 1, "m_Aniso": 1, "m_MipBias": 0, "m_WrapMode": 1}}
    return [texture, material("Effects Panel Strip Material", "Tinted Texture", "Effects Panel Strip Texture",
                              colour(1.0, 0.85, 0.35, 1.0)),
            path, strip]


def add_button_highlights(menu, buttons, sizes):
    """Gives each of the main menu's buttons (by name, with its (w, h)) the
    "Highlight" child the menu flashes when the button is pressed: a pale
    halo behind the button that fades in, holds and fades out (ColorFlash
    on its own material's colour)."""
    for child in menu["children"]:
        if child.get("gameObject") in buttons:
            w, h = sizes[child["gameObject"]]
            child.setdefault("children", []).append({
                "gameObject": "Highlight", "key": child["gameObject"] + " Highlight", "fields": {"m_Layer": MENU_LAYER},
                "transform": {"m_LocalPosition": vec(0, 0, 0.5)},
                "components": [{"class": "MeshFilter"},
                               {"class": "MeshRenderer", "fields": {"m_Materials": ["Effects Highlight Material"]}},
                               {"script": "tovanix.FastGUITextureC", "fields": {
                                   "size": {"x": w + 18, "y": h + 18}, "anchor": 4, "uvMax": {"x": 1, "y": 1}}},
                               {"script": "tovanix.ColorFlash", "fields": {
                                   "fadeInTime": 0.12, "holdTime": 0.25, "fadeOutTime": 0.4,
                                   "color": colour(1.0, 0.9, 0.55, 1.0)}}]})
    return [material("Effects Highlight Material", "Transparent Textured", ref("Soft Disc"),
                     colour(1.0, 0.9, 0.55, 0.0))]


def build_button_slide():
    """For a build button: the glide GUICamera plays when a button joins the
    bar during a battle (TwoPointMover; the camera sets its two points)."""
    return [{"script": "tovanix.TwoPointMover", "fields": {"playOnStart": False, "duration": 0.3}}]


def build_button_fade():
    """For a build button's picture: the fade-in it gets as it joins the bar
    (QuadFade on its quad; the camera starts it and ends it shown)."""
    return [{"script": "tovanix.QuadFade", "fields": {"duration": 0.4, "hideMode": 0, "color": colour(1, 1, 1, 1)}}]
