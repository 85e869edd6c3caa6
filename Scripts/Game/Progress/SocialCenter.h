#pragma once
// tovanix.SocialCenter: the game's single entry point to the game-centre
// service: sign-in, the local player's identity, score and achievement
// reporting, friends and their scores, other players' scores and the native
// views. Every operation that waits for the platform runs as a request on the
// strictly serial requestQueue. The base class answers as a device without
// the service (not signed in, scores fail with NotAvailable); the back end
// PluginSocialCenter reaches the platform plug-in. Unconfirmed scores,
// achievement progress and the friends' score cache are kept in preferences
// and read back as outside input (a damaged entry is logged and dropped).
//
// A singleton component; events are static listener lists. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Dictionary.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/Game/Progress/SocialRecord.h"
#include "Scripts/Game/Progress/SocialRequest.h"

namespace tovanix
{
class SocialCenter : public SingletonBehaviour<SocialCenter>
{
public:
    using ScoreMap = System::Collections::Generic::Dictionary<System::String, int64_t>;
    using ProgressMap = System::Collections::Generic::Dictionary<System::String, float>;
    using RequestHandler = SocialRequest::RequestHandler;

    static constexpr const char* kDeviceIdPrefix = "local:";
    // The platform's wording for a sign-in the player cancelled.
    static constexpr const char* kCancelledFragmentA = "cancelled";
    static constexpr const char* kCancelledFragmentB = "canceled";

    Ref<SocialRecordMap> friendsById;
    Ref<SocialRecordMap> friendScoresById;
    Ref<SocialRecordMap> friendScoreCache;
    Ref<ScoreMap> pendingScores;
    Ref<ProgressMap> achievementProgress;
    Ref<ProgressMap> pendingAchievements;
    Ref<SocialRequestQueue> requestQueue;
    Ref<System::Object> cachedPhoto;
    Ref<SocialRequest> signInRequest;
    Ref<SocialRequest> friendListRequest;
    Ref<SocialRequest> friendScoresRequest;
    Ref<SocialRequest> photoRequest;
    Ref<SocialRequest> leaderboardViewRequest;
    Ref<SocialRequest> achievementsViewRequest;

    void Ctor();
    void Awake();
    void OnDestroy();
    void Update();
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();

    static bool IsSignInDeclined();
    static void SetSignInDeclined(int32_t value);

    virtual bool IsAvailable() { return true; }
    virtual bool IsAuthenticated() { return false; }
    bool IsSigningIn() { return signInRequest.GetObject() != nullptr; }
    virtual void Authenticate();
    virtual void OnSignInSucceeded(Ref<SocialRequest> request);
    virtual void OnSignInFailed(Ref<SocialRequest> request);
    void OnSignInStarted(Ref<SocialRequest> request);
    virtual void SignOut();
    virtual void MarkFirstSignIn();
    virtual void OnFirstSignIn() {}
    virtual bool IsLocalPlayer(Ref<System::String> id);
    virtual Ref<System::String> LocalPlayerId();
    virtual Ref<System::String> LocalPlayerName();
    Ref<System::Object> LocalPlayerPhoto() { return cachedPhoto; }

    virtual void LoadFriends();
    virtual void OnFriendsLoaded(Ref<SocialRequest> request);
    virtual void OnFriendsFailed(Ref<SocialRequest> request);
    virtual void LoadFriendScores(Ref<System::String> leaderboardId);
    virtual void OnFriendScoresLoaded(Ref<SocialRequest> request);
    virtual void OnFriendScoresFailed(Ref<SocialRequest> request);
    int32_t FriendCount() { return friendsById->Count(); }
    bool HasFriend(Ref<System::String> id);
    Ref<SocialRecord> GetFriend(Ref<System::String> id);
    Ref<SocialRecordMap> GetFriends(); // a copy of the map
    int32_t FriendScoreCount() { return friendScoresById->Count(); }
    bool HasFriendScore(Ref<System::String> id);
    Ref<SocialRecord> GetFriendScore(Ref<System::String> id); // a copy
    Ref<SocialRecordMap> GetFriendScores();                   // a copy of the map
    // Diagnostics: the entry count, then each record's player id and name.
    void DumpFriends();
    void DumpFriendScores();
    void CacheFriendScores();
    void LoadFriendScoreCache();
    void SaveFriendScoreCache();

