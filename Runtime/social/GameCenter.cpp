/*
 * Carries requests from script code to the shared kit::GameKit and brings the answers back as
 * calls on the script class GameCenterPlatform or on a leaderboard object. Answers may arrive on
 * other threads, so data calls go through RunOnMainThread and most closing callbacks through
 * GameCenterResultQueue, whose DeliverOne drains the waiting data calls and then makes one closing
 * callback. s_QueueLock guards those two lines; s_StateLock guards the screen flags, the photo,
 * the achievement cache and the leaderboard records. A request keeps its script callback alive
 * through a shared CallbackHold that its lambdas capture.
 */
#include "Runtime/social/GameCenter.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "Platform/kit/GameKit.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureFormat.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
using kit::GameKitImage;
using kit::GameKitResult;

// ---- the value records, laid out as the script side declares them ----
struct GcUserProfileDataRecord
{
    // Field order and types must match the script declaration, because PushStruct hands over the
    // address of the whole record. The flag is an int32_t holding 0 or 1.
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    int32_t isFriend;
    ScriptingObjectPtr image;
};

// Copied straight into the elements of a script array, so a field added here has to be added on
// the script side too; RecordClass turns the record away when the sizes differ.
struct GcAchievementDataRecord
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
};

struct GcAchievementDescriptionDataRecord
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    // Null when the record is first sent; the picture follows by index through
    // SetAchievementDescriptionImage.
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};

struct GcScoreDataRecord
{
    ScriptingStringPtr leaderboardIdentifier;
    // The 64-bit score travels as two halves. 5000000000 becomes low 705032704 and high 1, since 1
    // * 4294967296 + 705032704 gives it back; -1 becomes low 4294967295 and high -1.
    uint32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerIdentifier;
    int32_t rank;
};

// ---- process-wide state ----

// The result queue: the final callbacks, one per frame, and the data calls
// that came from game-centre threads, run before each final one.
RecursiveLock s_QueueLock;
// Both lines are guarded by s_QueueLock, and s_Waiting is changed under that lock together with
// them, so it equals the sum of their sizes whenever the lock is free.
std::deque<QueuedGameCenterCall> s_Queue;
std::deque<std::function<void()>> s_DataCalls;
// Calls waiting in either line: the per-frame delivery reads it without the
// lock and returns at once when nothing waits, as in most frames.
std::atomic<size_t> s_Waiting{0};

// The one lock over the back end's shared state below.
RecursiveLock s_StateLock;
// Makes EnsureGameCenterState do its work once.
bool s_StateCreated = false;
ScriptingDomainPtr s_RootDomain = nullptr;
// Written by the sign-in answer on whichever thread that comes, and turned into a texture later by
// GameCenterUserImage, since textures are made on the main thread.
std::optional<GameKitImage> s_LocalPhoto; // the last photo of the local player
bool s_LocalPhotoChanged = false;         // not yet made into the image
ManagedHandle s_LocalPlayerImage;         // main thread only
// Empty optional means that no load or report has filled it yet, and the next progress report
// loads first. An optional holding an empty map counts as filled, and reports then go ahead
// without loading.
std::optional<std::map<std::string, kit::GameKitAchievement>> s_AchievementCache;
// Copied into an achievement at the moment it is reported, so a change affects later reports and
// not those already sent.
bool s_DefaultAchievementBanner = false;
// Set when the login view is presented and cleared by the next sign-in answer that does not ask
// for the view.
bool s_LoginScreenShown = false;
// ShowScreen keeps the address of this flag and of the next one in its closing callback, so both
// need static storage.
bool s_AchievementScreenShown = false;
bool s_LeaderboardScreenShown = false;
// Records created and not yet freed, including released ones that still wait for their answer.
std::atomic<int32_t> s_LeaderboardRecords{0};

// Atomic because it is read without a lock on each platform call. Null means no observer.
std::atomic<GameCenterCallObserver> s_Observer{nullptr};

kit::GameKit* GameKit()
{
    // Null where there is no game centre. Callers test the result and ask again inside their
    // answers instead of keeping the pointer from the time of the request.
    return kit::SharedGameKit();
}

ScriptingStringPtr ScriptTextOrNull(const std::optional<std::string>& text)
{
    // Absent text becomes a null script string, while present but empty text is still passed on as
    // a string of length 0, so the script side can tell the two apart.
    return text ? NewScriptStringLen(text->data(), static_cast<uint32_t>(text->size())) : nullptr;
}

