/*
 * Runs the game's side of a game-centre session: sign-in, friends, scores, achievements and native
 * views. Most calls build a request, attach handlers and add it to requestQueue; the handler
 * stores the result and raises an event for the rest of the game. SocialCenter holds the shared
 * flow, while PluginSocialCenter overrides the identity, score and achievement parts to reach the
 * plug-in. Plug-in answers depend on Update pumping it. Unconfirmed scores and achievement
 * progress are loaded in Awake and saved on pause and quit.
 */
#include "Scripts/Game/Progress/SocialCenter.h"

#include <string>

#include "Platform/plugins/GameCenter.h"
#include "Platform/plugins/NativeServices.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace tovanix
{
namespace
{
using RequestListener = SocialRequest::RequestEvent;

// The count is one entry; ids and values are numbered from 0 by appending the index, so the second
// saved score sits under "SocialPendingScoreId1" and "SocialPendingScoreValue1". These texts are
// the save format: renaming one leaves players' existing entries unread.
constexpr const char* kSocialPendingCount = "SocialPendingScoreCount";
constexpr const char* kSocialPendingId = "SocialPendingScoreId";
constexpr const char* kSocialPendingValue = "SocialPendingScoreValue";
constexpr const char* kSocialFirstSignIn = "SocialFirstSignIn";
constexpr const char* kSocialPendingAchievements = "SocialPendingAchievements";
constexpr const char* kSocialAchievementProgress = "SocialAchievementProgress";
constexpr const char* kSocialFriendScoreCache = "SocialFriendScoreCache";
constexpr const char* kSocialAlertTitle = "Game Centre";
constexpr const char* kSocialNotSignedIn = "You are not signed in to the game centre.";
constexpr const char* kSocialNoConnection = "The game centre cannot be reached: no connection.";
constexpr const char* kSocialAlertButton = "OK";
constexpr const char* kSocialDropped = "SocialCenter: a saved entry was dropped: ";
// More saved scores than this are not read back.
constexpr int32_t kSocialMaxSavedScores = 1024;

void SocialLogError(const std::string& text)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(text)));
}

// An achievement map's JSON text: id → number.
std::string SocialProgressToText(const Ref<SocialCenter::ProgressMap>& map)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (auto entry : *map)
    {
        const std::string key = Utf8(entry.key);
        // The length is passed explicitly, so a key holding a zero character is written whole.
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        writer.Double(static_cast<double>(entry.value));
    }
    writer.EndObject();
    return buffer.GetString();
}

// Null (one logged error) unless the text is an object of numbers.
Ref<SocialCenter::ProgressMap> SocialProgressFromText(const std::string& text, const char* what)
{
    rapidjson::Document document;
    // The iterative parser keeps its nesting on the heap instead of the call stack, so deeply
    // nested saved text cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError() || !document.IsObject())
    {
        SocialLogError(std::string(kSocialDropped) + what + " is not a JSON object");
        return nullptr;
    }
    Ref<SocialCenter::ProgressMap> map = New<SocialCenter::ProgressMap>();
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
    {
        if (!member->value.IsNumber())
        {
            SocialLogError(std::string(kSocialDropped) + what + " holds a value that is not a number");
            return nullptr;
        }
        // set_Item overwrites, so when the text repeats a name the last value stays.
        map->set_Item(Text(std::string(member->name.GetString(), member->name.GetStringLength())),
                      static_cast<float>(member->value.GetDouble()));
    }
    return map;
}

// Null is tested first because Length is called through the reference. The lookups below use this
// to answer "not found" for null and empty ids alike.
bool SocialEmpty(const Ref<System::String>& text)
{
    return text.GetObject() == nullptr || text->Length() == 0;
}

