"""The sample's battle content: the boss stage with its forked road and its
monster cannon, the endless mode, the power-ups (their pickups, HUD buttons
and scene objects), the battle camera's pan and zoom, and the pictures of
these monsters and power-ups.

make_sample.py imports this module and calls it where the objects enter a
scene: `shared_objects` into the shared assets, `gui_objects` into the
battle HUD, `camera_components` onto every stage's battle camera, and
`stage_14` / `stage_endless` as scenes of their own. Every picture is drawn
here at build time.
"""
import math
import os

import make_sample as ms
import sample_effects



# make_sample imports this module while it is itself being loaded: its helpers
# are looked up when called, not when this module is imported.
def ref(key):
    return ms.ref(key)


def vec(x, y, z):
    return ms.vec(x, y, z)


def colour(r, g, b, a=1.0):
    return ms.colour(r, g, b, a)


def mesh(name, spec, rgba=None):
    return ms.mesh(name, spec, rgba)


def material(name, shader, texture=None, tint=None, detail=None):
    return ms.material(name, shader, texture, tint, detail)


def renderer(materials):
    return ms.renderer(materials)


def filt(mesh_key):
    return ms.filt(mesh_key)

# The power-up kinds: (type number, class, pickup name, icon colour). The
# type numbers are the game's; the HUD's icon sheet holds each icon at the
# rectangle the power-up button shows for that type.
POWER_UPS = [
    (1, "Earthquake", "Earthquake", (150, 95, 45)),
    (2, "MoneyRain", "Money Rain", (40, 150, 70)),
    (3, "UpgradeAllTowers", "Upgrade All", (60, 120, 200)),
    (4, "MeteorShower", "Meteor Shower", (40, 40, 90)),
    (5, "PowerUpSlowCloud", "Slow Cloud", (110, 190, 235)),
    (6, "PowerUpStormCloud", "Storm Cloud", (70, 70, 95)),
    (7, "PowerUpMonsterCrasher", "Monster Crasher", (185, 50, 45)),
    (8, "PowerUpTornado", "Tornado", (135, 135, 150)),
]
# Where each type's icon lies in the HUD sheet: (left, top) in texels of the
# 512 x 256 sheet, each icon 48 x 48 (the button's rectangles, v from the top).
ICON_SHEET_W, ICON_SHEET_H, ICON = 512, 256, 48
ICON_CELLS = {1: (320, 128), 2: (368, 128), 3: (320, 176), 4: (368, 176),
              5: (416, 128), 6: (416, 176), 7: (464, 176), 8: (464, 128)}

# ---------------------------------------------------------------- drawing


