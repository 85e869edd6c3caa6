// The game-centre integration over a scripted plug-in: the serial request
// queue, sign-in, scores, achievements, friends' scores, the native views,
// the saved state, and the records' text forms.
#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/plugins/GameCenter.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"

using tovanix::PluginSocialCenter;
using tovanix::SocialCenter;
using tovanix::SocialRecord;
using tovanix::SocialRequest;
using tovanix::Text;
using tovanix::Utf8;

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

// Serves success and failure handlers alike, and the label tells them apart. The error text cannot
// do so, because a request that succeeded still shows kDefaultError.
Ref<SocialRequest::RequestHandler> SocialTestRecorder(const char* label)
{
    // A label of static storage is a plain pointer: the closure stays collectable.
    return SocialRequest::RequestHandler::FromLambda(
        [label](Ref<SocialRequest> request) { Calls().push_back(std::string(label) + " " + Utf8(request->Error())); });
}

// Keeps the given order, which the tests then meet again in the plug-in's recorded calls. An empty
// list gives an array of length zero, not null.
Ref<Array<System::String>> SocialTestIds(std::initializer_list<const char*> ids)
{
    Ref<Array<System::String>> array = Array<System::String>::New(static_cast<int32_t>(ids.size()));
    int32_t index = 0;
    for (const char* id : ids)
        (*array)[index++] = Text(id);
    return array;
}

class SocialCenterTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        // The scripted plug-in is installed before the centre's component exists, so the centre
        // works against it from its first call.
        m_Centre = &ScriptedGameCenter::Install();
        StartCentre();
    }
    void TearDown() override
    {
        // These events are static and outlive the centre, so listeners left on them would record
        // into the next test.
        auto& events = SocialCenter::Events();
        events.SignedIn.Clear();
        events.SignInFailed.Clear();
        events.ScoreReportFailed.Clear();
        events.FriendScoresLoaded.Clear();
        CloudFixture::TearDown();
    }
    // Puts the new holder at the end of m_Objects. Tests that restart the centre rely on this:
    // they destroy and pop the last object before calling it again, so two centres never live side
    // by side.
    void StartCentre()
    {
        GameObject* holder = NewScriptTestObject("Centre");
        m_Objects.push_back(holder);
        AddScript<PluginSocialCenter>(*holder);
    }
    // Looked up on each use, because a restart replaces the component and a kept reference would
    // still point to the destroyed one.
    Ref<SocialCenter> Centre() { return SocialCenter::get_Instance(); }
    // Through the sink a test plays the native side: calling one of its methods is the plug-in's
    // answer to the request in progress.
    plugins::GameCenterSink& Sink() { return *plugins::GameCenter::Sink(); }
    // Asks for the one player "a", which is why the recorded calls read "RetrieveScores a" and
    // then the board.
    Ref<tovanix::PlayerScoresRequest> ScoresRequest(const char* board)
    {
        return tovanix::PlayerScoresRequest::Create(Text(board), SocialTestIds({"a"}));
    }

    ScriptedGameCenter* m_Centre = nullptr;
};

TEST_F(SocialCenterTest, OfflineRequestsFailInOrderAndTheQueueEmpties)
{
    // Signed in, so the missing connection is the only reason left for the requests to fail.
    m_Centre->authenticated = true;
    SetOnline(false);
    SocialCenter::Events().ScoreReportFailed.Add(System::Action<Ref<System::String>>::FromLambda(
        [](Ref<System::String> text) { Calls().push_back("failed " + Utf8(text)); }));
    Centre()->ReportScore(500, Text("board.a"));
    Centre()->ReportScore(300, Text("board.a"));
    Centre()->ReportScore(10, Text("board.b"));
    EXPECT_EQ((Lines{"failed NoConnection", "failed NoConnection", "failed NoConnection"}), Calls());
    EXPECT_EQ(Centre()->requestQueue->Count(), 0);
    // The connection is checked before the plug-in is asked, so nothing was sent.
    EXPECT_TRUE(m_Centre->calls.empty());
    // The larger unconfirmed score stays pending.
    EXPECT_EQ(Centre()->pendingScores->get_Item(Text("board.a")), 500);
    EXPECT_EQ(Centre()->pendingScores->get_Item(Text("board.b")), 10);
}