// Strict decimal parse; value is written only on success. The limit of 20 characters is the length
// of the smallest 64-bit number, -9223372036854775808. Longer text is refused before parsing.
bool SocialParseInt64(const std::string& text, int64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    size_t used = 0;
    try
    {
        const long long parsed = std::stoll(text, &used, 10);
        // stoll stops at the first character it cannot use: "12x" gives 12 with used at 2 while
        // the size is 3, so the text is refused.
        if (used != text.size())
            return false;
        value = parsed;
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
// The map is new but the records are shared: a caller may add or remove entries without touching
// the source map, yet a change inside a record shows in both.
Ref<SocialRecordMap> SocialCopyMap(Ref<SocialRecordMap> map)
{
    Ref<SocialRecordMap> copy = New<SocialRecordMap>();
    for (auto entry : *map)
        copy->Add(entry.key, entry.value);
    return copy;
}

// The first line gives the full count, null records included; the lines after it skip them, so
// there can be fewer names than the count says.
void SocialDumpMap(const char* what, Ref<SocialRecordMap> map)
{
    VeltoEngine::Debug::LogAsMessage(Text(what + std::to_string(map->Count())));
    for (auto entry : *map)
    {
        Ref<SocialRecord> record = entry.value;
        if (record.GetObject() == nullptr)
            continue;
        VeltoEngine::Debug::LogAsMessage(Text(Utf8(record->playerId) + " " + Utf8(record->displayName)));
    }
}

Ref<Array<System::String>> SocialOneId(Ref<System::String> id)
{
    Ref<Array<System::String>> ids = Array<System::String>::New(1);
    (*ids)[0] = id;
    return ids;
}
} // namespace

// ---- life cycle ----

void SocialCenter::Ctor()
{
    friendsById = New<SocialRecordMap>();
    friendScoresById = New<SocialRecordMap>();
    friendScoreCache = New<SocialRecordMap>();
    pendingScores = New<ScoreMap>();
    achievementProgress = New<ProgressMap>();
    pendingAchievements = New<ProgressMap>();
    requestQueue = New<SocialRequestQueue>();
}

// True only for the object registered as the singleton. Loading, request teardown and the plug-in
// listeners depend on it, so a second component neither loads the save nor clears the shared work.
bool SocialCenter::IsInstance()
{
    return HasInstance() && get_Instance().GetObject() == static_cast<System::Object*>(this);
}

// The base Awake comes before the IsInstance test because that test asks about the registered
// singleton. The maps must exist by then too, since both loaders fill or replace them.
void SocialCenter::Awake()
{
    if (friendsById.GetObject() == nullptr)
        Ctor();
    SingletonBehaviour<SocialCenter>::Awake();
    GameCenterEvents::Install();
    if (IsInstance())
    {
        LoadPendingScores();
        LoadAchievementMaps();
    }
}

// IsInstance is asked before the base OnDestroy runs, while this object can still be the
// registered one. Nothing is saved here; that is left to the pause and quit handlers.
void SocialCenter::OnDestroy()
{
    if (IsInstance())
    {
        // The list holds addresses of the members, so setting *held to null empties the real slot
        // and not a copy.
        for (Ref<SocialRequest>* held : {&signInRequest, &friendListRequest, &friendScoresRequest, &photoRequest,
                                         &leaderboardViewRequest, &achievementsViewRequest})
        {
            if (held->GetObject() != nullptr)
                (*held)->Dispose();
            *held = nullptr;
        }
        requestQueue->Clear();
    }
    SingletonBehaviour<SocialCenter>::OnDestroy();
}

void SocialCenter::Update()
{
    // The plug-in answers in a later frame.
    plugins::GameCenter::Pump();
}

// Saves on the way into the background, because a suspended app can be ended without
// OnApplicationQuit being called. Returning to the foreground does nothing.
void SocialCenter::OnApplicationPause(bool paused)
{
    if (!paused)
        return;
    SavePendingScores();
    SaveAchievementMaps();
}

void SocialCenter::OnApplicationQuit()
{
    SavePendingScores();
    SaveAchievementMaps();
}

// ---- sign-in ----

bool SocialCenter::IsSignInDeclined()
{
    return VeltoEngine::PlayerPrefs::GetInt(Text(keys::kSignInDeclined), 0) == 1;
}

void SocialCenter::SetSignInDeclined(int32_t value)
{
    VeltoEngine::PlayerPrefs::SetInt(Text(keys::kSignInDeclined), value);
}

// At most one sign-in is under way: while signInRequest is held a further call returns, and its
// caller hears the outcome through the same events. When already signed in, SignedIn is raised at
// once, so a caller can wait for the event in either case.
void SocialCenter::Authenticate()
{
    if (IsAuthenticated())
    {
        Events().SignedIn.Raise();
        return;
    }
    if (signInRequest.GetObject() != nullptr)
        return;
    Ref<SocialCenter> self(this);
    Ref<SignInRequest> request = New<SignInRequest>();
    // Stored before the request is queued; both outcome handlers clear the slot, so filling it
    // after an immediate answer would leave it held and block later sign-ins.
    signInRequest = request;
    request->succeeded.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnSignInSucceeded, self));
    request->failed.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnSignInFailed, self));
    request->startedEvent.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnSignInStarted, self));
    requestQueue->Add(request);
}

void SocialCenter::OnSignInStarted(Ref<SocialRequest>)
{
    Events().SignInStartedNotice.Raise();
}

// The slot is emptied before any event, so a listener can start a new sign-in. A success also
// withdraws an earlier refusal.
void SocialCenter::OnSignInSucceeded(Ref<SocialRequest>)
{
    signInRequest = nullptr;
    SetSignInDeclined(0);
    // An absent entry and a damaged one both read as 0, so either runs the first sign-in steps.
    // The mark is stored after OnFirstSignIn returns, and SignedIn follows last, when that work is
    // done.
    if (SaveManager::ReadIntOrReset(kSocialFirstSignIn, 0) == 0)
    {
        OnFirstSignIn();
        MarkFirstSignIn();
    }
    Events().SignedIn.Raise();
}

// The refusal is recognised by searching the error text for either cancel fragment. Other
// failures, such as a lost connection, leave the stored flag as it was.
void SocialCenter::OnSignInFailed(Ref<SocialRequest> request)
{
    signInRequest = nullptr;
    const std::string error = Utf8(request->Error());
    if (error.find(kCancelledFragmentA) != std::string::npos || error.find(kCancelledFragmentB) != std::string::npos)
        SetSignInDeclined(1);
    Events().SignInFailed.Raise(request->Error());
}

// Raises the event and nothing more: the maps, the held requests and the stored flag are not
// changed.
void SocialCenter::SignOut()
{
    Events().SignedOut.Raise();
}

void SocialCenter::MarkFirstSignIn()
{
    SaveManager::SetInt(kSocialFirstSignIn, 1);
    Events().FirstSignInNotice.Raise();
}

