#pragma once
// The preferences a headless run of the sample starts from, written through
// the game's SaveManager (so keys and values are scrambled exactly as the game
// reads them): the stage available, the automatic player asked for on the
// next level start and switched on, and its game speed.
#include <string>

namespace ContentSeedKeys
{
// The speed the debug window gives the bot's game clock: steps per frame.
inline constexpr int kSeedAutoSpeed = 22;
} // namespace ContentSeedKeys

// Writes, through the game's save manager, the preferences a headless run of
// the stage starts from: the stage available, the level's request to re-apply
// the debug window's bot, the bot switched on (or off with withBot false, so
// that nothing but the game itself plays) and its speed.
bool SeedPreferences(const std::string& folder, const std::string& stageKey, bool withBot, std::string& error);
