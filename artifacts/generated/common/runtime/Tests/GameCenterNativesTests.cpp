// The game-centre natives and the back end under them, answering into the
// real script side (GameCenterPlatform): without a game centre, and against
// the scripted one answering at once or on fake game-centre threads. A trace
// of every call the back end makes into script code (name and arguments)
// shows what reached scripts, and where.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/kit/test/FakeGameKit.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/social/GameCenter.h"
#include "Scripts/VeltoEngine/SocialPlatforms.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace GameCenterTestScripts
{
using VeltoEngine::SocialPlatforms::GameCenter::GcScoreData;

// The list is one function-local static shared by all boards, so the order of calls is kept across
// setters and across loads. SetUp clears it. Appending takes no lock, unlike the trace further
// down.
std::vector<std::string>& BoardLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

// Stands for the script GcLeaderboard: its first field holds the native
// record; it logs what the back end calls on it.
class TestLeaderboard : public System::Object
{
public:
    // Null means the board has no native record: Loading then answers false and Dispose changes
    // nothing. A load fills the field, a later load replaces the value, and Dispose sets it back
    // to null.
    void* m_InternalLeaderboard = nullptr;

    // Logs the length and the text of element 0. The length test keeps an empty array from being
    // indexed and puts "-" there instead; one score of "300 points" gives "SetScores 1 first 300
    // points".
    void SetScores(Ref<Array<GcScoreData>> scores)
    {
        BoardLog().push_back("SetScores " + std::to_string(scores->get_Length()) + " first " +
                             (scores->get_Length() > 0 ? (*scores)[0].m_FormattedText->ToUtf8() : "-"));
    }
    // Logs the rank alone, so a score with rank 9 gives "SetLocalScore 9"; a wrong value or player
    // in the record would not show here.
    void SetLocalScore(GcScoreData score) { BoardLog().push_back("SetLocalScore " + std::to_string(score.m_Rank)); }
    void SetMaxRange(uint32_t range) { BoardLog().push_back("SetMaxRange " + std::to_string(range)); }
    // An empty title still leaves a line, "SetTitle " with its trailing blank, and the test with
    // two open loads expects exactly that.
    void SetTitle(Ref<System::String> title) { BoardLog().push_back("SetTitle " + title->ToUtf8()); }

    // Members become known to the script runtime through this chain, so a setter added to the
    // class needs its own Method entry too.
    static void DescribeClass(ambrel::ClassBuilder<TestLeaderboard>& c)
    {
        c.Field("m_InternalLeaderboard", &TestLeaderboard::m_InternalLeaderboard, ambrel::kFieldPrivate)
            .Method<&TestLeaderboard::SetScores>("SetScores")
            .Method<&TestLeaderboard::SetLocalScore>("SetLocalScore")
            .Method<&TestLeaderboard::SetMaxRange>("SetMaxRange")
            .Method<&TestLeaderboard::SetTitle>("SetTitle");
    }
};

// SetUp hands this function to RuntimeRegisterImage. A further test script class has to be added
// here before the image contains it.
void DescribeImage(ambrel::ImageBuilder& image)
{
    image.Add<TestLeaderboard>("GameCenterTests", "TestLeaderboard");
}
} // namespace GameCenterTestScripts

