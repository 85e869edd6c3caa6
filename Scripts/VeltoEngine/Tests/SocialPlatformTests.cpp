// The social platform's answer side: the back end's records converted into
// the script classes, the receive buffers and the callbacks the back end
// invokes by name, with the back end's local-player natives stood in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/VeltoEngine/SocialPlatforms.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"

namespace
{
using namespace VeltoEngine::SocialPlatforms;
using namespace VeltoEngine::SocialPlatforms::GameCenter;

// A profile's default picture is a new texture.
const TestClassRegistration s_SocialTextureClasses(
    []
    {
        ::Texture::RegisterClass();
        ::Texture2D::RegisterClass();
    });

std::vector<std::string>& SocialCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// What the stood-in back end reports about the local player.
bool s_SocialAuthenticated = false;

bool SocialAuthenticated()
{
    return s_SocialAuthenticated;
}
System::String* SocialUserName()
{
    return System::String::New("Ada");
}
System::String* SocialUserId()
{
    return System::String::New("G:42");
}
bool SocialUnderage()
{
    return false;
}
VeltoEngine::Texture2D* SocialUserImage()
{
    return nullptr;
}

// Notes the request and gives no answer. A test plays the back end's reply itself by calling
// AuthenticateCallbackWrapper.
void SocialAuthenticate()
{
    SocialCalls().push_back("Authenticate");
}
// The callback object is ignored, so a load that gets this far stays unanswered.
void SocialLoadAchievements(System::Object*)
{
    SocialCalls().push_back("LoadAchievements");
}
void SocialLoadFriends(System::Object*)
{
    SocialCalls().push_back("LoadFriends");
}

// Each load's record is its number; only the first load still runs.
intptr_t s_SocialBoardLoads = 0;

void SocialBoardLoadScores(System::Object* wrapper, System::String* board, int32_t from, int32_t count,
                           Array<System::String>* ids, int32_t userScope, int32_t timeScope, System::Object*)
{
    static_cast<GcLeaderboard*>(wrapper)->m_InternalLeaderboard = reinterpret_cast<void*>(++s_SocialBoardLoads);
    // Puts every argument that matters into one line, such as "LoadScores weekly 1+10 no ids
    // scopes 0 2": first rank, count, whether a filter array came, then user scope and time scope.
    SocialCalls().push_back("LoadScores " + board->ToUtf8() + " " + std::to_string(from) + "+" + std::to_string(count) +
                            (ids != nullptr ? " ids" : " no ids") + " scopes " + std::to_string(userScope) + " " +
                            std::to_string(timeScope));
}
// Clearing the pointer is all the release there is, as the record owns no memory.
void SocialBoardDispose(System::Object* wrapper)
{
    static_cast<GcLeaderboard*>(wrapper)->m_InternalLeaderboard = nullptr;
}
bool SocialBoardLoading(System::Object* wrapper)
{
    return static_cast<GcLeaderboard*>(wrapper)->m_InternalLeaderboard == reinterpret_cast<void*>(1);
}

// SetUp calls this for each test; the static flag keeps the names from being added more than once
// in the process.
void RegisterSocialStandIns()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // Internal calls are registered by full class name, two colons and the method name, so each
    // string has to match the declaration in the script class letter for letter.
    constexpr const char* kPrefix = "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_Authenticated").c_str(), &SocialAuthenticated);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_UserName").c_str(), &SocialUserName);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_UserID").c_str(), &SocialUserId);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_Underage").c_str(), &SocialUnderage);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_UserImage").c_str(), &SocialUserImage);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_Authenticate").c_str(), &SocialAuthenticate);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_LoadAchievements").c_str(), &SocialLoadAchievements);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_LoadFriends").c_str(), &SocialLoadFriends);
    ambrel::AddInternalCall("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores",
                            &SocialBoardLoadScores);
    ambrel::AddInternalCall("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", &SocialBoardLoading);
    ambrel::AddInternalCall("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", &SocialBoardDispose);
}

Ref<System::String> Text(const char* text)
{
    return System::String::New(text);
}

// A null string becomes visible text, so a missing value shows up as a failed comparison instead
// of a null dereference inside the test.
std::string Utf8(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : "(null)";
}

