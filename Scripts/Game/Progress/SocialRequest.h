#pragma once
// The game-centre requests: one class per kind of operation, all derived from
// SocialRequest, and the queue that runs them strictly one at a time in
// arrival order. A request checks sign-in and connectivity, subscribes to the
// plug-in's answers (GameCenterEvents), calls the plug-in and reports through
// its succeeded or failed event, then raises finished. Because only one
// request talks to the plug-in at a time, any answer is the running
// request's. Failures are texts (SocialError names, or the platform's own
// text for sign-in); nothing throws for a platform failure. Main thread only.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Progress/SocialRecord.h"

namespace tovanix
{
enum class SocialError : int32_t
{
    NotAvailable = 0,
    NotAuthenticated = 1,
    NoConnection = 2,
    RequestFailed = 3,
};
const char* SocialErrorName(SocialError error);

enum class ProfileImageMode : int32_t
{
    None = 0,
    Small = 1,
    Large = 2,
};

// The plug-in's answers as script events (installed as the plug-in's sink on
// first use).
class GameCenterEvents : public System::Object
{
public:
    struct StaticFields
    {
        IDEvent<> Authenticated;
        IDEvent<Ref<System::String>> AuthenticationFailed;
        IDEvent<Ref<SocialRecordList>> PlayerDataLoaded;
        IDEvent<Ref<System::String>> PlayerDataFailed;
        IDEvent<Ref<SocialRecordList>> ScoresLoaded;
        IDEvent<Ref<System::String>> ScoresFailed;
        IDEvent<Ref<System::String>> ScoreReported;
        IDEvent<Ref<System::String>> ScoreReportFailed;
        IDEvent<Ref<System::String>> AchievementReported;
        IDEvent<Ref<System::String>> AchievementReportFailed;
    };
    static inline StaticFields s_Statics;
    static StaticFields& Events();
    static void Install();
    static void DescribeClass(ambrel::ClassBuilder<GameCenterEvents>& c);
};

class SocialRequest : public System::Object
{
public:
    using RequestEvent = IDEvent<Ref<SocialRequest>>;
    using RequestHandler = System::Action<Ref<SocialRequest>>;
    static constexpr const char* kDefaultError = "The request has not failed.";
    static constexpr const char* kAbortText = "The request was cancelled.";

    RequestEvent finished;
    RequestEvent succeeded;
    RequestEvent failed;
    bool started = false;
    Ref<System::String> error;

    void Ctor();
    void Start();
    void RunAgain();
    void Cancel();
    static void CancelRequest(Ref<SocialRequest> request);
    virtual void Execute();
    virtual void RaiseSucceeded();
    virtual void RaiseFailed(Ref<System::String> text);
    virtual void Abort();
    virtual void Dispose();
    void Succeed();
    void Fail(Ref<System::String> text);
    void Finish();
    Ref<System::String> Error() { return error; }
    // NotAuthenticated, NoConnection or RequestFailed, by the current state.
    void FailWithCode();
    // The common start checks; false when they failed the request.
    bool CheckReady();
    // Logs the text as a message, then raises LogMessage with it.
    static void Log(Ref<System::String> text);
    static bool IsOnline();

    struct StaticFields
    {
        IDEvent<Ref<System::String>> LogMessage;
    };
    static inline StaticFields s_Statics;