// Compares the text of the ids, not the string objects. With nobody signed in the answer is false
// even for the id that LocalPlayerId would return.
bool SocialCenter::IsLocalPlayer(Ref<System::String> id)
{
    return IsAuthenticated() && id.GetObject() != nullptr && Utf8(LocalPlayerId()) == Utf8(id);
}

// The fallback identity is built from the device name, so it changes when the device is renamed
// and two devices of the same name share it. PluginSocialCenter returns the plug-in's player id
// instead.
Ref<System::String> SocialCenter::LocalPlayerId()
{
    return Text(kDeviceIdPrefix + Utf8(VeltoEngine::SystemInfo::get_deviceName()));
}

Ref<System::String> SocialCenter::LocalPlayerName()
{
    return VeltoEngine::SystemInfo::get_deviceName();
}

// ---- friends ----

void SocialCenter::LoadFriends()
{
    if (friendListRequest.GetObject() != nullptr)
        return;
    Ref<SocialCenter> self(this);
    Ref<FriendListRequest> request = New<FriendListRequest>();
    friendListRequest = request;
    request->succeeded.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnFriendsLoaded, self));
    request->failed.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnFriendsFailed, self));
    requestQueue->Add(request);
}

// friendsById is replaced before the event is raised, so a listener that calls GetFriend sees the
// new list. Listeners receive the request's own map; the kept copy stays as it is if they add or
// remove entries.
void SocialCenter::OnFriendsLoaded(Ref<SocialRequest> request)
{
    Ref<SocialRecordMap> result = As<FriendListRequest>(request)->result;
    Ref<SocialRecordMap> copy = New<SocialRecordMap>();
    for (auto entry : *result)
        copy->Add(entry.key, entry.value);
    friendsById = copy;
    Events().FriendsLoaded.Raise(result);
    // The slot stays held while the event is raised, so the guard in LoadFriends still applies
    // during that time.
    friendListRequest = nullptr;
}

void SocialCenter::OnFriendsFailed(Ref<SocialRequest> request)
{
    Events().FriendsFailed.Raise(request->Error());
    friendListRequest = nullptr;
}

// One slot serves all leaderboards: while scores of one board are loading, a call for another
// board is dropped too. The id in the success and failure events tells listeners which board was
// answered.
void SocialCenter::LoadFriendScores(Ref<System::String> leaderboardId)
{
    if (friendScoresRequest.GetObject() != nullptr)
        return;
    Ref<SocialCenter> self(this);
    Ref<FriendScoresRequest> request = FriendScoresRequest::Create(leaderboardId);
    friendScoresRequest = request;
    request->succeeded.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnFriendScoresLoaded, self));
    request->failed.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnFriendScoresFailed, self));
    requestQueue->Add(request);
}

// Replaces the whole map, so friendScoresById holds the scores of the last board loaded and not a
// collection over several boards.
void SocialCenter::OnFriendScoresLoaded(Ref<SocialRequest> request)
{
    Ref<FriendScoresRequest> scores = As<FriendScoresRequest>(request);
    Ref<SocialRecordMap> copy = New<SocialRecordMap>();
    for (auto entry : *scores->result)
        copy->Add(entry.key, entry.value);
    friendScoresById = copy;
    Events().FriendScoresLoaded.Raise(scores->leaderboardId, scores->result);
    friendScoresRequest = nullptr;
}

void SocialCenter::OnFriendScoresFailed(Ref<SocialRequest> request)
{
    Events().FriendScoresFailed.Raise(As<FriendScoresRequest>(request)->leaderboardId, request->Error());
    friendScoresRequest = nullptr;
}

bool SocialCenter::HasFriend(Ref<System::String> id)
{
    return !SocialEmpty(id) && friendsById->ContainsKey(id);
}

// Returns the stored record itself, or null for an empty or unknown id; a change made to it
// changes the friend list. GetFriendScore hands out a copy instead.
Ref<SocialRecord> SocialCenter::GetFriend(Ref<System::String> id)
{
    Ref<SocialRecord> record;
    if (!SocialEmpty(id))
        friendsById->TryGetValue(id, record);
    return record;
}

bool SocialCenter::HasFriendScore(Ref<System::String> id)
{
    return !SocialEmpty(id) && friendScoresById->ContainsKey(id);
}

// A missing id and an entry with a null record both answer null. The copy lets a caller alter the
// record without changing friendScoresById.
Ref<SocialRecord> SocialCenter::GetFriendScore(Ref<System::String> id)
{
    Ref<SocialRecord> record;
    if (SocialEmpty(id) || !friendScoresById->TryGetValue(id, record) || record.GetObject() == nullptr)
        return nullptr;
    return SocialRecord::Copy(record);
}

Ref<SocialRecordMap> SocialCenter::GetFriends()
{
    return SocialCopyMap(friendsById);
}

Ref<SocialRecordMap> SocialCenter::GetFriendScores()
{
    return SocialCopyMap(friendScoresById);
}

void SocialCenter::DumpFriends()
{
    SocialDumpMap("SocialCenter: friends: ", friendsById);
}

void SocialCenter::DumpFriendScores()
{
    SocialDumpMap("SocialCenter: friends' scores: ", friendScoresById);
}

