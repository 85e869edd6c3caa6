/*
 * Runs game-centre calls as request objects and turns the plug-in's plain answers into script
 * events. Execute usually checks sign-in and network, adds listeners to GameCenterEvents and calls
 * the backend; GameCenterBridge raises the matching event, and its handler stores the records and
 * ends in Succeed or a failure. The request's own listeners are told first and finished is raised
 * last, on which SocialRequestQueue disposes of the request and starts the next. The events carry
 * no request identity, so a listening request takes any answer of its kind; the queue therefore
 * runs its requests one at a time.
 */
#include "Scripts/Game/Progress/SocialRequest.h"

#include <vector>

#include "Platform/plugins/GameCenter.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
namespace
{
using StringListener = IDEvent<Ref<System::String>>;
using RecordsListener = IDEvent<Ref<SocialRecordList>>;

constexpr const char* kRequestLogSeparator = ": ";

// The plug-in's sink: plain answers become script records and events.
class GameCenterBridge final : public plugins::GameCenterSink
{
public:
    void Authenticated() override { GameCenterEvents::Events().Authenticated.Raise(); }
    void AuthenticationFailed(const std::string& error) override
    {
        GameCenterEvents::Events().AuthenticationFailed.Raise(Text(error));
    }
    void PlayerDataLoaded(const std::vector<plugins::GameCenterPlayer>& players) override
    {
        // One list is built per answer and handed to all listeners of the event. No players gives
        // an empty list, not null, so handlers read its Count straight away.
        Ref<SocialRecordList> records = New<SocialRecordList>();
        for (const auto& player : players)
            records->Add(SocialRecord::FromPlayer(player));
        GameCenterEvents::Events().PlayerDataLoaded.Raise(records);
    }
    void PlayerDataFailed(const std::string& error) override
    {
        GameCenterEvents::Events().PlayerDataFailed.Raise(Text(error));
    }
    void ScoresLoaded(const std::vector<plugins::GameCenterScore>& scores) override
    {
        // Same rule as for players: the order of the plug-in's scores is kept, and no scores gives
        // an empty list.
        Ref<SocialRecordList> records = New<SocialRecordList>();
        for (const auto& entry : scores)
            records->Add(SocialRecord::FromScore(entry));
        GameCenterEvents::Events().ScoresLoaded.Raise(records);
    }
    void ScoresFailed(const std::string& error) override { GameCenterEvents::Events().ScoresFailed.Raise(Text(error)); }
    void ScoreReported(const std::string& text) override { GameCenterEvents::Events().ScoreReported.Raise(Text(text)); }
    void ScoreReportFailed(const std::string& text) override
    {
        GameCenterEvents::Events().ScoreReportFailed.Raise(Text(text));
    }
    void AchievementReported(const std::string& id) override
    {
        GameCenterEvents::Events().AchievementReported.Raise(Text(id));
    }
    void AchievementReportFailed(const std::string& error) override
    {
        GameCenterEvents::Events().AchievementReportFailed.Raise(Text(error));
    }
};

// The plug-in is given this object's address, so it has to outlive the callbacks; static storage
// sees to that. It has no fields, so one bridge serves all requests.
GameCenterBridge s_GameCenterBridge;

// Asks the game's SocialCenter and not the plug-in, so requests follow the same sign-in state as
// the rest of the game.
bool RequestSignedIn()
{
    return SocialCenter::get_Instance()->IsAuthenticated();
}

// Joins the ids with commas and none at the ends: a and b give a,b. A null or empty array gives an
// empty text.
std::string RequestJoin(const Ref<Array<System::String>>& ids)
{
    std::string joined;
    for (int32_t index = 0; ids.GetObject() != nullptr && index < ids->Count(); ++index)
        joined += (index > 0 ? "," : "") + Utf8((*ids)[index]);
    return joined;
}

// The same ids as a list, for the backend calls that take a vector. Order and duplicates are kept,
// and a null array gives an empty list.
std::vector<std::string> RequestIds(const Ref<Array<System::String>>& ids)
{
    std::vector<std::string> list;
    for (int32_t index = 0; ids.GetObject() != nullptr && index < ids->Count(); ++index)
        list.push_back(Utf8((*ids)[index]));
    return list;
}
} // namespace

