"""The first stage's lessons and the battle HUD parts they teach.

A person's first play of Stage_11 is guided: the intro hints wait before the
first wave, the first tower releases it, the second wave's start explains
calling a wave early with the play button, and the help button pulses with
a page when a new thing comes up. The lessons count as learnt once the stage
has been completed (the stage's completed mark in the saved progress), so a
second play runs without them.

The HUD parts live in the battle GUI scene: the hint box the lessons write
in, the help button and its help screen, the play button, the challenge
timer, and the icons beside the money, lives and wave counters.

Functions here return the JSON objects make_sample.py puts into its scenes.
"""
import math
import os
import sys


def _ms():
    # make_sample's helpers: the script itself when it runs as the main
    # program, else the imported module.
    return sys.modules.get("make_sample") or sys.modules["__main__"]


# The hint keys of the lessons; their texts are below (TEXTS).
WELCOME, ROAD, BUILD, BUILT = "TutorialWelcome", "TutorialRoad", "TutorialBuild", "TutorialBuilt"
CALL_EARLY, UPGRADE = "TutorialCallEarly", "TutorialUpgrade"
POWER_UP, POWER_UP_AIM = "TutorialPowerUp", "TutorialPowerUpAim"
RESEARCH, RESEARCH_HOW, RESEARCH_DONE = "TutorialResearch", "TutorialResearchHow", "TutorialResearchDone"

# The power-up type the power-up lesson and its help page wait for (the
# pickup of an earthquake).
POWER_UP_ABILITY = 1

# Help pages, in the help screen's child order: (title, body).
HELP_PAGES = [
    ("Calling waves early", "Tap the play button to send the next wave now.\nEvery early call adds to your score."),
    ("Upgrades and selling", "Tap a tower to open its menu:\nthe arrow upgrades it, the coin sells it."),
    ("Power-ups", "Tap a power-up's button, then tap the field\nwhere it should strike."),
    ("Coins", "Defeated monsters drop coins: tap them\nbefore they fade to pay for towers."),
    ("Tower kinds", "Blue towers shoot fast, red ones hit hard,\nair towers reach the flyers."),
]
HELP_EARLY, HELP_UPGRADE, HELP_POWER_UP = 0, 1, 2

TEXTS = [
    (WELCOME, "Welcome, commander! Monsters are on their way.", "Willkommen! Monster sind unterwegs."),
    (ROAD, "They follow the road to the gate: keep them from it.", "Sie folgen der Straße zum Tor: halte sie auf."),
    (BUILD, "Drag a tower from the bar onto a build spot.", "Zieh einen Turm aus der Leiste auf einen Bauplatz."),
    (BUILT, "Well done! The first wave is coming.", "Gut gemacht! Die erste Welle kommt."),
    (CALL_EARLY, "Tap the play button to call the next wave early for a bonus.",
     "Tippe auf Start, um die nächste Welle früher zu rufen: das gibt Bonus."),
    (UPGRADE, "Tap a tower to upgrade it or to sell it.", "Tippe auf einen Turm, um ihn auszubauen oder zu verkaufen."),
    (POWER_UP, "You picked up an earthquake! Its button shows in the bar.",
     "Du hast ein Erdbeben aufgesammelt! Sein Knopf erscheint in der Leiste."),
    (POWER_UP_AIM, "Tap the button, then the field: the ground shakes the monsters.",
     "Tippe auf den Knopf, dann aufs Feld: der Boden erschüttert die Monster."),
    (RESEARCH, "New here: research makes stronger towers.", "Neu: Forschung bringt stärkere Türme."),
    (RESEARCH_HOW, "Build the research tower and start a research.", "Baue den Forschungsturm und starte eine Forschung."),
    (RESEARCH_DONE, "Research done: a new tower is yours.", "Forschung fertig: ein neuer Turm gehört dir."),
    ("TutorialHelpTitle", "Help", "Hilfe"),
    ("TutorialHelpClose", "Close", "Schließen"),
] + [("TutorialHelpPage%d" % i, title, title) for i, (title, _) in enumerate(HELP_PAGES)]


def hint_group(keys, closing="", alternate=""):
    return {"keys": list(keys), "closingKey": closing, "alternateKey": alternate, "shown": False}