// An empty score map leaves the earlier cache in place, so a load that returned nobody does not
// wipe it. The cache lives in memory until SaveFriendScoreCache writes it.
void SocialCenter::CacheFriendScores()
{
    if (friendScoresById->Count() == 0)
        return;
    Ref<SocialRecordMap> copy = New<SocialRecordMap>();
    for (auto entry : *friendScoresById)
        copy->Add(entry.key, entry.value);
    friendScoreCache = copy;
}

// Text that gives no map leaves the current cache untouched, and the last check makes sure a map
// exists afterwards. Awake does not call this, unlike the pending scores and achievements.
void SocialCenter::LoadFriendScoreCache()
{
    const std::string text = Utf8(SaveManager::GetPlainString(Text(kSocialFriendScoreCache), Text("")));
    if (!text.empty())
        if (Ref<SocialRecordMap> map = SocialMapFromText(text); map.GetObject() != nullptr)
            friendScoreCache = map;
    if (friendScoreCache.GetObject() == nullptr)
        friendScoreCache = New<SocialRecordMap>();
}

// An empty cache writes nothing, so the text saved earlier remains and can still be loaded. The
// entry uses the plain form, as LoadFriendScoreCache does; the two must stay on the same form.
void SocialCenter::SaveFriendScoreCache()
{
    if (friendScoreCache.GetObject() == nullptr || friendScoreCache->Count() == 0)
        return;
    SaveManager::SetPlainString(Text(kSocialFriendScoreCache), Text(SocialMapToText(friendScoreCache)));
}

// ---- players and scores ----

void SocialCenter::LoadPlayers(Ref<Array<System::String>> ids, Ref<SocialRequest>& request, ProfileImageMode mode,
                               Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure)
{
    Ref<PlayerDataRequest> made = PlayerDataRequest::Create(ids, mode);
    request = made;
    made->succeeded.Add(onSuccess);
    made->failed.Add(onFailure);
    requestQueue->Add(made);
}

void SocialCenter::LoadPlayers(Ref<System::String> id, Ref<SocialRequest>& request, ProfileImageMode mode,
                               Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure)
{
    LoadPlayers(SocialOneId(id), request, mode, onSuccess, onFailure);
}

// Works as LoadPlayers does but queues a PlayerListRequest, so its handlers must cast the request
// to that type.
void SocialCenter::LoadPlayerList(Ref<Array<System::String>> ids, ProfileImageMode mode, Ref<SocialRequest>& request,
                                  Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure)
{
    Ref<PlayerListRequest> made = PlayerListRequest::Create(ids, mode);
    request = made;
    made->succeeded.Add(onSuccess);
    made->failed.Add(onFailure);
    requestQueue->Add(made);
}

// Create takes the leaderboard first and the players second, the reverse of this method's own
// order. The slot is filled before queueing, as in LoadPlayers.
void SocialCenter::LoadScores(Ref<Array<System::String>> playerIds, Ref<System::String> leaderboardId,
                              Ref<SocialRequest>& request, Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure)
{
    Ref<PlayerScoresRequest> made = PlayerScoresRequest::Create(leaderboardId, playerIds);
    request = made;
    made->succeeded.Add(onSuccess);
    made->failed.Add(onFailure);
    requestQueue->Add(made);
}

void SocialCenter::LoadScores(Ref<System::String> playerId, Ref<System::String> leaderboardId,
                              Ref<SocialRequest>& request, Ref<RequestHandler> onSuccess, Ref<RequestHandler> onFailure)
{
    LoadScores(SocialOneId(playerId), leaderboardId, request, onSuccess, onFailure);
}

// Without a signed-in player, or with a photo already on its way, this returns without raising an
// event, so callers must not wait for one.
void SocialCenter::LoadLocalPlayerPhoto()
{
    if (!IsAuthenticated() || photoRequest.GetObject() != nullptr)
        return;
    Ref<SocialCenter> self(this);
    Ref<Array<System::String>> ids = Array<System::String>::New(1);
    (*ids)[0] = LocalPlayerId();
    // Held before it is queued: an answer at once must find it held.
    Ref<PlayerDataRequest> made = PlayerDataRequest::Create(ids, ProfileImageMode::Large);
    photoRequest = made;
    made->succeeded.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnPhotoLoaded, self));
    made->failed.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnPhotoFailed, self));
    requestQueue->Add(made);
}

// The handlers are taken off and the slot emptied before the event, so a listener may ask for the
// photo again straight away.
void SocialCenter::OnPhotoLoaded(Ref<SocialRequest> request)
{
    Ref<SocialCenter> self(this);
    request->succeeded.Remove(IDEVENT_LISTENER(RequestListener, SocialCenter, OnPhotoLoaded, self));
    request->failed.Remove(IDEVENT_LISTENER(RequestListener, SocialCenter, OnPhotoFailed, self));
    photoRequest = nullptr;
    Ref<SocialRecordList> result = As<PlayerDataRequest>(request)->result;
    // An empty or null result keeps the photo cached before. The event is raised all the same, and
    // its photo is null when none was ever loaded.
    if (result.GetObject() != nullptr && result->Count() > 0)
        cachedPhoto = (*result)[0]->photo;
    Events().LocalPlayerPhotoLoaded.Raise(cachedPhoto);
}

void SocialCenter::OnPhotoFailed(Ref<SocialRequest> request)
{
    Ref<SocialCenter> self(this);
    request->succeeded.Remove(IDEVENT_LISTENER(RequestListener, SocialCenter, OnPhotoLoaded, self));
    request->failed.Remove(IDEVENT_LISTENER(RequestListener, SocialCenter, OnPhotoFailed, self));
    photoRequest = nullptr;
    Events().LocalPlayerPhotoFailed.Raise(request->Error());
}

