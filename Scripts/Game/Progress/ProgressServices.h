#pragma once
// The progress classes the battle flow and the menus call: the level
// catalogue, the game-centre singleton and the progress store.
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SocialCenter.h"
