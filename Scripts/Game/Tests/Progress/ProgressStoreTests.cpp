// The level catalogue, the progress store's merge and take-over rules, and
// its pulls and pushes through the cloud bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "Platform/plugins/CloudKeyValueStore.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/Tests/PreferenceStoreDoubles.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"

using tovanix::LevelCatalogue;
using tovanix::ProgressStore;
using tovanix::Text;
using tovanix::Utf8;
namespace keys = tovanix::keys;

namespace GameTests
{
// Records the scores the store reports.
class RecordingSocialCenter : public tovanix::SocialCenter
{
public:
    // Replaces the reporting altogether: the base method isn't called, so scores end up in Calls()
    // and go no further.
    void ReportScore(int64_t score, Ref<System::String> board) override
    {
        Calls().push_back("ReportScore " + std::to_string(score) + " " + Utf8(board));
    }
};

namespace
{
// Runs during static initialisation, so the class is on the list before any test builds its world.
// It is registered with SocialCenter as its parent so that the script side sees it as one.
const bool s_ProgressStoreTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<RecordingSocialCenter>("GameTests", "RecordingSocialCenter",
                                         [](ambrel::ClassBuilder<RecordingSocialCenter>& c)
                                         { c.Parent<tovanix::SocialCenter>(); });
    });

// Fits the numbered stages only. Level 15 is named "Stage_Endless", so its key cannot be built
// from the id this way.
std::string StateKey(int32_t id)
{
    return "Stage_" + std::to_string(id) + keys::kStateSuffix;
}

class LevelCatalogueTest : public CloudFixture
{
};

TEST_F(LevelCatalogueTest, HoldsThirtyFourLevelsOfWhichEighteenAreRegular)
{
    EXPECT_EQ(LevelCatalogue::Count(), 34);
    EXPECT_EQ(LevelCatalogue::RegularCount(), 18);
    // The ids have gaps and don't run from 0 to 33: 63 exists, 64 doesn't, and there are ids above
    // 100. Contains has to be asked; comparing an id with Count() says nothing.
    EXPECT_TRUE(LevelCatalogue::Contains(63));
    EXPECT_FALSE(LevelCatalogue::Contains(64));
    EXPECT_EQ(LevelCatalogue::IdOf(LevelCatalogue::NameOf(42)), 42);
    // An unknown id or name raises a script exception rather than returning an empty result, so
    // callers have to check unless they know the level exists.
    EXPECT_EQ(RaisedClassName([] { LevelCatalogue::NameOf(64); }), "KeyNotFoundException");
    EXPECT_EQ(RaisedClassName([] { LevelCatalogue::IdOf(Text("Nowhere")); }), "KeyNotFoundException");
    // Level 12 unlocks one item; 13 none; the following stages invert the prerequisites.
    ASSERT_NE(LevelCatalogue::UnlocksOf(12).GetObject(), nullptr);
    EXPECT_EQ(LevelCatalogue::UnlocksOf(12)->Count(), 1);
    // A level that unlocks nothing has a null list, not an empty one, so the reference must be
    // tested before Count() is called.
    EXPECT_EQ(LevelCatalogue::UnlocksOf(13).GetObject(), nullptr);
    Ref<LevelCatalogue::NameList> following = LevelCatalogue::GetFollowingStages(42);
    ASSERT_EQ(following->Count(), 4); // 43, 51, 101 and 102
    EXPECT_EQ(Utf8((*following)[1]), "Stage_51");
    // The sample's boss stage follows 13, and the endless mode, the one
    // stage named rather than numbered, follows the boss stage.
    EXPECT_EQ(Utf8(LevelCatalogue::NameOf(15)), "Stage_Endless");
    EXPECT_EQ(LevelCatalogue::IdOf(Text("Stage_Endless")), 15);
    EXPECT_EQ(LevelCatalogue::IdOf(Text("Stage_14")), 14);
    Ref<LevelCatalogue::NameList> afterBoss = LevelCatalogue::GetFollowingStages(14);
    ASSERT_EQ(afterBoss->Count(), 1);
    EXPECT_EQ(Utf8((*afterBoss)[0]), "Stage_Endless");
}