namespace
{
using namespace VeltoEngine::SocialPlatforms::GameCenter;
using GameCenterTestScripts::BoardLog;
using GameCenterTestScripts::TestLeaderboard;
using GcObject = System::Object;

// Players, photos and the local player come with textures.
const TestClassRegistration s_GameCenterTextureClasses(
    []
    {
        ::Texture::RegisterClass();
        ::Texture2D::RegisterClass();
    });

// Both macros end in "::" and rely on the compiler joining neighbouring string literals, so each
// use below spells a full "class::method(arguments)" name. They are undefined again right after
// the table.
#define GC_PLATFORM "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"
#define GC_BOARD "VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::"
// In this table the template signature and the text must agree type by type: System.Int64 with
// int64_t, System.String[] with Array<System::String>*, and a callback's System.Object with
// GcObject*. Change both halves together when a native changes.
InternalCall<void()> s_Authenticate(GC_PLATFORM "Internal_Authenticate()");
InternalCall<bool()> s_Authenticated(GC_PLATFORM "Internal_Authenticated()");
InternalCall<System::String*()> s_UserName(GC_PLATFORM "Internal_UserName()");
InternalCall<System::String*()> s_UserID(GC_PLATFORM "Internal_UserID()");
InternalCall<bool()> s_Underage(GC_PLATFORM "Internal_Underage()");
InternalCall<VeltoEngine::Texture2D*()> s_UserImage(GC_PLATFORM "Internal_UserImage()");
InternalCall<void(GcObject*)> s_LoadFriends(GC_PLATFORM "Internal_LoadFriends(System.Object)");
InternalCall<void(Array<System::String>*, GcObject*)> s_LoadUsers(GC_PLATFORM
                                                                  "Internal_LoadUsers(System.String[],System.Object)");
InternalCall<void(GcObject*)> s_LoadDescriptions(GC_PLATFORM "Internal_LoadAchievementDescriptions(System.Object)");
InternalCall<void(GcObject*)> s_LoadAchievements(GC_PLATFORM "Internal_LoadAchievements(System.Object)");
InternalCall<void(System::String*, double, GcObject*)>
    s_ReportProgress(GC_PLATFORM "Internal_ReportProgress(System.String,System.Double,System.Object)");
InternalCall<void(int64_t, System::String*, GcObject*)>
    s_ReportScore(GC_PLATFORM "Internal_ReportScore(System.Int64,System.String,System.Object)");
InternalCall<void(System::String*, GcObject*)> s_LoadScores(GC_PLATFORM
                                                            "Internal_LoadScores(System.String,System.Object)");
InternalCall<void()> s_ShowAchievements(GC_PLATFORM "Internal_ShowAchievementsUI()");
InternalCall<void()> s_ResetAll(GC_PLATFORM "Internal_ResetAllAchievements()");
InternalCall<void(bool)> s_ShowBanner(GC_PLATFORM "Internal_ShowDefaultAchievementBanner(System.Boolean)");
// The leaderboard natives are instance methods, so the C++ side takes the board as an extra first
// argument: eight parameters here against seven in the text. After the identifiers come the player
// scope and then the time scope, two plain integers that are easily swapped.
InternalCall<void(GcObject*, System::String*, int32_t, int32_t, Array<System::String>*, int32_t, int32_t, GcObject*)>
    s_BoardLoadScores(GC_BOARD "Internal_LoadScores(System.String,System.Int32,System.Int32,System.String[],"
                               "System.Int32,System.Int32,System.Object)");
InternalCall<bool(GcObject*)> s_BoardLoading(GC_BOARD "Loading()");
InternalCall<void(GcObject*)> s_BoardDispose(GC_BOARD "Dispose()");
#undef GC_PLATFORM
#undef GC_BOARD

// ---- the trace ----

std::mutex s_TraceLock;
// Guarded by s_TraceLock, because the observer runs on whatever thread makes the script call.
std::vector<std::string> s_Trace;
// Keyed by address and owning nothing: the test's own Ref has to keep the callback alive while its
// name is in use. A name must be entered before the request starts, or the trace says "object".
std::map<GcObject*, std::string> s_Names; // callbacks by name

// Turns one argument into a word of the trace. What GetArgumentPointer answers depends on the
// kind: for numbers it is the address of the value, for strings, arrays and objects the object
// itself, which is why a string or object may be null here.
std::string DescribeArgument(const ScriptCall& call, int index)
{
    void* pointer = call.GetArgumentPointer(index);
    switch (call.GetArgumentKind(index))
    {
    case kScriptArgumentInt32:
    case kScriptArgumentBool:
        // Booleans are read through the same int32_t path, so they appear as 1 or 0 and not as
        // true or false.
        return std::to_string(*static_cast<const int32_t*>(pointer));
    case kScriptArgumentString:
        return pointer != nullptr ? static_cast<System::String*>(pointer)->ToUtf8() : "null";
    case kScriptArgumentArray:
        // Just the length is shown. A test that cares about the elements has to look at them
        // itself, as the achievements test does with a real callback.
        return "array" + std::to_string(ScriptArrayLength(static_cast<ScriptingArrayPtr>(pointer)));
    case kScriptArgumentStruct:
        // The contents of a struct stay out of the trace; tests check them afterwards in the
        // script side's buffers, such as usersBuffer and descriptionCache.
        return "record";
    default:
    {
        if (pointer == nullptr)
            return "null";
        // Callbacks are told apart by identity. Objects without a name, textures for example, come
        // out as "object", as in "SetFriendImage object 0".
        auto named = s_Names.find(static_cast<GcObject*>(pointer));
        return named != s_Names.end() ? named->second : "object";
    }
    }
}

// The observer installed by SetUp. It builds one line per call, the method followed by its
// arguments, for example "AuthenticateCallbackWrapper 0 cancelled".
void TraceCall(const char* method, const ScriptCall& call)
{
    std::lock_guard<std::mutex> lock(s_TraceLock);
    std::string line = method;
    for (int i = 0; i < call.ArgumentCount(); ++i)
        line += " " + DescribeArgument(call, i);
    // The suffix makes an exact comparison fail when a call arrives on the wrong thread, so tests
    // that compare whole traces check the thread as well.
    if (!IsMainThread())
        line += " (off the main thread)";
    s_Trace.push_back(line);
}

// Empties the trace while answering it, so each expectation covers just the calls made since the
// previous TakeTrace or DeliverAll. Taking the trace between two steps is how tests tell an
// immediate answer from a queued one.
std::vector<std::string> TakeTrace()
{
    std::lock_guard<std::mutex> lock(s_TraceLock);
    return std::exchange(s_Trace, {});
}

Ref<System::String> GcText(const char* text)
{
    return System::String::New(text);
}

// Builds a script string array in the order given, sized up front because script arrays have a
// fixed length.
Ref<Array<System::String>> GcTexts(std::initializer_list<const char*> texts)
{
    Ref<Array<System::String>> array = Array<System::String>::New(static_cast<int32_t>(texts.size()));
    int32_t i = 0;
    for (const char* text : texts)
        (*array)[i++] = GcText(text);
    return array;
}

// The back end, the script platform's statics, the shared game kit and the logs are all
// process-wide, so the fixture resets them on both sides of a test. A game centre is absent until
// a test calls Install.
class GameCenterNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        // SetUp runs for each test, but the image must be registered once per process; the
        // function-local static sees to that.
        static const bool s_Registered =
            RuntimeRegisterImage("Assembly - GameCenterTests.dll", &GameCenterTestScripts::DescribeImage);
        (void)s_Registered;
        // A fatal failure here leaves SetUp early, and googletest then skips the test body, which
        // could not create its TestLeaderboard.
        ASSERT_NE(RuntimeApiDomainAssemblyOpen(scripting::RootDomain(), "Assembly - GameCenterTests.dll"), nullptr);
        ResetGameCenterForTests();
        // Assigning a fresh StaticFields drops callbacks and buffers that an earlier test left in
        // the script platform.
        Statics<GameCenterPlatform>() = GameCenterPlatform::StaticFields();
        kit::SetSharedGameKit(nullptr);
        SetGameCenterCallObserver(&TraceCall);
        // Taken for its side effect: whatever was traced before this point must not show up in the
        // test's first expectation.
        TakeTrace();
        BoardLog().clear();
        s_Names.clear();
    }

    void TearDown() override
    {
        // The observer goes first, so nothing the reset below may call is traced. The shared game
        // kit must be cleared here too, since it can point at m_Kit, which dies with the fixture.
        SetGameCenterCallObserver(nullptr);
        kit::SetSharedGameKit(nullptr);
        ResetGameCenterForTests();
        s_Names.clear();
        Statics<GameCenterPlatform>() = GameCenterPlatform::StaticFields();
    }

    // A script callback of the request's delegate type, named in the trace;
    // the caller keeps it.
    template <typename D = GameCenterPlatform::SuccessCallback>
    Ref<GcObject> Callback(const char* name)
    {
        // The generic lambda accepts any argument list and does nothing, so one body fits every
        // delegate type D; the trace is what proves the call.
        Ref<GcObject> callback(D::FromLambda([](auto&&...) {}).GetObject());
        s_Names[callback.GetObject()] = name;
        return callback;
    }

    // Delivers the waiting results one frame at a time; answers the trace.
    std::vector<std::string> DeliverAll()
    {
        // The limit of 32 frames keeps a queue that refills itself from hanging the test. A test
        // that queues more results than that would need a higher limit.
        for (int frame = 0; frame < 32 && GameCenterResultQueue::Size() > 0; ++frame)
            GameCenterResultQueue::DeliverOne();
        GameCenterResultQueue::DeliverOne(); // data calls still waiting
        return TakeTrace();
    }

    // Shares the address of the fixture's own fake and hands over no ownership; set its fields
    // before the request that should see them.
    void Install() { kit::SetSharedGameKit(&m_Kit); }

    kit::FakeGameKit m_Kit;
};

