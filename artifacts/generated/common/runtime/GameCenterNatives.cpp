// Natives of VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform and
// GcLeaderboard: each hands its arguments to one operation of the
// game-centre back end (Runtime/social/GameCenter.h), which answers by calling
// GameCenterPlatform's static methods by name. Identifiers cross as UTF-8 for
// the call; callback objects go to the back end untouched, which holds them.
// Texts the back end answers are never null to scripts.
//
// A GcLeaderboard wrapper's field holds the back end's leaderboard record from
// its first score load to Dispose. A second load on the same wrapper hands
// the first record back to the back end, which frees it once that record's
// open load has answered (at once when none is open).
#include <optional>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/social/GameCenter.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"

namespace
{
// Null becomes an empty string, so the back end never has to handle a null identifier. The copy
// owns its bytes and does not depend on the script string after the call.
std::string GameCenterUtf8(ScriptingStringPtr text)
{
    if (text == nullptr)
        return std::string();
    const core::string converted = ScriptStringToEngineString(text);
    return std::string(converted.c_str(), converted.size());
}

// Keeps a null list apart from an empty one: null gives nullopt, an empty array gives an empty
// vector. Null elements are not dropped but become empty strings, so positions and count are
// preserved: {"a", null} gives {"a", ""}.
std::optional<std::vector<std::string>> GameCenterIdentifiers(Array<System::String>* list)
{
    // The typed array is only viewed as the runtime's general array type, which the length and
    // element helpers take; nothing is copied by the cast.
    auto identifiers = reinterpret_cast<ScriptingArrayPtr>(list);
    if (identifiers == nullptr)
        return std::nullopt;
    std::vector<std::string> converted;
    const uint32_t count = ScriptArrayLengthUnsigned(identifiers);
    converted.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        converted.push_back(GameCenterUtf8(static_cast<ScriptingStringPtr>(GetScriptArrayElement(identifiers, i))));
    return converted;
}

// The size is a count of bytes and not of characters: "é" in UTF-8 counts as 2. An empty answer
// goes through the same path and is not turned into null.
ScriptingStringPtr GameCenterScriptText(const std::string& text)
{
    return NewScriptStringLen(text.data(), static_cast<uint32_t>(text.size()));
}

void GameCenterPlatformAuthenticate()
{
    // The session calls and the friends request ensure the back end's state before using it, and
    // the order matters because the next call works on that state. The remaining platform wrappers
    // go straight to their operation.
    EnsureGameCenterState();
    GameCenterAuthenticate();
}

bool GameCenterPlatformAuthenticated()
{
    EnsureGameCenterState();
    return GameCenterIsAuthenticated();
}

ScriptingStringPtr GameCenterPlatformUserName()
{
    EnsureGameCenterState();
    return GameCenterScriptText(GameCenterUserName());
}

ScriptingStringPtr GameCenterPlatformUserID()
{
    EnsureGameCenterState();
    return GameCenterScriptText(GameCenterUserID());
}

bool GameCenterPlatformUnderage()
{
    EnsureGameCenterState();
    return GameCenterIsUnderage();
}

VeltoEngine::Texture2D* GameCenterPlatformUserImage()
{
    EnsureGameCenterState();
    // The cast is not checked at run time, so it relies on the back end answering with a Texture2D
    // wrapper or null.
    return static_cast<VeltoEngine::Texture2D*>(GameCenterUserImage());
}

void GameCenterPlatformLoadFriends(ScriptingObjectPtr callback)
{
    EnsureGameCenterState();
    GameCenterLoadFriends(callback);
}

void GameCenterPlatformLoadUsers(Array<System::String>* identifiers, ScriptingObjectPtr callback)
{
    // Here a null list is folded into an empty one, so the back end cannot tell the two apart. The
    // leaderboard load below keeps the difference.
    GameCenterLoadUsers(GameCenterIdentifiers(identifiers).value_or(std::vector<std::string>()), callback);
}

void GameCenterPlatformLoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    GameCenterLoadAchievementDescriptions(callback);
}

void GameCenterPlatformLoadAchievements(ScriptingObjectPtr callback)
{
    GameCenterLoadAchievements(callback);
}

void GameCenterPlatformReportProgress(ScriptingStringPtr identifier, double percent, ScriptingObjectPtr callback)
{
    // The percentage is handed on unchanged, without limiting it to 0 to 100.
    GameCenterReportProgress(GameCenterUtf8(identifier), percent, callback);
}

void GameCenterPlatformReportScore(int64_t score, ScriptingStringPtr leaderboard, ScriptingObjectPtr callback)
{
    GameCenterReportScore(score, GameCenterUtf8(leaderboard), callback);
}

void GameCenterPlatformLoadScores(ScriptingStringPtr leaderboard, ScriptingObjectPtr callback)
{
    GameCenterLoadScores(GameCenterUtf8(leaderboard), callback);
}

void GameCenterPlatformShowSpecificLeaderboardUI(ScriptingStringPtr leaderboard, int32_t timeScope)
{
    // The time scope crosses as a plain integer and is not checked against a range here.
    GameCenterShowSpecificLeaderboardUI(GameCenterUtf8(leaderboard), timeScope);
}