class Canvas:
    """An RGBA picture drawn with 4 x 4 samples a texel, so edges are smooth."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [[list(fill) for _ in range(w)] for _ in range(h)]

    def blend(self, x, y, rgb, cover):
        if cover <= 0.0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y][x]
        a = cover
        out_a = a + p[3] / 255.0 * (1 - a)
        for i in range(3):
            base = p[i] * (p[3] / 255.0) * (1 - a)
            p[i] = int(round((rgb[i] * a + base) / out_a)) if out_a > 0 else 0
        p[3] = int(round(255 * out_a))

    def shape(self, inside, box, rgb):
        x0, y0, x1, y1 = [int(v) for v in box]
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                hits = sum(1 for sy in range(4) for sx in range(4)
                           if inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4))
                self.blend(x, y, rgb, hits / 16.0)

    def circle(self, cx, cy, r, rgb):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1), rgb)

    def ellipse(self, cx, cy, rx, ry, rgb):
        self.shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0,
                   (cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1), rgb)

    def polygon(self, points, rgb):
        def inside(px, py):
            hit = False
            for i in range(len(points)):
                x1, y1 = points[i]
                x2, y2 = points[(i + 1) % len(points)]
                if (y1 > py) != (y2 > py) and px < x1 + (py - y1) * (x2 - x1) / (y2 - y1):
                    hit = not hit
            return hit
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.shape(inside, (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1), rgb)

    def rect(self, x0, y0, x1, y1, rgb):
        self.polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], rgb)

    def save(self, path):
        ms.write_png(path, self.w, self.h, [[tuple(p) for p in row] for row in self.px])


def shade(rgb, f):
    return tuple(max(0, min(255, int(c * f))) for c in rgb)


def badge(c, ox, oy, size, rgb):
    """A round badge with a dark outline and a lit upper left."""
    h = size / 2.0
    c.circle(ox + h, oy + h, h - 0.5, shade(rgb, 0.45))
    c.circle(ox + h, oy + h, h - 2.5, rgb)
    c.circle(ox + h - size * 0.12, oy + h - size * 0.12, h * 0.55, shade(rgb, 1.25))
    c.circle(ox + h, oy + h, h * 0.62, rgb)


def draw_icon(c, kind, ox, oy, s):
    """The sign of a power-up over its badge, in the s x s cell at (ox, oy)."""
    _, _, _, rgb = next(p for p in POWER_UPS if p[0] == kind)
    badge(c, ox, oy, s, rgb)
    u = s / 48.0

    def P(x, y):
        return (ox + x * u, oy + y * u)
    white, gold, dark = (250, 250, 245), (250, 200, 50), (30, 30, 40)
    if kind == 1:      # a crack through broken ground
        c.polygon([P(10, 30), P(38, 30), P(40, 38), P(8, 38)], shade(rgb, 0.6))
        c.polygon([P(22, 8), P(28, 8), P(22, 20), P(29, 20), P(18, 40), P(21, 24), P(15, 24)], white)
    elif kind == 2:    # coins falling
        for x, y in ((16, 14), (31, 20), (20, 31)):
            c.circle(ox + x * u, oy + y * u, 6.5 * u, shade(gold, 0.7))
            c.circle(ox + x * u, oy + y * u, 5 * u, gold)
    elif kind == 3:    # two arrows up
        for x in (17, 31):
            c.polygon([P(x, 9), P(x + 8, 21), P(x + 3, 21), P(x + 3, 38), P(x - 3, 38), P(x - 3, 21), P(x - 8, 21)], white)
    elif kind == 4:    # a fireball with its tail
        c.polygon([P(8, 8), P(26, 22), P(22, 28)], (250, 140, 40))
        c.circle(ox + 28 * u, oy + 29 * u, 9 * u, (250, 110, 30))
        c.circle(ox + 27 * u, oy + 28 * u, 5 * u, (255, 230, 120))
    elif kind in (5, 6):  # a cloud; the storm's with a bolt
        cloud = white if kind == 5 else (150, 150, 170)
        for x, y, r in ((17, 24, 8), (26, 19, 10), (33, 26, 7)):
            c.circle(ox + x * u, oy + y * u, r * u, cloud)
        c.rect(ox + 12 * u, oy + 25 * u, ox + 36 * u, oy + 32 * u, cloud)
        if kind == 5:
            for x in (16, 24, 32):
                c.rect(ox + (x - 1) * u, oy + 35 * u, ox + (x + 1) * u, oy + 40 * u, (90, 160, 230))
        else:
            c.polygon([P(25, 30), P(31, 30), P(27, 36), P(32, 36), P(21, 45), P(24, 38), P(19, 38)], gold)
    elif kind == 7:    # a crasher truck
        c.rect(ox + 9 * u, oy + 18 * u, ox + 30 * u, oy + 32 * u, (240, 200, 60))
        c.rect(ox + 30 * u, oy + 22 * u, ox + 39 * u, oy + 32 * u, white)
        c.rect(ox + 32 * u, oy + 24 * u, ox + 37 * u, oy + 27 * u, (80, 140, 200))
        for x in (15, 33):
            c.circle(ox + x * u, oy + 34 * u, 4 * u, dark)
    elif kind == 8:    # a funnel
        for i, (y, w) in enumerate(((10, 15), (17, 12), (24, 9), (31, 6), (37, 3))):
            c.ellipse(ox + (24 + (i % 2) * 2 - 1) * u, oy + y * u, w * u, 3 * u, white if i % 2 == 0 else (210, 210, 225))


def draw_icon_sheet(path):
    c = Canvas(ICON_SHEET_W, ICON_SHEET_H)
    for kind, (x, y) in ICON_CELLS.items():
        draw_icon(c, kind, x, y, ICON)
    c.save(path)


def draw_pickup(path, kind):
    """The pickup on the field: the icon on a glowing disc, 64 texels."""
    c = Canvas(64, 64)
    c.circle(32, 32, 31, (255, 245, 170, ))
    c.px = [[[p[0], p[1], p[2], p[3] // 3] for p in row] for row in c.px]
    draw_icon(c, kind, 8, 8, 48)
    c.save(path)


def draw_boss_skin(path, tint):
    """The boss's hide: overlapping scales with dark rims; `tint` is the
    colour of its plain, slowed or gem-carrying look."""
    c = Canvas(64, 64, (0, 0, 0, 255))
    for row in range(-1, 9):
        for col in range(-1, 9):
            cx = col * 8 + (4 if row % 2 else 0)
            cy = row * 7
            c.circle(cx, cy, 5.5, shade(tint, 0.5))
            c.circle(cx - 0.8, cy - 1.0, 4.2, tint)
            c.circle(cx - 1.6, cy - 2.0, 1.5, shade(tint, 1.35))
    c.save(path)


def draw_cannon_picture(path):
    """The cannon's metal: a dark barrel with rivets and a bright band."""
    c = Canvas(32, 32, (60, 60, 70, 255))
    c.rect(0, 12, 32, 18, (190, 150, 60))
    for x in range(2, 32, 7):
        c.circle(x, 6, 1.5, (150, 150, 160))
        c.circle(x, 25, 1.5, (150, 150, 160))
    c.save(path)


def draw_boss_bar(path):
    """The boss's health bar: the upper half is the frame with the empty
    groove, the lower half the fill that the bar squeezes to the boss's
    health."""
    c = Canvas(64, 32, (0, 0, 0, 255))
    c.rect(0, 0, 64, 16, (20, 10, 14))
    c.rect(2, 2, 62, 14, (70, 20, 30))
    c.rect(2, 2, 62, 5, (95, 35, 45))
    c.rect(0, 16, 64, 32, (240, 50, 110))
    c.rect(0, 17, 64, 21, (255, 150, 190))
    c.rect(0, 28, 64, 32, (170, 25, 75))
    c.save(path)


