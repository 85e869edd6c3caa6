#!/usr/bin/env python3
"""Plays the sample's main menu ("MainMenu") headless with the game's program
on the fake clock with a fixed seed, from no preferences, and checks what the
frames show and what the run stored.

The sample is built from a copy of its sources in which "MainMenu" is the
build's first scene (as the level-select run does for its scene). A first
run, headless with screenshots:

  tick 30     the intro fader's layers cover the screen with the title's
              picture, so the title fades into the menu (drawn by the
              cover camera, which is off in the scene's data until a
              camera switch turns it on at the start)
  tick 300    the fader has cleared and the menu shows its buttons
  tick 400    a tap on Credits: the camera glides to the credits, whose
              card fades in on the way (the backdrop's checker still shows
              through it at tick 500, not at 650), and whose Back
              button shows at tick 600 where the menu showed nothing; the
              checker backdrop in the margin beside the card flickers
              between its two phases (ticks 600-680), and the credits roll has moved up through its
              window on the card, its text cut off at the window's edges;
              ticks 600-680 the card's ornaments move: two lamps glow
              through one shared sheet together, a flag walks its sheet, a
              ribbon and a band drift, a dark bar crosses the band on its
              second texture layer, three waves' bars run together on
              theirs (the middle one a quarter of its width behind), a
              ticker steps every half second, a star flickers, and a seal
              shows the picture drawn for it;
              ticks 684-694 a finger drags the roll 60 points up: held at
              tick 696, the roll has followed it
  tick 700    a tap on Back: the camera glides home, the menu shows again
  tick 910    a tap on Help: the camera glides to the help pages, which
              rise into place from below (still well below it at tick
              990); the pointer under the page counter rests at home
              (tick 1145); the checker backdrop beside their card
              flickers (ticks 1145-1190);
              the next-page arrow (1150) swings it out to the lower right
              (1190), the previous-page arrow (1200) round to the lower
              left (1240)

a second, headless, plays with the menu's ornaments:

  ticks 110-230  the emblem beside the menu rests 2 s with its wings folded,
              then beats them (its later pauses are seeded)
  tick 320    the left arrow key tilts the emblem left (tick 335); the right
              arrow at 500 tilts it right (tick 515)
  ticks 318-515  the hints under the dial and the emblem show, and a
              sequence hides their pane 8 s after the menu opened
  ticks 400-415  a finger drags the dial's pointer a quarter turn from up to
              left (tick 413); let go, it eases back (440) to upright (600)
  ticks 250-307  ten taps on the emblem: after the ninth (tick 302) no
              banner shows; the tenth earns an achievement, whose banner
              shows at 318 and has gone by 515
  ticks 318-515  the welcome burst: at 318 its pink sparkles show over a
              glow, more of them than the three placed by hand (a copy of
              each is scattered at random); by 515 they have faded out and
              the glow went with the last of them

a third, headless, opens the level select ("StageSelect") first instead:
its first-run intro opens the first stage, whose marker pops in (ticks
480-540), growing past its size before it settles;

a fourth, with the first run's taps and no graphics:

  tick 1000   a tap on Play: the cover comes down, the loader opens
              "StageSelect", whose first-run intro stores that it was seen

and a last, headless, starts at the title scene instead: its picture fades
in over the black screen, then the loader brings the main menu, and a person
goes round the menus:

  tick 300    Play: the level select; at 1200 a tap on the first stage's
              marker opens the start panel (shown at 1290)
  tick 1300   Escape closes the panel (gone at 1360) and leaves the scene
              alone; Escape at 1400 goes back to the main menu (1700)
  tick 1710   Quit: the quit question slides up over the menu (1745);
              Stay slides it away (1790)
  tick 1700   the menu's best-score line in the lower left says that
              there is no score (nobody is signed in to a social service)
  tick 1800   the menu's Settings button: the settings open in English
              (2000) with their tip over the controls, which the next press
              puts away (gone at 2048); their language button switches them to German (the
              badge's picture follows, 2048); Trophies (2025) slides the
              trophy shelf up (2048), the last trophy under its lock; a
              tap on the first trophy rings it and shows its line (2066),
              one on the third moves the ring there and swaps the line
              (2084), one on the locked trophy changes nothing (2092), and
              Trophies again slides the shelf away (2125), handing the
              touches back: Download (2122) then fetches the extra pack
              from a content server on the loopback address into the
              download cache, and a drag down the volume slider moves its
              knob (2170); a short drag up the tips under the download
              pages them on to the next tip, a longer line (2290); the
              hint under the sliders has the menus' shared accent colour;
              the screen-space arrow pointing at the tips goes with a tap
              on its close button (2240)
  tick 2300   once the about roll has moved far enough, Escape asks
              whether to reset the progress (2330); Reset clears the saved
              progress and goes back to the main menu (2700)
  tick 2710   Escape in the main menu asks whether to quit (2745); Quit
              closes the player

then two short ones, headless, try the settings' content check (see
content_check below): one from the settings with the content server up,
one from the check itself with the server gone.

Usage: main_menu_run.py --builder VELTO_CONTENT --player TOVANIX --data DATA --work WORK
Exit status 0 when every check passes.
"""
import argparse
import http.server
import json
import os
import shutil
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "Classes", "Tests"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "testdata"))
import make_archive_fixtures as archive  # noqa: E402
import stage_select_run  # noqa: E402
from player_readback_check import read_png  # noqa: E402

# Main-view points (667 x 375, y down): the Play and Credits buttons at home,
# the credits' Back button once the camera rests there, and a corner.
PLAY = (300, 157)
CREDITS = (333, 212)
CREDITS_BACK = (533, 317)
CORNER = (20, 20)
# A column of the credits' margin, left of the card, where the backdrop shows.
MARGIN = [(12, y) for y in range(60, 320, 4)]
SHOTS = (30, 300, 500, 600, 615, 630, 650, 665, 680, 682, 696, 900)
# A drag on the credits roll: down on the card, 60 points up over ten
# ticks, held, let go before the tap on Back.
ROLL_DRAG = "684 touch 0 down 333 250\n" + "".join("%d touch 0 move 333 %d\n" % (684 + i, 250 - 6 * i)
                                                   for i in range(1, 11)) + "697 touch 0 up 333 190\n"
