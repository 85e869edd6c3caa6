#pragma once
// The later flow classes the battle backbone calls: coins, the battle GUI
// (its level-end screen operations are built here), the achievement tracker,
// the debug window's options, the automatic player, touch input, the camera
// intro and the tower drag (each in its own header, included here). Members whose behaviour comes with their own
// parts are virtual and raise NotSupportedException naming themselves; tests
// derive doubles.
#include <cstdint>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Flow/CameraInput.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/Drag.h"
#include "Scripts/Game/Flow/TouchController.h"
#include "Scripts/Game/Menus/MenuServices.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class GUICamera : public VeltoEngine::MonoBehaviour
{
public:
    TOVANIX_STATIC_INSTANCE(GUICamera)
    Ref<DialogEndGame> levelEndScreen;
    Ref<ScreenStack> screenStack;
    Ref<ScreenOverlay> overlay;
    // A scene setting: tap selection skips the GUI test.
    bool guiCheckDisabled = false;

    // The level-end screen is shown or busy.
    bool IsEndScreenBusy();
    // Shows the screen named after the level-end screen's object, then the
    // companion overlay.
    void ShowLevelEndScreen();
    virtual Ref<VeltoEngine::GameObject> FindTowerPrefab(Ref<System::String> prefabName);
    bool IsGuiCheckDisabled() { return guiCheckDisabled; }
    void SetGuiCheckDisabled(bool disabled) { guiCheckDisabled = disabled; }
    // Whether the finger's pointer is over the GUI (the press is passed to it).
    virtual bool IsPointerOverGUIFor(int32_t fingerId);
    // The loading screen is up, or a pointer pressed this frame is over the GUI.
    bool IsPointerOverGUI();
    // The back navigation of the battle GUI.
    virtual void HandleBack();
    virtual void RestoreTowerBar();

    static void DescribeClass(ambrel::ClassBuilder<GUICamera>& c);
};

class DebugWindow : public VeltoEngine::MonoBehaviour
{
public:
    TOVANIX_STATIC_INSTANCE(DebugWindow)
    bool doubleMoney = false;
    bool extraMoney = false;
    bool infiniteLives = false;
    // Damaged monsters show their health bars only while this is on.
    bool showHealthBars = false;
    int32_t maxAutoRestarts = 0;
    virtual void ReapplyAutoPlayer();
    static void DescribeClass(ambrel::ClassBuilder<DebugWindow>& c);
};

class AutoPlayer : public VeltoEngine::MonoBehaviour
{
public:
    int32_t restartCount = 0;
    int32_t savedSpeed = 1;
    bool restartOnLifeLost = false;
    bool sellIdleTowerTypes = false;
    virtual void RequestRetry();
    virtual void StoreNextStage();
    static void DescribeClass(ambrel::ClassBuilder<AutoPlayer>& c);
};

} // namespace tovanix
