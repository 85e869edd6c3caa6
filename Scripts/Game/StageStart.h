#pragma once
// The stage option of the game's program ("-stage <key>"): the run plays the
// named stage of the level catalogue instead of going through the first
// scene. The player always opens the first scene (the title, or a stage);
// once it has loaded (a stage's level awake), the wanted stage's scene is
// opened by itself, as the end dialog's continue opens the next one, and the
// level takes its stage key from that scene's name. When the debug
// window's bot is switched on in the preferences, the wanted stage's level is
// asked to apply it again (the first level's start took that request). Main
// thread only; driven from the player's tick observer between loop passes.
#include <string>

namespace tovanix::stagestart
{
// Reads "-stage <key>" from the arguments: true with the key (empty without
// the option), false with a message for a missing or malformed key (the key
// must be a stage key, "Stage_" and digits).
bool ParseArguments(int argc, char** argv, std::string* key, std::string* error);

// Remembers the stage to start; an empty key plays the first scene as is.
void Install(const std::string& key);

// One step between player-loop passes: true once the level that is awake is
// the wanted stage's (at once without a wanted stage), so observers of the
// run watch that level and not the first scene's.
bool Step();
} // namespace tovanix::stagestart