CREDITS_SHOTS = (600, 615, 630, 650, 665, 680)
# A patch of the credits card between its ornaments and its roll, and the
# ticks of its fade (under way, done).
CARD_PATCH = [(x, y) for x in range(150, 260, 3) for y in range(170, 210, 3)]
CARD_FADING, CARD_SHOWN = 500, 650
# The Help button, the help pages' arrows, a box around the pointer under
# their page counter, and its centre at home (it swings 24 points out).
HELP, HELP_NEXT, HELP_PREVIOUS = (333, 261), (593, 187), (73, 187)
NUDGE_BOX = [(x, y) for x in range(290, 380) for y in range(45, 180)]
NUDGE_HOME = (333, 69)
NUDGE_SHOTS = (990, 1145, 1190, 1240)
# Once the help pages have risen into place, the margin beside their card
# shows their backdrop (started when they open, still before).
HELP_BACKDROP_SHOTS = (1145, 1155, 1165, 1175, 1190)
HELP_EVENTS = (stage_select_run.tap(910, HELP) + stage_select_run.tap(1150, HELP_NEXT) +
               stage_select_run.tap(1200, HELP_PREVIOUS))
# The ornaments on the credits card (centres), and the ribbon under its
# heading (a row of points).
LAMP_LEFT, LAMP_RIGHT = (83, 67), (583, 67)
FLAG, STAR, SEAL = (83, 147), (583, 147), (583, 282)
TICKER = [(x, y) for x in range(73, 95, 2) for y in range(217, 239, 2)]
BAND = [(x, y) for x in range(573, 595, 2) for y in range(217, 239, 2)]
RIBBON = [(x, 59) for x in range(220, 448, 2)]
# A row through the band's middle, and one through each of the three waves
# (24 points wide, their second layer's texture once across), a point a
# point.
BAND_ROW = [(x, 228) for x in range(570, 597)]
WAVE_WIDTH = 24
WAVES = [[(centre - WAVE_WIDTH / 2 + 0.5 + i, 282) for i in range(WAVE_WIDTH)] for centre in (53.5, 83.5, 113.5)]
# The credits roll's window on the card (x range, y range), and a band of
# the card just above and one just below it: the roll's lines pass there
# only if its text is not cut off at the window's edges.
ROLL_COLUMNS = range(250, 418)
ROLL_ROWS = range(66, 294)
ROLL_EDGE_BANDS = [(x, y) for x in range(250, 418) for y in range(53, 63)] + \
    [(x, y) for x in range(280, 390) for y in range(297, 330)]
# The emblem right of the buttons: a box around it, a point of its body's
# upper right and one of its upper left (in the body while it stands upright
# or tilts toward that side, outside it while it tilts away), and a point on
# its folded left wing.
EMBLEM = [(x, y) for x in range(520, 620, 3) for y in range(110, 230, 3)]
EMBLEM_UPPER_RIGHT = (575, 154)
EMBLEM_UPPER_LEFT = (562, 154)
FOLDED_WING = (548, 181)
WING_TICKS = tuple(range(130, 240, 10))
# The dial left of the buttons (centre 98, 167): its pointer's place when
# upright and when turned a quarter to the left.
DIAL_UP = (98, 152)
DIAL_LEFT = (83, 167)
# The hint under the dial, light text on the background.
DIAL_HINT = [(x, y) for x in range(50, 150) for y in range(208, 226)]
# The welcome burst's glow, between the Play and Credits buttons, and the
# places of the three sparkles placed by hand.
GLOW = (333, 186)
HAND_SPARKLES = [(183, 126), (483, 116), (333, 266)]
# Ten taps on the emblem, six ticks apart; the achievement's banner at the
# top of the menu.
EMBLEM_TAPS = "".join(stage_select_run.tap(250 + 6 * i, (568, 167)) for i in range(10))
BANNER = (230, 37)
ORNAMENT_SHOTS = (110,) + WING_TICKS + (302, 318, 335, 413, 440, 515, 600)
# The level select's first marker once the intro has opened it: a box
# around it, and the ticks before, at the top of and after its pop.
FIRST_MARKER = [(x, y) for x in range(230, 330) for y in range(110, 190)]
MARKER_SHOTS = (480, 498, 504, 510, 540)
# The round from the title: the level select's first marker and its start
# panel's Play button, the menu's Settings button (lower right), and in the
# settings the language button, the badge's upper band, the volume slider's
# track and the reset question's Reset button.
MARKER = (279, 145)
PANEL_PLAY = (563, 277)
SETTINGS = (595, 345)
LANGUAGE = (118, 127)
BADGE = (118, 166)
RESET_YES = (160, 212)
# The settings' extra-content download: the sample's content server
# (none runs for a person: the download then fails at once) and the pack's
# path on it and file in it; its Download button.
SAMPLE_PACK_SERVER = "http://127.0.0.1:47913"
PACK_PATH = "/packs/extra_1.bundle"
PACK_FILE = "CAB-tovanixextra1"
DOWNLOAD = (78, 269)
# The settings' Trophies button and the shelf's four trophies (centres), a
# point of the marker's ring left of each of the first two and of the last,
# and the row of the trophy's line under them.
TROPHIES = (353, 337)
TROPHY = [(238, 195), (298, 195), (358, 195), (418, 195)]
TROPHY_RING = [(x - 27, 195) for x, _ in TROPHY]
TROPHY_LINE = [(x, y) for x in range(205, 450) for y in range(262, 278)]
# The settings' tip: a point of its card's margin and the card's colour;
# the row of the main menu's best-score line.
SETTINGS_TIP = (222, 250)
BEST_SCORE_ROW = [(x, 352) for x in range(45, 170)]
# The row of the settings' drag hint, whose text takes the menus' shared
# accent colour (a colour asset), and that gold.
DRAG_HINT_ROW = [(x, 280) for x in range(220, 440)]