def stage_objects(stage_key):
    """The lesson objects of a stage. Every lesson step sees every tap on
    the hint box, also the taps meant for another step, so each stage
    carries one step that reads taps (the first stage's opening step only
    closes its lesson and reads none)."""
    if stage_key == TRAINING_STAGE:
        # The training's first build releases the first wave at once (the
        # guided battle's own hint for it closes as the tower stands).
        return [{"gameObject": "First Build", "components": [
            {"script": "tovanix.TutorialFirstStage", "fields": {"hintGroups": [
                hint_group(["TrainingFirstBuild"], closing="TrainingFirstBuilt")]}}]}]
    if stage_key == "Stage_11":
        # The training taught building; the first campaign stage holds its
        # first wave until the opening hints are read, and leaves the tower
        # menu free (the training's build step would lock it all stage).
        return [{"gameObject": "Tutorial", "components": [
            {"script": "tovanix.TutorialWaveReadyStep", "fields": {"hintGroups": [hint_group([WELCOME, ROAD, BUILD])]}},
            # Waves are numbered from 0: the help button offers the page on
            # calling waves early when the second wave is ready, the one on
            # the tower menu when the third starts, and the power-ups' page
            # at the first pickup.
            {"script": "tovanix.TutorialHelpPages", "fields": {
                "readyPages": [{"page": HELP_EARLY, "waveNumber": 1}],
                "spawnPages": [{"page": HELP_UPGRADE, "waveNumber": 2}],
                "abilityPages": [{"page": HELP_POWER_UP, "abilityType": POWER_UP_ABILITY, "shown": False}]}},
        ]}]
    if stage_key == "Stage_12":
        # The second stage's waves come faster: the second wave's start
        # teaches calling a wave early, the third's the tower menu.
        return [{"gameObject": "Tutorial", "components": [
            {"script": "tovanix.TutorialWaveStep", "fields": {"waveHints": [
                {"waveNumber": 1, "key": CALL_EARLY}, {"waveNumber": 2, "key": UPGRADE}]}}]}]
    if stage_key == "Stage_14":
        # The first pickup of an earthquake explains power-ups.
        return [{"gameObject": "Tutorial", "components": [
            {"script": "tovanix.TutorialAbilityStep", "fields": {"hintGroups": [hint_group([POWER_UP, POWER_UP_AIM])]}}]}]
    return []


def guide_step(research):
    """The research lesson, for the stage that brings research in: its hints
    hold the first wave, its last one asks for a research (a person cannot
    tap it away), and the research's unlock closes the lesson. research: the
    stage's research object ("<object>/tovanix.TowerResearch"), whose guide
    highlight the lesson switches on and off."""
    return {"gameObject": "Research Tutorial", "components": [
        {"script": "tovanix.TutorialGuideStep", "fields": {"guide": research, "hintGroups": [
            hint_group([RESEARCH, RESEARCH_HOW], closing=RESEARCH_DONE)]}}]}


# The stages whose end is judged by a rule of their own (the battle's game
# status variant in place of the standard one):
#   Stage_12  no lives record: scored as usual, but the level select's
#             lives-gain count is not fed by this stage;
#   Stage_13  full lives: the long third stage cannot be lost, and its end
#             counts every life as kept (the end dialog shows no lives).
#   Stage_10  no defeat: the training cannot be lost (a monster through
#             still costs a life, but the end is always a win, without
#             the lives' bonus or count).
STATUS_RULES = {"Stage_12": "tovanix.GameStatusNoLivesRecord", "Stage_13": "tovanix.GameStatusFullLives",
                "Stage_10": "tovanix.GameStatusNoDefeat"}


def status_rule(scene_name):
    # The challenge stages carry their own rules.
    import sample_challenges
    return STATUS_RULES.get(scene_name) or sample_challenges.STATUS_RULES.get(scene_name)


def apply_status_rule(scene_name, scene):
    rule = status_rule(scene_name)
    if not rule:
        return
    for obj in scene["objects"]:
        for component in obj.get("components", []):
            if component.get("script") == "tovanix.GameStatus":
                component["script"] = rule
                return
    raise ValueError("%s: no game status to judge its end by %s" % (scene_name, rule))


def with_lessons(scene_name, scene):
    """The scene with its stage's lesson objects added and its end rule
    applied (stages are named by their stage keys)."""
    scene["objects"] += stage_objects(scene_name)
    apply_status_rule(scene_name, scene)
    return scene


# ---------------------------------------------------------------- pictures

def _shade(rgb, f):
    return tuple(max(0, min(255, int(c * f))) for c in rgb)


def _draw(path, size, shape):
    """shape(x, y) -> (r, g, b, a) at a texel centre (in 0..size)."""
    rows = [[shape(x + 0.5, y + 0.5) for x in range(size)] for y in range(size)]
    _ms().write_png(path, size, size, rows)


def _disc_button(rgb, inner):
    """A round button: a shaded disc with a dark outline; inner(x, y, r) gives
    the sign's colour inside it or None."""
    def shape(x, y, size=64):
        c = (size - 1) / 2.0
        dx, dy = x - c, y - c
        d = math.hypot(dx, dy)
        if d > 30:
            return (0, 0, 0, 0)
        if d > 27:
            return (20, 24, 36, 255)
        sign = inner(dx, dy, d)
        if sign:
            return sign
        # Lit from the top left.
        return _shade(rgb, 1.15 - 0.35 * (dx + dy) / 54.0) + (255,)
    return shape