ScriptingStringPtr ScriptText(const std::string& text)
{
    return NewScriptStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

std::optional<std::string> ErrorText(const GameKitResult& error)
{
    // Gives no text in two cases: there was no error, or the error came without a description.
    // Callers that need to know whether it failed must test the error itself.
    return error ? error->description : std::nullopt;
}

// Script code and textures belong to the main thread (the script side's
// statics are plain fields, Texture2D is main-thread only): an answer that
// arrives on a game-centre thread hands its data calls to the main thread,
// where the next frame's delivery runs them in arrival order, before the
// final callback delivered with them. On the main thread they run at once.
void RunOnMainThread(std::function<void()> work)
{
    // Inline work runs without s_QueueLock held and has finished when this returns, so on the main
    // thread the caller's next statement already sees its effect.
    if (IsMainThread())
    {
        work();
        return;
    }
    RecursiveLockScope lock(s_QueueLock);
    s_DataCalls.push_back(std::move(work));
    // Counted under the lock, after the push. The release order pairs with the acquire load in
    // DeliverOne, which reads the counter without the lock.
    s_Waiting.fetch_add(1, std::memory_order_release);
}

// ---- images ----

// A Texture2D made the way script textures are, sized to the image and
// holding its decoded PNG; the default image is an empty 76 × 76 one.
ScriptingObjectPtr NewGameCenterTexture(int32_t width, int32_t height, const std::vector<uint8_t>* png)
{
    // Call from the main thread; the callers reach this through RunOnMainThread or, for the local
    // player's image, directly from the main thread.
    auto* texture = static_cast<::Texture2D*>(
        Object::Produce(::Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    // The size tests come first, so InitTexture is not reached with a zero, negative or too large
    // edge. In that case made is false, the PNG is not decoded, and the caller still gets a
    // wrapper for the texture object.
    const bool made =
        width > 0 && height > 0 && width <= kMaxTextureEdge && height <= kMaxTextureEdge &&
        texture->InitTexture(width, height, static_cast<int32_t>(TextureFormat::ARGB32), 0, 1, -1, nullptr);
    texture->OnLoaded(4);
    // A null or empty PNG leaves the texture at its initial size without content from a file; the
    // default image takes this way.
    if (made && png != nullptr && !png->empty())
        texture->LoadImage(png->data(), png->size(), 0, false);
    return ScriptWrapperOf(texture);
}

ScriptingObjectPtr DefaultGameCenterImage()
{
    return NewGameCenterTexture(76, 76, nullptr);
}

// A photo answer: the photo when one came (with or without an error), else
// the default image.
ScriptingObjectPtr ImageFromAnswer(const std::optional<GameKitImage>& image)
{
    if (!image)
        return DefaultGameCenterImage();
    return NewGameCenterTexture(image->width, image->height, &image->png);
}

// ---- queue records ----

// A request's hold on its script callback: a pinned handle taken when the
// request starts, released with the last copy of the request's state (a
// queued call takes a handle of its own).
struct CallbackHold
{
    // Owned by this object alone. Copying is deleted below because two copies would each release
    // the same handle in their destructors.
    ManagedHandle handle;
    explicit CallbackHold(ScriptingObjectPtr callback)
    {
        // A script may pass no callback. The hold then exists with an unacquired handle, which
        // QueuedCall tells apart from having no hold at all.
        if (callback != nullptr)
            ManagedHandle::Acquire(handle, callback, kManagedHandleStrongCached);
    }
    ~CallbackHold() { ManagedHandle::Release(handle); }
    CallbackHold(const CallbackHold&) = delete;
    CallbackHold& operator=(const CallbackHold&) = delete;
    ScriptingObjectPtr Object() const { return static_cast<ScriptingObjectPtr>(handle.GetTarget()); }
};
using CallbackHoldPtr = std::shared_ptr<CallbackHold>;

// Shared ownership lets each lambda of a request capture the hold by value; the handle goes when
// the last of these lambdas is destroyed.
CallbackHoldPtr Hold(ScriptingObjectPtr callback)
{
    return std::make_shared<CallbackHold>(callback);
}

// Builds a call that no longer depends on the request. With a hold and {1}, DeliverOne later
// passes the callback and then 1; with a null hold and {0} it passes 0 alone.
QueuedGameCenterCall QueuedCall(const char* method, const CallbackHoldPtr& hold, std::initializer_list<int32_t> numbers)
{
    QueuedGameCenterCall call;
    call.methodName = method;
    if (hold != nullptr)
    {
        // Set even when the script gave a null callback, so that an argument is still pushed in
        // its place and the following numbers do not move up by one.
        call.hasCallback = true;
        // The call needs a handle of its own, because the request's lambdas and their hold may be
        // gone by the time the call is delivered.
        if (ScriptingObjectPtr callback = hold->Object())
            ManagedHandle::Acquire(call.callback, callback, kManagedHandleStrongCached);
    }
    // The record has room for two numbers; further ones would be dropped without a message.
    for (int32_t number : numbers)
        if (call.numberCount < 2)
            call.numbers[call.numberCount++] = number;
    return call;
}

void Queue(const char* method, const CallbackHoldPtr& hold, std::initializer_list<int32_t> numbers)
{
    GameCenterResultQueue::Push(QueuedCall(method, hold, numbers));
}

// Sign-in has no script callback to hold, so the arguments are the result and the text.
void QueueAuthenticateAnswer(int32_t result, std::optional<std::string> error)
{
    QueuedGameCenterCall call = QueuedCall("AuthenticateCallbackWrapper", nullptr, {result});
    // Set also when there is no error text, so the script method still receives its second
    // argument, as null.
    call.hasText = true;
    call.text = std::move(error);
    GameCenterResultQueue::Push(std::move(call));
}

// Calls the script at once and not through the queue, so use it from work given to
// RunOnMainThread.
void CallWithNumber(const char* method, int32_t number)
{
    CallGameCenterPlatform(method, [number](ScriptCall& call) { call.PushInt32(number); });
}

// Makes the texture before the script call is set up, and so shares the main-thread rule of the
// texture code. A missing image turns into the default one.
void CallWithImage(const char* method, const std::optional<GameKitImage>& image, int32_t index)
{
    ScriptingObjectPtr texture = ImageFromAnswer(image);
    CallGameCenterPlatform(method,
                           [texture, index](ScriptCall& call)
                           {
                               call.PushObject(texture);
                               call.PushInt32(index);
                           });
}

// ---- players ----

enum class PlayerKind
{
    // The kind selects the script methods below and, in LoadUserIds, how the friend flag is found.
    kFriends,
    kUsers,
};

// This and the next two functions give the names of the script methods for a kind; they are looked
// up at run time, so a renamed script method must be renamed here as well.
const char* ClearMethod(PlayerKind kind)
{
    return kind == PlayerKind::kFriends ? "ClearFriends" : "ClearUsers";
}
const char* SetMethod(PlayerKind kind)
{
    // The user variant is singular, unlike ClearUsers.
    return kind == PlayerKind::kFriends ? "SetFriends" : "SetUser";
}
const char* ImageMethod(PlayerKind kind)
{
    return kind == PlayerKind::kFriends ? "SetFriendImage" : "SetUserImage";
}

// One players request's photo answers, counted for that request alone.
struct PhotoCount
{
    // Set before the first photo is requested and not changed afterwards, so an early answer
    // cannot be mistaken for the last one.
    int32_t total = 0;
    // Raised under s_StateLock. With a total of 3, the answers see 1, 2 and 3, and the one that
    // sees 3 runs complete.
    int32_t answered = 0;
    std::function<void()> complete;
};

// Sends the list in three stages: a clear call with the size, one record per player with the
// default image, then each photo by index as it arrives. complete runs after the last photo
// answer, whether or not the photos could be loaded.
void ProcessPlayers(const std::vector<kit::GameKitPlayer>& players, PlayerKind kind,
                    const std::function<bool(const kit::GameKitPlayer&)>& isFriend, std::function<void()> complete)
{
    // The index in this list ties a later photo to its record, so the order of players must stay
    // the same through all stages.
    const int32_t count = static_cast<int32_t>(players.size());
    if (count == 0)
    {
        // With no players there will be no photo answer to finish the request, so the list is
        // cleared and complete is called here.
        RunOnMainThread([kind] { CallWithNumber(ClearMethod(kind), 0); });
        complete();
        return;
    }
    // The friend test is run now, on the answering thread; the work for the main thread then
    // carries plain numbers and its own copy of the players.
    std::vector<int32_t> friends;
    friends.reserve(players.size());
    for (const kit::GameKitPlayer& player : players)
        friends.push_back(isFriend(player) ? 1 : 0);
    auto counter = std::make_shared<PhotoCount>();
    counter->total = count;
    counter->complete = std::move(complete);
    // Handed over before any photo is requested. The data line keeps its order, so the record at
    // an index is set before the image for that index can arrive.
    RunOnMainThread(
        [kind, players, friends, count]
        {
            CallWithNumber(ClearMethod(kind), count);
            for (int32_t i = 0; i < count; ++i)
            {
                // The record is on the stack and pushed by address, which is enough because the
                // script call has finished before the loop goes on.
                GcUserProfileDataRecord record{};
                record.userName = ScriptTextOrNull(players[i].alias);
                record.userID = ScriptText(players[i].playerID);
                record.isFriend = friends[i];
                // Stands in until the photo answer replaces it.
                record.image = DefaultGameCenterImage();
                CallGameCenterPlatform(SetMethod(kind),
                                       [&record, i](ScriptCall& call)
                                       {
                                           call.PushStruct(&record);
                                           call.PushInt32(i);
                                       });
            }
        });
    // Used without a test, so a non-empty player list may be passed only while GameKit() is not
    // null.
    kit::GameKit* gameKit = GameKit();
    for (int32_t i = 0; i < count; ++i)
    {
        gameKit->LoadPhoto(players[i].playerID,
                           [counter, kind, i](std::optional<GameKitImage> photo, GameKitResult)
                           {
                               // The photo goes to the main thread before the answer is counted.
                               // If two photos come on two threads, both data calls are in line
                               // before the second answer makes the count 2 and complete queues
                               // the closing callback, so the script gets both images first.
                               RunOnMainThread([kind, photo, i] { CallWithImage(ImageMethod(kind), photo, i); });
                               bool last = false;
                               {
                                   // Several photo answers may come at the same moment. Raising
                                   // and comparing under one lock lets exactly one of them see the
                                   // total.
                                   RecursiveLockScope lock(s_StateLock);
                                   last = ++counter->answered == counter->total;
                               }
                               // Run after the lock is let go, since complete queues a call and
                               // need not keep other threads from the shared state.
                               if (last)
                                   counter->complete();
                           });
    }
}

// Resolves identifiers into players and passes them to ProcessPlayers. Each way out either calls
// complete or hands it on, so the script is not left waiting after an empty list, a missing game
// centre or a failed load.
void LoadUserIds(const std::vector<std::string>& identifiers, PlayerKind kind, std::function<void()> complete)
{
    kit::GameKit* gameKit = GameKit();
    if (identifiers.empty() || gameKit == nullptr)
    {
        complete();
        return;
    }
    gameKit->LoadPlayers(identifiers,
                         [kind, complete](std::vector<kit::GameKitPlayer> players, GameKitResult error)
                         {
                             // Asked again because the answer may come long after the request.
                             kit::GameKit* answering = GameKit();
                             // No clear call is sent here: the request ends with the closing
                             // callback alone.
                             if (error || players.empty() || answering == nullptr)
                             {
                                 complete();
                                 return;
                             }
                             // These identifiers came from the friend list itself, so each player
                             // counts as a friend.
                             if (kind == PlayerKind::kFriends)
                             {
                                 ProcessPlayers(
                                     players, kind, [](const kit::GameKitPlayer&) { return true; }, complete);
                                 return;
                             }
                             // Without a loader for friend players, the flag on the player object
                             // is the source.
                             if (!answering->HasFriendPlayerLoader())
                             {
                                 ProcessPlayers(
                                     players, kind, [](const kit::GameKitPlayer& player) { return player.isFriend; },
                                     complete);
                                 return;
                             }
                             // The friend list is fetched to compare identifiers. Its error is not
                             // looked at: if the list comes back empty, all players get the flag
                             // 0.
                             answering->LoadFriendPlayers(
                                 [players, kind, complete](std::vector<kit::GameKitPlayer> friendPlayers, GameKitResult)
                                 {
                                     // Shared so that copies of the test function use one set. For
                                     // players A and B and friends B and C, the flags become 0 and
                                     // 1.
                                     auto friendIDs = std::make_shared<std::set<std::string>>();
                                     for (const kit::GameKitPlayer& friendPlayer : friendPlayers)
                                         friendIDs->insert(friendPlayer.playerID);
                                     ProcessPlayers(
                                         players, kind,
                                         [friendIDs](const kit::GameKitPlayer& player)
                                         { return friendIDs->count(player.playerID) != 0; },
                                         complete);
                                 });
                         });
}

// ---- achievements ----

// Fills the cache from a load when it is still missing.
void BuildAchievementCacheIfMissing(const std::vector<kit::GameKitAchievement>& achievements)
{
    // Two reports may both start a load before the cache exists. The first answer fills it and
    // records its own progress; the second must find it and leave it alone, or that progress would
    // be overwritten by the older loaded value.
    RecursiveLockScope lock(s_StateLock);
    if (s_AchievementCache)
        return;
    s_AchievementCache.emplace();
    for (const kit::GameKitAchievement& achievement : achievements)
        (*s_AchievementCache)[achievement.identifier] = achievement;
}

// Decides from the cache whether a report is worth sending, updates the cache, and sends a copy.
// The script callback gets 1 when the report was accepted and 0 when it failed or was not sent.
void ReportWithCache(const std::string& identifier, double progress, const CallbackHoldPtr& hold)
{
    kit::GameKitAchievement report;
    {
        RecursiveLockScope lock(s_StateLock);
        // The caller's look at the cache and this lock are separate steps, so the cache may have
        // been reset in between; the map must exist before it is searched.
        if (!s_AchievementCache)
            s_AchievementCache.emplace();
        auto found = s_AchievementCache->find(identifier);
        if (found != s_AchievementCache->end())
        {
            kit::GameKitAchievement& cached = found->second;
            // Only a real advance is sent. With 50 cached, 50 or 40 is answered with 0 and 60 goes
            // on; with 100 cached nothing goes on. The negated comparison also turns away a
            // progress that is not a number.
            if (cached.percentComplete >= 100.0 || !(progress > cached.percentComplete))
            {
                // Takes s_QueueLock while s_StateLock is held. The order is state first, queue
                // second; code that holds the queue lock must not take the state lock, or two
                // threads could block each other.
                Queue("ProgressCallbackWrapper", hold, {0});
                return;
            }
            cached.showsCompletionBanner = s_DefaultAchievementBanner;
            cached.percentComplete = progress;
            cached.completed = progress >= 100.0;
            // Copied out so that the report can be sent after the lock is released.
            report = cached;
        }
        else
        {
            // An identifier the load did not contain gets an entry too, and later reports are
            // compared with it.
            report.identifier = identifier;
            report.percentComplete = progress;
            report.completed = progress >= 100.0;
            report.showsCompletionBanner = s_DefaultAchievementBanner;
            (*s_AchievementCache)[identifier] = report;
        }
    }
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        Queue("ProgressCallbackWrapper", hold, {0});
        return;
    }
    gameKit->ReportAchievements({report}, [hold](GameKitResult error)
                                { Queue("ProgressCallbackWrapper", hold, {error ? 0 : 1}); });
}

// ---- value records ----

// The script class of a value record, when it has the layout written here;
// otherwise null, logged.
template <typename Record>
ScriptingClassPtr RecordClass(ScriptingClassPtr ScriptingClassCache::*member, const char* what)
{
    // The member pointer selects the class, for example &ScriptingClassCache::gcScoreData. Only
    // the total size is compared, so two swapped fields of equal size would not be noticed here;
    // field order has to be kept the same on both sides by hand.
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    ScriptingClassPtr klass = cache != nullptr ? cache->*member : nullptr;
    if (klass == nullptr || ClassValueSize(klass) != static_cast<int32_t>(sizeof(Record)))
    {
        ErrorPrintf("GameCenter: the script %s record is missing or has another layout\n", what);
        return nullptr;
    }
    return klass;
}

// "AchievementCallbackWrapper" and "ScoreLoaderCallbackWrapper": the
// request's callback and its records, at once.
void CallWithRecords(const char* method, const CallbackHoldPtr& hold, ScriptingArrayPtr array)
{
    // Unlike a queued call, this one takes the callback directly from the hold, which the calling
    // lambda keeps alive until the script returns.
    ScriptingObjectPtr target = hold->Object();
    CallGameCenterPlatform(method,
                           [target, array](ScriptCall& call)
                           {
                               call.PushObject(target);
                               call.PushArray(array);
                           });
}

// ---- scores ----

ScriptingArrayPtr NewScoreArray(const std::vector<kit::GameKitScore>& scores, bool log)
{
    // Returns null only when the script class does not match. An empty list of scores gives an
    // array of length 0.
    ScriptingClassPtr klass = RecordClass<GcScoreDataRecord>(&ScriptingClassCache::gcScoreData, "score");
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = NewScriptArray(klass, sizeof(GcScoreDataRecord), scores.size());
    for (size_t i = 0; i < scores.size(); ++i)
    {
        const kit::GameKitScore& score = scores[i];
        GcScoreDataRecord record{};
        record.leaderboardIdentifier = ScriptText(score.leaderboardIdentifier);
        // Converted to unsigned before the split, so the shift brings in zeros and the two halves
        // are the plain bit halves of the value, also for a negative score.
        record.valueLow = static_cast<uint32_t>(static_cast<uint64_t>(score.value));
        record.valueHigh = static_cast<int32_t>(static_cast<uint64_t>(score.value) >> 32);
        record.date = static_cast<int32_t>(score.date);
        record.formattedValue = ScriptText(score.formattedValue);
        record.playerIdentifier = ScriptText(score.playerID);
        record.rank = score.rank;
        *static_cast<GcScoreDataRecord*>(ArrayElementAddress(array, i, sizeof(GcScoreDataRecord))) = record;
        // Turned off for the local player's own score, which is not part of the numbered list.
        if (log)
            ConsolePrintf("Nr %d: %s - %s - %lld\n", static_cast<int>(i), score.playerID.c_str(),
                          score.formattedValue.c_str(), static_cast<long long>(score.date));
    }
    return array;
}

void LogScoreError(const GameKitResult& error)
{
    // The text "(null)" is printed when the error has no description; a null pointer must not
    // reach the format.
    ConsolePrintf("Failed to load scores %s\n", ErrorText(error).value_or("(null)").c_str());
}

void ReportFocus(bool focused)
{
    // The views open and close on game-centre answers, while the focus change belongs to the main
    // thread.
    RunOnMainThread([focused] { SetApplicationFocus(focused); });
}
} // namespace

// ---- the leaderboard record ----

struct GcLeaderboardRecord
{
    // Weak, so a record does not keep the script leaderboard alive; its target can be gone when
    // the scores arrive.
    ManagedHandle scriptLeaderboard; // weak
    // True from the request until the answer has been handled on the main thread. While it is true
    // the pending answer still uses the record.
    bool loading = false;
    // Set when the script lets go during a load; it passes the duty to free the record to the
    // answer.
    bool released = false;
    std::optional<kit::GameKitLeaderboardQuery> leaderboard; // the game centre's, once made
};

// ---- the result queue ----

void GameCenterResultQueue::Push(QueuedGameCenterCall call)
{
    RecursiveLockScope lock(s_QueueLock);
    s_Queue.push_back(std::move(call));
    s_Waiting.fetch_add(1, std::memory_order_release);
}

// Counts the closing callbacks; waiting data calls are not included.
size_t GameCenterResultQueue::Size()
{
    RecursiveLockScope lock(s_QueueLock);
    return s_Queue.size();
}

void GameCenterResultQueue::Clear()
{
    // The calls are moved out first, so their handles are released without holding up threads that
    // want to push.
    std::deque<QueuedGameCenterCall> calls;
    {
        RecursiveLockScope lock(s_QueueLock);
        calls.swap(s_Queue);
        s_DataCalls.clear();
        // Stored under the lock that emptied both lines; otherwise a push in between would be
        // waiting without being counted.
        s_Waiting.store(0, std::memory_order_release);
    }
    // DeliverOne will not reach these calls, so their handles are released here.
    for (QueuedGameCenterCall& call : calls)
        ManagedHandle::Release(call.callback);
}

void GameCenterResultQueue::DeliverOne()
{
    // An older value read here does no more than put the delivery off to a later frame.
    if (s_Waiting.load(std::memory_order_acquire) == 0)
        return;
    // The data lane is looked at under the same lock as the final call is
    // taken, so data a game-centre thread handed over before a final call
    // always runs before it.
    QueuedGameCenterCall call;
    // Runs all waiting data, then makes one closing call. With D1 and D2 in the data line and F1
    // and F2 in the queue, this frame runs D1, D2 and F1, and the next one runs F2. If the queue
    // is empty it returns after the data.
    for (;;)
    {
        std::function<void()> data;
        {
            RecursiveLockScope lock(s_QueueLock);
            if (s_DataCalls.empty())
            {
                if (s_Queue.empty())
                    return;
                call = std::move(s_Queue.front());
                s_Queue.pop_front();
                // Relaxed is enough, since the lock already orders access to the lines.
                s_Waiting.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
            data = std::move(s_DataCalls.front());
            s_DataCalls.pop_front();
            s_Waiting.fetch_sub(1, std::memory_order_relaxed);
        }
        // Run with no lock held, so other threads can go on pushing. What they add to the data
        // line meanwhile is picked up by the next round of this loop.
        data();
    }
    // Arguments go in the fixed order callback, numbers, text. A progress answer becomes
    // (callback, 1), a failed sign-in (0, error text).
    CallGameCenterPlatform(call.methodName,
                           [&call](ScriptCall& script)
                           {
                               if (call.hasCallback)
                                   script.PushObject(static_cast<ScriptingObjectPtr>(call.callback.GetTarget()));
                               for (int32_t i = 0; i < call.numberCount; ++i)
                                   script.PushInt32(call.numbers[i]);
                               if (call.hasText)
                                   script.PushString(ScriptTextOrNull(call.text));
                           });
    // Only after the call, because until then the handle is what this code relies on to keep the
    // callback alive.
    ManagedHandle::Release(call.callback);
}

// Calls a static script method and returns when it has run, so context may point to locals of the
// caller. A missing class or method is logged and push is then not called.
void CallGameCenterPlatformWith(const char* methodName, void (*push)(ScriptCall&, const void*), const void* context)
{
    // Attached before anything of the script side is touched, as the caller's thread may be
    // unknown to it. Until EnsureGameCenterState has stored a domain, the root domain is asked for
    // directly.
    ThreadAttachScope attach(s_RootDomain != nullptr ? s_RootDomain : scripting::RootDomain());
    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    ScriptingClassPtr klass = cache != nullptr ? cache->gameCenterPlatform : nullptr;
    if (klass == nullptr)
    {
        ErrorPrintf("GameCenter: the script class GameCenterPlatform is missing; %s is not called\n", methodName);
        return;
    }
    ScriptCall call;
    call.InitStaticByName(klass, methodName);
    // Tested before the arguments are pushed; a name that does not match ends here with a log
    // line.
    if (call.GetMethod() == nullptr)
    {
        ErrorPrintf("GameCenter: GameCenterPlatform has no method %s\n", methodName);
        return;
    }
    push(call, context);
    // The observer sees the call with its arguments complete and before the script runs. The
    // pointer is loaded once, so it cannot turn null between the test and the use.
    if (GameCenterCallObserver observer = s_Observer.load())
        observer(methodName, call);
    call.Run();
}

void SetGameCenterCallObserver(GameCenterCallObserver observer)
{
    s_Observer.store(observer);
}

// ---- operations ----

void EnsureGameCenterState()
{
    // May be called repeatedly; later calls change nothing.
    RecursiveLockScope lock(s_StateLock);
    if (s_StateCreated)
        return;
    s_StateCreated = true;
    s_RootDomain = scripting::RootDomain();
}

// Answers at once when there is no game centre or the player is already signed in, and through the
// queue otherwise. The handler given to Authenticate can be called first to show the login view
// and again with the outcome.
void GameCenterAuthenticate()
{
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        CallGameCenterPlatform("AuthenticateCallbackWrapper",
                               [](ScriptCall& call)
                               {
                                   call.PushInt32(0);
                                   call.PushText("GameCenter is not supported");
                               });
        return;
    }
    if (gameKit->IsAuthenticated())
    {
        CallGameCenterPlatform("AuthenticateCallbackWrapper",
                               [](ScriptCall& call)
                               {
                                   call.PushInt32(1);
                                   call.PushString(nullptr);
                               });
        return;
    }
    gameKit->Authenticate(
        [](bool showLoginView, GameKitResult error)
        {
            kit::GameKit* answering = GameKit();
            if (answering == nullptr)
                return;
            if (showLoginView)
            {
                {
                    // The flag is set before the focus changes, so the later outcome knows that it
                    // has to give the focus back.
                    RecursiveLockScope lock(s_StateLock);
                    s_LoginScreenShown = true;
                }
                ReportFocus(false);
                answering->PresentLoginView();
                // No script answer yet: the player has still to use the view, and the outcome
                // comes with another call of this handler.
                return;
            }
            bool wasShown = false;
            {
                RecursiveLockScope lock(s_StateLock);
                // Reads and clears in one step, so the focus is returned once for a shown view and
                // not at all when none was shown.
                wasShown = std::exchange(s_LoginScreenShown, false);
            }
            if (wasShown)
                ReportFocus(true);
            // The state of the game centre decides, not the error: the error serves only as the
            // text, which may be null.
            if (!answering->IsAuthenticated())
            {
                QueueAuthenticateAnswer(0, ErrorText(error));
                return;
            }
            // The success answer waits for the photo, so that script code run by it can already
            // ask for the user's image. A failed photo load still answers 1.
            answering->LoadPhoto(answering->LocalPlayerID(),
                                 [](std::optional<GameKitImage> photo, GameKitResult)
                                 {
                                     {
                                         // Stored before the answer is queued, for the same
                                         // reason.
                                         RecursiveLockScope lock(s_StateLock);
                                         s_LocalPhoto = std::move(photo);
                                         s_LocalPhotoChanged = true;
                                     }
                                     QueueAuthenticateAnswer(1, std::nullopt);
                                 });
        });
}

bool GameCenterIsAuthenticated()
{
    kit::GameKit* gameKit = GameKit();
    return gameKit != nullptr && gameKit->IsAuthenticated();
}

// Gives an empty string both without a game centre and without an alias.
std::string GameCenterUserName()
{
    kit::GameKit* gameKit = GameKit();
    return gameKit != nullptr ? gameKit->LocalAlias().value_or(std::string()) : std::string();
}

std::string GameCenterUserID()
{
    kit::GameKit* gameKit = GameKit();
    return gameKit != nullptr ? gameKit->LocalPlayerID() : std::string();
}

bool GameCenterIsUnderage()
{
    kit::GameKit* gameKit = GameKit();
    return gameKit != nullptr && gameKit->IsUnderage();
}

// Main thread only, because it makes textures and uses s_LocalPlayerImage without a lock. Returns
// the stored image while the player is signed in, and otherwise makes and stores a default one.
ScriptingObjectPtr GameCenterUserImage()
{
    // The photo that came with the sign-in becomes the image here, on the
    // main thread, the first time it is asked for.
    std::optional<GameKitImage> photo;
    {
        RecursiveLockScope lock(s_StateLock);
        if (s_LocalPhotoChanged)
        {
            // Copied out under the lock; decoding the picture happens after it is released.
            // Clearing the flag keeps later calls from decoding the same photo again.
            photo = s_LocalPhoto;
            s_LocalPhotoChanged = false;
        }
    }
    if (photo)
    {
        // The old handle is let go before the new one is taken, as the variable holds one handle
        // at a time.
        ManagedHandle::Release(s_LocalPlayerImage);
        ManagedHandle::AcquireStrong(s_LocalPlayerImage, ImageFromAnswer(photo));
    }
    auto* image = static_cast<ScriptingObjectPtr>(s_LocalPlayerImage.GetTarget());
    if (GameCenterIsAuthenticated() && image != nullptr)
        return image;
    ScriptingObjectPtr made = DefaultGameCenterImage();
    ManagedHandle::Release(s_LocalPlayerImage);
    // Kept so that a signed-in player without a photo gets the same object at the next call.
    ManagedHandle::AcquireStrong(s_LocalPlayerImage, made);
    return made;
}

void GameCenterLoadFriends(ScriptingObjectPtr callback)
{
    CallbackHoldPtr hold = Hold(callback);
    // The trigger answers 1 also after a failure: the script side reads the
    // friends it received.
    std::function<void()> complete = [hold] { Queue("TriggerFriendsCallbackWrapper", hold, {1}); };
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        complete();
        return;
    }
    // Where friend players can be loaded directly, the step from identifiers to players is left
    // out.
    if (gameKit->HasFriendPlayerLoader())
    {
        gameKit->LoadFriendPlayers(
            [complete](std::vector<kit::GameKitPlayer> players, GameKitResult)
            {
                if (GameKit() == nullptr)
                {
                    complete();
                    return;
                }
                ProcessPlayers(
                    players, PlayerKind::kFriends, [](const kit::GameKitPlayer&) { return true; }, complete);
            });
        return;
    }
    // The error is not looked at: an empty list makes LoadUserIds finish the request at once.
    gameKit->LoadFriendIdentifiers([complete](std::vector<std::string> identifiers, GameKitResult)
                                   { LoadUserIds(identifiers, PlayerKind::kFriends, complete); });
}

