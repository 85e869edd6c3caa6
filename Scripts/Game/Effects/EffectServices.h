#pragma once
// The effect services the battle flow calls through their static instances:
// the sound player and the music manager.
#include "Scripts/Game/Effects/MusicManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
