// Start-up: the bootstrap's settings and game-centre connection, the device
// queries, the first scene's hand-over to the loader, the persistent object,
// the desktop-only helper and the array helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/kit/UserDefaults.h"
#include "Platform/plugins/GameCenter.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Effects/DepthPlacement.h"
#include "Scripts/Game/Flow/AppBootstrap.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/StartupHelpers.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Tests/Flow/StartupFixture.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace GameTests
{
namespace
{
using tovanix::AppBootstrap;
using tovanix::Text;
using Lines = std::vector<std::string>;

// Records the sign-in instead of asking the platform.
class StartupSocialDouble : public tovanix::SocialCenter
{
public:
    // Lands in the shared call list, where StartConnectsTheGameCentreUnlessThePlayerOptedOut
    // compares the exact sequence of calls.
    void Authenticate() override { Calls().push_back("Authenticate"); }
    static void DescribeClass(ambrel::ClassBuilder<StartupSocialDouble>& c) { c.Parent<tovanix::SocialCenter>(); }
};

// Initialised with the other namespace-scope objects, so the double's class is registered through
// the call's side effect; the bool merely gives that call something to initialise.
const bool kStartupTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image) { image.Add<StartupSocialDouble>("GameTests", "StartupSocialDouble"); });

// The game-centre plug-in with the answers a test raises: only sign-in matters here.
struct StartupGameCenter final : plugins::GameCenterBackend
{
    // Static because the back end is handed over in a unique_ptr: the test can still count and
    // answer through the class after giving the object away. The values outlive the object, so a
    // test has to reset them first.
    static inline int32_t signIns = 0;
    static inline bool authenticated = false;
    void SignIn(bool) override { ++signIns; }
    bool IsAuthenticated() override { return authenticated; }
    std::string PlayerId() override { return "player"; }
    std::string PlayerAlias() override { return "Player"; }
    void ReportScore(int64_t, int64_t, const std::string&) override {}
    void ReportAchievement(const std::string&, float) override {}
    void ResetAchievements() override {}
    void RetrieveFriends(bool, bool) override {}
    void LoadPlayerData(const std::string&, bool, bool) override {}
    void RetrieveScores(const std::vector<std::string>&, const std::string&, bool) override {}
    void ShowLeaderboard(int32_t, const std::string&) override {}
    void ShowAchievements() override {}
};

class StartupTest : public StartupFixture
{
protected:
    // The list is cleared after the base set-up, so whatever that records does not count as a call
    // of the test.
    void SetUp() override
    {
        StartupFixture::SetUp();
        Calls().clear();
    }
    void TearDown() override
    {
        Calls().clear();
        StartupFixture::TearDown();
    }
};

TEST_F(StartupTest, AwakeAppliesTheRunSettingsAndKeepsItsObjectWithTwoServices)
{
    // Start is not called here: the settings and services below have to be in place as soon as the
    // component has woken.
    Ref<AppBootstrap> bootstrap = AddNew<AppBootstrap>("Bootstrap");
    EXPECT_EQ(StartupState().frameRate, 60);
    EXPECT_EQ(StartupState().sleepTimeout, -1);
    EXPECT_EQ(StartupState().keptObjects, (Lines{"Bootstrap", "Bootstrap"})); // the persistent service, then itself
    Ref<VeltoEngine::GameObject> object = bootstrap->get_gameObject();
    // Both services sit on the bootstrap's own object, which is why its name appears twice among
    // the kept objects.
    EXPECT_TRUE(VeltoEngine::Object::Exists(object->GetComponent<tovanix::PersistentObject>()));
    EXPECT_TRUE(VeltoEngine::Object::Exists(object->GetComponent<tovanix::DebugFrameCounter>()));
}

TEST_F(StartupTest, StartConnectsTheGameCentreUnlessThePlayerOptedOut)
{
    struct Case
    {
        int32_t optOut;
        Lines calls;
    };
    // The value 2 shows that just 1 means a refusal; a check for non-zero would wrongly skip the
    // connection in the second case.
    for (const Case& c : {Case{0, {"Authenticate"}}, Case{2, {"Authenticate"}}, Case{1, {}}})
    {
        SCOPED_TRACE(c.optOut);
        Calls().clear();
        // Added before the bootstrap, so the double is there when Start looks for a social centre
        // to sign in with.
        AddNew<StartupSocialDouble>("Social");
        VeltoEngine::PlayerPrefs::SetInt(Text(tovanix::keys::kSignInDeclined), c.optOut);
        AddNew<AppBootstrap>("Bootstrap")->Start();
        EXPECT_EQ(Calls(), c.calls);
        // The next case needs its own double and bootstrap, so this one's objects go now. Emptying
        // the list afterwards leaves no pointer to a destroyed object in it.
        for (GameObject* object : m_Objects)
            DestroyScriptTestObject(object);
        m_Objects.clear();
    }
}