void GameCenterLoadUsers(const std::vector<std::string>& identifiers, ScriptingObjectPtr callback)
{
    CallbackHoldPtr hold = Hold(callback);
    // The trigger for users takes the callback alone, with no number after it.
    LoadUserIds(identifiers, PlayerKind::kUsers, [hold] { Queue("TriggerUsersCallbackWrapper", hold, {}); });
}

void GameCenterLoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    CallbackHoldPtr hold = Hold(callback);
    // Queues the clear and then the trigger. The queue keeps their order, and as each frame makes
    // one closing call, the script sees them in different frames. The clear has no hold, so its
    // only argument is 0.
    auto fail = [hold](const std::optional<std::string>& description, bool log)
    {
        if (log)
            ConsolePrintf("Failed to load achievement descriptions %s\n", description.value_or("(null)").c_str());
        Queue("ClearAchievementDescriptions", nullptr, {0});
        Queue("TriggerAchievementDescriptionCallback", hold, {});
    };
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        fail(std::nullopt, false);
        return;
    }
    gameKit->LoadAchievementDescriptions(
        [hold, fail](std::vector<kit::GameKitAchievementDescription> descriptions, GameKitResult error)
        {
            kit::GameKit* answering = GameKit();
            if (error || answering == nullptr)
            {
                fail(ErrorText(error), error.has_value());
                return;
            }
            const int32_t count = static_cast<int32_t>(descriptions.size());
            RunOnMainThread(
                [descriptions, count]
                {
                    CallWithNumber("ClearAchievementDescriptions", count);
                    // Without a matching record class the descriptions are left out after the
                    // clear call; the closing trigger is queued separately and still comes.
                    if (RecordClass<GcAchievementDescriptionDataRecord>(
                            &ScriptingClassCache::gcAchievementDescriptionData, "description") == nullptr)
                        return;
                    for (int32_t i = 0; i < count; ++i)
                    {
                        const kit::GameKitAchievementDescription& description = descriptions[i];
                        GcAchievementDescriptionDataRecord record{};
                        record.identifier = ScriptText(description.identifier);
                        record.title = ScriptText(description.title);
                        record.image = nullptr;
                        record.achievedDescription = ScriptText(description.achievedDescription);
                        record.unachievedDescription = ScriptText(description.unachievedDescription);
                        record.hidden = description.hidden ? 1 : 0;
                        record.points = description.maximumPoints;
                        CallGameCenterPlatform("SetAchievementDescription",
                                               [&record, i](ScriptCall& call)
                                               {
                                                   call.PushStruct(&record);
                                                   call.PushInt32(i);
                                               });
                    }
                });
            // No image answers will come for an empty list, so the trigger is queued here.
            if (count == 0)
            {
                Queue("TriggerAchievementDescriptionCallback", hold, {});
                return;
            }
            // This request's image answers, failed ones included.
            auto counter = std::make_shared<PhotoCount>();
            counter->total = count;
            counter->complete = [hold] { Queue("TriggerAchievementDescriptionCallback", hold, {}); };
            for (int32_t i = 0; i < count; ++i)
            {
                answering->LoadDescriptionImage(
                    descriptions[i].identifier,
                    [counter, i](std::optional<GameKitImage> image, GameKitResult imageError)
                    {
                        // A failed image is not sent, which leaves the description's image null;
                        // it is still counted below, or the trigger would never come.
                        if (!imageError)
                            RunOnMainThread([image, i] { CallWithImage("SetAchievementDescriptionImage", image, i); });
                        bool last = false;
                        {
                            RecursiveLockScope lock(s_StateLock);
                            last = ++counter->answered == counter->total;
                        }
                        if (last)
                            counter->complete();
                    });
            }
        });
}

