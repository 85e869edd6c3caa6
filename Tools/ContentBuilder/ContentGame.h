#pragma once
// What a game's own content tool adds to the engine's builder: the few steps
// that need the game's code linked, not only its class names. The engine's
// builder (velto_contentbuilder) links no game; a game's tool main sets these
// before RunContentTool, beside registering its script images. velto-content
// sets Tovanix's (TovanixContent.h); a game without stages or road ribbons,
// such as Examples/HelloCube, sets none.
//
// A step left empty is skipped where it only narrows what the sources may
// say (the stage checks), and refused with its reason where the output needs
// it (a "ribbon" mesh, the seed command).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/math/Vector3.h"

// The run a seed command prepares (velto-content seed; see ContentTool.h).
enum class SeedMode
{
    // The bot plays at the bot's speed (headless runs and CI).
    Bot,
    // Nothing but the game itself plays, at the bot's speed.
    WithoutBot,
    // A person plays: no bot, speed 1 with the game's own fast-forward
    // speed, the debug window's settings not applied, and no pending stage
    // request: the person picks the stage on the level select.
    Play,
    // A person watches the bot play: the bot at speed 1, from the seeded
    // stage.
    Watch,
};

struct ContentGameSteps
{
    // Whether a stage key of the manifest's "stages" is a stage of the
    // game's catalogue.
    std::function<bool(const std::string& stageKey)> isStageKey;
    // Whether a level-select marker's stage number is a stage of the game's
    // catalogue.
    std::function<bool(int32_t stageNumber)> isStageNumber;
    // The curve a "ribbon" mesh follows through a path's points (two or
    // more), as the game evaluates it at run time: segments(length) gives
    // the number of equal steps along the curve's length, or 0 to refuse
    // it; samples then receives that many steps' points, both ends
    // included. False when segments refused.
    std::function<bool(const std::vector<Vector3f>& points, const std::function<int32_t(float length)>& segments,
                       std::vector<Vector3f>& samples)>
        pathCurve;
    // The seed command: writes the preferences a run of the stage starts
    // from into folder, every stage of learnt counted as completed before (a
    // returning player); false with the reason in error.
    std::function<bool(const std::string& folder, const std::string& stageKey, SeedMode mode, std::string& error,
                       const std::vector<std::string>& learnt)>
        seedPreferences;
};

// The steps the builder uses from now on (replacing any set before).
void SetContentGameSteps(ContentGameSteps steps);
const ContentGameSteps& ContentGame();
