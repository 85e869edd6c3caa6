/*
 * Queues answers and hands them to the game's sink one Pump at a time, so a caller never gets its
 * answer inside the call that asked for it. One shared state holds the backend, the sink and the
 * queue. Until another backend is set, a built-in one answers requests with failures through
 * Later.
 */
#include "Platform/plugins/GameCenter.h"

#include <utility>

namespace plugins
{
namespace
{
struct GameCenterAnswer
{
    // A plain function pointer, so the lambdas passed to Later cannot capture; what they need
    // travels in text, which is copied.
    void (*deliver)(GameCenterSink&, const std::string&);
    std::string text;
};

// Off the device: nobody signs in and every call fails in a later frame.
class GameCenterAbsent final : public GameCenterBackend
{
public:
    void SignIn(bool) override
    {
        GameCenter::Later([](GameCenterSink& s, const std::string& t) { s.AuthenticationFailed(t); },
                          GameCenter::kUnavailableText);
    }
    bool IsAuthenticated() override { return false; }
    std::string PlayerId() override { return ""; }
    std::string PlayerAlias() override { return ""; }
    void ReportScore(int64_t, int64_t, const std::string&) override
    {
        GameCenter::Later([](GameCenterSink& s, const std::string& t) { s.ScoreReportFailed(t); },
                          GameCenter::kUnavailableText);
    }
    void ReportAchievement(const std::string&, float) override
    {
        GameCenter::Later([](GameCenterSink& s, const std::string& t) { s.AchievementReportFailed(t); },
                          GameCenter::kUnavailableText);
    }
    // Queues nothing, as the sink has no event for a reset.
    void ResetAchievements() override {}
    void RetrieveFriends(bool, bool) override { FailPlayers(); }
    void LoadPlayerData(const std::string&, bool, bool) override { FailPlayers(); }
    void RetrieveScores(const std::vector<std::string>&, const std::string&, bool) override
    {
        GameCenter::Later([](GameCenterSink& s, const std::string& t) { s.ScoresFailed(t); },
                          GameCenter::kUnavailableText);
    }
    void ShowLeaderboard(int32_t, const std::string&) override {}
    void ShowAchievements() override {}

private:
    // Friends and player data share one failure event in the sink, hence one helper.
    static void FailPlayers()
    {
        GameCenter::Later([](GameCenterSink& s, const std::string& t) { s.PlayerDataFailed(t); },
                          GameCenter::kUnavailableText);
    }
};

struct GameCenterState
{
    // Never null, here or after SetBackend, so Backend can dereference it unchecked.
    std::unique_ptr<GameCenterBackend> backend = std::make_unique<GameCenterAbsent>();
    GameCenterSink* sink = nullptr;
    std::vector<GameCenterAnswer> answers;
};

GameCenterState& GameCenterShared()
{
    static GameCenterState s_State;
    return s_State;
}
} // namespace

GameCenterBackend& GameCenter::Backend()
{
    return *GameCenterShared().backend;
}

void GameCenter::SetBackend(std::unique_ptr<GameCenterBackend> backend)
{
    // Destroys the previous backend, so references obtained from Backend earlier must not be kept.
    GameCenterShared().backend = backend != nullptr ? std::move(backend) : std::make_unique<GameCenterAbsent>();
    // Drops answers still queued by the old backend. A batch that Pump has already taken is still
    // delivered.
    GameCenterShared().answers.clear();
}

void GameCenter::SetSink(GameCenterSink* sink)
{
    GameCenterShared().sink = sink;
}

GameCenterSink* GameCenter::Sink()
{
    return GameCenterShared().sink;
}

void GameCenter::Pump()
{
    std::vector<GameCenterAnswer> due;
    // Taking the queue first leaves an empty one for answers queued during delivery, so the loop's
    // vector does not change and Pump ends even if each answer asks again.
    due.swap(GameCenterShared().answers);
    // The sink is read anew for each answer, because a delivery may replace or remove it. With no
    // sink the answer is discarded, not kept for later.
    for (const GameCenterAnswer& answer : due)
        if (GameCenterSink* sink = GameCenterShared().sink)
            answer.deliver(*sink, answer.text);
}

void GameCenter::Later(void (*deliver)(GameCenterSink&, const std::string&), const std::string& text)
{
    GameCenterShared().answers.push_back(GameCenterAnswer{deliver, text});
}
} // namespace plugins