void GameCenterLoadAchievements(ScriptingObjectPtr callback)
{
    // Held while the load is open, although the script side keeps its
    // callbacks itself: the engine holds no script object without a handle.
    CallbackHoldPtr hold = Hold(callback);
    // Handles both the real answer and the case without a game centre. log is false in the latter,
    // which gives the script an empty array and leaves the cache missing.
    auto answer = [hold](std::vector<kit::GameKitAchievement> achievements, GameKitResult error, bool log)
    {
        if (error && log)
        {
            ConsolePrintf("Failed to load achievements %s\n", ErrorText(error).value_or("(null)").c_str());
            achievements.clear();
        }
        else if (!error && log)
        {
            RecursiveLockScope lock(s_StateLock);
            // A successful load starts the map afresh, so later reports are compared with what the
            // game centre has just sent.
            s_AchievementCache.emplace();
            for (size_t i = 0; i < achievements.size(); ++i)
            {
                const kit::GameKitAchievement& achievement = achievements[i];
                ConsolePrintf("Nr %d: %s - %d - %lld\n", static_cast<int>(i), achievement.identifier.c_str(),
                              achievement.completed ? 1 : 0, static_cast<long long>(achievement.lastReportedDate));
                (*s_AchievementCache)[achievement.identifier] = achievement;
            }
        }
        // The callback is made from the data line and not from the queue, because its argument is
        // a script array that must be built on the main thread and passed on right away.
        RunOnMainThread(
            [hold, achievements]
            {
                ScriptingClassPtr klass =
                    RecordClass<GcAchievementDataRecord>(&ScriptingClassCache::gcAchievementData, "achievement");
                if (klass == nullptr)
                    return;
                ScriptingArrayPtr array = NewScriptArray(klass, sizeof(GcAchievementDataRecord), achievements.size());
                for (size_t i = 0; i < achievements.size(); ++i)
                {
                    const kit::GameKitAchievement& achievement = achievements[i];
                    GcAchievementDataRecord record{};
                    record.identifier = ScriptText(achievement.identifier);
                    record.percentCompleted = achievement.percentComplete;
                    record.completed = achievement.completed ? 1 : 0;
                    record.hidden = achievement.hidden ? 1 : 0;
                    record.lastReportedDate = static_cast<int32_t>(achievement.lastReportedDate);
                    *static_cast<GcAchievementDataRecord*>(
                        ArrayElementAddress(array, i, sizeof(GcAchievementDataRecord))) = record;
                }
                CallWithRecords("AchievementCallbackWrapper", hold, array);
            });
    };
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        answer({}, std::nullopt, false);
        return;
    }
    gameKit->LoadAchievements([answer](std::vector<kit::GameKitAchievement> achievements, GameKitResult error)
                              { answer(std::move(achievements), std::move(error), true); });
}