def draw_pictures(textures):
    draw_icon_sheet(os.path.join(textures, "battle_power_up_icons.png"))
    for kind, _, _, _ in POWER_UPS:
        draw_pickup(os.path.join(textures, "battle_pickup_%d.png" % kind), kind)
    draw_boss_skin(os.path.join(textures, "battle_boss_normal.png"), (170, 60, 150))
    draw_boss_skin(os.path.join(textures, "battle_boss_slow.png"), (90, 140, 230))
    draw_boss_skin(os.path.join(textures, "battle_boss_carry.png"), (235, 190, 60))
    draw_cannon_picture(os.path.join(textures, "battle_cannon.png"))
    draw_boss_bar(os.path.join(textures, "battle_boss_bar.png"))


# ---------------------------------------------------------------- shared assets

def pickup_prefab_name(kind):
    return "Pickup " + next(p[2] for p in POWER_UPS if p[0] == kind)


def texture(name, png):
    return {"class": "Texture2D", "name": name, "generate": {"texture": {"png": "Textures/" + png}}}


def monster(name, fields, children, script="tovanix.Monster"):
    f = dict(fields)
    f.update({"deathEffect": ms.FX_DEATH, "deathSound": 3, "hitSound": 2})
    return {"gameObject": name, "components": [{"script": script, "fields": f}], "children": children}


def health_bar(name, y=2.2):
    return {"gameObject": name + " Health", "key": name + " Health",
            "transform": {"m_LocalPosition": vec(0, y, 1.0)},
            "components": [filt("Health Bar Quad"), renderer(["Health Material"]),
                           {"script": "tovanix.HealthBarStrip", "fields": {"frames": 8, "frameWidth": 0.125}}]}


