#pragma once
// The menu classes the battle flow calls: the end-of-level dialog, the
// screen stack, the pause menu and a screen overlay. Members whose behaviour
// comes with the menus are virtual and raise NotSupportedException naming
// themselves; tests derive doubles.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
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

class ScreenStack : public SingletonBehaviour<ScreenStack>
{
public:
    // Shows the registered screen of that name.
    virtual void Show(Ref<System::String> name);
    // The pointer entries of the touch front end. Down: true when a screen
    // takes the press. Move (early: at most 0.19 s since the press) and Up:
    // true when a screen was focused.
    virtual bool OnPointerDown(int32_t fingerId, VeltoEngine::Vector3 position);
    virtual bool OnPointerMove(int32_t fingerId, bool early, VeltoEngine::Vector3 position);
    virtual bool OnPointerUp(int32_t fingerId, bool tap, VeltoEngine::Vector3 position);
    virtual int32_t get_OpenCount();
    static void DescribeClass(ambrel::ClassBuilder<ScreenStack>& c);
};

// The radial tower-select menu.
class GUIMenuTowerSelect : public VeltoEngine::MonoBehaviour
{
public:
    TOVANIX_STATIC_INSTANCE(GUIMenuTowerSelect)
    // Closes the menu when it is open.
    virtual void Hide();
    static void DescribeClass(ambrel::ClassBuilder<GUIMenuTowerSelect>& c);
};

// A component shown and hidden together with a screen.
class ScreenOverlay : public VeltoEngine::MonoBehaviour
{
public:
    virtual void SetShown(bool shown);
    static void DescribeClass(ambrel::ClassBuilder<ScreenOverlay>& c);
};

// The persistent loading screen.
class GUILoadingScreen : public SingletonBehaviour<GUILoadingScreen>
{
public:
    // Fades in, then loads the loader scene (which loads the pending scene).
    virtual void Cover();
    static void DescribeClass(ambrel::ClassBuilder<GUILoadingScreen>& c);
};

class PauseMenu : public VeltoEngine::MonoBehaviour
{
public:
    struct StaticFields
    {
        Ref<MenuHandler> ResumePressed;
        Ref<MenuHandler> RestartConfirmed;
        Ref<MenuHandler> QuitConfirmed;
    };
    static inline StaticFields s_Statics;
    static void add_ResumePressed(Ref<MenuHandler> handler);
    static void remove_ResumePressed(Ref<MenuHandler> handler);
    static void add_RestartConfirmed(Ref<MenuHandler> handler);
    static void remove_RestartConfirmed(Ref<MenuHandler> handler);
    static void RaiseResumePressed();
    static void RaiseRestartConfirmed();

    static void DescribeClass(ambrel::ClassBuilder<PauseMenu>& c);
};
} // namespace tovanix