TEST_F(SocialCenterTest, EachLogLineIsAMessageAndRaisesItsClassLogEvent)
{
    // Pairs a class's log function with the event it must raise, so one loop can put both classes
    // through the same checks.
    struct Row
    {
        const char* prefix;
        void (*log)(Ref<System::String>);
        tovanix::IDEvent<Ref<System::String>>* event;
    };
    const Row rows[] = {
        {"SocialRequest: ", &SocialRequest::Log, &Statics<SocialRequest>().LogMessage},
        {"SocialRequestQueue: ", &tovanix::SocialRequestQueue::Log, &Statics<tovanix::SocialRequestQueue>().LogMessage},
    };
    for (const Row& row : rows)
    {
        // Both rows expect the same event line, so a line left from the first would spoil the
        // second.
        Calls().clear();
        row.event->Add(System::Action<Ref<System::String>>::FromLambda([](Ref<System::String> text)
                                                                       { Calls().push_back("event " + Utf8(text)); }));
        ScopedLogCapture capture;
        row.log(Text("sign-in started"));
        // TearDown does not touch the LogMessage events, so the listener is removed here.
        row.event->Clear();
        EXPECT_EQ((Lines{"event sign-in started"}), Calls()) << row.prefix;
        // The class prefix belongs to the log line alone; the event above carries the bare text.
        EXPECT_TRUE(capture.Contains(std::string(row.prefix) + "sign-in started")) << row.prefix;
    }
}

TEST_F(SocialCenterTest, ARequestAddedTwiceIsQueuedOnce)
{
    m_Centre->authenticated = true;
    Ref<tovanix::PlayerScoresRequest> request = ScoresRequest("board");
    Centre()->requestQueue->Add(request);
    Centre()->requestQueue->Add(request);
    // A running request stays in the queue until it is answered, so the count is 1 and not 0.
    EXPECT_EQ(Centre()->requestQueue->Count(), 1);
    EXPECT_EQ((Lines{"RetrieveScores a board"}), m_Centre->calls);
}

TEST_F(SocialCenterTest, CancellingAWaitingRequestFailsItAndCancellingTheRunningOneStartsTheNext)
{
    m_Centre->authenticated = true;
    Ref<tovanix::PlayerScoresRequest> first = ScoresRequest("one");
    Ref<tovanix::PlayerScoresRequest> second = ScoresRequest("two");
    Ref<tovanix::PlayerScoresRequest> third = ScoresRequest("three");
    // The third request gets no recorder: it is the one meant to succeed, and its result is read
    // directly.
    first->failed.Add(SocialTestRecorder("first"));
    second->failed.Add(SocialTestRecorder("second"));
    for (const auto& request : {first, second, third})
        Centre()->requestQueue->Add(request);
    // The second request is still waiting, so it just leaves the queue: the count drops from 3 to
    // 2 and the plug-in hears nothing new.
    SocialRequest::CancelRequest(second);
    EXPECT_EQ((Lines{std::string("second ") + SocialRequest::kAbortText}), Calls());
    EXPECT_EQ(Centre()->requestQueue->Count(), 2);
    EXPECT_EQ((Lines{"RetrieveScores a one"}), m_Centre->calls);
    // The first request is the running one. Cancelling it has to start the next at once, since no
    // answer for it will move the queue on; the second is gone, so the third is sent.
    SocialRequest::CancelRequest(first);
    EXPECT_EQ(Calls().back(), std::string("first ") + SocialRequest::kAbortText);
    EXPECT_EQ((Lines{"RetrieveScores a one", "RetrieveScores a three"}), m_Centre->calls);
    // The answer now belongs to the third request.
    Sink().ScoresLoaded({plugins::GameCenterScore{"a", "A", "three", 40, 1, false}});
    // The assertion guards the index below: without a result row there would be nothing to read.
    ASSERT_EQ(third->result->Count(), 1);
    EXPECT_EQ((*third->result)[0]->score, 40);
    EXPECT_EQ(Centre()->requestQueue->Count(), 0);
}