def shared_objects():
    objs = monster_feature_objects()
    # The power-up pictures: the HUD's icon sheet and one picture a pickup.
    objs.append(texture("Power-up Icons", "battle_power_up_icons.png"))
    objs.append(material("Power-up Icons Material", "Transparent Textured", "Power-up Icons"))
    objs.append(mesh("Pickup Quad", {"shape": "quad", "size": [1.6, 1.6], "plane": "xz"}))
    objs.append(mesh("Pickup Collider Mesh", {"shape": "box", "size": [1.6, 1.0, 1.6]}))
    # The scene objects of the power-ups.
    objs += [
        material("Meteor Material", "Unlit Colour", None, colour(1.0, 0.45, 0.1, 1.0)),
        mesh("Meteor Mesh", {"shape": "sphere", "radius": 0.6, "segments": 10, "rings": 6}),
        material("Meteor Trail Material", "Transparent Textured", "Soft Disc", colour(1.0, 0.7, 0.2, 1.0)),
        material("Cloud Material", "Transparent Textured", "Soft Disc", colour(0.85, 0.9, 1.0, 0.85)),
        material("Storm Material", "Transparent Textured", "Soft Disc", colour(0.35, 0.35, 0.45, 0.9)),
        material("Lightning Material", "Transparent Textured", "Soft Disc", colour(1.0, 0.95, 0.4, 1.0)),
        mesh("Cloud Mesh", {"shape": "disc", "radius": 2.2, "segments": 24, "offset": [0, 3.0, 0]}),
        material("Tornado Material", "Transparent Textured", "White", colour(0.8, 0.8, 0.88, 0.8)),
        mesh("Tornado Mesh", {"shape": "cylinder", "radius": 0.9, "height": 3.0, "segments": 10}),
        material("Crasher Material", "Unlit Colour", None, colour(0.95, 0.78, 0.25, 1.0)),
        mesh("Crasher Mesh", {"shape": "box", "size": [1.6, 0.9, 1.0], "offset": [0, 0.45, 0]}),
    ]
    objs.append({"gameObject": "Meteor", "components": [
        {"script": "tovanix.Meteor", "fields": {"speed": 14.0, "radius": 2.5, "damage": 40.0, "impactEffect": ms.FX_HIT,
                                                "impactSound": 3, "trail": "Meteor Trail"}}],
        "children": [{"gameObject": "Meteor Body", "components": [filt("Meteor Mesh"), renderer(["Meteor Material"])]},
                     {"gameObject": "Meteor Trail", "components": [
                         {"class": "EllipsoidParticleEmitter", "fields": {
                             "m_Emit": True, "m_OneShot": False, "Simulate in Worldspace?": True, "minSize": 0.5,
                             "maxSize": 0.9, "minEnergy": 0.3, "maxEnergy": 0.5, "minEmission": 30, "maxEmission": 30,
                             "m_Ellipsoid": vec(0.2, 0.2, 0.2)}},
                         {"class": "ParticleAnimator"},
                         {"class": "ParticleRenderer", "fields": {"m_Materials": ["Meteor Trail Material"]}}]}]})
    objs.append({"gameObject": "Slow Cloud", "components": [
        {"script": "tovanix.SlowCloudObject", "fields": {"lifetime": 8.0, "slowFactor": 0.45, "slowTime": 8.0}}]})
    objs.append({"gameObject": "Storm Cloud", "components": [
        {"script": "tovanix.StormCloudObject", "fields": {
            "lifetime": 8.0, "damage": 12.0, "radius": 2.5, "strikeInterval": 0.4, "flyInDuration": 0.6,
            "flyInCurve": ms.linear_curve(), "body": "Storm Cloud Body/Transform",
            "lightning": "Storm Lightning/EllipsoidParticleEmitter", "bolt": "Storm Bolt/tovanix.PlanetNebula"}}],
        "children": [{"gameObject": "Storm Cloud Body", "components": [filt("Cloud Mesh"), renderer(["Storm Material"])],
                      "children": [{"gameObject": "Storm Lightning", "transform": {"m_LocalPosition": vec(0, 1.5, 0)},
                                    "components": [
                                        {"class": "EllipsoidParticleEmitter", "fields": {
                                            "m_Emit": False, "m_OneShot": True, "minSize": 0.3, "maxSize": 0.5,
                                            "minEnergy": 0.2, "maxEnergy": 0.3, "minEmission": 12, "maxEmission": 16,
                                            "worldVelocity": vec(0, -8, 0), "m_Ellipsoid": vec(0.3, 0.2, 0.3)}},
                                        {"class": "ParticleAnimator"},
                                        {"class": "ParticleRenderer", "fields": {"m_Materials": ["Lightning Material"]}}]}]},
                     sample_effects.storm_bolt("Storm Lightning/Transform")]})
    objs.append({"gameObject": "Tornado", "components": [
        {"script": "tovanix.TornadoObject", "fields": {"lifetime": 7.0, "radius": 1.5, "growDuration": 0.4}},
        filt("Tornado Mesh"), renderer(["Tornado Material"])]})
    objs.append({"gameObject": "Monster Crasher", "components": [
        {"script": "tovanix.MonsterCrasherObject", "fields": {"speed": 7.0, "radius": 1.3, "power": 60.0}},
        filt("Crasher Mesh"), renderer(["Crasher Material"])]})
    # The pickups: a picture lying on the field with a box to tap, the
    # power-up's record, the collectible front the monster's death throws
    # it through, and the shrink it plays when collected.
    settings = {
        1: {"duration": 2.0, "shake": 0.3, "damage": 25.0},
        2: {"count": 12.0, "duration": 6.0, "useLevelBounds": True},
        4: {"count": 12.0, "duration": 4.0, "spread": 3.0, "meteorPrefab": "Meteor"},
        5: {"prefab": "Slow Cloud"}, 6: {"prefab": "Storm Cloud"}, 7: {"prefab": "Monster Crasher"},
        8: {"prefab": "Tornado"},
    }
    for kind, cls, label, _ in POWER_UPS:
        name = pickup_prefab_name(kind)
        tex = "Pickup %s Texture" % label
        objs.append(texture(tex, "battle_pickup_%d.png" % kind))
        objs.append(material("Pickup %s Material" % label, "Transparent Textured", tex))
        fields = {"hopDuration": 0.6, "hopHeight": 1.5, "driftStep": 0.15}
        if kind in settings:
            fields["settings"] = settings[kind]
        objs.append({"gameObject": name, "fields": {"m_Layer": ms.COIN_LAYER}, "components": [
            {"class": "BoxCollider", "fields": {"m_Size": vec(2.0, 2.0, 2.0), "m_Center": vec(0, 0, 0)}},
            {"script": "tovanix." + cls, "fields": fields}, {"script": "tovanix.Collectible"}],
            "children": [
                {"gameObject": name + " Picture", "transform": {"m_LocalPosition": vec(0, 0.3, 0)},
                 "components": [filt("Pickup Quad"), renderer(["Pickup %s Material" % label])]},
                {"gameObject": name + " Vanish", "components": [
                    {"script": "tovanix.ScaleObjToZero", "fields": {"m_Enabled": False, "duration": 0.5}}]}]})
    # The boss: a scaled hide that turns blue while slowed and gold while it
    # carries gems, a bar over it that shows its health, and the letterbox
    # bars of its entrance, which close in as it appears and open again.
    for look in ("normal", "slow", "carry"):
        objs.append(texture("Boss Skin %s" % look.title(), "battle_boss_%s.png" % look))
    objs += [
        material("Boss Material", "Textured", "Boss Skin Normal"),
        mesh("Boss Body Mesh", {"shape": "sphere", "radius": 1.3, "segments": 16, "rings": 10, "offset": [0, 1.3, 0]}),
        mesh("Boss Horn Mesh", {"shape": "box", "size": [0.35, 0.9, 0.35]}),
        material("Boss Horn Material", "Unlit Colour", None, colour(0.95, 0.9, 0.75, 1.0)),
        texture("Boss Bar Texture", "battle_boss_bar.png"),
        material("Boss Bar Material", "Tinted Texture", "Boss Bar Texture", colour(1.0, 1.0, 1.0, 1.0)),
    ]
    objs.append(boss_prefab("Boss", 1500, [{"class": "MeshFilter"}, renderer(["Boss Bar Material"]),
                                            {"script": "tovanix.MyProgressBar", "fields": {"size": {"x": 3.0, "y": 0.45}}}]))
    objs += sample_effects.boss_bar_assets() + sample_effects.storm_bolt_assets()
    # The lesser bosses: the herald of the last stage's middle wave, whose
    # bar fills through the second texture channel, and the warden at the
    # end of the endless mode, whose bar crops its picture to its health.
    objs.append(boss_prefab("Herald", 450, sample_effects.herald_bar(), scale=0.75,
                            bar_scale=sample_effects.BOSS_BAR_SCALE))
    objs.append(boss_prefab("Warden", 700, sample_effects.warden_bar(), scale=0.85,
                            bar_scale=sample_effects.BOSS_BAR_SCALE, bar_children=[sample_effects.warden_frame("Warden")]))
    # The cannon's monsters: armoured walkers that the cannon at the end of
    # their road shoots onto the fork (solid models, as the sample's other
    # monsters: see MONSTERS in make_sample.py).
    objs += [
        texture("Cannon Texture", "battle_cannon.png"),
        material("Cannon Material", "Textured", "Cannon Texture"),
        mesh("Cannon Barrel Mesh", {"shape": "cylinder", "radius": 0.7, "height": 2.6, "segments": 14}),
        mesh("Cannon Base Mesh", {"shape": "box", "size": [2.4, 0.8, 2.4], "offset": [0, 0.4, 0]}),
        mesh("Shell Walker Mesh", {"shape": "box", "size": [1.0, 0.7, 1.2], "offset": [0, 0.35, 0]}, [90, 110, 120, 255]),
        mesh("Shell Walker Head Mesh", {"shape": "sphere", "radius": 0.35, "segments": 10, "rings": 6, "offset": [0, 0.8, 0.45]},
             [240, 90, 40, 255]),
    ]
    objs.append(monster("ShellWalker", {"speed": 85, "minSpeed": 35, "maxHealth": 45, "monsterType": 0, "radius": 0.6,
                                        "healthDrainTime": 0.5, "minScale": 0.3, "body": "ShellWalker Body",
                                        "modelRenderer": "ShellWalker Body/MeshRenderer",
                                        "healthBar": "ShellWalker Health/tovanix.HealthBarStrip"},
                        [{"gameObject": "ShellWalker Body", "key": "ShellWalker Body",
                          "components": [filt("Shell Walker Mesh"), renderer(["Body Material"])],
                          "children": [{"gameObject": "ShellWalker Head", "components": [
                              filt("Shell Walker Head Mesh"), renderer(["Body Material"])]}]},
                         health_bar("ShellWalker")]))
    # The muzzle flash: a burst of sparks a sequence fires once.
    objs.append({"gameObject": "Cannon Flash", "components": [
        {"class": "ParticleSystem", "fields": {
            "looping": False, "playOnAwake": False, "lengthInSec": 0.5, "randomSeed": 3131,
            "InitialModule": {"startLifetime": {"scalar": 0.4}, "startSpeed": {"scalar": 5.0},
                              "startSize": {"scalar": 0.8}},
            "EmissionModule": {"rateOverTime": {"scalar": 0.0}}, "ShapeModule": {"type": 0}}},
        {"class": "ParticleGeometryRenderer", "fields": {"m_Materials": ["Meteor Trail Material"]}},
        {"script": "tovanix.EffectSequencer", "fields": {"playOnStart": True, "steps": [
            {"kind": 0, "particles": "Cannon Flash/ParticleSystem", "emitCount": 25}]}}]})
    # The gems of the boss stage hop out like coins when a monster that
    # carried one is killed.
    objs.append({"gameObject": "Hopping Gem", "components": [
        filt("Gem Mesh"), renderer(["Gem Material"]), {"script": "tovanix.Gem", "fields": {"renderer": "Hopping Gem/MeshRenderer"}},
        {"script": "tovanix.GemLikeCoin", "fields": {"hopDuration": 0.5, "hopHeight": 1.5,
                                                     "spriteIndex": sample_effects.GEM_SPRITE}}]})
    return objs


