#pragma once
// The level-select globe's markers and the map that rebuilds them. A marker
// (PlanetStageIcon) reads its stage's state from the save store, shows the
// variant of that state and names the markers it unlocks. StageMap rebuilds
// every marker on the first frame of each visit, applying the unlock rules to
// what the last game changed, and queues the markers that changed; the
// selector starts the reveal once the loading cover is gone, the queued
// markers pop in one after another through their TransitionEffect, and the
// rewards of stages opened on the way go to the UnlockShowcase. RevealFinished
// tells the selector that the map is done.
//
// Stored values (stage key followed by the suffixes of GameKeys.h): the state
// (StageState), the just-completed flag written by the game after a won
// battle, and the reward-pending flag. A stored state outside 0-5 or a stage
// number the catalogue lacks is logged and read as Hidden. Main thread only.
#include <cstdint>
#include <string>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Effects/TransitionEffect.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace tovanix
{
namespace StageState
{
constexpr int32_t Hidden = 0;
constexpr int32_t Completed = 1;
constexpr int32_t Open = 2;
constexpr int32_t Revealed = 3;
constexpr int32_t CompletedCounted = 4;
constexpr int32_t Waiting = 5;
} // namespace StageState

inline bool IsStageCompleted(int32_t state)
{
    return state == StageState::Completed || state == StageState::CompletedCounted;
}
inline bool IsStageOpenOrCompleted(int32_t state)
{
    return state == StageState::Open || IsStageCompleted(state);
}

class StageMap;

class PlanetStageIcon : public VeltoEngine::MonoBehaviour
{
public:
    // Child names of the variants prefab; Hidden and Revealed share one.
    static constexpr const char* kLockedVariant = "Locked";
    static constexpr const char* kCompletedVariant = "Completed";
    static constexpr const char* kCompletedAltVariant = "CompletedAlt";
    static constexpr const char* kOpenVariant = "Open";
    static constexpr const char* kCountedVariant = "Perfect";
    static constexpr const char* kWaitingVariant = "Waiting";
    static constexpr const char* kObeliskName = "Obelisk";

    Ref<VeltoEngine::GameObject> variantsPrefab;
    int32_t stageNumber = 0;
    int32_t requirement = 0;
    VeltoEngine::Vector3 globeEuler{};
    Ref<VeltoEngine::Texture> preview;
    Ref<VeltoEngine::GameObject> rewardPrefab;
    Ref<PlanetStageIcon> unlockedBy;
    Ref<VeltoEngine::Renderer> iconRenderer;
    bool altCompleted = false;
    bool downloadable = false;
    Ref<System::String> downloadUrl;
    Ref<Array<VeltoEngine::GameObject>> successors;
    Ref<VeltoEngine::GameObject> visual;
    Ref<System::String> stageKey;
    int32_t state = StageState::Hidden;
    bool justCompleted = false;
    bool openPending = false;
    bool pulseOnOpen = true;

    int32_t get_State() { return state; }
    Ref<VeltoEngine::GameObject> get_Visual() { return visual; }
    Ref<System::String> get_StageKey() { return stageKey; }

    void LoadState();
    void CheckRequirement(int32_t unlockCount);
    void Open(int32_t unlockCount);
    void Reveal();
    void UnlockAfterCompletion(int32_t unlockCount, Ref<StageMap> map);
    void UnlockFromCompleted(int32_t unlockCount, Ref<StageMap> map);
    void RevealSuccessors(Ref<StageMap> map);
    void CreateVisual();
    void MarkRewardPending();
    bool HasPendingReward();
    void ShowPendingReward();
    void FinishOpen();
    void AddPulse();
    void CopyRotationFromObelisk();
    // The editor's marker: a small sphere where the marker sits.
    void OnDrawGizmos();
    static constexpr float kGizmoRadius = 0.05f;

    // The marker of a successor entry: on the object or below it.
    static Ref<PlanetStageIcon> MarkerOf(Ref<VeltoEngine::GameObject> object);

    static void DescribeClass(ambrel::ClassBuilder<PlanetStageIcon>& c);

private:
    void StoreState();
    void OpenSuccessor(Ref<PlanetStageIcon> successor, int32_t unlockCount, Ref<StageMap> map);
    std::string KeyWith(const char* suffix);
};

using StageMapHandler = System::Action<>;
using StageMarkerList = System::Collections::Generic::List<PlanetStageIcon>;

class StageMap : public VeltoEngine::MonoBehaviour
{
public:
    // The hint's place under the first marker's first child, and the radius
    // that makes the hinted marker easier to hit.
    static constexpr float kHintX = -0.2584350f;
    static constexpr float kHintY = 0.1465456f;
    static constexpr float kHintZ = -0.2366778f;
    static constexpr float kHintColliderRadius = 0.45f;
    // The first marker of a reveal waits for the cover's last fade.
    static constexpr float kFirstRevealDelay = 1.5f;

    Ref<VeltoEngine::GameObject> hint;
    Ref<VeltoEngine::GameObject> globeObject;
    Ref<VeltoEngine::Material> openMaterial;
    Ref<VeltoEngine::AudioSource> revealSound;
    Ref<Array<PlanetStageIcon>> stages;
    Ref<StageMarkerList> revealQueue;
    Ref<StageMarkerList> rewardQueue;
    int32_t unlockCount = 0;
    Ref<TransitionFinishedHandler> stepHandler;
    Ref<System::Action<>> showcaseHandler;

    struct StaticFields
    {
        Ref<StageMapHandler> RevealFinished;
    };
    static inline StaticFields s_Statics;
    static void add_RevealFinished(Ref<StageMapHandler> handler);
    static void remove_RevealFinished(Ref<StageMapHandler> handler);

    void Awake();
    void OnDestroy();
    void Start();

    void Build();
    void CreateVisuals();
    void FaceLastOpenStage();
    void StartReveal();
    void OnRevealStepFinished(Ref<TransitionEffect> effect);
    void OnShowcaseFinished();
    void OpenFirstStage();
    void ShowFirstStageHint();
    void SetStagesActive(bool active);
    void SetPathToIcons();
    void EnableDownload() { SetDownloadable(true); }
    void DisableDownload() { SetDownloadable(false); }
    // Editor set-up: every marker's download source, and the markers' names
    // with the old naming part replaced by the current one.
    void InitUrl();
    void InitNames();
    static constexpr const char* kMarkerDownloadSource = "Packs/Stages";
    static constexpr const char* kOldNamePart = "Planet";
    static constexpr const char* kNewNamePart = "Stage";

    static void DescribeClass(ambrel::ClassBuilder<StageMap>& c);

private:
    void SetDownloadable(bool downloadable);
    // Puts the hint on the first child of the marker's transform and shows it.
    void AttachHint(Ref<VeltoEngine::Transform> markerTransform);
    void BeginStep(Ref<PlanetStageIcon> marker, float startDelay);
    static void RaiseRevealFinished();
};
} // namespace tovanix
