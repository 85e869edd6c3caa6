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
// The request side: SocialApi and ActiveSocialPlatform reach the one
// GameCenterPlatform, made on first use, whose requests go to the back end's
// internal calls with the script's callback passed along untouched. Requests
// that need a signed-in local player answer at once (false or an empty array)
// while there is none. A GcLeaderboard wraps one board for one score load; the
// back end fills the board through it. Main thread only; the statics are
// plain fields.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CommonClasses.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace VeltoEngine::SocialPlatforms
{
// What script code reads of any player.
class IPlayerProfile
{
public:
    static constexpr bool kScriptInterface = true;
    virtual Ref<System::String> get_userName() = 0;
    virtual Ref<System::String> get_id() = 0;
};

// The local player as script code uses it.
class IPlayerAccount
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void Authenticate(Ref<System::Action<bool>> callback) = 0;
    virtual bool get_authenticated() = 0;
};

// The social service: the local player and its sign-in first, then the
// requests.
class ISocialService
{
public:
    static constexpr bool kScriptInterface = true;
    virtual Ref<IPlayerAccount> get_localUser() = 0;
    virtual void Authenticate(Ref<IPlayerAccount> player, Ref<System::Action<bool>> callback) = 0;
    virtual void Authenticate(Ref<IPlayerAccount> player, Ref<System::Action<bool, Ref<System::String>>> callback) = 0;
};

class PlayerProfile : public System::Object, public IPlayerProfile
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

    Ref<System::String> get_userName() override { return displayName; }
    Ref<System::String> get_id() override { return playerId; }

    // The id a player that was never filled in carries; no real id takes it.
    static constexpr const char* kDefaultPlayerId = "0";

    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<PlayerProfile>& c);
};

// The local player.
class PlayerAccount : public PlayerProfile, public IPlayerAccount
{
public:
    using Completion = System::Action<bool>;

    void Ctor();
    // Signs this player in through the active platform.
    void Authenticate(Ref<Completion> callback) override;
    bool get_authenticated() override { return authenticated; }

    Ref<Array<PlayerProfile>> friends;
    bool authenticated = false;
    bool underage = false;

    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<PlayerAccount>& c);
};

class AchievementState : public System::Object
{
public:
    // A placeholder id at 0 percent.
    void Ctor();
    // Not completed, not hidden, reported at the minimum date.
    void Ctor(Ref<System::String> achievementId, double percent);
    void Ctor(Ref<System::String> achievementId, double percent, bool isCompleted, bool isHidden,
              System::DateTime reported);

    bool completed = false;
    bool hidden = false;
    System::DateTime lastReportedDate;
    Ref<System::String> id;
    double percentCompleted = 0.0;

    // Id, percent, completed and hidden flags, then the date.
    Ref<System::String> ToString() override;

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

    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<AchievementInfo>& c);
};

class ScoreEntry : public System::Object
{
public:
    // No formatted value, the default player id, dated now (local), rank -1.
    void Ctor(Ref<System::String> board, int64_t amount);
    void Ctor(Ref<System::String> board, int64_t amount, Ref<System::String> player, System::DateTime when,
              Ref<System::String> formatted, int32_t position);

    System::DateTime date;
    Ref<System::String> formattedValue;
    Ref<System::String> playerId;
    int32_t rank = 0;
    Ref<System::String> boardId;
    int64_t value = 0;

    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<ScoreEntry>& c);
};

struct ScoreRange
{
    int32_t from;
    int32_t count;
};

class GenericLeaderboard : public System::Object
{
public:
    // A placeholder board asking ranks 1 to 10, user scope 0, time scope 2.
    void Ctor();

    bool loading = false;
    Ref<ScoreEntry> localPlayerScore;
    uint32_t maxRange = 0;
    Ref<Array<ScoreEntry>> scores;
    Ref<System::String> title;
    Ref<Array<System::String>> userFilter;
    Ref<System::String> id;
    int32_t userScope = 0;
    ScoreRange range{};
    int32_t timeScope = 0;

    // Id, title, loading flag, range, max range, score count, scopes and the
    // number of filtered ids.
    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<GenericLeaderboard>& c);
};

// The placeholder id of a default achievement and board.
inline constexpr const char* kPlaceholderId = "unset";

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

struct GcScoreData;

// The script side of one native leaderboard load; its first field holds the
// back end's record from Internal_LoadScores to Dispose.
class GcLeaderboard : public System::Object
{
public:
    void Ctor(Ref<GenericLeaderboard> board);