def _in_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


def draw_play_button(path):
    # A green disc with a white "play" triangle.
    def sign(dx, dy, d):
        if _in_triangle(dx, dy, (-9, -14), (-9, 14), (15, 0)):
            return (250, 250, 245, 255)
        if _in_triangle(dx, dy, (-11, -17), (-11, 17), (18, 0)):
            return (25, 70, 30, 255)
        return None
    # A deep green, blue kept low: lit, it stays clear of the mint of the
    # first stage's gate glow.
    _draw(path, 64, _disc_button((50, 165, 45), sign))


def draw_help_button(path):
    # An amber disc with a question mark: a ring's upper part, a stem and a dot.
    def sign(dx, dy, d):
        ring = math.hypot(dx, dy + 6)
        if 6 <= ring <= 11 and (dy < -4 or dx > 0) and not (dy > -2 and dx < 0):
            return (255, 255, 250, 255)
        if -2 <= dx <= 3 and 2 <= dy <= 9:
            return (255, 255, 250, 255)
        if math.hypot(dx - 0.5, dy - 15) <= 3:
            return (255, 255, 250, 255)
        return None
    _draw(path, 64, _disc_button((235, 160, 40), sign))


def draw_heart(path):
    # A red heart with an outline and a highlight: the lives counter's icon.
    def shape(x, y, size=32):
        u, v = (x - 16) / 13.0, (14 - y) / 13.0
        f = (u * u + v * v - 1) ** 3 - u * u * v ** 3
        if f > 0.02:
            return (0, 0, 0, 0)
        if f > -0.06:
            return (70, 10, 15, 255)
        if math.hypot(x - 10, y - 10) < 3:
            return (255, 190, 190, 255)
        return _shade((225, 40, 55), 1.1 - 0.3 * (x + y) / 64.0) + (255,)
    _draw(path, 32, shape)


def draw_wave_flag(path):
    # A banner on a pole with a monster's eyes on it: the wave counter's icon.
    def shape(x, y, size=32):
        if 5 <= x <= 7 and 3 <= y <= 30:
            return (90, 70, 45, 255)
        if 8 <= x <= 27 and 4 <= y <= 18:
            if math.hypot(x - 14, y - 10) < 2.2 or math.hypot(x - 21, y - 10) < 2.2:
                return (255, 240, 120, 255)
            if x > 26 or y > 17 or y < 5:
                return (60, 20, 70, 255)
            return _shade((150, 60, 170), 1.05 - 0.2 * x / 32.0) + (255,)
        return (0, 0, 0, 0)
    _draw(path, 32, shape)


def draw_tap_icon(path):
    # A pointing hand's outline reduced to a finger over a ring: "tap here".
    def shape(x, y, size=32):
        ring = math.hypot(x - 16, y - 24)
        if 5 <= ring <= 7:
            return (255, 230, 120, 255)
        if 13 <= x <= 19 and 4 <= y <= 22:
            if x < 14 or x > 18 or y < 5:
                return (40, 40, 50, 255)
            return (250, 250, 250, 255)
        return (0, 0, 0, 0)
    _draw(path, 32, shape)


PICTURES = [("Tutorial Play", "tutorial_play.png", draw_play_button),
            ("Tutorial Help", "tutorial_help.png", draw_help_button),
            ("Tutorial Heart", "tutorial_heart.png", draw_heart),
            ("Tutorial Wave Flag", "tutorial_wave_flag.png", draw_wave_flag),
            ("Tutorial Tap", "tutorial_tap.png", draw_tap_icon)]


def draw_pictures(textures_dir):
    for _, file_name, draw in PICTURES:
        draw(os.path.join(textures_dir, file_name))


# ---------------------------------------------------------------- battle HUD

def gui_screens():
    """The screens the battle GUI's screen stack adds for the lessons."""
    return ["Hint Box/tovanix.GameButton", "Help Screen/tovanix.HintScreen", "Challenge Timer/tovanix.CountdownLabel"]


def gui_camera_fields():
    return {"hintBox": "Hint Box/tovanix.GameButton", "helpPanel": "Help Screen/tovanix.HintScreen",
            "helpButton": "Help Button/tovanix.HintButton", "playButton": "Play Button/tovanix.GUIButtonPlay",
            "timerScreen": "Challenge Timer/tovanix.CountdownLabel"}