// The first report loads the achievements to learn the present progress; once the cache exists,
// reports are decided without a load.
void GameCenterReportProgress(const std::string& identifier, double progress, ScriptingObjectPtr callback)
{
    CallbackHoldPtr hold = Hold(callback);
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        Queue("ProgressCallbackWrapper", hold, {0});
        return;
    }
    bool cached = false;
    {
        RecursiveLockScope lock(s_StateLock);
        cached = s_AchievementCache.has_value();
    }
    if (cached)
    {
        ReportWithCache(identifier, progress, hold);
        return;
    }
    gameKit->LoadAchievements(
        [identifier, progress, hold](std::vector<kit::GameKitAchievement> achievements, GameKitResult error)
        {
            // The cache stays missing after a failed load, so the next report tries the load
            // again.
            if (error)
            {
                Queue("ProgressCallbackWrapper", hold, {0});
                return;
            }
            BuildAchievementCacheIfMissing(achievements);
            ReportWithCache(identifier, progress, hold);
        });
}

void GameCenterReportScore(int64_t score, const std::string& leaderboardIdentifier, ScriptingObjectPtr callback)
{
    CallbackHoldPtr hold = Hold(callback);
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        Queue("ScoreCallbackWrapper", hold, {0});
        return;
    }
    gameKit->ReportScore(leaderboardIdentifier, score,
                         [hold](GameKitResult error) { Queue("ScoreCallbackWrapper", hold, {error ? 0 : 1}); });
}

