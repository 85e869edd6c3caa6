#include "Scripts/Game/Flow/Level.h"

#include <string>

#include "Platform/plugins/RatingPrompt.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Effects/EffectFreezer.h"
#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/Flow/Drag.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HudButtons.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressServices.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
// The rating prompt's request: launches, hours to the first prompt, hours
// between prompts.
constexpr int32_t kLevelRatingLaunches = 20;
constexpr int32_t kLevelRatingFirstHours = 48;
constexpr int32_t kLevelRatingBetweenHours = 168;
const char* const kLevelRatingTitle = "Enjoying Tovanix?";
const char* const kLevelRatingMessage = "Would you rate the game? It only takes a moment.";
const char* const kLevelRatingAppId = "tovanix";
const char* const kLevelGemsChildName = "Gems";
// The placement colliders' layer (10) alone.
constexpr int32_t kLevelMaskLayers = 1 << 10;

// The main camera, or null.
Ref<VeltoEngine::Camera> LevelMainCamera()
{
    return VeltoEngine::Camera::get_main();
}

// The active scene's name, and an additive load by name (the scene
// manager's natives).
Ref<System::String> LevelActiveSceneName()
{
    static InternalCall<void(int32_t*)> s_Active(
        "VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VeltoEngine.SceneManagement.Scene&)");
    static InternalCall<System::String*(int32_t)> s_Name(
        "VeltoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)");
    int32_t handle = 0;
    s_Active(&handle);
    return s_Name(handle);
}

void LevelLoadSceneAdditive(const char* name)
{
    VeltoEngine::SceneManagement::SceneManager::LoadSceneAsyncWithMode(
        Text(name), VeltoEngine::SceneManagement::LoadSceneMode::Additive);
}

bool LevelIsStage(const std::string& key, int32_t stage)
{
    return LevelCatalogue::Contains(stage) && Utf8(LevelCatalogue::NameOf(stage)) == key;
}

// One step of the restart on a manager of the scene: a manager whose
// component the scene lost (a damaged level file) is logged and its step
// skipped, so that the restart still resets every manager there is.
template <typename Manager, typename Step>
void LevelRestartStep(Level& level, Ref<Manager> manager, const char* name, Step step)
{
    if (VeltoEngine::Object::Exists(manager))
    {
        step(manager);
        return;
    }
    LogUnusableData(Ref<VeltoEngine::Component>(&level),
                    std::string("Level.Restart: the scene has no ") + name + "; its reset is skipped");
}
} // namespace

void Level::add_Restarted(Ref<LevelRestartHandler> handler)
{
    auto& statics = Statics<Level>();
    statics.Restarted = System::Delegate::Combine(statics.Restarted, handler);
}

void Level::remove_Restarted(Ref<LevelRestartHandler> handler)
{
    auto& statics = Statics<Level>();
    statics.Restarted = System::Delegate::Remove(statics.Restarted, handler);
}