// Without a plug-in every report fails at once with NotAvailable, and the score is not kept as
// pending. PluginSocialCenter replaces this.
void SocialCenter::ReportScore(int64_t, Ref<System::String>)
{
    Events().ScoreReportFailed.Raise(Text(SocialErrorName(SocialError::NotAvailable)));
}

// Keeps one score per leaderboard, the highest: with 500 stored, 300 changes nothing and 700
// replaces it. LoadPendingScores goes through here too, so a board saved twice ends up with its
// better score.
void SocialCenter::RecordPendingScore(Ref<System::String> leaderboardId, int64_t score)
{
    int64_t stored = 0;
    if (!pendingScores->TryGetValue(leaderboardId, stored) || stored < score)
        pendingScores->set_Item(leaderboardId, score);
}

void SocialCenter::ClearPendingScore(Ref<System::String> leaderboardId)
{
    pendingScores->Remove(leaderboardId);
}

// ---- achievements ----

bool SocialCenter::IsAchievementUnlocked(Ref<System::String> id)
{
    float progress = 0.0f;
    return id.GetObject() != nullptr && achievementProgress->TryGetValue(id, progress) && progress >= 100.0f;
}

void SocialCenter::UnlockAchievement(Ref<System::String> id)
{
    ReportAchievementProgress(id, 100.0f);
}

// Turns a count into a percentage: 3 of 12 gives 25. Reaching or passing the total gives exactly
// 100, and that branch also takes 0 of 0, so it is not divided.
void SocialCenter::ReportAchievementProgress(Ref<System::String> id, float current, float total)
{
    if (current < total)
        ReportAchievementProgress(id, current / total * 100.0f);
    else
        ReportAchievementProgress(id, 100.0f);
}

// The base does nothing with progress, so UnlockAchievement and the counting form above have an
// effect only where a subclass overrides this one.
void SocialCenter::ReportAchievementProgress(Ref<System::String>, float) {}

void SocialCenter::SetPendingAchievement(Ref<System::String> id, float percent)
{
    pendingAchievements->set_Item(id, percent);
}

// ---- native views ----

void SocialCenter::ShowLeaderboard(Ref<System::String> leaderboardId)
{
    ShowView(true, leaderboardId);
}

void SocialCenter::ShowLeaderboards()
{
    ShowLeaderboard(Text(""));
}

void SocialCenter::ShowAchievements()
{
    ShowView(false, nullptr);
}

// Signed in, the view opens directly; otherwise sign-in is started and the view request is queued
// after it. Leaderboards and achievements have separate slots, so one view waiting does not block
// the other.
void SocialCenter::ShowView(bool leaderboard, Ref<System::String> leaderboardId)
{
    Ref<SocialRequest>& held = leaderboard ? leaderboardViewRequest : achievementsViewRequest;
    // The return type is written out because the two branches return different request types, from
    // which the lambda could not deduce one.
    auto makeView = [&]() -> Ref<SocialRequest>
    {
        if (leaderboard)
            return ShowLeaderboardRequest::Create(leaderboardId);
        return New<ShowAchievementsRequest>();
    };
    if (IsAuthenticated())
    {
        if (held.GetObject() != nullptr)
            return;
        Ref<SocialRequest> request = makeView();
        // This request bypasses the queue and is held only during Start, so a second call for the
        // same view made from inside Start returns instead of opening it twice.
        held = request;
        request->Start();
        request->Dispose();
        held = nullptr;
        return;
    }
    if (!IsAvailable())
        return;
    // Authenticate comes first so that the sign-in request is added before the view request. If a
    // sign-in is already under way it returns, and the view is still queued below.
    Authenticate();
    if (held.GetObject() != nullptr)
        return;
    Ref<SocialCenter> self(this);
    Ref<SocialRequest> request = makeView();
    held = request;
    request->finished.Add(IDEVENT_LISTENER(RequestListener, SocialCenter, OnViewRequestFinished, self));
    requestQueue->Add(request);
}

// Serves both views: the finished request is compared with each slot by identity, so only the slot
// that holds it is emptied.
void SocialCenter::OnViewRequestFinished(Ref<SocialRequest> request)
{
    if (leaderboardViewRequest.GetObject() == request.GetObject())
        leaderboardViewRequest = nullptr;
    if (achievementsViewRequest.GetObject() == request.GetObject())
        achievementsViewRequest = nullptr;
}

// The connection is checked first: offline the answer is false even if the plug-in still reports a
// signed-in player, and the alert then speaks of the connection and not of signing in.
bool SocialCenter::CheckSignedIn(bool showAlert)
{
    if (SocialRequest::IsOnline())
    {
        const bool signedIn = IsAuthenticated();
        if (!signedIn && showAlert)
            plugins::NativeServices::ShowAlert(kSocialAlertTitle, kSocialNotSignedIn, {kSocialAlertButton});
        return signedIn;
    }
    if (showAlert)
        plugins::NativeServices::ShowAlert(kSocialAlertTitle, kSocialNoConnection, {kSocialAlertButton});
    return false;
}

// ---- persistence ----

