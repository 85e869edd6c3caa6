#pragma once
// Where the player's data, its persistent data and its temporary cache live.
// Any thread; the folders of the platform are asked once and kept.
#include "Runtime/core/Containers/EngineString.h"

// The application contents folder joined with "Data".
core::string GetDataPath();
// The user documents folder, created with its parents when missing; empty when
// the platform reports none or it cannot be created.
core::string GetPersistentDataPath();
// The same for the user caches folder.
core::string GetTemporaryCachePath();
// The relative folder "Shared" (the disk cache is rooted there).
core::string GetSharedDataFolder();
