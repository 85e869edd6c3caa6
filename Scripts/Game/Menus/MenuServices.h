#pragma once
// The menu classes the battle flow calls: a screen overlay, whose behaviour
// is still to come (its member raises NotSupportedException naming itself;
// tests derive doubles), and the headers of the built ones (screens, stack,
// tweens, dialogs, the end-of-level dialog, loading cover, pause menu).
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

// A component shown and hidden together with a screen.
class ScreenOverlay : public VeltoEngine::MonoBehaviour
{
public:
    virtual void SetShown(bool shown);
    static void DescribeClass(ambrel::ClassBuilder<ScreenOverlay>& c);
};
} // namespace tovanix
