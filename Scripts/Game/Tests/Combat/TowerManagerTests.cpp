// The tower registry: bulk upgrades and sales, the queries by kills and
// links, and saving and loading every tower with the level.
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Flow/GUITowerButton.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Combat/TowerFixture.h"

namespace GameTests
{
namespace
{
using tovanix::Tower;

// Builds towers through the fixture, calls the registry `towers` on them and checks the list it is
// left with. The save tests share one path: a prefab is entered in the camera double's tower set,
// built on named spots, saved, sold, then loaded back through that set and those spot names.
// Selling before the load matters, because it empties the list and frees the spots, so whatever is
// counted afterwards came from the saved records. The parameterized test reuses that path with one
// field of a record overwritten between save and load.
class TowerManagerTest : public TowerFixture
{
};
} // namespace

// Three towers cover the cases: one at level 0 that may rise, one at the last level, and one whose
// upgrade is already running. Only the first changes.
TEST_F(TowerManagerTest, UpgradeAllRaisesOnlyTowersThatMayChangeLevel)
{
    Ref<Tower> fresh = BuildTower("Fresh", V(0, 0, 0));
    Ref<Tower> top = BuildTower("Top", V(5, 0, 0));
    Ref<Tower> busy = BuildTower("Busy", V(10, 0, 0));
    // Three upgrades take the tower from level index 0 to 3, which is the last one, so a bulk
    // upgrade has nothing left to raise.
    for (int32_t i = 0; i < 3; ++i)
        top->Upgrade(false);
    busy->Upgrade(false);
    busy->StartUpgrade();
    // The upgrades made during the setup may have recorded sounds too; clearing here makes the
    // count below cover the bulk upgrade alone.
    Calls().clear();
    towers->UpgradeAll();
    EXPECT_EQ(fresh->GetLevelIndex(), 1);
    EXPECT_EQ(top->GetLevelIndex(), 3);
    EXPECT_EQ(busy->GetLevelIndex(), 1);
    EXPECT_EQ(CountCalls("Sound.Play 27"), 1);
}

TEST_F(TowerManagerTest, SellAllOfTypeLeavesTheOtherTypesStanding)
{
    TowerSpec types[3];
    for (int32_t type = 0; type < 3; ++type)
        types[type].type = type;
    // A to D have types 0, 1, 2, 1, so the two towers to sell are not neighbours in the list.
    // After the sale A and C have moved up to indexes 0 and 1 in their old order.
    BuildTower("A", V(0, 0, 0), types[0]);
    BuildTower("B", V(5, 0, 0), types[1]);
    BuildTower("C", V(10, 0, 0), types[2]);
    BuildTower("D", V(15, 0, 0), types[1]);
    towers->SellAllOfType(1);
    ASSERT_EQ(towers->GetTowerCount(), 2);
    EXPECT_EQ((*towers->towers)[0]->GetTowerType(), 0);
    EXPECT_EQ((*towers->towers)[1]->GetTowerType(), 2);
}

TEST_F(TowerManagerTest, KillQueriesSkipTopLevelTowersAndKeepTheFirstOnTies)
{
    Ref<Tower> first = BuildTower("First", V(0, 0, 0));
    Ref<Tower> second = BuildTower("Second", V(5, 0, 0));
    Ref<Tower> top = BuildTower("Top", V(10, 0, 0));
    for (int32_t i = 0; i < 3; ++i)
        top->Upgrade(false);
    // The top-level tower gets the most kills on purpose: with 4, 4 and 9 the answer must still be
    // a tower with 4, and of the two tied ones the earlier built.
    first->SetKillCount(4);
    second->SetKillCount(4);
    top->SetKillCount(9);
    EXPECT_EQ(towers->GetTopKillerUpgradeable().Get(), first.Get());
    // One more kill breaks the tie at 5 to 4, so the top query moves to the second tower while the
    // lowest query stays with the first.
    second->OnKill();
    EXPECT_EQ(towers->GetTopKillerUpgradeable().Get(), second.Get());
    EXPECT_EQ(towers->GetLowestTotalKills().Get(), first.Get());
    EXPECT_EQ(towers->FindTowerByPlaceName(second->GetPlaceName()).Get(), second.Get());
    // Each tower at level 0 counts 100, and the one upgraded three times counts 700 for its price
    // and upgrades together, 900 in all.
    EXPECT_FLOAT_EQ(towers->SumInvestedMoney(), 100.0f + 100.0f + 700.0f);
    towers->ResetKillCounts();
    EXPECT_EQ(second->GetKillCount(), 0);
}

TEST_F(TowerManagerTest, LinkQueriesPairOverlappingTowersAndNeedSixForACluster)
{
    // Five link towers all within reach of each other (radius 2 each).
    Ref<Tower> links[6];
    for (int32_t i = 0; i < 5; ++i)
    {
        // The towers stand 0.5 apart, from x = 0 to x = 2.5 once the sixth is there. The outermost
        // two are 2.5 apart, more than one radius of 2 but less than the two radii together, so
        // they still overlap.
        links[i] = BuildTower("Link " + std::to_string(i), V(static_cast<float>(i) * 0.5f, 0, 0));
        towers->AddLinkTower(links[i]);
    }
    EXPECT_FALSE(towers->HasLinkCluster());
    links[5] = BuildTower("Link 5", V(2.5f, 0, 0));
    towers->AddLinkTower(links[5]);
    EXPECT_TRUE(towers->HasLinkCluster());

    // Starts as null; the call itself has to supply the list. The tower asked about is not among
    // its own partners, hence 5 of the 6.
    Ref<tovanix::TowerManager::TowerList> partners;
    towers->CollectLinkPartners(partners, links[0]);
    EXPECT_EQ(partners->Count(), 5);
    // Asking about a tower moves it to the end of the link list.
    EXPECT_EQ((*towers->linkTowers)[5].Get(), links[0].Get());
    // Leaving the registry also takes the tower off the link list, with no separate call for that.
    towers->Unregister(links[0]);
    EXPECT_EQ(towers->GetLinkTowerCount(), 5);
}

TEST_F(TowerManagerTest, WithTwoLinkTowersTheRandomPartnerIsAlwaysTheOther)
{
    Ref<Tower> a = BuildTower("A", V(0, 0, 0));
    Ref<Tower> b = BuildTower("B", V(1, 0, 0));
    towers->AddLinkTower(a);
    // A tower alone on the link list has no partner, and the query answers null instead of the
    // tower itself.
    EXPECT_EQ(towers->GetRandomLinkTowerExcept(a).GetObject(), nullptr);
    towers->AddLinkTower(b);
    // The pick is random, so a single call could hit the right tower by luck; ten calls make a
    // wrong pick likely to show.
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(towers->GetRandomLinkTowerExcept(a).Get(), b.Get());
}

TEST_F(TowerManagerTest, SavedTowersLoadOnceAndOnlyFromTheLevelsTowerSet)
{
    Ref<Tower> prefab = MakeTowerObject("Cannon", {}, m_PrefabRoot);
    Ref<GUICameraDouble> camera = Cast<GUICameraDouble>(gui);
    // Loading looks a saved tower's prefab up by name in this array. With "Cannon" as its only
    // entry, the record of "Elsewhere" finds no match and is passed over.
    camera->m_TowerPrefabs = Array<VeltoEngine::GameObject>::New(1);
    (*camera->m_TowerPrefabs)[0] = prefab->get_gameObject();
    ASSERT_TRUE(tovanix::TowerManager::BuildOnPlace(prefab->get_gameObject(), MakePlace("Spot", V(4, 0, 0))));
    ASSERT_EQ(towers->GetTowerCount(), 1);
    Ref<Tower> built = (*towers->towers)[0];
    EXPECT_EQ(tovanix::Utf8(built->GetPrefabName()), "Cannon");
    for (int32_t i = 0; i < 22; ++i)
        built->OnKill();
    // A second tower of a kind the level does not have.
    Ref<Tower> stranger = BuildTower("Stranger", V(8, 0, 0));
    stranger->SetPrefabName(tovanix::Text("Elsewhere"));
    towers->SaveAll();

    // The level restarts: the towers go, the spots are free again.
    towers->SellAll();
    ASSERT_EQ(towers->GetTowerCount(), 0);
    towers->LoadAll();
    ASSERT_EQ(towers->GetTowerCount(), 1);
    Ref<Tower> loaded = (*towers->towers)[0];
    // The 22 kills brought the tower to level index 1, with 38 more needed for the next. Level,
    // kill progress and invested money must all survive the round trip, not just the tower's
    // presence.
    EXPECT_EQ(loaded->GetLevelIndex(), 1);
    EXPECT_EQ(loaded->GetKillsToNextLevel(), 38);
    EXPECT_EQ(loaded->GetInvestedMoney(), 250);
    EXPECT_EQ(tovanix::Utf8(loaded->GetPlaceName()), "Spot");

    // The count key went with the first load.
    towers->LoadAll();
    EXPECT_EQ(towers->GetTowerCount(), 1);
}

TEST_F(TowerManagerTest, ADamagedTowerCountStillRestoresTheTowersOfTheLastSave)
{
    Ref<Tower> prefab = MakeTowerObject("Cannon", {}, m_PrefabRoot);
    Ref<GUICameraDouble> camera = Cast<GUICameraDouble>(gui);
    camera->m_TowerPrefabs = Array<VeltoEngine::GameObject>::New(1);
    (*camera->m_TowerPrefabs)[0] = prefab->get_gameObject();
    Ref<tovanix::TowerPlace> spots[3] = {MakePlace("SpotA", V(4, 0, 0)), MakePlace("SpotB", V(8, 0, 0)),
                                         MakePlace("SpotC", V(12, 0, 0))};
    // An earlier battle of three towers, then the saved one of two: the
    // third record of the earlier one must not come back.
    for (Ref<tovanix::TowerPlace> spot : spots)
        ASSERT_TRUE(tovanix::TowerManager::BuildOnPlace(prefab->get_gameObject(), spot));
    towers->SaveAll();
    towers->SellAll();
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_TRUE(tovanix::TowerManager::BuildOnPlace(prefab->get_gameObject(), spots[i]));
    towers->SaveAll();
    towers->SellAll();
    ASSERT_EQ(towers->GetTowerCount(), 0);

    // nullptr: the count is not there at all, as when the preference reader
    // dropped a value it could not read when it read the file.
    for (const char* damaged : {"x", "2147483647", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(damaged == nullptr ? "absent" : damaged);
        Ref<System::String> countKey = tovanix::Text(tovanix::TowerManager::kCountKey);
        if (damaged == nullptr)
            tovanix::SaveManager::DeleteKey(countKey);
        else
            tovanix::SaveManager::SetString(countKey, tovanix::Text(damaged));
        // Created anew in each pass, so the errors counted below belong to this load only.
        ScopedLogCapture logs;
        towers->LoadAll();
        ASSERT_EQ(towers->GetTowerCount(), 2);
        EXPECT_EQ(tovanix::Utf8((*towers->towers)[1]->GetPlaceName()), "SpotB");
        // A missing count is not reported as damage; a count that is present but unusable gives
        // exactly one error.
        ASSERT_EQ(logs.Errors().size(), damaged == nullptr ? 0u : 1u);
        if (damaged != nullptr)
        {
            EXPECT_NE(logs.Errors()[0].find("saved value of TowerCount is damaged"), std::string::npos)
                << logs.Errors()[0];
        }
        // The records went with the load: a second one restores nothing.
        towers->SellAll();
        towers->LoadAll();
        EXPECT_EQ(towers->GetTowerCount(), 0);
        // The battle is saved again for the next damage.
        for (int32_t i = 0; i < 2; ++i)
            ASSERT_TRUE(tovanix::TowerManager::BuildOnPlace(prefab->get_gameObject(), spots[i]));
        towers->SaveAll();
        towers->SellAll();
    }
}

// One damaged field of the first of two saved towers: it is clamped (or the
// tower skipped) with one error, and the second comes back as saved.
struct DamagedTowerCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    const char* field; // the XML element of Tower_0 given text
    // Goes into the record as it is, without XML escaping; that is how a lone "<" makes the whole
    // record unreadable.
    const char* text;
    // Towers standing after the load: 2 when the bad value is clamped, 1 when the damaged tower is
    // left out.
    int32_t restored;
    const char* error; // a part of the one error line
};

// GoogleTest finds this by argument lookup and prints the row's name in its messages instead of
// the struct's raw bytes. It has to stay in the namespace of the struct.
void PrintTo(const DamagedTowerCase& row, std::ostream* out)
{
    *out << row.name;
}

// The base fixture is already a GoogleTest test class, so only the parameter interface is added
// here; TestWithParam would bring in a second Test base.
class DamagedTowerTest : public TowerManagerTest, public testing::WithParamInterface<DamagedTowerCase>
{
};

TEST_P(DamagedTowerTest, TheOtherTowerRestoresAndTheScoreStaysWithinTheCosts)
{
    const DamagedTowerCase& c = GetParam();
    Ref<Tower> prefab = MakeTowerObject("Cannon", {}, m_PrefabRoot);
    Ref<GUICameraDouble> camera = Cast<GUICameraDouble>(gui);
    camera->m_TowerPrefabs = Array<VeltoEngine::GameObject>::New(1);
    (*camera->m_TowerPrefabs)[0] = prefab->get_gameObject();
    ASSERT_TRUE(tovanix::TowerManager::BuildOnPlace(prefab->get_gameObject(), MakePlace("SpotA", V(4, 0, 0))));
    ASSERT_TRUE(tovanix::TowerManager::BuildOnPlace(prefab->get_gameObject(), MakePlace("SpotB", V(8, 0, 0))));
    ASSERT_EQ(towers->GetTowerCount(), 2);
    // Taken from the second tower, whose record stays untouched, as the value it must come back
    // with.
    const int32_t invested = (*towers->towers)[1]->GetInvestedMoney();
    towers->SaveAll();
    Ref<System::String> key = tovanix::Text("Tower_0");
    std::string record = tovanix::Utf8(tovanix::SaveManager::GetString(key, tovanix::Text("")));
    const std::string open = std::string("<") + c.field + ">";
    const size_t from = record.find(open);
    const size_t to = record.find(std::string("</") + c.field + ">");
    // Stops the test if the element is not in the record; otherwise the replacement below would
    // work with npos positions.
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << record;
    // Replaces just the text between the tags. For "<level>0</level>" found at position p, the
    // opening tag is 7 long and the closing one starts at p + 8, so one character at p + 7 is
    // exchanged.
    record.replace(from + open.size(), to - from - open.size(), c.text);
    tovanix::SaveManager::SetString(key, tovanix::Text(record));
    towers->SellAll();
    ASSERT_EQ(towers->GetTowerCount(), 0);

    ScopedLogCapture logs;
    towers->LoadAll();
    ASSERT_EQ(towers->GetTowerCount(), c.restored);
    ASSERT_EQ(logs.Errors().size(), 1u) << c.name;
    EXPECT_NE(logs.Errors()[0].find(c.error), std::string::npos) << logs.Errors()[0];
    // The sum of all level costs is the most a tower can have cost, so it is the upper bound for a
    // clamped amount such as 2147483647.
    int32_t mostCosts = 0;
    for (int32_t i = 0; i < prefab->levelCosts->Count(); ++i)
        mostCosts += (*prefab->levelCosts)[i];
    for (int32_t i = 0; i < towers->GetTowerCount(); ++i)
    {
        Ref<Tower> back = (*towers->towers)[i];
        EXPECT_GE(back->GetInvestedMoney(), 0);
        EXPECT_LE(back->GetInvestedMoney(), mostCosts);
        EXPECT_LT(back->GetLevelIndex(), prefab->levelCosts->Count());
    }
    // The intact tower is the last in the list whether one or two were restored, at index 0 or 1.
    Ref<Tower> last = (*towers->towers)[towers->GetTowerCount() - 1];
    EXPECT_EQ(tovanix::Utf8(last->GetPlaceName()), "SpotB");
    EXPECT_EQ(last->GetInvestedMoney(), invested);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedTowerTest,
    testing::Values(
        DamagedTowerCase{"InvestedMoneyHuge", "investedMoney", "2147483647", 2, "saved value of Tower_0 is damaged"},
        DamagedTowerCase{"InvestedMoneyNegative", "investedMoney", "-40", 2, "saved value of Tower_0 is damaged"},
        DamagedTowerCase{"LevelPastTheTables", "level", "2147483647", 2, "saved value of Tower_0 is damaged"},
        DamagedTowerCase{"PlaceThatDoesNotExist", "placeName", "Nowhere", 1, "no build spot named \"Nowhere\""},
        // The whole record no longer reads: it is reset, and the tower saved
        // after it still comes back.
        DamagedTowerCase{"RecordThatIsNoLongerXml", "placeName", "<", 1, "saved value of Tower_0 is damaged"}),
    [](const testing::TestParamInfo<DamagedTowerCase>& row) { return std::string(row.param.name); });

TEST_F(TowerManagerTest, RandomBuildPutsAShownButtonsTowerOnTheFreePlaceOnlyWhenBothExist)
{
    Ref<Tower> cannon = MakeTowerObject("Cannon", {}, m_PrefabRoot);
    Ref<Tower> laser = MakeTowerObject("Laser", {}, m_PrefabRoot);
    Ref<GUICameraDouble> camera = Cast<GUICameraDouble>(gui);
    camera->m_ShownButtons = New<System::Collections::Generic::List<tovanix::GUITowerButton>>();
    Ref<tovanix::TowerPlace> spot = MakePlace("Spot", V(4, 0, 0));

    // No button shown: nothing is built and the place stays free.
    tovanix::TowerManager::BuildRandomTowerOnRandomPlace();
    EXPECT_EQ(towers->GetTowerCount(), 0);
    EXPECT_TRUE(spot->IsFree());

    for (Ref<Tower> prefab : {cannon, laser})
    {
        GameObject* object = MakeObject(prefab->get_name()->ToUtf8() + " button", m_Root);
        // The button objects are inactive, yet their towers get built: what counts as shown is
        // membership in the camera's list.
        ScriptObject(object)->SetActive(false);
        Ref<tovanix::GUITowerButton> button =
            ScriptOf<tovanix::GUITowerButton>(AddScript<tovanix::GUITowerButton>(*object));
        button->towerPrefab = prefab->get_gameObject();
        camera->m_ShownButtons->Add(button);
    }
    tovanix::TowerManager::BuildRandomTowerOnRandomPlace();
    ASSERT_EQ(towers->GetTowerCount(), 1);
    Ref<Tower> built = (*towers->towers)[0];
    const std::string prefabName = tovanix::Utf8(built->GetPrefabName());
    // Either prefab may be picked, so the test accepts both names and fixes only the count and the
    // place.
    EXPECT_TRUE(prefabName == "Cannon" || prefabName == "Laser") << prefabName;
    EXPECT_EQ(tovanix::Utf8(built->GetPlaceName()), "Spot");
    EXPECT_FALSE(spot->IsFree());

    // No free place left: nothing more is built.
    tovanix::TowerManager::BuildRandomTowerOnRandomPlace();
    EXPECT_EQ(towers->GetTowerCount(), 1);
    camera->m_ShownButtons = nullptr;
}
} // namespace GameTests
