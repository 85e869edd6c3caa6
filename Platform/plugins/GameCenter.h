#pragma once
// The platform's game-centre plug-in, simulated. Every asynchronous call is
// answered in a later frame (Pump delivers answers due), through the one sink
// the game installs. Off the device nobody is signed in and each call answers
// with a failure; the failure text never says the player cancelled, so a
// caller that waits for one answer at a time never waits forever. Tests
// install a backend of their own and raise its answers through the sink.
// Main thread only; nothing of the script world is held here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plugins
{
struct GameCenterPlayer
{
    std::string id;
    std::string alias;
    bool isFriend = false;
    // The player's image file in the persistent data folder ("" when none).
    std::string imagePath;
};

struct GameCenterScore
{
    std::string playerId;
    std::string alias;
    std::string leaderboardId;
    int64_t value = 0;
    int32_t rank = 0;
    bool isFriend = false;
};

// What the plug-in raises, in the names the game waits for.
class GameCenterSink
{
public:
    virtual ~GameCenterSink() = default;
    virtual void Authenticated() = 0;
    virtual void AuthenticationFailed(const std::string& error) = 0;
    virtual void PlayerDataLoaded(const std::vector<GameCenterPlayer>& players) = 0;
    virtual void PlayerDataFailed(const std::string& error) = 0;
    virtual void ScoresLoaded(const std::vector<GameCenterScore>& scores) = 0;
    virtual void ScoresFailed(const std::string& error) = 0;
    virtual void ScoreReported(const std::string& text) = 0;
    virtual void ScoreReportFailed(const std::string& text) = 0;
    virtual void AchievementReported(const std::string& id) = 0;
    virtual void AchievementReportFailed(const std::string& error) = 0;
};

// The calls the game makes.
class GameCenterBackend
{
public:
    virtual ~GameCenterBackend() = default;
    virtual void SignIn(bool showLoginView) = 0;
    virtual bool IsAuthenticated() = 0;
    virtual std::string PlayerId() = 0;
    virtual std::string PlayerAlias() = 0;
    virtual void ReportScore(int64_t score, int64_t context, const std::string& leaderboardId) = 0;
    virtual void ReportAchievement(const std::string& id, float percent) = 0;
    virtual void ResetAchievements() = 0;
    virtual void RetrieveFriends(bool loadImages, bool largeImages) = 0;
    // The ids joined with ",".
    virtual void LoadPlayerData(const std::string& joinedIds, bool loadImages, bool largeImages) = 0;
    virtual void RetrieveScores(const std::vector<std::string>& playerIds, const std::string& leaderboardId,
                                bool friendsOnly) = 0;
    virtual void ShowLeaderboard(int32_t timeScope, const std::string& leaderboardId) = 0;
    virtual void ShowAchievements() = 0;
};

class GameCenter
{
public:
    // The failure text of every call off the device.
    static constexpr const char* kUnavailableText = "The game centre is not available on this device.";

    static GameCenterBackend& Backend();
    // Null restores the device-less backend.
    static void SetBackend(std::unique_ptr<GameCenterBackend> backend);
    static void SetSink(GameCenterSink* sink);
    static GameCenterSink* Sink();
    // Delivers the answers queued before this call (answers queued while
    // delivering wait for the next one).
    static void Pump();
    // For backends: queue an answer for the next Pump.
    static void Later(void (*deliver)(GameCenterSink&, const std::string&), const std::string& text);
};
} // namespace plugins