void GameCenterPlatformShowDefaultAchievementBanner(bool show)
{
    GameCenterSetDefaultAchievementBanner(show);
}

// ---- GcLeaderboard ----

GcLeaderboardRecord* GcLeaderboardRecordOf(ScriptingObjectPtr self)
{
    return self != nullptr ? static_cast<GcLeaderboardRecord*>(NativeHandleOf(self)) : nullptr;
}

void GcLeaderboardInternalLoadScores(ScriptingObjectPtr self, ScriptingStringPtr leaderboard, int32_t from,
                                     int32_t count, Array<System::String>* identifiers, int32_t playerScope,
                                     int32_t timeScope, ScriptingObjectPtr callback)
{
    // Raises before anything is released or requested, so a null wrapper has no side effects.
    RequireNonNull(self);
    // A record of an earlier load goes back to the back end, which frees it
    // once its own load has answered.
    GcLeaderboardRecord* previous = GcLeaderboardRecordOf(self);
    // The field is cleared before the record is given back, so the wrapper never points at a
    // record it has already handed over.
    SetNativeHandle(self, nullptr);
    // On a first load previous is null and is passed on all the same, so the release has to accept
    // null.
    GcLeaderboardRelease(previous);
    // The identifiers stay optional here, so the back end can treat a null list differently from
    // an empty one.
    GcLeaderboardRecord* record =
        GcLeaderboardLoadScores(self, GameCenterUtf8(leaderboard), from, count, GameCenterIdentifiers(identifiers),
                                playerScope, timeScope, callback);
    // The field is null from the clearing above until this line, so a query of Loading made while
    // the load call is still running finds no record.
    SetNativeHandle(self, record);
}

bool GcLeaderboardLoading(ScriptingObjectPtr self)
{
    // A null wrapper, or one without a record, passes null on; the back end decides what that
    // means, and no exception is raised here.
    return GcLeaderboardIsLoading(GcLeaderboardRecordOf(self));
}

void GcLeaderboardDispose(ScriptingObjectPtr self)
{
    // A wrapper that never loaded, was already disposed, or is null yields no record, so Dispose
    // can be repeated without releasing anything twice.
    GcLeaderboardRecord* record = GcLeaderboardRecordOf(self);
    if (record == nullptr)
        return;
    // The same order as in a reload: clear the field first, then release. The back end may keep
    // the record until its open load has answered, but the wrapper no longer reaches it.
    SetNativeHandle(self, nullptr);
    GcLeaderboardRelease(record);
}
} // namespace

void RegisterGameCenterNatives()
{
// The prefix is a macro because adjacent string literals are joined at compile time, which a
// constant would not allow. It is undefined again after the last platform entry.
#define VELTO_GAME_CENTER "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_Authenticate", "", &GameCenterPlatformAuthenticate);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_Authenticated", "", &GameCenterPlatformAuthenticated);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_UserName", "", &GameCenterPlatformUserName);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_UserID", "", &GameCenterPlatformUserID);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_Underage", "", &GameCenterPlatformUnderage);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_UserImage", "", &GameCenterPlatformUserImage);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_LoadFriends", "System.Object", &GameCenterPlatformLoadFriends);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_LoadUsers", "System.String[],System.Object",
                         &GameCenterPlatformLoadUsers);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_LoadAchievementDescriptions", "System.Object",
                         &GameCenterPlatformLoadAchievementDescriptions);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_LoadAchievements", "System.Object",
                         &GameCenterPlatformLoadAchievements);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_ReportProgress", "System.String,System.Double,System.Object",
                         &GameCenterPlatformReportProgress);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_ReportScore", "System.Int64,System.String,System.Object",
                         &GameCenterPlatformReportScore);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_LoadScores", "System.String,System.Object",
                         &GameCenterPlatformLoadScores);
    // With no arguments to convert, the back end's function is registered directly, without a
    // wrapper above. The leaderboard view and the achievement reset do the same.
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_ShowAchievementsUI", "", &GameCenterShowAchievementsUI);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_ShowLeaderboardUI", "", &GameCenterShowLeaderboardUI);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_ShowSpecificLeaderboardUI", "System.String,System.Int32",
                         &GameCenterPlatformShowSpecificLeaderboardUI);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_ResetAllAchievements", "", &GameCenterResetAllAchievements);
    RegisterEngineNative(VELTO_GAME_CENTER "Internal_ShowDefaultAchievementBanner", "System.Boolean",
                         &GameCenterPlatformShowDefaultAchievementBanner);
#undef VELTO_GAME_CENTER
    // An instance method, so the seven listed types stand for the eight C++ parameters after self
    // is left out. Three pairs of neighbouring literals are joined into one signature, so each
    // comma at a break has to stay.
    RegisterEngineNative("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores",
                         "System.String,System.Int32,System.Int32,System.String[],System.Int32,System.Int32,"
                         "System.Object",
                         &GcLeaderboardInternalLoadScores);
    RegisterEngineNative("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", "", &GcLeaderboardLoading);
    RegisterEngineNative("VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", "", &GcLeaderboardDispose);
}
