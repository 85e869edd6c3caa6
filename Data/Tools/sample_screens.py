"""The sample's menu screens and controls beyond the menus' own: the level
select's back key, the main menu's way to the settings, and the settings
scene (language, volume sliders, an about roll whose end reveals the
progress reset behind the back key), with the texts, fonts and pictures
they need.

make_sample.py binds itself here (bind) and calls these functions where
their objects enter a scene; the helpers (gui_quad, gui_text, ...) are its
own.
"""
import os

M = None

# The settings scene's name: the one menu scene besides the main menu and
# the level selects that the loader opens by itself (a scene of another name
# is taken for a stage). A person sees it as "Settings"; it holds the about
# roll too.
SETTINGS_SCENE = "Credits"

# The settings scene's layer for the about roll's lines: only the roll's
# window camera draws it (as the credits roll's on the main menu).
ABOUT_LAYER = 15
ABOUT_WINDOW_BOTTOM, ABOUT_WINDOW_TOP = -100.0, 100.0
ABOUT_X = 215.0
ABOUT_LINE_SPACING = 24
ABOUT_LINES = ["Tovanix", "", "Settings are kept", "between runs", "", "Language, volume", "and your progress",
               "", "Scroll on to the end", "to reset progress", "", "Thanks for playing"]
# The roll's speed in points a second and where the reset shows: once the
# roll has moved that far (three seconds in).
ABOUT_SPEED = 24.0
RESET_REVEAL_AT = 72.0
# The saved volumes (the engine's own preferences, as the language is).
MASTER_VOLUME_KEY = "MasterVolume"
BUTTON_VOLUME_KEY = "ButtonVolume"
# The volume sliders' tracks: centre x, the knob's lowest and highest y.
MASTER_X, BUTTON_X = -40.0, 80.0
KNOB_LOW, KNOB_HIGH = -40.0, 80.0
TRACK_Y, TRACK_H = 20.0, 140.0
SLIDER_W = 60.0

# The trophy shelf's trophies: name, what earns it (in English; German below)
# and whether it is open from the start.
TROPHIES = [("Builder", "Build your first tower", True),
            ("Hunter", "Stop a whole wave", True),
            ("Collector", "Keep every gem of a stage", True),
            ("Champion", "Beat the boss", False)]
TROPHY_GERMAN = {"Builder": ("Baumeister", "Baue deinen ersten Turm"),
                 "Hunter": ("Jäger", "Halte eine ganze Welle auf"),
                 "Collector": ("Sammler", "Behalte jeden Edelstein einer Stufe"),
                 "Champion": ("Champion", "Besiege den Boss")}


# Localised texts: key, English (language 1), German (2).
TEXTS = [
    ("SettingsTitle", "Settings", "Einstellungen"),
    ("SettingsLanguage", "Language", "Sprache"),
    ("SettingsLanguageName", "English", "Deutsch"),
    ("SettingsVolume", "Volume", "Lautstärke"),
    ("SettingsButtons", "Buttons", "Tasten"),
    ("SettingsBack", "Back", "Zurück"),
    ("SettingsDragHint", "Drag a bar up or down", "Ziehe einen Balken hoch oder runter"),
    ("SettingsResetHint", "Escape: reset progress", "Escape: Fortschritt löschen"),
    ("SettingsResetQuestion", "Reset all progress?", "Den ganzen Fortschritt löschen?"),
    ("SettingsResetYes", "Reset", "Löschen"),
    ("SettingsResetNo", "Keep", "Behalten"),
    ("ShelfTitle", "Trophies", "Trophäen"),
    ("ShelfButton", "Trophies", "Trophäen"),
    ("SettingsContent", "Content", "Inhalte"),
    # The level select's journey card (the badge's own lines are the
    # sample's "RemainingCount" and "RemainingNone").
    ("JourneyPerStage", "10 points for each stage", "10 Punkte für jede Stufe"),
    ("JourneyGoal", "won for the first time", "beim ersten Sieg"),
    ("SettingsTip", "Tap a control to change it", "Tippe ein Feld an, um es zu ändern"),
    ("SettingsTipClose", "(a tap anywhere closes this)", "(ein Tippen schließt dies)"),
    ("LeaderboardNoScore", "no score yet", "noch keine Punkte"),
    ("SettingsTipsFirst", "Drag up: tips", "Zieh hoch: Tipps"),
    ("SettingsTipsSecond", "Your settings are kept", "Einstellungen bleiben"),
    ("SettingsTipsThird", "Trophies: below", "Trophäen: unten"),
] + [("Trophy" + name, text, TROPHY_GERMAN[name][1]) for name, text, _ in TROPHIES] + [
    ("TrophyName" + name, name, TROPHY_GERMAN[name][0]) for name, _, _ in TROPHIES]

# The language badge's pictures: a flag-like badge per language, drawn
# here (two bands for English, three for German), with its initials.
BADGES = [("English", "screens_badge_en.png", [(40, 60, 160, 255), (200, 40, 50, 255)]),
          ("German", "screens_badge_de.png", [(30, 30, 30, 255), (200, 30, 30, 255), (240, 200, 40, 255)])]


def bind(module):
    global M
    M = module