void GameCenterLoadScores(const std::string& leaderboardIdentifier, ScriptingObjectPtr callback)
{
    CallbackHoldPtr hold = Hold(callback);
    auto answer = [hold](std::vector<kit::GameKitScore> scores, GameKitResult error)
    {
        // A failed load reaches the script as an empty array, with the reason in the log.
        if (error)
        {
            LogScoreError(error);
            scores.clear();
        }
        RunOnMainThread(
            [hold, scores]
            {
                ScriptingArrayPtr array = NewScoreArray(scores, true);
                if (array == nullptr)
                    return;
                CallWithRecords("ScoreLoaderCallbackWrapper", hold, array);
            });
    };
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        answer({}, std::nullopt);
        return;
    }
    kit::GameKitLeaderboardQuery query;
    query.identifier = leaderboardIdentifier;
    query.timeScope = 2;
    // Location 1 with length 1 asks for a single entry.
    query.rangeLocation = 1;
    query.rangeLength = 1;
    gameKit->LoadScores(query, [answer](kit::GameKitLeaderboardScores loaded, GameKitResult error)
                        { answer(std::move(loaded.scores), std::move(error)); });
}

namespace
{
// Opens a view unless the one belonging to this flag is already open, and moves the application
// focus away until the closing callback runs.
void ShowScreen(bool& shown, kit::GameKitViewState state, const std::optional<std::string>& leaderboard,
                int32_t timeScope)
{
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
        return;
    {
        RecursiveLockScope lock(s_StateLock);
        // A second request while the view is open is dropped without a message.
        if (shown)
            return;
        // Set under the same lock as the test, so two requests cannot both pass it.
        shown = true;
    }
    // The closing callback runs after this function has returned and writes through this pointer;
    // shown must therefore refer to a variable that lives as long as the program.
    bool* flag = &shown;
    gameKit->PresentGameCenterView(state, leaderboard, timeScope,
                                   [flag]
                                   {
                                       {
                                           RecursiveLockScope lock(s_StateLock);
                                           *flag = false;
                                       }
                                       ReportFocus(true);
                                   });
    ReportFocus(false);
}
} // namespace

