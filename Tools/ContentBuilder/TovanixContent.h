#pragma once
// Tovanix's steps of the content builder (ContentGame.h), which velto-content
// and the builder's tests set: stage keys and level-select markers checked
// against the game's level catalogue, road ribbons along the curve
// tovanix.RNS evaluates, and the seed command through the game's save
// manager (ContentSeed.h).
#include "Tools/ContentBuilder/ContentGame.h"

ContentGameSteps TovanixContentSteps();