def boss_prefab(name, health, bar_components, scale=1.0, bar_scale=None, bar_children=None):
    """A boss: a scaled hide that turns blue while slowed and gold while it
    carries gems, a bar over it that shows its health (bar_components: the
    mesh bar BossProgressBar fills), and the letterbox bars of its entrance,
    which close in as it appears and open again."""
    prefix = name
    return monster(name, {"speed": 35, "minSpeed": 20, "maxHealth": health, "monsterType": 0, "radius": 1.3 * scale,
                          "healthDrainTime": 0.5, "minScale": scale, "body": prefix + " Body",
                          "modelRenderer": prefix + " Body/MeshRenderer", "bossSound": 5, "grabDuration": 1.0,
                          "normalTexture": "Boss Skin Normal", "slowTexture": "Boss Skin Slow",
                          "carryTexture": "Boss Skin Carry"},
                   [{"gameObject": prefix + " Body", "key": prefix + " Body",
                     **({"transform": {"m_LocalScale": vec(scale, scale, scale)}} if scale != 1.0 else {}),
                     "components": [filt("Boss Body Mesh"), renderer(["Boss Material"])],
                     "children": [{"gameObject": prefix + " Horn %d" % i, "transform": {"m_LocalPosition": vec(x, 2.5, 0.2)},
                                   "components": [filt("Boss Horn Mesh"), renderer(["Boss Horn Material"])]}
                                  for i, x in ((1, -0.6), (2, 0.6))]},
                    # A mesh bar (its frame and empty part from the texture's
                    # upper half, the fill from its lower half) turned to lie
                    # flat under the camera, its left end at x -1.5.
                    {"gameObject": prefix + " Health",
                     "transform": {"m_LocalPosition": vec(-1.5, 3.2 * scale, 2.0),
                                   "m_LocalRotation": {"x": 0.7071068, "y": 0, "z": 0, "w": 0.7071068},
                                   **({"m_LocalScale": vec(*bar_scale)} if bar_scale else {})},
                     "components": bar_components + [{"script": "tovanix.BossProgressBar"}],
                     **({"children": bar_children} if bar_children else {})},
                    {"gameObject": prefix + " Entrance", "components": [
                        {"script": "tovanix.CinematicBars", "fields": {
                            "showOnStart": True, "showDuration": 0.6, "hideDuration": 0.6, "maximumInset": 0.12,
                            "bars": prefix + " Entrance Mark/MeshFilter"}},
                        # The warning fades out after two seconds, the bars open a
                        # second later.
                        {"script": "tovanix.EffectSequencer", "fields": {"playOnStart": True, "steps":
                            sample_effects.boss_warning_steps(prefix) + [
                                {"kind": 4, "target": prefix + " Entrance", "message": "Hide", "delay": 1.0}]}}],
                     "children": [{"gameObject": prefix + " Entrance Mark", "components": [{"class": "MeshFilter"}]},
                                  sample_effects.boss_warning(prefix)]}],
                   script="tovanix.MonsterBoss")