TEST_F(GameCenterNativesTest, WithoutAGameCentreEveryRequestAnswersUnsupportedOrEmpty)
{
    std::vector<std::string> heard;
    // A real callback stands at the script end, so the test sees both what the back end called
    // (the trace) and what the script platform passed on (heard).
    Statics<GameCenterPlatform>().authenticateCallback = GameCenterPlatform::AuthenticateCallback::FromLambda(
        [&heard](bool ok, Ref<System::String> error)
        { heard.push_back(std::string(ok ? "ok " : "failed ") + (error ? error->ToUtf8() : "null")); });
    s_Authenticate();
    // Answered before the call returned, not through the queue.
    EXPECT_EQ(heard, (std::vector<std::string>{"failed GameCenter is not supported"}));
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"AuthenticateCallbackWrapper 0 GameCenter is not supported"}));
    EXPECT_EQ(GameCenterResultQueue::Size(), 0u);

    EXPECT_FALSE(s_Authenticated());
    EXPECT_FALSE(s_Underage());
    ASSERT_NE(s_UserName(), nullptr);
    EXPECT_EQ(s_UserName()->ToUtf8(), "");
    ASSERT_NE(s_UserID(), nullptr);
    EXPECT_EQ(s_UserID()->ToUtf8(), "");
    EXPECT_NE(s_UserImage(), nullptr) << "the default image stands in";

    Ref<GcObject> friends = Callback("friends");
    Ref<GcObject> scores = Callback<GameCenterPlatform::ScoresCallback>("scores");
    Ref<GcObject> report = Callback("report");
    // Three requests in a row, of which just the second answers inside the call. The other two
    // wait in the queue, so the first TakeTrace shows the scores alone although friends were asked
    // for earlier.
    s_LoadFriends(friends.Get());
    s_LoadScores(GcText("board").Get(), scores.Get());
    s_ReportScore(12, GcText("board").Get(), report.Get());
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"ScoreLoaderCallbackWrapper scores array0"}));
    // Without a game centre a friends load still reports success (1), while a score report fails
    // (0). The lines keep the order of the requests.
    EXPECT_EQ(DeliverAll(),
              (std::vector<std::string>{"TriggerFriendsCallbackWrapper friends 1", "ScoreCallbackWrapper report 0"}));
}

