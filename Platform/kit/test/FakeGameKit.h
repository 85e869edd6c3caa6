#pragma once
// A scripted game centre for tests: it answers from the players, friends,
// achievements, descriptions and scores a test gives it, and runs each
// completion where the test says: at once on the calling thread, or held
// until the test runs it on a FakeGameKitThread of its choice (so two
// requests' answers can interleave on two threads in a fixed order).
//
// Set the scripted fields before the requests that read them; the fake reads
// them under its lock when a completion runs.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/kit/GameKit.h"

namespace kit
{
// A thread of the fake framework. Run hands it work and waits until done.
// atExit runs on the thread before it ends (a test detaches it from a
// runtime it attached to there).
class FakeGameKitThread
{
public:
    explicit FakeGameKitThread(std::function<void()> atExit = {});
    ~FakeGameKitThread();
    FakeGameKitThread(const FakeGameKitThread&) = delete;
    FakeGameKitThread& operator=(const FakeGameKitThread&) = delete;

    void Run(const std::function<void()>& work);
    std::thread::id Id() const { return m_Thread.get_id(); }

private:
    void Loop();

    std::function<void()> m_AtExit;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    const std::function<void()>* m_Work = nullptr;
    bool m_Done = false;
    bool m_Stop = false;
    std::thread m_Thread;
};

// A 1 × 1 PNG, the photo every scripted player and description has.
const std::vector<uint8_t>& FakeGameKitPhotoPng();

class FakeGameKit final : public GameKit
{
public:
    // ---- the script ----
    bool authenticated = false;
    std::optional<std::string> alias;
    std::string playerID;
    bool underage = false;
    // Authenticate first asks for the login view; PresentLoginView then
    // signs in (or fails with signInError).
    bool needsLoginView = false;
    std::optional<GameKitError> signInError;

    std::vector<GameKitPlayer> players; // every player the framework knows
    std::vector<std::string> friendIDs;
    bool friendPlayerLoader = true;
    std::set<std::string> failingPhotos; // their photo requests answer an error
    std::optional<GameKitError> playersError;

    std::vector<GameKitAchievementDescription> descriptions;
    std::set<std::string> failingDescriptionImages;
    std::optional<GameKitError> descriptionsError;
    std::vector<GameKitAchievement> achievements;
    std::optional<GameKitError> achievementsError;
    std::optional<GameKitError> reportError;
    std::optional<GameKitError> resetError;

    std::vector<GameKitScore> scores;
    std::optional<GameKitScore> localPlayerScore;
    std::string leaderboardTitle;
    uint32_t leaderboardMaxRange = 0;
    std::optional<GameKitError> scoresError;
    std::optional<GameKitError> scoreReportError;

    // ---- delivery ----
    // At once (the default): completions run inside the request.
    void SetAnswersAtOnce(bool atOnce);
    size_t PendingCount();
    // Runs the oldest held completion on the thread (null: the calling one);
    // false when none is held. Requests it makes are held in turn.
    bool RunNext(FakeGameKitThread* thread = nullptr) { return RunHeld(0, thread); }
    // Runs the held completion at that place in the line (0 the oldest).
    bool RunHeld(size_t index, FakeGameKitThread* thread = nullptr);
    void RunAll(FakeGameKitThread* thread = nullptr);
    // Closes the shown game-centre screen (its finished handler runs on the
    // calling thread); false when none is shown.
    bool FinishGameCenterView();

    // ---- what reached it, one line per request ----
    // "LoadFriendPlayers", "LoadPhoto G:2", "ReportAchievements a1 70 banner 0",
    // "ReportScore board 12", "LoadScores board time 2 players 0 range 1+1 ids -",
    // "PresentGameCenterView 1 - 2", "ResetAchievements", ...
    std::vector<std::string> Requests();

    // ---- GameKit ----
    bool IsAuthenticated() override;
    std::optional<std::string> LocalAlias() override;
    std::string LocalPlayerID() override;
    bool IsUnderage() override;
    void Authenticate(std::function<void(bool, GameKitResult)> handler) override;
    void PresentLoginView() override;
    void LoadPhoto(const std::string& id,
                   std::function<void(std::optional<GameKitImage>, GameKitResult)> completion) override;
    bool HasFriendPlayerLoader() override;
    void LoadFriendPlayers(std::function<void(std::vector<GameKitPlayer>, GameKitResult)> completion) override;
    void LoadFriendIdentifiers(std::function<void(std::vector<std::string>, GameKitResult)> completion) override;
    void LoadPlayers(const std::vector<std::string>& identifiers,
                     std::function<void(std::vector<GameKitPlayer>, GameKitResult)> completion) override;
    void LoadAchievementDescriptions(
        std::function<void(std::vector<GameKitAchievementDescription>, GameKitResult)> completion) override;
    void LoadDescriptionImage(const std::string& identifier,
                              std::function<void(std::optional<GameKitImage>, GameKitResult)> completion) override;
    void LoadAchievements(std::function<void(std::vector<GameKitAchievement>, GameKitResult)> completion) override;
    void ReportAchievements(const std::vector<GameKitAchievement>& reported,
                            std::function<void(GameKitResult)> completion) override;
    void ResetAchievements(std::function<void(GameKitResult)> completion) override;
    void ReportScore(const std::string& leaderboardIdentifier, int64_t value,
                     std::function<void(GameKitResult)> completion) override;
    void LoadScores(const GameKitLeaderboardQuery& query,
                    std::function<void(GameKitLeaderboardScores, GameKitResult)> completion) override;
    void PresentGameCenterView(GameKitViewState state, const std::optional<std::string>& leaderboard, int32_t timeScope,
                               std::function<void()> finished) override;

private:
    void Note(std::string line);
    void Answer(std::function<void()> completion);
    std::vector<GameKitPlayer> PlayersFor(const std::vector<std::string>& identifiers);

    std::recursive_mutex m_Lock;
    bool m_AtOnce = true;
    std::deque<std::function<void()>> m_Held;
    std::vector<std::string> m_Requests;
    std::function<void(bool, GameKitResult)> m_AuthenticateHandler;
    std::function<void()> m_ViewFinished;
};
} // namespace kit
