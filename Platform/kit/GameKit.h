#pragma once
// kit::GameKit: the game-centre framework as the engine's social back end
// reaches it. This platform has no game centre, so by default there is none
// (SharedGameKit answers null) and every request of the back end answers as
// unsupported or empty. Tests install a scripted one (FakeGameKit, test/).
//
// Requests answer through completion handlers that run on a thread of the
// framework's choice, possibly after the request has returned and possibly
// at once on the calling thread. Errors are the framework's: a value with a
// localised description (which may be missing).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit
{
struct GameKitError
{
    // The localised description; none when the error carries none.
    std::optional<std::string> description;
};
using GameKitResult = std::optional<GameKitError>; // none: no error

// A platform image: its size in whole points and its PNG form.
struct GameKitImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> png;
};

struct GameKitPlayer
{
    std::optional<std::string> alias;
    std::string playerID;
    bool isFriend = false;
};

struct GameKitAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    // Whole seconds since 1970-01-01 00:00 UTC.
    int64_t lastReportedDate = 0;
    bool showsCompletionBanner = false;
};

struct GameKitAchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
};

struct GameKitScore
{
    std::string leaderboardIdentifier;
    int64_t value = 0;
    int64_t date = 0; // whole seconds since 1970
    std::string formattedValue;
    std::string playerID;
    int32_t rank = 0;
};

// What a leaderboard is asked for. Time scope 0 today, 1 week, 2 all time;
// player scope 0 global, 1 friends; the range counts ranks from 1.
struct GameKitLeaderboardQuery
{
    std::string identifier;
    int32_t timeScope = 2;
    int32_t playerScope = 0;
    int32_t rangeLocation = 1;
    int32_t rangeLength = 1;
    // The players whose scores are asked for; none: by rank.
    std::optional<std::vector<std::string>> playerIDs;
};

struct GameKitLeaderboardScores
{
    std::vector<GameKitScore> scores;
    std::optional<GameKitScore> localPlayerScore;
    uint32_t maxRange = 0;
    std::string title;
};

// The screens the framework shows over the application.
enum GameKitViewState : int32_t
{
    kGameKitViewLeaderboards = 0,
    kGameKitViewAchievements = 1,
};

class GameKit
{
public:
    virtual ~GameKit() = default;

    // The local player.
    virtual bool IsAuthenticated() = 0;
    virtual std::optional<std::string> LocalAlias() = 0;
    virtual std::string LocalPlayerID() = 0;
    virtual bool IsUnderage() = 0;
    // The handler runs each time the sign-in state moves: with a login view
    // to show (true) or when the sign-in ended (false, with the error when it
    // failed). It may run more than once.
    virtual void Authenticate(std::function<void(bool showLoginView, GameKitResult)> handler) = 0;
    // The login view was shown, and the player closed it.
    virtual void PresentLoginView() = 0;

    // A player's small photo (the local player's too).
    virtual void LoadPhoto(const std::string& playerID,
                           std::function<void(std::optional<GameKitImage>, GameKitResult)> completion) = 0;
    // Whether the local player has the loader that answers friends as players;
    // without it only their identifiers load.
    virtual bool HasFriendPlayerLoader() = 0;
    virtual void LoadFriendPlayers(std::function<void(std::vector<GameKitPlayer>, GameKitResult)> completion) = 0;
    virtual void LoadFriendIdentifiers(std::function<void(std::vector<std::string>, GameKitResult)> completion) = 0;
    virtual void LoadPlayers(const std::vector<std::string>& identifiers,
                             std::function<void(std::vector<GameKitPlayer>, GameKitResult)> completion) = 0;

    virtual void LoadAchievementDescriptions(
        std::function<void(std::vector<GameKitAchievementDescription>, GameKitResult)> completion) = 0;
    virtual void LoadDescriptionImage(const std::string& identifier,
                                      std::function<void(std::optional<GameKitImage>, GameKitResult)> completion) = 0;
    virtual void LoadAchievements(std::function<void(std::vector<GameKitAchievement>, GameKitResult)> completion) = 0;
    virtual void ReportAchievements(const std::vector<GameKitAchievement>& achievements,
                                    std::function<void(GameKitResult)> completion) = 0;
    virtual void ResetAchievements(std::function<void(GameKitResult)> completion) = 0;

    virtual void ReportScore(const std::string& leaderboardIdentifier, int64_t value,
                             std::function<void(GameKitResult)> completion) = 0;
    virtual void LoadScores(const GameKitLeaderboardQuery& query,
                            std::function<void(GameKitLeaderboardScores, GameKitResult)> completion) = 0;

    // Shows the game-centre screen; finished runs when the player closes it.
    virtual void PresentGameCenterView(GameKitViewState state, const std::optional<std::string>& leaderboard,
                                       int32_t timeScope, std::function<void()> finished) = 0;
};

// The framework, or null when it is missing (always, unless a test installed
// one). The load is tried once per process.
GameKit* SharedGameKit();
// Installs a framework (null: missing again); answers the previous one. For
// tests, before the back end's first request.
GameKit* SetSharedGameKit(GameKit* gameKit);
} // namespace kit
