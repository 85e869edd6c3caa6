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

void RegisterSocialStandIns()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    constexpr const char* kPrefix = "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_Authenticated").c_str(), &SocialAuthenticated);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_UserName").c_str(), &SocialUserName);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_UserID").c_str(), &SocialUserId);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_Underage").c_str(), &SocialUnderage);
    ambrel::AddInternalCall((std::string(kPrefix) + "Internal_UserImage").c_str(), &SocialUserImage);
}

Ref<System::String> Text(const char* text)
{
    return System::String::New(text);
}

std::string Utf8(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : "(null)";
}

class SocialPlatformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        RegisterSocialStandIns();
        s_SocialAuthenticated = false;
        SocialCalls().clear();
        GameCenterPlatform::StaticConstructor();
        Statics<GameCenterPlatform>().localPlayer = nullptr;
    }
    void TearDown() override { Statics<GameCenterPlatform>() = GameCenterPlatform::StaticFields{}; }
};

TEST_F(SocialPlatformTest, ScoresAndAchievementsAreConvertedInOrder)
{
    Ref<Array<GcScoreData>> scores = Array<GcScoreData>::New(2);
    (*scores)[0] = GcScoreData{Text("board"), 5u, 1, 0, Text("4.29 G"), Text("G:1"), 1};
    (*scores)[1] = GcScoreData{Text("board"), 0xFFFFFFFFu, -1, 86400, Text("-1"), Text("G:2"), 2};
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
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"G:1 4294967301 rank 1 at 0", "G:2 -1 rank 2 at 864000000000"}));

    SocialCalls().clear();
    Ref<Array<GcAchievementData>> states = Array<GcAchievementData>::New(1);
    (*states)[0] = GcAchievementData{Text("first-win"), 50.0, 0, 3, 0};
    auto record = GameCenterPlatform::StatesCallback::FromLambda(
        [](Ref<Array<AchievementState>> received)
        {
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
    s_SocialAuthenticated = true;
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    Ref<PlayerAccount> player = Statics<GameCenterPlatform>().localPlayer;
    ASSERT_NE(player.GetObject(), nullptr);

    GameCenterPlatform::ClearFriends(2);
    Ref<Array<PlayerProfile>> buffer = Statics<GameCenterPlatform>().friendsBuffer;
    GameCenterPlatform::SetFriends(GcUserProfileData{Text("Bo"), Text("G:7"), 1, nullptr}, 0);
    GameCenterPlatform::SetFriends(GcUserProfileData{Text("Cy"), Text("G:8"), 2, nullptr}, 1);
    {
        ScopedLogCapture log;
        GameCenterPlatform::SetFriends(GcUserProfileData{Text("Di"), Text("G:9"), 1, nullptr}, 2);
        GameCenterPlatform::SetFriendImage(nullptr, 5);
        EXPECT_EQ(log.Messages().size(), 3u);
    }
    GameCenterPlatform::TriggerFriendsCallbackWrapper(
        GameCenterPlatform::SuccessCallback::FromLambda([](bool ok) { SocialCalls().push_back(ok ? "ok" : "failed"); }),
        1);
    ASSERT_EQ(player->friends.GetObject(), buffer.GetObject());
    EXPECT_EQ(Utf8((*buffer)[0]->displayName), "Bo");
    EXPECT_TRUE((*buffer)[0]->isFriend);
    EXPECT_FALSE((*buffer)[1]->isFriend); // only a flag of 1 makes a friend
    // The next answer of the same count overwrites the array the player holds.
    GameCenterPlatform::ClearFriends(2);
    EXPECT_EQ(Statics<GameCenterPlatform>().friendsBuffer.GetObject(), buffer.GetObject());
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
    Statics<GameCenterPlatform>().authenticateCallback = record;
    GameCenterPlatform::AuthenticateCallbackWrapper(2, Text("cancelled"));
    // The local player is filled from the back end either way, and the
    // pending request is gone after its answer.
    Ref<PlayerAccount> player = Statics<GameCenterPlatform>().localPlayer;
    ASSERT_NE(player.GetObject(), nullptr);
    EXPECT_EQ(Utf8(player->playerId), "G:42");
    EXPECT_TRUE(player->authenticated);
    EXPECT_EQ(Statics<GameCenterPlatform>().authenticateCallback.GetObject(), nullptr);
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"failed cancelled"}));
}

TEST_F(SocialPlatformTest, DescriptionsGoToTheCallbackAsTheCacheItself)
{
    GameCenterPlatform::ClearAchievementDescriptions(1);
    GameCenterPlatform::SetAchievementDescription(
        GcAchievementDescriptionData{Text("a1"), Text("First"), nullptr, Text("done"), Text("todo"), 1, 10}, 0);
    EXPECT_THROW(GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData{}, 1),
                 ambrel::ManagedExceptionThrow);
    Ref<Array<AchievementInfo>> cache = Statics<GameCenterPlatform>().descriptionCache;
    GameCenterPlatform::TriggerAchievementDescriptionCallback(GameCenterPlatform::DescriptionsCallback::FromLambda(
        [cache](Ref<Array<AchievementInfo>> received)
        {
            SocialCalls().push_back(received.GetObject() == cache.GetObject() ? "the cache" : "a copy");
            SocialCalls().push_back(Utf8((*received)[0]->title) + " " + std::to_string((*received)[0]->points) +
                                    ((*received)[0]->hidden ? " hidden" : ""));
        }));
    EXPECT_EQ(SocialCalls(), (std::vector<std::string>{"the cache", "First 10 hidden"}));
}
} // namespace