void Level::Awake()
{
    VeltoEngine::Application::set_runInBackground(true);
    StaticFields& statics = Statics<Level>();
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<Level>(this);

    Ref<VeltoEngine::Transform> gemsChild = get_transform()->Find(Text(kLevelGemsChildName));
    if (VeltoEngine::Object::Exists(gemsChild))
    {
        gemsObject = gemsChild->get_gameObject();
        gemsPool = gemsObject->GetComponent<GemsPool>();
    }

    const bool fromMenu = GUICamera::HasLiveInstance();
    if (fromMenu)
        stageKey = SaveManager::GetString(Text(keys::kPendingScene), Text(""));
    else
        stageKey = LevelActiveSceneName(); // the level's scene was opened by itself
    // A key the catalogue lacks would leave pause and restart dead if it
    // stopped the awake step: log it and go on with stage 0.
    Try([&] { stageId = LevelCatalogue::IdOf(stageKey); },
        Catch<System::Collections::Generic::KeyNotFoundException>(
            [&]
            {
                stageId = 0;
                VeltoEngine::Debug::LogAsErrorWithContext(
                    Ref<System::Object>(
                        Text("Level: the stage \"" + Utf8(stageKey) + "\" is not in the level catalogue")),
                    Ref<VeltoEngine::Object>(this));
            }));
    // One line per stage started, so a run's log shows which stages were
    // played (after a continue, the next one).
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text("Level: stage " + Utf8(stageKey) + " starts")));
    if (fromMenu)
        SaveManager::SetString(Text(keys::kPendingScene), Text(""));
    else
        LevelLoadSceneAdditive(keys::kGuiSceneName);

    drag = GetComponent<Drag>();
    groundRenderer = GetComponent<VeltoEngine::Renderer>();
    Ref<VeltoEngine::Camera> camera = LevelMainCamera();
    cameraZoom = camera.GetObject() != nullptr ? camera->GetComponent<CameraIntroZoom>() : Ref<CameraIntroZoom>();
    if (!VeltoEngine::Object::Exists(cameraZoom))
        LogUnusableData(
            Ref<VeltoEngine::Component>(this),
            "Level.cameraZoom: the main camera has no CameraIntroZoom; the battle begins without the intro");
    Ref<Level> self(this);
    resumeHandler = LevelRestartHandler::Create<&Level::OnResumeRequested>(self);
    restartHandler = LevelRestartHandler::Create<&Level::OnRestartRequested>(self);
    endDialogHandler = LevelRestartHandler::Create<&Level::OnEndDialogRestart>(self);
    PauseMenu::add_ResumePressed(resumeHandler);
    PauseMenu::add_RestartConfirmed(restartHandler);
    DialogEndGame::add_Restarting(endDialogHandler);
}

void Level::OnDestroy()
{
    PauseMenu::remove_ResumePressed(resumeHandler);
    PauseMenu::remove_RestartConfirmed(restartHandler);
    DialogEndGame::remove_Restarting(endDialogHandler);
}

void Level::Start()
{
    if (SaveManager::HasKey(Text(keys::kAutoPlay)))
    {
        SaveManager::DeleteKey(Text(keys::kAutoPlay));
        DebugWindow::get_Instance()->ReapplyAutoPlayer();
    }
    SetGroundFilterMode(1);
}

void Level::SetPaused(bool paused)
{
    if (paused)
    {
        state = kLevelPaused;
    }
    else
    {
        VeltoEngine::Time::set_timeScale(1.0f);
        state = kLevelRunning;
    }
    // What moves by the frame time (emitters, trails, scripts off the GUI's
    // layer) stands still while the level is paused and is given back on
    // resume, before the listeners hear of it.
    EffectFreezer::SetFrozen(paused);
    GameStatus::RaisePauseChanged(paused);
}

void Level::StartIfWaiting()
{
    if (state != kLevelWaiting)
        return;
    state = kLevelRunning;
    PlayIntro();
}

void Level::PlayIntro()
{
    if (VeltoEngine::Object::Exists(cameraZoom))
    {
        cameraZoom->Play(true);
        return;
    }
    // As an intro of no length begins the battle: at once, and without the
    // battle-started event, which only an intro's end raises.
    if (VeltoEngine::Object::Exists(TapSelection::get_Instance()))
        TapSelection::get_Instance()->SetBusy(false);
    if (VeltoEngine::Object::Exists(WaveManager::get_Instance()))
        WaveManager::get_Instance()->AnnounceNextWave();
    if (TowerPlaceManager::HasLiveInstance())
        TowerPlaceManager::get_Instance()->StartReveal();
}

void Level::BeginPlay()
{
    restoredBeforePlay = false;
    TouchController::SetInputEnabled(true);
    if (SaveManager::ReadIntOrReset(keys::kResumeFlag, 0) != 0)
    {
        SetPaused(true);
        return;
    }
    state = kLevelRunning;
    PlayIntro();
}

