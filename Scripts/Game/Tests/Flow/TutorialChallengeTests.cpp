// The timed challenges: introduction, start tap, run on frame time, result
// and level end, for kills and coins, and the ability variant's text.
#include <functional>

#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Combat/StormCloudObject.h"
#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Combat/TornadoObject.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HudButtons.h"
#include "Scripts/Game/Flow/TutorialChallenges.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/Game/Tests/Flow/TutorialFixture.h"

namespace GameTests
{
namespace
{
// The value the replaced platform call returns. SetUp puts it back to 8 before each test, because
// the ability test leaves it at 7.
int32_t s_Platform = 8;
int32_t TutorialPlatform()
{
    return s_Platform;
}

// Fixture for the three challenge kinds. It supplies a drop prefab and builders that hand back a
// challenge which is already active and whose start-up calls are gone from the record, so a test
// sees just what its own events cause.
class TutorialChallengeTest : public TutorialFixture
{
protected:
    void SetUp() override
    {
        TutorialFixture::SetUp();
        // The internal call is registered once per process. The registered function reads
        // s_Platform at call time, so a test can change the platform later without registering
        // again.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            ambrel::AddInternalCall("VeltoEngine.Application::get_platform()", &TutorialPlatform);
        }
        s_Platform = 8;
        // The prefab is a live object of the scene, not an asset. Copies thrown in from it are
        // named "Drop(Clone)", which is how the tests and the clean-up find them without touching
        // the prefab itself.
        GameObject* drop = MakeObject("Drop");
        AddScript<tovanix::Template>(*drop);
        m_Drop = ScriptObject(drop);
    }

    // Builds the challenge on a dormant object, so that the fields and the configure callback are
    // in place before activation runs any start-up code. Settings read at start-up, such as the
    // duration copied into timeLeft or the platform text, must therefore go through configure.
    // Changing them on the returned challenge would be too late.
    template <typename T>
    Ref<T> MakeChallenge(const std::function<void(Ref<T>)>& configure = {})
    {
        GameObject* object = MakeDormant("Challenge");
        Ref<T> challenge = ScriptOf<T>(AddScript<T>(*object));
        // The numbers are key counts: two introduction keys (g0k0, g0k1), one start prompt (g1k0)
        // and two result keys (g2k0, g2k1). The number of taps each test needs follows from them.
        challenge->hintGroups = Groups({2, 1, 2});
        (*challenge->hintGroups)[2]->closingKey = tovanix::Text("got # coins");
        // One second is nominally 60 steps of 1/60 s, but the tests use 61 to pass it, since the
        // 60th step does not yet end the run.
        challenge->duration = 1.0f;
        challenge->dropPrefab = m_Drop;
        if (configure)
            configure(challenge);
        Activate(object);
        RunScriptTestFrame();
        // Start-up calls are dropped here, so later comparisons can list the expected calls in
        // full.
        Calls().clear();
        return challenge;
    }
    // A long challenge of the kind named "ability", "coin" or "kill".
    Ref<tovanix::TutorialChallenge> MakeLongChallenge(const std::string& kind)
    {
        // The generic lambda fits the callback type of each kind. A hundred seconds keeps the
        // time-out away while a test waits for drops to land.
        auto configure = [](auto challenge) { challenge->duration = 100.0f; };
        if (kind == "ability")
            return MakeChallenge<tovanix::TutorialAbilityChallenge>(configure);
        if (kind == "coin")
            return MakeChallenge<tovanix::TutorialCoinChallenge>(configure);
        // Any name other than "ability" or "coin" ends up here, so a misspelt kind quietly tests
        // the kill challenge.
        return MakeChallenge<tovanix::TutorialKillChallenge>(configure);
    }
    // Introduction and start tap: the run begins.
    static void Begin()
    {
        // The tap count fits a kind that shows both introduction keys: two taps lead to the start
        // prompt and the third starts the run. The coin kind needs one tap fewer.
        BattleStarted();
        Tap();
        Tap();
        Tap();
    }
    // Frames of 1/60 s through the challenge's update.
    static void RunFrames(Ref<tovanix::TutorialChallenge> challenge, int32_t count)
    {
        // Update is called directly instead of running a whole script frame, so this loop advances
        // the challenge's time without stepping the drops that are in flight.
        for (int32_t i = 0; i < count; ++i)
            challenge->Update();
    }
    // Each call returns just what was recorded since the previous one, which lets a test check the
    // hints step by step.
    static std::vector<std::string> Hints() { return TakeCalls({"Hint", "Timer"}); }
    using Strings = std::vector<std::string>;