# The settings' Content button; in the content check its window's Download
# button, the row of the line saying the download stopped, and Back under
# the window.
CONTENT = (553, 343)
CHECK_DOWNLOAD = (88, 56)
CHECK_STOPPED_ROW = 64
CHECK_BACK = (292, 367)
# A point of the settings that no control takes (a first press there puts the tip away).
EMPTY = (440, 100)
# The row of the window's first line, right of its start: the offer's
# description reaches there, the first pack's line ("1: waiting") does not.
CHECK_OFFER_ROW = [(x, 35) for x in range(100, 270)]


def text_in(shot, points):
    return sum(1 for point in points if is_text(shot(point)))


def is_accent_text(rgb):
    return rgb[0] >= 200 and rgb[1] >= 160 and rgb[2] <= 140


# The screen-space pointer at the tips: a point of its gold arrow, and its
# close button.
POINTER_ARROW = (240, 306)
POINTER_CLOSE = (266, 290)
# The settings' tips window (its middle row).
TIPS_ROW = [(x, 306) for x in range(40, 200)]


def is_tip(rgb):
    return abs(rgb[0] - 115) <= 30 and abs(rgb[1] - 51) <= 30 and abs(rgb[2] - 140) <= 30


# The menu's Quit button; the quit question's Quit and Stay.
QUIT, ANSWER_QUIT, STAY = (333, 306), (258, 222), (408, 222)
ROUND_SHOTS = (100, 1290, 1360, 1700, 1745, 1790, 2000, 2048, 2066, 2084, 2092, 2125, 2170, 2290, 2330, 2700, 2745)
# The volume knob at full volume and after the drag (4/7 of its travel).
KNOB_FULL, KNOB_DRAGGED = (293, 107), (293, 159)
ROUND_EVENTS = (stage_select_run.tap(300, PLAY) + stage_select_run.tap(1200, MARKER) +
                "1300 key escape down\n1303 key escape up\n1400 key escape down\n1403 key escape up\n" +
                stage_select_run.tap(1710, QUIT) + stage_select_run.tap(1750, STAY) +
                stage_select_run.tap(1800, SETTINGS) + stage_select_run.tap(2020, LANGUAGE) +
                stage_select_run.tap(2025, TROPHIES) + stage_select_run.tap(2048, TROPHY[0]) +
                stage_select_run.tap(2068, TROPHY[2]) + stage_select_run.tap(2086, TROPHY[3]) +
                stage_select_run.tap(2094, TROPHIES) + stage_select_run.tap(2122, DOWNLOAD) +
                # Down the volume slider by 60 of its 140 points.
                "2130 touch 0 down 293 130\n" + "".join("%d touch 0 move 293 %d\n" % (2130 + 3 * i, 130 + 15 * i)
                                                       for i in range(1, 5)) + "2145 touch 0 up 293 190\n" +
                # Up the tips' strip by more than half a tip's spacing.
                "2200 touch 0 down 118 312\n" + "".join("%d touch 0 move 118 %d\n" % (2200 + 3 * i, 312 - 4 * i)
                                                       for i in range(1, 5)) + "2215 touch 0 up 118 296\n" +
                stage_select_run.tap(2240, POINTER_CLOSE) +
                "2300 key escape down\n2303 key escape up\n" + stage_select_run.tap(2350, RESET_YES) +
                "2710 key escape down\n2713 key escape up\n" + stage_select_run.tap(2750, ANSWER_QUIT))
# The round ends there: Quit on the back key's question closes the player.
QUIT_TICK = 2750
ORNAMENT_EVENTS = ("320 key left down\n323 key left up\n500 key right down\n503 key right up\n"
                   # Down on the dial's right edge, then round its top to
                   # its left of the centre, a quarter turn; held, let go.
                   "400 touch 0 down 128 167\n403 touch 0 move 124 152\n406 touch 0 move 113 141\n"
                   "409 touch 0 move 98 137\n412 touch 0 move 98 137\n415 touch 0 up 98 137\n")


def fail(message):
    print("main_menu_run: " + message, file=sys.stderr)
    sys.exit(1)


def is_white(rgb):
    return min(rgb) >= 240


def is_title_grass(rgb):
    # The title picture's grass, which the intro fader holds over the menu.
    return rgb[1] >= 100 and rgb[1] > rgb[0] + 30 and rgb[1] > rgb[2] + 30


def is_button(rgb):
    # The menu's buttons are a light blue over the dark background.
    return rgb[2] >= 180 and rgb[2] > rgb[0] + 40


def is_background(rgb):
    return max(rgb) <= 40


def is_english_badge(rgb):
    # The English badge's upper band: blue.
    return rgb[2] >= 120 and rgb[2] > rgb[0] + 60


def is_german_badge(rgb):
    # The German badge's upper band: near black.
    return max(rgb) <= 45


def is_open_marker(rgb):
    # An open stage's marker: green.
    return rgb[1] > 180 and rgb[0] < 120 and rgb[2] < 120


def is_sparkle(rgb):
    # The welcome burst's sparkles: pink.
    return rgb[0] >= 150 and rgb[2] >= 110 and rgb[1] + 40 < rgb[0]


def is_glow(rgb):
    # The burst's glow over the dark background: a dim violet.
    return rgb[2] > rgb[1] + 25 and rgb[0] > rgb[1] + 10 and max(rgb) < 150


def sparkles(shot):
    """The pink pixels of a shot (every second point), and the centres of
    the separate sparkles they make."""
    lit = {(x, y) for x in range(0, 667, 2) for y in range(0, 375, 2) if is_sparkle(shot((x, y)))}
    seen, centres = set(), []
    for start in lit:
        if start in seen:
            continue
        seen.add(start)
        stack, blob = [start], []
        while stack:
            x, y = stack.pop()
            blob.append((x, y))
            for near in ((x + 2, y), (x - 2, y), (x, y + 2), (x, y - 2)):
                if near in lit and near not in seen:
                    seen.add(near)
                    stack.append(near)
        centres.append((sum(x for x, _ in blob) / len(blob), sum(y for _, y in blob) / len(blob)))
    return len(lit), centres