// Gives every test a signed-out back end, an empty call record and fresh static fields. The
// platform classes keep their state in statics, so without this one test's local player, buffers
// and pending callback would reach the next.
class SocialPlatformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The script world comes first, because the steps after it register internal calls and
        // touch the statics of script classes.
        ApiTestScripts::EnsureApiTestWorld();
        RegisterSocialStandIns();
        s_SocialAuthenticated = false;
        SocialCalls().clear();
        s_SocialBoardLoads = 0;
        // Run by hand for each test, because TearDown replaces the platform's static fields with
        // empty ones and the tests need them set up again.
        GameCenterPlatform::StaticConstructor();
        Statics<GameCenterPlatform>().localPlayer = nullptr;
        Statics<ActiveSocialPlatform>() = ActiveSocialPlatform::StaticFields{};
    }
    void TearDown() override
    {
        // Drops the references the statics hold, so players, buffers and callbacks made by one
        // test aren't kept alive by the platform afterwards.
        Statics<GameCenterPlatform>() = GameCenterPlatform::StaticFields{};
        Statics<ActiveSocialPlatform>() = ActiveSocialPlatform::StaticFields{};
    }
};

TEST_F(SocialPlatformTest, ScoresAndAchievementsAreConvertedInOrder)
{
    // The two records cover both signs of the 64-bit score, which arrives as an unsigned low half
    // followed by a signed high half.
    Ref<Array<GcScoreData>> scores = Array<GcScoreData>::New(2);
    (*scores)[0] = GcScoreData{Text("board"), 5u, 1, 0, Text("4.29 G"), Text("G:1"), 1};
    (*scores)[1] = GcScoreData{Text("board"), 0xFFFFFFFFu, -1, 86400, Text("-1"), Text("G:2"), 2};
    // The callback writes the date relative to the Unix epoch, so the expected text below shows
    // plain elapsed ticks.
    GameCenterPlatform::ScoreLoaderCallbackWrapper(
        GameCenterPlatform::ScoresCallback::FromLambda(
            [](Ref<Array<ScoreEntry>> entries)
            {
                for (const Ref<ScoreEntry>& entry : *entries)
                    SocialCalls().push_back(Utf8(entry->playerId) + " " + std::to_string(entry->value) + " rank " +
                                            std::to_string(entry->rank) + " at " +
                                            std::to_string(entry->date.ticks - System::DateTime::kUnixEpochTicks));
            }),
        scores);
    // The halves join as 1 * 4294967296 + 5 = 4294967301, while a high half of -1 with all low
    // bits set is -1. The low half has to be joined unsigned. The date goes from seconds to ticks:
    // 86400 * 10,000,000 = 864000000000.
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"G:1 4294967301 rank 1 at 0", "G:2 -1 rank 2 at 864000000000"}));

    SocialCalls().clear();
    // The hidden flag is 3 here and still counts as hidden, unlike the friend flag, where 2 is not
    // taken as set.
    Ref<Array<GcAchievementData>> states = Array<GcAchievementData>::New(1);
    (*states)[0] = GcAchievementData{Text("first-win"), 50.0, 0, 3, 0};
    auto record = GameCenterPlatform::StatesCallback::FromLambda(
        [](Ref<Array<AchievementState>> received)
        {
            // Noting the length first makes an empty answer visible: it leaves "0" in the record,
            // where the loop alone would leave nothing.
            SocialCalls().push_back(std::to_string(received->get_Length()));
            for (const Ref<AchievementState>& state : *received)
                SocialCalls().push_back(
                    Utf8(state->id) + (state->completed ? " completed" : " open") + (state->hidden ? " hidden" : "") +
                    (state->lastReportedDate.ticks == System::DateTime::kUnixEpochTicks ? " 1970" : " later"));
        });
    GameCenterPlatform::AchievementCallbackWrapper(record, states);
    // An empty answer is logged and still reaches the callback.
    ScopedLogCapture log;
    GameCenterPlatform::AchievementCallbackWrapper(record, Array<GcAchievementData>::New(0));
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"1", "first-win open hidden 1970", "0"}));
    EXPECT_FALSE(log.Messages().empty());
    // No callback: the answer is dropped.
    GameCenterPlatform::AchievementCallbackWrapper(nullptr, states);
}

