#pragma once
// Small tap components of the scenes: the menu buttons and back keys of the
// menu scenes, which mostly change scene through the loading cover, and
// ClickEffect, which answers a tap on its own
// collider while the level runs with whatever its scene data asks for (a
// sound, an animation, particles, a message, a game sound) and counts each
// distinct one as a discovery towards an achievement. A cooldown of 0 makes
// it one-shot.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
class ClickEffect : public VeltoEngine::MonoBehaviour
{
public:
    // Saved per discovery number, and the number of distinct discoveries.
    static constexpr const char* kDiscoveredKeyPrefix = "Discovered";
    static constexpr const char* kDiscoveryCountKey = "DiscoveryCount";
    // The tenth distinct discovery reports the achievement.
    static constexpr int32_t kDiscoveriesForAchievement = 10;

    bool playSound = false;
    bool playAnimation = false;
    int32_t emitCount = 0;
    Ref<System::String> message;
    bool useGameSound = false;
    int32_t gameSoundId = 0;
    float cooldown = 1.0f;
    int32_t discoveryIndex = 0;
    float nextTime = 0.0f;

    // Engine message: a press on the own collider while the level runs,
    // once the cooldown has passed.
    void Update();
    void Activate();

    static void DescribeClass(ambrel::ClassBuilder<ClickEffect>& c);

private:
    bool IsTappedOn();
    void CountDiscovery();
};
} // namespace tovanix

namespace tovanix
{
class KineticScrollBase;
class ScreenStack;
class StartStageButton;
class TweenBase;
class UnlockShowcase;

// The collider tap every menu button uses: a primary press this frame whose
// ray from the main camera through the pointer hits the collider.
bool IsColliderTapped(Ref<VeltoEngine::Collider> collider);
// The scene's loading cover (it survives scene loads), or null with one
// logged error naming the caller when the scene has none: the cover is made
// by the start scene, never on demand.
class GUILoadingScreen;
Ref<GUILoadingScreen> LoadingCover(const char* caller);
// Stores the scene as the one to load and starts the loading cover.
void CoverToScene(const char* scene);
void CoverToScene(Ref<System::String> scene);
// Plays the first AudioSource among the component's children, if any.
void PlayFirstChildSound(Ref<VeltoEngine::Component> owner);

// The back key of the level-select scene: a showcase waiting for a tap is
// dismissed, else an open start panel closes, else the main menu is covered
// to (raising Leaving).
class BackToMainMenu : public VeltoEngine::MonoBehaviour
{
public:
    Ref<UnlockShowcase> showcase;
    Ref<StartStageButton> startPanel;

    struct StaticFields
    {
        Ref<System::Action<>> Leaving;
    };
    static inline StaticFields s_Statics;
    static void add_Leaving(Ref<System::Action<>> handler);
    static void remove_Leaving(Ref<System::Action<>> handler);

    void Update();
    void OnBack();
    void GoToMainMenu();

    static void DescribeClass(ambrel::ClassBuilder<BackToMainMenu>& c);
};

// A tap on its collider goes to `scene`, only while the cover is idle.
class SceneButton : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::String> scene;
    Ref<VeltoEngine::Collider> hitCollider;

    void Update();

    static void DescribeClass(ambrel::ClassBuilder<SceneButton>& c);
};

// The back key (always) or a tap (cover idle) goes to the level select when
// the saved mode flag is set, else to the main menu.
class ModeSceneButton : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kFlagSetScene = "StageSelect";
    static constexpr const char* kFlagClearScene = "MainMenu";

    Ref<VeltoEngine::Collider> hitCollider;

    void Update();
    void Go();

    static void DescribeClass(ambrel::ClassBuilder<ModeSceneButton>& c);
};

// Shows how many items are left (stage count × 10 − spent), opens once on its
// own when the show-once flag is set, and toggles its panel tween on taps.
// With nothing left a tap goes to the main menu.
class RemainingPanel : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kNoneLeftKey = "RemainingNone";
    static constexpr const char* kCountKey = "RemainingCount";
    static constexpr const char* kNoneLeftScene = "MainMenu";
    static constexpr int32_t kItemsPerStage = keys::kRemainingItemsPerStage;

    Ref<VeltoEngine::TextMesh> label;
    Ref<TweenBase> panel;
    float openDelay = 0.5f;
    Ref<VeltoEngine::AudioSource> openSound;
    Ref<VeltoEngine::AudioSource> closeSound;
    Ref<VeltoEngine::AudioSource> toggleSound;
    int32_t remaining = 0;
    bool isOpen = false;
    bool autoOpen = false;
    // Seconds until the automatic opening, below 0 when none is due.
    float openTimer = -1.0f;

    void Start();
    void Update();
    void Open();
    void OnTapped();

    static void DescribeClass(ambrel::ClassBuilder<RemainingPanel>& c);

private:
    void ClosePanel();
};

// Revealed once the scroll has passed `revealAt`; the back key then asks
// whether to reset the progress, and either answer returns to the main menu.
class ResetProgressButton : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kDialogScreen = "ConfirmDialog";

    Ref<VeltoEngine::Renderer> button;
    Ref<KineticScrollBase> scroll;
    float revealAt = 20.0f;
    Ref<ScreenStack> screens;
    Ref<System::Action<bool, int32_t>> answerHandler;

    void Start();
    void Update();
    void Ask();
    void OnAnswer(bool answer, int32_t kind);

    static void DescribeClass(ambrel::ClassBuilder<ResetProgressButton>& c);
};

// The globe's arrows: the next or previous stage on a tap, once unlocked.
class StageStepButton : public VeltoEngine::MonoBehaviour
{
public:
    bool forward = true;

    void Start();
    void OnTapped();

    static void DescribeClass(ambrel::ClassBuilder<StageStepButton>& c);
};

// Two coroutines of a sound helper; each yields once and ends.
class ExtSound : public VeltoEngine::MonoBehaviour
{
public:
    static Ref<System::Collections::IEnumerator> PlayRoutine();
    static Ref<System::Collections::IEnumerator> StopRoutine();

    static void DescribeClass(ambrel::ClassBuilder<ExtSound>& c);
};
} // namespace tovanix
