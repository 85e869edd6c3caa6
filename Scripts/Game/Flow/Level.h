#pragma once
// tovanix.Level: the coordinator of a battle scene. It owns the game state
// word every unit consults (LevelState below), pauses and resumes through it (the pause never touches the time
// scale), restarts the level by resetting every manager in a fixed order,
// records the result of a finished level and answers a few questions of the
// level (health multiplier, cleared, screen corners). Reached through the
// static Instance, never created on demand; the instance is not cleared on
// destruction (the engine's null rule then treats it as null).
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace tovanix
{
using LevelRestartHandler = System::Action<>;

// The game state word (`Level::state`). Saved levels and scripts hold the
// number, so the values never change; the word stays an int32 field.
enum LevelState : int32_t
{
    kLevelNotStarted = 0, // the field default; also what callers assume with no level
    kLevelWaiting = 1,    // play is held: tutorial explanations, a help page on screen
    kLevelRunning = 2,
    kLevelPaused = 3,
    kLevelEnded = 4, // won or lost
};

class Level : public VeltoEngine::MonoBehaviour
{
public:
    int32_t startLives = 10;
    int32_t startMoney = 100;
    int32_t difficulty = 0;
    Ref<VeltoEngine::GameObject> defaultPaths[3];
    // Readable placement mask: a fully transparent pixel refuses a point.
    Ref<VeltoEngine::Texture2D> maskTexture;
    Ref<Array<VeltoEngine::GameObject>> towerPrefabs;
    // The HUD object collected pickups fly to.
    Ref<VeltoEngine::GameObject> powerUpTarget;
    int32_t stageId = 0;
    float healthMultipliers[3] = {1.0f, 1.5f, 2.0f};
    Ref<System::String> stageKey;
    int32_t state = kLevelNotStarted;
    Ref<VeltoEngine::GameObject> gemsObject;
    Ref<GemsPool> gemsPool;
    Ref<Drag> drag;
    Ref<VeltoEngine::Renderer> groundRenderer;
    Ref<CameraIntroZoom> cameraZoom;
    VeltoEngine::Vector3 screenTopLeft{};
    VeltoEngine::Vector3 screenBottomRight{};
    bool isTutorial = false;
    // A saved battle was restored and play has not begun: its records are
    // already deleted, so a background in this time saves the restored battle.
    bool restoredBeforePlay = false;
    Ref<LevelRestartHandler> resumeHandler;
    Ref<LevelRestartHandler> restartHandler;
    Ref<LevelRestartHandler> endDialogHandler;

    struct StaticFields
    {
        Ref<LevelRestartHandler> Restarted;
        Ref<Level> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<Level> get_Instance() { return Statics<Level>().Instance; }
    static void add_Restarted(Ref<LevelRestartHandler> handler);
    static void remove_Restarted(Ref<LevelRestartHandler> handler);

    void Awake();
    void Start();
    void OnDestroy();

    int32_t GetState() { return state; }
    void SetState(int32_t value) { state = value; }
    void SetPaused(bool paused);
    void StartIfWaiting();
    void BeginPlay();
    // The intro zoom of cameraZoom; without one, the battle begins at once.
    void PlayIntro();
    void Restart();
    void OnResumeRequested();
    void OnRestartRequested();
    void OnEndDialogRestart();

    void RecordResult();
    void UnlockFollowingStages(int32_t previousStatus);
    // A stage won for the first time: the level select's arrows and
    // remaining-items panel follow it.
    void NoteFirstWin();
    static void ClearResumeFlag();
    // Leaves the level through the loading screen for the next stage of the
    // level catalogue (the stage after this one in catalogue order); after
    // the catalogue's last stage, or without a level, for the menu.
    static void ExitToMenu();
    bool IsSavedStateReady();
    void RestoreSavedState();
    // The application's pause message. Going to the background with the
    // level running or paused, the pause button's step runs first (it pauses
    // the level and opens the pause screen), then the battle is saved for
    // resuming.
    void OnApplicationPause(bool paused);
    // Every manager's save step, in the order RestoreSavedState reads them
    // back, then the resume scene (this stage) and the resume flag 1.
    void SaveForResume();
    // Deletes every preference and makes the stages available anew. Static:
    // it reads nothing of a level, and the menus that offer it have none.
    static void ResetProgress();

    float GetHealthMultiplier();
    // False only when the ray straight down from the point hits the placement
    // layer where the mask's pixel is fully transparent; true whenever it
    // cannot tell (no mask, nothing hit).
    bool IsMaskSolidAt(VeltoEngine::Vector3 point);
    // No live monster, every wave played and nothing dying.
    static bool IsLevelCleared();
    bool IsDragging() { return drag->IsDragging(); }
    static Ref<VeltoEngine::GameObject> FindTowerPrefab(Ref<System::String> prefabName);
    // A new tower from the prefab, numbered after the built ones and named
    // after the prefab, held by the drag under the finger.
    virtual void SpawnDraggedTower(Ref<VeltoEngine::GameObject> prefab, int32_t fingerId, float screenX, float screenY);
    // The screen's top-left and bottom-right corners on the ground plane.
    void ComputeScreenCorners();
    VeltoEngine::Vector3 GetScreenTopLeft() { return screenTopLeft; }
    VeltoEngine::Vector3 GetScreenBottomRight() { return screenBottomRight; }
    // The paths a wave takes where it has none of its own (may be none).
    Ref<VeltoEngine::GameObject> GetDefaultArrivalPath() { return defaultPaths[0]; }
    Ref<VeltoEngine::GameObject> GetDefaultDeparturePath() { return defaultPaths[1]; }
    Ref<VeltoEngine::GameObject> GetDefaultSpawnPath() { return defaultPaths[2]; }
    void SetDefaultSpawnPath(Ref<VeltoEngine::GameObject> path) { defaultPaths[2] = path; }
    // The filter mode (0 point, 1 bilinear) of the ground renderer's main
    // texture; nothing when the level has no renderer, material or texture.
    void SetGroundFilterMode(int32_t mode);
    // The corners of the ground renderer's world bounds.
    VeltoEngine::Vector3 GetGroundMin();
    VeltoEngine::Vector3 GetGroundMax();

    Ref<VeltoEngine::GameObject> GetGemsObject() { return gemsObject; }
    void SetGemsObject(Ref<VeltoEngine::GameObject> value) { gemsObject = value; }
    Ref<GemsPool> GetGemsPool() { return gemsPool; }
    Ref<VeltoEngine::GameObject> GetPowerUpTarget() { return powerUpTarget; }
    Ref<System::String> GetStageKey() { return stageKey; }
    void SetStageKey(Ref<System::String> key) { stageKey = key; }
    void SetTutorial(bool tutorial) { isTutorial = tutorial; }
    bool IsTutorial() { return isTutorial; }
    bool IsLastStage();
    static bool StageExists(int32_t stage);
    Ref<System::String> GetNextStageKey();

    static void DescribeClass(ambrel::ClassBuilder<Level>& c);
};
} // namespace tovanix
