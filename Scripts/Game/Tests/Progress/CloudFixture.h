#pragma once
// A progress test world with the cloud bridge, the key-value store and the
// game centre started afresh, an in-process loopback web service and a
// scripted game-centre plug-in.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Platform/plugins/GameCenter.h"
#include "Scripts/Game/Progress/ProgressJson.h"
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"

class GameObject;

namespace GameTests
{
// The web service on loopback: data per user id, answers held until Deliver.
struct LoopbackService
{
    struct Request
    {
        int32_t id;
        std::string path;
        std::map<std::string, std::string> fields;
    };
    std::map<std::string, std::string> dataByUser;
    std::vector<Request> requests; // every request, in order
    std::vector<Request> waiting;  // not answered yet
    bool failing = false;

    static LoopbackService& Shared();
    // Answers every waiting request (a later frame of the real service).
    void Deliver();
};

// The plug-in as a test scripts it: calls are recorded, answers raised by hand.
class ScriptedGameCenter final : public plugins::GameCenterBackend
{
public:
    static ScriptedGameCenter& Install(); // installs a fresh one and returns it
    std::vector<std::string> calls;
    bool authenticated = false;
    std::string playerId = "player-1";

    void SignIn(bool) override { calls.push_back("SignIn"); }
    bool IsAuthenticated() override { return authenticated; }
    std::string PlayerId() override { return playerId; }
    std::string PlayerAlias() override { return "Player One"; }
    void ReportScore(int64_t score, int64_t, const std::string& board) override
    {
        calls.push_back("ReportScore " + std::to_string(score) + " " + board);
    }
    void ReportAchievement(const std::string& id, float percent) override
    {
        calls.push_back("ReportAchievement " + id + " " + std::to_string(static_cast<int>(percent + 0.5f)));
    }
    void ResetAchievements() override { calls.push_back("ResetAchievements"); }
    void RetrieveFriends(bool, bool) override { calls.push_back("RetrieveFriends"); }
    void LoadPlayerData(const std::string& ids, bool, bool) override { calls.push_back("LoadPlayerData " + ids); }
    void RetrieveScores(const std::vector<std::string>& ids, const std::string& board, bool) override
    {
        std::string joined;
        for (const std::string& id : ids)
            joined += (joined.empty() ? "" : ",") + id;
        calls.push_back("RetrieveScores " + joined + " " + board);
    }
    void ShowLeaderboard(int32_t scope, const std::string& board) override
    {
        calls.push_back("ShowLeaderboard " + std::to_string(scope) + " " + board);
    }
    void ShowAchievements() override { calls.push_back("ShowAchievements"); }
};

class CloudFixture : public ProgressFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    static void SetOnline(bool online);
    // A remote table of texts.
    static Ref<tovanix::RemoteTable> Remote(const std::vector<std::pair<std::string, std::string>>& entries);
    static int32_t SavedInt(const std::string& key, int32_t defaultValue = 0);
    static void SetSaved(const std::string& key, int32_t value);

    // Game objects a test made; destroyed in TearDown.
    std::vector<GameObject*> m_Objects;
};
} // namespace GameTests
