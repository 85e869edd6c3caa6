#pragma once
// A fixture battle: Level (10 lives), the clock, GameStatus (or a variant),
// MonsterManager, TowerManager, WaveManager with three waves, the battle GUI
// with its end screen, and recording doubles for everything later parts own.
// Frames are fixed 1/60 s times the time scale; preferences live in a
// temporary file. Each test builds a fresh battle and tears it down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressServices.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GameTests
{
// ---- doubles: each appends "Class.Member args" to Calls() ----
class PathDouble : public tovanix::RNS
{
public:
    // The point at t is (t, 0, 0).
    VeltoEngine::Vector3 GetPointAtNormalized(float t) override { return VeltoEngine::Vector3(t, 0.0f, 0.0f); }
};

// A monster that, on its step, dies (mode 1), escapes (mode 2), records its
// steps (3) or waits (0).
class MonsterDouble : public tovanix::Monster
{
public:
    int32_t m_Mode = 0;
    void Tick() override;
    void LateTick() override
    {
        if (m_Mode == 3)
            Calls().push_back("Monster.LateTick");
    }
    void StartHop() override { Calls().push_back("Monster.StartHop"); }
    void DropGems() override {}
    // Gems with no object or pile, as counted by the hub.
    void GiveGems(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Gems()->Add(tovanix::CarriedGem::Make(Ref<tovanix::Monster>(this), nullptr, nullptr));
    }
    // The combat unit's two endings, through the hub and the wave.
    void Die() override;
    void Escape();
};

// Spawns one monster per step until its count is out, then finishes.
class WaveDouble : public tovanix::Wave
{
public:
    int32_t m_MonsterMode = 1;
    int32_t m_MonsterGems = 1;
    int32_t m_Spawned = 0;
    void UpdateSpawning() override;
    void SaveState() override { Calls().push_back("Wave.SaveState"); }
    void LoadState() override { Calls().push_back("Wave.LoadState"); }
};

// A bare tower: no models are built, and the idle calls are recorded.
class TowerDouble : public tovanix::Tower
{
public:
    void OnAwake() override {}
    void OnStart() override {}
    void WakeIfTargets() override { Calls().push_back("Tower.Wake"); }
    void SleepIfNoTargets() override { Calls().push_back("Tower.Sleep"); }
};

class SoundDouble : public tovanix::SoundPlayer
{
public:
    void Play(int32_t sound) override { Calls().push_back("Sound.Play " + std::to_string(sound)); }
    void StopOne(int32_t sound) override { Calls().push_back("Sound.StopOne " + std::to_string(sound)); }
    void StopAll() override { Calls().push_back("Sound.StopAll"); }
};
// Publishes itself and records the restart; the battle has no music source.
class MusicDouble : public tovanix::MusicManager
{
public:
    void Awake() { Statics<tovanix::MusicManager>().Instance = Ref<tovanix::MusicManager>(this); }
    void Start() {}
    void OnDestroy() {}
    void RestoreMusic() override { Calls().push_back("Music.RestoreMusic"); }
};
class CoinsDouble : public tovanix::CoinsManager
{
public:
    // Whole small coins of the amount.
    float SpawnCoins(VeltoEngine::Vector3 position, VeltoEngine::Vector3 direction, float amount) override;
    void ParentDrop(Ref<VeltoEngine::GameObject>) override { Calls().push_back("Coins.ParentDrop"); }
    void ClearAll() override { Calls().push_back("Coins.ClearAll"); }
    void DisableAll() override { Calls().push_back("Coins.DisableAll"); }
    void ExpireAll() override { Calls().push_back("Coins.ExpireAll"); }
    void RestoreCoins() override { Calls().push_back("Coins.RestoreCoins"); }
};
class AbilitiesDouble : public tovanix::AbilityManager
{
public:
    void ResetAll() override { Calls().push_back("Abilities.ResetAll"); }
    void CancelActive() override { Calls().push_back("Abilities.CancelActive"); }
};
class GemsDouble : public tovanix::GemsPool
{
public:
    void ResetLevel() override { Calls().push_back("Gems.ResetLevel"); }
    void RestoreSavedState() override { Calls().push_back("Gems.RestoreSavedState"); }
};
// Publishes itself only: no spots, no reveal of its own.
class PlacesDouble : public tovanix::TowerPlaceManager
{
public:
    void Awake() { Statics<tovanix::TowerPlaceManager>().Instance = Ref<tovanix::TowerPlaceManager>(this); }
    void Start() {}
    void Update() {}
    void OnDestroy() {}
    void SkipReveal() override { Calls().push_back("Places.ResetLevel"); }
    void ResetAppearance() override { Calls().push_back("Places.ResetAppearance"); }
    void StartReveal() override { Calls().push_back("Places.StartReveal"); }
};
// Open around m_Shown until Close.
class TowerMenuDouble : public tovanix::TowerMenu
{
public:
    Ref<tovanix::Tower> m_Shown;
    // The double keeps out of the pause and hint events and the screen size.
    void OnEnable() {}
    void OnDisable() {}
    void Reset() override { Calls().push_back("TowerMenu.Reset"); }
    void Close() override
    {
        Calls().push_back("TowerMenu.Close");
        m_Shown = nullptr;
    }
    void CloseAndHideRange() override
    {
        Calls().push_back("TowerMenu.CloseAndHideRange");
        m_Shown = nullptr;
    }
    bool IsShowing(Ref<tovanix::Tower> asked) override
    {
        return m_Shown.GetObject() != nullptr && m_Shown.GetObject() == asked.GetObject();
    }
    void ShowFor(Ref<tovanix::Tower> selected) override
    {
        Calls().push_back("TowerMenu.ShowFor");
        m_Shown = selected;
    }
    void CloseFor(Ref<tovanix::Tower>) override { Calls().push_back("TowerMenu.CloseFor"); }
    void OnTowerSold(Ref<tovanix::Tower>) override { Calls().push_back("TowerMenu.OnTowerSold"); }
    void Reposition(Ref<tovanix::Tower>) override { Calls().push_back("TowerMenu.Reposition"); }
};
class AchievementsDouble : public tovanix::AchievementTracker
{
public:
    void ResetLevelFlags() override { Calls().push_back("Achievements.ResetLevelFlags"); }
    void OnLevelEnd() override { Calls().push_back("Achievements.OnLevelEnd"); }
    void CheckMonstersAffected(int32_t count) override
    {
        Calls().push_back("Achievements.CheckMonstersAffected " + std::to_string(count));
    }
    void CheckShotTargets(int32_t count) override
    {
        Calls().push_back("Achievements.CheckShotTargets " + std::to_string(count));
    }
    void CheckLaserTargets(int32_t count) override
    {
        Calls().push_back("Achievements.CheckLaserTargets " + std::to_string(count));
    }
};
class SocialDouble : public tovanix::SocialCenter
{
public:
    // Signed in as "player-1" when set.
    bool m_SignedIn = false;
    void ReportScore(int64_t score, Ref<System::String> board) override;
    bool IsAuthenticated() override { return m_SignedIn; }
    Ref<System::String> LocalPlayerId() override { return tovanix::Text("player-1"); }
    // Records "Social.Unlock id" for a full one and keeps the progress, so
    // the achievement then counts as unlocked.
    using tovanix::SocialCenter::ReportAchievementProgress;
    void ReportAchievementProgress(Ref<System::String> id, float percent) override;
};
class EndScreenDouble : public tovanix::DialogEndGame
{
public:
    bool m_Shown = false;
    bool IsShown() override { return m_Shown; }
};
// Takes presses while m_TakesPresses is set; records the pointer entries.
class ScreenStackDouble : public tovanix::ScreenStack
{
public:
    bool m_TakesPresses = false;
    void Show(Ref<System::String> name) override;
    bool OnPointerDown(int32_t fingerId, VeltoEngine::Vector3 position) override;
    bool OnPointerMove(int32_t fingerId, bool early, VeltoEngine::Vector3 position) override;
    bool OnPointerUp(int32_t fingerId, VeltoEngine::Vector3 position) override;
};
// The pointer is over the GUI while m_OverGui is set; each test is recorded.
class GUICameraDouble : public tovanix::GUICamera
{
public:
    // The double has no GUI scene: it only becomes the instance.
    void Awake() { Statics<tovanix::GUICamera>().Instance = Ref<tovanix::GUICamera>(this); }
    void Start() {}
    void Update() {}
    void OnDestroy() {}
    bool m_OverGui = false;
    bool IsPointerOverGUIFor(int32_t fingerId) override
    {
        Calls().push_back("Gui.IsPointerOverGUIFor " + std::to_string(fingerId));
        return m_OverGui;
    }
    bool PointerHitsGuiButton(int32_t fingerId, bool press) override
    {
        Calls().push_back("Gui.PointerHitsGuiButton " + std::to_string(fingerId) + (press ? " press" : " no press"));
        return m_OverGui;
    }
    void HandleBack() override { Calls().push_back("Gui.HandleBack"); }
    void AddTowerButton(Ref<VeltoEngine::GameObject> towerPrefab) override
    {
        Calls().push_back("Gui.AddTowerButton " + towerPrefab->get_name()->ToUtf8());
    }
    // The bar's shown buttons, when a test sets them (the double has no bar).
    Ref<System::Collections::Generic::List<tovanix::GUITowerButton>> m_ShownButtons;
    Ref<System::Collections::Generic::List<tovanix::GUITowerButton>> GetShownTowerButtons() override
    {
        return m_ShownButtons.GetObject() != nullptr ? m_ShownButtons : tovanix::GUICamera::GetShownTowerButtons();
    }
    // The camera the GUI's screen points are converted with, when set.
    Ref<VeltoEngine::Camera> m_Camera;
    Ref<VeltoEngine::Camera> GetCamera() override
    {
        return m_Camera.GetObject() != nullptr ? m_Camera : tovanix::GUICamera::GetCamera();
    }
    // The level's tower set: the prefabs whose names match.
    Ref<Array<VeltoEngine::GameObject>> m_TowerPrefabs;
    Ref<VeltoEngine::GameObject> FindTowerPrefab(Ref<System::String> prefabName) override;
    // The automatic player's lookup: the same set, by name.
    Ref<VeltoEngine::GameObject> GetTowerPrefab(Ref<System::String> prefabName) override
    {
        return FindTowerPrefab(prefabName);
    }
};
class OverlayDouble : public tovanix::TweenBase
{
public:
    void Show(bool shown) override { Calls().push_back(std::string("Overlay.SetShown ") + (shown ? "1" : "0")); }
};
class LoadingScreenDouble : public tovanix::GUILoadingScreen
{
public:
    // The cover's own set-up needs its scene parts; the double has none.
    void Awake() { SingletonBehaviour<tovanix::GUILoadingScreen>::Awake(); }
    void Start() {}
    void Update() {}
    void Cover() override { Calls().push_back("Loading.Cover"); }
};
// Records Play; it neither starts nor runs frames (no camera is faked).
class IntroDouble : public tovanix::CameraIntroZoom
{
public:
    void Start() {}
    void Update() {}
    void Play(bool animate) override { Calls().push_back(std::string("Intro.Play ") + (animate ? "1" : "0")); }
};

// What the fake engine natives saw.
struct BattleNatives
{
    // The engine's frame delta is frameDelta times timeScale.
    float frameDelta = 1.0f / 60.0f;
    float timeScale = 1.0f;
    std::vector<float> timeScaleSets;
    std::vector<std::string> analytics;
};
BattleNatives& Natives();
// The fake engine natives (frame time, time scale, camera, analytics) and the
// preference hooks; once per process.
void EnsureBattleNatives();

// Which GameStatus class the battle uses.
enum class StatusKind
{
    Standard,
    NoDefeat,
    FullLives,
};

class BattleFixture : public testing::Test
{
protected:
    static constexpr const char* kStageKey = "Stage_21";

    void SetUp() override;
    void TearDown() override;

    // Builds the scene and runs its first frame (the start step).
    void BuildBattle(StatusKind kind = StatusKind::Standard, int32_t monstersPerWave = 2);
    // The battle carries the real achievement tracker instead of the double.
    bool m_RealAchievements = false;
    // The main camera carries no intro zoom (its script did not load).
    bool m_WithoutIntro = false;
    // The stage the battle plays (a level of the catalogue unless a test says otherwise).
    std::string m_StageKey;
    // One frame: the clock's update then its restart check, as the engine's
    // update and late update phases do.
    void Frame();
    void Frames(int32_t count);
    // Begins play and ends the intro: BattleStarted, first wave announced.
    void StartBattle();
    static void ResetClock();

    static inline Ref<tovanix::Level> level;
    static inline Ref<tovanix::GameStatus> status;
    static inline Ref<tovanix::WaveManager> waves;
    static inline Ref<tovanix::MonsterManager> monsters;
    static inline Ref<tovanix::TowerManager> towers;
    static inline Ref<tovanix::GUICamera> gui;
    static inline Ref<EndScreenDouble> endScreen;
    static inline Ref<tovanix::GameClock> clock;
    static inline Ref<CoinsDouble> coins;
    Ref<WaveDouble> waveAt(int32_t index);
    int32_t PrefInt(const std::string& key);

    std::vector<GameObject*> m_Objects;
    std::string m_Folder;
    std::string m_PrefsPath;
};
} // namespace GameTests
