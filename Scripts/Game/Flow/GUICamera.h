#pragma once
// tovanix.GUICamera: the controller of the in-game GUI. It lives in the GUI
// scene, brings the level scene in while the loading bar creeps, lays out the
// tower bar and hands over to play once the loading screen has faded out;
// it shows and hides the GUI's screens, hints and help pages and answers
// whether a pointer lies on the GUI. The newest component is
// GUICamera::Instance (never cleared). Members whose collaborators are not
// built yet raise NotSupportedException naming themselves; tests derive
// doubles. Main thread only.
#include <cstdint>

#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/GUITowerButton.h"
#include "Scripts/Game/Menus/MenuServices.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class GUIButtonPlay;
class GUIButtonPowerUp;
class GUIButtonSpeed;
class GUICamera;
using TowerButtonList = System::Collections::Generic::List<GUITowerButton>;
using TowerButtonMap = System::Collections::Generic::Dictionary<VeltoEngine::GameObject, GUITowerButton>;

// The tower bar's bookkeeping: every registered button by its tower prefab
// (in registration order), the buttons of the level's own towers and the
// buttons shown, in bar order.
class TowerBar : public System::Object
{
public:
    Ref<TowerButtonMap> buttonsByPrefab;
    Ref<TowerButtonList> baseButtons;
    Ref<TowerButtonList> shownButtons;

    void Ctor();
    // Stops the shown buttons' effects and hides them, then shows the base
    // buttons again.
    void Reset();
    // Each prefab of the level's list is replaced by the registered prefab of
    // the same object name.
    void MatchLevelPrefabs();
    // Places every shown button at its slot (activated, shown, available).
    void Layout(Ref<GUICamera> owner);

    static void DescribeClass(ambrel::ClassBuilder<TowerBar>& c);
};

class GUICamera : public VeltoEngine::MonoBehaviour
{
public:
    // World units of the GUI camera between tower-bar slots, and the bar's
    // margin from the screen's right edge.
    static constexpr float kSlotWidth = 50.0f;
    static constexpr float kBarMargin = 10.0f;
    // The loading bar while the level scene loads.
    static constexpr float kLoadStartProgress = 0.2f;
    static constexpr float kLoadProgressStep = 0.05f;
    // Layer 8 only: the GUI's buttons.
    static constexpr int32_t kGuiLayerMask = 256;

    Ref<VeltoEngine::GameObject> towerButtonsRoot;
    Ref<VeltoEngine::Camera> guiCamera;
    Ref<PauseMenu> pauseScreen;
    Ref<VeltoEngine::GameObject> infoPanel;
    Ref<DialogEndGame> levelEndScreen;
    Ref<HintScreen> helpPanel;
    Ref<GameButton> hintBox;
    Ref<ConfirmDialog> confirmDialog;
    Ref<VeltoEngine::GameObject> overlayTarget;
    Ref<ScreenStack> screenStack;
    Ref<GUIButtonPlay> playButton;
    Ref<GUIButtonSpeed> speedButton;
    Ref<GUIButtonPowerUp> powerUpButton;
    Ref<CountdownLabel> timerScreen;
    // Shown and hidden with the GUI's screens: any show/hide tween.
    Ref<TweenBase> overlay;
    Ref<HintButton> helpButton;
    bool loadingLevel = false;
    // A scene setting: tap selection skips the GUI test.
    bool guiCheckDisabled = false;
    VeltoEngine::Vector3 screenTopRight{};
    VeltoEngine::Vector3 screenBottomLeft{};
    Ref<TowerBar> towerBar;
    Ref<VeltoEngine::AsyncOperation> levelLoad;
    // The subscriptions of the awake step, removed again on destruction.
    Ref<MenuHandler> beginPlayHandler;
    Ref<MenuHandler> resumeHandler;
    Ref<MenuHandler> restartHandler;
    Ref<MenuHandler> quitHandler;
    Ref<MenuHandler> endDialogHandler;

    struct StaticFields
    {
        Ref<GUICamera> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<GUICamera> get_Instance() { return Statics<GUICamera>().Instance; }
    static bool HasLiveInstance() { return VeltoEngine::Object::Exists(get_Instance()); }

    void Ctor();
    void Awake();
    void Start();
    void Update();
    // The scene editor's outline of the GUI's 320 x 480 design frame, centred
    // on the component; the player draws no gizmos.
    void OnDrawGizmos();
    void OnDestroy();
    // Lays out the bar, restores a saved battle when asked to, then lets the
    // loading screen reveal the level.
    static Ref<System::Collections::IEnumerator> LevelStartRoutine(Ref<GUICamera> owner);

    // The level-end screen is shown or busy.
    bool IsEndScreenBusy();
    // Shows the screen named after the level-end screen's object, then the
    // companion overlay.
    void ShowLevelEndScreen();
    bool IsGuiCheckDisabled() { return guiCheckDisabled; }
    void SetGuiCheckDisabled(bool disabled) { guiCheckDisabled = disabled; }
    bool IsPointerOverGUIChecked(int32_t fingerId);
    // Whether the finger's pointer is over the GUI (the press is passed to it).
    virtual bool IsPointerOverGUIFor(int32_t fingerId);
    // The ray test of the GUI camera at the finger's pointer; with `press`,
    // each active GUI button it meets gets the press message.
    virtual bool PointerHitsGuiButton(int32_t fingerId, bool press);
    // The loading screen is up, or a pointer pressed this frame is over the GUI.
    bool IsPointerOverGUI();
    // The same question without its side effects: no press is passed to the
    // GUI button or the open screen under the pointer. The battle camera asks
    // it, because the pointer front end has already passed that press on; a
    // second one would press a button twice. An open screen counts as GUI.
    bool IsPointerOverGUIWithoutPress();
    // The back navigation of the battle GUI.
    virtual void HandleBack();

    // Level flow.
    static void BeginLevelPlay();
    void LoadPendingLevel();
    void DownloadPendingLevel();
    void OnResumeRequested();
    void OnRestartRequested();
    void OnEndDialogRestart();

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
    // World x of bar slot `index` of `count` shown buttons.
    float SlotX(int32_t index, int32_t count);

    virtual Ref<VeltoEngine::Camera> GetCamera();
    virtual VeltoEngine::Vector3 GetScreenTopRight();
    virtual VeltoEngine::Vector3 GetScreenBottomLeft();

    static void DescribeClass(ambrel::ClassBuilder<GUICamera>& c);

private:
    // The shown buttons before `end` glide to their slots for the bar's count.
    void GlideShownButtons(int32_t end);
    void SendOverlayMessage(bool show);
    Ref<GUITowerButton> FindShownButtonByName(Ref<VeltoEngine::GameObject> towerPrefab);
};
} // namespace tovanix