TEST_F(SocialPlatformTest, FriendsFillTheBufferThatTheLocalPlayerThenHolds)
{
    // Set before the answer is played, because the wrapper reads the back end's state while it
    // fills the local player.
    s_SocialAuthenticated = true;
    // SetUp left no local player, so this answer is what creates the one that receives the friends
    // below.
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    Ref<PlayerAccount> player = Statics<GameCenterPlatform>().localPlayer;
    ASSERT_NE(player.GetObject(), nullptr);

    // Sizes the buffer for the two profiles that follow; SetFriends then fills it by index.
    GameCenterPlatform::ClearFriends(2);
    // Kept so that the checks below can compare the identity of the array rather than its
    // contents.
    Ref<Array<PlayerProfile>> buffer = Statics<GameCenterPlatform>().friendsBuffer;
    GameCenterPlatform::SetFriends(GcUserProfileData{Text("Bo"), Text("G:7"), 1, nullptr}, 0);
    GameCenterPlatform::SetFriends(GcUserProfileData{Text("Cy"), Text("G:8"), 2, nullptr}, 1);
    {
        ScopedLogCapture log;
        // Index 2 is one past the end of a buffer of two, and 5 is further out. Both calls are
        // logged and then return without raising, with three messages between them.
        GameCenterPlatform::SetFriends(GcUserProfileData{Text("Di"), Text("G:9"), 1, nullptr}, 2);
        GameCenterPlatform::SetFriendImage(nullptr, 5);
        EXPECT_EQ(log.Messages().size(), 3u);
    }
    GameCenterPlatform::TriggerFriendsCallbackWrapper(
        GameCenterPlatform::SuccessCallback::FromLambda([](bool ok) { SocialCalls().push_back(ok ? "ok" : "failed"); }),
        1);
    // The player gets the buffer itself and no copy, so later writes to the buffer are seen
    // through player->friends.
    ASSERT_EQ(player->friends.GetObject(), buffer.GetObject());
    EXPECT_EQ(Utf8((*buffer)[0]->displayName), "Bo");
    EXPECT_TRUE((*buffer)[0]->isFriend);
    EXPECT_FALSE((*buffer)[1]->isFriend); // only a flag of 1 makes a friend
    // The next answer of the same count overwrites the array the player holds.
    GameCenterPlatform::ClearFriends(2);
    EXPECT_EQ(Statics<GameCenterPlatform>().friendsBuffer.GetObject(), buffer.GetObject());
    // A different count needs a new array, and from here on the player keeps the old one to
    // itself.
    GameCenterPlatform::ClearFriends(3);
    EXPECT_NE(Statics<GameCenterPlatform>().friendsBuffer.GetObject(), buffer.GetObject());
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"ok"}));
}

TEST_F(SocialPlatformTest, AuthenticationAnswersOnceAndOnlyOneCountsAsSuccess)
{
    s_SocialAuthenticated = true;
    auto record = GameCenterPlatform::AuthenticateCallback::FromLambda(
        [](bool ok, Ref<System::String> error)
        { SocialCalls().push_back(std::string(ok ? "ok" : "failed") + " " + Utf8(error)); });
    // The pending request is put into the static directly, so no Authenticate call shows up in the
    // record.
    Statics<GameCenterPlatform>().authenticateCallback = record;
    // A result of 2 is nonzero and still a failure. The error text is handed on to the callback.
    GameCenterPlatform::AuthenticateCallbackWrapper(2, Text("cancelled"));
    // The local player is filled from the back end either way, and the
    // pending request is gone after its answer.
    Ref<PlayerAccount> player = Statics<GameCenterPlatform>().localPlayer;
    ASSERT_NE(player.GetObject(), nullptr);
    EXPECT_EQ(Utf8(player->playerId), "G:42");
    EXPECT_TRUE(player->authenticated);
    EXPECT_EQ(Statics<GameCenterPlatform>().authenticateCallback.GetObject(), nullptr);
    // A successful answer with nothing pending calls nobody, so the record below still holds just
    // the first answer.
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"failed cancelled"}));
}