// One lock rule: the states saved for a level and the level it depends on, and what both must be
// after ResolveLock has run once.
struct LockCase
{
    const char* name;
    int32_t level;
    int32_t levelState;
    int32_t other; // the prerequisite (or the gate itself)
    int32_t otherState;
    // False in the rows where the lock or its prerequisite was repaired. True doesn't strictly
    // mean "unchanged": the gate that drops from 4 to 1 also returns true.
    bool expectedResult;
    int32_t expectedLevelState;
    int32_t expectedOtherState;
    // How much the saved perfect count must rise. It is 1 only in the row where a prerequisite is
    // raised to perfect (11 goes from 2 to 4); a gate raised to completed adds nothing.
    int32_t perfectCountGrowth;
};
// Traced for the third row: level 22 is locked (0) and its prerequisite 21 is perfect (4), so 22
// moves to 5, the waiting state, and the call returns false. A prerequisite still at 0, as in the
// last row, leaves the level alone, and so does the out-of-range state 9.
const LockCase kLockCases[] = {
    {"OpenLevelPromotesItsGateToCompleted", 13, 2, 71, 0, false, 2, 1, 0},
    {"CompletedLevelPromotesItsPrerequisiteToPerfect", 12, 1, 11, 2, false, 1, 4, 1},
    {"LockedLevelWaitsOnceItsPrerequisiteIsDone", 22, 0, 21, 4, false, 5, 4, 0},
    {"GateNeverStaysPerfect", 72, 4, 32, 4, true, 1, 4, 0},
    {"OpeningLevelHasNoPrerequisite", 10, 2, 11, 0, true, 2, 0, 0},
    {"LevelWithEmptyPrerequisiteNeverChanges", 44, 0, 43, 4, true, 0, 4, 0},
    {"StateOutsideTheRangeIsLeftAlone", 22, 9, 21, 0, true, 9, 0, 0},
};
class ResolveLockTest : public CloudFixture, public testing::WithParamInterface<LockCase>
{
};
TEST_P(ResolveLockTest, ChangesWhatTheRuleSays)
{
    const LockCase& c = GetParam();
    SetSaved(StateKey(c.other), c.otherState);
    SetSaved(StateKey(c.level), c.levelState);
    // Starts at 3 and not at 0, so that adding to the count can be told from setting it anew: one
    // promotion must give 4.
    SetSaved(keys::kPerfectCountKey, 3);
    EXPECT_EQ(LevelCatalogue::ResolveLock(LevelCatalogue::NameOf(c.level)), c.expectedResult);
    EXPECT_EQ(SavedInt(StateKey(c.level)), c.expectedLevelState);
    EXPECT_EQ(SavedInt(StateKey(c.other)), c.expectedOtherState);
    EXPECT_EQ(SavedInt(keys::kPerfectCountKey), 3 + c.perfectCountGrowth);
}
// The case names become part of the test names, so they must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Progress, ResolveLockTest, testing::ValuesIn(kLockCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

class ProgressStoreTest : public CloudFixture
{
protected:
    Ref<ProgressStore> Store() { return ProgressStore::get_Instance(); }
};