    static void DescribeClass(ambrel::ClassBuilder<SocialRequest>& c);
};

class SignInRequest : public SocialRequest
{
public:
    IDEvent<Ref<SocialRequest>> startedEvent;
    void Execute() override;
    void Dispose() override;
    void OnAuthenticated();
    void OnAuthenticationFailed(Ref<System::String> text);
    static void DescribeClass(ambrel::ClassBuilder<SignInRequest>& c);
};

class ScoreReportRequest : public SocialRequest
{
public:
    Ref<System::String> leaderboardId;
    int64_t score = 0;
    static Ref<ScoreReportRequest> Create(Ref<System::String> board, int64_t value);
    void Execute() override;
    void Dispose() override;
    void OnReported(Ref<System::String> text);
    void OnReportFailed(Ref<System::String> text);
    static void DescribeClass(ambrel::ClassBuilder<ScoreReportRequest>& c);
};

class FriendListRequest : public SocialRequest
{
public:
    Ref<SocialRecordMap> result;
    void Execute() override;
    void Dispose() override;
    void OnLoaded(Ref<SocialRecordList> players);
    void OnFailed(Ref<System::String> text);
    static void DescribeClass(ambrel::ClassBuilder<FriendListRequest>& c);
};

class FriendScoresRequest : public SocialRequest
{
public:
    Ref<System::String> leaderboardId;
    Ref<SocialRecordMap> result;
    static Ref<FriendScoresRequest> Create(Ref<System::String> board);
    void Execute() override;
    void Dispose() override;
    void OnFriendsLoaded(Ref<SocialRecordList> players);
    void OnScoresLoaded(Ref<SocialRecordList> scores);
    void OnFailed(Ref<System::String> text);
    static void DescribeClass(ambrel::ClassBuilder<FriendScoresRequest>& c);
};

// PlayerDataRequest and PlayerListRequest: the plug-in's player data for ids.
class PlayerDataRequest : public SocialRequest
{
public:
    Ref<Array<System::String>> playerIds;
    int32_t mode = 0;
    Ref<SocialRecordList> result;
    static Ref<PlayerDataRequest> Create(Ref<Array<System::String>> ids, ProfileImageMode imageMode);
    void Execute() override;
    void Dispose() override;
    void OnLoaded(Ref<SocialRecordList> players);
    void OnFailed(Ref<System::String> text);
    static void DescribeClass(ambrel::ClassBuilder<PlayerDataRequest>& c);
};

class PlayerListRequest : public PlayerDataRequest
{
public:
    static Ref<PlayerListRequest> Create(Ref<Array<System::String>> ids, ProfileImageMode imageMode);
    static void DescribeClass(ambrel::ClassBuilder<PlayerListRequest>& c);
};

class PlayerScoresRequest : public SocialRequest
{
public:
    Ref<System::String> leaderboardId;
    Ref<Array<System::String>> playerIds;
    Ref<SocialRecordList> result;
    static Ref<PlayerScoresRequest> Create(Ref<System::String> board, Ref<Array<System::String>> ids);
    void Execute() override;
    void Dispose() override;
    void OnLoaded(Ref<SocialRecordList> scores);
    void OnFailed(Ref<System::String> text);
    static void DescribeClass(ambrel::ClassBuilder<PlayerScoresRequest>& c);
};

class ShowAchievementsRequest : public SocialRequest
{
public:
    void Execute() override;
    static void DescribeClass(ambrel::ClassBuilder<ShowAchievementsRequest>& c);
};

class ShowLeaderboardRequest : public SocialRequest
{
public:
    Ref<System::String> leaderboardId;
    static Ref<ShowLeaderboardRequest> Create(Ref<System::String> board);
    void Execute() override;
    static void DescribeClass(ambrel::ClassBuilder<ShowLeaderboardRequest>& c);
};

class SocialRequestQueue : public System::Object
{
public:
    IDEvent<Ref<SocialRequest>> finished;
    Ref<System::Collections::Generic::List<SocialRequest>> requests;

    void Ctor();
    void Add(Ref<SocialRequest> request);
    void OnRequestFinished(Ref<SocialRequest> request);
    void Remove(Ref<SocialRequest> request);
    void Clear();
    int32_t Count() const { return requests->Count(); }
    static void Log(Ref<System::String> text);

    struct StaticFields
    {
        IDEvent<Ref<System::String>> LogMessage;
    };
    static inline StaticFields s_Statics;

    static void DescribeClass(ambrel::ClassBuilder<SocialRequestQueue>& c);
};
} // namespace tovanix
