#pragma once
// The main menu scene: the intro fader that uncovers it, the menu screen
// with its thirteen buttons, and the camera that glides along spline paths
// to the credits and help views and back. The camera's path position gates
// the screens: presses count only while it rests near an end. Static events
// are plain delegate chains raised only when they have listeners. Main
// thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/Game/Progress/SocialRecord.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
class RNS;
using MenuEventHandler = System::Action<>;

// The scene's loading cover starts covering; a scene started without one (no
// cover survives from an earlier scene) goes to the loader scene at once.
void MenuCoverScene();
// The loading cover starts its reveal; false when there is no cover, so the
// caller goes on as if it had been revealed.
bool MenuRevealScene();

// Two full-width layers over the starting menu, faded away front first, then
// back, each over `duration` seconds of scaled time; then Finished is raised
// once and the fader's object is destroyed.
class IntroFader : public VeltoEngine::MonoBehaviour
{
public:
    float duration = 1.0f;
    Ref<VeltoEngine::GUITexture> frontLayer;
    Ref<VeltoEngine::GUITexture> backLayer;
    float frontTimer = 0.0f;
    float frontAlpha = 1.0f;
    float backTimer = 0.0f;
    float backAlpha = 1.0f;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool frontDone = false;
    // Set once Finished is raised; the object is gone by the next frame.
    bool finished = false;

    struct StaticFields
    {
        Ref<MenuEventHandler> Finished;
    };
    static inline StaticFields s_Statics;
    static void add_Finished(Ref<MenuEventHandler> handler);
    static void remove_Finished(Ref<MenuEventHandler> handler);

    // A square as wide as the screen, centred vertically (the offset rounds
    // toward zero and is negative on a wide screen).
    static VeltoEngine::Rect LayerInset(int32_t screenWidth, int32_t screenHeight);

    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<IntroFader>& c);
};

class MainMenuCameraScript;

class MainMenuScreen : public SuperGUI
{
public:
    // The screen names, scenes and the completion's shape.
    static constexpr const char* kScreenName = "MainMenu";
    static constexpr const char* kCreditsScreen = "MenuCredits";
    static constexpr const char* kHelpScreen = "MenuHelp";
    static constexpr const char* kConfirmScreen = "ConfirmDialog";
    static constexpr const char* kReplayScene = "Intro";
    static constexpr const char* kHighlightChild = "Highlight";
    static constexpr const char* kNoRankKey = "EndDialogNoRank";
    static constexpr const char* kCompletionSuffix = "%";
    static constexpr const char* kResetTitleKey = "MenuResetTitle";
    static constexpr const char* kResetMessageKey = "MenuResetMessage";
    static constexpr const char* kResetYesKey = "MenuResetYes";
    static constexpr const char* kResetNoKey = "MenuResetNo";
    static constexpr int32_t kMaxStars = 180;
    static constexpr int32_t kButtonCount = 13;
    // The buttons in table order: their game objects' names.
    static const char* const kButtonNames[kButtonCount];

    Ref<MainMenuCameraScript> menuCamera;
    Ref<VeltoEngine::GameObject> defaultButton;
    Ref<VeltoEngine::GameObject> rankPanel;
    Ref<VeltoEngine::GameObject> stage2Object;
    Ref<VeltoEngine::GameObject> stage3Object;
    Ref<VeltoEngine::GameObject> hiddenOnShow;
    Ref<VeltoEngine::GameObject> shownOnShow;
    Ref<VeltoEngine::TextMesh> completionText;
    Ref<VeltoEngine::TextMesh> rankText;
    Ref<VeltoEngine::GameObject> startHidden1;
    Ref<VeltoEngine::GameObject> startHidden2;
    Ref<VeltoEngine::GameObject> lastButton;
    // The platform link ids of buttons 4 and 5 and the address of button 9.
    Ref<System::String> firstLinkId;
    Ref<System::String> secondLinkId;
    Ref<System::String> externalAddress;
    // The completion is recomputed once the progress store is ready.
    bool completionPending = false;
    bool quitAsked = false;

