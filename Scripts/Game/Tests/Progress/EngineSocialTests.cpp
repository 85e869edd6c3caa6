// The game-centre back end over the engine social platform's local player,
// with the engine's game centre over a scripted GameKit (or none).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/kit/GameKit.h"
#include "Platform/kit/test/FakeGameKit.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/social/GameCenter.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Progress/SocialPlatform.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"
#include "Scripts/VeltoEngine/SocialPlatforms.h"

using tovanix::SocialCenter;
using tovanix::Text;
using tovanix::Utf8;
using VeltoEngine::SocialPlatforms::ActiveSocialPlatform;
using VeltoEngine::SocialPlatforms::SocialApi;
using VeltoEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

// The local player's default picture is a new texture.
const TestClassRegistration s_SocialTextureClasses(
    []
    {
        ::Texture::RegisterClass();
        ::Texture2D::RegisterClass();
    });

// Runs the engine-backed centre on top of the cloud fixture, with the fake kit at the far end.
// Sign-in events are written to Calls() as text, so a test can check their number, order and
// message in one comparison.
class EngineSocialTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        ResetSocial();
        // Answers are held until Answer() runs, which lets a test look at the state between asking
        // and being answered.
        m_Kit.SetAnswersAtOnce(false);
        m_Kit.playerID = "player-1";
        m_Kit.alias = "Player One";
        kit::SetSharedGameKit(&m_Kit);
        GameObject* holder = NewScriptTestObject("Centre");
        m_Objects.push_back(holder);
        AddScript<tovanix::EngineSocialCenter>(*holder);
        SocialCenter::Events().SignedIn.Add(System::Action<>::FromLambda([] { Calls().push_back("signed in"); }));
        // The quotes make an empty message visible: it is recorded as failed ''.
        SocialCenter::Events().SignInFailed.Add(System::Action<Ref<System::String>>::FromLambda(
            [](Ref<System::String> text) { Calls().push_back("failed '" + Utf8(text) + "'"); }));
    }
    // The listeners live in static events, and one test adds a lambda that holds this and a
    // reference to a local, so they must be cleared before the fixture dies. ResetSocial likewise
    // drops the shared pointer to m_Kit, which is a member of this fixture.
    void TearDown() override
    {
        SocialCenter::Events().SignedIn.Clear();
        SocialCenter::Events().SignInFailed.Clear();
        ResetSocial();
        CloudFixture::TearDown();
    }
    // Called at both ends of a test. The platform's static fields are put back to their defaults,
    // so a user signed in by one test is not still signed in for the next.
    static void ResetSocial()
    {
        kit::SetSharedGameKit(nullptr);
        ResetGameCenterForTests();
        Statics<GameCenterPlatform>() = GameCenterPlatform::StaticFields();
        Statics<ActiveSocialPlatform>() = ActiveSocialPlatform::StaticFields();
    }
    Ref<SocialCenter> Centre() { return SocialCenter::get_Instance(); }
    // The game centre's held answers, then the frames that deliver them.
    void Answer()
    {
        // Two stages: the kit first runs its held answers against the fake thread, then the queue
        // hands results over one call at a time. The eight rounds leave room for an answer that
        // queues more than one result.
        m_Kit.RunAll(&m_Thread);
        for (int frame = 0; frame < 8; ++frame)
            GameCenterResultQueue::DeliverOne();
    }
    int SignInCalls()
    {
        int count = 0;
        for (const std::string& request : m_Kit.Requests())
            count += request == "Authenticate" ? 1 : 0;
        return count;
    }

    kit::FakeGameKit m_Kit;
    kit::FakeGameKitThread m_Thread;
};