TEST_F(GameCenterNativesTest, SignInAnswersAtOnceWhenSignedInAndThroughTheQueueAfterTheLoginView)
{
    Install();
    // With the player already signed in the back end answers from the kit's state: the callback
    // runs inside the call and no request is made, so the request list stays empty.
    m_Kit.authenticated = true;
    s_Authenticate();
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"AuthenticateCallbackWrapper 1 null"}));
    EXPECT_EQ(m_Kit.Requests(), (std::vector<std::string>{}));

    m_Kit.authenticated = false;
    m_Kit.needsLoginView = true;
    m_Kit.playerID = "G:1";
    m_Kit.alias = "Ada";
    s_Authenticate();
    // Although the fake answers at once, this sign-in goes through the queue, so nothing has
    // reached scripts yet. The kit has by then seen the sign-in, the login view and the photo load
    // for the signed-in player G:1.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{}));
    EXPECT_EQ(m_Kit.Requests(), (std::vector<std::string>{"Authenticate", "PresentLoginView", "LoadPhoto G:1"}));
    EXPECT_EQ(DeliverAll(), (std::vector<std::string>{"AuthenticateCallbackWrapper 1 null"}));
    EXPECT_TRUE(s_Authenticated());
    EXPECT_EQ(s_UserName()->ToUtf8(), "Ada");

    // A failed sign-in answers 0 with the error's text.
    m_Kit.authenticated = false;
    m_Kit.needsLoginView = false;
    // With an error set the answer again waits for DeliverAll, and the error's text becomes the
    // second argument where a success passes null.
    m_Kit.signInError = kit::GameKitError{std::string("cancelled")};
    s_Authenticate();
    EXPECT_EQ(DeliverAll(), (std::vector<std::string>{"AuthenticateCallbackWrapper 0 cancelled"}));
}

TEST_F(GameCenterNativesTest, ProgressReportsOnlyWhatRaisesTheCachedPercentAndCreatesMissingAchievements)
{
    Install();
    // The game centre holds "a1" at 60 percent; the reports below are measured against this value.
    m_Kit.achievements = {kit::GameKitAchievement{"a1", 60.0, false, false, 100, false}};
    Ref<GcObject> first = Callback("first");
    Ref<GcObject> second = Callback("second");
    Ref<GcObject> third = Callback("third");
    // 50 is not above the cached 60, so the callback hears 0 and no ReportAchievements request is
    // made. The one request is the load that fills the cache.
    s_ReportProgress(GcText("a1").Get(), 50.0, first.Get());
    EXPECT_EQ(DeliverAll(), (std::vector<std::string>{"ProgressCallbackWrapper first 0"}));
    EXPECT_EQ(m_Kit.Requests(), (std::vector<std::string>{"LoadAchievements"}));

    // 70 is above 60, so this one is sent. It goes out before the banner switch changes and
    // therefore carries "banner 0".
    s_ReportProgress(GcText("a1").Get(), 70.0, second.Get());
    s_ShowBanner(true);
    // "new" is not in the cache, so an achievement is created for it and reported at 10 percent,
    // now with "banner 1".
    s_ReportProgress(GcText("new").Get(), 10.0, third.Get());
    EXPECT_EQ(DeliverAll(),
              (std::vector<std::string>{"ProgressCallbackWrapper second 1", "ProgressCallbackWrapper third 1"}));
    // The cache built by the first report serves the later ones.
    EXPECT_EQ(m_Kit.Requests(), (std::vector<std::string>{"LoadAchievements", "ReportAchievements a1 70 banner 0",
                                                          "ReportAchievements new 10 banner 1"}));
}

TEST_F(GameCenterNativesTest, AnAchievementsLoadAnswersAtOnceAndFillsTheCacheLaterReportsUse)
{
    Install();
    m_Kit.achievements = {kit::GameKitAchievement{"done", 100.0, true, false, 1000, false}};
    std::vector<std::string> heard;
    // Written out instead of using Callback because the test has to read the converted achievement
    // states; the name is therefore entered by hand below.
    Ref<GcObject> states(
        GameCenterPlatform::StatesCallback::FromLambda(
            [&heard](Ref<Array<VeltoEngine::SocialPlatforms::AchievementState>> received)
            { heard.push_back((*received)[0]->id->ToUtf8() + ((*received)[0]->completed ? " completed" : "")); })
            .GetObject());
    s_Names[states.GetObject()] = "states";
    s_LoadAchievements(states.Get());
    // TakeTrace without any delivery shows that this answer came inside the call, not through the
    // queue.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"AchievementCallbackWrapper states array1"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"done completed"}));
    // A completed achievement reports nothing more, without a second load.
    Ref<GcObject> report = Callback("report");
    // The cache filled by the load above already has "done" at 100 percent, so reporting 100
    // raises nothing and answers 0.
    s_ReportProgress(GcText("done").Get(), 100.0, report.Get());
    EXPECT_EQ(DeliverAll(), (std::vector<std::string>{"ProgressCallbackWrapper report 0"}));
    EXPECT_EQ(m_Kit.Requests(), (std::vector<std::string>{"LoadAchievements"}));
}

