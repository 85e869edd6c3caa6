#pragma once
// The menu classes the battle flow calls: the end-of-level dialog and a
// screen overlay, whose behaviour is still to come (their members raise
// NotSupportedException naming themselves; tests derive doubles), and the
// headers of the built ones (screens, stack, tweens, dialogs, loading cover,
// pause menu).
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/Game/Menus/ConfirmDialog.h"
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

// The end-of-level dialog that GUICamera holds.
class DialogEndGame : public VeltoEngine::MonoBehaviour
{
public:
    bool busy = false;
    bool hideLives = false;
    bool hideScore = false;

    struct StaticFields
    {
        Ref<MenuHandler> Restarting;
    };
    static inline StaticFields s_Statics;
    static void add_Restarting(Ref<MenuHandler> handler);
    static void remove_Restarting(Ref<MenuHandler> handler);
    static void RaiseRestarting();

    void set_HideLives(bool hide) { hideLives = hide; }
    void set_HideScore(bool hide) { hideScore = hide; }
    // Whether the dialog is shown (the screen's own query).
    virtual bool IsShown();
    // Shown, or busy.
    bool IsOpenOrPending() { return IsShown() || busy; }

    static void DescribeClass(ambrel::ClassBuilder<DialogEndGame>& c);
};
} // namespace tovanix