TEST_F(SocialCenterTest, AnEmptyIdListSucceedsWithoutThePlugIn)
{
    m_Centre->authenticated = true;
    Ref<SocialRequest> request;
    // There is nobody to ask for, so the success handler runs before LoadScores returns and the
    // failure handler stays silent. The recorded text is the default error, which a success leaves
    // unchanged.
    Centre()->LoadScores(SocialTestIds({}), Text("board"), request, SocialTestRecorder("ok"), SocialTestRecorder("no"));
    EXPECT_EQ((Lines{std::string("ok ") + SocialRequest::kDefaultError}), Calls());
    EXPECT_TRUE(m_Centre->calls.empty());
}

TEST_F(SocialCenterTest, AchievementProgressIsAPercentageAndCompleteOnesAreNeverSentAgain)
{
    m_Centre->authenticated = true;
    // 3 of 4 is 75 percent. 5 of 4 would be 125 and is capped at 100, which completes the
    // achievement. The last call gives no maximum and counts as 50 of 100; it is dropped because
    // the achievement is already complete.
    Centre()->ReportAchievementProgress(Text("ach"), 3.0f, 4.0f);
    Centre()->ReportAchievementProgress(Text("ach"), 5.0f, 4.0f);
    Centre()->ReportAchievementProgress(Text("ach"), 50.0f);
    EXPECT_EQ((Lines{"ReportAchievement ach 75", "ReportAchievement ach 100"}), m_Centre->calls);
    // Complete locally as soon as 100 is reached, yet pending until the plug-in confirms it.
    EXPECT_TRUE(Centre()->IsAchievementUnlocked(Text("ach")));
    EXPECT_TRUE(Centre()->pendingAchievements->ContainsKey(Text("ach")));
    Sink().AchievementReported("ach");
    EXPECT_FALSE(Centre()->pendingAchievements->ContainsKey(Text("ach")));
}

TEST_F(SocialCenterTest, SignInWhileSignedInAnswersAtOnceWithoutARequest)
{
    m_Centre->authenticated = true;
    SocialCenter::Events().SignedIn.Add(System::Action<>::FromLambda([] { Calls().push_back("signed in"); }));
    Centre()->Authenticate();
    EXPECT_EQ((Lines{"signed in"}), Calls());
    // The event is raised straight from Authenticate: the plug-in is not asked, and no sign-in is
    // left marked as running.
    EXPECT_TRUE(m_Centre->calls.empty());
    EXPECT_FALSE(Centre()->IsSigningIn());
}

TEST_F(SocialCenterTest, ACancelledSignInIsRememberedAndASuccessfulOneForgetsIt)
{
    SocialCenter::Events().SignInFailed.Add(System::Action<Ref<System::String>>::FromLambda(
        [](Ref<System::String> text) { Calls().push_back("failed " + Utf8(text)); }));
    Centre()->Authenticate();
    Centre()->Authenticate(); // held: nothing more
    EXPECT_EQ((Lines{"SignIn"}), m_Centre->calls);
    Sink().AuthenticationFailed("The player cancelled the sign-in.");
    EXPECT_EQ((Lines{"failed The player cancelled the sign-in."}), Calls());
    EXPECT_TRUE(SocialCenter::IsSignInDeclined());
    EXPECT_FALSE(Centre()->IsSigningIn());

    // An earlier refusal does not block an explicit new attempt, and only its success clears the
    // remembered refusal.
    Centre()->Authenticate();
    // The flag is set before the callback, so the plug-in already reports a signed-in player when
    // the centre hears of it.
    m_Centre->authenticated = true;
    Sink().Authenticated();
    EXPECT_FALSE(SocialCenter::IsSignInDeclined());
}