TEST_F(GameCenterNativesTest, AScreenShowsOnceUntilThePlayerClosesIt)
{
    s_ShowAchievements(); // no game centre: nothing to show
    Install();
    s_ShowAchievements();
    s_ShowAchievements();
    // Two calls made one request: the second found the first screen still open.
    EXPECT_EQ(m_Kit.Requests(), (std::vector<std::string>{"PresentGameCenterView 1 - 2"}));
    // Plays the player closing the screen. After it the next call presents again, which brings the
    // total to two requests.
    ASSERT_TRUE(m_Kit.FinishGameCenterView());
    s_ShowAchievements();
    EXPECT_EQ(m_Kit.Requests().size(), 2u);
}

// One row of the table below: how the fake is set up, which native is called, and the complete
// trace expected from it.
struct PlayersCase
{
    const char* name;
    // Copied to the fake's friendPlayerLoader. In the table it makes the difference for an empty
    // friend list: with it "ClearFriends 0" comes before the final callback, without it the final
    // callback comes alone.
    bool friendLoader;
    std::vector<std::string> friendIDs;
    bool users; // LoadUsers with the friends' identifiers, else LoadFriends
    std::vector<std::string> trace;
};

TEST_F(GameCenterNativesTest, PlayerLoadsClearSetAndTriggerAsTheirLoaderAllows)
{
    // In each row the data calls precede the final callback: clear with the count, then the
    // records, then the images. Friend loads end with a success flag and user loads without one.
    // Keep "two users" as the last row that loads users, because the checks after the loop read
    // the buffer it leaves behind.
    const PlayersCase cases[] = {
        {"no friends, friend loader", true, {}, false, {"ClearFriends 0", "TriggerFriendsCallbackWrapper done 1"}},
        {"no friends, identifier loader", false, {}, false, {"TriggerFriendsCallbackWrapper done 1"}},
        {"no identifiers", true, {}, true, {"TriggerUsersCallbackWrapper done"}},
        {"two friends",
         false,
         {"G:2", "G:3"},
         false,
         {"ClearFriends 2", "SetFriends record 0", "SetFriends record 1", "SetFriendImage object 0",
          "SetFriendImage object 1", "TriggerFriendsCallbackWrapper done 1"}},
        {"two users",
         true,
         {"G:2"},
         true,
         {"ClearUsers 2", "SetUser record 0", "SetUser record 1", "SetUserImage object 0", "SetUserImage object 1",
          "TriggerUsersCallbackWrapper done"}},
    };
    for (const PlayersCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh fake per row keeps settings and requests from carrying over. It lives for one
        // pass only, so the shared pointer is cleared at the end of the loop body.
        kit::FakeGameKit gameKit;
        kit::SetSharedGameKit(&gameKit);
        gameKit.friendPlayerLoader = c.friendLoader;
        gameKit.friendIDs = c.friendIDs;
        // The players' own friend flags contradict the identifier list of the "two users" row on
        // purpose of the checks below: G:2 says no but is listed, G:3 says yes but is not.
        gameKit.players = {{std::string("Bo"), "G:2", false}, {std::nullopt, "G:3", true}};
        // The two natives expect different delegate types, so the callback is made to match the
        // native that will be called.
        Ref<GcObject> done = c.users ? Callback<GameCenterPlatform::ProfilesCallback>("done") : Callback("done");
        if (c.users)
        {
            // The users asked for: the friends, and one more who is none.
            std::vector<std::string> wanted = c.friendIDs;
            // An empty list stays empty, which is what the "no identifiers" row needs. In "two
            // users" the list {G:2} becomes {G:2, G:3}.
            if (!wanted.empty())
                wanted.push_back("G:3");
            Ref<Array<System::String>> ids = Array<System::String>::New(static_cast<int32_t>(wanted.size()));
            for (size_t i = 0; i < wanted.size(); ++i)
                (*ids)[static_cast<int32_t>(i)] = GcText(wanted[i].c_str());
            s_LoadUsers(ids.Get(), done.Get());
        }
        else
        {
            s_LoadFriends(done.Get());
        }
        EXPECT_EQ(DeliverAll(), c.trace);
        kit::SetSharedGameKit(nullptr);
    }
    // The users' friend test reads the friend players' identifiers, not the
    // players' own answer: "G:2" is among them, "G:3" (which calls itself a
    // friend) is not. The alias-less player's name stays null.
    Ref<Array<VeltoEngine::SocialPlatforms::PlayerProfile>> users = Statics<GameCenterPlatform>().usersBuffer;
    ASSERT_EQ(users->get_Length(), 2);
    EXPECT_TRUE((*users)[0]->isFriend);
    EXPECT_FALSE((*users)[1]->isFriend);
    EXPECT_EQ((*users)[1]->displayName.GetObject(), nullptr);
    EXPECT_NE((*users)[1]->image.GetObject(), nullptr);
}

