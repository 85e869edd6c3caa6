#pragma once
// The game-centre back end of the script social platform: each operation
// below serves one internal call of GameCenterPlatform or GcLeaderboard and
// starts a request of the platform's game centre (kit::GameKit). Answers go
// back to script code as static methods of GameCenterPlatform called by name
// (and instance methods of the script GcLeaderboard): data records at once,
// on whatever thread the game centre answers on (attached to the script
// runtime first); the final callback of a request through
// GameCenterResultQueue, which the player loop drains on the main thread, one
// call per frame. Without a game centre (this platform, unless a test
// installs one) every request answers as unsupported or empty.
//
// One lock guards the back end's shared state (the achievement cache, the
// banner and login-screen flags, the screens shown, leaderboard records) and
// each players or descriptions request counts its own image answers, so
// requests that overlap on several game-centre threads each end exactly once.
// No lock is held while script code runs, so a callback may start requests.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/objects/ManagedHandle.h"

class ScriptCall;

// One final callback waiting for its frame: the method's name, the request's
// callback object (held by a pinned handle, passed first) and the plain
// arguments after it.
struct QueuedGameCenterCall
{
    const char* methodName = nullptr;
    bool hasCallback = false;
    ManagedHandle callback;
    int32_t numberCount = 0;
    int32_t numbers[2] = {0, 0};
    bool hasText = false;
    std::optional<std::string> text; // none: a null script string
};

class GameCenterResultQueue
{
public:
    // Appends under the queue's lock (any thread). The record's handle now
    // belongs to the queue.
    static void Push(QueuedGameCenterCall call);
    // Main thread, once per frame: delivers the oldest waiting call, if any,
    // and releases its handle. The call leaves the queue before it runs, so a
    // callback that starts another request cannot see it twice.
    static void DeliverOne();
    static size_t Size();
    // Drops every waiting call, releasing their handles.
    static void Clear();
};

// Calls the static method of GameCenterPlatform by name with what push adds,
// attaching the calling thread first when it is a game-centre thread. A
// missing class or method is logged, not raised.
template <typename Push>
void CallGameCenterPlatform(const char* methodName, Push&& push);
void CallGameCenterPlatformWith(const char* methodName, void (*push)(ScriptCall&, const void*), const void* context);

template <typename Push>
void CallGameCenterPlatform(const char* methodName, Push&& push)
{
    CallGameCenterPlatformWith(
        methodName, [](ScriptCall& call, const void* context) { (*static_cast<const Push*>(context))(call); }, &push);
}

// Tests: sees every call the back end makes into script code, just before
// it runs (name and the arguments pushed).
using GameCenterCallObserver = void (*)(const char* methodName, const ScriptCall& call);
void SetGameCenterCallObserver(GameCenterCallObserver observer);

// ---- operations ----
void EnsureGameCenterState();
void GameCenterAuthenticate();
bool GameCenterIsAuthenticated();
std::string GameCenterUserName();
std::string GameCenterUserID();
bool GameCenterIsUnderage();
ScriptingObjectPtr GameCenterUserImage();
void GameCenterLoadFriends(ScriptingObjectPtr callback);
void GameCenterLoadUsers(const std::vector<std::string>& identifiers, ScriptingObjectPtr callback);
void GameCenterLoadAchievementDescriptions(ScriptingObjectPtr callback);
void GameCenterLoadAchievements(ScriptingObjectPtr callback);
void GameCenterReportProgress(const std::string& identifier, double progress, ScriptingObjectPtr callback);
void GameCenterReportScore(int64_t score, const std::string& leaderboardIdentifier, ScriptingObjectPtr callback);
void GameCenterLoadScores(const std::string& leaderboardIdentifier, ScriptingObjectPtr callback);
void GameCenterShowAchievementsUI();
void GameCenterShowLeaderboardUI();
void GameCenterShowSpecificLeaderboardUI(const std::string& leaderboardIdentifier, int32_t timeScope);
void GameCenterResetAllAchievements();
void GameCenterSetDefaultAchievementBanner(bool show);

// The native record of a script leaderboard that loads scores: the game
// centre's leaderboard state and the script object (held weakly: a collected
// leaderboard gets no answers). Made by GcLeaderboardLoadScores, freed by
// GcLeaderboardRelease, or, when a load is still open then, once that load
// has answered (its callback is still answered; the released record's
// script object no longer is).
struct GcLeaderboardRecord;
GcLeaderboardRecord* GcLeaderboardLoadScores(ScriptingObjectPtr scriptLeaderboard,
                                             const std::string& leaderboardIdentifier, int32_t from, int32_t count,
                                             const std::optional<std::vector<std::string>>& playerIdentifiers,
                                             int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback);
bool GcLeaderboardIsLoading(const GcLeaderboardRecord* record);
void GcLeaderboardRelease(GcLeaderboardRecord* record);
// Records alive (made and not yet freed).
int32_t GcLeaderboardRecordCount();

// Tests: forgets the achievement cache, the flags, the local player image
// and the waiting calls, as in a new process.
void ResetGameCenterForTests();
