#pragma once
// The fixture battle with six waves, three tower places under the spot
// manager, a hint-recording battle GUI and helpers to raise the game events
// the tutorial parts listen to. The recording GUI appends to Calls():
// "Hint <show> <key> <style>", "HintNumber <key> <style> <number>",
// "CloseHint", "Help <show> <page>", "Timer <show>", "LockAll <locked>",
// "AddTower <name>", "Locked <name> <locked>", "Wobble <name> <on>".
#include <string>
#include <vector>

#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/TowerMenu.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/Tutorial.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
class HintGuiDouble : public GUICameraDouble
{
public:
    void ShowHint(bool show, Ref<System::String> key, int32_t style) override;
    void ShowHintWithNumber(bool show, Ref<System::String> key, int32_t style, int32_t number) override;
    void CloseHint() override { Calls().push_back("CloseHint"); }
    void QueueHelpPage(bool show, int32_t page) override;
    void ShowTimerScreen(bool show) override { Calls().push_back(std::string("Timer ") + (show ? "1" : "0")); }
    void LockAllTowerButtons(bool locked) override
    {
        Calls().push_back(std::string("LockAll ") + (locked ? "1" : "0"));
    }
    void AddTowerButton(Ref<VeltoEngine::GameObject> towerPrefab) override;
    void SetTowerButtonLocked(Ref<VeltoEngine::GameObject> towerPrefab, bool locked) override;
    void SetTowerButtonWobbling(Ref<VeltoEngine::GameObject> towerPrefab, bool wobbling) override;
};

class TutorialFixture : public BattleFixture
{
protected:
    static constexpr int32_t kWaveCount = 6;

    void SetUp() override;
    void TearDown() override;

    // Hint groups: group g has counts[g] keys "g<g>k<i>", closing key
    // "g<g>c" and alternate key "g<g>a".
    static Ref<Array<tovanix::TutorialHintGroup>> Groups(const std::vector<int32_t>& counts);
    // An object not yet awake: fields can be set before Activate.
    GameObject* MakeDormant(const char* name);
    static void Activate(GameObject* object) { object->Activate(); }
    GameObject* MakeObject(const char* name);
    // An object with a mesh renderer (a place marker template).
    GameObject* MakeRendererObject(const char* name);
    static Ref<VeltoEngine::GameObject> ScriptObject(GameObject* object);
    Ref<tovanix::TowerPlace> MakePlace(const char* name);
    Ref<TowerDouble> MakeTower(const char* name);
    // A coin that is set up but neither enabled nor on the clock.
    Ref<tovanix::Coin> MakeCoin(const char* name);

    // "100000": which of the six waves are held.
    std::string Holds();
    // The recorded calls with one of the prefixes, in order; Calls() cleared.
    static std::vector<std::string> TakeCalls(const std::vector<std::string>& prefixes);
    static int32_t CountCalls(const std::string& text);

    // The game events.
    static void Tap();
    static void BattleStarted();
    static void PlacesShown();
    static void TowerPlaced(Ref<tovanix::Tower> tower);
    static void TowerSelected(Ref<tovanix::Tower> tower);
    static void TowerSold(Ref<tovanix::Tower> tower);
    static void WaveReady(Ref<tovanix::Wave> wave);
    static void WaveStarted(Ref<tovanix::Wave> wave);
    static void SpawningStarted(Ref<tovanix::Wave> wave);
    static void WaveCleared(Ref<tovanix::Wave> wave);
    static void MonsterKilled();
    static void CoinSpawned(Ref<tovanix::Coin> coin);
    static void CoinCollected(Ref<tovanix::Coin> coin);
    static void LevelEnded();
    static void Restarted();
    // A power-up collected (the ability event the tutorial parts follow).
    static void AbilityUsed(int32_t type);

    // "L--": the tower menu locked (L), the upgrade button hidden (U), the
    // sell button suppressed (S).
    static std::string MenuState();

    static inline Ref<HintGuiDouble> hints;
    static inline Ref<tovanix::GUIButtonUpgrade> upgradeButton;
    static inline Ref<tovanix::GuiButtonSell> sellButton;
    // The objects the test made, by ID: a test may destroy one itself.
    std::vector<InstanceID> m_Extra;
    void Keep(GameObject* object) { m_Extra.push_back(object->GetInstanceID()); }
};
} // namespace GameTests
