/*
 * Assembles a whole battle from real game scripts and recording doubles, steps it by hand and
 * takes it apart again. Static initializers register the engine classes and the doubles; SetUp
 * installs the fake natives and opens a fresh preference file, BuildBattle creates the scene in
 * the order its scripts depend on each other, and Frame drives it through the clock. Doubles write
 * to Calls() and fake natives to Natives(), both shared by the process, so they are emptied before
 * a test and again once the build is done. The main camera and the clock's state are process-wide
 * too, and TearDown puts them back.
 */
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "Platform/kit/UserDefaults.h"
#include "Platform/plugins/RatingPrompt.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Effects/EffectFreezer.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/EngineValues.h"

namespace GameTests
{
namespace
{
constexpr uint32_t kBattleVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;

// The battle's monsters, bosses and waves show and hide renderers and write
// their quads, and its pause stands emitters, legacy animations and trails
// still: every world the battle runs in knows these classes.
const TestClassRegistration s_BattleEngineClasses(
    []
    {
        RegisterMeshClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        Renderer::RegisterClass();
        MeshFilter::RegisterClass();
        MeshRenderer::RegisterClass();
        RegisterAnimationClasses();
        RegisterLegacyParticleClasses();
        TrailRenderer::RegisterClass();
    });

// The bool exists for its initializer, which hands the lambda to AddTestClasses before main runs.
// Each Parent call repeats the C++ base class of the double, so a change of base has to be made in
// both places.
const bool s_BattleTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<PathDouble>("GameTests", "PathDouble",
                              [](ambrel::ClassBuilder<PathDouble>& c) { c.Parent<tovanix::RNS>(); });
        image.Add<MonsterDouble>("GameTests", "MonsterDouble",
                                 [](ambrel::ClassBuilder<MonsterDouble>& c) { c.Parent<tovanix::Monster>(); });
        image.Add<WaveDouble>("GameTests", "WaveDouble",
                              [](ambrel::ClassBuilder<WaveDouble>& c) { c.Parent<tovanix::Wave>(); });
        image.Add<TowerDouble>("GameTests", "TowerDouble",
                               [](ambrel::ClassBuilder<TowerDouble>& c) { c.Parent<tovanix::Tower>(); });
        image.Add<SoundDouble>("GameTests", "SoundDouble",
                               [](ambrel::ClassBuilder<SoundDouble>& c) { c.Parent<tovanix::SoundPlayer>(); });
        image.Add<MusicDouble>("GameTests", "MusicDouble",
                               [](ambrel::ClassBuilder<MusicDouble>& c) { c.Parent<tovanix::MusicManager>(); });
        image.Add<CoinsDouble>("GameTests", "CoinsDouble",
                               [](ambrel::ClassBuilder<CoinsDouble>& c) { c.Parent<tovanix::CoinsManager>(); });
        image.Add<AbilitiesDouble>("GameTests", "AbilitiesDouble",
                                   [](ambrel::ClassBuilder<AbilitiesDouble>& c)
                                   { c.Parent<tovanix::AbilityManager>(); });
        image.Add<GemsDouble>("GameTests", "GemsDouble",
                              [](ambrel::ClassBuilder<GemsDouble>& c) { c.Parent<tovanix::GemsPool>(); });
        image.Add<PlacesDouble>("GameTests", "PlacesDouble",
                                [](ambrel::ClassBuilder<PlacesDouble>& c) { c.Parent<tovanix::TowerPlaceManager>(); });
        image.Add<TowerMenuDouble>("GameTests", "TowerMenuDouble",
                                   [](ambrel::ClassBuilder<TowerMenuDouble>& c) { c.Parent<tovanix::TowerMenu>(); });
        image.Add<AchievementsDouble>("GameTests", "AchievementsDouble",
                                      [](ambrel::ClassBuilder<AchievementsDouble>& c)
                                      { c.Parent<tovanix::AchievementTracker>(); });
        image.Add<SocialDouble>("GameTests", "SocialDouble",
                                [](ambrel::ClassBuilder<SocialDouble>& c) { c.Parent<tovanix::SocialCenter>(); });
        image.Add<EndScreenDouble>("GameTests", "EndScreenDouble",
                                   [](ambrel::ClassBuilder<EndScreenDouble>& c)
                                   { c.Parent<tovanix::DialogEndGame>(); });
        image.Add<ScreenStackDouble>("GameTests", "ScreenStackDouble",
                                     [](ambrel::ClassBuilder<ScreenStackDouble>& c)
                                     { c.Parent<tovanix::ScreenStack>(); });
        image.Add<GUICameraDouble>("GameTests", "GUICameraDouble",
                                   [](ambrel::ClassBuilder<GUICameraDouble>& c) { c.Parent<tovanix::GUICamera>(); });
        image.Add<OverlayDouble>("GameTests", "OverlayDouble",
                                 [](ambrel::ClassBuilder<OverlayDouble>& c) { c.Parent<tovanix::TweenBase>(); });
        image.Add<LoadingScreenDouble>("GameTests", "LoadingScreenDouble",
                                       [](ambrel::ClassBuilder<LoadingScreenDouble>& c)
                                       { c.Parent<tovanix::GUILoadingScreen>(); });
        image.Add<IntroDouble>("GameTests", "IntroDouble",
                               [](ambrel::ClassBuilder<IntroDouble>& c) { c.Parent<tovanix::CameraIntroZoom>(); });
        (void)kBattleVirtual;
    });

