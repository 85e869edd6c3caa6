#pragma once
// The answer side of the social platform: the four flat records the engine's
// game-centre back end fills (GcUserProfileData, GcAchievementDescriptionData,
// GcAchievementData, GcScoreData), the script classes they become (players,
// achievement states and descriptions, scores), and the static callbacks of
// GameCenterPlatform that the back end invokes by name, one queued answer per
// frame on the main thread. Each callback converts its records, keeps them in
// the platform's static caches where the protocol says so, and hands them to
// the script's callback (the delegate the request passed along, cast back to
// its type; a null callback drops the answer).
//
// The requests themselves (authentication aside) and the leaderboard loads
// belong to the social scripting interface and its natives, which are not
// built: reading the back end (PopulateLocalUser, Internal_*) raises
// MissingMethodException naming the internal call until they are. Main thread
// only; the statics are plain fields.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CommonClasses.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace VeltoEngine::SocialPlatforms
{
class PlayerProfile : public System::Object
{
public:
    // A placeholder player: the default player id, not a friend, presence 3
    // and a new 32 × 32 picture.
    void Ctor();
    void Ctor(Ref<System::String> name, Ref<System::String> id, bool friendFlag, int32_t state, Ref<Texture2D> picture);

    Ref<System::String> displayName;
    Ref<System::String> playerId;
    bool isFriend = false;
    int32_t presence = 0;
    Ref<Texture2D> image;

    // The id a player that was never filled in carries; no real id takes it.
    static constexpr const char* kDefaultPlayerId = "0";

    static void DescribeClass(ambrel::ClassBuilder<PlayerProfile>& c);
};

// The local player.
class PlayerAccount : public PlayerProfile
{
public:
    void Ctor();

    Ref<Array<PlayerProfile>> friends;
    bool authenticated = false;
    bool underage = false;

    static void DescribeClass(ambrel::ClassBuilder<PlayerAccount>& c);
};

class AchievementState : public System::Object
{
public:
    void Ctor(Ref<System::String> achievementId, double percent, bool isCompleted, bool isHidden,
              System::DateTime reported);

    bool completed = false;
    bool hidden = false;
    System::DateTime lastReportedDate;
    Ref<System::String> id;
    double percentCompleted = 0.0;

    static void DescribeClass(ambrel::ClassBuilder<AchievementState>& c);
};

class AchievementInfo : public System::Object
{
public:
    void Ctor(Ref<System::String> achievementId, Ref<System::String> achievementTitle, Ref<Texture2D> picture,
              Ref<System::String> achieved, Ref<System::String> unachieved, bool isHidden, int32_t worth);

    Ref<System::String> title;
    Ref<Texture2D> image;
    Ref<System::String> achievedText;
    Ref<System::String> unachievedText;
    bool hidden = false;
    int32_t points = 0;
    Ref<System::String> id;

    static void DescribeClass(ambrel::ClassBuilder<AchievementInfo>& c);
};

class ScoreEntry : public System::Object
{
public:
    void Ctor(Ref<System::String> board, int64_t amount, Ref<System::String> player, System::DateTime when,
              Ref<System::String> formatted, int32_t position);

    System::DateTime date;
    Ref<System::String> formattedValue;
    Ref<System::String> playerId;
    int32_t rank = 0;
    Ref<System::String> boardId;
    int64_t value = 0;

    static void DescribeClass(ambrel::ClassBuilder<ScoreEntry>& c);
};

namespace GameCenter
{
struct GcUserProfileData
{
    Ref<System::String> displayName;
    Ref<System::String> playerId;
    int32_t friendFlag;
    Ref<Texture2D> image;

    // Only a friend flag of 1 makes a friend.
    Ref<PlayerProfile> ToProfile() const;
    // Stores ToProfile() at the index; outside the array a plain log message
    // and nothing stored.
    void StoreInto(const Ref<Array<PlayerProfile>>& profiles, int32_t index) const;
};

struct GcAchievementDescriptionData
{
    Ref<System::String> m_Id;
    Ref<System::String> m_Title;
    Ref<Texture2D> m_Image;
    Ref<System::String> m_AchievedText;
    Ref<System::String> m_UnachievedText;
    int32_t m_Hidden;
    int32_t m_Points;

    Ref<AchievementInfo> ToInfo() const;
};

struct GcAchievementData
{
    Ref<System::String> m_Id;
    double m_Percent;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReported; // seconds since 1970-01-01 00:00:00

    Ref<AchievementState> ToState() const;
};

struct GcScoreData
{
    Ref<System::String> m_Board;
    uint32_t m_ValueLow;
    int32_t m_ValueHigh;
    int32_t m_Date; // seconds since 1970-01-01 00:00:00
    Ref<System::String> m_FormattedText;
    Ref<System::String> m_PlayerId;
    int32_t m_Rank;

    // The two halves form one 64-bit value, low word first.
    Ref<ScoreEntry> ToEntry() const;
};

class GameCenterPlatform : public System::Object
{
public:
    using AuthenticateCallback = System::Action<bool, Ref<System::String>>;
    using SuccessCallback = System::Action<bool>;
    using DescriptionsCallback = System::Action<Ref<Array<AchievementInfo>>>;
    using StatesCallback = System::Action<Ref<Array<AchievementState>>>;
    using ScoresCallback = System::Action<Ref<Array<ScoreEntry>>>;
    using ProfilesCallback = System::Action<Ref<Array<PlayerProfile>>>;

    struct StaticFields
    {
        Ref<AuthenticateCallback> authenticateCallback;
        Ref<Array<AchievementInfo>> descriptionCache;
        Ref<Array<PlayerProfile>> friendsBuffer;
        Ref<Array<PlayerProfile>> usersBuffer;
        Ref<SuccessCallback> resetCallback;
        Ref<PlayerAccount> localPlayer;
    };
    static inline StaticFields s_Statics;

    // The local player, made on first use; a player the back end reports as
    // authenticated while it still has the default id is filled in first.
    Ref<PlayerAccount> GetLocalPlayer();
    // Stores the callback (replacing a pending one) and starts the back
    // end's authentication.
    void AuthenticatePlayerWithError(Ref<PlayerAccount> player, Ref<AuthenticateCallback> callback);

    // The callbacks the back end invokes by name.
    static void AuthenticateCallbackWrapper(int32_t result, Ref<System::String> error);
    static void PopulateLocalUser();
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(Ref<Texture2D> texture, int32_t index);
    static void TriggerAchievementDescriptionCallback(Ref<System::Object> callback);
    static void ClearFriends(int32_t size);
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetFriendImage(Ref<Texture2D> texture, int32_t index);
    static void TriggerFriendsCallbackWrapper(Ref<System::Object> callback, int32_t result);
    static void ClearUsers(int32_t size);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetUserImage(Ref<Texture2D> texture, int32_t index);
    static void TriggerUsersCallbackWrapper(Ref<System::Object> callback);
    static void SafeSetUserImage(Ref<Array<PlayerProfile>> buffer, Ref<Texture2D> texture, int32_t index);
    static void AchievementCallbackWrapper(Ref<System::Object> callback, Ref<Array<GcAchievementData>> result);
    static void ScoreLoaderCallbackWrapper(Ref<System::Object> callback, Ref<Array<GcScoreData>> result);
    static void ProgressCallbackWrapper(Ref<System::Object> callback, bool success);
    static void ScoreCallbackWrapper(Ref<System::Object> callback, bool success);
    static void LeaderboardCallbackWrapper(Ref<System::Object> callback, bool success);
    static void TriggerResetAchievementCallback(bool result);

    // The receive buffers start empty.
    static void StaticConstructor();
    static void DescribeClass(ambrel::ClassBuilder<GameCenterPlatform>& c);
};
} // namespace GameCenter

void DescribeSocialPlatformClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::SocialPlatforms
