#pragma once
// The preferences a run of the sample starts from, written through the game's
// SaveManager (so keys and values are scrambled exactly as the game reads
// them): the stage available, the debug window's settings asked for on the
// next level start, whether its automatic player is on, and the game speed.
#include <string>
#include <vector>

#include "Tools/ContentBuilder/ContentGame.h"

namespace ContentSeedKeys
{
// The speed the debug window gives the bot's game clock: steps per frame.
inline constexpr int kSeedAutoSpeed = 22;
// The speed of a run a person watches the bot play: real time.
inline constexpr int kSeedPlaySpeed = 1;
} // namespace ContentSeedKeys

// Writes, through the game's save manager, the preferences a run of the stage
// starts from: the stage available (unless a previous run completed it), the bot of the mode and (but for Play)
// the level's request to re-apply the debug window's settings with the
// mode's speed and the pending stage request the level select starts the
// stage from. Preferences a
// previous run left keep their values unless the mode names them. Every
// stage of learnt counts as completed before (its status), so its
// first play's lessons are left out: a returning player's run. False with
// the reason in error when the folder or the file cannot be written.
bool SeedPreferences(const std::string& folder, const std::string& stageKey, SeedMode mode, std::string& error,
                     const std::vector<std::string>& learnt = {});