def _picture_objects():
    objs = []
    for name, file_name, _ in PICTURES:
        objs.append({"class": "Texture2D", "name": name, "generate": {"texture": {"png": "Textures/" + file_name}}})
        objs.append({"class": "Material", "name": name + " Material", "fields": {
            "m_Shader": _ms().ref("Transparent Textured"), "m_SavedProperties": {"m_TexEnvs": [["_MainTex", {
                "m_Texture": name, "m_Scale": {"x": 1, "y": 1}, "m_Offset": {"x": 0, "y": 0}}]]}}})
    return objs


def gui_objects(view_w, view_h):
    """The HUD's lesson parts and counter icons, for a view of view_w x view_h
    points centred on the GUI camera."""
    ms = _ms()
    top, right = view_h / 2, view_w / 2
    bar_y = top - 25
    click = {"class": "AudioSource", "fields": {"m_audioClip": ms.ref("MenuClick"), "m_PlayOnAwake": False}}
    objs = _picture_objects()
    # What the top bar counts, each with its picture: the coin beside the
    # money is the bar's own; a heart for the lives, a banner for the wave.
    objs.append(ms.gui_quad("Lives Icon", -right + 158, bar_y, 20, 20, "Tutorial Heart Material", z=-1))
    objs.append(ms.gui_quad("Wave Icon", -right + 256, bar_y, 22, 22, "Tutorial Wave Flag Material", z=-1))
    # The play button, bottom left: shown while calling the next wave early
    # makes sense (the button switches its own renderer).
    objs.append(ms.gui_quad("Play Button", -right + 32, -top + 32, 48, 48, "Tutorial Play Material",
                            tag=ms.BUTTON_TAG, extra=[ms.box(48, 48), click, {
                                "script": "tovanix.GUIButtonPlay", "fields": {"renderer": "Play Button/MeshRenderer"}}]))
    # The help button beside it: it grows in when a help page waits and
    # pulses until tapped; the tap opens the page in the help screen.
    objs.append(ms.gui_quad("Help Button", -right + 88, -top + 32, 40, 40, "Tutorial Help Material",
                            tag=ms.BUTTON_TAG, extra=[ms.box(40, 40), click,
                                                      {"script": "tovanix.HintButton", "fields": {
                                                          "tween": "Help Button/tovanix.ScaleTween"}},
                                                      {"script": "tovanix.ScaleTween", "fields": {"duration": 0.25}}]))
    # The hint box: a bubble over the field's upper part, with the tap sign
    # in its corner while a tap goes on. The box's own object stays active
    # so that its script and its taps' collider always run; the box opens
    # through an empty frame's tween, and the bubble, the frame's sibling,
    # grows in once the frame is up. (Each tween switches off its own
    # object while hidden, so neither may hold the other.)
    bubble = ms.gui_quad("Hint Bubble", 0, 0, 420, 64, "Panel Material", z=-2, extra=[
        {"script": "tovanix.ScaleTween", "fields": {"duration": 0.2}}], children=[
        ms.gui_text("Hint Text", -14, 0, "", size=14, key="Hint Text", z=-1),
        ms.gui_quad("Hint Tap Icon", 190, -14, 24, 24, "Tutorial Tap Material", z=-1.5, key="Hint Tap Icon")])
    wobble = ms.legacy_clip("HintWobble", tracks=[("m_PositionCurves", "Hint Bubble/Hint Tap Icon",
                                                   [(0, (190, -14, -1.5)), (0.4, (190, -10, -1.5)),
                                                    (0.8, (190, -14, -1.5))])], wrap=2)
    pulse = ms.legacy_clip("HintPulse", tracks=[("m_ScaleCurves", "Hint Bubble/Hint Tap Icon",
                                                 [(0, (1, 1, 1)), (0.3, (1.25, 1.25, 1)), (0.6, (1, 1, 1))])], wrap=2)
    objs += [wobble, pulse]
    objs.append({"gameObject": "Hint Box", "fields": {"m_Layer": ms.GUI_LAYER},
                 "transform": {"m_LocalPosition": ms.vec(0, top - 90, -10)},
                 "components": [ms.box(420, 64), ms.legacy_animation(["HintWobble", "HintPulse"]),
                                {"script": "tovanix.GameButton", "fields": {
                                    "transition": "Hint Frame/tovanix.ScaleTween",
                                    "bubble": "Hint Bubble/tovanix.ScaleTween", "text": "Hint Text/TextMesh",
                                    "animation": "Hint Box/Animation", "tapCollider": "Hint Box/BoxCollider",
                                    "tapIcon": "Hint Tap Icon/MeshRenderer"}}],
                 "children": [{"gameObject": "Hint Frame", "fields": {"m_Layer": ms.GUI_LAYER},
                               "components": [{"script": "tovanix.ScaleTween", "fields": {"duration": 0.1}}]},
                              bubble]})
    # The help screen: one page at a time, closed by its button or the back
    # key; play waits while it is open. As with the hint box, the screen's
    # object stays active and its card opens and closes through its tween.
    pages = []
    for i, (title, body) in enumerate(HELP_PAGES):
        pages.append({"gameObject": "Help Page %d" % (i + 1), "fields": {"m_Layer": ms.GUI_LAYER, "m_IsActive": False},
                      "children": [ms.gui_text("Help Page Title %d" % (i + 1), 0, 40, title, size=18),
                                   ms.gui_text("Help Page Body %d" % (i + 1), 0, -5, body, size=13)]})
    card = ms.gui_quad("Help Card", 0, 0, 440, 200, "Panel Material", extra=[
        {"script": "tovanix.ScaleTween", "fields": {"duration": 0.2}}], children=[
        ms.gui_quad("Help Icon", -190, 76, 28, 28, "Tutorial Help Material", z=-0.5),
        ms.gui_text("Help Screen Title", 0, 76, "Help", size=16),
        {"gameObject": "Help Pages", "fields": {"m_Layer": ms.GUI_LAYER}, "children": pages},
        ms.gui_quad("CloseButton", 0, -72, 120, 32, "Button Material", extra=[ms.box(120, 32)], z=-0.5,
                    children=[ms.gui_text("Help Close Label", 0, 0, "Close")])])
    objs.append({"gameObject": "Help Screen", "fields": {"m_Layer": ms.GUI_LAYER},
                 "transform": {"m_LocalPosition": ms.vec(0, 0, 3)},
                 "components": [ms.screen_body(), {"script": "tovanix.HintScreen", "fields": {
                     "pagesRoot": "Help Pages", "transition": "Help Card/tovanix.ScaleTween",
                     "buttons": ["CloseButton/BoxCollider"]}}],
                 "children": [card]})
    # The challenge timer under the top bar: the seconds left of a timed
    # challenge, counting down while it runs.
    objs.append(ms.gui_quad("Challenge Timer", 0, top - 70, 80, 30, "Panel Material", active=False, z=2, extra=[
        {"script": "tovanix.CountdownLabel", "fields": {"label": "Challenge Timer Text/TextMesh"}}], children=[
        ms.gui_text("Challenge Timer Text", 0, 0, "", size=16, key="Challenge Timer Text")]))
    return objs