TEST_F(SocialCenterTest, FriendsScoresCoverTheLocalPlayerAndKeepEachPlayersFirstEntry)
{
    m_Centre->authenticated = true;
    SocialCenter::Events().FriendScoresLoaded.Add(
        System::Action<Ref<System::String>, Ref<tovanix::SocialRecordMap>>::FromLambda(
            [](Ref<System::String> board, Ref<tovanix::SocialRecordMap> map)
            { Calls().push_back(Utf8(board) + " " + std::to_string(map->Count())); }));
    // Runs in two steps: the friends are fetched first, and their answer starts the score request.
    // The local player's id is added to the friends' ids, hence "friend,player-1".
    Centre()->LoadFriendScores(Text("board"));
    Sink().PlayerDataLoaded({plugins::GameCenterPlayer{"friend", "Friend", true, ""}});
    EXPECT_EQ((Lines{"RetrieveFriends", "RetrieveScores friend,player-1 board"}), m_Centre->calls);
    // Three entries for two players: the friend's 10 comes first and is kept, the later 5 is
    // ignored, and the map ends with 2 players.
    Sink().ScoresLoaded({plugins::GameCenterScore{"friend", "Friend", "board", 10, 1, true},
                         plugins::GameCenterScore{"friend", "Friend", "board", 5, 2, true},
                         plugins::GameCenterScore{"player-1", "Me", "board", 7, 3, false}});
    EXPECT_EQ((Lines{"board 2"}), Calls());
    ASSERT_TRUE(Centre()->HasFriendScore(Text("friend")));
    EXPECT_EQ(Centre()->GetFriendScore(Text("friend"))->score, 10);
}

TEST_F(SocialCenterTest, OnePlayerFormsAskForOneIdAndTheMapAccessorsAnswerCopies)
{
    m_Centre->authenticated = true;
    Ref<SocialRequest> scores;
    // The form for a single player must reach the plug-in just as a list of one id would.
    Centre()->LoadScores(Text("rival"), Text("board"), scores, SocialTestRecorder("ok"), SocialTestRecorder("no"));
    Sink().ScoresLoaded({plugins::GameCenterScore{"rival", "Rival", "board", 12, 1, false}});
    Ref<SocialRequest> players;
    Centre()->LoadPlayers(Text("rival"), players, tovanix::ProfileImageMode::Small, SocialTestRecorder("ok"),
                          SocialTestRecorder("no"));
    EXPECT_EQ((Lines{"RetrieveScores rival board", "LoadPlayerData rival"}), m_Centre->calls);
    // The request is handed back while it still waits for its answer, so a caller can hold on to
    // it, for instance to cancel it.
    EXPECT_NE(players.GetObject(), nullptr);
    Sink().PlayerDataLoaded({plugins::GameCenterPlayer{"rival", "Rival", false, ""}});
    EXPECT_EQ(
        (Lines{"ok " + std::string(SocialRequest::kDefaultError), "ok " + std::string(SocialRequest::kDefaultError)}),
        Calls());

    Centre()->LoadFriendScores(Text("board"));
    Sink().PlayerDataLoaded({plugins::GameCenterPlayer{"friend", "Friend", true, ""}});
    Sink().ScoresLoaded({plugins::GameCenterScore{"friend", "Friend", "board", 10, 1, true}});
    // Emptying the returned map must leave the centre's own scores alone, so what comes back is a
    // copy and not the live map.
    Ref<tovanix::SocialRecordMap> copy = Centre()->GetFriendScores();
    ASSERT_EQ(copy->Count(), Centre()->FriendScoreCount());
    copy->Clear();
    EXPECT_TRUE(Centre()->HasFriendScore(Text("friend")));
    EXPECT_EQ(Centre()->GetFriends()->Count(), Centre()->FriendCount());

    ScopedLogCapture log;
    Centre()->DumpFriendScores();
    const std::vector<std::string> lines = log.Messages();
    // One heading that ends in the count, then one line for each score.
    ASSERT_EQ(lines.size(), static_cast<size_t>(1 + Centre()->FriendScoreCount()));
    EXPECT_NE(lines[0].find(": " + std::to_string(Centre()->FriendScoreCount())), std::string::npos) << lines[0];
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("friend Friend") != std::string::npos; }),
              lines.end());
}