def draw_pictures(folder):
    draw_shelf_icons(folder)
    draw_pointer_pictures(folder)
    for _, name, bands in BADGES:
        width, height = 48, 32
        rows = []
        for y in range(height):
            band = bands[min(len(bands) - 1, y * len(bands) // height)]
            row = []
            for x in range(width):
                edge = x in (0, width - 1) or y in (0, height - 1)
                row.append((235, 235, 235, 255) if edge else band)
            rows.append(row)
        M.write_png(os.path.join(folder, name), width, height, rows)


# The menus' accent for small help lines: one colour asset that the lines
# take their colour from (TextColorFromAsset), shared by the scenes.
ACCENT_TEXT_RGB = (1.0, 0.85, 0.35)


def accent_text():
    """A text's component that tints it with the shared accent."""
    return {"script": "tovanix.TextColorFromAsset", "fields": {"colorAsset": M.ref("Screens Accent Text")}}


def shared_objects():
    """The badges' textures (shared: the first scene's Localizer, kept for
    the run, names them), the trophy shelf's pictures and the menus' accent
    colour."""
    return [{"class": "Texture2D", "name": "Screens Pointer " + name,
             "generate": {"texture": {"png": "Textures/" + file}}} for name, file in POINTER_PICTURES] + [
        {"script": "tovanix.ColorAsset", "name": "Screens Accent Text", "fields": {
        "color": M.colour(*ACCENT_TEXT_RGB, 1.0)}}] + [
        {"class": "Texture2D", "name": "Screens Badge " + language,
             "generate": {"texture": {"png": "Textures/" + name}}} for language, name, _ in BADGES] + [
        {"class": "Texture2D", "name": "Screens Trophy " + name,
         "generate": {"texture": {"png": "Textures/" + trophy_file(name)}}} for name, _, _ in TROPHIES]


def localizer_fields():
    """The Localizer's fonts (one per language: the sample's font) and its
    per-language assets (the badge, by language number 0, 1, 2)."""
    font = M.ref("DejaVu Sans")
    return {"fonts": [{"language": 1, "font": font}, {"language": 2, "font": font}],
            "assets": [{"key": "LanguageBadge", "variants": [
                {"path": ""}, {"asset": M.ref("Screens Badge English"), "path": ""},
                {"asset": M.ref("Screens Badge German"), "path": ""}]}]}


def label(name, x, y, key, size=14, layer=0, z=-1.0):
    """A text whose content is the localised text of key (LocalisedLabel)."""
    obj = M.gui_text(name, x, y, "", size=size, layer=layer, z=z)
    obj["components"].append({"script": "tovanix.LocalisedLabel", "fields": {
        "text": name + "/TextMesh", "key": key, "textRenderer": name + "/MeshRenderer"}})
    return obj


def button(name, x, y, key, w=150, h=36, extra=None):
    """A menu button whose caption is localised, with its click sound."""
    click = {"class": "AudioSource", "fields": {"m_audioClip": M.ref("MenuClick"), "m_PlayOnAwake": False}}
    return M.gui_quad(name, x, y, w, h, "Settings Button", extra=[M.box(w, h), click] + (extra or []),
                      layer=M.MENU_LAYER, children=[label(name + " Label", 0, 0, key, size=15)])


def stage_select_objects():
    """The level select's back key: Escape dismisses a waiting showcase, else
    closes an open start panel, else covers to the main menu. Beside it the
    stage arrows and the journey badge, which show from the first stage won
    on."""
    return [{"gameObject": "Back Key", "components": [{"script": "tovanix.BackToMainMenu", "fields": {
        "showcase": "Showcase/tovanix.UnlockShowcase", "startPanel": "Stage Panel/tovanix.StartStageButton"}}],
        "children": [{"gameObject": "Back Sound", "components": [
            {"class": "AudioSource", "fields": {"m_audioClip": M.ref("MenuClick"), "m_PlayOnAwake": False}}]}]}] + \
        stage_arrows() + journey_badge()


# The level select's stage arrows (StageStepButton): under the globe, they
# select the previous and the next stage as a tap on its marker would. The
# globe's selector hands them its taps (their tag is its panel buttons').
ARROW_Y, ARROW_X, ARROW_Z = -160.0, 70.0, -300.0


def stage_arrows():
    def arrow(name, x, forward, mark):
        return M.gui_quad(name, x, ARROW_Y, 44, 30, M.ref("Menu Button Material"), extra=[
            M.box(44, 30), {"script": "tovanix.StageStepButton", "fields": {"forward": forward}}],
            tag=M.PANEL_BUTTON_TAG, layer=M.MENU_LAYER, z=ARROW_Z,
            children=[M.gui_text(name + " Mark", 0, 0, mark, size=16, layer=M.MENU_LAYER)])
    return [arrow("Stage Arrow Back", -ARROW_X, False, "<"), arrow("Stage Arrow Next", ARROW_X, True, ">")]


# The journey badge (RemainingPanel) in the upper left: ten journey points
# for each stage of the campaign, a stage's first win takes its ten off.
# The first win switches it on and it slides its card out once by itself on
# the next visit; a tap on the badge slides the card out or back, a press
# anywhere puts it back. With no points left a tap on it goes to the main
# menu.
JOURNEY_X, JOURNEY_Y, JOURNEY_Z = -250.0, 160.0, -300.0
JOURNEY_CARD_Y = 112.0
JOURNEY_CARD_RGB = (0.45, 0.2, 0.55)


def journey_badge():
    def sound(name):
        return {"gameObject": name, "components": [
            {"class": "AudioSource", "fields": {"m_audioClip": M.ref("MenuClick"), "m_PlayOnAwake": False}}]}
    card_in = M.vec(JOURNEY_X + 20, JOURNEY_CARD_Y, JOURNEY_Z)
    card_out = M.vec(JOURNEY_X - 300, JOURNEY_CARD_Y, JOURNEY_Z)
    card = {"gameObject": "Journey Card", "fields": {"m_Layer": M.MENU_LAYER},
            "transform": {"m_LocalPosition": card_out},
            "components": [{"script": "tovanix.CurvePositionTween", "fields": {
                "duration": 0.3, "startHidden": True, "from": card_out, "to": card_in, "curve": M.ease_curve()}}],
            "children": [M.gui_quad("Journey Card Back", 0, 0, 200, 56, "Journey Card Colour",
                                    layer=M.MENU_LAYER, z=1),
                         label("Journey Card Line 1", 0, 10, "JourneyPerStage", size=11),
                         label("Journey Card Line 2", 0, -10, "JourneyGoal", size=11)]}
    for line in card["children"][1:]:
        line["components"].append(accent_text())
    badge = M.gui_quad("Journey Badge", JOURNEY_X, JOURNEY_Y, 150, 26, M.ref("Menu Button Material"), extra=[
        M.box(150, 26), {"script": "tovanix.RemainingPanel", "fields": {
            "label": "Journey Label/TextMesh", "panel": "Journey Card/tovanix.CurvePositionTween",
            "openDelay": 0.5, "openSound": "Journey Open Sound/AudioSource",
            "closeSound": "Journey Close Sound/AudioSource", "toggleSound": "Journey Open Sound/AudioSource"}}],
        tag=M.PANEL_BUTTON_TAG, layer=M.MENU_LAYER, z=JOURNEY_Z,
        children=[sound("Journey Open Sound"), sound("Journey Close Sound"),
                  M.gui_text("Journey Label", 0, 0, "", size=11, layer=M.MENU_LAYER)])
    # Opaque, so that the card's localised lines draw over it.
    colour = M.material("Journey Card Colour", M.ref("Unlit Colour"), None, M.colour(*JOURNEY_CARD_RGB, 1.0))
    return [badge, card, colour]


def marker_badge_components():
    """A level-select marker's badge keeps the way up it had at the start
    while the globe turns under it (StageSelIcon)."""
    return [{"script": "tovanix.StageSelIcon"}]


def lamp_click_effect():
    """A tap on an exit gate's lamp while the battle runs rings it (its
    sound) and counts as a discovery towards the secrets' achievement
    (ClickEffect, once a second at most)."""
    return [{"class": "BoxCollider", "fields": {"m_Size": M.vec(1.2, 1.2, 1.2), "m_Center": M.vec(0, 0.4, 0)}},
            {"script": "tovanix.ClickEffect", "fields": {"playSound": True, "cooldown": 1.0, "discoveryIndex": 0}}]


def help_nudge():
    """The help pages' pointer under the page counter: each turn of a page
    swings it round its home, out to the lower right for the next page and
    over to the lower left for the previous one (OrbitNudge, found by the
    help screen as its child "Nudge")."""
    return {"gameObject": "Nudge", "fields": {"m_Layer": M.MENU_LAYER},
            "transform": {"m_LocalPosition": M.vec(0, 118, 0)},
            "components": [{"script": "tovanix.OrbitNudge", "fields": {"radius": 24.0, "duration": 0.3}}],
            "children": [M.gui_quad("Nudge Mark", 0, 0, 12, 12, "Menu Accent", layer=M.MENU_LAYER, z=-0.5)]}


def slide_help_pages(help_screen, x):
    """The help pages rise into place from below as the camera first glides
    to them, easing out at the end (an EasedPositionTween as the help
    screen's transition; closing them leaves their screen shown, so later
    visits find them in place)."""
    ease = {"m_Curve": [{"time": 0, "value": 0, "inSlope": 2.5, "outSlope": 2.5},
                        {"time": 1, "value": 1, "inSlope": 0, "outSlope": 0}],
            "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}
    help_screen["components"].append({"script": "tovanix.EasedPositionTween", "fields": {
        "duration": 2.5, "startHidden": True, "from": M.vec(x, -M.VIEW_H, 0), "to": M.vec(x, 0, 0), "curve": ease}})
    help_screen["components"][1]["fields"]["transition"] = help_screen["gameObject"] + "/tovanix.EasedPositionTween"


def fade_credits_card(credits):
    """The credits' card fades in as they first open (an AlphaTween as their
    screen's transition, after the credits' own component so that it has
    started before the fade hides the screen). Closing the credits glides the
    camera home and leaves their screen shown, so later visits find the card
    in place."""
    credits["components"].append({"script": "tovanix.AlphaTween", "fields": {
        "duration": 3.0, "maxAlpha": 0.9, "startHidden": True, "renderers": ["Credits Card/MeshRenderer"]}})
    credits["components"][1]["fields"]["transition"] = credits["gameObject"] + "/tovanix.AlphaTween"


def main_menu_objects():
    """The main menu's Settings button, beside the menu (outside its screen's
    body, so a tap is the button's own), in the lower right corner; and the
    best-score line in the lower left."""
    obj = M.menu_button("Settings Button", 262, -158, "Settings", w=120, h=30)
    obj["components"].append({"script": "tovanix.SceneButton", "fields": {
        "scene": SETTINGS_SCENE, "hitCollider": "Settings Button/BoxCollider"}})
    return [obj] + best_score_line()


# The main menu's best-score line (LeaderboardScoreLabel): its clip's event
# asks the social service for the player's score on the campaign's board
# once the menu opens; signed out (a machine without the service) it shows
# that there is no score to show.
def best_score_line():
    line = M.gui_text("Best Score Line", -230, -165, "", size=12, layer=M.MENU_LAYER)
    line["components"] += [M.legacy_animation(["BestScoreAsk"], play=True), {
        "script": "tovanix.LeaderboardScoreLabel", "fields": {
            "label": "Best Score Line/TextMesh", "prefix": "Best: ", "quietWhenEmpty": False}}]
    return [clip_with_text_events("BestScoreAsk", [(0.2, "Load", "tovanix.total")]), line]


def clip_with_text_events(name, events):
    """A legacy clip without curves whose events (time, function, text) call
    a method taking one text on the behaviours of the animated object."""
    clip = M.legacy_clip(name)
    clip["fields"]["m_Events"] = [{"time": t, "functionName": f, "data": text} for t, f, text in events]
    return clip


def slide_quit_question(confirm):
    """The main menu's quit question (the back key's) slides up from below
    the view and back down: a CurvePositionTween as its screen's
    transition."""
    confirm["components"].append({"script": "tovanix.CurvePositionTween", "fields": {
        "duration": 0.3, "startHidden": True, "from": M.vec(0, -300, -60), "to": M.vec(0, 0, -60),
        "curve": M.ease_curve()}})
    confirm["components"][1]["fields"]["transition"] = "ConfirmDialog/tovanix.CurvePositionTween"


def slider_plane(name, x, y, w, h):
    """A SliderControl's plane: its local position and scale are screen
    fractions (x over 10 from the centre, z likewise for y), so it reads the
    rectangle (x, y, w, h) in points of the view."""
    return {"gameObject": name, "transform": {
        "m_LocalPosition": M.vec(round(10 * x / M.VIEW_W, 5), 0, round(10 * y / M.VIEW_H, 5)),
        "m_LocalScale": M.vec(round(w / M.VIEW_W, 5), 1, round(h / M.VIEW_H, 5))},
        "components": [{"script": "tovanix.SliderControl"}]}


def volume_column(name, x, key, preference, slider_fields, source=None):
    """A volume control: its caption, a track and a knob the setting moves."""
    knob = M.gui_quad(name + " Knob", x, KNOB_HIGH, 40, 12, "Settings Knob", layer=M.MENU_LAYER, z=-0.5)
    setting = {"script": "tovanix.VolumeSetting", "fields": dict(slider_fields, **{
        "preferenceKey": preference, "knob": name + " Knob/Transform", "knobLow": KNOB_LOW, "knobHigh": KNOB_HIGH})}
    if source:
        setting["fields"]["source"] = source
    return [label(name + " Caption", x, 110, key, size=13),
            M.gui_quad(name + " Track", x, TRACK_Y, 10, TRACK_H - 20, "Settings Track", layer=M.MENU_LAYER, z=0.5),
            knob, {"gameObject": name + " Setting", "components": [setting]}]


def about_roll():
    """The about card: a roll that scrolls up through a window on its own
    (CreditsRollScreen, rolling from the start) and starts again at its end;
    once it has moved RESET_REVEAL_AT points the reset hint shows, and from
    then on Escape asks whether to reset the progress
    (ResetProgressButton)."""
    top = ABOUT_WINDOW_TOP
    first = top - ABOUT_LINE_SPACING
    roll_range = ABOUT_LINE_SPACING * (len(ABOUT_LINES) + 1) + (top - ABOUT_WINDOW_BOTTOM)
    roll = {"gameObject": "About Roll", "fields": {"m_Layer": ABOUT_LAYER},
            "components": [{"script": "tovanix.KineticScrollGlide", "fields": {
                "speed": M.VIEW_H, "bounceSpeed": 4.0, "target": "About Roll/Transform", "range": roll_range,
                "friction": 0.9}}],
            "children": [M.gui_text("About Line %d" % i, 0, first - ABOUT_LINE_SPACING * i, line, size=13,
                                    layer=ABOUT_LAYER) for i, line in enumerate(ABOUT_LINES)]}
    reset = {"gameObject": "Reset Progress", "transform": {"m_LocalPosition": M.vec(0, -128, 0)},
             "components": [{"script": "tovanix.ResetProgressButton", "fields": {
                 "button": "Reset Hint/MeshRenderer", "scroll": "About Roll/tovanix.KineticScrollGlide",
                 "revealAt": RESET_REVEAL_AT, "screens": "Screens/tovanix.ScreenStack"}}],
             "children": [label("Reset Hint", 0, 0, "SettingsResetHint", size=12),
                          {"gameObject": "Reset Sound", "components": [{"class": "AudioSource", "fields": {
                              "m_audioClip": M.ref("MenuClick"), "m_PlayOnAwake": False}}]}]}
    return {"gameObject": "About", "fields": {"m_Layer": M.MENU_LAYER},
            "transform": {"m_LocalPosition": M.vec(ABOUT_X, 0, 0)},
            "components": [M.box(190, 230), {"script": "tovanix.CreditsRollScreen", "fields": {
                "speed": ABOUT_SPEED, "autoScroll": True, "scroll": "About Roll/tovanix.KineticScrollGlide"}}],
            "children": [M.gui_quad("About Card", 0, 0, 190, 230, "Settings Card", layer=M.MENU_LAYER, z=2),
                         roll, reset]}


# The extra content the settings can download: one pack from the content
# server on this machine (a person runs none, so the download ends with the
# screen's failure line at once; the menu test serves the pack).
PACK_SERVER = "http://127.0.0.1:47913"
PACK_ADDRESS = PACK_SERVER + "/packs/extra_1.bundle"


def download_panel():
    """The extra-content download (DownloadScreen): Download starts it,
    Cancel stops it and closes the panel; the line under the caption says
    what happened, and once it is over Download closes the panel."""
    def small_button(name, x, caption, w):
        click = {"class": "AudioSource", "fields": {"m_audioClip": M.ref("MenuClick"), "m_PlayOnAwake": False}}
        return M.gui_quad(name, x, -32, w, 28, "Settings Button", extra=[M.box(w, 28), click], layer=M.MENU_LAYER,
                          children=[M.gui_text(name + " Label", 0, 0, caption, size=13, layer=M.MENU_LAYER)])
    return {"gameObject": "Download", "fields": {"m_Layer": M.MENU_LAYER},
            "transform": {"m_LocalPosition": M.vec(-215, -50, 0)},
            "components": [M.screen_body(), {"script": "tovanix.DownloadScreen", "fields": {
                "introText": "Extra stages to download", "doneText": "Extra stages downloaded",
                "startButton": "DownloadStart/MeshRenderer", "cancelButton": "DownloadCancel/MeshRenderer",
                "messageText": "Download Message/TextMesh", "statusText": "Download Status/TextMesh",
                "buttons": ["DownloadStart/BoxCollider", "DownloadCancel/BoxCollider"],
                "packs": [{"kind": 1, "name": "Extra1", "address": PACK_ADDRESS}]}}],
            "children": [M.gui_text("Download Message", 0, 0, "Extra stages to download", size=11,
                                    layer=M.MENU_LAYER),
                         dict(M.gui_text("Download Status", 0, 0, "", size=11, layer=M.MENU_LAYER),
                              fields={"m_Layer": M.MENU_LAYER, "m_IsActive": False}),
                         small_button("DownloadStart", -40, "Download", 84),
                         small_button("DownloadCancel", 45, "Cancel", 70)]}


def about_window_camera(half):
    """The about roll's window: a camera with the menu camera's scale that
    sees only the roll's layer, drawn into the card's window."""
    bottom, top = ABOUT_WINDOW_BOTTOM, ABOUT_WINDOW_TOP
    width = 180.0
    return {"gameObject": "About Window Camera",
            "transform": {"m_LocalPosition": M.vec(ABOUT_X, (bottom + top) / 2, 0)},
            "components": [{"class": "Camera", "fields": {
                "orthographic": True, "orthographic size": (top - bottom) / 2,
                "m_Depth": 1, "m_ClearFlags": 3, "m_CullingMask": {"m_Bits": 1 << ABOUT_LAYER},
                "m_NormalizedViewPortRect": {"x": (ABOUT_X - width / 2 + M.VIEW_W / 2) / M.VIEW_W,
                                             "y": (bottom + half) / (2 * half), "width": width / M.VIEW_W,
                                             "height": (top - bottom) / (2 * half)},
                "near clip plane": 1, "far clip plane": 2000}}]}


def reset_dialog():
    """The reset question: the first button resets and, the dialog being
    the persistent kind, it stays up while the cover comes down to the main
    menu; the second keeps the progress (and leaves for the main menu
    too, as the reset button does whatever the answer)."""
    # It pops in: its transition grows it past its size and settles, and
    # shrinks it away (CurveScaleTween, hidden at the start).
    pop = {"m_Curve": [{"time": 0, "value": 0, "inSlope": 2, "outSlope": 2},
                       {"time": 0.7, "value": 1.12, "inSlope": 0, "outSlope": 0},
                       {"time": 1, "value": 1, "inSlope": 0, "outSlope": 0}],
           "m_PreInfinity": 2, "m_PostInfinity": 2, "m_RotationOrder": 4}
    return {"gameObject": "ConfirmDialog", "fields": {"m_Layer": M.MENU_LAYER},
            "transform": {"m_LocalPosition": M.vec(-50, 0, -60)},
            "components": [M.screen_body(), {"script": "tovanix.CurveScaleTween", "fields": {
                "duration": 0.25, "startHidden": True, "curve": pop}},
                {"script": "tovanix.PersistentConfirmDialog", "fields": {
                    "transition": "ConfirmDialog/tovanix.CurveScaleTween",
                    "buttons": ["Reset Yes/BoxCollider", "Reset No/BoxCollider"],
                    "kind0Message": "Reset Message/TextMesh"}}],
            "children": [M.gui_quad("Reset Card", 0, 0, 300, 160, "Settings Card", layer=M.MENU_LAYER, z=1),
                         label("Reset Message", 0, 35, "SettingsResetQuestion", size=14),
                         button("Reset Yes", -70, -35, "SettingsResetYes", w=120),
                         button("Reset No", 70, -35, "SettingsResetNo", w=120)]}


# The settings' tip (TapPopup): it pops in over the controls as the
# settings open (the screens' clip shows it by name) and any press puts it
# away; the press still reaches the control under it.
TIP_Y = -62.0


def settings_tip():
    body = {"gameObject": "Settings Tip", "fields": {"m_Layer": M.MENU_LAYER},
            "transform": {"m_LocalPosition": M.vec(0, TIP_Y, -70)},
            "components": [M.screen_body(), M.box(240, 60), {"script": "tovanix.CurveScaleTween", "fields": {
                "duration": 0.25, "startHidden": True, "curve": M.ease_curve()}},
                {"script": "tovanix.TapPopup", "fields": {
                    "transition": "Settings Tip/tovanix.CurveScaleTween", "modal": True}}],
            "children": [M.gui_quad("Settings Tip Card", 0, 0, 240, 60, "Settings Tip Colour", layer=M.MENU_LAYER, z=1),
                         label("Settings Tip Line 1", 0, 10, "SettingsTip", size=12),
                         label("Settings Tip Line 2", 0, -12, "SettingsTipClose", size=11)]}
    return [clip_with_text_events("SettingsTipShow", [(0.4, "Show", "Settings Tip")]), body]


# The settings' tips (a paged KineticScroll, driven by its screen): one tip
# at a time shows through a window under the download; dragging the strip
# up or down moves it with the finger, and let go it settles on the nearest
# tip, or after a flick on the next one that way. Its lines sit on their own
# layer, drawn only by the window's camera.
TIPS_LAYER = 17
TIPS_X, TIPS_Y = -215.0, -119.0
TIPS_W, TIPS_H = 170.0, 28.0
TIPS_WINDOW_W, TIPS_WINDOW_H = 160.0, 20.0
TIP_SPACING = 22.0
TIP_KEYS = ["SettingsTipsFirst", "SettingsTipsSecond", "SettingsTipsThird"]


def tips_pager():
    strip = {"gameObject": "Tips Strip", "fields": {"m_Layer": TIPS_LAYER},
             "components": [{"script": "tovanix.KineticScroll", "fields": {
                 "speed": M.VIEW_H, "bounceSpeed": 0.0, "target": "Tips Strip/Transform",
                 "itemCount": len(TIP_KEYS), "itemSpacing": TIP_SPACING}}],
             "children": [label("Tips Line %d" % i, 0, -TIP_SPACING * i, key, size=11, layer=TIPS_LAYER)
                          for i, key in enumerate(TIP_KEYS)]}
    return {"gameObject": "Tips", "fields": {"m_Layer": M.MENU_LAYER},
            "transform": {"m_LocalPosition": M.vec(TIPS_X, TIPS_Y, 0)},
            "components": [M.screen_body(), M.box(TIPS_W, TIPS_H), {"script": "tovanix.CreditsRollScreen", "fields": {
                "speed": 0.0, "autoScroll": False, "scroll": "Tips Strip/tovanix.KineticScroll"}}],
            "children": [M.gui_quad("Tips Frame", 0, 0, TIPS_W, TIPS_H, "Settings Card", layer=M.MENU_LAYER, z=2),
                         strip]}


def tips_window_camera(half):
    """The tips' window: a camera with the menu camera's scale that sees only
    the tips' layer, drawn into the frame's window."""
    return {"gameObject": "Tips Window Camera",
            "transform": {"m_LocalPosition": M.vec(TIPS_X, TIPS_Y, 0)},
            "components": [{"class": "Camera", "fields": {
                "orthographic": True, "orthographic size": TIPS_WINDOW_H / 2,
                "m_Depth": 1, "m_ClearFlags": 3, "m_CullingMask": {"m_Bits": 1 << TIPS_LAYER},
                "m_NormalizedViewPortRect": {"x": (TIPS_X - TIPS_WINDOW_W / 2 + M.VIEW_W / 2) / M.VIEW_W,
                                             "y": (TIPS_Y - TIPS_WINDOW_H / 2 + half) / (2 * half),
                                             "width": TIPS_WINDOW_W / M.VIEW_W, "height": TIPS_WINDOW_H / (2 * half)},
                "near clip plane": 1, "far clip plane": 2000}}]}


# The settings' pointer at the tips (GUIDialogScript over screen-space
# pictures, on the settings camera's GUI layer): a gold arrow beside the
# tips and a close button; a tap on the close button answers the dialog,
# which hides itself. Positions are points of the view (y down), sizes in
# points; the screen has two pixels a point.
POINTER_PICTURES = [("Arrow", "screens_pointer_arrow.png"), ("Close", "screens_pointer_close.png")]
POINTER_ARROW = (236, 306, 44, 24)
POINTER_CLOSE = (266, 290, 16, 16)
PIXELS_PER_POINT = 2


def draw_pointer_pictures(folder):
    """A gold arrow pointing left, dark-edged, shaded from the top; a red
    disc with a white cross."""
    w, h = 44, 24
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            head = x < 16 and abs(y - 11.5) <= x * 0.75
            shaft = 14 <= x <= 42 and 7 <= y <= 16
            edge_head = x < 18 and abs(y - 11.5) <= x * 0.75 + 1.5
            edge_shaft = 12 <= x <= 43 and 6 <= y <= 17
            shade = 1.15 - 0.45 * y / h
            if head or shaft:
                row.append((min(255, int(250 * shade)), min(255, int(200 * shade)), 50, 255))
            elif edge_head or edge_shaft:
                row.append((60, 40, 10, 255))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    M.write_png(os.path.join(folder, POINTER_PICTURES[0][1]), w, h, rows)
    size = 16
    centre = (size - 1) / 2.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            r = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            cross = abs(abs(x - centre) - abs(y - centre)) < 1.2 and r < 5.5
            if r > centre + 0.5:
                row.append((0, 0, 0, 0))
            elif cross:
                row.append((255, 255, 255, 255))
            else:
                row.append((200, 50, 45, 255))
        rows.append(row)
    M.write_png(os.path.join(folder, POINTER_PICTURES[1][1]), size, size, rows)


def pointer_element(name, picture, box):
    x, y, w, h = box
    return {"gameObject": name, "fields": {"m_Layer": M.MENU_LAYER},
            # Its place is a screen fraction; a zero scale adds no share of
            # the screen to its size, which the pixel inset gives.
            "transform": {"m_LocalPosition": M.vec(round(x / M.VIEW_W, 5), round(1 - y / M.VIEW_H, 5), 0),
                          "m_LocalScale": M.vec(0, 0, 1)},
            "components": [{"class": "GUITexture", "fields": {
                "m_Texture": M.ref("Screens Pointer " + picture), "m_Color": M.colour(0.5, 0.5, 0.5, 0.5),
                "m_PixelInset": {"x": -w * PIXELS_PER_POINT / 2, "y": -h * PIXELS_PER_POINT / 2,
                                 "width": w * PIXELS_PER_POINT, "height": h * PIXELS_PER_POINT}}}]}


def tips_pointer():
    return {"gameObject": "Tips Pointer", "fields": {"m_Layer": M.MENU_LAYER},
            "components": [{"script": "tovanix.GUIDialogScript", "fields": {"hideOnAnswer": True}}],
            "children": [pointer_element("Pointer Arrow", "Arrow", POINTER_ARROW),
                         pointer_element("FirstButton", "Close", POINTER_CLOSE)]}


def settings_materials():
    """Opaque colours: the localised texts take their font's own material,
    drawn after the opaque queue, so a caption shows on its button and the
    question's card hides what lies behind it."""
    ref = M.ref

    def flat(name, rgb):
        return M.material(name, ref("Unlit Colour"), None, M.colour(rgb[0], rgb[1], rgb[2], 1.0))
    return [flat("Settings Button", (0.25, 0.45, 0.8)), flat("Settings Card", (0.08, 0.1, 0.2)),
            flat("Settings Tip Colour", (0.45, 0.2, 0.55)),
            flat("Settings Track", (0.35, 0.4, 0.55)), flat("Settings Knob", (1.0, 0.8, 0.2)),
            M.material("Settings Rule", ref("Transparent Textured"), ref("White"), M.colour(1.0, 0.8, 0.2, 1.0)),
            # The badge's own material: its texture is the language's.
            M.material("Settings Badge", ref("Transparent Textured"), ref("Screens Badge English"))]


CONTENT_BUTTON = (220.0, -156.0)


def settings_scene():
    """"Credits", shown as the settings: the language button and its badge, two volume sliders
    (every sound, and the buttons' click), the about roll with the progress
    reset behind the back key, its question, and Back to the main menu."""
    half = M.VIEW_H / 2
    camera = {"gameObject": "GUICamera", "fields": {"m_Tag": 5},
              "transform": {"m_LocalPosition": M.vec(0, 0, M.MENU_CAMERA_Z)},
              "components": [{"class": "Camera", "fields": {
                  "orthographic": True, "orthographic size": half, "m_Depth": 0, "m_ClearFlags": 2,
                  "m_BackGroundColor": M.colour(0.03, 0.05, 0.12, 1.0),
                  "m_CullingMask": {"m_Bits": M.BATTLE_MASK & ~(1 << ABOUT_LAYER) & ~(1 << TIPS_LAYER)},
                  "near clip plane": 1, "far clip plane": 2000}}, {"class": "GUILayer"}],
              "children": [about_window_camera(half), tips_window_camera(half)]}
    title = label("Settings Title", 0, 160, "SettingsTitle", size=22)
    # The heading keeps its place on the sample's 16:9 view (the first of
    # the layout's aspects) and on any other the layout lists.
    title["components"].append({"script": "tovanix.AspectLayout", "fields": {
        "slot1": {"position": M.vec(0, 160, -1), "applyPosition": True}}})
    rule = M.gui_quad("Title Rule", 0, 140, 160, 3, "Settings Rule", layer=M.MENU_LAYER, extra=[
        {"script": "tovanix.AlphaBlinker", "fields": {"fadeInTime": 0.6, "holdTime": 0.8, "fadeOutTime": 0.6}}])
    # A spinning mark on each side of the heading (ConstantSpin, a few
    # degrees a frame about the view's axis), the quad turning with it.
    marks = [{"gameObject": "Heading Mark %d" % i, "fields": {"m_Layer": M.MENU_LAYER},
              "transform": {"m_LocalPosition": M.vec(x, 160, 0)},
              "components": [{"script": "tovanix.ConstantSpin", "fields": {"step": M.vec(0, 0, 2.5 * sign)}}],
              "children": [M.gui_quad("Heading Mark %d Quad" % i, 0, 0, 14, 14, "Settings Knob", layer=M.MENU_LAYER)]}
             for i, (x, sign) in enumerate(((-105, 1), (105, -1)))]
    language = button("Language Button", -215, 60, "SettingsLanguageName", w=140, extra=[
        {"script": "tovanix.LanguageButton", "fields": {"hitCollider": "Language Button/BoxCollider",
                                                        "sound": "Language Button/AudioSource"}}])
    badge = M.gui_quad("Language Badge", -215, 12, 48, 32, "Settings Badge", layer=M.MENU_LAYER,
                       extra=[{"script": "tovanix.LocalisedTexture", "fields": {"key": "LanguageBadge"}}])
    # The hint under the sliders, its text fitted to its box in either
    # language (LoadingTexts); devices too old for drags hide it.
    hint = M.gui_text("Drag Hint", -10, -92, "", size=11, layer=M.MENU_LAYER)
    hint["components"] += [{"script": "tovanix.LoadingTexts", "fields": {
        "text": "Drag Hint/TextMesh", "key": "SettingsDragHint", "maxCharacterSize": 10.0, "box": M.vec(200, 14, 0),
        "textRenderer": "Drag Hint/MeshRenderer"}}, {"script": "tovanix.LegacyDeviceHider"}, accent_text()]
    objs = M.persistent_services() + [
        camera,
        {"gameObject": "Screens", "components": [{"script": "tovanix.ScreenStack", "fields": {
            "guiCamera": "GUICamera/Camera", "layer": M.MENU_LAYER,
            "screens": ["About/tovanix.CreditsRollScreen", "Download/tovanix.DownloadScreen",
                        "ConfirmDialog/tovanix.PersistentConfirmDialog", "ShelfScreenA/tovanix.SuperGUI",
                        "Settings Tip/tovanix.TapPopup", "Tips/tovanix.CreditsRollScreen"]}}, M.legacy_animation(["SettingsTipShow"], play=True)]},
        {"gameObject": "Touch", "components": [{"script": "tovanix.TouchController", "fields": {
            "screenStack": "Screens/tovanix.ScreenStack"}}]},
        # The intro's clip reveals the scene under the loading cover with
        # its first event (MenuIntroEvents, as the menus' intros do).
        M.legacy_clip("SettingsIntro", None, [(0.1, "BeginReveal")]),
        {"gameObject": "Settings Intro", "components": [
            M.legacy_animation(["SettingsIntro"], play=True),
            {"script": "tovanix.MenuIntroEvents", "fields": {"startSound": "Settings Intro/AudioSource"}},
            # The sound helper's coroutines (each waits a frame and ends).
            {"script": "tovanix.ExtSound"},
            {"class": "AudioSource", "fields": {"m_audioClip": M.ref("WaveArrival"), "m_PlayOnAwake": False}}]},
        # The screen stays awake and turns with the device while the
        # settings are open.
        {"gameObject": "Orientation", "components": [{"script": "tovanix.DeviceOrientationFollower"}]},
        title, rule] + marks + [
        label("Language Caption", -215, 110, "SettingsLanguage", size=13),
        language, badge,
        slider_plane("Master Slider", MASTER_X, TRACK_Y, SLIDER_W, TRACK_H),
        # The buttons' slider is a box the GUI camera's ray picks.
        {"gameObject": "Button Slider", "fields": {"m_Layer": M.MENU_LAYER},
         "transform": {"m_LocalPosition": M.vec(BUTTON_X, TRACK_Y, 0)},
         "components": [M.box(SLIDER_W, TRACK_H), {"script": "tovanix.GUICtrlScreenSlider"}]},
        hint, about_roll(), download_panel(), tips_pager(), tips_pointer(), reset_dialog()] + settings_tip() + [
        button("Back Button", -215, -150, "SettingsBack", w=120),
        # The content check, which offers the download of missing packs.
        button("Content Button", CONTENT_BUTTON[0], CONTENT_BUTTON[1], "SettingsContent", w=120, h=30, extra=[
            {"script": "tovanix.SceneButton", "fields": {
                "scene": "ContentCheck", "hitCollider": "Content Button/BoxCollider"}}]),
    ]
    objs += volume_column("Master", MASTER_X, "SettingsVolume", MASTER_VOLUME_KEY,
                          {"slider": "Master Slider/tovanix.SliderControl"})
    objs += volume_column("Buttons", BUTTON_X, "SettingsButtons", BUTTON_VOLUME_KEY,
                          {"screenSlider": "Button Slider/tovanix.GUICtrlScreenSlider"},
                          source="Language Button/AudioSource")
    back = [o for o in objs if o.get("gameObject") == "Back Button"][0]
    back["components"] += [{"script": "tovanix.SceneButton", "fields": {
        "scene": "MainMenu", "hitCollider": "Back Button/BoxCollider"}},
        # In the lower left corner whatever the window's size.
        {"script": "tovanix.ScreenEdgeAnchor", "fields": {
            "view": "GUICamera/Camera", "vertical": 2, "horizontal": 1, "marginX": 40.0, "marginY": 24.0}}]
    objs += trophy_shelf(20000 + M.GAME_TAGS.index(SHELF_ICON_TAG))
    objs += settings_materials() + shelf_materials() + M.gui_materials() + [M.loading_cover(), M.localizer()]
    return {"objects": objs}


def title_objects():
    """The title's helpers: the saved master volume put back for the run,
    and the save tools (InitSaveGame; its start-up pull of the progress
    store stays off, as the main menu pulls it)."""
    return [{"gameObject": "Saved Volume", "components": [{"script": "tovanix.VolumeSetting", "fields": {
        "preferenceKey": MASTER_VOLUME_KEY}}]},
        {"gameObject": "Save Tools", "components": [{"script": "tovanix.InitSaveGame", "fields": {
            "callProgressStore": False}}]}]


# The trophy shelf in the settings (IconShelfScreen): one icon per trophy,
# each with a line that says what earned it. The first three are open from
# the start; the last stays under its lock (a grey cover, the icon's own
# renderer) until the progress marks it seen ("ShelfSeen_" and the icon's
# name, 1). The icons sit on their own layer, which the shelf's ray picks,
# and carry the shelf's icon tag.
SHELF_ICON_TAG = "ShelfIcon"
SHELF_ICON_LAYER = 16
SHELF_X, SHELF_Y, SHELF_Z = -5.0, -20.0, -40.0
SHELF_TOGGLE = (20.0, -150.0)
SHELF_ICON_SPACING = 60.0


def trophy_file(name):
    return "screens_trophy_%s.png" % name.lower()


def draw_shelf_icons(folder):
    """Each trophy's picture on a round medal with a dark rim: a tower, a
    monster's face, a gem and a crown, shaded from the top."""
    size = 40
    centre = (size - 1) / 2.0

    def tower(x, y):
        return (14 <= x <= 25 and 14 <= y <= 29) or (11 <= x <= 28 and 9 <= y <= 14 and (x - 11) % 6 < 4)

    def monster(x, y):
        eye = min((x - 15) ** 2, (x - 24) ** 2) + (y - 16) ** 2 <= 5
        face = (x - centre) ** 2 + (y - 21) ** 2 <= 110
        return face and not eye and not (14 <= x <= 25 and y == 26)

    def gem(x, y):
        return abs(x - centre) * 1.1 + abs(y - 19) * (1.6 if y > 19 else 0.7) <= 11

    def crown(x, y):
        band = 11 <= x <= 28 and 22 <= y <= 28
        spikes = 11 <= x <= 28 and 12 <= y < 22 and (y - 12) >= abs(((x - 11) % 6) - 3) * 3
        return band or spikes
    shapes = {"Builder": (tower, (120, 170, 230)), "Hunter": (monster, (120, 210, 110)),
              "Collector": (gem, (90, 220, 230)), "Champion": (crown, (240, 200, 60))}
    for name, _, _ in TROPHIES:
        inside, tone = shapes[name]
        rows = []
        for y in range(size):
            row = []
            for x in range(size):
                r = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
                shade = 1.15 - 0.5 * y / size
                if r > centre + 0.5:
                    row.append((0, 0, 0, 0))
                elif r > centre - 2.5:
                    row.append((30, 30, 45, 255))
                elif inside(x, y):
                    row.append(tuple(min(255, int(c * shade)) for c in tone) + (255,))
                else:
                    row.append((int(60 * shade), int(64 * shade), int(90 * shade), 255))
            rows.append(row)
        M.write_png(os.path.join(folder, trophy_file(name)), size, size, rows)


def shelf_materials():
    ref = M.ref
    return [M.material("Shelf Lock", ref("Unlit Colour"), None, M.colour(0.35, 0.35, 0.4, 1.0))] + [
        M.material("Shelf Trophy " + name, ref("Transparent Textured"), ref("Screens Trophy " + name))
        for name, _, _ in TROPHIES]


def trophy_shelf(tag):
    """The trophy shelf and its toggle: a tap on Trophies slides the shelf
    up over the sliders (its transition) and plays its clip, whose end
    hands the touches back to the screens; a tap on an open trophy rings it
    with the marker and pops its line in under the icons (the line of the
    trophy tapped before shrinks away and goes back to its home), a locked
    one does nothing; Trophies again, or Escape, slides the shelf away."""
    icons, lines = [], []
    for i, (name, _, _) in enumerate(TROPHIES):
        x = (i - (len(TROPHIES) - 1) / 2.0) * SHELF_ICON_SPACING
        icon = M.gui_quad("Icon%d" % i, x, 12, 48, 48, "Shelf Lock", tag=tag, layer=SHELF_ICON_LAYER, z=-0.5,
                          extra=[M.box(52, 52)],
                          children=[M.gui_quad("Icon%d Picture" % i, 0, 0, 48, 48, "Shelf Trophy " + name,
                                               layer=M.MENU_LAYER, z=0.5),
                                    label("Icon%d Name" % i, 0, -34, "TrophyName" + name, size=10)])
        icons.append(icon)
        line = label("Trophy Line %d" % i, 0, -62, "Trophy" + name, size=12, z=-0.5)
        line["components"].append({"script": "tovanix.CurveScaleTween", "fields": {
            "duration": 0.2, "startHidden": True, "curve": M.ease_curve()}})
        lines.append(line)
    entries = [{"panel": "Trophy Line %d/tovanix.CurveScaleTween" % i, "icon": "Icon%d" % i, "unlocked": opened}
               for i, (_, _, opened) in enumerate(TROPHIES)]
    marker = {"gameObject": "Shelf Marker", "fields": {"m_Layer": M.MENU_LAYER, "m_IsActive": False},
              "children": [M.gui_quad("Shelf Marker Ring", 0, 0, 58, 58, "Settings Knob", layer=M.MENU_LAYER,
                                      z=1.0)]}
    shelf = {"gameObject": "Trophy Shelf", "fields": {"m_Layer": M.MENU_LAYER},
             "transform": {"m_LocalPosition": M.vec(SHELF_X, SHELF_Y - 400, SHELF_Z)},
             "components": [
                 {"script": "tovanix.CurvePositionTween", "fields": {
                     "duration": 0.3, "startHidden": True, "from": M.vec(SHELF_X, SHELF_Y - 400, SHELF_Z),
                     "to": M.vec(SHELF_X, SHELF_Y, SHELF_Z), "curve": M.ease_curve()}},
                 M.legacy_animation(["ShelfToggle"]),
                 {"script": "tovanix.IconShelfScreen", "fields": {
                     "transition": "Trophy Shelf/tovanix.CurvePositionTween",
                     "toggleCollider": "Trophies Button/BoxCollider", "marker": "Shelf Marker",
                     "holder": "Shelf Icons", "panelHome": "Shelf Lines", "animation": "Trophy Shelf/Animation",
                     "entries": entries}}],
             "children": [M.gui_quad("Shelf Card", 0, 0, 250, 160, "Settings Card", layer=M.MENU_LAYER, z=2),
                          label("Shelf Heading", 0, 58, "ShelfTitle", size=14),
                          {"gameObject": "Shelf Icons", "children": icons},
                          {"gameObject": "Shelf Lines", "children": lines}, marker]}
    # The clip's end hands the touches back and shows the screen named
    # for it: a bare one, so that nothing else moves.
    toggle_clip = M.legacy_clip("ShelfToggle", None, [(0.35, "ShowScreenA")])
    screen_a = {"gameObject": "ShelfScreenA", "components": [{"script": "tovanix.SuperGUI"}]}
    return [toggle_clip, shelf, screen_a,
            button("Trophies Button", SHELF_TOGGLE[0], SHELF_TOGGLE[1], "ShelfButton", w=120, h=30)]


CHECK_BACK_LAYER = 18


def content_check_scene():
    """"ContentCheck": the check that the extra stages' pack is present
    (ContentDownloadScreen). When the pack is already kept it goes on to the
    main menu at once; otherwise its window offers the download, follows it
    and, with no content server reachable, says so; a tap then goes on.
    Its Back button (ModeSceneButton, also the back key) leaves it."""
    half = M.VIEW_H / 2
    camera = {"gameObject": "GUICamera", "fields": {"m_Tag": 5},
              "transform": {"m_LocalPosition": M.vec(0, 0, M.MENU_CAMERA_Z)},
              "components": [{"class": "Camera", "fields": {
                  "orthographic": True, "orthographic size": half, "m_Depth": 0, "m_ClearFlags": 2,
                  "m_BackGroundColor": M.colour(0.03, 0.05, 0.12, 1.0),
                  "m_CullingMask": {"m_Bits": M.BATTLE_MASK & ~(1 << CHECK_BACK_LAYER)},
                  "near clip plane": 1, "far clip plane": 2000}}, {"class": "GUILayer"}],
              # Back on a camera of its own, drawn after the GUI camera's
              # full-screen backdrop.
              "children": [{"gameObject": "Check Back Camera", "components": [{"class": "Camera", "fields": {
                  "orthographic": True, "orthographic size": half, "m_Depth": 1, "m_ClearFlags": 3,
                  "m_CullingMask": {"m_Bits": 1 << CHECK_BACK_LAYER}, "near clip plane": 1,
                  "far clip plane": 2000}}]}]}

    def backdrop(name):
        return {"gameObject": name, "fields": {"m_Layer": M.MENU_LAYER},
                "transform": {"m_LocalPosition": M.vec(0, 0, 0), "m_LocalScale": M.vec(0, 0, 1)},
                "components": [{"class": "GUITexture", "fields": {
                    "m_Texture": M.ref("Title Picture"), "m_Color": M.colour(0.5, 0.5, 0.5, 0.5)}}]}
    # Back sits in the strip under the window, which covers the rest.
    click = {"class": "AudioSource", "fields": {"m_audioClip": M.ref("MenuClick"), "m_PlayOnAwake": False}}
    back = M.gui_quad("Check Back", 0, -half + 9, 110, 16, "Settings Button", layer=CHECK_BACK_LAYER, extra=[
        M.box(110, 16), click, {"script": "tovanix.ModeSceneButton", "fields": {"hitCollider": "Check Back/BoxCollider"}}],
        children=[label("Check Back Label", 0, 0, "SettingsBack", size=11, layer=CHECK_BACK_LAYER)])
    check = {"gameObject": "Content Check", "components": [{"script": "tovanix.ContentDownloadScreen", "fields": {
        "backgroundA": "Backdrop A/GUITexture", "backgroundB": "Backdrop B/GUITexture",
        "entries": [{"kind": 1, "bundleKey": "Extra1", "url": PACK_ADDRESS}]}}]}
    objs = M.persistent_services() + [camera, backdrop("Backdrop A"), backdrop("Backdrop B"), check, back]
    objs += settings_materials() + M.gui_materials() + [M.loading_cover(), M.localizer()]
    return {"objects": objs}