TEST_F(EngineSocialTest, SignInsAskedWhileSigningInShareOnePlatformCall)
{
    // Both asks must reach the same local user object, or they would have no common sign-in to
    // share.
    ASSERT_EQ(SocialApi::GetLocalUser().Get(), SocialApi::GetLocalUser().Get());
    EXPECT_FALSE(Centre()->IsAuthenticated());
    Centre()->Authenticate();
    Centre()->Authenticate();
    EXPECT_EQ(SignInCalls(), 1);
    EXPECT_TRUE(Calls().empty());

    Answer();
    // One platform answer raises the event once for each ask that was waiting, hence two lines
    // from a single call.
    EXPECT_EQ(Calls(), (Lines{"signed in", "signed in"}));
    EXPECT_TRUE(Centre()->IsAuthenticated());
    EXPECT_EQ(Utf8(Centre()->LocalPlayerId()), "player-1");
    EXPECT_EQ(Utf8(Centre()->LocalPlayerName()), "Player One");
    EXPECT_TRUE(Centre()->IsLocalPlayer(Text("player-1")));

    // Signed in: answered at once, no platform call.
    Centre()->Authenticate();
    EXPECT_EQ(SignInCalls(), 1);
    // The third event is there without another Answer(), so it was raised inside Authenticate
    // itself.
    EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(EngineSocialTest, AFailedSignInReportsTheEmptyTextAndALaterOneAsksAgain)
{
    m_Kit.signInError = kit::GameKitError{std::string("The player cancelled the sign-in.")};
    Centre()->Authenticate();
    Answer();
    // The kit's own error text does not reach the listener; the event carries an empty text
    // instead.
    EXPECT_EQ(Calls(), (Lines{"failed ''"}));
    // This back end keeps no declined flag of its own.
    EXPECT_FALSE(SocialCenter::IsSignInDeclined());
    // The answer is taken once: a later frame reaches no completion.
    Answer();
    EXPECT_EQ(Calls().size(), 1u);

    m_Kit.signInError.reset();
    Centre()->Authenticate();
    EXPECT_EQ(SignInCalls(), 2);
    Answer();
    EXPECT_EQ(Calls(), (Lines{"failed ''", "signed in"}));
    // Scores stay with the base answers.
    const size_t requests = m_Kit.Requests().size();
    Centre()->ReportScore(10, Text("board"));
    // An unchanged request count shows that the score never reached the kit.
    EXPECT_EQ(m_Kit.Requests().size(), requests);
}

TEST_F(EngineSocialTest, AListenerThatAsksAgainStartsANewPlatformCall)
{
    m_Kit.signInError = kit::GameKitError{std::string("offline")};
    bool askedAgain = false;
    // Added after the fixture's listener. The flag limits it to one repeat; without it each
    // failure would start another sign-in.
    SocialCenter::Events().SignInFailed.Add(System::Action<Ref<System::String>>::FromLambda(
        [this, &askedAgain](Ref<System::String>)
        {
            if (askedAgain)
                return;
            askedAgain = true;
            Centre()->Authenticate();
        }));
    Centre()->Authenticate();
    Answer();
    // The second ask is made while results are being delivered, after RunAll has finished, so its
    // kit answer is still held. That is why there are two platform calls but one failure so far.
    EXPECT_EQ(Calls(), (Lines{"failed ''"}));
    EXPECT_EQ(SignInCalls(), 2);
    Answer(); // ends the second call
    EXPECT_EQ(Calls(), (Lines{"failed ''", "failed ''"}));
    // The count of waiting sign-ins must return to zero even when an ask arrives from inside a
    // completion; a leftover would make a later ask wait for a call that is not running.
    EXPECT_EQ(Cast<tovanix::EngineSocialCenter>(Centre())->signInsWaiting, 0);
}

TEST_F(EngineSocialTest, WithoutAGameCentreASignInFailsWithTheEmptyTextInsideTheCall)
{
    kit::SetSharedGameKit(nullptr);
    Centre()->Authenticate();
    // No Answer() is needed here: with no kit the failure is raised before Authenticate returns.
    EXPECT_EQ(Calls(), (Lines{"failed ''"}));
    EXPECT_FALSE(Centre()->IsAuthenticated());
    EXPECT_EQ(Cast<tovanix::EngineSocialCenter>(Centre())->signInsWaiting, 0);
}
} // namespace
} // namespace GameTests