TEST_F(SocialCenterTest, TheLeaderboardsOpenAfterASuccessfulSignInOnly)
{
    // Not signed in, so the wish to see the boards is kept in leaderboardViewRequest and a sign-in
    // is started first.
    Centre()->ShowLeaderboards();
    EXPECT_EQ((Lines{"SignIn"}), m_Centre->calls);
    Sink().AuthenticationFailed("no network");
    EXPECT_EQ((Lines{"SignIn"}), m_Centre->calls);
    // The failed sign-in drops the kept wish; otherwise a later, unrelated sign-in would suddenly
    // open the view.
    EXPECT_EQ(Centre()->leaderboardViewRequest.GetObject(), nullptr);

    Centre()->ShowLeaderboards();
    m_Centre->authenticated = true;
    Sink().Authenticated();
    // No board was named, so the recorded call ends after the space; with a board its id stands
    // there, as the last check shows.
    EXPECT_EQ((Lines{"SignIn", "SignIn", "ShowLeaderboard 2 "}), m_Centre->calls);
    // Signed in, the view opens at once.
    Centre()->ShowLeaderboard(Text("board"));
    EXPECT_EQ(m_Centre->calls.back(), "ShowLeaderboard 2 board");
}

TEST_F(SocialCenterTest, SavedStateSurvivesARestartAndDamagedEntriesAreDropped)
{
    // Offline, nothing can be confirmed, so the score stays pending and has to be saved.
    SetOnline(false);
    m_Centre->authenticated = true;
    Centre()->ReportScore(5000000000LL, Text("board")); // past the 32-bit range
    Centre()->ReportAchievementProgress(Text("ach"), 40.0f);
    // Pausing is what writes the state; destroying the object below does not save.
    Centre()->OnApplicationPause(true);
    DestroyScriptTestObject(m_Objects.back());
    m_Objects.pop_back();
    StartCentre();
    EXPECT_EQ(Centre()->pendingScores->get_Item(Text("board")), 5000000000LL);
    EXPECT_FLOAT_EQ(Centre()->achievementProgress->get_Item(Text("ach")), 40.0f);

    // Two kinds of damage: this text breaks off in the middle of an array, while the next is
    // well-formed but holds a string as the achievement's value.
    tovanix::SaveManager::SetString(Text("SocialAchievementProgress"), Text("[1,2"));
    tovanix::SaveManager::SetString(Text("SocialPendingAchievements"), Text("{\"ach\":\"x\"}"));
    DestroyScriptTestObject(m_Objects.back());
    m_Objects.pop_back();
    ScopedLogCapture log;
    StartCentre();
    // One error for each damaged entry. The centre still starts, with both maps empty.
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(Centre()->achievementProgress->Count(), 0);
    EXPECT_EQ(Centre()->pendingAchievements->Count(), 0);
}