// ---- fake natives ----
float BattleGetDeltaTime()
{
    // The scale is applied here, so a scale of 2 turns a 1/60 s frame into 1/30 s and a scale of 0
    // makes the delta 0.
    return Natives().frameDelta * Natives().timeScale;
}
void BattleSetTimeScale(float scale)
{
    // Each call is recorded, also one that repeats the current value, so a test can tell a set
    // from no set. Writing Natives().timeScale directly, as ResetClock does, leaves no record.
    Natives().timeScale = scale;
    Natives().timeScaleSets.push_back(scale);
}
// The main camera: a camera script object on the intro double's component.
System::Object* s_BattleMainCamera = nullptr;
// Holds the managed camera whose plain pointer the fake get_main hands out. BuildBattle sets both
// and TearDown clears both; outside a built battle the main camera is null.
Ref<VeltoEngine::Camera> s_BattleCameraObject;
VeltoEngine::Camera* BattleMainCamera()
{
    return static_cast<VeltoEngine::Camera*>(s_BattleMainCamera);
}
// A fixed mapping that ignores the camera: 100 pixels are one unit, screen y becomes world z and
// the height is 5. The screen point (250, 400) gives (2.5, 5, 4).
void BattleScreenToWorld(VeltoEngine::Camera*, Vector3f* screen, Vector3f* world)
{
    *world = Vector3f(screen->x / 100.0f, 5.0f, screen->y / 100.0f);
}
int32_t BattleSendEventName(System::Object*, System::String* name)
{
    Natives().analytics.push_back(name->ToUtf8());
    return 0;
}
// An event with data gets its entry here, when it is created, and not when it is sent.
void BattleCreateEventData(System::Object*, System::String* name)
{
    Natives().analytics.push_back(name->ToUtf8());
}
// Extends the newest entry, so the texts of an event must follow its creation with no other event
// between them. An event "Win" given the key "stage" and the value "3" reads "Win stage=3".
int32_t BattleAddEventText(System::Object*, System::String* key, System::String* value)
{
    Natives().analytics.back() += " " + key->ToUtf8() + "=" + value->ToUtf8();
    return 1;
}
// Adds no entry, because BattleCreateEventData has already written one; recording here would count
// the event twice.
int32_t BattleSendEvent(System::Object*, System::Object*)
{
    return 0;
}
// One empty function serves three natives: the destruction of event data and both the creation and
// destruction of the handler. None of them has native state to make or free.
void BattleAnalyticsWrapperCall(System::Object*) {}

} // namespace