    // The drops thrown in: they live outside the fixture's objects and would
    // go on hopping (and landing) on the game clock in later tests.
    static void DestroyThrownDrops()
    {
        // Find returns one match at a time, so the search is repeated until nothing is left. The
        // loop ends because each destroyed drop is gone before the next search.
        const Ref<System::String> name = tovanix::Text("Drop(Clone)");
        for (Ref<VeltoEngine::GameObject> drop = VeltoEngine::GameObject::Find(name); VeltoEngine::Object::Exists(drop);
             drop = VeltoEngine::GameObject::Find(name))
            DestroyScriptTestObject(NativeOf(drop));
    }

    void TearDown() override
    {
        // Drops go first, then the static reference, then the fixture's own objects.
        DestroyThrownDrops();
        m_Drop = nullptr;
        TutorialFixture::TearDown();
    }

    // Static, so it outlives the test instance and has to be cleared in TearDown.
    static inline Ref<VeltoEngine::GameObject> m_Drop;
};
} // namespace

// Walks the kill kind from start to end. Battle start shows g0k0 and holds the first wave, two
// taps show g0k1 and g1k0, and the third starts the timer and releases the wave. After the
// time-out, one tap shows the number and a second ends the level.
TEST_F(TutorialChallengeTest, KillChallengeRunsItsCourseAndStoresTheScore)
{
    auto challenge = MakeChallenge<tovanix::TutorialKillChallenge>();
    EXPECT_TRUE(level->IsTutorial());
    EXPECT_EQ(challenge->timeLeft, 1.0f);
    BattleStarted();
    EXPECT_EQ(Holds(), "100000");
    Tap();
    Tap();
    EXPECT_EQ(challenge->phase, tovanix::TutorialChallenge::kWaitingForStart);
    EXPECT_EQ(Holds(), "100000");
    Tap();
    EXPECT_EQ(challenge->phase, tovanix::TutorialChallenge::kRun);
    EXPECT_EQ(Holds(), "000000");
    EXPECT_EQ(Hints(), Strings({"Hint 1 g0k0 5", "Hint 1 g0k1 5", "Hint 1 g1k0 5", "Timer 1"}));
    EXPECT_EQ(CountCalls("Coins.ParentDrop"), 0);
    for (int32_t i = 0; i < 5; ++i)
        MonsterKilled();
    // Taps during the run change nothing.
    Tap();
    // 59 steps are about 0.983 s, still inside the one-second run. The two further steps below
    // bring it to about 1.017 s and so past the end.
    RunFrames(challenge, 59);
    EXPECT_EQ(challenge->phase, tovanix::TutorialChallenge::kRun);
    RunFrames(challenge, 2);
    EXPECT_EQ(challenge->phase, tovanix::TutorialChallenge::kResult);
    EXPECT_EQ(level->GetState(), 1);
    EXPECT_EQ(Hints(), Strings({"Hint 1 g2k0 5"}));
    Tap();
    EXPECT_EQ(Hints(), Strings({"HintNumber g2k1 5 5"}));
    Tap();
    // Five kills are stored as 50. The coin kind leaves this field at 0 when it ends.
    EXPECT_EQ(status->stats->waveClearScore, 50);
    EXPECT_EQ(level->GetState(), 4);
}

TEST_F(TutorialChallengeTest, WithoutATimerOfItsOwnTheChallengeCountsOnTheHudsTimer)
{
    // The stage's scene cannot name the HUD's timer: the GUI's is used.
    GameObject* timerObject = MakeObject("Challenge Timer");
    Ref<tovanix::CountdownLabel> timer =
        ScriptOf<tovanix::CountdownLabel>(AddScript<tovanix::CountdownLabel>(*timerObject));
    // Set before the challenge is made, so it is already there for start-up code as well as for
    // the battle start.
    hints->timerScreen = timer;
    MakeChallenge<tovanix::TutorialKillChallenge>([](Ref<tovanix::TutorialKillChallenge> made)
                                                  { made->duration = 30.0f; });
    BattleStarted();
    // The battle start already loads the duration into the timer but leaves it disabled. The start
    // tap is what sets it counting.
    EXPECT_EQ(timer->timeLeft, 30.0f);
    EXPECT_FALSE(timer->get_enabled());
    Tap();
    Tap();
    Tap();
    EXPECT_TRUE(timer->get_enabled());
    // Cleared so that the shared hints object does not keep pointing at this test's timer.
    hints->timerScreen = nullptr;
}