// Two friend loads whose photo answers interleave on two game-centre
// threads each end once: every request counts its own photos. Script calls
// all run on the main thread, the data ones before the final callbacks.
TEST_F(GameCenterNativesTest, OverlappingFriendLoadsOnTwoThreadsEachTriggerOnce)
{
    Install();
    // From here the fake holds its answers until the test runs them, which lets the test choose
    // their order and thread.
    m_Kit.SetAnswersAtOnce(false);
    m_Kit.friendIDs = {"G:2", "G:3"};
    m_Kit.players = {{std::string("Bo"), "G:2", true}, {std::string("Cy"), "G:3", true}};
    kit::FakeGameKitThread left;
    kit::FakeGameKitThread right;
    Ref<GcObject> first = Callback("first");
    Ref<GcObject> second = Callback("second");
    s_LoadFriends(first.Get());
    s_LoadFriends(second.Get());
    ASSERT_TRUE(m_Kit.RunNext(&left));  // the first load's players
    ASSERT_TRUE(m_Kit.RunNext(&right)); // the second's
    // Held now: first's photos 0 and 1, then second's. They answer
    // interleaved: first's 0, second's 0, first's 1, second's 1.
    ASSERT_EQ(m_Kit.PendingCount(), 4u);
    // Indexes refer to the list as it shrinks. From [first 0, first 1, second 0, second 1], index
    // 0 takes first 0; index 1 of the remaining three is second 0; index 0 is then first 1, and
    // the last one is second 1.
    ASSERT_TRUE(m_Kit.RunHeld(0, &left));
    ASSERT_TRUE(m_Kit.RunHeld(1, &right));
    ASSERT_TRUE(m_Kit.RunHeld(0, &left));
    ASSERT_TRUE(m_Kit.RunHeld(0, &right));
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{})) << "nothing ran on the game-centre threads";

    const std::vector<std::string> trace = DeliverAll();
    std::vector<std::string> finals;
    for (const std::string& line : trace)
    {
        EXPECT_EQ(line.find("off the main thread"), std::string::npos) << line;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test.
        if (line.rfind("TriggerFriendsCallbackWrapper", 0) == 0)
            finals.push_back(line);
    }
    // Each load ends when its own second photo has answered, so first finishes ahead of second. A
    // photo count shared by both loads could end one of them too early or twice.
    EXPECT_EQ(finals, (std::vector<std::string>{"TriggerFriendsCallbackWrapper first 1",
                                                "TriggerFriendsCallbackWrapper second 1"}));
    // 2 x 5 data lines plus 2 final callbacks make 12. How the data lines of the two loads mix is
    // left open.
    EXPECT_EQ(trace.size(), 2u * (1 + 2 + 2) + 2) << "clear, two profiles and two images per load";
}

TEST_F(GameCenterNativesTest, DescriptionsCountFailedImagesAndAFailedLoadQueuesAnEmptyAnswer)
{
    Install();
    m_Kit.descriptions = {{"a1", "First", "done", "todo", false, 10}, {"a2", "Second", "done", "todo", true, 20}};
    // The failed image of "a1" must still count as answered, or the final callback would wait for
    // it. The trace shows an image for index 1 alone, and the callback still comes.
    m_Kit.failingDescriptionImages = {"a1"};
    Ref<GcObject> done = Callback<GameCenterPlatform::DescriptionsCallback>("done");
    s_LoadDescriptions(done.Get());
    EXPECT_EQ(DeliverAll(),
              (std::vector<std::string>{"ClearAchievementDescriptions 2", "SetAchievementDescription record 0",
                                        "SetAchievementDescription record 1", "SetAchievementDescriptionImage object 1",
                                        "TriggerAchievementDescriptionCallback done"}));
    // The trace says just "record" for each description, so their contents are checked in the
    // script side's cache.
    Ref<Array<VeltoEngine::SocialPlatforms::AchievementInfo>> cache = Statics<GameCenterPlatform>().descriptionCache;
    ASSERT_EQ(cache->get_Length(), 2);
    EXPECT_EQ((*cache)[1]->points, 20);
    EXPECT_TRUE((*cache)[1]->hidden);

    m_Kit.descriptionsError = kit::GameKitError{std::string("offline")};
    // The capture has to exist before the load, since the message is written while the request
    // fails.
    ScopedLogCapture log;
    s_LoadDescriptions(done.Get());
    // Even a failure waits in the queue here, in contrast to score lists, which answer inside the
    // call.
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{}));
    EXPECT_EQ(DeliverAll(), (std::vector<std::string>{"ClearAchievementDescriptions 0",
                                                      "TriggerAchievementDescriptionCallback done"}));
    EXPECT_NE(log.ConsoleText().find("Failed to load achievement descriptions offline"), std::string::npos);
}

TEST_F(GameCenterNativesTest, QueuedResultsReachScriptsOnePerFrameInArrivalOrder)
{
    Install();
    Ref<GcObject> report = Callback("report");
    // 2^40 does not fit in 32 bits: cut down to an int32_t it would arrive as 0, so the request
    // text proves that the full width is kept.
    s_ReportScore(int64_t{1} << 40, GcText("board").Get(), report.Get());
    s_ResetAll();
    EXPECT_EQ(m_Kit.Requests(), (std::vector<std::string>{"ReportScore board 1099511627776", "ResetAchievements"}));
    // The kit has answered both requests, yet nothing has reached scripts. Each DeliverOne below
    // releases one result, and a further call on the empty queue does nothing.
    EXPECT_EQ(GameCenterResultQueue::Size(), 2u);
    GameCenterResultQueue::DeliverOne();
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"ScoreCallbackWrapper report 1"}));
    GameCenterResultQueue::DeliverOne();
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"TriggerResetAchievementCallback 1"}));
    GameCenterResultQueue::DeliverOne();
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{}));
}

