// The kinds that change a few operations of the base: the aimed shot (at the
// point where its target stood when the attack began) and the bank (coins
// worth a share of the money after every cleared wave).
#include <string>

#include "Scripts/Game/Combat/TowerKinds.h"
#include "Scripts/Game/Flow/GUICamera.h"
#include "Scripts/Game/Flow/GUITowerButton.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Tests/Combat/TowerFixture.h"

namespace GameTests
{
namespace
{
using tovanix::Tower;
using tovanix::TowerAimedShot;
using tovanix::TowerGeneral;

template <typename Kind>
Ref<Tower> AddKind(GameObject& object)
{
    return ScriptOf<Kind>(AddScript<Kind>(object));
}

class TowerSimpleKindTest : public TowerFixture
{
protected:
    Ref<tovanix::Monster> On(const std::string& name, float progress)
    {
        return MonsterAt(name, m_Line->GetPointAtNormalized(progress).x, progress);
    }
    template <typename Kind>
    Ref<Kind> Build(const std::string& name)
    {
        TowerSpec spec;
        spec.addKind = &AddKind<Kind>;
        return Cast<Kind>(BuildTower(name, m_Line->GetPointAtNormalized(0.5f), spec));
    }
    // Coin spawns whose text ends with the given amount.
    static int32_t CountPayouts(const std::string& ending)
    {
        int32_t count = 0;
        for (const std::string& call : Calls())
            if (call.rfind("Coins.SpawnCoins", 0) == 0 && call.size() >= ending.size() &&
                call.compare(call.size() - ending.size(), ending.size(), ending) == 0)
                ++count;
        return count;
    }
    static std::string LaunchAtX(float x) { return "LaunchAt " + std::to_string(static_cast<int>(x)); }
};
} // namespace

TEST_F(TowerSimpleKindTest, AnAimedShotLandsWhereTheTargetStoodWhenTheAttackBegan)
{
    Build<tovanix::TowerRedSlow>("Red");
    Ref<tovanix::Monster> walker = On("Walker", 0.5f);
    const std::string before = LaunchAtX(m_Line->GetPointAtNormalized(0.5f).x);
    const std::string after = LaunchAtX(m_Line->GetPointAtNormalized(0.53f).x);
    ASSERT_NE(before, after);
    Step(1);
    walker->State()->progress = 0.53f;
    Step(31);
    EXPECT_EQ(CountCalls(before), 0);
    Step(1);
    EXPECT_EQ(CountCalls(before), 1);
    EXPECT_EQ(CountCalls(after), 0);
}

TEST_F(TowerSimpleKindTest, AnAimedShotWithNoTargetStaysArmed)
{
    Ref<TowerAimedShot> tower = Build<TowerAimedShot>("Aimed");
    tower->SetRangeArmed(true);
    tower->GetWeapon()->SetReady(true);
    tower->Fire();
    EXPECT_TRUE(tower->GetRange()->IsArmed());
    EXPECT_TRUE(tower->GetWeapon()->IsReady());
    EXPECT_EQ(tower->PendingShots()->Count(), 0);
}

TEST_F(TowerSimpleKindTest, TheBankPaysItsShareRoundedToTensAfterEachClearedWave)
{
    struct Case
    {
        float money;
        int32_t payout;
    };
    for (const Case& c : {Case{347.0f, 30}, Case{355.0f, 40}, Case{0.0f, 0}, Case{44.0f, 0}})
        EXPECT_EQ(TowerGeneral::PayoutFor(0.1f, c.money), c.payout) << c.money;

    Ref<TowerGeneral> bank = Build<TowerGeneral>("Bank");
    bank->GetWeapon()->damage = 0.1f;
    // A bank never shoots: its range is switched off.
    EXPECT_FALSE(bank->GetRange()->get_gameObject()->get_activeSelf());
    status->SetMoney(355.0f);
    Calls().clear();
    // Two waves cleared within one attack delay: two payouts follow, each
    // an attack delay after its wave.
    bank->OnWaveCompleted(nullptr);
    Step(10);
    bank->OnWaveCompleted(nullptr);
    Step(21);
    EXPECT_EQ(CountPayouts(" 40"), 0);
    Step(1);
    EXPECT_EQ(CountPayouts(" 40"), 1);
    Step(10);
    EXPECT_EQ(CountPayouts(" 40"), 2);

    status->SetMoney(0.0f);
    Calls().clear();
    bank->OnWaveCompleted(nullptr);
    Step(40);
    EXPECT_EQ(CountPayouts(""), 0);
}

// Only one bank may stand: building it takes the bank's button off the GUI's
// tower bar (the others stay), selling it puts the button back; a build that
// finds its spot taken leaves the bar alone. The battle's GUI double is the
// real controller with an empty bar, whose adding step it records.
TEST_F(TowerSimpleKindTest, ABankTakesItsButtonOffTheTowerBarWhileItStands)
{
    Ref<tovanix::TowerBar> bar = gui->towerBar;
    auto addButton = [&](const std::string& prefabName)
    {
        // Under the prefab root: the buttons never wake.
        GameObject* prefab = MakeObject(prefabName, m_PrefabRoot);
        GameObject* buttonObject = MakeObject("Button " + prefabName, m_PrefabRoot);
        Ref<tovanix::GUITowerButton> button =
            ScriptOf<tovanix::GUITowerButton>(AddScript<tovanix::GUITowerButton>(*buttonObject));
        button->towerPrefab = ScriptObject(prefab);
        bar->buttonsByPrefab->Add(button->towerPrefab, button);
        bar->shownButtons->Add(button);
        return button;
    };
    Ref<tovanix::GUITowerButton> bankButton = addButton(tovanix::texts::kSpecialTowerName);
    Ref<tovanix::GUITowerButton> boosterButton = addButton("TowerBooster");

    Ref<tovanix::TowerPlace> taken = MakePlace("Taken", V(4, 0, 0));
    taken->Occupy();
    TowerSpec spec;
    spec.addKind = &AddKind<TowerGeneral>;
    tovanix::TowerManager::PlaceNewTower(taken, MakeTowerObject("Refused bank", spec));
    EXPECT_EQ(bar->shownButtons->Count(), 2);

    Ref<TowerGeneral> bank = Build<TowerGeneral>("Bank");
    ASSERT_EQ(towers->GetTowerCount(), 1);
    EXPECT_FALSE(bar->shownButtons->Contains(bankButton));
    EXPECT_FALSE(bankButton->IsAvailable());
    EXPECT_TRUE(bar->shownButtons->Contains(boosterButton));

    Calls().clear();
    bank->Sell();
    EXPECT_EQ(CountCalls("Gui.AddTowerButton " + std::string(tovanix::texts::kSpecialTowerName)), 1);
    EXPECT_EQ(CountCalls("Gui.AddTowerButton TowerBooster"), 0);
    bar->buttonsByPrefab->Clear();
    bar->shownButtons->Clear();
}
} // namespace GameTests