// Checks both sides of each kind's limit. Kills pass at 5 and fail at 4, while coins pass at 6 and
// fail at 5. A passing coin result uses group 2's closing text with # turned into the score, so 6
// gives "got 6 coins".
TEST_F(TutorialChallengeTest, ResultTextDependsOnTheThreshold)
{
    struct
    {
        bool coins;
        int32_t score;
        const char* result;
    } const cases[] = {
        {false, 4, "Hint 1 g2a 5"},
        {false, 5, "Hint 1 g2k0 5"},
        {true, 5, "HintNumber g2a 5 5"},
        {true, 6, "HintNumber got 6 coins 5 6"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.score) + (c.coins ? " coins" : " kills"));
        Ref<tovanix::TutorialChallenge> challenge;
        if (c.coins)
            challenge = MakeChallenge<tovanix::TutorialCoinChallenge>();
        else
            challenge = MakeChallenge<tovanix::TutorialKillChallenge>();
        challenge->score = c.score;
        // Entering the run directly skips the introduction. Score and phase must be set before the
        // frames run, because the result text is chosen at the time-out.
        challenge->phase = tovanix::TutorialChallenge::kRun;
        RunFrames(challenge, 61);
        EXPECT_EQ(TakeCalls({"Hint"}), Strings({c.result}));
        // Removed before the next case, so that two challenges never stand side by side.
        DestroyScriptTestObject(NativeOf(challenge->get_gameObject()));
    }
}

// The coin kind differs from the kill kind in three ways: it holds no wave, it goes from g0k0 to
// the start prompt in one tap, and its first result tap ends the level.
TEST_F(TutorialChallengeTest, CoinChallengeCountsCoinsHalvesLifetimesAndEndsOnTheFirstResultTap)
{
    auto challenge = MakeChallenge<tovanix::TutorialCoinChallenge>();
    BattleStarted();
    EXPECT_EQ(Holds(), "000000");
    Tap();
    EXPECT_EQ(Hints(), Strings({"Hint 1 g0k0 5", "Hint 1 g1k0 5"}));
    EXPECT_EQ(challenge->phase, tovanix::TutorialChallenge::kWaitingForStart);
    Ref<tovanix::Coin> coin = MakeCoin("Coin");
    coin->lifetime = 8.0f;
    coin->blinkTime = 5.0f;
    // The halving happens on each spawn event, even before the run has started. Raising it twice
    // for one coin takes the lifetime from 8 to 4 to 2 and the blink time from 5 to 2.5 to 1.25.
    CoinSpawned(coin);
    EXPECT_EQ(coin->lifetime, 4.0f);
    EXPECT_EQ(coin->blinkTime, 2.5f);
    CoinSpawned(coin);
    EXPECT_EQ(coin->lifetime, 2.0f);
    EXPECT_EQ(coin->blinkTime, 1.25f);
    // These coins count although the challenge is still waiting for its start tap.
    for (int32_t i = 0; i < 6; ++i)
        CoinCollected(coin);
    EXPECT_EQ(challenge->score, 6);
    Tap();
    RunFrames(challenge, 61);
    EXPECT_EQ(challenge->phase, tovanix::TutorialChallenge::kResult);
    Tap();
    EXPECT_EQ(level->GetState(), 4);
    EXPECT_EQ(status->stats->waveClearScore, 0);
}

TEST_F(TutorialChallengeTest, APauseStopsTheRunAndDropsComeOnTheirInterval)
{
    auto challenge = MakeChallenge<tovanix::TutorialKillChallenge>(
        [](Ref<tovanix::TutorialKillChallenge> c)
        {
            c->duration = 10.0f;
            c->dropInterval = 0.5f;
        });
    Begin();
    EXPECT_EQ(CountCalls("Coins.ParentDrop"), 1);
    level->SetState(3);
    // Two seconds of frames would bring four drops at this interval. In level state 3 neither the
    // clock nor the drop interval moves.
    RunFrames(challenge, 120);
    EXPECT_EQ(challenge->timeLeft, 10.0f);
    EXPECT_EQ(CountCalls("Coins.ParentDrop"), 1);
    level->SetState(2);
    // 61 frames pass 1 s: two more drops.
    RunFrames(challenge, 61);
    // 61 steps take about 1.017 s off the 10 s, leaving roughly 8.98. The drops due at 0.5 s and 1
    // s join the one from the start tap, which makes three.
    EXPECT_LT(challenge->timeLeft, 9.0f);
    EXPECT_EQ(CountCalls("Coins.ParentDrop"), 3);
}