TEST_F(GameCenterNativesTest, ScoreListsAnswerAtOnceAndAFailedLoadGivesAnEmptyArray)
{
    Install();
    m_Kit.scores = {{"board", 300, 1000, "300 points", "G:2", 1}};
    Ref<GcObject> scores = Callback<GameCenterPlatform::ScoresCallback>("scores");
    s_LoadScores(GcText("board").Get(), scores.Get());
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"ScoreLoaderCallbackWrapper scores array1"}));
    // The native takes just a board and a callback, so the rest of the query, time, players and
    // range, comes from the back end itself.
    EXPECT_EQ(m_Kit.Requests().back(), "LoadScores board time 2 players 0 range 1+1 ids -");

    // The fake still has its score, but the error decides: scripts get an array of length 0, not
    // null, and the reason goes to the log.
    m_Kit.scoresError = kit::GameKitError{std::string("offline")};
    ScopedLogCapture log;
    s_LoadScores(GcText("board").Get(), scores.Get());
    EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"ScoreLoaderCallbackWrapper scores array0"}));
    EXPECT_NE(log.ConsoleText().find("Failed to load scores offline"), std::string::npos);
}

TEST_F(GameCenterNativesTest, ALeaderboardLoadPassesItsQueryAndAnswersThroughItsScriptObject)
{
    Install();
    m_Kit.players = {{std::string("Bo"), "G:2", true}, {std::string("Cy"), "G:3", false}};
    m_Kit.scores = {{"board", 300, 1000, "300 points", "G:2", 5}};
    m_Kit.localPlayerScore = kit::GameKitScore{"board", 200, 1000, "200 points", "G:1", 9};
    m_Kit.leaderboardTitle = "Best";
    m_Kit.leaderboardMaxRange = 77;
    Ref<TestLeaderboard> board = New<TestLeaderboard>();
    Ref<GcObject> loaded = Callback("loaded");

    // Dispose before any load finds an empty field.
    s_BoardDispose(board.Get());
    EXPECT_FALSE(s_BoardLoading(board.Get()));
    // The count covers the whole process, so the test compares against this starting value and not
    // against fixed numbers.
    const int32_t before = GcLeaderboardRecordCount();

    // With identifiers the players are loaded first and the scores after them. The arguments 5,
    // 10, 1, 0 show up as "range 5+10", "players 1" and "time 0".
    s_BoardLoadScores(board.Get(), GcText("board").Get(), 5, 10, GcTexts({"G:2", "G:3"}).Get(), 1, 0, loaded.Get());
    // A null array means no identifiers: there is no LoadPlayers request, and the query shows "ids
    // -".
    s_BoardLoadScores(board.Get(), GcText("board").Get(), 1, 25, nullptr, 0, 2, loaded.Get());
    EXPECT_EQ(m_Kit.Requests(), (std::vector<std::string>{"LoadPlayers G:2 G:3",
                                                          "LoadScores board time 0 players 1 range 5+10 ids G:2,G:3",
                                                          "LoadScores board time 2 players 0 range 1+25 ids -"}));
    // Read before any delivery: the setters on the script leaderboard ran inside the load calls,
    // and just the final callbacks wait in the queue.
    EXPECT_EQ(BoardLog(), (std::vector<std::string>{"SetScores 1 first 300 points", "SetLocalScore 9", "SetMaxRange 77",
                                                    "SetTitle Best", "SetScores 1 first 300 points", "SetLocalScore 9",
                                                    "SetMaxRange 77", "SetTitle Best"}));
    EXPECT_EQ(DeliverAll(),
              (std::vector<std::string>{"LeaderboardCallbackWrapper loaded 1", "LeaderboardCallbackWrapper loaded 1"}));
    // The first record went when the second took its place.
    EXPECT_EQ(GcLeaderboardRecordCount(), before + 1);
    EXPECT_NE(board->m_InternalLeaderboard, nullptr);
    // Dispose frees the record and clears the field. The cleared field is what makes the second
    // Dispose below harmless, so the count falls by one and stays there.
    s_BoardDispose(board.Get());
    EXPECT_EQ(board->m_InternalLeaderboard, nullptr);
    EXPECT_EQ(GcLeaderboardRecordCount(), before);
    s_BoardDispose(board.Get());
    EXPECT_EQ(GcLeaderboardRecordCount(), before);
}