void SocialCenter::LoadPendingScores()
{
    const int32_t stored = SaveManager::ReadIntOrReset(kSocialPendingCount, 0);
    // The saved count bounds the loop, so it is brought into 0..1024 first: -3 reads nothing and
    // 5000 reads the first 1024 entries.
    const int32_t count = stored < 0 ? 0 : (stored > kSocialMaxSavedScores ? kSocialMaxSavedScores : stored);
    for (int32_t index = 0; index < count; ++index)
    {
        const std::string suffix = std::to_string(index);
        Ref<System::String> id = SaveManager::GetString(Text(kSocialPendingId + suffix), Text(""));
        if (SocialEmpty(id))
            continue;
        // Scores are kept as 64-bit text; a damaged one is dropped alone.
        const std::string text = Utf8(SaveManager::GetString(Text(kSocialPendingValue + suffix), Text("0")));
        int64_t score = 0;
        if (!SocialParseInt64(text, score))
        {
            SocialLogError(std::string(kSocialDropped) + "the pending score of " + Utf8(id) + " is not a number");
            continue;
        }
        RecordPendingScore(id, score);
    }
    // The saved list stays as it is until a save replaces it: a run that ends
    // without saving (killed) still finds its unconfirmed scores next time.
}

// Entries are renumbered from 0 at each save, in the map's own order, so an index does not belong
// to a fixed leaderboard from one save to the next.
void SocialCenter::SavePendingScores()
{
    const int32_t count = pendingScores->Count();
    int32_t index = 0;
    for (auto entry : *pendingScores)
    {
        const std::string suffix = std::to_string(index++);
        SaveManager::SetString(Text(kSocialPendingId + suffix), entry.key);
        SaveManager::SetString(Text(kSocialPendingValue + suffix), Text(std::to_string(entry.value)));
    }
    // An empty list is written too (the confirmed scores must not come back),
    // unless nothing was saved before; entries past the new count are removed.
    if (count > 0 || SaveManager::HasKey(Text(kSocialPendingCount)))
        SaveManager::SetInt(kSocialPendingCount, count);
    // With 2 scores this clears the indexes 2 to 1023. It scans up to the cap and not to the
    // former count, so leftovers are removed even if that count was lost or damaged.
    for (int32_t stale = count; stale < kSocialMaxSavedScores; ++stale)
    {
        const std::string suffix = std::to_string(stale);
        Ref<System::String> idKey = Text(kSocialPendingId + suffix);
        Ref<System::String> valueKey = Text(kSocialPendingValue + suffix);
        if (SaveManager::HasKey(idKey))
            SaveManager::DeleteKey(idKey);
        if (SaveManager::HasKey(valueKey))
            SaveManager::DeleteKey(valueKey);
    }
}

// The two maps are read independently: a damaged text leaves the map made in Ctor in place and
// does not keep the other from loading.
void SocialCenter::LoadAchievementMaps()
{
    const std::string pending = Utf8(SaveManager::GetString(Text(kSocialPendingAchievements), Text("")));
    if (!pending.empty())
        if (Ref<ProgressMap> map = SocialProgressFromText(pending, "the pending achievements");
            map.GetObject() != nullptr)
            pendingAchievements = map;
    const std::string progress = Utf8(SaveManager::GetString(Text(kSocialAchievementProgress), Text("")));
    if (!progress.empty())
        if (Ref<ProgressMap> map = SocialProgressFromText(progress, "the achievement progress");
            map.GetObject() != nullptr)
            achievementProgress = map;
}

// Empty maps are written as well, as "{}", which loads back as an empty map. After confirmation
// this is what removes a pending achievement from the save.
void SocialCenter::SaveAchievementMaps()
{
    SaveManager::SetString(Text(kSocialPendingAchievements), Text(SocialProgressToText(pendingAchievements)));
    SaveManager::SetString(Text(kSocialAchievementProgress), Text(SocialProgressToText(achievementProgress)));
}

// ---- events ----

void SocialCenter::AddSignedIn(Ref<System::Action<>> listener)
{
    Events().SignedIn.Add(listener);
}
void SocialCenter::RemoveSignedIn(Ref<System::Action<>> listener)
{
    Events().SignedIn.Remove(listener);
}
void SocialCenter::AddSignInFailed(Ref<System::Action<Ref<System::String>>> listener)
{
    Events().SignInFailed.Add(listener);
}
void SocialCenter::RemoveSignInFailed(Ref<System::Action<Ref<System::String>>> listener)
{
    Events().SignInFailed.Remove(listener);
}