TEST_F(TutorialChallengeTest, TheBattleStartHidesThePlayAndFastForwardButtons)
{
    hints->playButton = ScriptOf<tovanix::GUIButtonPlay>(AddScript<tovanix::GUIButtonPlay>(*MakeObject("Play")));
    hints->speedButton = ScriptOf<tovanix::GUIButtonSpeed>(AddScript<tovanix::GUIButtonSpeed>(*MakeObject("Speed")));
    RunScriptTestFrame();
    // Both buttons are enabled explicitly, so finding them disabled later proves that something
    // switched them off after this point.
    hints->playButton->SetDisabled(false);
    hints->speedButton->SetDisabled(false);
    MakeChallenge<tovanix::TutorialCoinChallenge>();
    BattleStarted();
    EXPECT_TRUE(hints->playButton->IsDisabled());
    EXPECT_TRUE(hints->speedButton->IsDisabled());
}

TEST_F(TutorialChallengeTest, TheStartTapLaunchesADropAtDropPosition)
{
    MakeChallenge<tovanix::TutorialCoinChallenge>([](Ref<tovanix::TutorialCoinChallenge> c)
                                                  { c->dropPosition = VeltoEngine::Vector3(3.0f, 0.0f, 2.0f); });
    BattleStarted();
    Tap();
    Tap();
    Ref<VeltoEngine::GameObject> drop = VeltoEngine::GameObject::Find(tovanix::Text("Drop(Clone)"));
    ASSERT_TRUE(VeltoEngine::Object::Exists(drop));
    // No frame has run since the throw, so the drop is still exactly where it was created.
    EXPECT_EQ(drop->get_transform()->get_position().x, 3.0f);
    Ref<tovanix::Template> pickup = drop->GetComponent<tovanix::Template>();
    // The first hop goes sideways from the leftward throw, by the pickup's own
    // distance range.
    const float hop = pickup->hopVector.Length();
    // The small tolerance absorbs rounding in the length of the hop vector.
    EXPECT_GE(hop, pickup->launchDistanceMin - 1e-5f);
    EXPECT_LE(hop, pickup->launchDistanceMax + 1e-5f);
    EXPECT_EQ(CountCalls("Coins.ParentDrop"), 1);
}

TEST_F(TutorialChallengeTest, AnAbilityBeforeTheStartTapShowsTheAlternatePrompt)
{
    MakeChallenge<tovanix::TutorialKillChallenge>();
    BattleStarted();
    // During the introduction an ability use merely has to be harmless. The alternate prompt g1a
    // is checked below, once two taps have led to the start prompt.
    EXPECT_NO_THROW(AbilityUsed(1));
    Tap();
    Tap();
    Calls().clear();
    EXPECT_NO_THROW(AbilityUsed(1));
    EXPECT_EQ(Hints(), Strings({"Hint 1 g1a 5"}));
    EXPECT_EQ(CountCalls("Coins.ParentDrop"), 0);
    Tap();
    AbilityUsed(1);
    // One drop comes from the start tap and one from the ability use during the run.
    EXPECT_EQ(CountCalls("Coins.ParentDrop"), 2);
}

TEST_F(TutorialChallengeTest, AbilityChallengeReleasesAtTheIntroEndAndAdaptsItsTextOffTheDevice)
{
    struct
    {
        int32_t platform;
        const char* key;
    } const cases[] = {{8, "then tap here"}, {1, "then click here"}, {7, "then click here"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.platform);
        // The platform has to be set before the challenge is made, since the key has already been
        // adapted when MakeChallenge returns. With 8 the text stays as it was, while 1 and 7 turn
        // "tap" into "click".
        s_Platform = c.platform;
        auto challenge = MakeChallenge<tovanix::TutorialAbilityChallenge>(
            [](Ref<tovanix::TutorialAbilityChallenge> a)
            {
                a->hintGroups = Groups({5, 1, 1});
                (*(*a->hintGroups)[0]->keys)[4] = tovanix::Text("then tap here");
            });
        EXPECT_EQ(tovanix::Utf8((*(*challenge->hintGroups)[0]->keys)[4]), c.key);
        DestroyScriptTestObject(NativeOf(challenge->get_gameObject()));
    }
    // The platform is still 7 here and group 0 has just two keys, so start-up must also cope with
    // a group that has no fifth key to adapt.
    MakeChallenge<tovanix::TutorialAbilityChallenge>();
    BattleStarted();
    EXPECT_EQ(Holds(), "100000");
    Tap();
    Tap();
    // The wave is released by the tap that ends the introduction, one tap earlier than in the kill
    // kind, which holds it until the start tap.
    EXPECT_EQ(Holds(), "000000");
    Tap();
    EXPECT_EQ(CountCalls("Coins.ParentDrop"), 1);
}