void Level::Restart()
{
    restoredBeforePlay = false;
    VeltoEngine::Time::set_timeScale(1.0f);
    LevelRestartStep(*this, SoundPlayer::get_Instance(), "SoundPlayer", [](auto m) { m->StopAll(); });
    LevelRestartStep(*this, MusicManager::get_Instance(), "MusicManager", [](auto m) { m->RestoreMusic(); });
    state = kLevelRunning;
    LevelRestartStep(*this, GameStatus::get_Instance(), "GameStatus", [](auto m) { m->ResetStats(); });
    LevelRestartStep(*this, CoinsManager::get_Instance(), "CoinsManager", [](auto m) { m->ClearAll(); });
    LevelRestartStep(*this, MonsterManager::get_Instance(), "MonsterManager", [](auto m) { m->ReleaseAll(); });
    LevelRestartStep(*this, TowerManager::get_Instance(), "TowerManager", [](auto m) { m->Clear(); });
    LevelRestartStep(*this, WaveManager::get_Instance(), "WaveManager", [](auto m) { m->ResetLevel(); });
    AbilityManager::get_Instance()->ResetAll();
    LevelRestartStep(*this, TowerPlaceManager::get_Instance(), "TowerPlaceManager", [](auto m) { m->SkipReveal(); });
    LevelRestartStep(*this, TowerMenu::get_Instance(), "TowerMenu", [](auto m) { m->Reset(); });
    gemsPool->ResetLevel();
    if (Ref<LevelRestartHandler> handlers = Statics<Level>().Restarted)
        handlers->Invoke();
    AchievementTracker::get_Instance()->ResetLevelFlags();
    LevelRestartStep(*this, WaveManager::get_Instance(), "WaveManager", [](auto m) { m->AnnounceNextWave(); });
}

void Level::OnResumeRequested()
{
    SetPaused(false);
}

void Level::OnRestartRequested()
{
    SetPaused(false);
    Restart();
}

void Level::OnEndDialogRestart()
{
    // The end dialog restarts the level itself before it raises the event;
    // restarting again here would raise Restarted twice per retry (the bot
    // counted two attempts, the wave announcement ran twice).
}

void Level::RecordResult()
{
    const int32_t lives = GameStatus::get_Instance()->GetLives();
    const std::string key = Utf8(stageKey);
    if (lives == startLives && !isTutorial && !LevelIsStage(key, 11))
        plugins::RatingPrompt::Request(kLevelRatingLaunches, kLevelRatingFirstHours, kLevelRatingBetweenHours,
                                       kLevelRatingTitle, kLevelRatingMessage, kLevelRatingAppId);
    const std::string statusKey = key + keys::kStateSuffix;
    const int32_t status = SaveManager::ReadIntOrReset(statusKey.c_str(), 0);
    if (status == keys::kStatusPerfect)
        return;
    UnlockFollowingStages(status);
    if (status != keys::kStatusCompleted)
        NoteFirstWin();
    const std::string completedKey = key + keys::kPlayedSuffix;
    if (lives != startLives || isTutorial)
    {
        if (status == keys::kStatusCompleted)
            return;
        SaveManager::SetInt(statusKey.c_str(), keys::kStatusCompleted);
        SaveManager::SetInt(completedKey.c_str(), 1);
        return;
    }
    SaveManager::SetInt(statusKey.c_str(), keys::kStatusPerfect);
    SaveManager::SetInt(completedKey.c_str(), 1);
    SaveManager::SetInt(keys::kPerfectCountKey, SaveManager::ReadIntOrReset(keys::kPerfectCountKey, 0) + 1);
}

void Level::NoteFirstWin()
{
    // A second stage is open now: the level select's stage arrows show, and
    // its remaining-items panel counts this stage's items as spent and opens
    // once by itself on the next visit.
    SaveManager::SetInt(keys::kStageArrowsUnlocked, 1);
    SaveManager::SetInt(keys::kRemainingFeature, 1);
    SaveManager::SetInt(keys::kRemainingShowOnce, 1);
    SaveManager::SetInt(keys::kRemainingSpent,
                        SaveManager::ReadIntOrReset(keys::kRemainingSpent, 0) + keys::kRemainingItemsPerStage);
}