# ---------------------------------------------------------------- monster looks

def monster_feature_objects():
    """The shared meshes and materials of the monsters' features."""
    return [
        mesh("Monster Eye Mesh", {"shape": "sphere", "radius": 0.16, "segments": 8, "rings": 6}, [250, 250, 245, 255]),
        mesh("Monster Pupil Mesh", {"shape": "sphere", "radius": 0.08, "segments": 6, "rings": 4}, [25, 25, 30, 255]),
        mesh("Monster Wing Mesh", {"shape": "box", "size": [0.7, 0.06, 0.45]}, [235, 235, 250, 255]),
        mesh("Monster Foot Mesh", {"shape": "box", "size": [0.22, 0.12, 0.3]}, [60, 45, 35, 255]),
    ]


def monster_features(name, fields, body):
    """What tells a monster kind apart from above beside its colour and
    shape: two eyes looking up the screen on every kind, wings on a flyer
    (monster type 1), feet on a walker; the bigger the body, the wider
    apart they sit."""
    top = body.get("offset", [0, 0.5, 0])[1] + (body.get("radius") or body.get("size", [0, 0.5, 0])[1] / 2.0)
    reach = body.get("radius") or body.get("size", [1.0])[0] / 2.0
    parts = []
    for side in (-1, 1):
        eye = vec(side * reach * 0.38, top - 0.05, reach * 0.55)
        parts.append({"gameObject": "%s Eye %d" % (name, side + 2), "transform": {"m_LocalPosition": eye},
                      "components": [filt("Monster Eye Mesh"), renderer(["Body Material"])],
                      "children": [{"gameObject": "%s Pupil %d" % (name, side + 2),
                                    "transform": {"m_LocalPosition": vec(0, 0.1, 0.06)},
                                    "components": [filt("Monster Pupil Mesh"), renderer(["Body Material"])]}]})
        if fields.get("monsterType") == 1:
            parts.append({"gameObject": "%s Wing %d" % (name, side + 2),
                          "transform": {"m_LocalPosition": vec(side * (reach + 0.3), top - 0.15, -0.1)},
                          "components": [filt("Monster Wing Mesh"), renderer(["Body Material"])]})
        else:
            parts.append({"gameObject": "%s Foot %d" % (name, side + 2),
                          "transform": {"m_LocalPosition": vec(side * reach * 0.55, 0.06, reach * 0.75)},
                          "components": [filt("Monster Foot Mesh"), renderer(["Body Material"])]})
    return parts


# ---------------------------------------------------------------- the battle camera