# ---------------------------------------------------------------- training stage

# The training stage a first-time player meets before the campaign: six
# short waves on one road, three build spots the lessons open one by one,
# and the lessons of the guided battle (building, coins, the help screen,
# letting waves in, selecting and selling a tower). Its key is the level
# catalogue's training entry.
TRAINING_STAGE = "Stage_10"
TRAINING_TOWERS = ("TowerBasic", "TowerHeavy", "TowerAir")

TRAINING_LESSONS = [
    # The intro: the road, the gems, the towers, then the spots appear and
    # the last key asks for the first tower on the marked spot.
    ("TrainingWelcome", "Welcome to training, commander! Tap to go on.", "Willkommen im Training! Tippe, um weiterzulesen."),
    ("TrainingRoad", "Monsters come along the road from the left.", "Monster kommen von links die Straße entlang."),
    ("TrainingGems", "They are after your gems: each one that gets through costs a life.",
     "Sie wollen deine Edelsteine: jedes, das durchkommt, kostet ein Leben."),
    ("TrainingTowers", "Towers stop them. Towers stand on build spots.", "Türme halten sie auf. Türme stehen auf Bauplätzen."),
    ("TrainingSpots", "Here are the build spots.", "Hier sind die Bauplätze."),
    ("TrainingFirstBuild", "Drag the blue tower from the bar onto the marked spot.",
     "Zieh den blauen Turm aus der Leiste auf den markierten Platz."),
    ("TrainingFirstBuilt", "Well done! Here comes the first wave.", "Gut gemacht! Da kommt die erste Welle."),
    # Coins.
    ("TrainingCoins", "Defeated monsters drop coins. Tap a coin to collect it.",
     "Besiegte Monster lassen Münzen fallen. Tippe eine Münze an, um sie einzusammeln."),
    ("TrainingCoinsMore", "Collect every coin: coins pay for towers.", "Sammle jede Münze: Münzen bezahlen Türme."),
    ("TrainingCoinsGems", "Your gems wait over there: keep the monsters from them.",
     "Deine Edelsteine liegen dort: halte die Monster von ihnen fern."),
    # The second spot.
    ("TrainingSecond", "One tower is not enough for the next wave.", "Ein Turm reicht für die nächste Welle nicht."),
    ("TrainingSecondBuild", "Build a second tower on the marked spot.", "Baue einen zweiten Turm auf dem markierten Platz."),
    ("TrainingSecondBuilt", "Good. Tap to let the second wave in.", "Gut. Tippe, um die zweite Welle hereinzulassen."),
    # The help screen.
    ("TrainingHelp", "Wave cleared! The help button knows more.", "Welle geschafft! Der Hilfe-Knopf weiß mehr."),
    ("TrainingHelpMore", "When it pulses, a new help page waits.", "Wenn er pulsiert, wartet eine neue Hilfeseite."),
    ("TrainingHelpOpen", "Tap the help button and read its page.", "Tippe auf den Hilfe-Knopf und lies die Seite."),
    # The third spot and letting waves in.
    ("TrainingThird", "Bigger monsters are coming: drag the red tower onto the marked spot.",
     "Größere Monster kommen: zieh den roten Turm auf den markierten Platz."),
    ("TrainingWaveIn", "The next wave is ready: tap to let it in.", "Die nächste Welle ist bereit: tippe, um sie hereinzulassen."),
    # Selecting a tower and building the third kind.
    ("TrainingSelect", "A stronger wave: time for the third kind of tower.", "Eine stärkere Welle: Zeit für die dritte Turmart."),
    ("TrainingSelectMore", "Towers can be upgraded, sold and replaced.", "Türme lassen sich ausbauen, verkaufen und ersetzen."),
    ("TrainingSelectAir", "Flyers are coming: only the air tower reaches them.", "Flieger kommen: nur der Luftturm erreicht sie."),
    ("TrainingSelectWhy", "First take a look at your first tower.", "Schau dir zuerst deinen ersten Turm an."),
    ("TrainingSelectTap", "Tap the tower under the arrow.", "Tippe auf den Turm unter dem Pfeil."),
    ("TrainingSelectBuild", "Now drag the air tower onto the marked spot.", "Zieh jetzt den Luftturm auf den markierten Platz."),
    # Selling.
    ("TrainingSell", "Wave cleared! A tower you do not need can be sold.",
     "Welle geschafft! Einen Turm, den du nicht brauchst, kannst du verkaufen."),
    ("TrainingSellMore", "Selling pays back part of its price.", "Verkaufen bringt einen Teil des Preises zurück."),
    ("TrainingSellTap", "Tap the tower under the arrow, then the coin button.",
     "Tippe auf den Turm unter dem Pfeil, dann auf den Münzknopf."),
    ("TrainingSold", "Sold! Tap to let the last wave in.", "Verkauft! Tippe, um die letzte Welle hereinzulassen."),
    # The outro, shown when the level ends.
    ("TrainingDone", "Training complete! You are ready for the campaign.", "Training geschafft! Du bist bereit für die Kampagne."),
    ("TrainingBye", "Good luck, commander.", "Viel Glück!"),
]
TEXTS += [(key, en, de) for key, en, de in TRAINING_LESSONS]