// One kill falls in each phase: introduction, waiting, run and result. A restart resets phase,
// time and wave hold but keeps the score of 4.
TEST_F(TutorialChallengeTest, TheScoreCountsInEveryPhaseAndSurvivesARestart)
{
    auto challenge = MakeChallenge<tovanix::TutorialKillChallenge>();
    BattleStarted();
    MonsterKilled();
    Tap();
    Tap();
    MonsterKilled();
    Tap();
    MonsterKilled();
    RunFrames(challenge, 61);
    MonsterKilled();
    EXPECT_EQ(challenge->score, 4);
    Calls().clear();
    Restarted();
    EXPECT_EQ(challenge->score, 4);
    EXPECT_EQ(challenge->phase, tovanix::TutorialChallenge::kIntroduction);
    EXPECT_EQ(challenge->timeLeft, 1.0f);
    EXPECT_EQ(level->GetState(), 2);
    // The first hint returns with the restart itself, without another battle start.
    EXPECT_EQ(Hints(), Strings({"Hint 1 g0k0 5"}));
    EXPECT_EQ(Holds(), "100000");
}

TEST_F(TutorialChallengeTest, ALandedDropBringsTheNextDuringTheRunOnly)
{
    struct
    {
        const char* kind;
        int32_t afterLanding;
    } const cases[] = {{"ability", 2}, {"coin", 2}, {"kill", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        Ref<tovanix::TutorialChallenge> challenge = MakeLongChallenge(c.kind);
        // The prefab itself is a started pickup: it must not land too.
        m_Drop->GetComponent<tovanix::Template>()->active = false;
        BattleStarted();
        // Pickups move only while the level runs.
        level->SetState(2);
        // Tapping until the phase changes covers the kinds' different introductions: two taps for
        // coins, three for the others.
        while (challenge->phase != tovanix::TutorialChallenge::kRun)
            Tap();
        ASSERT_EQ(CountCalls("Coins.ParentDrop"), 1);
        Ref<tovanix::Template> drop =
            VeltoEngine::GameObject::Find(tovanix::Text("Drop(Clone)"))->GetComponent<tovanix::Template>();
        RunScriptTestFrame();
        // The throw lands after its second of hop.
        int32_t steps = 0;
        // The limit of 200 steps makes a drop that never lands fail the assertion below instead of
        // hanging the test.
        for (; drop->GetState() == tovanix::Template::kThrown && steps < 200; ++steps)
        {
            EXPECT_EQ(CountCalls("Coins.ParentDrop"), 1);
            Frame();
        }
        ASSERT_NE(drop->GetState(), tovanix::Template::kThrown);
        EXPECT_GE(steps, 59);
        EXPECT_EQ(CountCalls("Coins.ParentDrop"), c.afterLanding);
        // Outside the run the next drop's landing brings nothing.
        challenge->phase = tovanix::TutorialChallenge::kResult;
        RunScriptTestFrame();
        // 130 frames are over two seconds, ample for the replacement drop to finish its one-second
        // hop. The count must stay put because the phase is no longer the run.
        Frames(130);
        EXPECT_EQ(CountCalls("Coins.ParentDrop"), c.afterLanding);
        DestroyScriptTestObject(NativeOf(challenge->get_gameObject()));
        DestroyThrownDrops();
        Calls().clear();
    }
}

TEST_F(TutorialChallengeTest, AKindThatThrowsOnLandingKeepsOneDropInTheAir)
{
    // Each drop of the landing kinds brings one more when it lands; a use
    // while the replacement is still in the air brings none (else a field
    // collected at once doubles its drops with every hop). The kill kind
    // throws one in on every use.
    struct
    {
        const char* kind;
        int32_t afterUseInTheAir;
    } const cases[] = {{"ability", 1}, {"coin", 1}, {"kill", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        Ref<tovanix::TutorialChallenge> challenge = MakeLongChallenge(c.kind);
        BattleStarted();
        while (challenge->phase != tovanix::TutorialChallenge::kRun)
            Tap();
        ASSERT_EQ(CountCalls("Coins.ParentDrop"), 1);
        // No frame has passed since the start tap, so the first drop is certainly still in the
        // air.
        AbilityUsed(1);
        EXPECT_EQ(CountCalls("Coins.ParentDrop"), c.afterUseInTheAir);
        // Once the drop in the air is gone (collected before it landed), a
        // use throws in the next.
        challenge->thrownDrop->state = tovanix::Template::kCollected;
        AbilityUsed(1);
        // The landing kinds go from 1 to 2 here, and the kill kind from 2 to 3.
        EXPECT_EQ(CountCalls("Coins.ParentDrop"), c.afterUseInTheAir + 1);
        DestroyScriptTestObject(NativeOf(challenge->get_gameObject()));
        DestroyThrownDrops();
        Calls().clear();
    }
}

// Each kind stops its own set of running abilities at the time-out: kill stops all three, ability
// just the storm cloud, coin none of them.
TEST_F(TutorialChallengeTest, TheTimeOutStopsWhatTheKindStops)
{
    struct
    {
        const char* kind;
        bool showerStopped;
        bool cloudStopped;
        bool tornadoStopped;
    } const cases[] = {
        {"kill", true, true, true},
        {"ability", false, true, false},
        {"coin", false, false, false},
    };
    Ref<tovanix::AbilityManager> abilities = tovanix::AbilityManager::get_Instance();
    // Both objects stay dormant, so no updates of their own can change the states that the test
    // sets and compares.
    GameObject* cloudObject = MakeDormant("Storm cloud");
    Ref<tovanix::StormCloudObject> cloud =
        ScriptOf<tovanix::StormCloudObject>(AddScript<tovanix::StormCloudObject>(*cloudObject));
    GameObject* tornadoObject = MakeDormant("Tornado");
    Ref<tovanix::TornadoObject> tornado =
        ScriptOf<tovanix::TornadoObject>(AddScript<tovanix::TornadoObject>(*tornadoObject));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const std::string kind = c.kind;
        Ref<tovanix::TutorialChallenge> challenge;
        if (kind == "kill")
            challenge = MakeChallenge<tovanix::TutorialKillChallenge>();
        else if (kind == "ability")
            challenge = MakeChallenge<tovanix::TutorialAbilityChallenge>();
        else
            challenge = MakeChallenge<tovanix::TutorialCoinChallenge>();
        // A meteor shower, a storm cloud and a tornado are running.
        abilities->meteorShowerActive = true;
        abilities->StormCloud()->prefab = cloud->get_gameObject();
        abilities->stormCloudInstance = cloud->get_gameObject();
        // States are set again for each case, because an earlier case may have stopped them.
        cloud->state = tovanix::StormCloudObject::kActive;
        abilities->Tornado()->prefab = tornado->get_gameObject();
        abilities->tornadoInstance = tornado->get_gameObject();
        tornado->state = tovanix::TornadoObject::kActive;
        challenge->phase = tovanix::TutorialChallenge::kRun;
        // After 60 steps the effects must still be running. The single step that follows crosses
        // the time-out, which ties the stop to that moment.
        RunFrames(challenge, 60);
        EXPECT_TRUE(abilities->meteorShowerActive);
        EXPECT_EQ(cloud->state, tovanix::StormCloudObject::kActive);
        RunFrames(challenge, 1);
        ASSERT_EQ(challenge->phase, tovanix::TutorialChallenge::kResult);
        EXPECT_EQ(abilities->meteorShowerActive, !c.showerStopped);
        EXPECT_EQ(cloud->state == tovanix::StormCloudObject::kIdle, c.cloudStopped);
        // A stopped tornado goes into shrinking, whereas a stopped cloud is idle at once.
        EXPECT_EQ(tornado->state == tovanix::TornadoObject::kShrinking, c.tornadoStopped);
        DestroyScriptTestObject(NativeOf(challenge->get_gameObject()));
    }
}
} // namespace GameTests
