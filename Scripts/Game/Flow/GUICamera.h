#pragma once
// tovanix.GUICamera: the controller of the in-game GUI. It lives in the GUI
// scene, brings the level scene in, owns the tower bar, shows and hides the
// GUI's screens and answers whether a pointer lies on the GUI. The newest
// component is GUICamera::Instance. Members whose behaviour is not built yet
// are virtual and raise NotSupportedException naming themselves; tests derive
// doubles. Main thread only.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Menus/MenuServices.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class GUITowerButton;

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
    bool IsGuiCheckDisabled() { return guiCheckDisabled; }
    void SetGuiCheckDisabled(bool disabled) { guiCheckDisabled = disabled; }
    // Whether the finger's pointer is over the GUI (the press is passed to it).
    virtual bool IsPointerOverGUIFor(int32_t fingerId);
    // The loading screen is up, or a pointer pressed this frame is over the GUI.
    bool IsPointerOverGUI();
    // The back navigation of the battle GUI.
    virtual void HandleBack();

    // Screens, hints and help pages.
    virtual void ShowPauseScreen(bool show);
    virtual void HideInfoPanel();
    virtual void ShowConfirmDialog(bool show, int32_t mode);
    virtual void ShowHelpPage(bool show, int32_t page);
    virtual void QueueHelpPage(bool show, int32_t page);
    virtual void ShowHint(bool show, Ref<System::String> key, int32_t style);
    virtual void ShowHintWithNumber(bool show, Ref<System::String> key, int32_t style, int32_t number);
    virtual void CloseHint();
    virtual void ShowTimerScreen(bool show);
    virtual void SetPowerUpButtonFlag(bool flag);
    virtual void QuitToMenu();

    // The tower bar.
    virtual void AddTowerButton(Ref<VeltoEngine::GameObject> towerPrefab);
    virtual void RemoveTowerButton(Ref<VeltoEngine::GameObject> towerPrefab);
    virtual void AddSpecialTowerButton();
    virtual void RemoveSpecialTowerButton();
    virtual void SetTowerButtonLocked(Ref<VeltoEngine::GameObject> towerPrefab, bool locked);
    virtual void SetTowerButtonWobbling(Ref<VeltoEngine::GameObject> towerPrefab, bool wobbling);
    virtual void LockAllTowerButtons(bool locked);
    virtual Ref<System::Collections::Generic::List<GUITowerButton>> GetShownTowerButtons();
    virtual Ref<VeltoEngine::GameObject> GetTowerPrefab(Ref<System::String> prefabName);
    virtual Ref<VeltoEngine::GameObject> FindTowerPrefab(Ref<System::String> prefabName);
    virtual void ResetTowerBar();
    virtual void RestoreTowerBar();
    virtual void SaveTowerBar();

    virtual Ref<VeltoEngine::Camera> GetCamera();
    virtual VeltoEngine::Vector3 GetScreenTopRight();
    virtual VeltoEngine::Vector3 GetScreenBottomLeft();

    static void DescribeClass(ambrel::ClassBuilder<GUICamera>& c);
};

// A button of the tower bar, from which the player drags a new tower.
class GUITowerButton : public VeltoEngine::MonoBehaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<GUITowerButton>& c);
};

} // namespace tovanix