// A second load while the first is still open: the first record stays until
// its answer came (AddressSanitizer sees a use after free if it goes
// earlier), then goes; the superseded answer still reaches its callback but
// not the script leaderboard, which now belongs to the second load.
TEST_F(GameCenterNativesTest, ASecondLeaderboardLoadReleasesTheFirstRecordOnceItsLoadHasAnswered)
{
    Install();
    m_Kit.SetAnswersAtOnce(false);
    m_Kit.scores = {{"board", 300, 1000, "300 points", "G:2", 5}};
    kit::FakeGameKitThread thread;
    Ref<TestLeaderboard> board = New<TestLeaderboard>();
    Ref<GcObject> first = Callback("first");
    Ref<GcObject> second = Callback("second");
    const int32_t before = GcLeaderboardRecordCount();

    s_BoardLoadScores(board.Get(), GcText("board").Get(), 1, 10, nullptr, 0, 2, first.Get());
    EXPECT_TRUE(s_BoardLoading(board.Get()));
    s_BoardLoadScores(board.Get(), GcText("board").Get(), 1, 10, nullptr, 0, 2, second.Get());
    EXPECT_EQ(GcLeaderboardRecordCount(), before + 2) << "the first load is still open";
    // Both answers run on the fake's thread, the superseded load's first.
    m_Kit.RunAll(&thread);
    EXPECT_EQ(DeliverAll(),
              (std::vector<std::string>{"LeaderboardCallbackWrapper first 1", "LeaderboardCallbackWrapper second 1"}));
    // One set of setters for two answers, because the first load no longer owns the board.
    // SetLocalScore does not appear since the fake has no local score here; range 0 and the empty
    // title are likewise values this test left unset.
    EXPECT_EQ(BoardLog(), (std::vector<std::string>{"SetScores 1 first 300 points", "SetMaxRange 0", "SetTitle "}));
    EXPECT_FALSE(s_BoardLoading(board.Get()));
    // The record that remains is the second load's, still held by the board until it is replaced
    // or disposed.
    EXPECT_EQ(GcLeaderboardRecordCount(), before + 1);

    // Disposed while its load is open: the record goes after the answer.
    s_BoardLoadScores(board.Get(), GcText("board").Get(), 1, 10, nullptr, 0, 2, first.Get());
    s_BoardDispose(board.Get());
    m_Kit.RunAll(&thread);
    DeliverAll();
    EXPECT_EQ(GcLeaderboardRecordCount(), before);
}
} // namespace

// The script platform over the real back end: a board loaded through the
// platform is filled through its GcLeaderboard (the range arrives boxed and
// lands as the board's unsigned maximum), and its loading state follows the
// held answer.
TEST_F(GameCenterNativesTest, APlatformBoardLoadFillsTheBoardThroughItsLeaderboardWrapper)
{
    using VeltoEngine::SocialPlatforms::ActiveSocialPlatform;
    using VeltoEngine::SocialPlatforms::GenericLeaderboard;
    // The fixture resets the GameCenterPlatform statics but not these, so the test does it at both
    // ends; otherwise a platform from another test could be picked up here, or this one be left
    // behind.
    Statics<ActiveSocialPlatform>() = ActiveSocialPlatform::StaticFields();
    Install();
    // The player is set up before the platform is first asked for, because the checks on the local
    // player follow directly.
    m_Kit.authenticated = true;
    m_Kit.playerID = "G:1";
    m_Kit.alias = "Ada";
    m_Kit.scores = {{"board", 300, 1000, "300 points", "G:2", 5}};
    m_Kit.localPlayerScore = kit::GameKitScore{"board", 200, 1000, "200 points", "G:1", 9};
    m_Kit.leaderboardTitle = "Best";
    m_Kit.leaderboardMaxRange = 77;
    // Holding the answers gives the test a moment in which the board is still loading.
    m_Kit.SetAnswersAtOnce(false);
    kit::FakeGameKitThread thread;

    Ref<GameCenterPlatform> platform = ActiveSocialPlatform::Instance();
    ASSERT_TRUE(platform->GetLocalPlayer()->authenticated);
    EXPECT_EQ(platform->GetLocalPlayer()->playerId->ToUtf8(), "G:1");
    Ref<GenericLeaderboard> board = platform->NewLeaderboard();
    board->id = GcText("board");
    bool heard = false;
    platform->LoadLeaderboard(board,
                              GameCenterPlatform::SuccessCallback::FromLambda([&heard](bool ok) { heard = ok; }));
    // Only the identifier was set on the board, so the query shows a new board's defaults: range
    // 1+10, time 2, players 0 and no identifiers.
    EXPECT_EQ(m_Kit.Requests().back(), "LoadScores board time 2 players 0 range 1+10 ids -");
    EXPECT_TRUE(platform->IsLeaderboardLoading(board));
    m_Kit.RunAll(&thread);
    // RunAll lets the game centre answer, and DeliverAll then passes the queued results to scripts
    // on this thread; the board is checked after both.
    DeliverAll();
    EXPECT_TRUE(heard);
    EXPECT_FALSE(platform->IsLeaderboardLoading(board));
    ASSERT_EQ(board->scores->get_Length(), 1);
    EXPECT_EQ((*board->scores)[0]->formattedValue->ToUtf8(), "300 points");
    EXPECT_EQ((*board->scores)[0]->value, 300);
    EXPECT_EQ(board->localPlayerScore->rank, 9);
    EXPECT_EQ(board->maxRange, 77u);
    EXPECT_EQ(board->title->ToUtf8(), "Best");
    // Disposing the load frees the back end's record; a second call does
    // nothing.
    auto loads = Statics<GameCenterPlatform>().leaderboardLoads;
    // The platform keeps one entry for the board loaded above. The record count is taken just
    // before disposing it, so the two Dispose calls must lower it by exactly one.
    ASSERT_EQ(loads->get_Count(), 1);
    const int32_t records = GcLeaderboardRecordCount();
    loads->get_Item(0)->Dispose();
    loads->get_Item(0)->Dispose();
    EXPECT_EQ(GcLeaderboardRecordCount(), records - 1);
    Statics<ActiveSocialPlatform>() = ActiveSocialPlatform::StaticFields();
}