void Level::UnlockFollowingStages(int32_t previousStatus)
{
    const std::string key = Utf8(stageKey);
    if (LevelIsStage(key, 10))
    {
        SaveManager::SetInt(keys::kOpeningDoneKey, 1);
    }
    else if (LevelIsStage(key, 11))
    {
        SaveManager::SetInt(keys::kSecondDoneKeyA, 1);
        SaveManager::SetInt(keys::kSecondDoneKeyB, 1);
    }
    else if (LevelIsStage(key, 63))
    {
        SaveManager::SetInt(keys::kFinaleDoneKey, 1);
        if (previousStatus == keys::kStatusAvailable)
            AchievementTracker::ReportLastStage();
    }
    // The catalogue lists what each stage needs; the stages this one opens
    // are those that need it.
    Ref<System::Collections::Generic::List<System::String>> following = LevelCatalogue::GetFollowingStages(stageId);
    for (int32_t index = 0; index < following->Count(); ++index)
        SaveManager::SetInt((std::string(keys::kUnlockPrefix) + Utf8((*following)[index])).c_str(), 1);
}

void Level::ClearResumeFlag()
{
    SaveManager::SetInt(keys::kResumeFlag, 0);
}

void Level::ExitToMenu()
{
    SaveManager::SetInt(keys::kResumeFlag, 0);
    // The level select comes next; a stage the automatic player stored there
    // is started from it.
    const char* pending = keys::kReturnScene;
    if (GameStatus::GetLastLivesGain() != 0)
    {
        Ref<AutoPlayer> player = GameStatus::get_Instance()->GetAutoPlayerComponent();
        if (!VeltoEngine::Object::Exists(player))
        {
            pending = keys::kAlternativeReturnScene;
            SaveManager::SetInt(keys::kShowLivesGain, 0);
        }
    }
    SaveManager::SetString(Text(keys::kPendingScene), Text(pending));
    GUILoadingScreen::get_Instance()->Cover();
}

bool Level::IsSavedStateReady()
{
    return GameStatus::get_Instance()->IsStarted() && CoinsManager::get_Instance()->IsReady() &&
           WaveManager::get_Instance()->IsSavedStateReady() && MonsterManager::get_Instance()->IsReady() &&
           gemsPool->IsReady() && TowerManager::get_Instance()->IsReady();
}

void Level::RestoreSavedState()
{
    SaveManager::DeleteKey(Text(keys::kResumeFlag));
    SaveManager::DeleteKey(Text(keys::kResumeScene));
    if (VeltoEngine::Object::Exists(cameraZoom))
        cameraZoom->Play(false);
    GameStatus::get_Instance()->LoadStats();
    CoinsManager::get_Instance()->RestoreCoins();
    WaveManager::get_Instance()->RestoreState();
    MonsterManager::get_Instance()->LoadAll();
    gemsPool->RestoreSavedState();
    TowerManager::get_Instance()->LoadAll();
    GUICamera::get_Instance()->RestoreTowerBar();
    if (TowerResearch::HasLiveInstance())
        TowerResearch::get_Instance()->Load();
    // The camera stands at the intro's end, which the restored battle skips:
    // the battle-start effects run here (screen corners, the camera's area,
    // the speed button), and the saved wave is not announced again.
    GameStatus::RaiseBattleStarted();
    // A handler may have begun play or left the level meanwhile.
    restoredBeforePlay = state == kLevelNotStarted || state == kLevelWaiting;
}

void Level::OnApplicationPause(bool paused)
{
    if (!paused)
        return;
    // Restored but not yet playing (the cover is still up): the records were
    // deleted by the restore, so they are written again from the restored
    // battle, or a stop now would lose it. Nothing is paused: play has not begun.
    if (restoredBeforePlay && (state == kLevelNotStarted || state == kLevelWaiting))
    {
        SaveForResume();
        return;
    }
    if (state != kLevelRunning && state != kLevelPaused)
        return;
    // The engine sends the message to every object in an order of its own:
    // running the pause button's step here puts it first. Once the level is
    // paused the button's own delivery does nothing more.
    Ref<GUIButtonPause> pauseButton = GUIButtonPause::get_Instance();
    if (VeltoEngine::Object::Exists(pauseButton))
        pauseButton->OnApplicationPause(true);
    // A pause listener may have ended or left the level meanwhile.
    if (state != kLevelRunning && state != kLevelPaused)
        return;
    SaveForResume();
}