TEST_F(SocialPlatformTest, DescriptionsGoToTheCallbackAsTheCacheItself)
{
    // Makes a cache with one place, so index 0 is valid and index 1 is already past the end.
    GameCenterPlatform::ClearAchievementDescriptions(1);
    GameCenterPlatform::SetAchievementDescription(
        GcAchievementDescriptionData{Text("a1"), Text("First"), nullptr, Text("done"), Text("todo"), 1, 10}, 0);
    // A bad index raises a managed exception here, whereas SetFriends logs it and returns.
    EXPECT_THROW(GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData{}, 1),
                 ambrel::ManagedExceptionThrow);
    Ref<Array<AchievementInfo>> cache = Statics<GameCenterPlatform>().descriptionCache;
    // The lambda holds its own reference to the cache, so it can tell the same array from an equal
    // copy.
    GameCenterPlatform::TriggerAchievementDescriptionCallback(GameCenterPlatform::DescriptionsCallback::FromLambda(
        [cache](Ref<Array<AchievementInfo>> received)
        {
            SocialCalls().push_back(received.GetObject() == cache.GetObject() ? "the cache" : "a copy");
            SocialCalls().push_back(Utf8((*received)[0]->title) + " " + std::to_string((*received)[0]->points) +
                                    ((*received)[0]->hidden ? " hidden" : ""));
        }));
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"the cache", "First 10 hidden"}));
}
TEST_F(SocialPlatformTest, DefaultsAskTheFirstTenRanksAndCarryPlaceholders)
{
    // Creating a board needs no sign-in: the back end still reports the player as signed out here.
    Ref<GenericLeaderboard> board = ActiveSocialPlatform::Instance()->NewLeaderboard();
    // First rank and count, not first and last: 1 and 10 stand for ranks 1 to 10.
    EXPECT_EQ(board->range.from, 1);
    EXPECT_EQ(board->range.count, 10);
    EXPECT_EQ(board->timeScope, 2);
    EXPECT_EQ(board->userScope, 0);
    EXPECT_FALSE(board->loading);
    EXPECT_EQ(board->userFilter->get_Length(), 0);
    ASSERT_NE(board->localPlayerScore.GetObject(), nullptr);
    // A rank of -1 marks the score as a placeholder. The object exists from the start, so code
    // that reads localPlayerScore before a load meets no null.
    EXPECT_EQ(board->localPlayerScore->rank, -1);
    EXPECT_EQ(Utf8(board->localPlayerScore->playerId), PlayerProfile::kDefaultPlayerId);
    EXPECT_EQ(Utf8(board->localPlayerScore->formattedValue), "");

    Ref<AchievementState> state = ActiveSocialPlatform::Instance()->NewAchievement();
    EXPECT_EQ(state->percentCompleted, 0.0);
    EXPECT_FALSE(state->completed);
    // Tick 0 is the start of 0001-01-01, the date printed in the text form below.
    EXPECT_EQ(state->lastReportedDate.ticks, 0) << "the minimum date";

    // The text forms name the fields in order, dates as calendar dates.
    EXPECT_EQ(Utf8(board->ToString()), "board unset \"unset\", loading false, ranks 1+10 of 0, 0 scores, user scope 0, "
                                       "time scope 2, 0 filtered ids");
    EXPECT_EQ(Utf8(state->ToString()),
              "achievement unset: 0.000000%, completed false, hidden false, reported 0001-01-01 00:00:00");
    // 951782400 seconds is the start of 2000-02-29, and 86399 more is that day's last second. It
    // checks the leap day of a century year and that the time of day doesn't run over into March.
    Ref<AchievementState> reported =
        GcAchievementData{Text("a1"), 50.0, 1, 0, 951782400 + 86399}.ToState(); // 2000-02-29 23:59:59
    EXPECT_NE(Utf8(reported->ToString()).find("reported 2000-02-29 23:59:59"), std::string::npos)
        << Utf8(reported->ToString());
}