    void* m_InternalLeaderboard = nullptr;
    Ref<GenericLeaderboard> m_GenericLeaderboard;

    void Internal_LoadScores(Ref<System::String> board, int32_t from, int32_t count, Ref<Array<System::String>> userIds,
                             int32_t userScope, int32_t timeScope, Ref<System::Object> callback);
    bool Loading();
    // Releases the native load; a second call does nothing.
    void Dispose();
    void Finalize();
    bool Wraps(const Ref<GenericLeaderboard>& board) const { return m_GenericLeaderboard.Get() == board.Get(); }

    // Called by the back end; each does nothing without a board.
    void SetScores(Ref<Array<GcScoreData>> records);
    void SetLocalScore(GcScoreData record);
    void SetMaxRange(uint32_t value);
    void SetTitle(Ref<System::String> text);

    static void DescribeClass(ambrel::ClassBuilder<GcLeaderboard>& c);
};

class GameCenterPlatform : public System::Object, public ISocialService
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
        // Every leaderboard load started; entries are never removed.
        Ref<System::Collections::Generic::List<GcLeaderboard>> leaderboardLoads;
    };
    static inline StaticFields s_Statics;

    // The local player, made on first use; a player the back end reports as
    // authenticated while it still has the default id is filled in first.
    Ref<PlayerAccount> GetLocalPlayer();
    Ref<IPlayerAccount> get_localUser() override { return GetLocalPlayer(); }
    void Authenticate(Ref<IPlayerAccount> player, Ref<SuccessCallback> callback) override;
    void Authenticate(Ref<IPlayerAccount> player, Ref<AuthenticateCallback> callback) override;
    // Stores the callback (replacing a pending one) and starts the back
    // end's authentication.
    void AuthenticatePlayerWithError(Ref<PlayerAccount> player, Ref<AuthenticateCallback> callback);
    void AuthenticatePlayer(Ref<PlayerAccount> player, Ref<SuccessCallback> callback);
    // Whether the local player is signed in; a plain log message when not.
    bool VerifyAuthenticated();

    // Requests; without a signed-in player each answers at once (false or
    // an empty array) and makes no internal call.
    void LoadFriendsOf(Ref<PlayerAccount> player, Ref<SuccessCallback> callback);
    void LoadDescriptions(Ref<DescriptionsCallback> callback);
    void ReportAchievementProgress(Ref<System::String> id, double percent, Ref<SuccessCallback> callback);
    void LoadAchievementStates(Ref<StatesCallback> callback);
    void ReportScoreValue(int64_t value, Ref<System::String> board, Ref<SuccessCallback> callback);
    void LoadScoresOf(Ref<System::String> board, Ref<ScoresCallback> callback);
    // Starts a load of the board through a new GcLeaderboard kept in
    // leaderboardLoads.
    void LoadLeaderboard(Ref<System::Object> board, Ref<SuccessCallback> callback);
    // The loading state of the first load that wraps the board.
    bool IsLeaderboardLoading(Ref<System::Object> board);
    void ShowAchievementsScreen();
    void ShowLeaderboardScreen();
    void LoadProfiles(Ref<Array<System::String>> ids, Ref<ProfilesCallback> callback);
    Ref<GenericLeaderboard> NewLeaderboard();
    Ref<AchievementState> NewAchievement();
    static void ResetAchievements(Ref<SuccessCallback> callback);
    static void ShowCompletionBanner(bool value);
    static void ShowLeaderboardScreenFor(Ref<System::String> board, int32_t timeScope);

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

// The one social platform of the run, made on first use.
class ActiveSocialPlatform : public System::Object
{
public:
    struct StaticFields
    {
        Ref<GameCenter::GameCenterPlatform> _active;
    };
    static inline StaticFields s_Statics;

    static Ref<GameCenter::GameCenterPlatform> Instance();
    static Ref<GameCenter::GameCenterPlatform> SelectPlatform();
    static void DescribeClass(ambrel::ClassBuilder<ActiveSocialPlatform>& c);
};

// The static front script code uses.
class SocialApi : public System::Object
{
public:
    static Ref<GameCenter::GameCenterPlatform> GetActive() { return ActiveSocialPlatform::Instance(); }
    static Ref<PlayerAccount> GetLocalUser() { return GetActive()->GetLocalPlayer(); }
    static void DescribeClass(ambrel::ClassBuilder<SocialApi>& c);
};

void DescribeSocialPlatformClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::SocialPlatforms