// Runs from every SetUp but registers once. The registered functions keep their state in
// Natives(), which SetUp renews, so they need no new registration for the next test.
void EnsureBattleNatives()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    s_Ready = true;
    ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &BattleGetDeltaTime);
    ambrel::AddInternalCall("VeltoEngine.Time::set_timeScale", &BattleSetTimeScale);
    ambrel::AddInternalCall("VeltoEngine.Camera::get_main", &BattleMainCamera);
    ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", &BattleScreenToWorld);
    ambrel::AddInternalCall("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName", &BattleSendEventName);
    ambrel::AddInternalCall("VeltoEngine.Analytics.CustomEventData::InternalCreate", &BattleCreateEventData);
    ambrel::AddInternalCall("VeltoEngine.Analytics.CustomEventData::AddString", &BattleAddEventText);
    ambrel::AddInternalCall("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent", &BattleSendEvent);
    ambrel::AddInternalCall("VeltoEngine.Analytics.CustomEventData::InternalDestroy", &BattleAnalyticsWrapperCall);
    ambrel::AddInternalCall("VeltoEngine.Analytics.VeltoAnalyticsHandler::InternalCreate", &BattleAnalyticsWrapperCall);
    ambrel::AddInternalCall("VeltoEngine.Analytics.VeltoAnalyticsHandler::InternalDestroy",
                            &BattleAnalyticsWrapperCall);
}

namespace
{
void ParentTo(GameObject* child, GameObject* parent)
{
    // The child keeps its local position, so it moves along with the parent instead of staying
    // where it was in the world.
    child->GetTransform()->SetParent(parent->GetTransform(), kTransformLocalPositionStays);
}

// AddScript yields the native component and ScriptOf the typed script object on it; the battle's
// references hold the latter.
template <typename T>
Ref<T> AddBattleScript(GameObject* gameObject)
{
    return ScriptOf<T>(AddScript<T>(*gameObject));
}
} // namespace

BattleNatives& Natives()
{
    // Built on first use, so it is ready for whichever caller comes first. SetUp assigns into this
    // same object, which keeps references to it valid from test to test.
    static BattleNatives s_Natives;
    return s_Natives;
}

// ---- doubles ----
void MonsterDouble::Tick()
{
    // A spawned monster takes its mode from the wave, where the default is 1, so unless a test
    // changes it a monster dies on its first step. Die and Escape release the monster, so nothing
    // may use it after them here.
    if (m_Mode == 1)
        Die();
    else if (m_Mode == 2)
        Escape();
    else if (m_Mode == 3)
        Calls().push_back("Monster.Tick");
}

// Tells the hub, then the wave, and gives the monster back last, so both see it before the manager
// lets go of it. The wave is used without a check: a monster made by hand needs one before it may
// die or escape.
void MonsterDouble::Die()
{
    // Health is zero before the hub hears of the kill, so a handler that reads it finds a dead
    // monster.
    SetHealth(0.0f);
    Ref<MonsterDouble> self(this);
    tovanix::GameStatus::get_Instance()->OnMonsterKilled(self);
    wave->OnMonsterKilled();
    tovanix::MonsterManager::get_Instance()->Release(self);
}

// Takes the same route as Die with two differences: the health stays as it was (10 for a spawned
// monster), and the wave counts an arrival at the end instead of a kill.
void MonsterDouble::Escape()
{
    Ref<MonsterDouble> self(this);
    tovanix::GameStatus::get_Instance()->OnMonsterEscaped(self);
    wave->OnMonsterReachedEnd();
    tovanix::MonsterManager::get_Instance()->Release(self);
}