TRAINING_GROUND = ([85, 150, 75, 255], [110, 170, 95, 255])


def add_training_marker(globe_stages, stage_grounds):
    """The training's marker on the level select's globe, beside the first
    stage's and open from the start (it opens no stage: the campaign is
    open without it)."""
    number = int(TRAINING_STAGE[len("Stage_"):])
    globe_stages.append((number, (-0.8, -0.25, -0.55), 0, []))
    stage_grounds[number] = TRAINING_GROUND


def training_groups():
    return [
        hint_group(["TrainingWelcome", "TrainingRoad", "TrainingGems", "TrainingTowers", "TrainingSpots",
                    "TrainingFirstBuild"], closing="TrainingFirstBuilt"),
        hint_group(["TrainingCoins", "TrainingCoinsMore", "TrainingCoinsGems"]),
        hint_group(["TrainingSecond", "TrainingSecondBuild"], closing="TrainingSecondBuilt"),
        hint_group(["TrainingHelp", "TrainingHelpMore", "TrainingHelpOpen"]),
        hint_group(["TrainingThird"], closing="TrainingWaveIn"),
        hint_group(["TrainingSelect", "TrainingSelectMore", "TrainingSelectAir", "TrainingSelectWhy",
                    "TrainingSelectTap"], closing="TrainingSelectBuild"),
        hint_group(["TrainingSell", "TrainingSellMore", "TrainingSellTap"], closing="TrainingSold"),
        hint_group(["TrainingDone", "TrainingBye"]),
    ]


def draw_arrow(path):
    # A yellow arrow pointing down (towards -z on the field: the picture's
    # bottom), outlined dark: the lessons' pointer.
    def shape(x, y, size=64):
        def inside(grow):
            body = 22 - grow <= x <= 42 + grow and 4 - grow <= y <= 36
            head = _in_triangle(x, y, (6 - grow, 34 - grow * 0.5), (58 + grow, 34 - grow * 0.5), (32, 62 + grow * 0.2))
            return body or head
        if inside(0):
            return _shade((255, 215, 40), 1.1 - 0.3 * y / 64.0) + (255,)
        if inside(3):
            return (60, 40, 10, 255)
        return (0, 0, 0, 0)
    _draw(path, 64, shape)