// A saved and a remote state for one level, the state that must survive the merge, and whether the
// level's items get unlocked by it.
struct MergeCase
{
    const char* name;
    int32_t local;
    int32_t remote;
    int32_t expected;
    bool unlocks;
};
// The ranking isn't the numeric order: completed (1) beats open (2), while perfect (4) beats
// completed. Waiting (5) and locked in menu (3) both beat locked (0). Only the row that newly
// reaches completed hands out the items.
const MergeCase kMergeCases[] = {
    {"CompletedOverOpen", 2, 1, 1, true},
    {"CompletedDoesNotLowerPerfect", 4, 1, 4, false},
    {"WaitingOverLockedUnlocksNothing", 0, 5, 5, false},
    {"LockedInMenuOutranksLocked", 3, 0, 3, false},
};
class MergeLevelStateTest : public ProgressStoreTest, public testing::WithParamInterface<MergeCase>
{
};
TEST_P(MergeLevelStateTest, KeepsTheHigherRankAndItsConsequences)
{
    const MergeCase& c = GetParam();
    const std::string level = "Stage_10"; // no prerequisite: the repair leaves it alone
    SetSaved(level + keys::kStateSuffix, c.local);
    SetSaved(level + keys::kPlayedSuffix, 0);
    SetSaved(keys::kPerfectCountKey, 7); // stale
    Store()->MergeRemote(
        Remote({{level + keys::kStateSuffix, std::to_string(c.remote)}, {level + keys::kPlayedSuffix, "1"}}));
    EXPECT_EQ(SavedInt(level + keys::kStateSuffix), c.expected);
    // Everything else hangs on this. Where the local state wins, the played flag isn't copied and
    // the stale count of 7 stays, which shows that no recount ran.
    const bool changed = c.expected != c.local;
    EXPECT_EQ(SavedInt(level + keys::kPlayedSuffix), changed ? 1 : 0);
    // After a change the count is worked out again from the saved states, so the stale 7 gives way
    // to the true number: 0 when the level ends at 1, 5 or 2, as no level is perfect then.
    EXPECT_EQ(SavedInt(keys::kPerfectCountKey), changed ? (c.expected == 4 ? 1 : 0) : 7);
    // Level 10 has three items, Item_10_1 to Item_10_3, and they are unlocked together or not at
    // all.
    for (int32_t k = 1; k <= 3; ++k)
        EXPECT_EQ(SavedInt(std::string(keys::kUnlockPrefix) + "Item_10_" + std::to_string(k)), c.unlocks ? 1 : 0) << k;
}
INSTANTIATE_TEST_SUITE_P(Progress, MergeLevelStateTest, testing::ValuesIn(kMergeCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ProgressStoreTest, TakeOverLowersAStateAndTheRecountClearsItsStars)
{
    const std::string stars = std::string("Stage_21") + keys::kStarsSuffix;
    SetSaved(StateKey(21), keys::kStatusPerfect);
    SetSaved(stars, 10);
    SetSaved(std::string("Stage_12") + keys::kStarsSuffix, 4);
    for (int32_t id : {10, 11, 12})
        SetSaved(StateKey(id), keys::kStatusCompleted);
    // Taking over ignores the ranking: the remote 0 replaces a perfect state, which a merge would
    // have kept. The 10 stars of level 21 go with it, so the total is 4 and not 14.
    Store()->TakeRemote(Remote({{StateKey(21), "0"}}));
    EXPECT_EQ(SavedInt(StateKey(21)), 0);
    EXPECT_EQ(SavedInt(stars), 0);
    EXPECT_EQ(SavedInt(keys::kTotalStarsKey), 4); // level 12 keeps its stars
}

// Follows one score through three merges: 900 loses against 1200, 1500 wins and is queued, and the
// second 1500 is merely equal, so it neither changes the score nor queues again.
TEST_F(ProgressStoreTest, BestScoresMergeUpwardAndQueueEachWinOnce)
{
    const std::string key = std::string("Stage_21") + keys::kBestScoreSuffix;
    SetSaved(key, 1200);
    Store()->MergeRemote(Remote({{key, "900"}}));
    EXPECT_EQ(SavedInt(key), 1200);
    EXPECT_EQ(Store()->scoresToReport->Count(), 0);
    Store()->MergeRemote(Remote({{key, "1500"}}));
    Store()->MergeRemote(Remote({{key, "1500"}}));
    EXPECT_EQ(SavedInt(key), 1500);
    ASSERT_EQ(Store()->scoresToReport->Count(), 1);
    // The queue is keyed by stage name and holds the new best score, so a later win on the same
    // stage has one place to go.
    EXPECT_EQ(Store()->scoresToReport->get_Item(Text("Stage_21")), 1500);
}

TEST_F(ProgressStoreTest, APlayedFlagAloneChangesNothing)
{
    const std::string played = std::string("Stage_21") + keys::kPlayedSuffix;
    Store()->MergeRemote(Remote({{played, "1"}}));
    Store()->TakeRemote(Remote({{played, "1"}}));
    // Asks for the key itself and not its value, because a flag written as 0 would look the same
    // as one never written.
    EXPECT_FALSE(tovanix::SaveManager::HasKey(Text(played)));
}

TEST_F(ProgressStoreTest, TheOpeningTriggerSetsItsFlagsOnlyAfterALevelStateChange)
{
    SetSaved(keys::kOpeningTriggerKey, 2);
    // The trigger already stands at 2, but a total score isn't a level state, so neither flag may
    // be set yet.
    Store()->MergeRemote(Remote({{keys::kTotalScoreKey, "50"}}));
    EXPECT_EQ(SavedInt(keys::kMapFlagKey), 0);
    EXPECT_EQ(SavedInt(keys::kOpeningDoneKey), 0);
    Store()->MergeRemote(Remote({{StateKey(10), "2"}}));
    EXPECT_EQ(SavedInt(keys::kMapFlagKey), 1);
    EXPECT_EQ(SavedInt(keys::kOpeningDoneKey), 1);
    // A take-over of a level state sets them too; other taken values do not.
    for (const char* flag : {keys::kMapFlagKey, keys::kOpeningDoneKey})
        SetSaved(flag, 0);
    Store()->TakeRemote(Remote({{keys::kTotalScoreKey, "60"}}));
    EXPECT_EQ(SavedInt(keys::kMapFlagKey), 0);
    // Even a taken state of 0 is enough; the flags follow from taking a level state over, not from
    // the level being opened by it.
    Store()->TakeRemote(Remote({{StateKey(11), "0"}}));
    EXPECT_EQ(SavedInt(keys::kMapFlagKey), 1);
    EXPECT_EQ(SavedInt(keys::kOpeningDoneKey), 1);
}

TEST_F(ProgressStoreTest, DamagedRemoteValuesAreSkippedAndTheRestStillApplies)
{
    SetSaved(StateKey(11), keys::kStatusAvailable);
    SetSaved("Stage_11" + std::string(keys::kStarsSuffix), 6);
    // Three damaged entries stand beside one good one. State 9 has no rank, "many" is no number,
    // and the null added below isn't text. Level 11 must still go from open to completed.
    Ref<tovanix::RemoteTable> remote =
        Remote({{StateKey(22), "9"}, {keys::kTotalScoreKey, "many"}, {StateKey(11), "1"}});
    remote->set_Item(Text(keys::kCycleKey), nullptr); // not text
    ScopedLogCapture log;
    Store()->MergeRemote(remote);
    EXPECT_EQ(SavedInt(StateKey(22)), 0);
    EXPECT_EQ(SavedInt(StateKey(11)), keys::kStatusCompleted);
    EXPECT_FALSE(tovanix::SaveManager::HasKey(Text(keys::kTotalScoreKey)));
    EXPECT_EQ(SavedInt(keys::kTotalStarsKey), 6); // the recount ran
    // The score "many" isn't among the two: a value that doesn't parse as a number is skipped
    // without an error line.
    EXPECT_EQ(log.Errors().size(), 2u);           // the rankless state and the value that is not text

    // The take-over applies the same range check as the merge, so state 12 is refused and adds the
    // third error.
    Store()->TakeRemote(Remote({{StateKey(23), "12"}}));
    EXPECT_EQ(SavedInt(StateKey(23)), 0);
    EXPECT_EQ(log.Errors().size(), 3u);
}

// ---- pulls and pushes through the bridge ----

struct CycleCase
{
    const char* name;
    const char* remoteCycle; // null: no cycle entry
    int32_t localCycle;
    const char* outcome; // "take", "merge" or "drop"
};
// A copy without a cycle counts as coming from a first play-through, so it merges while the local
// cycle is 0 and is dropped once that is 1. An unreadable cycle isn't treated like a missing one:
// "x" is dropped even at local cycle 0.
const CycleCase kCycleCases[] = {
    {"NewerRemoteCycleTakesOver", "2", 1, "take"},
    {"OlderRemoteCycleIsDropped", "1", 2, "drop"},
    {"SameCycleMerges", "1", 1, "merge"},
    {"NoCycleOnAFirstPlayThroughMerges", nullptr, 0, "merge"},
    {"NoCycleAfterARestartIsDropped", nullptr, 1, "drop"},
    {"ACycleThatIsNoNumberIsDropped", "x", 0, "drop"},
};
class PullCycleTest : public ProgressStoreTest, public testing::WithParamInterface<CycleCase>
{
};
// Two scores are enough to tell the outcomes apart. The first is higher locally (500 against 300),
// the second higher remotely (200 against 100). Taking over gives 300 and 200, merging 500 and
// 200, dropping 500 and 100.
TEST_P(PullCycleTest, DecidesBetweenTakeOverMergeAndDrop)
{
    const CycleCase& c = GetParam();
    const std::string a = std::string("Stage_21") + keys::kBestScoreSuffix;
    const std::string b = std::string("Stage_22") + keys::kBestScoreSuffix;
    SetSaved(keys::kCycleKey, c.localCycle);
    SetSaved(a, 500);
    SetSaved(b, 100);
    std::vector<std::pair<std::string, std::string>> remote = {{a, "300"}, {b, "200"}};
    // The entry is left out entirely for a null, since an empty text would be a different case.
    if (c.remoteCycle != nullptr)
        remote.emplace_back(keys::kCycleKey, c.remoteCycle);
    plugins::CloudKeyValueStore::SimulateRemoteChange({{keys::kCloudBlobKey, tovanix::JsonFromPairs(remote)}});
    Store()->Pull();
    const std::string outcome = c.outcome;
    EXPECT_EQ(SavedInt(a), outcome == "take" ? 300 : 500);
    EXPECT_EQ(SavedInt(b), outcome == "drop" ? 100 : 200);
    EXPECT_FALSE(tovanix::CloudSave::HasRemoteData()); // used up either way
}
INSTANTIATE_TEST_SUITE_P(Progress, PullCycleTest, testing::ValuesIn(kCycleCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(ProgressStoreTest, ACopyThatIsNotJsonIsLoggedOnceAndDropped)
{
    SetSaved(keys::kTotalScoreKey, 10);
    plugins::CloudKeyValueStore::SimulateRemoteChange({{keys::kCloudBlobKey, "x"}});
    ScopedLogCapture log;
    // The damaged copy must be used up as well. If it stayed, every later pull would meet it and
    // log the same error again.
    Store()->Pull();
    EXPECT_EQ(SavedInt(keys::kTotalScoreKey), 10);
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_FALSE(tovanix::CloudSave::HasRemoteData());
}

// Each source carries the score of a different level, so a source that was missed can be read off
// directly: the blob brings 111 for level 21, the service copy 222 for level 22, and a key stored
// on its own 333 for level 23.
TEST_F(ProgressStoreTest, TheDeviceStoreAppliesEverySourceInOnePull)
{
    GameObject* holder = NewScriptTestObject("Store");
    m_Objects.push_back(holder);
    AddScript<tovanix::DeviceProgressStore>(*holder);
    RunScriptTestFrame(); // Start asks for a download (signed out: it fails at once)
    // The service copy: uploaded by another device under this player's id.
    LoopbackService::Shared().dataByUser["player-1"] = Utf8(tovanix::TextTools::Pack(
        Text(tovanix::JsonFromPairs({{std::string("Stage_22") + keys::kBestScoreSuffix, "222"}}))));
    // The player id is passed by hand, as no one is signed in. The answer arrives only when
    // Deliver is called, which has to happen before the pull.
    tovanix::CloudSave::Download(Text("player-1"));
    LoopbackService::Shared().Deliver();
    plugins::CloudKeyValueStore::SimulateRemoteChange(
        {{keys::kCloudBlobKey, tovanix::JsonFromPairs({{std::string("Stage_21") + keys::kBestScoreSuffix, "111"}})},
         {std::string("Stage_23") + keys::kBestScoreSuffix, "333"}});
    ProgressStore::get_Instance()->Pull();
    EXPECT_EQ(SavedInt(std::string("Stage_21") + keys::kBestScoreSuffix), 111);
    EXPECT_EQ(SavedInt(std::string("Stage_22") + keys::kBestScoreSuffix), 222);
    EXPECT_EQ(SavedInt(std::string("Stage_23") + keys::kBestScoreSuffix), 333);
    // Nothing is left over: the pull consumed all three sources, so a second one would have
    // nothing to apply.
    EXPECT_EQ(tovanix::CloudSave::TakeRemote().GetObject(), nullptr);
}

TEST_F(ProgressStoreTest, PushWithSyncOffLeavesThePendingTableAndUploadsNothing)
{
    tovanix::CloudSave::SetString(Text("Kept"), Text("1"));
    // Switched off before the push, after "Kept" was put in the pending table. The push must
    // neither copy the saved score into that table nor clear what it holds.
    Store()->Disable();
    SetSaved(keys::kTotalScoreKey, 77);
    Store()->Push();
    EXPECT_EQ(Utf8(tovanix::CloudSave::GetString(Text(keys::kTotalScoreKey), Text("absent"))), "absent");
    EXPECT_TRUE(tovanix::CloudSave::HasKey(Text("Kept")));
    EXPECT_TRUE(LoopbackService::Shared().requests.empty());
    EXPECT_EQ(plugins::CloudKeyValueStore::GetString(keys::kCloudBlobKey), "");
}

TEST_F(ProgressStoreTest, PushSignedOutCopiesEveryValueAndUploadsWithAnEmptyId)
{
    SetSaved(keys::kTotalScoreKey, 77);
    SetSaved(StateKey(21), keys::kStatusCompleted);
    ScopedLogCapture log;
    Store()->Push();
    std::vector<std::pair<std::string, std::string>> blob;
    // The blob is written to the cloud store although nobody is signed in; the missing id stops
    // only the upload to the service.
    ASSERT_TRUE(tovanix::JsonToPairs(plugins::CloudKeyValueStore::GetString(keys::kCloudBlobKey), blob, nullptr));
    EXPECT_NE(std::find(blob.begin(), blob.end(), std::make_pair(std::string(keys::kTotalScoreKey), std::string("77"))),
              blob.end());
    EXPECT_NE(std::find(blob.begin(), blob.end(), std::make_pair(StateKey(21), std::string("1"))), blob.end());
    // The service refuses an upload without an id at once; the refusal is logged and the flag cleared.
    EXPECT_TRUE(LoopbackService::Shared().requests.empty());
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_FALSE(tovanix::CloudSaveDevice::State().uploading);
    // Every scene change pushes again: a run that never signs in says so once.
    SetSaved(keys::kTotalScoreKey, 78);
    // The changed score makes this a push with something new to send, so the error count staying
    // at 1 is not due to there being no work.
    Store()->Push();
    EXPECT_EQ(log.Errors().size(), 1u);
}

// The second upload finds the first one still open. It updates the cloud store to "2" but sends no
// request, so the service ends up with the "1" that was packed when the first upload began.
TEST_F(ProgressStoreTest, TwoUploadsInOneFrameBothWriteTheStoreButOnlyTheFirstReachesTheService)
{
    tovanix::CloudSave::SetInt(Text("A"), 1);
    tovanix::CloudSave::Upload(Text("player-1"));
    tovanix::CloudSave::SetInt(Text("A"), 2);
    tovanix::CloudSave::Upload(Text("player-1"));
    EXPECT_EQ(plugins::CloudKeyValueStore::GetString(keys::kCloudBlobKey), "{\"A\":\"2\"}");
    ASSERT_EQ(LoopbackService::Shared().requests.size(), 1u);
    LoopbackService::Shared().Deliver();
    EXPECT_EQ(Utf8(tovanix::TextTools::Unpack(Text(LoopbackService::Shared().dataByUser["player-1"]))),
              "{\"A\":\"1\"}");
    // Delivery of the one request clears the flag, which is what allows a later upload to go out.
    EXPECT_FALSE(tovanix::CloudSaveDevice::State().uploading);
}

TEST_F(ProgressStoreTest, AFailedDownloadClearsItsFlagAndLeavesTheServiceCopy)
{
    LoopbackService::Shared().failing = true;
    tovanix::CloudSave::Download(Text("player-1"));
    // The flag is up from the request until its answer, so it has to be seen set here for the
    // check after the failure to mean anything.
    EXPECT_TRUE(tovanix::CloudSaveDevice::State().downloading);
    LoopbackService::Shared().Deliver();
    EXPECT_FALSE(tovanix::CloudSaveDevice::State().downloading);
    EXPECT_FALSE(tovanix::CloudSave::HasRemoteData());
}

TEST_F(ProgressStoreTest, TheSwitchStartsOffUnlessItsPreferenceHoldsOne)
{
    // A value of 2 is neither of the two settings. It must leave the switch off; treating every
    // non-zero value as on would be wrong.
    tovanix::SaveManager::SetPlainInt(Text(keys::kCloudEnabledKey), 2);
    tovanix::CloudSaveDevice::Restart();
    EXPECT_FALSE(tovanix::CloudSave::IsEnabled());
    // Erasing still writes and uploads the empty table.
    tovanix::CloudSave::SetInt(Text("A"), 1);
    // Erasing works although the switch is off: the pending "A" is discarded, and the empty table
    // "{}" goes to the cloud store and, packed, to the service.
    tovanix::CloudSave::EraseCloud(Text("player-1"));
    EXPECT_EQ(plugins::CloudKeyValueStore::GetString(keys::kCloudBlobKey), "{}");
    ASSERT_EQ(LoopbackService::Shared().requests.size(), 1u);
    EXPECT_EQ(Utf8(tovanix::TextTools::Unpack(Text(LoopbackService::Shared().requests[0].fields["data"]))), "{}");
    EXPECT_FALSE(tovanix::CloudSave::HasPending());
}

TEST_F(ProgressStoreTest, EnableOnTheDeviceStoreDoesNothingWhenAlreadyOn)
{
    GameObject* holder = NewScriptTestObject("Store");
    m_Objects.push_back(holder);
    AddScript<tovanix::DeviceProgressStore>(*holder);
    int raised = 0;
    // The handler captures nothing, so it reaches the counter through a static pointer. The
    // pointer is set again on the next line because the counter is a new local each time the test
    // runs.
    static int* s_Raised = nullptr;
    s_Raised = &raised;
    ProgressStore::AddCloudEnabled(System::Action<>::FromLambda([] { ++*s_Raised; }));
    ProgressStore::get_Instance()->Enable();
    EXPECT_EQ(raised, 0);
    // Off and on again is a real change, so the event is raised, once; the Enable above found the
    // store already on and raised nothing.
    ProgressStore::get_Instance()->Disable();
    ProgressStore::get_Instance()->Enable();
    EXPECT_EQ(raised, 1);
    // The event is static and outlives the test. A handler left in it would later write through a
    // pointer to a counter that no longer exists.
    Statics<ProgressStore>().CloudEnabled.Clear();
}

TEST_F(ProgressStoreTest, APullThatQueuedScoresReportsThemThreeSecondsLater)
{
    GameObject* centreHolder = NewScriptTestObject("Centre");
    m_Objects.push_back(centreHolder);
    // The recording centre has to exist before the delay runs out, because the scores are handed
    // to it then.
    AddScript<RecordingSocialCenter>(*centreHolder);
    plugins::CloudKeyValueStore::SimulateRemoteChange(
        {{keys::kCloudBlobKey, tovanix::JsonFromPairs({{std::string("Stage_21") + keys::kBestScoreSuffix, "1500"},
                                                       {std::string("Stage_22") + keys::kBestScoreSuffix, "700"}})}});
    Store()->Pull();
    // Frames without fixed steps: the delay is counted in frame time.
    for (int frame = 0; frame < 170; ++frame)
        RunScriptTestFrame(0);
    // Nothing may be reported after 170 frames, and everything must be after 190; the three
    // seconds end somewhere in between.
    EXPECT_EQ(Calls(), std::vector<std::string>());
    for (int frame = 0; frame < 20; ++frame)
        RunScriptTestFrame(0);
    // Each queued stage goes to its own board, and the total follows last. It is 0 because best
    // scores merged from the cloud don't add to the saved total.
    EXPECT_EQ((std::vector<std::string>{"ReportScore 1500 tovanix.level.Stage_21",
                                        "ReportScore 700 tovanix.level.Stage_22", "ReportScore 0 tovanix.total"}),
              Calls());
    // The queue and the pending flag are both cleared once the scores are out, so the next pull
    // can start a new delay without reporting these again.
    EXPECT_EQ(Store()->scoresToReport->Count(), 0);
    EXPECT_FALSE(Store()->scoreReportPending);
}

// Preferences that accept writes to one stored key and keep none of them (a
// store that loses what it was told, as a full or read-only one can); every
// other key goes to the file store. The double gives up after kForgetLimit
// writes, so a repair without a bound ends too, with a count past the limit
// instead of hanging the test.
class ForgetfulPreferences final : public ForwardingPreferenceStore
{
public:
    static constexpr int32_t kForgetLimit = 5000;

    explicit ForgetfulPreferences(std::string key)
        : m_Key(std::move(key))
    {
    }
    int32_t Forgotten() const { return m_Forgotten; }

    // Answers true for a write it discards, so the caller believes it was kept and finds out only
    // by reading the old value back. Once the limit is used up, writes to this key go to the file
    // like all others, which lets an unbounded repair reach a stable state.
    bool Store(const std::string& key, const kit::PreferenceValue& value) override
    {
        if (key == m_Key && m_Forgotten < kForgetLimit)
        {
            ++m_Forgotten;
            return true;
        }
        return File().Store(key, value);
    }

private:
    std::string m_Key;
    int32_t m_Forgotten = 0;
};

TEST_F(ProgressStoreTest, RepairStopsAfterTwoHundredChangesWhenTheStoreKeepsNoneOfThem)
{
    // Level 12 is completed but its prerequisite 11 is only open: every pass
    // promotes 11 to perfect (one change, the perfect count + 1), and the store
    // forgets 11's state, so the same change comes back on every pass.
    SetSaved(StateKey(10), keys::kStatusCompleted);
    SetSaved(StateKey(11), keys::kStatusAvailable);
    SetSaved(StateKey(12), keys::kStatusCompleted);
    // Starts at 0 so that the final count equals the number of promotions made.
    SetSaved(keys::kPerfectCountKey, 0);
    {
        // Made after the starting states are saved, so that those are kept. It needs the key in
        // the form the store sees, which is why the plain name goes through StoredKey.
        ForgetfulPreferences forgetful(Utf8(tovanix::SaveManager::StoredKey(Text(StateKey(11)))));
        Store()->RepairLocks();
        // One forgotten write per change, so this number is the bound itself. Any figure between
        // 201 and 5000 would mean a different bound, and 5000 would mean none was reached.
        EXPECT_EQ(forgetful.Forgotten(), 200);
    }
    // The count's key isn't the forgotten one, so each of the 200 repeated promotions was really
    // added to it, while level 11 still reads as open.
    EXPECT_EQ(SavedInt(keys::kPerfectCountKey), 200);
    EXPECT_EQ(SavedInt(StateKey(11)), keys::kStatusAvailable);
    EXPECT_EQ(SavedInt(StateKey(12)), keys::kStatusCompleted);
}
} // namespace
} // namespace GameTests