// A call either spawns one monster or finishes, never both. With a count of 2, the first two calls
// spawn and the third finishes; a count of 0 finishes on the first call without a monster.
void WaveDouble::UpdateSpawning()
{
    // A paused call leaves m_Spawned alone, so a pause delays monsters but loses none.
    if (IsPaused())
        return;
    if (m_Spawned >= GetTotalCount())
    {
        FinishSpawning();
        return;
    }
    ++m_Spawned;
    // Not entered in m_Objects: TearDown finds these monsters through the manager's lists.
    GameObject* object = NewScriptTestObject("Monster");
    Ref<MonsterDouble> monster = AddBattleScript<MonsterDouble>(object);
    // The path sits on the monster's own object and is destroyed together with it.
    Ref<PathDouble> path = AddBattleScript<PathDouble>(object);
    // Mode, gems, health, reward, path and wave are all set before the monster is announced below,
    // so no handler meets a half-filled one.
    monster->m_Mode = m_MonsterMode;
    monster->GiveGems(m_MonsterGems);
    monster->SetHealth(10.0f);
    monster->SetReward(Run()->rewardEach);
    monster->path = path;
    monster->wave = Ref<tovanix::Wave>(this);
    // The manager takes the monster before the hub reports it, so a spawn handler already finds it
    // among the live ones.
    tovanix::MonsterManager::get_Instance()->Add(monster);
    tovanix::GameStatus::get_Instance()->OnMonsterSpawned(monster);
}

// Returns the first prefab whose name matches exactly, upper and lower case included. Without a
// match, or when the test set no prefabs, the result is null.
Ref<VeltoEngine::GameObject> GUICameraDouble::FindTowerPrefab(Ref<System::String> prefabName)
{
    const std::string wanted = tovanix::Utf8(prefabName);
    // The array is tested in the loop condition, so an unset one ends the loop at once. Its
    // entries are used unchecked and must all be set.
    for (int32_t i = 0; m_TowerPrefabs.GetObject() != nullptr && i < m_TowerPrefabs->Count(); ++i)
        if (tovanix::Utf8((*m_TowerPrefabs)[i]->get_name()) == wanted)
            return (*m_TowerPrefabs)[i];
    return nullptr;
}

// Returns what whole small coins can pay, while the log keeps the amount asked for. With a coin
// value of 2, an amount of 7 gives 3.5, cut to 3 coins, so 6 is returned and 7 is logged. The coin
// value must not be zero.
float CoinsDouble::SpawnCoins(VeltoEngine::Vector3 position, VeltoEngine::Vector3 direction, float amount)
{
    const float paid = static_cast<float>(static_cast<int32_t>(amount / smallCoinValue)) * smallCoinValue;
    char text[160];
    // The %g format drops trailing zeros, so 1.0 appears as "1" in the lines a test compares with.
    std::snprintf(text, sizeof(text), "Coins.SpawnCoins (%g,%g,%g) (%g,%g,%g) %g", position.x, position.y, position.z,
                  direction.x, direction.y, direction.z, amount);
    Calls().push_back(text);
    return paid;
}

void SocialDouble::ReportScore(int64_t score, Ref<System::String> board)
{
    Calls().push_back("Social.ReportScore " + std::to_string(score) + " " + board->ToUtf8());
}

void SocialDouble::ReportAchievementProgress(Ref<System::String> id, float percent)
{
    // Progress below 100 is stored without a line in the log. Each call with 100 or more logs an
    // unlock, even when the achievement was full before.
    if (percent >= 100.0f)
        Calls().push_back("Social.Unlock " + id->ToUtf8());
    float stored = 0.0f;
    // The newest value replaces the stored one, even when it is lower.
    if (achievementProgress->TryGetValue(id, stored))
        achievementProgress->set_Item(id, percent);
    else
        achievementProgress->Add(id, percent);
}

