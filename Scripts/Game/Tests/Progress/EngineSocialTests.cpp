// The engine social platform's local user over a scripted game-centre
// plug-in, and the game-centre back end built on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/plugins/GameCenter.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Progress/SocialPlatform.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/CloudFixture.h"

using tovanix::ActiveSocialPlatform;
using tovanix::SocialCenter;
using tovanix::Text;
using tovanix::Utf8;

namespace GameTests
{
namespace
{
using Lines = std::vector<std::string>;

class EngineSocialTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        m_Centre = &ScriptedGameCenter::Install();
        GameObject* holder = NewScriptTestObject("Centre");
        m_Objects.push_back(holder);
        AddScript<tovanix::EngineSocialCenter>(*holder);
        SocialCenter::Events().SignedIn.Add(System::Action<>::FromLambda([] { Calls().push_back("signed in"); }));
        SocialCenter::Events().SignInFailed.Add(System::Action<Ref<System::String>>::FromLambda(
            [](Ref<System::String> text) { Calls().push_back("failed '" + Utf8(text) + "'"); }));
    }
    void TearDown() override
    {
        SocialCenter::Events().SignedIn.Clear();
        SocialCenter::Events().SignInFailed.Clear();
        CloudFixture::TearDown();
    }
    Ref<SocialCenter> Centre() { return SocialCenter::get_Instance(); }
    plugins::GameCenterSink& Sink() { return *plugins::GameCenter::Sink(); }

    ScriptedGameCenter* m_Centre = nullptr;
};

TEST_F(EngineSocialTest, SignInsAskedWhileSigningInShareOnePlatformCall)
{
    ASSERT_EQ(ActiveSocialPlatform::LocalUser().Get(), ActiveSocialPlatform::LocalUser().Get());
    EXPECT_FALSE(Centre()->IsAuthenticated());
    Centre()->Authenticate();
    Centre()->Authenticate();
    EXPECT_EQ(m_Centre->calls, (Lines{"SignIn"}));
    EXPECT_TRUE(Calls().empty());

    m_Centre->authenticated = true;
    Sink().Authenticated();
    EXPECT_EQ(Calls(), (Lines{"signed in", "signed in"}));
    EXPECT_TRUE(Centre()->IsAuthenticated());
    EXPECT_EQ(Utf8(Centre()->LocalPlayerId()), "player-1");
    EXPECT_EQ(Utf8(Centre()->LocalPlayerName()), "Player One");
    EXPECT_TRUE(Centre()->IsLocalPlayer(Text("player-1")));

    // Signed in: answered at once, no platform call.
    Centre()->Authenticate();
    EXPECT_EQ(m_Centre->calls, (Lines{"SignIn"}));
    EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(EngineSocialTest, AFailedSignInReportsTheEmptyTextAndALaterOneAsksAgain)
{
    Centre()->Authenticate();
    Sink().AuthenticationFailed("The player cancelled the sign-in.");
    EXPECT_EQ(Calls(), (Lines{"failed ''"}));
    // This back end keeps no declined flag of its own.
    EXPECT_FALSE(SocialCenter::IsSignInDeclined());
    // The answer is taken once: a second answer reaches no completion.
    Sink().AuthenticationFailed("again");
    EXPECT_EQ(Calls().size(), 1u);

    Centre()->Authenticate();
    EXPECT_EQ(m_Centre->calls, (Lines{"SignIn", "SignIn"}));
    m_Centre->authenticated = true;
    Sink().Authenticated();
    EXPECT_EQ(Calls(), (Lines{"failed ''", "signed in"}));
    // Scores stay with the base answers.
    Centre()->ReportScore(10, Text("board"));
    EXPECT_EQ(m_Centre->calls, (Lines{"SignIn", "SignIn"}));
}

TEST_F(EngineSocialTest, ACompletionThatAsksAgainStartsANewPlatformCall)
{
    Ref<tovanix::SocialLocalUser> user = ActiveSocialPlatform::LocalUser();
    user->Authenticate(System::Action<bool>::FromLambda(
        [](bool success)
        {
            Calls().push_back(success ? "true" : "false");
            ActiveSocialPlatform::LocalUser()->Authenticate(nullptr);
        }));
    Sink().AuthenticationFailed("offline");
    EXPECT_EQ(Calls(), (Lines{"false"}));
    EXPECT_EQ(m_Centre->calls, (Lines{"SignIn", "SignIn"}));
    Sink().AuthenticationFailed("offline"); // ends the second call
    EXPECT_EQ(user->waiting.GetObject(), nullptr);
}
} // namespace
} // namespace GameTests