TEST_F(StartupTest, ACancelledSignInKeepsTheNextStartUpFromSigningIn)
{
    plugins::GameCenter::SetBackend(std::make_unique<StartupGameCenter>());
    // A destructor takes the back end out again however the test is left, so later tests do not
    // meet this double.
    struct RestoreBackend
    {
        ~RestoreBackend() { plugins::GameCenter::SetBackend(nullptr); }
    } restoreBackend;
    // The counters are static and keep their values between tests; the counts 1, 2 and 3 below
    // hold only from zero.
    StartupGameCenter::signIns = 0;
    StartupGameCenter::authenticated = false;
    StartupState().reachability = 1;
    // One run of the game: the device back end and the bootstrap wake, the
    // bootstrap starts; then the process ends with the preferences written.
    Ref<tovanix::SocialCenter> centre;
    auto startGame = [&]
    {
        // The reference is kept so the test can later ask this run's centre whether it is signing
        // in and sign in through it.
        centre = AddNew<tovanix::PluginSocialCenter>("Social");
        AddNew<AppBootstrap>("Bootstrap")->Start();
    };
    auto endGame = [&]
    {
        // Released before its object is destroyed, so no reference from the ended run is left
        // over.
        centre = nullptr;
        for (GameObject* object : m_Objects)
            DestroyScriptTestObject(object);
        m_Objects.clear();
        // The preferences are written first, then the store is closed and opened again on the same
        // path. The next run therefore reads the refusal back from storage; with the write after
        // the close, that would not be tested.
        PlayerPrefs::Sync();
        kit::UserDefaults::Standard().Close();
        PlayerPrefs::Open(m_PrefsPath);
    };

    startGame();
    EXPECT_EQ(StartupGameCenter::signIns, 1);
    // The double's SignIn just counts, so the platform's answer has to be delivered by hand
    // through the sink.
    plugins::GameCenter::Sink()->AuthenticationFailed("The player cancelled the sign-in.");
    EXPECT_TRUE(tovanix::SocialCenter::IsSignInDeclined());
    endGame();

    startGame();
    // Still 1 after the second start: the stored refusal kept Start from asking, and the centre is
    // not waiting for an answer either.
    EXPECT_EQ(StartupGameCenter::signIns, 1);
    EXPECT_FALSE(centre->IsSigningIn());
    // Signing in from the menu forgets the refusal, and the run after that signs in at start.
    centre->Authenticate();
    EXPECT_EQ(StartupGameCenter::signIns, 2);
    // Set before the event is delivered, so a listener that asks the back end during the event
    // gets an answer that agrees with it.
    StartupGameCenter::authenticated = true;
    plugins::GameCenter::Sink()->Authenticated();
    EXPECT_FALSE(tovanix::SocialCenter::IsSignInDeclined());
    endGame();

    // The static flag would otherwise carry the sign-in over into the third run, which has to
    // begin signed out for its start to raise the count from 2 to 3.
    StartupGameCenter::authenticated = false;
    startGame();
    EXPECT_EQ(StartupGameCenter::signIns, 3);
    endGame();
}