void Level::SaveForResume()
{
    GameStatus::get_Instance()->SaveStats();
    CoinsManager::get_Instance()->SaveCoins();
    WaveManager::get_Instance()->SaveState();
    MonsterManager::get_Instance()->SaveAll();
    gemsPool->SaveState();
    TowerManager::get_Instance()->SaveAll();
    GUICamera::get_Instance()->SaveTowerBar();
    if (TowerResearch::HasLiveInstance())
        TowerResearch::get_Instance()->Save();
    // The flag goes last: a save step that raised leaves no flag pointing at
    // a half-written battle.
    SaveManager::SetString(Text(keys::kResumeScene), stageKey);
    SaveManager::SetInt(keys::kResumeFlag, 1);
}

void Level::ResetProgress()
{
    static InternalCall<void()> s_DeleteAll("VeltoEngine.PlayerPrefs::DeleteAll()");
    s_DeleteAll();
    SaveManager::SetInt(keys::kSaveInitialised, 1);
    SaveManager::SetInt(keys::kResumeFlag, 0);
    for (int32_t index = 0; index < LevelCatalogue::Count(); ++index)
    {
        const std::string key = Utf8(LevelCatalogue::NameOf(LevelCatalogue::IdAt(index)));
        SaveManager::SetInt((key + keys::kStateSuffix).c_str(), keys::kStatusNotAvailable);
    }
    if (LevelCatalogue::Contains(11))
        SaveManager::SetInt((Utf8(LevelCatalogue::NameOf(11)) + keys::kStateSuffix).c_str(), keys::kStatusAvailable);
}

float Level::GetHealthMultiplier()
{
    if (difficulty >= 0 && difficulty <= 2)
        return healthMultipliers[difficulty];
    return 1.0f;
}

bool Level::IsMaskSolidAt(VeltoEngine::Vector3 point)
{
    if (!VeltoEngine::Object::Exists(maskTexture))
        return true;
    VeltoEngine::RaycastHit hit;
    if (!VeltoEngine::Physics::Raycast(point, VeltoEngine::Vector3(0.0f, -1.0f, 0.0f), hit,
                                       VeltoEngine::Mathf::Infinity, kLevelMaskLayers))
        return true;
    const VeltoEngine::Vector2 uv = hit.GetTextureCoord();
    // Single-precision products, truncated toward zero.
    const float u = uv.x * static_cast<float>(maskTexture->get_width());
    const float v = uv.y * static_cast<float>(maskTexture->get_height());
    return maskTexture->GetPixel(static_cast<int32_t>(u), static_cast<int32_t>(v)).a != 0.0f;
}

bool Level::IsLevelCleared()
{
    Ref<MonsterManager> monsters = MonsterManager::get_Instance();
    if (monsters->GetCount() > 0)
        return false;
    if (!WaveManager::get_Instance()->IsFinished())
        return false;
    return monsters->GetDyingCount() <= 0;
}

void Level::SpawnDraggedTower(Ref<VeltoEngine::GameObject> prefab, int32_t fingerId, float screenX, float screenY)
{
    Ref<VeltoEngine::GameObject> spawned = VeltoEngine::Object::Instantiate(prefab);
    Ref<Tower> tower = spawned->GetComponent<Tower>();
    tower->BeginPlacing(TowerManager::get_Instance()->GetTowerCount() + 1);
    tower->SetPrefabName(prefab->get_name());
    drag->Grab(spawned, fingerId, screenX, screenY);
}

Ref<VeltoEngine::GameObject> Level::FindTowerPrefab(Ref<System::String> prefabName)
{
    return GUICamera::get_Instance()->FindTowerPrefab(prefabName);
}

void Level::SetGroundFilterMode(int32_t mode)
{
    if (!VeltoEngine::Object::Exists(groundRenderer))
        return;
    Ref<VeltoEngine::Material> material = groundRenderer->get_material();
    if (!VeltoEngine::Object::Exists(material))
        return;
    Ref<VeltoEngine::Texture> texture = material->get_mainTexture();
    if (VeltoEngine::Object::Exists(texture))
        texture->set_filterMode(mode);
}

