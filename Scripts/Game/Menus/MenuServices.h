#pragma once
// The menu classes the battle flow calls, in one include: the screens, the
// stack, tweens, dialogs, the end-of-level dialog, the loading cover and the
// pause menu.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/DialogEndGame.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/GUIMenuTowerSelect.h"
#include "Scripts/Game/Menus/GameButton.h"
#include "Scripts/Game/Menus/HintButton.h"
#include "Scripts/Game/Menus/HudCounters.h"
#include "Scripts/Game/Menus/PauseMenu.h"
#include "Scripts/Game/Menus/ScreenEdgeAnchor.h"
#include "Scripts/Game/Menus/ScreenPlanes.h"
#include "Scripts/Game/Menus/ScreenStack.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/Game/Menus/TextColorFromAsset.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
using MenuHandler = System::Action<>;
} // namespace tovanix