    Ref<MenuEventHandler> showMenuHandler;
    Ref<MenuEventHandler> progressHandler;
    Ref<MenuEventHandler> signedInHandler;
    Ref<System::Action<bool, int32_t>> quitHandler;
    Ref<System::Action<Ref<System::String>>> resetHandler;
    Ref<MenuEventHandler> doResetHandler;
    Ref<MenuEventHandler> backHandler;

    struct StaticFields
    {
        Ref<MenuEventHandler> CreditsOpened;
        Ref<MenuEventHandler> HelpOpened;
        Ref<MenuEventHandler> Quitting;
    };
    static inline StaticFields s_Statics;
    static void add_CreditsOpened(Ref<MenuEventHandler> handler);
    static void remove_CreditsOpened(Ref<MenuEventHandler> handler);
    static void add_HelpOpened(Ref<MenuEventHandler> handler);
    static void remove_HelpOpened(Ref<MenuEventHandler> handler);
    static void add_Quitting(Ref<MenuEventHandler> handler);
    static void remove_Quitting(Ref<MenuEventHandler> handler);

    // The completion in percent: stars over ten per stage, plus a hundred per
    // bonus; 0 without stages.
    static float Completion(int32_t stars, int32_t stageCount, int32_t bonusCount);
    // The index of the name in the button table, or -1.
    static int32_t ButtonIndex(Ref<System::String> name);
    // The stored star total, clamped to 0..180 and stored back.
    static int32_t ClampedStars();

    void Init() override;
    void OnDestroy() override;
    void OnButton(Ref<System::String> buttonName) override;
    // The platform's back key in the menu scene (TouchController's back
    // request): the back action of the focused screen, so it asks to quit
    // on the menu and goes back from the screens opened over it.
    void OnBackRequested();
    void OnBack() override;
    void Update();

    void ShowMenu();
    void OnQuitAnswered(bool answer, int32_t kind);
    void OnScoresLoaded(Ref<System::String> leaderboardId, Ref<SocialRecordMap> entries);
    void ShowNoRank(Ref<System::String> leaderboardId, Ref<System::String> error);
    void RefreshCompletion();
    void OnApplicationPause(bool paused);
    void RequestRank();
    void OfferReset();
    void OnResetAnswered(Ref<System::String> buttonTitle);
    void DoReset();

    static void DescribeClass(ambrel::ClassBuilder<MainMenuScreen>& c);

private:
    bool initialized = false;
    void AskToQuit();
    void PlaySound(Ref<VeltoEngine::GameObject> button);
    void PlayHighlight(Ref<VeltoEngine::GameObject> button);
    void UpdateCompletion();
};

// Keeps the main camera on a path at curve(progress); progress moves by
// `step` per frame (not per second), forward after an open, back after a
// close.
class MainMenuCameraScript : public VeltoEngine::MonoBehaviour
{
public:
    Ref<RNS> homePath;
    Ref<RNS> creditsPath;
    Ref<RNS> helpPath;
    float step = 0.02f;
    Ref<VeltoEngine::GameObject> titleObject;
    Ref<SuperGUI> menuPanel;
    Ref<VeltoEngine::AnimationCurve> curve;
    Ref<RNS> currentPath;
    float pathPosition = 0.0f;
    bool returning = false;
    float progress = 0.0f;
    Ref<VeltoEngine::Transform> cachedTransform;
    bool firstFrameDone = false;

    Ref<MenuEventHandler> creditsHandler;
    Ref<MenuEventHandler> helpHandler;
    Ref<MenuEventHandler> returnHandler;

    float get_PathPosition() { return pathPosition; }

    void Awake();
    void OnDestroy();
    void Update();
    void OpenCreditsView();
    void OpenHelpView();
    void ReturnHome();

    static void DescribeClass(ambrel::ClassBuilder<MainMenuCameraScript>& c);
};
} // namespace tovanix