def is_accent(rgb):
    # The emblem's body and the dial's pointer: yellow.
    return rgb[0] >= 200 and rgb[1] >= 160 and rgb[2] <= 100


def is_text(rgb):
    # The menus' texts: light grey to white on the dark card.
    return min(rgb) >= 150


def is_lock(rgb):
    # The trophy shelf's lock: a flat blue-grey.
    return 80 <= rgb[0] <= 100 and abs(rgb[0] - rgb[1]) <= 4 and 8 <= rgb[2] - rgb[0] <= 18


def is_dark(rgb):
    # The second layer's bar: near black whatever lies under it.
    return max(rgb) < 40


def roll_rows(shot):
    """The rows of the credits' window that show some of the roll's text."""
    return {y for y in ROLL_ROWS if sum(1 for x in ROLL_COLUMNS if is_text(shot((x, y)))) >= 3}


def roll_shift(before, after):
    """The upward shift in points (0-100) that best carries the rows of text
    of one shot of the roll onto the next's, and the share of rows it
    carries."""
    def carried(shift):
        rows = [y for y in before if y - shift in ROLL_ROWS]
        return sum(1 for y in rows if y - shift in after) / max(len(rows), 1)
    return max(((shift, carried(shift)) for shift in range(101)), key=lambda pair: pair[1])


def credits_ornaments(shots):
    lamps = [(shots[tick](LAMP_LEFT), shots[tick](LAMP_RIGHT)) for tick in CREDITS_SHOTS]
    if any(left != right for left, right in lamps) or len(set(lamps)) < 3:
        fail("ticks %s: the credits' lamps show %s, wanted them alike and stepping through their sheet" %
             (CREDITS_SHOTS, lamps))
    flags = {shots[tick](FLAG) for tick in CREDITS_SHOTS}
    if len(flags) < 3:
        fail("ticks %s: the credits' flag shows %s, wanted it walking its sheet" % (CREDITS_SHOTS, flags))

    def look(tick, points):
        return [shots[tick](point) for point in points]
    # The ticker steps every 30 ticks: of the shots 15 ticks apart, some
    # pairs fall within a step and some across one; the band and the ribbon
    # drift on.
    changed = {look(a, TICKER) != look(b, TICKER) for a, b in zip(CREDITS_SHOTS, CREDITS_SHOTS[1:])}
    if changed != {True, False}:
        fail("ticks %s: the credits' ticker did not step on its timer (changes: %s)" % (CREDITS_SHOTS, changed))
    # (Two shots may catch a fine stripe at the same phase: any of them.)
    for name, points in (("band", BAND), ("ribbon", RIBBON)):
        if len({tuple(look(tick, points)) for tick in CREDITS_SHOTS}) < 2:
            fail("ticks %s: the credits' %s did not drift" % (CREDITS_SHOTS, name))
    # The band's second layer is a white strip with one dark quarter that
    # scrolls across the stripes of its first: the bar shows in the band
    # and moves on.
    bars = {tuple(x for x, rgb in zip(range(570, 597), look(tick, BAND_ROW)) if is_dark(rgb)) for tick in CREDITS_SHOTS}
    if () in bars or len(bars) < 3:
        fail("ticks %s: the band's dark bar (its second texture layer) stands at %s, wanted it shown and "
             "crossing the band" % (CREDITS_SHOTS, sorted(bars)))
    # The waves share one scroll of their second layer: the first and the
    # third alike, the middle one a quarter behind (its bar a quarter of its
    # width to the right), and it moves on.
    for tick in CREDITS_SHOTS:
        first, middle, third = ([is_dark(rgb) for rgb in look(tick, wave)] for wave in WAVES)
        behind = max(range(WAVE_WIDTH), key=lambda shift: sum(
            first[i] == middle[(i + shift) % WAVE_WIDTH] for i in range(WAVE_WIDTH)))
        if not any(first) or first != third or not WAVE_WIDTH / 4 - 1 <= behind <= WAVE_WIDTH / 4 + 1:
            fail("tick %d: the waves' bars read %s; wanted the first and third alike and the middle one %d points "
                 "behind (it is %d)" % (tick, " ".join("".join("#" if dark else "." for dark in wave)
                                                       for wave in (first, middle, third)), WAVE_WIDTH / 4, behind))
    if len({tuple(look(tick, WAVES[0])) for tick in CREDITS_SHOTS}) < 3:
        fail("ticks %s: the waves' bars did not move" % (CREDITS_SHOTS,))
    stars = {min(shots[tick](STAR)) >= 150 for tick in CREDITS_SHOTS}
    if stars != {True, False}:
        fail("ticks %s: the credits' star did not flicker (lit: %s)" % (CREDITS_SHOTS, stars))
    seal = shots[600](SEAL)
    if min(seal) >= 200 or max(seal) < 150:
        fail("tick 600: the credits' seal reads %s, still plain white: no picture was drawn for it" % (seal,))


def help_nudge(shots):
    """The help pages' pointer: rising with the pages, then at home under
    the counter, then swung a radius out to the lower right by the next
    page, and round to the lower left by the previous one."""
    def centre(tick):
        lit = [point for point in NUDGE_BOX if is_accent(shots[tick](point))]
        if len(lit) < 20:
            fail("tick %d: %d pixels of the help pages' pointer, wanted it shown" % (tick, len(lit)))
        return (sum(x for x, _ in lit) / len(lit) - NUDGE_HOME[0], sum(y for _, y in lit) / len(lit) - NUDGE_HOME[1])
    rising = centre(NUDGE_SHOTS[0])
    if rising[1] < 30:
        fail("tick %d: the help pages' pointer stands %s from its home, wanted the pages still rising from below" %
             (NUDGE_SHOTS[0], rising))
    wanted = ((0, 0), (17, 17), (-17, 17))
    found = [centre(tick) for tick in NUDGE_SHOTS[1:]]
    if any(abs(a - b) > 3 for got, want in zip(found, wanted) for a, b in zip(got, want)):
        fail("ticks %s: the help pages' pointer stands %s from its home, wanted %s" % (NUDGE_SHOTS[1:], found, wanted))


