#pragma once
// The later flow classes the battle backbone calls: coins, the battle GUI,
// the achievement tracker, the debug window, the automatic player, touch
// input, the camera intro and the tower drag, each in its own header, included
// here. Members whose behaviour is not built yet are virtual and raise
// NotSupportedException naming themselves; tests derive doubles.
#include <cstdint>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/CameraInput.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/DebugWindow.h"
#include "Scripts/Game/Flow/Drag.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/Menus/MenuServices.h"
#include "Scripts/VeltoEngine/Vector3.h"
