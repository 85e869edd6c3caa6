#pragma once
// A text showing the local player's score on one leaderboard of the social
// service: one request at a time, a localised placeholder while there is no
// score (or nothing at all when quietWhenEmpty), the score as a number behind
// the prefix. A failed request is forgotten so a later Load asks again; a
// request still pending when the label goes is cancelled. Main thread only.
#include <cstdint>

#include "Scripts/Game/Progress/SocialRecord.h"
#include "Scripts/Game/Progress/SocialRequest.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
class LeaderboardScoreLabel : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kNoScoreKey = "LeaderboardNoScore";

    Ref<VeltoEngine::TextMesh> label;
    Ref<System::String> prefix;
    bool quietWhenEmpty = true;
    Ref<System::String> leaderboardId;
    Ref<SocialRequest> request;

    void Load(Ref<System::String> leaderboard);
    void OnScore(Ref<SocialRecord> score);
    void OnError(Ref<System::String> message);
    void OnScores(Ref<SocialRecordList> scores);
    void SetScore(int32_t score);
    void ClearRequest() { request = nullptr; }
    bool IsPending() { return request.GetObject() != nullptr; }
    void OnDestroy();

    // The request's answers.
    void OnRequestSucceeded(Ref<SocialRequest> done);
    void OnRequestFailed(Ref<SocialRequest> done);

    static void DescribeClass(ambrel::ClassBuilder<LeaderboardScoreLabel>& c);

private:
    void SetText(const std::string& text);
    std::string Prefix();
    std::string NoScoreText();
};
} // namespace tovanix