def built_bundle(args, first_scene, pack_server=None):
    """The sample built with first_scene first, once per scene: the runs
    from the same scene share it (each keeps its home and documents apart),
    as the level select's runs share theirs. pack_server: the address the
    settings' extra-content download is to use instead of the sample's."""
    bundle = os.path.join(args.work, "build_" + first_scene, "bundle")
    if os.path.isdir(bundle):
        return bundle
    data = os.path.join(args.work, "build_" + first_scene, "data")
    stage_select_run.first_scene_copy(args.data, data, first_scene)
    if pack_server:
        for name in os.listdir(data):
            if name.startswith("level") and name.endswith(".json"):
                path = os.path.join(data, name)
                with open(path, encoding="utf-8") as handle:
                    text = handle.read()
                if SAMPLE_PACK_SERVER in text:
                    with open(path, "w", encoding="utf-8") as handle:
                        handle.write(text.replace(SAMPLE_PACK_SERVER, pack_server))
    made = subprocess.run([args.builder, "build", os.path.join(bundle, "Data"), "--data", data],
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("velto-content build failed (%d): %s%s" % (made.returncode, made.stdout, made.stderr))
    return bundle


def play(args, name, first_scene, shot_ticks, taps, frames, pack_server=None):
    """A run of the sample built with first_scene first, from no preferences:
    headless when it takes screenshots, else without graphics (faster);
    returns its home and a reader of each screenshot's pixels at main-view
    points."""
    work = os.path.join(args.work, name)
    bundle = built_bundle(args, first_scene, pack_server)
    home = os.path.join(work, "home")
    documents = os.path.join(work, "Documents")
    os.makedirs(home)
    os.makedirs(documents)
    events_file = os.path.join(work, "events.txt")
    with open(events_file, "w") as handle:
        handle.write("".join("%d screenshot shot%d.png\n" % (tick, tick) for tick in shot_ticks) + taps)
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
                       XDG_CONFIG_HOME=home + "/config", VELTO_LIBRARY_PATH=home + "/library",
                       VELTO_CACHES_PATH=home + "/caches", VELTO_DOCUMENTS_PATH=documents)
    mode = "-headless" if shot_ticks else "-batchmode"
    run = subprocess.run([args.player, mode, "-bundle", bundle, "-fakeclock", "-seed", "7", "-frames",
                          str(frames), "-events", events_file], cwd=bundle, env=environment, capture_output=True,
                         text=True, timeout=600)
    text = run.stdout + run.stderr
    play.output = text
    if run.returncode != 0:
        fail("the %s run ended with status %d:\n%s" % (name, run.returncode, text[-6000:]))
    for unwanted in ("Exception", "could not be instantiated", "couldn't be loaded", "no loading cover",
                     "No screen is registered"):
        if unwanted in text:
            fail("the %s run logged \"%s\":\n%s" % (name, unwanted, text[-6000:]))
    shots = {}
    for tick in shot_ticks:
        path = os.path.join(documents, "shot%d.png" % tick)
        if not os.path.exists(path):
            fail("the %s run's screenshot of tick %d was not written" % (name, tick))
        width, _, rows = read_png(path)
        scale = width / 667.0
        shots[tick] = lambda point, rows=rows, scale=scale: rows[int(point[1] * scale)][int(point[0] * scale)]
    return home, shots


def extra_pack(args):
    """The extra-content pack the settings download: an asset bundle, built
    by velto-content as a serialized file holding the bundle object and put
    in an archive by the archive fixtures' writer."""
    source = os.path.join(args.work, "pack_source")
    os.makedirs(source)
    with open(os.path.join(source, "content.json"), "w", encoding="utf-8") as handle:
        json.dump({"files": [{"name": PACK_FILE, "source": "pack.json"}], "stages": []}, handle)
    with open(os.path.join(source, "pack.json"), "w", encoding="utf-8") as handle:
        json.dump({"objects": [{"class": "AssetBundle", "key": "AssetBundle", "pathID": 1,
                                "fields": {"m_Name": "extra_1"}}]}, handle)
    out = os.path.join(args.work, "pack_built")
    made = subprocess.run([args.builder, "build", out, "--data", source], capture_output=True, text=True,
                          timeout=120)
    if made.returncode != 0:
        fail("velto-content could not build the extra pack (%d): %s%s" % (made.returncode, made.stdout, made.stderr))
    with open(os.path.join(out, PACK_FILE), "rb") as handle:
        stored = handle.read()
    return archive.fs_archive(stored, [(len(stored), archive.NONE)], [(0, len(stored), 4, PACK_FILE.encode())])