TEST_F(SocialPlatformTest, BeforeSignInTheLocalPlayerIsOneObjectAndRequestsAnswerAtOnce)
{
    Ref<PlayerAccount> first = SocialApi::GetLocalUser();
    Ref<PlayerAccount> second = SocialApi::GetLocalUser();
    // Reading the local player twice must not build a second one, or a caller that kept the first
    // would miss the later sign-in.
    ASSERT_EQ(first.Get(), second.Get());
    EXPECT_FALSE(first->authenticated);
    EXPECT_EQ(Utf8(first->playerId), PlayerProfile::kDefaultPlayerId);
    EXPECT_EQ(SocialApi::GetActive().Get(), ActiveSocialPlatform::Instance().Get());

    Ref<GameCenterPlatform> platform = ActiveSocialPlatform::Instance();
    // Opened before the requests, so that the messages they log while signed out are counted
    // below.
    ScopedLogCapture log;
    platform->LoadAchievementStates(GameCenterPlatform::StatesCallback::FromLambda(
        [](Ref<Array<AchievementState>> states)
        { SocialCalls().push_back("states " + std::to_string(states->get_Length())); }));
    // While signed out the friends request answers false, and the states request above answers
    // with an empty array rather than null, so a callback can use its length unchecked.
    platform->LoadFriendsOf(first, GameCenterPlatform::SuccessCallback::FromLambda(
                                       [](bool ok) { SocialCalls().push_back(ok ? "friends" : "no friends"); }));
    Ref<GenericLeaderboard> board = platform->NewLeaderboard();
    platform->LoadLeaderboard(board, nullptr); // a null callback is allowed
    EXPECT_FALSE(platform->IsLeaderboardLoading(board));
    // Answered before the calls returned, with no internal call made.
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"states 0", "no friends"}));
    // A refused load leaves no entry behind, so nothing remains that could look like a running
    // load.
    EXPECT_EQ(Statics<GameCenterPlatform>().leaderboardLoads->get_Count(), 0);
    EXPECT_EQ(log.Messages().size(), 4u);

    // A player the back end signed in meanwhile is picked up on the next read.
    s_SocialAuthenticated = true;
    Ref<PlayerAccount> later = SocialApi::GetLocalUser();
    // The existing object is refilled in place: whoever kept the reference from before the sign-in
    // sees the new state and id.
    EXPECT_EQ(later.Get(), first.Get());
    EXPECT_TRUE(later->authenticated);
    EXPECT_EQ(Utf8(later->playerId), "G:42");
    // Signed in, the request now goes through to the native, even with a null callback.
    platform->LoadAchievementStates(nullptr);
    EXPECT_EQ(SocialCalls().back(), "LoadAchievements");
}

TEST_F(SocialPlatformTest, TwoLoadsOfOneBoardLeaveTwoEntriesAndTheFirstGivesTheLoadingState)
{
    s_SocialAuthenticated = true;
    Ref<GameCenterPlatform> platform = ActiveSocialPlatform::Instance();
    Ref<GenericLeaderboard> board = platform->NewLeaderboard();
    board->id = Text("weekly");
    // The board's filter is still the empty array from its defaults, and an empty filter reaches
    // the native as null, hence "no ids" below.
    platform->LoadLeaderboard(board, nullptr);
    // Changing the board between the loads gives the two recorded lines different texts, so each
    // load is seen to read the board's fields at the time of its own call.
    board->userFilter = Array<System::String>::New(1);
    (*board->userFilter)[0] = Text("G:7");
    board->userScope = 1;
    platform->LoadLeaderboard(board, nullptr);
    // The trailing 2 in both lines is the default time scope; only the filter and the user scope
    // differ.
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"LoadScores weekly 1+10 no ids scopes 0 2",
                                                       "LoadScores weekly 1+10 ids scopes 1 2"}));
    Ref<System::Collections::Generic::List<GcLeaderboard>> loads = Statics<GameCenterPlatform>().leaderboardLoads;
    ASSERT_EQ(loads->get_Count(), 2);
    // The second load got a wrapper of its own around the same board; the first entry was not
    // reused.
    EXPECT_TRUE(loads->get_Item(1)->Wraps(board));
    EXPECT_FALSE(loads->get_Item(1)->Loading()) << "the stand-in reports only the first load as running";
    // The earliest entry for the board has record 1 and reports itself as running, so the board
    // counts as loading although the later load, record 2, does not.
    EXPECT_TRUE(platform->IsLeaderboardLoading(board));
    // A new board has no entry in the list, so there is nothing that could be running for it.
    EXPECT_FALSE(platform->IsLeaderboardLoading(platform->NewLeaderboard()));
    // Only a board of this platform's own kind can be loaded.
    EXPECT_THROW(platform->LoadLeaderboard(Text("weekly"), nullptr), ambrel::ManagedExceptionThrow);
    // The stand-in's records are no native ones: released before the
    // collector sees the wrappers.
    loads->get_Item(0)->Dispose();
    // Both wrappers have to be disposed of: their records are the plain numbers 1 and 2, which
    // must not be taken for native objects later.
    loads->get_Item(1)->Dispose();
    EXPECT_EQ(loads->get_Item(0)->m_InternalLeaderboard, nullptr);
}