void ScreenStackDouble::Show(Ref<System::String> name)
{
    Calls().push_back("Screens.Show " + name->ToUtf8());
    Ref<tovanix::GUICamera> camera = tovanix::GUICamera::get_Instance();
    // Whatever screen is named, the end screen counts as shown from now on. This needs the links
    // that BuildBattle sets from the GUI camera to its end screen.
    Cast<EndScreenDouble>(camera->levelEndScreen)->m_Shown = true;
}

// Only a press can be taken, depending on m_TakesPresses; moves and releases are recorded and
// always passed on.
bool ScreenStackDouble::OnPointerDown(int32_t fingerId, VeltoEngine::Vector3)
{
    Calls().push_back("Screens.Down " + std::to_string(fingerId));
    return m_TakesPresses;
}

bool ScreenStackDouble::OnPointerMove(int32_t fingerId, bool early, VeltoEngine::Vector3)
{
    Calls().push_back("Screens.Move " + std::to_string(fingerId) + (early ? " early" : ""));
    return false;
}

bool ScreenStackDouble::OnPointerUp(int32_t fingerId, VeltoEngine::Vector3)
{
    Calls().push_back("Screens.Up " + std::to_string(fingerId));
    return false;
}

// ---- the fixture ----
void BattleFixture::SetUp()
{
    EnsureGameTestWorld();
    EnsureBattleNatives();
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the six
    // X characters.
    char folder[] = "/tmp/tovanix-battle-XXXXXX";
    // A failure here leaves SetUp at once, and the test framework then skips the test's body.
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_Folder = folder;
    m_PrefsPath = m_Folder + "/preferences.json";
    // Saves run when the test flushes, never on a timer.
    kit::UserDefaults::Standard().SetScheduler([](double, std::function<void()>) {});
    // The folder is new, so the file does not exist yet and the battle begins without any stored
    // preference.
    PlayerPrefs::Open(m_PrefsPath);
    Calls().clear();
    // A fresh value restores the frame delta of 1/60 s and the scale of 1 and empties both records
    // in one step.
    Natives() = BattleNatives();
    plugins::RatingPrompt::Reset();
    // A test that wants another stage overwrites this after SetUp and before BuildBattle, which
    // stores it for the level.
    m_StageKey = kStageKey;
    ResetClock();
}

void BattleFixture::ResetClock()
{
    // The clock's state lives for the process: every battle starts at speed 1.
    auto& clockState = Statics<tovanix::GameClock>();
    // The fields are written directly and not through SetSpeed, so the reset leaves nothing in
    // timeScaleSets. Both speeds are set alike so that no change is left waiting for the next
    // frame.
    clockState.speed = 1;
    clockState.requestedSpeed = 1;
    clockState.restartPending = false;
    clockState.deltaTime = 1.0f / 60.0f;
    Natives().timeScale = 1.0f;
}

