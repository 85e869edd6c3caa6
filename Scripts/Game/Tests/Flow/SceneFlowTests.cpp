/*
 * Follows a battle through scene loads and saved preferences: the loader scene picks what to load,
 * a level sent to the background saves itself, and a later start restores it. The tests run the
 * real SceneLoader, Localizer and CoinsManager among the doubles of HudFixture, and mostly compare
 * the ordered lines those doubles add to Calls(). Calls(), HudState() and the preferences are
 * shared, so a test clears Calls() just before the step it checks. Preferences must be set before
 * the loader's Start, which reads them to make its choice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Coin.h"
#include "Scripts/Game/Combat/TowerResearch.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Flow/HudFixture.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;
using tovanix::SaveManager;
using tovanix::Text;
using tovanix::Utf8;

// Records its save step; the research's own scene parts are not built.
class ResearchDouble : public tovanix::TowerResearch
{
public:
    void Start() {}
    void OnDestroy() {}
    void Save() override { Calls().push_back("Research.Save"); }
};

// The constant exists for its initializer, which hands over the class registration during static
// initialization, before a test asks for ResearchDouble through AddNew.
const bool s_SceneFlowTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<ResearchDouble>("GameTests", "ResearchDouble",
                                  [](ambrel::ClassBuilder<ResearchDouble>& c) { c.Parent<tovanix::TowerResearch>(); });
    });

std::string PrefText(const char* key, const char* fallback = "<none>")
{
    return Utf8(SaveManager::GetString(Text(key), Text(fallback)));
}

class SceneFlowTest : public HudFixture
{
protected:
    // The loader scene's component; its start step is called by the test.
    Ref<tovanix::SceneLoader> MakeLoader() { return AddNew<tovanix::SceneLoader>("Loader"); }
    // Reads the loading screen's singleton, so a screen must exist first, from BuildHud or from a
    // cover the test adds.
    static float Bar() { return tovanix::GUILoadingScreen::get_Instance()->GetProgress(); }

    // A localizer over the rows (column 0 the key), woken once they are set.
    Ref<tovanix::Localizer> MakeLocalizer(const std::vector<std::vector<const char*>>& rows)
    {
        GameObject* object = MakeHudObject("Localizer");
        // A script added to an active object wakes at once, which here would be before it has any
        // texts. The object stays inactive until the rows are in place.
        object->Deactivate(0);
        Ref<tovanix::Localizer> localizer = ScriptOf<tovanix::Localizer>(AddScript<tovanix::Localizer>(*object));
        localizer->texts = Array<tovanix::LocalizedText>::New(static_cast<int32_t>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r)
        {
            Ref<tovanix::LocalizedText> row = New<tovanix::LocalizedText>();
            // Each row gets an array of its own length, so a test can pass a row that lacks the
            // column of some language.
            row->columns = Array<System::String>::New(static_cast<int32_t>(rows[r].size()));
            for (size_t c = 0; c < rows[r].size(); ++c)
                (*row->columns)[static_cast<int32_t>(c)] = Text(rows[r][c]);
            (*localizer->texts)[static_cast<int32_t>(r)] = row;
        }
        object->Activate();
        return localizer;
    }

    // The real coin manager (a coin prefab, a container), taking over from
    // the battle's double; woken and started.
    Ref<tovanix::CoinsManager> MakeRealCoins()
    {
        GameObject* prefabs = MakeHudObject("Prefabs");
        // An inactive parent keeps the prefab's Coin from waking as if it lay in the level. The
        // prefab's own active flag stays on, so a copy placed under an active parent does wake.
        prefabs->Deactivate(0);
        GameObject* prefab = NewScriptTestObject("Coin");
        prefab->GetTransform()->SetParent(prefabs->GetTransform(), kTransformLocalPositionStays);
        AddScript<tovanix::Coin>(*prefab);
        GameObject* container = MakeHudObject("Lying Coins");
        GameObject* managerObject = MakeHudObject("Coin Manager");
        // Inactive until the prefab and the containers are assigned, so that the manager wakes
        // with its fields set.
        managerObject->Deactivate(0);
        Ref<tovanix::CoinsManager> manager =
            ScriptOf<tovanix::CoinsManager>(AddScript<tovanix::CoinsManager>(*managerObject));
        manager->coinPrefab = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(prefab));
        manager->coinContainer = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(container));
        // Dropped and lying coins share one container, so CoinValues finds both kinds by walking a
        // single list of children.
        manager->dropContainer = manager->coinContainer;
        managerObject->Activate();
        manager->Start();
        return manager;
    }
    // Answers the values in child order, so comparing the result with a list checks the order of
    // the coins as well as their number and values. Every child of the container must carry a
    // Coin.
    static std::vector<float> CoinValues(Ref<tovanix::CoinsManager> manager)
    {
        std::vector<float> values;
        Ref<VeltoEngine::Transform> container = manager->coinContainer->get_transform();
        for (int32_t i = 0; i < container->get_childCount(); ++i)
            values.push_back(container->GetChild(i)->get_gameObject()->GetComponent<tovanix::Coin>()->GetValue());
        return values;
    }
};

// ---- Localizer ----

TEST_F(SceneFlowTest, FirstStartSavesLanguageOneAndTextsComeFromColumnTwo)
{
    BuildHud();
    // Guards the premise of a first start: with a language already stored, the 1 expected below
    // could come from the preference and not from the default.
    ASSERT_FALSE(VeltoEngine::PlayerPrefs::HasKey(Text(tovanix::Localizer::kLanguageKey)));
    Ref<tovanix::Localizer> localizer = MakeLocalizer({{"Title", "T0", "T1"}, {"Play", "P0", "P1"}});
    EXPECT_EQ(localizer->GetLanguage(), 1);
    EXPECT_EQ(VeltoEngine::PlayerPrefs::GetInt(Text(tovanix::Localizer::kLanguageKey), -1), 1);
    // Language n reads column n + 1, because column 0 holds the key: language 1 takes "T1" from
    // column 2.
    EXPECT_EQ(Utf8(tovanix::Localizer::GetText(Text("Title"))), "T1");
    EXPECT_EQ(Utf8(tovanix::Localizer::GetText(Text("Play"))), "P1");
    // GetTextIn takes the language as an argument, so it answers from column 1 although the
    // current language is 1.
    EXPECT_EQ(Utf8(localizer->GetTextIn(0, Text("Play"))), "P0");
}

TEST_F(SceneFlowTest, MissingKeyOrShortRowLogsOneErrorAndAnswersEmpty)
{
    BuildHud();
    // The "Short" row ends at column 1 while language 1 needs column 2. Its key is found but has
    // no text, a different failure from the absent key, with the same outcome.
    MakeLocalizer({{"Title", "T0", "T1"}, {"Short", "S0"}});
    for (const char* key : {"Absent", "Short"})
    {
        // A new capture for each key, so that one key's error is not counted for the other.
        ScopedLogCapture log;
        EXPECT_EQ(Utf8(tovanix::Localizer::GetText(Text(key))), "") << key;
        const auto errors = log.Errors();
        // An ASSERT, since the next check reads errors[0] and must not run on an empty list.
        ASSERT_EQ(errors.size(), 1u) << key;
        EXPECT_NE(errors[0].find(key), std::string::npos) << errors[0];
    }
}

TEST_F(SceneFlowTest, SetLanguageWithTheCurrentValueWritesAndRaisesNothing)
{
    BuildHud();
    Ref<tovanix::Localizer> localizer = MakeLocalizer({{"Title", "T0", "T1", "T2"}});
    auto onChange = tovanix::LanguageChangedHandler::FromLambda(
        [](int32_t language) { Calls().push_back("LanguageChanged " + std::to_string(language)); });
    tovanix::Localizer::add_LanguageChanged(onChange);
    Ref<System::String> key = Text(tovanix::Localizer::kLanguageKey);
    // The localizer has already stored 1 when it woke. With the key deleted, a needless second
    // write of 1 becomes visible as the key's return.
    VeltoEngine::PlayerPrefs::DeleteKey(key);
    Calls().clear();

    localizer->SetLanguage(1);
    EXPECT_FALSE(VeltoEngine::PlayerPrefs::HasKey(key));
    EXPECT_EQ(Calls(), Lines{});
    localizer->SetLanguage(2);
    EXPECT_EQ(VeltoEngine::PlayerPrefs::GetInt(key, -1), 2);
    EXPECT_EQ(Utf8(tovanix::Localizer::GetText(Text("Title"))), "T2");
    // The event is static and would keep the handler after this test, so it is removed before the
    // last check.
    tovanix::Localizer::remove_LanguageChanged(onChange);
    EXPECT_EQ(Calls(), Lines{"LanguageChanged 2"});
}

// ---- SceneLoader ----

struct LoaderCase
{
    // Becomes the last part of the test's name, for which GoogleTest accepts only letters, digits
    // and underscores, and no duplicates.
    const char* name;
    // Stored as the pending scene before the loader starts; empty means nothing is pending.
    const char* pending;
    int32_t resumeFlag;
    Lines calls;
    // The pending scene expected after Start. It differs from the one before only when a saved
    // stage is resumed.
    const char* pendingAfter;
    // True when the load goes through BattleGUI. It selects the expected bar steps and whether the
    // kResumeConsumed key is gone after Start.
    bool towardsGui;
};

// The first and last rows differ only in the resume flag. Both have "Stage_7" saved as the resume
// scene, but only flag 1 makes Start store it as the pending scene and load BattleGUI; with flag 0
// the start scene is loaded.
const LoaderCase kLoaderCases[] = {
    {"NothingPendingLoadsTheStartScene", "", 0, {"LoadScene MainMenu single"}, "", false},
    {"PendingLevelGoesThroughTheGuiSceneAndStaysStored",
     "Stage_21",
     0,
     {"LoadScene BattleGUI single"},
     "Stage_21",
     true},
    {"StartScenePushesProgressFirst", "MainMenu", 0, {"Progress.Push", "LoadScene MainMenu single"}, "MainMenu", false},
    {"ReturnScenePushesProgressFirst",
     "StageSelect",
     0,
     {"Progress.Push", "LoadScene StageSelect single"},
     "StageSelect",
     false},
    {"AlternativeReturnSceneLoadsDirectly",
     "StageSelectLivesGain",
     0,
     {"LoadScene StageSelectLivesGain single"},
     "StageSelectLivesGain",
     false},
    {"FourthMenuSceneLoadsDirectly", "Credits", 0, {"LoadScene Credits single"}, "Credits", false},
    {"NothingPendingWithTheResumeFlagResumesTheSavedStage", "", 1, {"LoadScene BattleGUI single"}, "Stage_7", true},
};

class SceneLoaderTest : public SceneFlowTest, public testing::WithParamInterface<LoaderCase>
{
};

TEST_P(SceneLoaderTest, DecidesTheLoadAndMovesTheBar)
{
    const LoaderCase& c = GetParam();
    BuildHud();
    AddNew<ProgressStoreDouble>("Progress");
    SaveManager::SetString(Text(tovanix::keys::kPendingScene), Text(c.pending));
    SaveManager::SetInt(tovanix::keys::kResumeFlag, c.resumeFlag);
    // Saved in every case, so that the flag alone decides whether it is used.
    SaveManager::SetString(Text(tovanix::keys::kResumeScene), Text("Stage_7"));
    // Present beforehand so that its removal can be seen: a start towards the GUI scene deletes
    // it, a menu load leaves it.
    SaveManager::SetInt(tovanix::keys::kResumeConsumed, 1);
    // A bar that is not at zero, so that the 0 read after Start proves a reset.
    tovanix::GUILoadingScreen::get_Instance()->SetProgress(0.5f);
    Calls().clear();

    Ref<tovanix::SceneLoader> loader = MakeLoader();
    loader->Start();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(PrefText(tovanix::keys::kPendingScene), c.pendingAfter);
    EXPECT_EQ(tovanix::GUILoadingScreen::get_Instance()->GetState(), tovanix::GUILoadingScreen::kHeld);
    EXPECT_EQ(Bar(), 0.0f);
    EXPECT_EQ(SaveManager::HasKey(Text(tovanix::keys::kResumeConsumed)), !c.towardsGui);

    std::vector<float> bar;
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        loader->Update();
        bar.push_back(Bar());
    }
    if (c.towardsGui)
    {
        // The rest of the bar is GUICamera's: it stops at 0.2 whatever the load does.
        HudState().sceneLoadDone = true;
        loader->Update();
        bar.push_back(Bar());
        // Steps of 0.1 up to the loader's share: 0.1, 0.2, then no further, even in the fourth
        // frame with the load done.
        EXPECT_EQ(bar, (std::vector<float>{0.1f, 0.2f, 0.2f, 0.2f}));
    }
    else
    {
        // A menu load has the whole bar: 0.2 a frame while the load runs, then straight to 1 in
        // the frame that finds it done.
        EXPECT_EQ(bar, (std::vector<float>{0.2f, 0.4f, 0.6f}));
        HudState().sceneLoadDone = true;
        loader->Update();
        EXPECT_EQ(Bar(), 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(SceneFlow, SceneLoaderTest, testing::ValuesIn(kLoaderCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST_F(SceneFlowTest, MenuBarReachesOneWhenTheLoadIsSlowOrRefused)
{
    BuildHud();
    for (bool refused : {false, true})
    {
        HudState().refuseLoads = refused;
        SaveManager::SetString(Text(tovanix::keys::kPendingScene), Text("Credits"));
        Ref<tovanix::SceneLoader> loader = MakeLoader();
        loader->Start();
        // This test never sets sceneLoadDone, so a slow load gets there by steps alone: 5 x 0.2 =
        // 1.
        for (int32_t frame = 0; frame < 5; ++frame)
            loader->Update();
        EXPECT_EQ(Bar(), 1.0f) << refused;
    }
    // A refused level load: the bar still stops at the loader's share.
    SaveManager::SetString(Text(tovanix::keys::kPendingScene), Text("Stage_99"));
    // refuseLoads is still true from the loop's last pass, which makes this load a refused one
    // too.
    Ref<tovanix::SceneLoader> loader = MakeLoader();
    loader->Start();
    for (int32_t frame = 0; frame < 5; ++frame)
        loader->Update();
    // Two frames of 0.1 fill the share of 0.2; the other three add nothing.
    EXPECT_EQ(Bar(), 0.2f);
}

// ---- Saving a battle sent to the background ----

TEST_F(SceneFlowTest, BackgroundRunsThePauseStepThenEverySaveStepAndSetsTheFlag)
{
    BuildHud();
    StartBattle();
    Calls().clear();
    level->OnApplicationPause(true);
    EXPECT_EQ(level->GetState(), 3);
    // The whole list is compared, so the order counts: the pause step comes first, and what gets
    // saved is a level already in state 3.
    EXPECT_EQ(Calls(), (Lines{"Gui.ShowPauseScreen 1 requested 1", "Pause.Click requested 1", "Wave.SaveState",
                              "Wave.SaveState", "Wave.SaveState", "Gui.SaveTowerBar"}));
    // The flag and the scene name belong together: with nothing pending, the loader resumes only
    // when the flag is set, and then takes the stage from kResumeScene.
    EXPECT_EQ(PrefInt(tovanix::keys::kResumeFlag), 1);
    EXPECT_EQ(PrefText(tovanix::keys::kResumeScene), kStageKey);

    // Already paused: saved again, the pause step has nothing more to do.
    Calls().clear();
    level->OnApplicationPause(true);
    EXPECT_EQ(Calls(), (Lines{"Wave.SaveState", "Wave.SaveState", "Wave.SaveState", "Gui.SaveTowerBar"}));
}

TEST_F(SceneFlowTest, TheResearchIsSavedAfterTheTowerBar)
{
    BuildHud();
    StartBattle();
    // Set by hand, since the double's Start is empty. In the test above no research is set, and
    // the same steps end with the tower bar.
    Statics<tovanix::TowerResearch>().Instance = AddNew<ResearchDouble>("Research");
    Calls().clear();
    level->OnApplicationPause(true);
    EXPECT_EQ(Calls(), (Lines{"Gui.ShowPauseScreen 1 requested 1", "Pause.Click requested 1", "Wave.SaveState",
                              "Wave.SaveState", "Wave.SaveState", "Gui.SaveTowerBar", "Research.Save"}));
    // The static outlives this test's objects, so it must not go on pointing at the double.
    Statics<tovanix::TowerResearch>().Instance = nullptr;
}

TEST_F(SceneFlowTest, BackgroundOutsideARunningOrPausedLevelSavesNothing)
{
    BuildHud();
    // None of these levels was restored from a save. A restored one does save before play begins,
    // as the last test shows.
    for (int32_t state : {0, 1, 4})
    {
        level->SetState(state);
        Calls().clear();
        level->OnApplicationPause(true);
        level->OnApplicationPause(false);
        EXPECT_EQ(Calls(), Lines{}) << state;
        EXPECT_FALSE(SaveManager::HasKey(Text(tovanix::keys::kResumeFlag))) << state;
    }
    level->SetState(2);
    // Coming back to the foreground is no reason to save, even in a running level.
    level->OnApplicationPause(false);
    EXPECT_FALSE(SaveManager::HasKey(Text(tovanix::keys::kResumeFlag)));
}

TEST_F(SceneFlowTest, BattleSentToTheBackgroundInWaveTwoResumesAfterARestart)
{
    BuildHud();
    StartBattle();
    // Waves 0 and 1 have spawned everything: wave 2 is announced.
    waves->OnWaveSpawningFinished(waveAt(0));
    waves->OnWaveSpawningFinished(waveAt(1));
    ASSERT_EQ(waves->GetCurrentIndex(), 2);
    Ref<tovanix::CoinsManager> coinManager = MakeRealCoins();
    // Three different values, so that a lost, doubled or swapped coin changes the list read back
    // after the restore.
    const std::vector<float> coinValues{10.0f, 100.0f, 500.0f};
    for (size_t i = 0; i < coinValues.size(); ++i)
        coinManager->SpawnCoin(VeltoEngine::Vector3(static_cast<float>(i), 0.0f, 1.0f))
            ->GetComponent<tovanix::Coin>()
            ->SetValue(coinValues[i]);
    status->stats->lives = 7;
    status->SetMoney(345.0f);
    status->stats->coinBank = 12.5f;

    level->OnApplicationPause(true);

    // The player restarts: the battle is gone, the preferences come back
    // from the file, and the loader scene starts with nothing pending.
    DestroyBattle();
    // Only what the pause step wrote to the file survives this, so values left in memory alone
    // would be missing below.
    ReopenPreferences();
    ASSERT_EQ(PrefText(tovanix::keys::kPendingScene), "");
    Ref<LoadingScreenDouble> cover = AddNew<LoadingScreenDouble>("Cover");
    // No HUD is built for the loader scene, so the cover's own object fills in for each part of
    // the loading screen.
    cover->bar = cover->get_gameObject();
    cover->progressFrame = cover->get_gameObject();
    cover->details = cover->get_gameObject();
    Calls().clear();
    MakeLoader()->Start();
    EXPECT_EQ(Calls(), Lines{"LoadScene BattleGUI single"});
    // Read from the preference the loader has just written, not copied from kStageKey, so the
    // loader's answer carries over to the next scene.
    m_StageKey = PrefText(tovanix::keys::kPendingScene);
    EXPECT_EQ(m_StageKey, kStageKey);
    DestroyBattle();

    // The GUI scene brings the level in, and the saved state is restored.
    BuildHud();
    // The earlier manager went with its battle, so the reference is taken anew before anything is
    // restored into it.
    coinManager = MakeRealCoins();
    // What the GUI's level-start routine waits for before restoring.
    EXPECT_TRUE(level->IsSavedStateReady());
    EXPECT_TRUE(monsters->IsReady());
    EXPECT_TRUE(status->IsStarted());
    EXPECT_TRUE(coinManager->IsReady());
    EXPECT_TRUE(waves->IsSavedStateReady());
    EXPECT_TRUE(level->GetGemsPool()->IsReady());
    EXPECT_TRUE(towers->IsReady());
    Calls().clear();
    // Checked before the restore, so that the same flag found false afterwards is known to be the
    // restore's work.
    ASSERT_TRUE(speed->IsDisabled());
    const int32_t announced = waves->announcedCount;
    // Stale corners, which the battle start computes again from the camera.
    level->screenTopLeft = VeltoEngine::Vector3(-99.0f, -99.0f, -99.0f);
    // Both corners now have y = -99. The computed ones lie on the ground at y = 0, which is how
    // the checks below tell them apart.
    level->screenBottomRight = level->screenTopLeft;
    level->RestoreSavedState();
    // The battle-start effects without a second announcement of the wave.
    EXPECT_EQ(level->GetScreenTopLeft().y, 0.0f);
    EXPECT_EQ(level->GetScreenBottomRight().y, 0.0f);
    EXPECT_FALSE(speed->IsDisabled());
    EXPECT_EQ(waves->announcedCount, announced);
    EXPECT_EQ(status->GetLives(), 7);
    EXPECT_EQ(status->GetMoney(), 345.0f);
    EXPECT_EQ(status->stats->coinBank, 12.5f);
    EXPECT_EQ(waves->GetCurrentIndex(), 2);
    EXPECT_EQ(CoinValues(coinManager), coinValues);
    // The restore uses the records up. With the flag left in place, the next start would resume
    // this battle again instead of opening the menu.
    EXPECT_FALSE(SaveManager::HasKey(Text(tovanix::keys::kResumeFlag)));
    EXPECT_FALSE(SaveManager::HasKey(Text(tovanix::keys::kResumeScene)));
    // Searched for rather than compared as a full list, since the restore may record other lines
    // too.
    EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Gui.RestoreTowerBar"), Calls().end());

    // The next start of the player goes to the start scene.
    Calls().clear();
    MakeLoader()->Start();
    // The same outcome as the first row of kLoaderCases: no pending scene and no resume flag.
    EXPECT_EQ(Calls(), Lines{"LoadScene MainMenu single"});
}

// The restore deletes the saved records at once, while the cover is still up
// and play has not begun. Sent to the background then and stopped, the
// program must still find the battle on its next start, not the stage afresh.
TEST_F(SceneFlowTest, ARestoredBattleSentToTheBackgroundBeforePlayComesBackWhole)
{
    BuildHud();
    StartBattle();
    waves->OnWaveSpawningFinished(waveAt(0));
    waves->OnWaveSpawningFinished(waveAt(1));
    ASSERT_EQ(waves->GetCurrentIndex(), 2);
    Ref<tovanix::CoinsManager> coinManager = MakeRealCoins();
    const std::vector<float> coinValues{10.0f, 100.0f, 500.0f};
    for (size_t i = 0; i < coinValues.size(); ++i)
        coinManager->SpawnCoin(VeltoEngine::Vector3(static_cast<float>(i), 0.0f, 1.0f))
            ->GetComponent<tovanix::Coin>()
            ->SetValue(coinValues[i]);
    status->stats->lives = 7;
    status->SetMoney(345.0f);
    level->OnApplicationPause(true);

    // Two starts of the program: each restores the battle, and the first is
    // sent to the background before its level begins play.
    for (int32_t start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        DestroyBattle();
        ReopenPreferences();
        // On the first pass the flag comes from the running battle's save, on the second from the
        // save of a battle that was restored but never played.
        ASSERT_EQ(PrefInt(tovanix::keys::kResumeFlag), 1);
        BuildHud();
        coinManager = MakeRealCoins();
        ASSERT_TRUE(level->IsSavedStateReady());
        level->RestoreSavedState();
        // Restoring fills in the state without starting play; that takes the BeginPlay call after
        // the loop.
        EXPECT_EQ(level->GetState(), tovanix::kLevelNotStarted);
        EXPECT_EQ(status->GetLives(), 7);
        EXPECT_EQ(status->GetMoney(), 345.0f);
        EXPECT_EQ(waves->GetCurrentIndex(), 2);
        EXPECT_EQ(CoinValues(coinManager), coinValues);
        // Only the first start is sent to the background. The second keeps its restored level,
        // which the steps after the loop go on to play.
        if (start == 0)
        {
            Calls().clear();
            level->OnApplicationPause(true);
            // Saved as it was restored; the level that has not begun is not paused.
            EXPECT_EQ(level->GetState(), tovanix::kLevelNotStarted);
            // The restore has deleted the records, so this save has to write them all again for
            // the second pass to find the battle.
            EXPECT_NE(std::find(Calls().begin(), Calls().end(), "Gui.SaveTowerBar"), Calls().end());
            EXPECT_EQ(PrefText(tovanix::keys::kResumeScene), kStageKey);
        }
    }

    // Once play begins, a background is the running battle's own save.
    level->BeginPlay();
    Calls().clear();
    level->OnApplicationPause(true);
    // Here the pause step does apply: the level goes to paused, whereas the same call inside the
    // loop left it not started.
    EXPECT_EQ(level->GetState(), tovanix::kLevelPaused);
    EXPECT_EQ(PrefInt(tovanix::keys::kResumeFlag), 1);
}
} // namespace
} // namespace GameTests