// Gives the text that ends up in a request's error field, so listeners that compare it depend on
// these spellings.
const char* SocialErrorName(SocialError error)
{
    switch (error)
    {
    case SocialError::NotAvailable:
        return "NotAvailable";
    case SocialError::NotAuthenticated:
        return "NotAuthenticated";
    case SocialError::NoConnection:
        return "NoConnection";
    case SocialError::RequestFailed:
        return "RequestFailed";
    }
    // Reached only by a value outside the listed cases, which is reported as a plain failed
    // request.
    return "RequestFailed";
}

// ---- plug-in events ----

GameCenterEvents::StaticFields& GameCenterEvents::Events()
{
    // Installing on each access means nobody can add a listener before the plug-in has a sink to
    // answer through.
    Install();
    return Statics<GameCenterEvents>();
}

void GameCenterEvents::Install()
{
    // The comparison makes repeated calls cheap, and puts the bridge back if another sink was set
    // in the meantime.
    if (plugins::GameCenter::Sink() != &s_GameCenterBridge)
        plugins::GameCenter::SetSink(&s_GameCenterBridge);
}

void GameCenterEvents::DescribeClass(ambrel::ClassBuilder<GameCenterEvents>& c)
{
    // The listener slot of each event is described as a private static field under the event's own
    // name, so a new event needs its line here too.
    c.StaticField("Authenticated", &s_Statics.Authenticated.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("AuthenticationFailed", &s_Statics.AuthenticationFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("PlayerDataLoaded", &s_Statics.PlayerDataLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("PlayerDataFailed", &s_Statics.PlayerDataFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("ScoresLoaded", &s_Statics.ScoresLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("ScoresFailed", &s_Statics.ScoresFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("ScoreReported", &s_Statics.ScoreReported.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("ScoreReportFailed", &s_Statics.ScoreReportFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("AchievementReported", &s_Statics.AchievementReported.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("AchievementReportFailed", &s_Statics.AchievementReportFailed.m_Listeners, ambrel::kFieldPrivate);
}

// ---- the base request ----

void SocialRequest::Ctor()
{
    // Gives error a text from the start, before anything has failed.
    error = Text(kDefaultError);
}

// Runs the request once; further calls do nothing until Cancel resets the flag.
void SocialRequest::Start()
{
    if (started)
        return;
    // The flag is set before Execute because a request can raise events inside that call. If a
    // listener then adds to the queue, Add looks at the first request's flag and would start this
    // one a second time.
    started = true;
    Execute();
}

// Skips the started check, so the same object can be sent once more without Cancel, which would
// report a failure to the listeners.
void SocialRequest::RunAgain()
{
    Execute();
}

// Ends the request as a failure, through Abort. Clearing the flag allows a later Start. The
// backend isn't told; a late answer is ignored only once Dispose has removed the listeners.
void SocialRequest::Cancel()
{
    started = false;
    Abort();
}

// Lets a caller cancel a request it may not have; null does nothing.
void SocialRequest::CancelRequest(Ref<SocialRequest> request)
{
    if (request.GetObject() != nullptr)
        request->Cancel();
}

void SocialRequest::Execute() {}

void SocialRequest::RaiseSucceeded()
{
    succeeded.Raise(Ref<SocialRequest>(this));
}

// Listeners receive the request, not the text, so they read the reason from error. Whoever calls
// this has to set error first, as Fail and Abort do.
void SocialRequest::RaiseFailed(Ref<System::String> text)
{
    (void)text;
    failed.Raise(Ref<SocialRequest>(this));
}

// A cancelled request still raises failed and then finished, so a queue holding it lets go of it
// and moves on.
void SocialRequest::Abort()
{
    error = Text(kAbortText);
    RaiseFailed(error);
    Finish();
}

// Drops only the finished listeners. Each derived class removes its own plug-in listeners and
// clears its other events on top of this.
void SocialRequest::Dispose()
{
    finished.Clear();
}

// The order matters: a queue disposes of the request on finished, which clears the listeners and,
// in several classes, the results. Success therefore has to be told first.
void SocialRequest::Succeed()
{
    RaiseSucceeded();
    Finish();
}

void SocialRequest::Fail(Ref<System::String> text)
{
    // Stored before the event goes out, so that a listener reading error sees this failure and not
    // the previous text.
    error = text;
    RaiseFailed(text);
    Finish();
}

void SocialRequest::Finish()
{
    finished.Raise(Ref<SocialRequest>(this));
}

// Used when the plug-in reports a failure whose own text is dropped. The cause is judged from the
// state at this moment, sign-in before network: signed out and offline gives NotAuthenticated,
// signed in and offline gives NoConnection, otherwise RequestFailed.
void SocialRequest::FailWithCode()
{
    SocialError code = SocialError::RequestFailed;
    if (!RequestSignedIn())
        code = SocialError::NotAuthenticated;
    else if (!IsOnline())
        code = SocialError::NoConnection;
    Fail(Text(SocialErrorName(code)));
}

// On false the request has already failed and finished, and a queue may have disposed of it, so
// the caller has to return at once and touch nothing more.
bool SocialRequest::CheckReady()
{
    if (!RequestSignedIn())
    {
        Fail(Text(SocialErrorName(SocialError::NotAuthenticated)));
        return false;
    }
    if (!IsOnline())
    {
        Fail(Text(SocialErrorName(SocialError::NoConnection)));
        return false;
    }
    return true;
}

bool SocialRequest::IsOnline()
{
    // Zero is taken as no network; any other value counts as online. This says nothing about
    // whether the game-centre service itself answers.
    return VeltoEngine::Application::get_internetReachability() != 0;
}

void SocialRequest::Log(Ref<System::String> text)
{
    VeltoEngine::Debug::LogAsMessage(
        Ref<System::Object>(Text(std::string("SocialRequest") + kRequestLogSeparator + Utf8(text))));
    // Listeners get the bare text; the class prefix goes only to the engine log.
    Statics<SocialRequest>().LogMessage.Raise(text);
}

void SocialRequest::DescribeClass(ambrel::ClassBuilder<SocialRequest>& c)
{
    c.VELTO_FIELD(SocialRequest, started)
        .VELTO_FIELD(SocialRequest, error)
        .StaticField("LogMessage", &s_Statics.LogMessage.m_Listeners, ambrel::kFieldPrivate)
        .Constructor<&SocialRequest::Ctor>()
        .VELTO_METHOD(SocialRequest, Execute, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(SocialRequest, RaiseSucceeded, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(SocialRequest, RaiseFailed, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(SocialRequest, Abort, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(SocialRequest, Dispose, ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .VELTO_METHOD(SocialRequest, Start)
        .VELTO_METHOD(SocialRequest, Cancel);
}

// ---- sign-in ----

void SignInRequest::Execute()
{
    // An existing sign-in succeeds at once, without startedEvent and without a call to the
    // backend. CheckReady can't be used here, as it would fail for the very state this request is
    // meant to change.
    if (RequestSignedIn())
    {
        Succeed();
        return;
    }
    if (!IsOnline())
    {
        Fail(Text(SocialErrorName(SocialError::NoConnection)));
        return;
    }
    Ref<SignInRequest> self(this);
    auto& events = GameCenterEvents::Events();
    // Removing before adding keeps one listener when Execute runs again through RunAgain; with
    // two, a single answer would end the request twice.
    events.Authenticated.Remove(IDEVENT_LISTENER(IDEvent<>, SignInRequest, OnAuthenticated, self));
    events.Authenticated.Add(IDEVENT_LISTENER(IDEvent<>, SignInRequest, OnAuthenticated, self));
    events.AuthenticationFailed.Remove(IDEVENT_LISTENER(StringListener, SignInRequest, OnAuthenticationFailed, self));
    events.AuthenticationFailed.Add(IDEVENT_LISTENER(StringListener, SignInRequest, OnAuthenticationFailed, self));
    // Raised after the listeners are in place and before the backend is called, so it comes ahead
    // of the result even if the answer arrives inside SignIn.
    startedEvent.Raise(Ref<SocialRequest>(this));
    plugins::GameCenter::Backend().SignIn(true);
}

void SignInRequest::Dispose()
{
    // The plug-in events are static and outlive the request, so its handlers have to be taken off
    // here; otherwise a later sign-in answer would still reach it.
    SocialRequest::Dispose();
    Ref<SignInRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.Authenticated.Remove(IDEVENT_LISTENER(IDEvent<>, SignInRequest, OnAuthenticated, self));
    events.AuthenticationFailed.Remove(IDEVENT_LISTENER(StringListener, SignInRequest, OnAuthenticationFailed, self));
    succeeded.Clear();
    failed.Clear();
    startedEvent.Clear();
}

void SignInRequest::OnAuthenticated()
{
    Succeed();
}

void SignInRequest::OnAuthenticationFailed(Ref<System::String> text)
{
    // Keeps the plug-in's own text as the error, unlike the other requests, which replace it with
    // a SocialError name.
    Fail(text);
}

void SignInRequest::DescribeClass(ambrel::ClassBuilder<SignInRequest>& c)
{
    c.Parent<SocialRequest>()
        .VELTO_METHOD(SignInRequest, OnAuthenticated)
        .VELTO_METHOD(SignInRequest, OnAuthenticationFailed);
}

// ---- score report ----

Ref<ScoreReportRequest> ScoreReportRequest::Create(Ref<System::String> board, int64_t value)
{
    // Nothing is sent yet; the board and score wait in the request until Start, which may be much
    // later if it sits in a queue.
    Ref<ScoreReportRequest> request = New<ScoreReportRequest>();
    request->leaderboardId = board;
    request->score = value;
    return request;
}

void ScoreReportRequest::Execute()
{
    if (!CheckReady())
        return;
    Ref<ScoreReportRequest> self(this);
    auto& events = GameCenterEvents::Events();
    // Listeners are added before the report goes out, so an answer given inside ReportScore isn't
    // lost. They stay on until Dispose.
    events.ScoreReported.Add(IDEVENT_LISTENER(StringListener, ScoreReportRequest, OnReported, self));
    events.ScoreReportFailed.Add(IDEVENT_LISTENER(StringListener, ScoreReportRequest, OnReportFailed, self));
    plugins::GameCenter::Backend().ReportScore(score, 0, Utf8(leaderboardId));
}

void ScoreReportRequest::Dispose()
{
    SocialRequest::Dispose();
    Ref<ScoreReportRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.ScoreReported.Remove(IDEVENT_LISTENER(StringListener, ScoreReportRequest, OnReported, self));
    events.ScoreReportFailed.Remove(IDEVENT_LISTENER(StringListener, ScoreReportRequest, OnReportFailed, self));
    succeeded.Clear();
    failed.Clear();
}

// The text of the answer is not looked at: the first report answer that arrives ends the request.
void ScoreReportRequest::OnReported(Ref<System::String>)
{
    Succeed();
}

void ScoreReportRequest::OnReportFailed(Ref<System::String>)
{
    FailWithCode();
}

void ScoreReportRequest::DescribeClass(ambrel::ClassBuilder<ScoreReportRequest>& c)
{
    c.Parent<SocialRequest>()
        .VELTO_FIELD(ScoreReportRequest, leaderboardId)
        .VELTO_FIELD(ScoreReportRequest, score)
        .VELTO_METHOD(ScoreReportRequest, OnReported)
        .VELTO_METHOD(ScoreReportRequest, OnReportFailed);
}

// ---- friend list ----

void FriendListRequest::Execute()
{
    if (!CheckReady())
        return;
    // Creates the map on the first run; a map that is already there is used again and keeps its
    // entries.
    if (result.GetObject() == nullptr)
        result = New<SocialRecordMap>();
    Ref<FriendListRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.PlayerDataLoaded.Add(IDEVENT_LISTENER(RecordsListener, FriendListRequest, OnLoaded, self));
    events.PlayerDataFailed.Add(IDEVENT_LISTENER(StringListener, FriendListRequest, OnFailed, self));
    plugins::GameCenter::Backend().RetrieveFriends(false, false);
}

void FriendListRequest::Dispose()
{
    SocialRequest::Dispose();
    Ref<FriendListRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.PlayerDataLoaded.Remove(IDEVENT_LISTENER(RecordsListener, FriendListRequest, OnLoaded, self));
    events.PlayerDataFailed.Remove(IDEVENT_LISTENER(StringListener, FriendListRequest, OnFailed, self));
    // Empties the map that listeners saw through result. Anyone who needs the friends after
    // finished has to copy them while the event is being raised.
    if (result.GetObject() != nullptr)
        result->Clear();
    succeeded.Clear();
    failed.Clear();
}

void FriendListRequest::OnLoaded(Ref<SocialRecordList> players)
{
    if (result.GetObject() == nullptr)
        result = New<SocialRecordMap>();
    for (int32_t index = 0; index < players->Count(); ++index)
    {
        Ref<SocialRecord> player = (*players)[index];
        // The first record for an id wins, and a repeated player is passed over instead of being
        // added under an existing key.
        if (!result->ContainsKey(player->playerId))
            result->Add(player->playerId, player);
    }
    Succeed();
}

void FriendListRequest::OnFailed(Ref<System::String>)
{
    FailWithCode();
}

void FriendListRequest::DescribeClass(ambrel::ClassBuilder<FriendListRequest>& c)
{
    c.Parent<SocialRequest>()
        .VELTO_FIELD(FriendListRequest, result)
        .VELTO_METHOD(FriendListRequest, OnLoaded)
        .VELTO_METHOD(FriendListRequest, OnFailed);
}

// ---- friends' scores ----

Ref<FriendScoresRequest> FriendScoresRequest::Create(Ref<System::String> board)
{
    Ref<FriendScoresRequest> request = New<FriendScoresRequest>();
    request->leaderboardId = board;
    request->result = New<SocialRecordMap>();
    return request;
}

// First of two steps: it fetches the friends, and OnFriendsLoaded asks for their scores. Success
// is reported only after the second step, or earlier if there is nobody to ask about.
void FriendScoresRequest::Execute()
{
    if (!CheckReady())
        return;
    Ref<FriendScoresRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.PlayerDataLoaded.Add(IDEVENT_LISTENER(RecordsListener, FriendScoresRequest, OnFriendsLoaded, self));
    events.PlayerDataFailed.Add(IDEVENT_LISTENER(StringListener, FriendScoresRequest, OnFailed, self));
    plugins::GameCenter::Backend().RetrieveFriends(false, false);
}

void FriendScoresRequest::OnFriendsLoaded(Ref<SocialRecordList> players)
{
    Ref<SocialCenter> center = SocialCenter::get_Instance();
    // Scores are asked for by id, so the local player has to be in the list to appear beside the
    // friends. The sign-in is checked again because it may have ended since Execute.
    if (center->IsAuthenticated())
    {
        Ref<System::String> localId = center->LocalPlayerId();
        bool present = false;
        for (int32_t index = 0; index < players->Count() && !present; ++index)
            present = Utf8((*players)[index]->playerId) == Utf8(localId);
        // Only the id matters here, as it is all that goes into the score query; the name stays
        // empty. With friends a and b and local player c, the ids asked for are a, b, c.
        if (!present)
            players->Add(SocialRecord::Make(Utf8(localId), "", false));
    }
    // Nobody to ask about is a success with an empty result, and no score call is made.
    if (players->Count() == 0)
    {
        Succeed();
        return;
    }
    Ref<Array<System::String>> ids = Array<System::String>::New(players->Count());
    for (int32_t index = 0; index < players->Count(); ++index)
        (*ids)[index] = (*players)[index]->playerId;
    Ref<FriendScoresRequest> self(this);
    auto& events = GameCenterEvents::Events();
    // The second pair of listeners is added only now, so score answers that arrive while the
    // friends are still loading are not taken for this request. OnFailed serves both steps.
    events.ScoresLoaded.Add(IDEVENT_LISTENER(RecordsListener, FriendScoresRequest, OnScoresLoaded, self));
    events.ScoresFailed.Add(IDEVENT_LISTENER(StringListener, FriendScoresRequest, OnFailed, self));
    plugins::GameCenter::Backend().RetrieveScores(RequestIds(ids), Utf8(leaderboardId), false);
}

void FriendScoresRequest::OnScoresLoaded(Ref<SocialRecordList> scores)
{
    for (int32_t index = 0; index < scores->Count(); ++index)
    {
        Ref<SocialRecord> entry = (*scores)[index];
        // Keeps the first score for each player id. The map holds only players the service
        // returned an entry for, so it can be smaller than the list of ids.
        if (!result->ContainsKey(entry->playerId))
            result->Add(entry->playerId, entry);
    }
    Succeed();
}

void FriendScoresRequest::OnFailed(Ref<System::String>)
{
    FailWithCode();
}

void FriendScoresRequest::Dispose()
{
    Ref<FriendScoresRequest> self(this);
    auto& events = GameCenterEvents::Events();
    // Removes the listeners of both steps whichever one was reached, since a request can be
    // cancelled before the scores were asked for.
    events.PlayerDataLoaded.Remove(IDEVENT_LISTENER(RecordsListener, FriendScoresRequest, OnFriendsLoaded, self));
    events.PlayerDataFailed.Remove(IDEVENT_LISTENER(StringListener, FriendScoresRequest, OnFailed, self));
    events.ScoresLoaded.Remove(IDEVENT_LISTENER(RecordsListener, FriendScoresRequest, OnScoresLoaded, self));
    events.ScoresFailed.Remove(IDEVENT_LISTENER(StringListener, FriendScoresRequest, OnFailed, self));
    SocialRequest::Dispose();
    if (result.GetObject() != nullptr)
        result->Clear();
    succeeded.Clear();
    failed.Clear();
}

void FriendScoresRequest::DescribeClass(ambrel::ClassBuilder<FriendScoresRequest>& c)
{
    c.Parent<SocialRequest>()
        .VELTO_FIELD(FriendScoresRequest, leaderboardId)
        .VELTO_FIELD(FriendScoresRequest, result)
        .VELTO_METHOD(FriendScoresRequest, OnFriendsLoaded)
        .VELTO_METHOD(FriendScoresRequest, OnScoresLoaded)
        .VELTO_METHOD(FriendScoresRequest, OnFailed);
}

// ---- player data ----

Ref<PlayerDataRequest> PlayerDataRequest::Create(Ref<Array<System::String>> ids, ProfileImageMode imageMode)
{
    Ref<PlayerDataRequest> request = New<PlayerDataRequest>();
    request->playerIds = ids;
    // Stored as an integer, which is why Execute casts the enum values before comparing.
    request->mode = static_cast<int32_t>(imageMode);
    request->result = New<SocialRecordList>();
    return request;
}

void PlayerDataRequest::Execute()
{
    if (!CheckReady())
        return;
    // Dispose sets result to null, so a request that is run again after it gets a new list here.
    if (result.GetObject() == nullptr)
        result = New<SocialRecordList>();
    // No ids means nothing to load, which counts as success with the result as it stands. Sign-in
    // and network were checked first, so even an empty request fails when signed out.
    if (playerIds.GetObject() == nullptr || playerIds->Count() == 0)
    {
        Succeed();
        return;
    }
    Ref<PlayerDataRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.PlayerDataLoaded.Add(IDEVENT_LISTENER(RecordsListener, PlayerDataRequest, OnLoaded, self));
    events.PlayerDataFailed.Add(IDEVENT_LISTENER(StringListener, PlayerDataRequest, OnFailed, self));
    // The mode becomes two separate flags: Small gives true, false and Large gives false, true.
    // Any other mode asks for neither image.
    plugins::GameCenter::Backend().LoadPlayerData(RequestJoin(playerIds),
                                                  mode == static_cast<int32_t>(ProfileImageMode::Small),
                                                  mode == static_cast<int32_t>(ProfileImageMode::Large));
}

void PlayerDataRequest::OnLoaded(Ref<SocialRecordList> players)
{
    // Adds to whatever is in the list, in the order of the answer and without looking for
    // duplicates.
    for (int32_t index = 0; index < players->Count(); ++index)
        result->Add((*players)[index]);
    Succeed();
}

void PlayerDataRequest::OnFailed(Ref<System::String>)
{
    FailWithCode();
}

void PlayerDataRequest::Dispose()
{
    SocialRequest::Dispose();
    Ref<PlayerDataRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.PlayerDataLoaded.Remove(IDEVENT_LISTENER(RecordsListener, PlayerDataRequest, OnLoaded, self));
    events.PlayerDataFailed.Remove(IDEVENT_LISTENER(StringListener, PlayerDataRequest, OnFailed, self));
    // The list is emptied and then dropped, so a listener that only kept the reference is left
    // with an empty list. Records needed later have to be copied out before finished.
    if (result.GetObject() != nullptr)
        result->Clear();
    result = nullptr;
    succeeded.Clear();
    failed.Clear();
}

void PlayerDataRequest::DescribeClass(ambrel::ClassBuilder<PlayerDataRequest>& c)
{
    c.Parent<SocialRequest>()
        .VELTO_FIELD(PlayerDataRequest, playerIds)
        .VELTO_FIELD(PlayerDataRequest, mode)
        .VELTO_FIELD(PlayerDataRequest, result)
        .VELTO_METHOD(PlayerDataRequest, OnLoaded)
        .VELTO_METHOD(PlayerDataRequest, OnFailed);
}

Ref<PlayerListRequest> PlayerListRequest::Create(Ref<Array<System::String>> ids, ProfileImageMode imageMode)
{
    // Fills the same fields as PlayerDataRequest::Create, but the object is a PlayerListRequest,
    // so code that goes by type can tell the two apart.
    Ref<PlayerListRequest> request = New<PlayerListRequest>();
    request->playerIds = ids;
    request->mode = static_cast<int32_t>(imageMode);
    request->result = New<SocialRecordList>();
    return request;
}

void PlayerListRequest::DescribeClass(ambrel::ClassBuilder<PlayerListRequest>& c)
{
    c.Parent<PlayerDataRequest>();
}

// ---- players' scores ----

Ref<PlayerScoresRequest> PlayerScoresRequest::Create(Ref<System::String> board, Ref<Array<System::String>> ids)
{
    Ref<PlayerScoresRequest> request = New<PlayerScoresRequest>();
    request->leaderboardId = board;
    request->playerIds = ids;
    return request;
}

void PlayerScoresRequest::Execute()
{
    if (!CheckReady())
        return;
    // Each run starts a new list, so scores from an earlier run are neither mixed in nor changed.
    // It is made before the check for ids, so an empty request also succeeds with a list and not
    // null.
    result = New<SocialRecordList>();
    if (playerIds.GetObject() == nullptr || playerIds->Count() == 0)
    {
        Succeed();
        return;
    }
    Ref<PlayerScoresRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.ScoresLoaded.Add(IDEVENT_LISTENER(RecordsListener, PlayerScoresRequest, OnLoaded, self));
    events.ScoresFailed.Add(IDEVENT_LISTENER(StringListener, PlayerScoresRequest, OnFailed, self));
    plugins::GameCenter::Backend().RetrieveScores(RequestIds(playerIds), Utf8(leaderboardId), false);
}

void PlayerScoresRequest::OnLoaded(Ref<SocialRecordList> scores)
{
    for (int32_t index = 0; index < scores->Count(); ++index)
        result->Add((*scores)[index]);
    Succeed();
}

void PlayerScoresRequest::OnFailed(Ref<System::String>)
{
    FailWithCode();
}

// Unlike the friend and player data requests, this one leaves result alone, so the scores can
// still be read from the request after it is disposed of.
void PlayerScoresRequest::Dispose()
{
    SocialRequest::Dispose();
    Ref<PlayerScoresRequest> self(this);
    auto& events = GameCenterEvents::Events();
    events.ScoresLoaded.Remove(IDEVENT_LISTENER(RecordsListener, PlayerScoresRequest, OnLoaded, self));
    events.ScoresFailed.Remove(IDEVENT_LISTENER(StringListener, PlayerScoresRequest, OnFailed, self));
    succeeded.Clear();
    failed.Clear();
}

void PlayerScoresRequest::DescribeClass(ambrel::ClassBuilder<PlayerScoresRequest>& c)
{
    c.Parent<SocialRequest>()
        .VELTO_FIELD(PlayerScoresRequest, leaderboardId)
        .VELTO_FIELD(PlayerScoresRequest, playerIds)
        .VELTO_FIELD(PlayerScoresRequest, result)
        .VELTO_METHOD(PlayerScoresRequest, OnLoaded)
        .VELTO_METHOD(PlayerScoresRequest, OnFailed);
}

// ---- native views ----

void ShowAchievementsRequest::Execute()
{
    Ref<SocialCenter> center = SocialCenter::get_Instance();
    // Only sign-in is checked, not the network: being offline doesn't stop the view from being
    // asked for.
    if (!center->IsAuthenticated())
    {
        Fail(Text(SocialErrorName(SocialError::NotAuthenticated)));
        return;
    }
    // Pending achievements are submitted first, ahead of the call that opens the view.
    center->SubmitPendingAchievements();
    plugins::GameCenter::Backend().ShowAchievements();
    // Success means the view was asked for; nothing here waits for the player to close it.
    Succeed();
}

void ShowAchievementsRequest::DescribeClass(ambrel::ClassBuilder<ShowAchievementsRequest>& c)
{
    c.Parent<SocialRequest>();
}

Ref<ShowLeaderboardRequest> ShowLeaderboardRequest::Create(Ref<System::String> board)
{
    Ref<ShowLeaderboardRequest> request = New<ShowLeaderboardRequest>();
    // A null board is turned into an empty text, so Execute always has a text to convert.
    request->leaderboardId = board.GetObject() != nullptr ? board : Text("");
    return request;
}

void ShowLeaderboardRequest::Execute()
{
    Ref<SocialCenter> center = SocialCenter::get_Instance();
    if (center->IsAuthenticated())
    {
        // The centre is told before the view opens, so that it can act on the opening first.
        center->OnLeaderboardViewOpening();
        plugins::GameCenter::Backend().ShowLeaderboard(2, Utf8(leaderboardId));
        RaiseSucceeded();
    }
    else
    {
        error = Text(SocialErrorName(SocialError::NotAuthenticated));
        RaiseFailed(error);
    }
    // Both branches come together here, so finished is raised exactly once, after succeeded or
    // failed.
    Finish();
}

void ShowLeaderboardRequest::DescribeClass(ambrel::ClassBuilder<ShowLeaderboardRequest>& c)
{
    c.Parent<SocialRequest>().VELTO_FIELD(ShowLeaderboardRequest, leaderboardId);
}

// ---- the queue ----

void SocialRequestQueue::Ctor()
{
    requests = New<System::Collections::Generic::List<SocialRequest>>();
}

// Appends the request and starts the first one if it is idle. A null request, or one already
// queued, is ignored, so the queue never listens to the same entry twice.
void SocialRequestQueue::Add(Ref<SocialRequest> request)
{
    if (request.GetObject() == nullptr || requests->Contains(request))
        return;
    requests->Add(request);
    Ref<SocialRequestQueue> self(this);
    // The listener goes on before Start, because a request can finish inside that call, for
    // example when offline; the queue would otherwise miss it and stay blocked.
    request->finished.Add(IDEVENT_LISTENER(SocialRequest::RequestEvent, SocialRequestQueue, OnRequestFinished, self));
    Ref<SocialRequest> first = (*requests)[0];
    // Always looks at the first entry, not the new one: with A running, adding B leaves B waiting
    // until A is gone.
    if (!first->started)
        first->Start();
}

void SocialRequestQueue::OnRequestFinished(Ref<SocialRequest> request)
{
    // The queue's listeners are told before Remove, because Remove disposes of the request and may
    // clear the results they want to read.
    finished.Raise(request);
    Remove(request);
}

// Takes out a finished or a waiting request, disposes of it and keeps the queue moving. With A
// running and B and C waiting, removing B leaves A alone; removing A then starts C.
void SocialRequestQueue::Remove(Ref<SocialRequest> request)
{
    if (request.GetObject() == nullptr)
        return;
    requests->Remove(request);
    request->Dispose();
    if (requests->Count() > 0)
    {
        Ref<SocialRequest> first = (*requests)[0];
        // If the next request fails at once, its finished event leads back here inside Start, so a
        // run of such requests is worked off in nested calls.
        if (!first->started)
            first->Start();
    }
}

void SocialRequestQueue::Clear()
{
    // Waiting and running requests are disposed of without being told: no failed or finished event
    // is raised and none is started. Since disposing raises nothing, the list doesn't change
    // during the loop.
    for (int32_t index = 0; index < requests->Count(); ++index)
        (*requests)[index]->Dispose();
    requests->Clear();
}

void SocialRequestQueue::Log(Ref<System::String> text)
{
    VeltoEngine::Debug::LogAsMessage(
        Ref<System::Object>(Text(std::string("SocialRequestQueue") + kRequestLogSeparator + Utf8(text))));
    // As in SocialRequest::Log, listeners get the text without the class prefix. This event is
    // separate from the one on SocialRequest.
    Statics<SocialRequestQueue>().LogMessage.Raise(text);
}

void SocialRequestQueue::DescribeClass(ambrel::ClassBuilder<SocialRequestQueue>& c)
{
    c.VELTO_FIELD(SocialRequestQueue, requests)
        .StaticField("LogMessage", &s_Statics.LogMessage.m_Listeners, ambrel::kFieldPrivate)
        .Constructor<&SocialRequestQueue::Ctor>()
        .VELTO_METHOD(SocialRequestQueue, OnRequestFinished);
}
} // namespace tovanix