VeltoEngine::Vector3 Level::GetGroundMin()
{
    if (!VeltoEngine::Object::Exists(groundRenderer))
        ambrel::RaiseNullReference();
    return groundRenderer->get_bounds().GetMin();
}

VeltoEngine::Vector3 Level::GetGroundMax()
{
    if (!VeltoEngine::Object::Exists(groundRenderer))
        ambrel::RaiseNullReference();
    return groundRenderer->get_bounds().GetMax();
}

void Level::ComputeScreenCorners()
{
    Ref<VeltoEngine::Camera> camera = LevelMainCamera();
    if (camera.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    const VeltoEngine::Vector3 a = camera->ScreenToWorldPoint(
        VeltoEngine::Vector3(0.0f, static_cast<float>(VeltoEngine::Screen::get_height()), 0.0f));
    screenTopLeft = VeltoEngine::Vector3(a.x, 0.0f, a.z);
    const VeltoEngine::Vector3 b = camera->ScreenToWorldPoint(
        VeltoEngine::Vector3(static_cast<float>(VeltoEngine::Screen::get_width()), 0.0f, 0.0f));
    screenBottomRight = VeltoEngine::Vector3(b.x, 0.0f, b.z);
}

bool Level::IsLastStage()
{
    return !LevelCatalogue::Contains(stageId + 1);
}

bool Level::StageExists(int32_t stage)
{
    return LevelCatalogue::Contains(stage);
}

Ref<System::String> Level::GetNextStageKey()
{
    return LevelCatalogue::NameOf(stageId + 1);
}

void Level::DescribeClass(ambrel::ClassBuilder<Level>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Stage/Level">)
        .VELTO_FIELD(Level, startLives)
        .VELTO_FIELD(Level, startMoney)
        .VELTO_FIELD(Level, difficulty)
        .VELTO_FIELD(Level, maskTexture)
        .VELTO_FIELD(Level, towerPrefabs)
        .VELTO_FIELD(Level, powerUpTarget)
        .VELTO_FIELD(Level, stageId, kRunTime)
        .VELTO_FIELD(Level, stageKey, kRunTime)
        .VELTO_FIELD(Level, state, kRunTime)
        .VELTO_FIELD(Level, gemsObject, kRunTime)
        .VELTO_FIELD(Level, gemsPool, kRunTime)
        .VELTO_FIELD(Level, drag, kRunTime)
        .VELTO_FIELD(Level, groundRenderer, kRunTime)
        .VELTO_FIELD(Level, cameraZoom, kRunTime)
        .VELTO_FIELD(Level, screenTopLeft, kRunTime)
        .VELTO_FIELD(Level, screenBottomRight, kRunTime)
        .VELTO_FIELD(Level, isTutorial, kRunTime)
        .StaticField("Restarted", &s_Statics.Restarted, ambrel::kFieldPrivate)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(Level, GetState)
        .VELTO_METHOD(Level, SetState)
        .VELTO_METHOD(Level, SetPaused)
        .VELTO_METHOD(Level, StartIfWaiting)
        .VELTO_METHOD(Level, BeginPlay)
        .VELTO_METHOD(Level, SpawnDraggedTower)
        .VELTO_METHOD(Level, Restart)
        .VELTO_METHOD(Level, RecordResult)
        .VELTO_METHOD(Level, GetHealthMultiplier)
        .VELTO_METHOD(Level, IsMaskSolidAt)
        .VELTO_METHOD(Level, IsLevelCleared)
        .VELTO_METHOD(Level, SaveForResume)
        .VELTO_METHOD(Level, ComputeScreenCorners)
        .VELTO_METHOD(Level, SetGroundFilterMode)
        .VELTO_METHOD(Level, GetGroundMin)
        .VELTO_METHOD(Level, GetGroundMax)
        .VELTO_METHOD(Level, ResetProgress)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Skasuj Save'a">);
}
} // namespace tovanix