// Adds scripts from the ones others rely on to the ones that rely on them, then runs one frame for
// their start steps. Flags such as m_WithoutIntro and the stage key must be set before the call.
void BattleFixture::BuildBattle(StatusKind kind, int32_t monstersPerWave)
{
    // The level learns its stage from this preference, so it has to be written before the Level
    // script is added further down.
    tovanix::SaveManager::SetString(tovanix::Text(tovanix::keys::kPendingScene), tovanix::Text(m_StageKey));
    // The stage begins as available and not as won, so the first recorded result counts as a first
    // win.
    tovanix::SaveManager::SetInt((m_StageKey + tovanix::keys::kStateSuffix).c_str(), tovanix::keys::kStatusAvailable);
    // Registers the object for TearDown. Objects hung under another one are created without it,
    // since they go with their parent.
    auto make = [this](const char* name)
    {
        GameObject* object = NewScriptTestObject(name);
        m_Objects.push_back(object);
        return object;
    };
    // Doubles of the later parts first: the battle's awake steps find them.
    GameObject* services = make("Services");
    AddBattleScript<SoundDouble>(services);
    AddBattleScript<MusicDouble>(services);
    coins = AddBattleScript<CoinsDouble>(services);
    AddBattleScript<AbilitiesDouble>(services);
    AddBattleScript<PlacesDouble>(services);
    AddBattleScript<TowerMenuDouble>(services);
    // Exactly one tracker is placed either way. The real one gets an object of its own, while the
    // double shares the services' object.
    if (m_RealAchievements)
        AddBattleScript<tovanix::AchievementTracker>(make("Achievements"));
    else
        AddBattleScript<AchievementsDouble>(services);
    AddBattleScript<SocialDouble>(services);
    AddBattleScript<LoadingScreenDouble>(services);
    GameObject* camera = make("Main Camera");
    s_BattleCameraObject = New<VeltoEngine::Camera>();
    // The camera needs a native pointer in both cases, because a script object without one counts
    // as gone. With the intro off it points at the object's first component, so the object is
    // still reached but carries no intro zoom.
    if (m_WithoutIntro)
        s_BattleCameraObject->m_CachedPtr = camera->GetComponentAtIndex(0);
    else
        s_BattleCameraObject->m_CachedPtr = AddScript<IntroDouble>(*camera);
    // From here on get_main answers. This comes before the level is added, as the level looks for
    // the intro zoom on the main camera during the build.
    s_BattleMainCamera = s_BattleCameraObject.Get();

    GameObject* guiObject = make("BattleGUI");
    GameObject* endObject = make("LevelEndScreen");
    endScreen = AddBattleScript<EndScreenDouble>(endObject);
    Ref<ScreenStackDouble> stack = AddBattleScript<ScreenStackDouble>(guiObject);
    Ref<OverlayDouble> overlay = AddBattleScript<OverlayDouble>(guiObject);
    gui = AddBattleScript<GUICameraDouble>(guiObject);
    // Links by hand what a real scene would have stored. ScreenStackDouble::Show reaches the end
    // screen through this field.
    gui->levelEndScreen = endScreen;
    gui->screenStack = stack;
    gui->overlay = overlay;

    GameObject* managers = make("Managers");
    clock = AddBattleScript<tovanix::GameClock>(managers);
    monsters = AddBattleScript<tovanix::MonsterManager>(managers);
    towers = AddBattleScript<tovanix::TowerManager>(managers);

    GameObject* waveRoot = make("Waves");
    for (int32_t i = 0; i < 3; ++i)
    {
        GameObject* waveObject = NewScriptTestObject(("Wave " + std::to_string(i)).c_str());
        ParentTo(waveObject, waveRoot);
        Ref<WaveDouble> wave = AddBattleScript<WaveDouble>(waveObject);
        wave->count = monstersPerWave;
        // At 1/60 s a frame and a scale of 1, half a second is about 30 frames.
        wave->startDelay = 0.5f;
        wave->walkTime = 0.5f;
    }
    // Added after its three waves hang under the root, so they are in place whenever the manager
    // gathers them.
    waves = AddBattleScript<tovanix::WaveManager>(waveRoot);

    GameObject* levelObject = make("Level");
    GameObject* gemsObject = NewScriptTestObject("Gems");
    ParentTo(gemsObject, levelObject);
    AddBattleScript<GemsDouble>(gemsObject);
    // The gems object is already a child at this point, for the same reason as with the waves.
    level = AddBattleScript<tovanix::Level>(levelObject);

    GameObject* statusObject = make("GameStatus");
    // Comes last, when the level, the waves and the managers exist. Each variant is held through
    // the base type, so tests use status alike for all of them.
    switch (kind)
    {
    case StatusKind::Standard:
        status = AddBattleScript<tovanix::GameStatus>(statusObject);
        break;
    case StatusKind::NoDefeat:
        status = AddBattleScript<tovanix::GameStatusNoDefeat>(statusObject);
        break;
    case StatusKind::FullLives:
        status = AddBattleScript<tovanix::GameStatusFullLives>(statusObject);
        break;
    }
    // The start step of every script.
    RunScriptTestFrame();
    // Drops what the build itself recorded, so the lists a test expects begin after the start
    // step. Analytics entries are kept.
    Calls().clear();
    Natives().timeScaleSets.clear();
}