def draw_marker(path):
    # A bright ring with gaps: the mark on the spot a lesson builds on.
    def shape(x, y, size=64):
        d = math.hypot(x - 32, y - 32)
        angle = math.atan2(y - 32, x - 32)
        if 24 <= d <= 30 and math.cos(4 * angle) > -0.6:
            return (255, 240, 90, 255) if d < 29 else (80, 60, 10, 255)
        return (0, 0, 0, 0)
    _draw(path, 64, shape)


PICTURES += [("Tutorial Arrow", "tutorial_arrow.png", draw_arrow),
             ("Tutorial Marker", "tutorial_marker.png", draw_marker)]


def training_stage():
    """The training stage's scene."""
    ms = _ms()
    arrival = [(-20, 3), (-17, 3), (-14, 3)]
    paths = {"Arrival Path": arrival, "Departure Path": ms.reverse(arrival),
             "Monster Path": [(-14, 3), (-8, 3), (-4, 0), (0, -1), (4, 0), (8, 3), (14, 3)]}
    # The spots of the three build lessons first, then the rest.
    places = [(-6, 0), (2, 2), (-2, -4), (6, -2), (-11, -1), (11, -1)]
    waves = [("Monster Path", "WalkerSmall", 3, 40, 2.0, 1.2),
             ("Monster Path", "WalkerSmall", 5, 50, 3.0, 1.0),
             ("Monster Path", "WalkerMedium", 4, 60, 3.0, 1.2),
             ("Monster Path", "WalkerMedium", 5, 70, 3.0, 1.0),
             ("Monster Path", "FlyerMedium", 5, 80, 3.0, 1.0),
             ("Monster Path", "WalkerSmall", 8, 100, 3.0, 0.8)]
    scene = ms.stage(TRAINING_STAGE, 10, 2500, places, paths, waves, TRAINING_GROUND,
                     gems=(15, 3), drop="Death Burst", gate_glows=True, panel=(1006, 2 * 55))
    scene["objects"] += [ms.mesh("Tutorial Arrow Mesh", {"shape": "quad", "size": [2.0, 2.0], "plane": "xz"}),
                         ms.mesh("Tutorial Marker Mesh", {"shape": "quad", "size": [2.6, 2.6], "plane": "xz"})]
    scene["objects"] += _picture_objects()

    def quad(name, at, mesh_name, material):
        return {"gameObject": name, "transform": {"m_LocalPosition": ms.vec(*at)},
                "components": [ms.filt(mesh_name), ms.renderer([material])]}

    arrow, marker = ("Tutorial Arrow Mesh", "Tutorial Arrow Material"), ("Tutorial Marker Mesh", "Tutorial Marker Material")
    # The templates the lessons copy. The place arrow over the first spot
    # is the lesson's own (hidden until the first build lesson). The others
    # wait under a switched-off parent, so that only their copies show: the
    # pointer hung over a tower (its position is the offset above the
    # tower) or a coin, the arrow at the gems, the mark a lesson's spot
    # wears, and the arrow at the road's start (its copy stands where it
    # stands).
    scene["objects"].append(quad("Place Arrow", (-6, 0.4, 2.2), *arrow))
    scene["objects"].append({"gameObject": "Lesson Templates", "fields": {"m_IsActive": False}, "children": [
        quad("Pointer", (0, 2.6, 1.6), *arrow), quad("Coin Pointer", (0, 0.6, 1.4), *arrow),
        quad("Gem Arrow", (0, 0, 0), *arrow), quad("Spot Marker", (0, 0, 0), *marker),
        quad("Road Arrow", (-14, 0.4, 5.2), *arrow)]})
    scene["objects"].append({"gameObject": "Tutorial", "components": [{"script": "tovanix.Tutorial", "fields": {
        "blinkSpeed": 4.0, "markerPrefab": "Spot Marker", "markerOffset": ms.vec(0, 0.06, 0),
        "placeArrowPrefab": "Place Arrow", "towerPointerPrefab": "Pointer", "coinPointerPrefab": "Coin Pointer",
        "gemArrowPrefab": "Gem Arrow", "introArrowPrefab": "Road Arrow",
        "gemArrowOffsetA": ms.vec(0, 0.3, 2.4), "gemArrowOffsetB": ms.vec(0, 0.3, 2.4),
        "towerTypeA": ms.ref(TRAINING_TOWERS[0]), "towerTypeB": ms.ref(TRAINING_TOWERS[1]),
        "towerTypeC": ms.ref(TRAINING_TOWERS[2]),
        "firstPlace": "Place 1/tovanix.TowerPlace", "secondPlace": "Place 2/tovanix.TowerPlace",
        "thirdPlace": "Place 3/tovanix.TowerPlace",
        "thirdKindPlace": "Place 4/tovanix.TowerPlace", "hintGroups": training_groups()}}]})
    return scene