void GameCenterShowAchievementsUI()
{
    ShowScreen(s_AchievementScreenShown, kit::kGameKitViewAchievements, std::nullopt, 2);
}

void GameCenterShowLeaderboardUI()
{
    ShowScreen(s_LeaderboardScreenShown, kit::kGameKitViewLeaderboards, std::nullopt, 2);
}

void GameCenterShowSpecificLeaderboardUI(const std::string& leaderboardIdentifier, int32_t timeScope)
{
    // Shares its flag with the general leaderboard view, so the two are not opened over each
    // other.
    ShowScreen(s_LeaderboardScreenShown, kit::kGameKitViewLeaderboards, leaderboardIdentifier, timeScope);
}

// The script side is told the result as a single number, without a callback object.
void GameCenterResetAllAchievements()
{
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        Queue("TriggerResetAchievementCallback", nullptr, {0});
        return;
    }
    gameKit->ResetAchievements([](GameKitResult error)
                               { Queue("TriggerResetAchievementCallback", nullptr, {error ? 0 : 1}); });
}

void GameCenterSetDefaultAchievementBanner(bool show)
{
    RecursiveLockScope lock(s_StateLock);
    s_DefaultAchievementBanner = show;
}

// ---- leaderboards ----

namespace
{
// Call once per record and only when no answer is pending, as the memory is gone afterwards.
void FreeLeaderboardRecord(GcLeaderboardRecord* record)
{
    ManagedHandle::Release(record->scriptLeaderboard);
    delete record;
    s_LeaderboardRecords.fetch_sub(1);
}

// Fills the script leaderboard on the main thread, then settles who frees the record. It runs once
// for each record, also when there is no game centre.
void AnswerLeaderboard(GcLeaderboardRecord* record, const CallbackHoldPtr& hold, kit::GameKitLeaderboardScores loaded,
                       GameKitResult error)
{
    if (error)
    {
        LogScoreError(error);
        loaded = kit::GameKitLeaderboardScores();
    }
    // Runs where script code may: the record is looked up under the lock
    // there, since Dispose may have released it meanwhile.
    RunOnMainThread(
        [record, hold, loaded, failed = error.has_value()]
        {
            // Stays null when the script released the record or when the weak target has gone; the
            // scores are then dropped, while the loading state is still settled below.
            ScriptingObjectPtr leaderboard = nullptr;
            {
                RecursiveLockScope lock(s_StateLock);
                if (!record->released)
                    leaderboard = static_cast<ScriptingObjectPtr>(record->scriptLeaderboard.GetTarget());
            }
            if (leaderboard != nullptr && !failed)
            {
                ScriptingArrayPtr array = NewScoreArray(loaded.scores, true);
                ScriptCall call;
                call.InitByName(leaderboard, "SetScores");
                call.PushArray(array);
                call.Run();
                if (loaded.localPlayerScore)
                {
                    // The one-element array is a way to get the score into the script layout; its
                    // element address is what SetLocalScore receives.
                    ScriptingArrayPtr local = NewScoreArray({*loaded.localPlayerScore}, false);
                    if (local != nullptr)
                    {
                        ScriptCall localCall;
                        localCall.InitByName(leaderboard, "SetLocalScore");
                        localCall.PushStruct(ArrayElementAddress(local, 0, sizeof(GcScoreDataRecord)));
                        localCall.Run();
                    }
                }
                // The method takes the unsigned value itself; a boxed one
                // would arrive as its object's address.
                uint32_t maxRange = loaded.maxRange;
                ScriptCall range;
                range.InitByName(leaderboard, "SetMaxRange");
                range.PushStruct(&maxRange);
                range.Run();
                ScriptCall title;
                title.InitByName(leaderboard, "SetTitle");
                title.PushString(ScriptText(loaded.title));
                title.Run();
            }
            bool release = false;
            {
                RecursiveLockScope lock(s_StateLock);
                // Clearing loading and reading released under one lock leaves one owner. If the
                // release came earlier, released is true and the record is freed here; if it comes
                // later, it finds loading false and frees the record itself.
                record->loading = false;
                release = record->released;
            }
            if (release)
                FreeLeaderboardRecord(record);
        });
    // Queued after the data was handed over, so the script leaderboard is filled before its
    // callback runs with 1, or with 0 after an error.
    Queue("LeaderboardCallbackWrapper", hold, {error ? 0 : 1});
}
} // namespace

