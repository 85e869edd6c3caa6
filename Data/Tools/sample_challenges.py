"""The timed challenge stages: three short stages on the level select, each running one of the timed challenges (sample_tutorial's
challenge_objects) over a small field.

A challenge's stage shows its introduction, waits for a tap on the hint
box, then counts 30 seconds on the HUD's timer while power-up pickups fall
onto the field, shows the result and closes the stage. Each stage gets its
own challenge: every challenge reacts to the battle's start and to every tap
on the hint box, so two on one stage would talk over each other.

The stage keys are the level catalogue's spare entries without a
prerequisite; on the globe, winning the training stage opens them. The power-ups' manager lives in
the battle GUI scene every stage loads, and the pickups are shared prefabs
(sample_battle).
"""
import sys

import sample_battle
import sample_tutorial


def _ms():
    # make_sample's helpers: the script itself when it runs as the main
    # program, else the imported module.
    return sys.modules.get("make_sample") or sys.modules["__main__"]


KILL_STAGE, COIN_STAGE, ABILITY_STAGE = "Stage_75", "Stage_76", "Stage_77"

# stage key -> (challenge kind, pickup kind it throws in, marker direction
# on the level-select globe, ground colours).
CHALLENGES = {
    KILL_STAGE: ("Kill", 4, (0.85, 0.05, -0.52), ([120, 70, 60, 255], [145, 90, 75, 255])),
    COIN_STAGE: ("Coin", 2, (0.72, -0.45, -0.53), ([150, 140, 60, 255], [175, 165, 80, 255])),
    ABILITY_STAGE: ("Ability", 6, (-0.1, 0.7, -0.7), ([90, 80, 130, 255], [110, 100, 155, 255])),
}

# Their markers: the training's win opens them without a reward of their own.
NUMBERS = [int(key[len("Stage_"):]) for key in CHALLENGES]

# The coin challenge's result is a coin count, not a score: its stage is
# judged without one. The kill and ability challenges hand their count on
# as the stage's score (ten a kill), so their stages keep the standard end.
STATUS_RULES = {COIN_STAGE: "tovanix.GameStatusNoScore"}


def add_markers(globe_stages, stage_grounds):
    """The challenges' markers on the level select's globe, opened by
    winning the training stage and opening nothing."""
    training = int(sample_tutorial.TRAINING_STAGE[len("Stage_"):])
    opened_by = next(entry[3] for entry in globe_stages if entry[0] == training)
    for key, (_, _, direction, ground) in CHALLENGES.items():
        number = int(key[len("Stage_"):])
        globe_stages.append((number, direction, 0, []))
        opened_by.append(number)
        stage_grounds[number] = ground


def _stage(key, lives, money, places, waves):
    ms = _ms()
    kind, pickup, _, ground = CHALLENGES[key]
    arrival = [(-20, 4), (-17, 4), (-14, 4)]
    paths = {"Arrival Path": arrival, "Departure Path": ms.reverse(arrival),
             "Monster Path": [(-14, 4), (-9, 4), (-5, 1), (0, 0), (5, 1), (9, 4), (14, 4)]}
    scene = ms.stage(key, lives, money, places, paths, waves, ground, panel=(1006, 110))
    # The pickups fall in over the middle of the road.
    scene["objects"] += sample_tutorial.challenge_objects(kind, sample_battle.pickup_prefab_name(pickup), (0, 2, 0))
    return scene


# The waves outlast the 30 seconds of a challenge (the level would end by
# itself once they are all through): the challenge's result ends the stage.
def kill_stage():
    """Defeat as many monsters as possible in 30 seconds, with three build
    spots and meteor showers falling in every few seconds."""
    waves = [("Monster Path", "WalkerSmall", 10, 20, 1.0, 1.4),
             ("Monster Path", "WalkerMedium", 8, 25, 3.0, 1.6),
             ("Monster Path", "WalkerSmall", 12, 25, 3.0, 1.2),
             ("Monster Path", "WalkerLarge", 10, 30, 2.0, 6.0)]
    return _stage(KILL_STAGE, 10, 600, [(-9, 1), (0, 3.5), (7, 0)], waves)


def coin_stage():
    """Collect as many coins as possible in 30 seconds: the monsters' coins
    fade fast, and money rain pickups bring more. Hardy walkers come one by
    one, the next every second or so (the waves' intervals are in tenths):
    they walk well into the field under the towers' fire, so the road is
    never empty while the coins fall."""
    waves = [("Monster Path", "WalkerLarge", 10, 20, 1.0, 9.0),
             ("Monster Path", "WalkerMedium", 10, 20, 0.5, 8.0, {"healthBonus": 30.0}),
             ("Monster Path", "WalkerLarge", 8, 25, 0.5, 10.0)]
    return _stage(COIN_STAGE, 10, 600, [(-9, 1), (0, 3.5), (7, 0)], waves)


def ability_stage():
    """Power-ups only: no build spots; each storm cloud pickup that lands
    brings the next."""
    waves = [("Monster Path", "WalkerSmall", 8, 20, 1.0, 2.0),
             ("Monster Path", "WalkerSmall", 8, 20, 3.0, 2.0),
             ("Monster Path", "WalkerSmall", 8, 20, 3.0, 2.0)]
    return _stage(ABILITY_STAGE, 30, 0, [], waves)


SCENES = [(KILL_STAGE, kill_stage), (COIN_STAGE, coin_stage), (ABILITY_STAGE, ability_stage)]
