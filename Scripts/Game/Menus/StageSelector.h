#pragma once
// StageSelector: the level-select globe's controller, on the globe's own
// object (with its Rigidbody). A short tap on a marker selects its stage: the
// globe turns over `turnTime` until the marker faces the main camera and the
// start panel opens beside it; the panel's start button stores the stage and
// starts the loading cover. The selector also plays the first-run intro from
// its animation events, starts the map's reveal once the cover is gone, and
// keeps the globe's rotation and the selected marker in the save store so the
// globe comes back as it was left (a damaged stored rotation or index is
// logged and read as not stored). Input is read only in Idle; the turn runs
// only in Turning. Main thread only; one per scene (Instance).
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class CinematicBars;
class DragSpin;
class PlanetStageIcon;
class StageMap;
class StartStageButton;
class SuperGUI;

namespace StageSelectorState
{
constexpr int32_t Idle = 0;
constexpr int32_t Intro = 1;
constexpr int32_t Turning = 2;
constexpr int32_t Revealing = 3;
} // namespace StageSelectorState

class StageSelector : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kStageTag = "StageMarker";
    static constexpr const char* kPanelButtonTag = "PanelButton";
    static constexpr const char* kStartButtonName = "StartButton";
    static constexpr const char* kIntroClip = "StageIntro";
    static constexpr const char* kCameraClip = "IntroCamera";
    static constexpr const char* kDuplicateLog = "StageSelector: a second selector takes over from ";
    static constexpr const char* kNoEffectLog = "StageSelector: no selection effect prefab";
    static constexpr const char* kBadRotationLog = "StageSelector: the stored globe rotation is not finite";
    static constexpr const char* kBadIndexLog = "StageSelector: the stored selection is outside the map: ";
    static constexpr const char* kRotationLog = "StageSelector rotation ";
    static constexpr const char* kAbsentStageLog = "StageSelector: the pending stage ";
    static constexpr const char* kUnknownStageLog = "StageSelector: the marker ";
    static constexpr const char* kDefaultPendingStage = "Stage_11";
    // A press held longer than this is a drag, never a selection.
    static constexpr float kTapTime = 0.25f;
    // The intro's waits, and the delay of its music after the title shows:
    // the music starts as the clip resumes.
    static constexpr float kIntroResumeDelay = 1.5f;
    static constexpr float kIntroRewardDelay = 2.0f;
    static constexpr float kIntroCameraHold = 5.0f;
    static constexpr float kIntroMusicDelay = 1.5f;
    static constexpr float kIntroStartTime = 0.53f;

    Ref<VeltoEngine::AnimationCurve> turnCurve;
    Ref<VeltoEngine::GameObject> selectionEffectPrefab;
    float turnTime = 0.6f;
    Ref<VeltoEngine::GameObject> introTitle;
    Ref<VeltoEngine::GameObject> introCaption;
    Ref<VeltoEngine::GameObject> menuOverlay;
    Ref<VeltoEngine::GameObject> introAnimationObject;
    Ref<StageMap> stageMap;
    Ref<DragSpin> globeSpin;
    Ref<StartStageButton> startPanel;
    Ref<VeltoEngine::AudioSource> introSoundA;
    Ref<VeltoEngine::AudioSource> introMusic;
    Ref<VeltoEngine::AudioSource> introSoundB;
    Ref<VeltoEngine::AudioSource> selectSound;
    Ref<VeltoEngine::AudioSource> lockedSelectSound;
    Ref<SuperGUI> blockingScreen;
    Ref<Array<VeltoEngine::GameObject>> introRewards;
    float turnTimer = 0.0f;
    VeltoEngine::Quaternion turnStart{0.0f, 0.0f, 0.0f, 1.0f};
    VeltoEngine::Quaternion turnDelta{0.0f, 0.0f, 0.0f, 1.0f};
    Ref<VeltoEngine::GameObject> selectedObject;
    Ref<VeltoEngine::GameObject> selectionEffect;
    Ref<PlanetStageIcon> selectedStage;
    Ref<Array<VeltoEngine::ParticleEmitter>> selectionEmitters;
    Ref<CinematicBars> letterbox;
    int32_t selectedIndex = 0;
    Ref<VeltoEngine::AnimationState> introState;
    float pressTime = 0.0f;
    int32_t state = StageSelectorState::Idle;
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<VeltoEngine::Rigidbody> globeBody;
    Ref<System::Action<>> revealedHandler;
    Ref<System::Action<>> mapFinishedHandler;
    Ref<System::Action<>> showcaseHandler;

    struct StaticFields
    {
        Ref<StageSelector> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<StageSelector> get_Instance() { return Statics<StageSelector>().Instance; }

    void Awake();
    void OnDestroy();
    void Start();
    void Update();
    void OnApplicationQuit() { SaveWorldRotation(); }

    void SelectNextStage();
    void SelectPreviousStage();
    virtual void SetSelectionEmit(bool emit);
    float GetSpinSpeedSquared();
    void ShowRotation();

    void OnIntroTitle();
    void OnIntroCaption();
    void OnFirstStageReveal();
    void OnIntroFinished();

    void OnLoadingScreenHidden();
    void OnRevealFinished();
    void ResumeIntro();

    void SaveWorldRotation();
    void RestoreWorldRotation();
    void HandleInput();
    void HandleTap();
    bool HandlePanelHit(VeltoEngine::RaycastHit hit);
    bool HandleStageHit(VeltoEngine::RaycastHit hit);
    void SelectStage(Ref<VeltoEngine::GameObject> object, Ref<PlanetStageIcon> marker);
    void UpdateTurn();
    void Deselect();
    void CloseSelection();

    static Ref<System::Collections::IEnumerator> StageSelectorIntroRoutine(Ref<StageSelector> self);
    static Ref<System::Collections::IEnumerator> StageSelectorResumeRoutine(Ref<StageSelector> self, float seconds);
    static Ref<System::Collections::IEnumerator> StageSelectorRewardRoutine(Ref<StageSelector> self);

    static void DescribeClass(ambrel::ClassBuilder<StageSelector>& c);

private:
    bool HasStoredRotation();
    Ref<VeltoEngine::Animation> ParentAnimation();
    void StartIntroMusic();
    void EnableGlobeSpin(bool enabled);
    void ClearSelection();
};

// Forwards the intro clip's events (on the globe's parent) to the selector.
class StageIntroEvents : public VeltoEngine::MonoBehaviour
{
public:
    Ref<StageSelector> selector;

    void IntroTitle();
    void IntroCaption();
    void FirstStageReveal();
    void IntroFinished();
    // An event of the clip that asks nothing of the selector.
    void IntroMark() {}

    static void DescribeClass(ambrel::ClassBuilder<StageIntroEvents>& c);
};
} // namespace tovanix