// Returns a record that the caller has to give back through GcLeaderboardRelease, also when the
// load failed. If the answer was handled inline on the main thread, loading is already false on
// return.
GcLeaderboardRecord* GcLeaderboardLoadScores(ScriptingObjectPtr scriptLeaderboard,
                                             const std::string& leaderboardIdentifier, int32_t from, int32_t count,
                                             const std::optional<std::vector<std::string>>& playerIdentifiers,
                                             int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
{
    auto* record = new GcLeaderboardRecord();
    s_LeaderboardRecords.fetch_add(1);
    if (scriptLeaderboard != nullptr)
        ManagedHandle::Acquire(record->scriptLeaderboard, scriptLeaderboard, kManagedHandleWeak);
    CallbackHoldPtr hold = Hold(callback);
    kit::GameKitLeaderboardQuery query;
    query.identifier = leaderboardIdentifier;
    query.timeScope = timeScope;
    query.playerScope = playerScope;
    query.rangeLocation = from;
    query.rangeLength = count;
    {
        RecursiveLockScope lock(s_StateLock);
        // Set before any request is made, since an answer may be handled before this function
        // returns.
        record->loading = true;
        record->leaderboard = query;
    }
    kit::GameKit* gameKit = GameKit();
    if (gameKit == nullptr)
    {
        AnswerLeaderboard(record, hold, {}, kit::GameKitError{std::string("GameCenter is not supported")});
        return record;
    }
    // Shared by the way with player identifiers and the way without. The query is stored in the
    // record once it is final.
    auto load = [record, hold](kit::GameKitLeaderboardQuery made)
    {
        kit::GameKit* answering = GameKit();
        {
            RecursiveLockScope lock(s_StateLock);
            record->leaderboard = made;
        }
        if (answering == nullptr)
        {
            AnswerLeaderboard(record, hold, {}, kit::GameKitError{std::string("GameCenter is not supported")});
            return;
        }
        answering->LoadScores(made, [record, hold](kit::GameKitLeaderboardScores loaded, GameKitResult error)
                              { AnswerLeaderboard(record, hold, std::move(loaded), std::move(error)); });
    };
    // An absent list asks by scope and range alone; a list that is present goes through
    // LoadPlayers first, even when it is empty.
    if (!playerIdentifiers)
    {
        load(query);
        return record;
    }
    gameKit->LoadPlayers(*playerIdentifiers,
                         [query, load](std::vector<kit::GameKitPlayer> players, GameKitResult error) mutable
                         {
                             if (error)
                             {
                                 ConsolePrintf("Failed to init leaderboard with player ids %s\n",
                                               ErrorText(error).value_or("(null)").c_str());
                                 // If the players cannot be resolved, the scores are loaded
                                 // without a player list instead of failing the request.
                                 query.playerIDs.reset();
                             }
                             else
                             {
                                 // Takes the identifiers that were resolved, not those asked for:
                                 // if A, B and C were asked for and A and C came back, the query
                                 // holds A and C.
                                 query.playerIDs.emplace();
                                 for (const kit::GameKitPlayer& player : players)
                                     query.playerIDs->push_back(player.playerID);
                             }
                             load(query);
                         });
    return record;
}

bool GcLeaderboardIsLoading(const GcLeaderboardRecord* record)
{
    if (record == nullptr)
        return false;
    RecursiveLockScope lock(s_StateLock);
    return record->loading;
}

// The caller must not use the pointer afterwards. An idle record is freed at once, a loading one
// when its answer has been handled.
void GcLeaderboardRelease(GcLeaderboardRecord* record)
{
    if (record == nullptr)
        return;
    {
        RecursiveLockScope lock(s_StateLock);
        if (record->loading)
        {
            // Its answer is still to come: the record goes after it.
            record->released = true;
            // Returning here matters: the pending answer still reads the record, so freeing it now
            // would leave that answer with a dangling pointer.
            return;
        }
    }
    FreeLeaderboardRecord(record);
}

// Goes back to 0 once all records are released and their answers handled.
int32_t GcLeaderboardRecordCount()
{
    return s_LeaderboardRecords.load();
}

void ResetGameCenterForTests()
{
    // Done before s_StateLock is taken, so the handles of dropped calls are released without it.
    GameCenterResultQueue::Clear();
    RecursiveLockScope lock(s_StateLock);
    s_LocalPhoto.reset();
    s_LocalPhotoChanged = false;
    ManagedHandle::Release(s_LocalPlayerImage);
    // Back to missing and not just empty, so the next progress report loads again. The stored root
    // domain, the observer and the record count are left as they are.
    s_AchievementCache.reset();
    s_DefaultAchievementBanner = false;
    s_LoginScreenShown = false;
    s_AchievementScreenShown = false;
    s_LeaderboardScreenShown = false;
}