    virtual void LoadPlayers(Ref<Array<System::String>> ids, Ref<SocialRequest>& request, ProfileImageMode mode,
                             Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure);
    // One player: the same request for a one-element list.
    virtual void LoadPlayers(Ref<System::String> id, Ref<SocialRequest>& request, ProfileImageMode mode,
                             Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure);
    virtual void LoadPlayerList(Ref<Array<System::String>> ids, ProfileImageMode mode, Ref<SocialRequest>& request,
                                Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure);
    virtual void LoadScores(Ref<Array<System::String>> playerIds, Ref<System::String> leaderboardId,
                            Ref<SocialRequest>& request, Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure);
    virtual void LoadScores(Ref<System::String> playerId, Ref<System::String> leaderboardId,
                            Ref<SocialRequest>& request, Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure);
    virtual void LoadLocalPlayerPhoto();
    void OnPhotoLoaded(Ref<SocialRequest> request);
    void OnPhotoFailed(Ref<SocialRequest> request);

    virtual void ReportScore(int64_t score, Ref<System::String> leaderboardId);
    void RecordPendingScore(Ref<System::String> leaderboardId, int64_t score);
    void ClearPendingScore(Ref<System::String> leaderboardId);
    virtual void OnLeaderboardViewOpening() {}

    virtual bool IsAchievementUnlocked(Ref<System::String> id);
    virtual void UnlockAchievement(Ref<System::String> id);
    virtual void ReportAchievementProgress(Ref<System::String> id, float current, float total);
    virtual void ReportAchievementProgress(Ref<System::String> id, float percent);
    virtual void SubmitPendingAchievements() {}
    virtual void ResetAchievements() {}
    virtual void SetPendingAchievement(Ref<System::String> id, float percent);

    virtual void ShowLeaderboard(Ref<System::String> leaderboardId);
    void ShowLeaderboards();
    void ShowAchievements();
    void OnViewRequestFinished(Ref<SocialRequest> request);
    bool CheckSignedIn(bool showAlert);

    void LoadPendingScores();
    void SavePendingScores();
    void LoadAchievementMaps();
    void SaveAchievementMaps();

    // Static events.
    static void AddSignedIn(Ref<System::Action<>> listener);
    static void RemoveSignedIn(Ref<System::Action<>> listener);
    static void AddSignInFailed(Ref<System::Action<Ref<System::String>>> listener);
    static void RemoveSignInFailed(Ref<System::Action<Ref<System::String>>> listener);

    struct StaticFields
    {
        IDEvent<> SignedIn;
        IDEvent<Ref<System::String>> SignInFailed;
        IDEvent<> SignedOut;
        IDEvent<Ref<SocialRecordMap>> FriendsLoaded;
        IDEvent<Ref<System::String>> FriendsFailed;
        IDEvent<Ref<System::String>, Ref<SocialRecordMap>> FriendScoresLoaded;
        IDEvent<Ref<System::String>, Ref<System::String>> FriendScoresFailed;
        IDEvent<Ref<System::String>> ScoreReported;
        IDEvent<Ref<System::String>> ScoreReportFailed;
        IDEvent<Ref<System::Object>> LocalPlayerPhotoLoaded;
        IDEvent<Ref<System::String>> LocalPlayerPhotoFailed;
        IDEvent<> SignInStartedNotice;
        IDEvent<> FirstSignInNotice;
    };
    static inline StaticFields s_Statics;
    static StaticFields& Events() { return Statics<SocialCenter>(); }
    static void DescribeClass(ambrel::ClassBuilder<SocialCenter>& c);

protected:
    bool IsInstance();
    void ShowView(bool leaderboard, Ref<System::String> leaderboardId);
};

// The device back end: the game-centre plug-in.
class PluginSocialCenter : public SocialCenter
{
public:
    void Awake();
    void OnDestroy();
    bool IsAuthenticated() override;
    void SignOut() override;
    Ref<System::String> LocalPlayerId() override;
    Ref<System::String> LocalPlayerName() override;
    void ReportScore(int64_t score, Ref<System::String> leaderboardId) override;
    void OnScoreReported(Ref<SocialRequest> request);
    void OnScoreReportFailed(Ref<SocialRequest> request);
    using SocialCenter::ReportAchievementProgress;
    void ReportAchievementProgress(Ref<System::String> id, float percent) override;
    void SubmitPendingAchievements() override;
    void ResetAchievements() override;
    void OnAchievementReported(Ref<System::String> id);
    void OnAchievementReportFailed(Ref<System::String> error);
    static void DescribeClass(ambrel::ClassBuilder<PluginSocialCenter>& c);
};
} // namespace tovanix