TEST_F(SocialPlatformTest, TheLeaderboardWrapperFillsItsBoardOnlyWhenItHasOne)
{
    Ref<GenericLeaderboard> board = New<GenericLeaderboard>();
    // No load is started here. The setters are called directly, as the back end would call them
    // with its answer.
    Ref<GcLeaderboard> load = New<GcLeaderboard>(board);
    Ref<Array<GcScoreData>> scores = Array<GcScoreData>::New(1);
    (*scores)[0] = GcScoreData{Text("b"), 5u, 1, 0, Text("top"), Text("G:1"), 1};
    load->SetScores(scores);
    load->SetLocalScore(GcScoreData{Text("b"), 7u, 0, 60, Text("7"), Text("G:42"), 3});
    load->SetMaxRange(77u);
    load->SetTitle(Text("Best"));
    ASSERT_EQ(board->scores->get_Length(), 1);
    // The same joining of halves as in the score array: 4294967296 + 5.
    EXPECT_EQ((*board->scores)[0]->value, 4294967301);
    EXPECT_EQ(board->localPlayerScore->rank, 3);
    // The date came in as 60 seconds after the Unix epoch.
    EXPECT_EQ(board->localPlayerScore->date.ticks - System::DateTime::kUnixEpochTicks,
              60 * System::DateTime::kTicksPerSecond);
    EXPECT_EQ(board->maxRange, 77u);
    EXPECT_EQ(Utf8(board->title), "Best");

    // A wrapper without a board accepts the same calls and ignores them; each setter has to check
    // for the null board before it writes.
    Ref<GcLeaderboard> empty = New<GcLeaderboard>(nullptr);
    empty->SetScores(scores);
    empty->SetLocalScore((*scores)[0]);
    empty->SetMaxRange(1u);
    empty->SetTitle(Text("x"));
    // The setters haven't created a board of their own to hold the values.
    EXPECT_EQ(empty->m_GenericLeaderboard.GetObject(), nullptr);
}
// The way the game signs in: the service's local player through the
// interfaces, its success-only callback fed by the back end's answer.
TEST_F(SocialPlatformTest, TheLocalPlayerSignsInThroughTheServiceInterfaces)
{
    Ref<ISocialService> service = SocialApi::GetActive();
    Ref<IPlayerAccount> account = service->get_localUser();
    // The interface and the static accessor lead to one object, so signing in through either is
    // seen through both.
    ASSERT_EQ(account.GetObject(), SocialApi::GetLocalUser().GetObject());
    EXPECT_FALSE(account->get_authenticated());
    // This callback takes just the success flag, although the back end's answer also carries an
    // error text; the account has to bridge the two forms.
    account->Authenticate(GameCenterPlatform::SuccessCallback::FromLambda(
        [](bool ok) { SocialCalls().push_back(ok ? "signed in" : "failed"); }));
    // The request has gone out and the callback has not run: it waits for the back end's answer.
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"Authenticate"}));
    // The back end has to report the sign-in before the answer is played, since the answer makes
    // the platform read the player's state from it.
    s_SocialAuthenticated = true;
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"Authenticate", "signed in"}));
    // The account fetched before the sign-in shows the new state, because it is updated and not
    // replaced.
    EXPECT_TRUE(account->get_authenticated());
    // The id and the name belong to the profile interface, so the account is cast to reach them;
    // the object stays the same.
    Ref<IPlayerProfile> profile = Cast<IPlayerProfile>(account);
    EXPECT_EQ(Utf8(profile->get_id()), "G:42");
    EXPECT_EQ(Utf8(profile->get_userName()), "Ada");
}
} // namespace