// Destroys the newest objects first, so the status, the level and the waves go before the
// managers, the GUI and the services they use. The static references are dropped only after that,
// because the search for spawned monsters still reads the manager's lists.
void BattleFixture::TearDown()
{
    // A case that paused without resuming leaves nothing frozen for the next.
    tovanix::EffectFreezer::Forget();
    // The pointer leads to a component of the main camera's object, which is destroyed below, so
    // it is cut first. The check covers a test that never built a battle.
    if (s_BattleCameraObject.GetObject() != nullptr)
        s_BattleCameraObject->m_CachedPtr = nullptr;
    // The level's scene unloads: every object goes.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        if (*it != nullptr && ResolveInstanceID((*it)->GetInstanceID()) != nullptr)
            DestroyScriptTestObject(*it);
    m_Objects.clear();
    // Monsters made by the waves.
    if (monsters.GetObject() != nullptr && monsters->active.GetObject() != nullptr)
    {
        // Live monsters are in the first list and released ones in the second. One that a test
        // also put in m_Objects is already destroyed and is skipped by Exists.
        for (auto* list : {monsters->active.Get(), monsters->pool.Get()})
            for (int32_t i = 0; i < list->Count(); ++i)
                if (VeltoEngine::Object::Exists((*list)[i]))
                    if (GameObject* native = NativeOf((*list)[i]->get_gameObject()))
                        DestroyScriptTestObject(native);
    }
    RunScriptTestFrame();
    // These members are static and would otherwise carry this battle's scripts into the next test.
    level = nullptr;
    status = nullptr;
    waves = nullptr;
    monsters = nullptr;
    towers = nullptr;
    gui = nullptr;
    endScreen = nullptr;
    clock = nullptr;
    coins = nullptr;
    s_BattleMainCamera = nullptr;
    s_BattleCameraObject = nullptr;
    // The clock's state outlives the fixture, so it is put back for tests that do not use it as
    // well.
    ResetClock();
    // Closing comes before the files are deleted, so that nothing written on closing stays behind
    // in the folder.
    kit::UserDefaults::Standard().Close();
    kit::UserDefaults::Standard().SetScheduler(nullptr);
    // Covers the preference file and its two side files; removing one that does not exist does no
    // harm. The folder must be empty afterwards, or rmdir leaves it.
    for (const char* suffix : {"", ".damaged", ".tmp"})
        std::remove((m_PrefsPath + suffix).c_str());
    rmdir(m_Folder.c_str());
}

// Calls the clock alone and runs no engine frame, so a script that waits for the engine to call
// its Update stands still.
void BattleFixture::Frame()
{
    clock->Update();
    clock->LateUpdate();
}

void BattleFixture::Frames(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Frame();
}

// Does by hand what follows the intro, because IntroDouble::Play only records the call. It is
// meant for battles with an intro: without one, BeginPlay announces the first wave itself.
void BattleFixture::StartBattle()
{
    level->BeginPlay();
    tovanix::GameStatus::RaiseBattleStarted();
    waves->AnnounceNextWave();
}

// BuildBattle makes three waves, so the index runs from 0 to 2.
Ref<WaveDouble> BattleFixture::waveAt(int32_t index)
{
    return Cast<WaveDouble>(waves->GetWave(index));
}

int32_t BattleFixture::PrefInt(const std::string& key)
{
    // A missing key reads as -12345, which tells a key that was never written from one that holds
    // 0.
    return tovanix::SaveManager::GetInt(key.c_str(), -12345);
}
} // namespace GameTests