class PackServer:
    """A content server on the loopback address that serves the one pack and
    records the paths asked for; it stops with the run."""

    def __init__(self, pack):
        requests = self.requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                body = pack if self.path == PACK_PATH else b""
                self.send_response(200 if body else 404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.address = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def check(shots, checks):
    for tick, point, test, what in checks:
        rgb = shots[tick](point)
        if not test(rgb):
            fail("tick %d at %s: %s, read %s" % (tick, point, what, rgb))


def content_check(args, pack):
    """The settings' content check ("ContentCheck", ContentDownloadScreen with
    a Back button that is also the back key, ModeSceneButton). From the
    settings with the loopback server up, Content opens the check, whose
    window offers the download (shown at 400); Download fetches the pack and
    goes on to the main menu by itself (650). From the check with the
    server gone: Download fails, the window says so (160), and Escape
    leaves for the main menu (450)."""
    server = PackServer(pack)
    try:
        _, shots = play(args, "content", "Credits", (400, 650),
                        stage_select_run.tap(230, EMPTY) + stage_select_run.tap(250, CONTENT) +
                        stage_select_run.tap(420, CHECK_DOWNLOAD), 660,
                        server.address)
    finally:
        server.stop()
    if server.requests != [PACK_PATH]:
        fail("the content check asked the loopback server for %s, wanted %s once" % (server.requests, PACK_PATH))
    if text_in(shots[400], CHECK_OFFER_ROW) < 20:
        fail("tick 400: no download offered after Content in the settings")
    check(shots, [(650, PLAY, is_button, "the menu's Play button once the content check downloaded the pack")])
    # The server is gone now: its address refuses the connection.
    _, shots = play(args, "content_offline", "ContentCheck", (100, 160, 450),
                    stage_select_run.tap(110, CHECK_DOWNLOAD) + "200 key escape down\n203 key escape up\n", 460,
                    server.address)
    if "download of %s%s failed" % (server.address, PACK_PATH) not in play.output:
        fail("the content check's download did not fail with no server:\n%s" % play.output[-3000:])
    offer = [text_in(shots[tick], CHECK_OFFER_ROW) for tick in (100, 160)]
    if offer[0] < 20 or offer[1] > 2:
        fail("ticks 100 and 160: the offer's line covers %s pixels, wanted it shown, then gone after Download" % offer)
    check(shots, [(160, CHECK_BACK, is_button, "the content check's Back button under its window"),
                  (450, PLAY, is_button, "the menu's Play button after Escape in the content check")])
    failed = text_in(shots[160], [(x, CHECK_STOPPED_ROW) for x in range(38, 270)])
    if failed < 20:
        fail("tick 160: the content check's stopped line covers %d pixels of its row, wanted its text" % failed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--builder", required=True)
    parser.add_argument("--player", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    taps = stage_select_run.tap(400, CREDITS) + stage_select_run.tap(700, CREDITS_BACK)
    _, shots = play(args, "menu", "MainMenu", SHOTS + tuple(sorted(set(NUDGE_SHOTS + HELP_BACKDROP_SHOTS))), taps + ROLL_DRAG + HELP_EVENTS,
                    NUDGE_SHOTS[-1] + 5)

    checks = [
        (30, PLAY, is_title_grass, "the intro fader's title picture over the Play button"),
        (30, CORNER, is_title_grass, "the intro fader's title picture in the corner"),
        (300, PLAY, is_button, "the Play button once the fader has cleared"),
        (300, CORNER, is_background, "the menu's background in the corner"),
        (300, CREDITS_BACK, is_background, "nothing where the credits' Back button shows later"),
        (600, CREDITS_BACK, is_button, "the credits' Back button after the glide"),
        (600, PLAY, lambda rgb: not is_button(rgb), "no Play button while the credits show"),
        (900, PLAY, is_button, "the Play button after the glide home"),
    ]
    check(shots, checks)
    # The backdrop is a two-tone checker that the open credits flicker by
    # half a tile: both tones show in the margin, and over the card's shots
    # it shows both of its phases (the tones swapped, and back).
    before = [shots[600](point) for point in MARGIN]
    if len(set(before)) < 2:
        fail("tick 600: the credits' margin shows one colour %s, not the backdrop's checker" % (before[0],))
    phases = {tuple(shots[tick](point) for point in MARGIN) for tick in CREDITS_SHOTS}
    if len(phases) < 2:
        fail("ticks %s: the credits' backdrop did not flicker" % (CREDITS_SHOTS,))
    # The help pages' backdrop sat still until they opened; open, it flickers.
    phases = {tuple(shots[tick](point) for point in MARGIN) for tick in HELP_BACKDROP_SHOTS}
    if len(phases) < 2:
        fail("ticks %s: the help pages' backdrop did not flicker" % (HELP_BACKDROP_SHOTS,))
    # The roll scrolls up at 24 points a second once the camera has come:
    # 50 ticks carry its lines up by 20 points, and nothing of it shows on
    # the card outside its window.
    rows = [roll_rows(shots[tick]) for tick in (600, 650)]
    shift, share = roll_shift(*rows)
    if len(rows[0]) < 20 or not 14 <= shift <= 26 or share < 0.8:
        fail("ticks 600 and 650: the credits roll's %d rows of text moved up %d points (%.0f%% of them), "
             "wanted about 20" % (len(rows[0]), shift, 100 * share))
    # The finger's 60 points carry the roll with it (the automatic scroll
    # halts while it is held).
    shift, share = roll_shift(roll_rows(shots[682]), roll_rows(shots[696]))
    if not 50 <= shift <= 70 or share < 0.8:
        fail("ticks 682 and 696: a 60-point drag moved the credits roll's text up %d points (%.0f%% of its rows)" %
             (shift, 100 * share))
    for tick in (600, 650):
        spilled = sum(1 for point in ROLL_EDGE_BANDS if is_text(shots[tick](point)))
        if spilled:
            fail("tick %d: %d pixels of text on the card outside the credits roll's window" % (tick, spilled))

    credits_ornaments(shots)
    # While the card fades in, the backdrop's two-tone checker shows through
    # it; once shown the card is even.
    spread = [max(sum(shots[tick](point)) for point in CARD_PATCH) - min(sum(shots[tick](point))
                                                                         for point in CARD_PATCH)
              for tick in (CARD_FADING, CARD_SHOWN)]
    if spread[0] < 15 or spread[0] < 3 * spread[1]:
        fail("ticks %d and %d: the credits card's patch varies by %s, wanted the backdrop showing through the "
             "fading card, then an even card" % (CARD_FADING, CARD_SHOWN, spread))
    help_nudge(shots)

    # The ornaments: the emblem's wings beat at seeded pauses (several looks
    # while they beat, folded at rest), the arrow keys tilt it, and the dial
    # follows a dragging finger and eases back once let go.
    _, shots = play(args, "ornaments", "MainMenu", ORNAMENT_SHOTS, ORNAMENT_EVENTS + EMBLEM_TAPS,
                    ORNAMENT_SHOTS[-1] + 5)
    check(shots, [(302, BANNER, lambda rgb: not is_accent(rgb), "no achievement banner after nine taps on the emblem"),
                  (318, BANNER, is_accent, "the achievement's banner after the tenth tap on the emblem"),
                  (515, BANNER, lambda rgb: not is_accent(rgb), "the banner gone after its two seconds")])
    looks = {tuple(shots[tick](point) for point in EMBLEM) for tick in WING_TICKS}
    if len(looks) < 3:
        fail("ticks %d-%d: the emblem shows %d looks, its wings did not beat" % (WING_TICKS[0], WING_TICKS[-1],
                                                                                len(looks)))
    (shown, centres), (left, _) = sparkles(shots[318]), sparkles(shots[515])
    scattered = [c for c in centres if all(abs(c[0] - x) + abs(c[1] - y) > 20 for x, y in HAND_SPARKLES)]
    if shown < 100 or not scattered or left > 0:
        fail("ticks 318 and 515: the welcome burst shows %d pink pixels in sparkles at %s, then %d; wanted some "
             "away from the three placed by hand %s, and all faded out by 515" % (shown, centres, left, HAND_SPARKLES))
    if not is_glow(shots[318](GLOW)) or is_glow(shots[515](GLOW)):
        fail("ticks 318 and 515: the burst's glow reads %s, then %s; wanted it shown, then gone with the last "
             "sparkle" % (shots[318](GLOW), shots[515](GLOW)))
    hint = [sum(1 for point in DIAL_HINT if min(shots[tick](point)) >= 160) for tick in (318, 515)]
    if hint[0] < 20 or hint[1] > 0:
        fail("ticks 318 and 515: %s light pixels of the dial's hint, wanted it shown, then hidden" % hint)
    check(shots, [
        # The fader's last layer is still fading off the white wing here.
        (110, FOLDED_WING, lambda rgb: min(rgb) >= 160, "the emblem's folded wing in its first rest"),
        (318, EMBLEM_UPPER_RIGHT, is_accent, "the emblem upright before the keys"),
        (335, EMBLEM_UPPER_RIGHT, lambda rgb: not is_accent(rgb), "the emblem tilted left by the left arrow"),
        (335, EMBLEM_UPPER_LEFT, is_accent, "the emblem's upper left while it tilts left"),
        (515, EMBLEM_UPPER_LEFT, lambda rgb: not is_accent(rgb), "the emblem tilted right by the right arrow"),
        (318, DIAL_UP, is_accent, "the dial's pointer upright before the drag"),
        (413, DIAL_LEFT, is_accent, "the dial's pointer turned left by the drag"),
        (413, DIAL_UP, lambda rgb: not is_accent(rgb), "the dial's pointer away from upright while dragged"),
        (440, DIAL_LEFT, lambda rgb: not is_accent(rgb), "the dial easing back after the finger lifted"),
        (600, DIAL_UP, is_accent, "the dial's pointer upright again"),
    ])

    # The first marker's entrance pops: nothing before it, then larger than
    # the marker at rest (a plain grow never is), then settled at rest.
    _, shots = play(args, "globe", "StageSelect", MARKER_SHOTS, "", MARKER_SHOTS[-1] + 5)
    area = {tick: sum(1 for point in FIRST_MARKER if is_open_marker(shots[tick](point))) for tick in MARKER_SHOTS}
    rest, peak = area[MARKER_SHOTS[-1]], max(area[tick] for tick in MARKER_SHOTS[1:-1])
    if area[MARKER_SHOTS[0]] > rest / 10 or rest < 200 or peak < 1.3 * rest:
        fail("ticks %s: the first marker's areas %s do not show it popping in" % (MARKER_SHOTS, area))

    # The same taps then Play, without graphics: the camera moves by frames,
    # so its glides take the same ticks. The loader's scenes load on a
    # thread, so the ticks the level select takes to come vary with the
    # machine's load: the run leaves room.
    home, _ = play(args, "play", "MainMenu", (), taps + stage_select_run.tap(1000, PLAY), 3600)
    prefs = os.path.join(home, "library", "Preferences", "preferences.json")
    if not os.path.exists(prefs):
        fail("the run stored no preferences")
    for key, wanted in (("MenuStage", "1"), ("PendingScene", "StageSelect"), ("StageIntroSeen", "1")):
        got = stage_select_run.read_preference(prefs, key)
        if got != wanted:
            fail("after the run %s is %r, wanted %r" % (key, got, wanted))

    # From the title round the menus. The loader's threaded loads make each
    # scene's arrival vary by machine load, so every check leaves room.
    pack = extra_pack(args)
    server = PackServer(pack)
    try:
        home, shots = play(args, "title", "Title", ROUND_SHOTS, ROUND_EVENTS, QUIT_TICK + 200, server.address)
    finally:
        server.stop()
    if server.requests != [PACK_PATH]:
        fail("the settings' download asked the loopback server for %s, wanted %s once" % (server.requests, PACK_PATH))
    # The pack loaded as a bundle, and the engine's download cache keeps it.
    cache = os.path.join(home, "library", "VeltoCache")
    kept = [os.path.join(folder, name) for folder, _, names in os.walk(cache) for name in names]

    def holds_bundle(path):
        # The cache keeps the bundle as an archive of its own (recompressed).
        with open(path, "rb") as handle:
            return handle.read(8) == archive.SIGNATURE_FS + b"\0"
    if not any(holds_bundle(path) for path in kept):
        fail("the download cache holds %s, not the downloaded pack" % kept)
    check(shots, [(100, CORNER, lambda rgb: max(rgb) >= 60, "the title picture fading in over the black screen"),
                  (1290, PANEL_PLAY, is_button, "the start panel's Play button after a tap on the first marker"),
                  (1360, PANEL_PLAY, lambda rgb: not is_button(rgb), "the start panel closed by Escape"),
                  (1700, PLAY, is_button, "the menu's Play button after Escape in the level select"),
                  (1745, PLAY, lambda rgb: not is_button(rgb), "the quit question slid up over the menu"),
                  (1790, PLAY, is_button, "the menu's Play button after Stay slid the question away"),
                  (2000, BADGE, is_english_badge, "the English badge in the settings"),
                  (2000, RESET_YES, is_background, "no reset question before Escape"),
                  (2000, SETTINGS_TIP, is_tip, "the settings' tip as they open"),
                  (2048, SETTINGS_TIP, lambda rgb: not is_tip(rgb), "the settings' tip put away by a press"),
                  (2048, BADGE, is_german_badge, "the German badge after the language button"),
                  (2048, KNOB_FULL, is_accent, "the volume knob at full volume before the drag"),
                  (2048, TROPHY[0], lambda rgb: not is_lock(rgb) and not is_background(rgb),
                   "the first trophy's picture on the open shelf"),
                  (2048, TROPHY[3], is_lock, "the last trophy under its lock"),
                  (2048, TROPHY_RING[0], lambda rgb: not is_accent(rgb), "no ring before a trophy is tapped"),
                  (2066, TROPHY_RING[0], is_accent, "the ring round the first trophy after a tap on it"),
                  (2084, TROPHY_RING[0], lambda rgb: not is_accent(rgb), "the ring gone from the first trophy"),
                  (2084, TROPHY_RING[2], is_accent, "the ring round the third trophy after a tap on it"),
                  (2092, TROPHY_RING[2], is_accent, "the ring kept on the third trophy after a tap on the locked one"),
                  (2092, TROPHY_RING[3], lambda rgb: not is_accent(rgb), "no ring round the locked trophy"),
                  (2092, TROPHY[3], is_lock, "the locked trophy still locked after a tap on it"),
                  (2125, TROPHY[0], is_background, "the shelf slid away by Trophies"),
                  (2170, KNOB_FULL, lambda rgb: not is_accent(rgb), "the volume knob gone down from full"),
                  (2170, KNOB_DRAGGED, is_accent, "the volume knob where the drag left it"),
                  (2170, POINTER_ARROW, is_accent_text, "the pointer's arrow beside the tips"),
                  (2290, POINTER_ARROW, lambda rgb: not is_accent_text(rgb), "the pointer hidden by its close button"),
                  (2330, RESET_YES, is_button, "the reset question's Reset button after Escape"),
                  (2700, PLAY, is_button, "the menu's Play button after the reset"),
                  (2745, PLAY, lambda rgb: not is_button(rgb), "the quit question over the menu after Escape")])
    # Each open trophy shows its own line (in German by now): the third's is
    # wider than the first's, and the locked trophy's tap left the third's.
    spans = []
    for tick in (2066, 2084, 2092):
        xs = [x for x, y in TROPHY_LINE if is_text(shots[tick]((x, y)))]
        spans.append(max(xs) - min(xs) if xs else 0)
    if not spans[1] > spans[0] + 20 or spans[0] < 40 or abs(spans[2] - spans[1]) > 2:
        fail("ticks 2066, 2084 and 2092: the trophy line spans %s points, wanted the first trophy's line, then "
             "the wider third's, kept after the tap on the locked one" % spans)
    if "Tips Pointer / FirstButton pressed" not in play.output:
        fail("the tap on the pointer's close button did not answer its dialog:\n%s" % play.output[-3000:])
    if "MainMenuScreen: quitting" not in play.output:
        fail("Quit on the question Escape asked did not quit the player:\n%s" % play.output[-3000:])
    # The best-score line ("Best: no score yet") fills a good part of its row.
    best = sum(1 for point in BEST_SCORE_ROW if is_text(shots[1700](point)))
    if best < 15:
        fail("tick 1700: the best-score line covers %d pixels of its row, wanted its text" % best)
    gold = sum(1 for point in DRAG_HINT_ROW if is_accent_text(shots[2170](point)))
    if gold < 10:
        fail("tick 2170: the drag hint's row has %d pixels of the accent colour, wanted its text tinted" % gold)
    # The tips' window shows the second tip after the drag: a longer line.
    tips = []
    for tick in (2170, 2290):
        xs = [x for x, y in TIPS_ROW if is_text(shots[tick]((x, y)))]
        tips.append(max(xs) - min(xs) if xs else 0)
    if not tips[1] > tips[0] + 15 or tips[0] < 30:
        fail("ticks 2170 and 2290: the tip in the tips' window spans %s points, wanted the first tip, then the "
             "longer second after the drag" % tips)
    # The German heading is wider than the English one.
    heading = [sum(1 for x in range(150, 520) if is_text(shots[tick]((x, 30)))) for tick in (2000, 2048)]
    if not heading[1] > heading[0] > 0:
        fail("ticks 2000 and 2048: the settings heading's text covers %s pixels of its row, wanted it wider in "
             "German than in English" % heading)
    prefs = os.path.join(home, "library", "Preferences", "preferences.json")
    # The reset deleted the saved progress (the level select's intro mark
    # and the saved volume among it) and left for the main menu.
    for key, wanted in (("PendingScene", "MainMenu"), ("StageIntroSeen", None)):
        got = stage_select_run.read_preference(prefs, key)
        if got != wanted:
            fail("after the reset %s is %r, wanted %r" % (key, got, wanted))
    with open(prefs, encoding="utf-8") as handle:
        if "MasterVolume" in json.load(handle):
            fail("after the reset the saved volume is still stored")
    content_check(args, pack)
    print("main_menu_run: the fader cleared, the credits glide there and back and their roll scrolls in its window, the emblem beat its wings and "
          "tilted to the keys, the welcome burst sparkled and went, ten taps on the emblem earned an achievement, the dial turned and eased back, the hints' pane hid, the globe's first marker popped in, Play opened the level select, and the title handed "
          "over to the menu")
    shutil.rmtree(args.work, ignore_errors=True)


if __name__ == "__main__":
    main()
