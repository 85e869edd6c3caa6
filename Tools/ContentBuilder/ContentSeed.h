#pragma once
// The preferences a headless run of the sample starts from, written through
// the game's SaveManager (so keys and values are scrambled exactly as the game
// reads them): the stage available, the automatic player asked for on the
// next level start and switched on, and its game speed.
#include <string>

namespace ContentSeedKeys
{
// The debug window's persistent option and its speed setting.
inline constexpr const char* kAutoPlayerOn = "autoPlayerOn";
inline constexpr const char* kAutoSpeed = "autoSpeed";
inline constexpr int kSeedAutoSpeed = 22;
} // namespace ContentSeedKeys

// Writes "<folder>/preferences.json" (the folder is made when missing) for the
// stage; false with error set when a write is refused. After
// StartContentRuntime.
bool SeedPreferences(const std::string& folder, const std::string& stageKey, std::string& error);