# ---------------------------------------------------------------- timed challenges

# A timed challenge replaces a short stage's battle: its hints introduce
# it, a tap starts 30 seconds in which power-up pickups are thrown onto the
# field, and the result closes the stage. The pickups and the power-ups'
# manager come with the power-up stages, so the challenges are placed on
# those stages' scenes (challenge_objects, with the scene's pickup prefab).
CHALLENGE_TEXTS = [
    ("ChallengeKillIntro", "Challenge! Defeat as many monsters as you can in 30 seconds.",
     "Herausforderung! Besiege in 30 Sekunden so viele Monster wie möglich."),
    ("ChallengeKillHow", "Power-ups fall onto the field: collect them and use them.",
     "Power-ups fallen aufs Feld: sammle sie ein und setze sie ein."),
    ("ChallengeCoinIntro", "Challenge! Collect as many coins as you can in 30 seconds: they fade fast.",
     "Herausforderung! Sammle in 30 Sekunden so viele Münzen wie möglich: sie verblassen schnell."),
    ("ChallengeAbilityIntro", "Challenge! Power-ups only: your towers rest.", "Herausforderung! Nur Power-ups: deine Türme ruhen."),
    ("ChallengeAbilityHow", "Each pickup that lands brings the next.", "Jedes gelandete Power-up bringt das nächste."),
    ("ChallengeAbilityAim", "Its button shows in the bar.", "Sein Knopf erscheint in der Leiste."),
    ("ChallengeAbilityFire", "Then aim it at the field.", "Dann ziele damit aufs Feld."),
    # The fifth intro key names the device's word for a press: off the
    # device the challenge asks for the key with the desktop's word.
    ("ChallengeAbility tap", "To fire, tap its button and then the field.",
     "Zum Auslösen tippe auf den Knopf und dann aufs Feld."),
    ("ChallengeAbility click", "To fire, click its button and then the field.",
     "Zum Auslösen klicke auf den Knopf und dann aufs Feld."),
    ("ChallengeStart", "Tap to start the clock.", "Tippe, um die Uhr zu starten."),
    ("ChallengeStartWait", "Not yet: tap the box to start first.", "Noch nicht: tippe zuerst auf das Feld, um zu starten."),
    ("ChallengeWon", "Well done!", "Gut gemacht!"),
    ("ChallengeCount", "You defeated {0} monsters.", "Du hast {0} Monster besiegt."),
    ("ChallengeFew", "Time is up: try again for five!", "Die Zeit ist um: versuch es noch einmal für fünf!"),
    ("ChallengeCoinsWon", "Well done: {0} coins!", "Gut gemacht: {0} Münzen!"),
    ("ChallengeCoinsFew", "Only {0} coins: try again for six!", "Nur {0} Münzen: versuch es noch einmal für sechs!"),
]
TEXTS += CHALLENGE_TEXTS

CHALLENGE_GROUPS = {
    "Kill": [hint_group(["ChallengeKillIntro", "ChallengeKillHow"]),
             hint_group(["ChallengeStart"], alternate="ChallengeStartWait"),
             hint_group(["ChallengeWon", "ChallengeCount"], alternate="ChallengeFew")],
    "Coin": [hint_group(["ChallengeCoinIntro"]),
             hint_group(["ChallengeStart"], alternate="ChallengeStartWait"),
             hint_group([], closing="ChallengeCoinsWon", alternate="ChallengeCoinsFew")],
    "Ability": [hint_group(["ChallengeAbilityIntro", "ChallengeAbilityHow", "ChallengeAbilityAim",
                            "ChallengeAbilityFire", "ChallengeAbility tap"]),
                hint_group(["ChallengeStart"], alternate="ChallengeStartWait"),
                hint_group(["ChallengeWon", "ChallengeCount"], alternate="ChallengeFew")],
}


def challenge_objects(kind, drop_prefab, drop_at=(0, 2, 0)):
    """The challenge object of a stage: kind "Kill", "Coin" or "Ability";
    drop_prefab: the stage's power-up pickup prefab (its key), thrown in
    from drop_at. The HUD's challenge timer counts the seconds down."""
    fields = {"duration": 30.0, "dropPrefab": _ms().ref(drop_prefab), "dropPosition": _ms().vec(*drop_at),
              "hintGroups": CHALLENGE_GROUPS[kind]}
    if kind == "Kill":
        fields["dropInterval"] = 3.0
    return [{"gameObject": kind + " Challenge", "components": [
        {"script": "tovanix.Tutorial%sChallenge" % kind, "fields": fields}]}]