def camera_components(height, size=11):
    """Pan and zoom on the battle camera: a drag pans, the wheel or a pinch
    zooms between the stage's whole view and a close view, a double tap
    zooms in on the tapped point (and out again). The two stored views the
    research menu lays itself out in, and the screen's aspect that the
    game's layouts share."""
    views = {"defaultPosition": vec(0, height, 1), "defaultSize": size, "buildPosition": vec(0, height, 1),
             "buildSize": size}
    return [{"script": "tovanix.CameraInput", "fields": {"minimumSize": size * 0.5, "panFactor": 1.0}},
            {"script": "tovanix.CameraZoom", "fields": views},
            {"script": "tovanix.CameraAspectSize", "fields": {"camera": "Battle Camera/Camera"}}]


# ---------------------------------------------------------------- the HUD

POWER_UP_SLOTS = 3


def _hidden(obj):
    obj["fields"]["m_IsActive"] = False
    return obj


def gui_objects(right, top):
    """The HUD's power-up buttons along the right edge above the tower bar
    (hidden while empty; drag one out to the left over the field to fire
    it), and the manager that fills and fires them."""
    objs = []
    slots = []
    for i in range(POWER_UP_SLOTS):
        name = "Power-up Slot %d" % (i + 1)
        y = -top + 100 + 56 * i
        slots.append(name + "/tovanix.GUIButtonPowerUp")
        objs.append(ms.gui_quad(name, right - 30, y, 48, 48, ref("Power-up Icons Material"), tag=ms.BUTTON_TAG, extra=[
            ms.box(48, 48),
            {"script": "tovanix.GUIButtonPowerUp", "fields": {
                "icon": name + "/tovanix.FastGUITextureC", "returnCurve": ms.linear_curve(), "returnDuration": 0.3,
                "hint": name + " Hint", "hintDuration": 1.5, "dragThreshold": 20}}],
            children=[_hidden(ms.gui_text(name + " Hint", -95, 0, "drag onto the field", size=11))]))
    objs.append({"gameObject": "Abilities", "components": [{"script": "tovanix.AbilityManager", "fields": {
        "slots": slots, "queueWhenFull": True}}]})
    return objs


# ---------------------------------------------------------------- stages

def drop_kinds(kinds):
    return [{"dropPrefab": ref(pickup_prefab_name(k))} for k in kinds]


def _find(objs, name):
    return next(o for o in objs if o.get("gameObject") == name)


def _wave_scripts(objs):
    return [c for w in _find(objs, "Waves")["children"] for c in w["components"] if c.get("script", "").startswith("tovanix.Wave")]


def stage_14():
    """The last stage: the road forks halfway (each monster takes one of the
    two branches at random), a second road ends at a cannon that shoots its
    walkers onto the fork, and the last wave brings the boss."""
    main_arrival = [(-21, 2), (-18, 2), (-15, 2)]
    cannon_arrival = [(-21, -9), (-18, -9), (-15, -9)]
    north = [(-7, 2), (-3, 6.5), (3, 7.5), (9, 6), (15, 2.5)]
    south = [(-7, 2), (-3, -2.5), (3, -3.5), (9, -2), (15, 2.5)]
    paths = {"Arrival Path": main_arrival, "Departure Path": ms.reverse(main_arrival),
             "Monster Path": [(-15, 2), (-11, 2), (-7, 2)],
             "Arrival Path B": cannon_arrival, "Departure Path B": ms.reverse(cannon_arrival),
             "Monster Path B": [(-15, -9), (-11, -9), (-7, -8.5)]}
    places = [(-11, 5), (-11, -1), (-4, 2), (1, 2), (6, 2), (11, 2.5), (0, 10), (0, -6.5), (-7, -5), (7, -6), (7, 10),
              (-3, -11)]
    kinds = [4, 2, 5, 6, 8, 7, 1, 3]
    d = drop_kinds(kinds)
    waves = [("Monster Path", "WalkerSmall", 8, 90, 2.0, 0.9, d[0]),
             ("Monster Path B", "ShellWalker", 6, 100, 4.0, 1.2, d[1]),
             ("Monster Path", "FlyerMedium", 8, 110, 4.0, 0.9, d[2]),
             ("Monster Path B", "ShellWalker", 8, 120, 4.0, 1.0, d[3]),
             ("Monster Path", "WalkerMedium", 10, 140, 4.0, 0.8, d[4]),
             ("Monster Path B", "ShellWalker", 10, 150, 4.0, 0.8, dict(d[5], bossPrefab=ref("Herald"), bossHealthFactor=1.0)),
             ("Monster Path", "WalkerLarge", 8, 170, 4.0, 1.0, d[6]),
             ("Monster Path", "WalkerSmall", 6, 200, 4.0, 1.0,
              dict(d[7], bossPrefab=ref("Boss"), bossHealthFactor=1.0))]
    level = ms.stage("Stage_14", 20, 1400, places, paths, waves, ([95, 120, 75, 255], [120, 145, 95, 255]), gems=(15, 6),
                     panel=(640, 545))
    objs = level["objects"]
    # The fork: the main road ends where the two branches begin; its gate
    # moves to the branches' common end, and the crasher power-up, driving
    # back from the gate, turns from either branch onto the main road.
    objs.remove(_find(objs, "Exit Gate"))
    objs.remove(_find(objs, "Exit Gate B"))
    main = _find(objs, "Monster Path")
    main["components"].append({"script": "tovanix.GoToRandPath", "fields": {"paths": ["Fork North", "Fork South"]}})
    for name, points in (("Fork North", north), ("Fork South", south)):
        branch = ms.path_object(name, points)
        branch["components"].append({"script": "tovanix.ReturnToRandPath", "fields": {"paths": ["Monster Path"]}})
        objs += [branch, ms.road(name + " Road Mesh", name, 1.8),
                 {"gameObject": name + " Road", "components": [filt(name + " Road Mesh"), renderer(["Road Material"])]}]
    objs.append(ms.exit_gate("", north[-1]))
    # The cannon at the end of the second road: its walkers drift off the
    # road as they drop (out angles), and the cannon shoots each one that
    # reaches it onto one of the branches.
    cannon_road = _find(objs, "Monster Path B")
    cannon_road["components"] += [
        {"script": "tovanix.MonsterOutAngle", "fields": {"ranges": [
            {"minAngle": 20, "maxAngle": 50, "minSpeed": 0.05, "maxSpeed": 0.1},
            {"minAngle": -50, "maxAngle": -20, "minSpeed": 0.05, "maxSpeed": 0.1}]}},
        {"script": "tovanix.MonsterCannon", "fields": {"cannonObject": "Cannon", "targets": [
            {"targetPath": "Fork South", "progressCentre": 0.35, "progressSpread": 0.1, "arcHeight": 5.0, "flightTime": 1.2},
            {"targetPath": "Fork North", "progressCentre": 0.3, "progressSpread": 0.1, "arcHeight": 6.0, "flightTime": 1.4}]}}]
    cx, cz = paths["Monster Path B"][-1]
    objs.append({"gameObject": "Cannon", "transform": {"m_LocalPosition": vec(cx, 0, cz)},
                 "components": [{"script": "tovanix.MonsterCannonMuzzle", "fields": {
                     "effectPrefab": ref("Cannon Flash"), "localPosition": vec(0.8, 1.6, 1.2)}},
                     filt(ref("Cannon Base Mesh")), renderer([ref("Cannon Material")])],
                 "children": [{"gameObject": "Cannon Barrel",
                               "transform": {"m_LocalPosition": vec(0.4, 1.2, 0.6),
                                             "m_LocalRotation": {"x": 0.3535534, "y": 0.3535534, "z": -0.1464466,
                                                                 "w": 0.8535534}},
                               "components": [filt(ref("Cannon Barrel Mesh")), renderer([ref("Cannon Material")])]}]})
    _pile_of_hopping_gems(objs)
    _power_up_target(objs)
    return level