namespace GameTests
{
// Selling a booster divides its multipliers out of the towers in its reach,
// lowers its count and leaves the registry's boosters; its own range never
// triggers a shot.
TEST_F(TowerSimpleKindTest, SellingABoosterTakesItsBuffBackFromTheTowersInReach)
{
    TowerSpec boost;
    boost.booster = true;
    boost.fireInterval = 0.8f;
    Ref<Tower> booster = BuildTower("Booster", m_Line->GetPointAtNormalized(0.5f), boost);
    Ref<Tower> inside = BuildTower("Inside", m_Line->GetPointAtNormalized(0.5f) + V(1.0f, 0, 0));
    ASSERT_EQ(inside->GetBuffCount(), 1);
    On("Walker", 0.5f);
    Step(40);
    EXPECT_EQ(CountCalls("Launch Walker"), 1);
    EXPECT_FALSE(booster->GetRange()->get_enabled());

    booster->Sell();
    EXPECT_EQ(inside->GetBuffCount(), 0);
    EXPECT_FLOAT_EQ(inside->GetWeapon()->fireInterval, 1.0f);
    EXPECT_EQ(Cast<tovanix::TowerBooster>(booster)->GetBuffedCount(), 0);
    EXPECT_EQ(towers->Boosters()->Count(), 0);
}
} // namespace GameTests