TEST_F(SocialCenterTest, UnconfirmedScoresSurviveARunThatEndsWithoutSavingAndSavesDropConfirmedOnes)
{
    SetOnline(false);
    m_Centre->authenticated = true;
    for (const char* board : {"a", "b", "c"})
        Centre()->ReportScore(7, Text(board));
    Centre()->OnApplicationPause(true);
    // Ends a run the hard way, with neither pause nor quit, so whatever the next run finds was
    // stored earlier.
    auto restart = [this]
    {
        DestroyScriptTestObject(m_Objects.back());
        m_Objects.pop_back();
        StartCentre();
    };
    auto pendingBoards = [this]
    {
        std::vector<std::string> boards;
        for (auto entry : *Centre()->pendingScores)
            boards.push_back(Utf8(entry.key));
        // Sorted because the comparison should not depend on the order in which the map hands out
        // its entries.
        std::sort(boards.begin(), boards.end());
        return boards;
    };
    // Two runs in a row end without a save (killed): the scores are still there.
    restart();
    // The second restart is the real test: if loading removed the stored scores, the first run
    // would still show them and this one would not.
    restart();
    EXPECT_EQ(pendingBoards(), (std::vector<std::string>{"a", "b", "c"}));

    // Two are confirmed; the next save keeps the third alone, with no stale index.
    Centre()->ClearPendingScore(Text("a"));
    Centre()->ClearPendingScore(Text("b"));
    Centre()->OnApplicationPause(true);
    // The default of -1 tells a missing count apart from a stored zero.
    EXPECT_EQ(tovanix::SaveManager::GetInt(Text("SocialPendingScoreCount"), -1), 1);
    // Entries are numbered from 0. The earlier save filled 0 to 2; with one score left only number
    // 0 is in use, so the keys of 1 and 2 must be gone.
    for (const char* key :
         {"SocialPendingScoreId1", "SocialPendingScoreValue1", "SocialPendingScoreId2", "SocialPendingScoreValue2"})
        EXPECT_FALSE(tovanix::SaveManager::HasKey(Text(key))) << key;
    restart();
    EXPECT_EQ(pendingBoards(), (std::vector<std::string>{"c"}));

    // The last one confirmed: the save leaves nothing to come back.
    Centre()->ClearPendingScore(Text("c"));
    // Quitting saves just as pausing does, here with nothing pending, so the stored entry for "c"
    // has to go too.
    Centre()->OnApplicationQuit();
    restart();
    EXPECT_TRUE(pendingBoards().empty());
}

// ---- records ----

class SocialRecordTest : public CloudFixture
{
};

TEST_F(SocialRecordTest, AListTextRoundTripsEveryFieldButThePhoto)
{
    // The quotes in the name check that the text form escapes them and reads them back.
    plugins::GameCenterScore entry{"p1", "Ann \"A\"", "board", 123456, 4, true};
    Ref<SocialRecord> record = SocialRecord::FromScore(entry);
    // A score entry from the plug-in brings no number, so it is set by hand to a value that a
    // blank record would not show by chance.
    record->number = 9;
    record->photo = Ref<System::Object>(Text("a photo"));
    Ref<SocialRecord> back = SocialRecord::Make("", "", false);
    back->FromListText(record->ToListText());
    EXPECT_EQ(Utf8(back->playerId), "p1");
    EXPECT_EQ(Utf8(back->displayName), "Ann \"A\"");
    EXPECT_EQ(Utf8(back->leaderboardId), "board");
    EXPECT_EQ(back->score, 123456);
    EXPECT_EQ(back->rank, 4);
    EXPECT_EQ(back->number, 9);
    EXPECT_TRUE(back->isFriend);
    // Copying drops the photo as well, although the source record still holds one.
    EXPECT_EQ(SocialRecord::Copy(record)->photo.GetObject(), nullptr);
}

TEST_F(SocialRecordTest, BadTextsLogOnceAndKeepWhatWasRead)
{
    Ref<SocialRecord> record = SocialRecord::Make("keep", "Kept", false);
    ScopedLogCapture log;
    // Well-formed text of the wrong kind, an array where an object is wanted, leaves the record
    // untouched.
    record->FromObjectText("[\"not\", \"an object\"]");
    EXPECT_EQ(Utf8(record->playerId), "keep");
    // Items are read in order, id and then name, and the fields filled before the text runs out
    // keep their new values.
    record->FromListText("[\"p2\", \"Bo\"]"); // too few items
    EXPECT_EQ(Utf8(record->playerId), "p2");
    EXPECT_EQ(Utf8(record->displayName), "Bo");
    EXPECT_EQ(log.Errors().size(), 2u);
    // A value that is no record spoils the whole map: the answer is null, not a map lacking that
    // entry. The error counts add up, one for each bad text.
    EXPECT_EQ(tovanix::SocialMapFromText("{\"a\": 3}").GetObject(), nullptr);
    EXPECT_EQ(log.Errors().size(), 3u);
}
} // namespace
} // namespace GameTests