def _pile_of_hopping_gems(objs):
    battle = _find(objs, "Battle")
    for child in battle["children"]:
        for c in child["components"]:
            if c.get("script") == "tovanix.GemsPool":
                c["fields"]["gemPrefab"] = ref("Hopping Gem")


def _power_up_target(objs):
    # Where a collected pickup flies: the field under the HUD's power-up
    # buttons, at the right edge.
    objs.append({"gameObject": "Power-up Target", "transform": {"m_LocalPosition": vec(18, 0, -4)}})
    battle = _find(objs, "Battle")
    for c in battle["components"]:
        if c.get("script") == "tovanix.Level":
            c["fields"]["powerUpTarget"] = "Power-up Target"


ENDLESS_WAVES = 8


def stage_endless():
    """The endless mode: the first stage's field with wave after wave that
    grow a little hardier each time (each brings its health bonus); a run
    ends when the lives are gone, or, having held out through every wave,
    with the win."""
    arrival = [(-20, 9), (-17, 8), (-14, 7)]
    paths = {"Arrival Path": arrival, "Departure Path": ms.reverse(arrival),
             "Monster Path": [(-14, 7), (-9, 4), (-4, 3), (0, 0), (4, -1), (9, -4), (14, -6)]}
    places = [(-9, 7), (-6, 1), (-3, 6), (-1, -2), (2, 3), (3, -4), (7, 1), (9, -7), (-12, 3), (12, -2)]
    kinds = [2, 4, 5, 1, 6, 8, 3, 4, 2, 6]
    monsters = ["WalkerSmall", "FlyerMedium", "WalkerSmall", "WalkerMedium", "FlyerMedium"]
    waves = []
    for i in range(ENDLESS_WAVES):
        extra = {"healthBonus": 3.0 * i, "dropPrefab": ref(pickup_prefab_name(kinds[i % len(kinds)]))}
        if i == ENDLESS_WAVES - 1:
            # The last wave ends with the warden.
            extra.update(bossPrefab=ref("Warden"), bossHealthFactor=1.0)
        waves.append(("Monster Path", monsters[i % len(monsters)], 6 + i // 2, 90 + 10 * i, 2.0 if i == 0 else 4.0,
                      1.0, extra))
    level = ms.stage("Stage_Endless", 20, 1600, places, paths, waves, ([60, 110, 120, 255], [80, 135, 140, 255]),
                     panel=(1006, 110))
    for script in _wave_scripts(level["objects"]):
        script["script"] = "tovanix.WaveEndless"
    _power_up_target(level["objects"])
    return level