TEST_F(StartupTest, OsVersionIsTheThirdWordWithDottedPiecesWeighted)
{
    struct Case
    {
        const char* system;
        float version;
        bool expected;
        size_t errors;
    };
    // The pieces of the third word weigh 1, 0.1 and 0.01, and an equal version passes: "9.3.5"
    // gives 9.35, which satisfies 9.35 but not 9.36. The three malformed texts are asked for just
    // 1.0, so their false comes from the failed parse and not from a high demand. 99999999999 is
    // made of digits but exceeds the 32-bit integer range.
    const Case cases[] = {
        {"iPhone OS", 1.0f, false, 0}, // two words: no version, no error
        {"iPhone OS 10.2", 10.2f, true, 0},
        {"iPhone OS 10.2", 10.3f, false, 0},
        {"iPhone OS 9.3.5", 9.35f, true, 0}, // 9 + 0.3 + 0.05
        {"iPhone OS 9.3.5", 9.36f, false, 0},
        {"iPhone OS 10", 10.0f, true, 0},
        {"iPhone OS 10.2b", 1.0f, false, 1}, // a piece that is no integer
        {"iPhone OS 10..2", 1.0f, false, 1}, // an empty piece
        {"iPhone OS 99999999999", 1.0f, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.system);
        StartupState().operatingSystem = c.system;
        // Declared inside the loop, so the error count starts afresh for each text.
        ScopedLogCapture log;
        EXPECT_EQ(AppBootstrap::IsOsVersionAtLeast(c.version), c.expected);
        EXPECT_EQ(log.Errors().size(), c.errors);
    }
    // A missing text is an error too, never an exception.
    StartupState().hasOperatingSystem = false;
    ScopedLogCapture log;
    EXPECT_FALSE(AppBootstrap::IsOsVersionAtLeast(1.0f));
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(StartupTest, OnlineFollowsTheReachability)
{
    // The state changes between the two calls, so the answer has to be read anew each time; one
    // remembered from the first call would fail the second check.
    StartupState().reachability = 0;
    EXPECT_FALSE(AppBootstrap::IsOnline());
    StartupState().reachability = 2;
    EXPECT_TRUE(AppBootstrap::IsOnline());
}

TEST_F(StartupTest, SceneBootstrapHandsOverToTheLoaderInItsFirstStep)
{
    // Start only queues a routine; it is taken from the started ones and stepped by hand, so the
    // test decides when it runs.
    AddNew<tovanix::SceneBootstrap>("First")->Start();
    auto started = TakeStartedRoutines();
    ASSERT_EQ(started->Count(), 1);
    // False from the first MoveNext means the routine finished without yielding once. The pending
    // scene and the loader request checked below were therefore both made in this single step.
    EXPECT_FALSE(RoutineAt(started, 0)->MoveNext());
    EXPECT_EQ(PendingScene(), "MainMenu");
    EXPECT_EQ(StartupState().scenes, (Lines{"Loader single"}));
    // The start scene is reached without a fetch on this path; the next test passes false to
    // LoadStartScene to get one.
    EXPECT_TRUE(StartupState().requests.empty());
}

TEST_F(StartupTest, SceneBootstrapFetchesOnceAndLoadsNothingWhenTheFetchFails)
{
    Ref<tovanix::SceneBootstrap> owner = AddNew<tovanix::SceneBootstrap>("First");
    // The routine is made by a static method, so the owner is passed in to carry the flag that
    // remembers a fetch.
    Ref<System::Collections::IEnumerator> routine = tovanix::SceneBootstrap::LoadStartScene(false, owner);
    // Nothing is served for the address yet, so this first fetch fails.
    RunToEnd(routine);
    ASSERT_EQ(StartupState().requests.size(), 1u);
    EXPECT_EQ(StartupState().requests[0], std::string("CACHED ") + tovanix::SceneBootstrap::kAddressPrefix + " 0");
    EXPECT_TRUE(StartupState().scenes.empty());
    // The flag stays set although the fetch failed, so the same owner does not try again.
    EXPECT_TRUE(owner->downloadStarted);

    // The owner already fetched: a second run stops before any request.
    RunToEnd(tovanix::SceneBootstrap::LoadStartScene(false, owner));
    EXPECT_EQ(StartupState().requests.size(), 1u);

    // A successful fetch goes on to the loader.
    StartupState().served[tovanix::SceneBootstrap::kAddressPrefix] = "content";
    // A new owner is needed here, because the flag on "First" would end the routine before it made
    // a request.
    RunToEnd(tovanix::SceneBootstrap::LoadStartScene(false, AddNew<tovanix::SceneBootstrap>("Second")));
    EXPECT_EQ(StartupState().scenes, (Lines{"Loader single"}));
}

TEST_F(StartupTest, TheFirstPersistentObjectSurvivesAndTheSecondStaysOrdinary)
{
    using tovanix::PersistentObject;
    Ref<PersistentObject> first = AddNew<PersistentObject>("First");
    Ref<PersistentObject> second = AddNew<PersistentObject>("Second");
    EXPECT_EQ(PersistentObject::get_Instance().Get(), first.Get());
    // Waking second does not even mark the object as kept, so "Second" is absent from the list.
    EXPECT_EQ(StartupState().keptObjects, (Lines{"First"}));
    EXPECT_TRUE(StartupState().destroyed.empty()); // the second is not destroyed either

    // Created once per run: a destroyed instance is not made again on demand,
    // but the next one to wake takes its place.
    PersistentObject::EnsureCreated();
    EXPECT_EQ(StartupState().keptObjects, (Lines{"First"}));
    // Objects are listed in the order they were added, so index 0 is "First". Its entry is erased
    // so that nothing destroys it a second time.
    DestroyScriptTestObject(m_Objects[0]);
    m_Objects.erase(m_Objects.begin());
    // The instance is gone now, yet no "PersistentObject" entry appears: having been created once
    // is remembered apart from the instance itself.
    PersistentObject::EnsureCreated();
    EXPECT_EQ(StartupState().keptObjects, (Lines{"First"}));
    Ref<PersistentObject> third = AddNew<PersistentObject>("Third");
    EXPECT_EQ(PersistentObject::get_Instance().Get(), third.Get());
    EXPECT_EQ(StartupState().keptObjects, (Lines{"First", "Third"}));
    (void)second;
}

TEST_F(StartupTest, EnsureCreatedMakesThePersistentObjectOnce)
{
    using tovanix::PersistentObject;
    // The first call makes the object and the second finds it. Had the second made another, the
    // kept list below would hold more than two entries.
    PersistentObject::EnsureCreated();
    PersistentObject::EnsureCreated();
    ASSERT_TRUE(VeltoEngine::Object::Exists(PersistentObject::get_Instance()));
    Ref<VeltoEngine::GameObject> holder = PersistentObject::get_Instance()->get_gameObject();
    // EnsureCreated made this object without AddNew, so it is added to the list by hand for the
    // clean-up.
    m_Objects.push_back(NativeOf(holder));
    EXPECT_EQ(tovanix::Utf8(holder->get_name()), PersistentObject::kObjectName);
    EXPECT_EQ(StartupState().keptObjects, (Lines{"PersistentObject", "PersistentObject"})); // awake, then the call
}

TEST_F(StartupTest, DesktopWindowHelperRemovesItselfOffTheDesktop)
{
    // The platform has to be set before the component is added, as it decides on waking: with 8 it
    // destroys its object, with 1 it stays.
    StartupState().platform = 8;
    AddNew<tovanix::DesktopWindowHelper>("DeviceHelper");
    StartupState().platform = 1;
    AddNew<tovanix::DesktopWindowHelper>("DesktopHelper");
    EXPECT_EQ(StartupState().destroyed, (Lines{"DeviceHelper"}));
    // Both objects are marked as kept, so that step does not depend on the platform, even for the
    // helper that removes itself.
    EXPECT_EQ(StartupState().keptObjects, (Lines{"DeviceHelper", "DesktopHelper"}));
}

TEST_F(StartupTest, ArrayToolsReturnNewArraysAndTheSameOneWhenNothingIsRemoved)
{
    using tovanix::ArrayTools;
    auto texts = [](Ref<Array<System::String>> array)
    {
        Lines lines;
        for (const Ref<System::String>& item : *array)
            lines.push_back(tovanix::Utf8(item));
        return lines;
    };
    Ref<Array<System::String>> ab = Array<System::String>::New(2);
    (*ab)[0] = Text("a");
    (*ab)[1] = Text("b");

    // Inserting at 0 moves both old elements up by one in a new array; the source is compared next
    // to show it was left alone.
    Ref<Array<System::String>> inserted = ArrayTools::InsertAt<System::String>(ab, 0, Text("x"));
    EXPECT_EQ(texts(inserted), (Lines{"x", "a", "b"}));
    EXPECT_EQ(texts(ab), (Lines{"a", "b"}));
    EXPECT_EQ(texts(ArrayTools::Append<System::String>(ab, Text("x"))), (Lines{"a", "b", "x"}));
    // Equal by value, not by reference.
    EXPECT_EQ(texts(ArrayTools::Remove<System::String>(inserted, Text("a"))), (Lines{"x", "b"}));
    // With nothing to remove the argument itself comes back, so a caller must not take the result
    // for a private copy: writing to it would change the source too.
    EXPECT_EQ(ArrayTools::Remove<System::String>(ab, Text("z")).Get(), ab.Get());
    EXPECT_EQ(texts(ArrayTools::RemoveAt<System::String>(inserted, 2)), (Lines{"x", "a"}));
    // The array has two elements, so index 3 lies beyond even the end position 2 and raises
    // instead of growing the array.
    EXPECT_EQ(RaisedClassName([&] { ArrayTools::InsertAt<System::String>(ab, 3, Text("x")); }),
              "IndexOutOfRangeException");

    Ref<Array<int32_t>> numbers = Array<int32_t>::New(2);
    (*numbers)[0] = 4;
    (*numbers)[1] = 5;
    // The 4 is a value, not an index: it removes the first element and leaves 5, whereas index 4
    // would lie outside this array of two.
    Ref<Array<int32_t>> fewer = ArrayTools::Remove<int32_t>(numbers, 4);
    ASSERT_EQ(fewer->Count(), 1);
    EXPECT_EQ((*fewer)[0], 5);
}
} // namespace
} // namespace GameTests