void SocialCenter::DescribeClass(ambrel::ClassBuilder<SocialCenter>& c)
{
    // Marks the state as private and not serialized: it is rebuilt by Ctor and the loaders in
    // Awake. A new run-time field belongs in the list below with the same flags.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<SingletonBehaviour<SocialCenter>>()
        .VELTO_FIELD(SocialCenter, friendsById, kRunTime)
        .VELTO_FIELD(SocialCenter, friendScoresById, kRunTime)
        .VELTO_FIELD(SocialCenter, friendScoreCache, kRunTime)
        .VELTO_FIELD(SocialCenter, pendingScores, kRunTime)
        .VELTO_FIELD(SocialCenter, achievementProgress, kRunTime)
        .VELTO_FIELD(SocialCenter, pendingAchievements, kRunTime)
        .VELTO_FIELD(SocialCenter, requestQueue, kRunTime)
        .VELTO_FIELD(SocialCenter, cachedPhoto, kRunTime)
        .VELTO_FIELD(SocialCenter, signInRequest, kRunTime)
        .VELTO_FIELD(SocialCenter, friendListRequest, kRunTime)
        .VELTO_FIELD(SocialCenter, friendScoresRequest, kRunTime)
        .VELTO_FIELD(SocialCenter, photoRequest, kRunTime)
        .VELTO_FIELD(SocialCenter, leaderboardViewRequest, kRunTime)
        .VELTO_FIELD(SocialCenter, achievementsViewRequest, kRunTime)
        .StaticField("SignedIn", &s_Statics.SignedIn.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SignInFailed", &s_Statics.SignInFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SignedOut", &s_Statics.SignedOut.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("FriendsLoaded", &s_Statics.FriendsLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("FriendsFailed", &s_Statics.FriendsFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("FriendScoresLoaded", &s_Statics.FriendScoresLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("FriendScoresFailed", &s_Statics.FriendScoresFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("ScoreReported", &s_Statics.ScoreReported.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("ScoreReportFailed", &s_Statics.ScoreReportFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("LocalPlayerPhotoLoaded", &s_Statics.LocalPlayerPhotoLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("LocalPlayerPhotoFailed", &s_Statics.LocalPlayerPhotoFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SignInStartedNotice", &s_Statics.SignInStartedNotice.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("FirstSignInNotice", &s_Statics.FirstSignInNotice.m_Listeners, ambrel::kFieldPrivate)
        .VELTO_METHOD(SocialCenter, IsAvailable, kVirtual)
        .VELTO_METHOD(SocialCenter, IsAuthenticated, kVirtual)
        .VELTO_METHOD(SocialCenter, Authenticate, kVirtual)
        .VELTO_METHOD(SocialCenter, OnSignInSucceeded, kVirtual)
        .VELTO_METHOD(SocialCenter, OnSignInFailed, kVirtual)
        .VELTO_METHOD(SocialCenter, OnSignInStarted)
        .VELTO_METHOD(SocialCenter, SignOut, kVirtual)
        .VELTO_METHOD(SocialCenter, MarkFirstSignIn, kVirtual)
        .VELTO_METHOD(SocialCenter, OnFirstSignIn, kVirtual)
        .VELTO_METHOD(SocialCenter, IsLocalPlayer, kVirtual)
        .VELTO_METHOD(SocialCenter, LocalPlayerId, kVirtual)
        .VELTO_METHOD(SocialCenter, LocalPlayerName, kVirtual)
        .VELTO_METHOD(SocialCenter, LoadFriends, kVirtual)
        .VELTO_METHOD(SocialCenter, OnFriendsLoaded, kVirtual)
        .VELTO_METHOD(SocialCenter, OnFriendsFailed, kVirtual)
        .VELTO_METHOD(SocialCenter, LoadFriendScores, kVirtual)
        .VELTO_METHOD(SocialCenter, OnFriendScoresLoaded, kVirtual)
        .VELTO_METHOD(SocialCenter, OnFriendScoresFailed, kVirtual)
        .VELTO_METHOD(SocialCenter, LoadLocalPlayerPhoto, kVirtual)
        .VELTO_METHOD(SocialCenter, OnPhotoLoaded)
        .VELTO_METHOD(SocialCenter, OnPhotoFailed)
        .VELTO_METHOD(SocialCenter, ReportScore, kVirtual)
        .VELTO_METHOD(SocialCenter, OnLeaderboardViewOpening, kVirtual)
        .VELTO_METHOD(SocialCenter, IsAchievementUnlocked, kVirtual)
        .VELTO_METHOD(SocialCenter, UnlockAchievement, kVirtual)
        .VELTO_METHOD(SocialCenter, SubmitPendingAchievements, kVirtual)
        .VELTO_METHOD(SocialCenter, ResetAchievements, kVirtual)
        .VELTO_METHOD(SocialCenter, SetPendingAchievement, kVirtual)
        .VELTO_METHOD(SocialCenter, GetFriends)
        .VELTO_METHOD(SocialCenter, GetFriendScores)
        .VELTO_METHOD(SocialCenter, DumpFriends)
        .VELTO_METHOD(SocialCenter, DumpFriendScores)
        .VELTO_METHOD(SocialCenter, ShowLeaderboard, kVirtual)
        .VELTO_METHOD(SocialCenter, ShowLeaderboards)
        .VELTO_METHOD(SocialCenter, ShowAchievements)
        .VELTO_METHOD(SocialCenter, OnViewRequestFinished)
        .VELTO_METHOD(SocialCenter, CheckSignedIn)
        .VELTO_METHOD(SocialCenter, IsSignInDeclined)
        .VELTO_METHOD(SocialCenter, SetSignInDeclined);
}

// ---- the plug-in back end ----

void PluginSocialCenter::Awake()
{
    SocialCenter::Awake();
    if (IsInstance())
    {
        Ref<PluginSocialCenter> self(this);
        auto& events = GameCenterEvents::Events();
        events.AchievementReported.Add(
            IDEVENT_LISTENER(IDEvent<Ref<System::String>>, PluginSocialCenter, OnAchievementReported, self));
        events.AchievementReportFailed.Add(
            IDEVENT_LISTENER(IDEvent<Ref<System::String>>, PluginSocialCenter, OnAchievementReportFailed, self));
    }
}

// Mirrors Awake, and unsubscribes before the base OnDestroy because IsInstance has to be answered
// while this object may still be registered. Listeners left behind would call into a destroyed
// component.
void PluginSocialCenter::OnDestroy()
{
    if (IsInstance())
    {
        Ref<PluginSocialCenter> self(this);
        auto& events = GameCenterEvents::Events();
        events.AchievementReported.Remove(
            IDEVENT_LISTENER(IDEvent<Ref<System::String>>, PluginSocialCenter, OnAchievementReported, self));
        events.AchievementReportFailed.Remove(
            IDEVENT_LISTENER(IDEvent<Ref<System::String>>, PluginSocialCenter, OnAchievementReportFailed, self));
    }
    SocialCenter::OnDestroy();
}

bool PluginSocialCenter::IsAuthenticated()
{
    return plugins::GameCenter::Backend().IsAuthenticated();
}

// Raises the event only if a player was signed in, so repeated calls while signed out stay silent.
void PluginSocialCenter::SignOut()
{
    if (IsAuthenticated())
        Events().SignedOut.Raise();
}

Ref<System::String> PluginSocialCenter::LocalPlayerId()
{
    return Text(plugins::GameCenter::Backend().PlayerId());
}

Ref<System::String> PluginSocialCenter::LocalPlayerName()
{
    return Text(plugins::GameCenter::Backend().PlayerAlias());
}

// The score is recorded as pending before it is sent, so it is kept when the request fails or the
// game ends first, provided a pause or quit has saved it. Unlike sign-in, reports have no slot:
// each call queues its own request.
void PluginSocialCenter::ReportScore(int64_t score, Ref<System::String> leaderboardId)
{
    RecordPendingScore(leaderboardId, score);
    Ref<PluginSocialCenter> self(this);
    Ref<ScoreReportRequest> request = ScoreReportRequest::Create(leaderboardId, score);
    request->succeeded.Add(IDEVENT_LISTENER(RequestListener, PluginSocialCenter, OnScoreReported, self));
    request->failed.Add(IDEVENT_LISTENER(RequestListener, PluginSocialCenter, OnScoreReportFailed, self));
    requestQueue->Add(request);
}

void PluginSocialCenter::OnScoreReported(Ref<SocialRequest> request)
{
    Ref<System::String> board = As<ScoreReportRequest>(request)->leaderboardId;
    ClearPendingScore(board);
    Events().ScoreReported.Raise(board);
}

// The pending score is left in place, so the next save still writes it; only a confirmed report
// clears it.
void PluginSocialCenter::OnScoreReportFailed(Ref<SocialRequest> request)
{
    Events().ScoreReportFailed.Raise(request->Error());
}

// Progress is noted locally before the plug-in confirms it, so IsAchievementUnlocked answers true
// as soon as 100 is reported. Signed out, the value waits in pendingAchievements for
// SubmitPendingAchievements.
void PluginSocialCenter::ReportAchievementProgress(Ref<System::String> id, float percent)
{
    float stored = 0.0f;
    if (!achievementProgress->TryGetValue(id, stored))
        achievementProgress->Add(id, 0.0f);
    // A finished achievement is closed: once 100 is stored, a later report of 40 neither lowers it
    // nor is sent. For a new id stored is 0 and the report goes on.
    if (stored >= 100.0f)
        return;
    SetPendingAchievement(id, percent);
    achievementProgress->set_Item(id, percent);
    if (IsAuthenticated())
        plugins::GameCenter::Backend().ReportAchievement(Utf8(id), percent);
}

// Does nothing while signed out. Sending does not remove an entry; OnAchievementReported does, so
// an unconfirmed one is sent again on the next call.
void PluginSocialCenter::SubmitPendingAchievements()
{
    if (!IsAuthenticated())
        return;
    // The plug-in may confirm at once and shrink the map: send from a copy.
    Ref<ProgressMap> copy = New<ProgressMap>();
    for (auto entry : *pendingAchievements)
        copy->Add(entry.key, entry.value);
    for (auto entry : *copy)
        plugins::GameCenter::Backend().ReportAchievement(Utf8(entry.key), entry.value);
}

void PluginSocialCenter::ResetAchievements()
{
    plugins::GameCenter::Backend().ResetAchievements();
}

// Removes the pending entry only; achievementProgress keeps the percentage, which
// IsAchievementUnlocked reads.
void PluginSocialCenter::OnAchievementReported(Ref<System::String> id)
{
    if (id.GetObject() != nullptr)
        pendingAchievements->Remove(id);
}

// Nothing to undo on failure: the entry is still in pendingAchievements and goes out with the next
// SubmitPendingAchievements.
void PluginSocialCenter::OnAchievementReportFailed(Ref<System::String>) {}

// Only the handlers this class adds are listed; the overridden methods are already registered as
// virtual by SocialCenter, named here as the parent.
void PluginSocialCenter::DescribeClass(ambrel::ClassBuilder<PluginSocialCenter>& c)
{
    c.Parent<SocialCenter>()
        .VELTO_METHOD(PluginSocialCenter, OnScoreReported)
        .VELTO_METHOD(PluginSocialCenter, OnScoreReportFailed)
        .VELTO_METHOD(PluginSocialCenter, OnAchievementReported)
        .VELTO_METHOD(PluginSocialCenter, OnAchievementReportFailed);
}
} // namespace tovanix
