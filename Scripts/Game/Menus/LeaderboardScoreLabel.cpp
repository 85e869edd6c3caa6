/*
 * Asks the social service for the local player's score on a leaderboard and writes the answer into
 * a text mesh. Load puts up a waiting text and starts a request whose two handlers lead to
 * OnScores or OnError. The request field is the shared state: while it is set Load starts nothing
 * new, and both handlers clear it.
 */
#include "Scripts/Game/Menus/LeaderboardScoreLabel.h"

#include <string>

#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SocialCenter.h"

namespace tovanix
{
void LeaderboardScoreLabel::SetText(const std::string& text)
{
    if (VeltoEngine::Object::Exists(label))
        label->set_text(Text(text));
}

std::string LeaderboardScoreLabel::Prefix()
{
    return Utf8(prefix);
}

std::string LeaderboardScoreLabel::NoScoreText()
{
    return Utf8(Localizer::GetText(Text(kNoScoreKey)));
}

void LeaderboardScoreLabel::Load(Ref<System::String> leaderboard)
{
    // Set before the checks below, so a signed-out player is left with this text and not with the
    // score of an earlier board. With quietWhenEmpty even the prefix is dropped.
    SetText(quietWhenEmpty ? std::string() : Prefix() + NoScoreText());
    leaderboardId = leaderboard;
    Ref<SocialCenter> social = SocialCenter::HasInstance() ? SocialCenter::get_Instance() : Ref<SocialCenter>();
    if (!VeltoEngine::Object::Exists(social) || !social->IsAuthenticated() || IsPending())
        return;
    Ref<Array<System::String>> ids = Array<System::String>::New(1);
    (*ids)[0] = social->LocalPlayerId();
    Ref<LeaderboardScoreLabel> self(this);
    using Handler = SocialRequest::RequestHandler;
    // Nothing else in this class gives request a value, so IsPending depends on this call filling
    // it in.
    social->LoadScores(ids, leaderboard, request, Handler::Create<&LeaderboardScoreLabel::OnRequestSucceeded>(self),
                       Handler::Create<&LeaderboardScoreLabel::OnRequestFailed>(self));
}

void LeaderboardScoreLabel::OnRequestSucceeded(Ref<SocialRequest> done)
{
    // A request of another type gives a null list, which OnScores takes as no score while still
    // clearing request.
    Ref<PlayerScoresRequest> scores = As<PlayerScoresRequest>(Ref<System::Object>(done));
    OnScores(scores.GetObject() != nullptr ? scores->result : Ref<SocialRecordList>());
}

void LeaderboardScoreLabel::OnRequestFailed(Ref<SocialRequest> done)
{
    // Without this a failed request would count as pending for good, and
    // no later Load would ask again.
    request = nullptr;
    OnError(done.GetObject() != nullptr ? done->Error() : Ref<System::String>());
}

void LeaderboardScoreLabel::OnScore(Ref<SocialRecord> score)
{
    if (score.GetObject() != nullptr)
        SetText(Prefix() + std::to_string(static_cast<int32_t>(score->score)));
    else if (!quietWhenEmpty)
        SetText(Prefix() + NoScoreText());
}

void LeaderboardScoreLabel::OnError(Ref<System::String> message)
{
    // A failure without a message counts as no score; a real message is shown even when
    // quietWhenEmpty is set.
    if (message.GetObject() == nullptr || message->get_Length() == 0)
    {
        if (!quietWhenEmpty)
            SetText(Prefix() + NoScoreText());
        return;
    }
    SetText(Prefix() + Utf8(message));
}

void LeaderboardScoreLabel::OnScores(Ref<SocialRecordList> scores)
{
    if (scores.GetObject() == nullptr || scores->get_Count() == 0 || (*scores)[0].GetObject() == nullptr)
    {
        // The text put up by Load stays; clearing the request lets the label load again.
        request = nullptr;
        return;
    }
    SetScore(static_cast<int32_t>((*scores)[0]->score));
    request = nullptr;
}

void LeaderboardScoreLabel::SetScore(int32_t score)
{
    // Zero and negative scores count as no score: 0 shows the placeholder, 1 shows the prefix and
    // "1". OnScore, by contrast, prints whatever its record holds.
    if (score <= 0)
        SetText(Prefix() + NoScoreText());
    else
        SetText(Prefix() + std::to_string(score));
}

void LeaderboardScoreLabel::OnDestroy()
{
    // The request's handlers refer to this label, so it is cancelled before the label goes.
    if (request.GetObject() != nullptr)
        request->Cancel();
    request = nullptr;
}

void LeaderboardScoreLabel::DescribeClass(ambrel::ClassBuilder<LeaderboardScoreLabel>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(LeaderboardScoreLabel, label)
        .VELTO_FIELD(LeaderboardScoreLabel, prefix)
        .VELTO_FIELD(LeaderboardScoreLabel, quietWhenEmpty)
        .VELTO_FIELD(LeaderboardScoreLabel, leaderboardId)
        .VELTO_FIELD(LeaderboardScoreLabel, request, kRunTime)
        .VELTO_METHOD(LeaderboardScoreLabel, Load)
        .VELTO_METHOD(LeaderboardScoreLabel, OnScore)
        .VELTO_METHOD(LeaderboardScoreLabel, OnError)
        .VELTO_METHOD(LeaderboardScoreLabel, OnScores)
        .VELTO_METHOD(LeaderboardScoreLabel, SetScore)
        .VELTO_METHOD(LeaderboardScoreLabel, ClearRequest)
        .VELTO_METHOD(LeaderboardScoreLabel, OnRequestSucceeded)
        .VELTO_METHOD(LeaderboardScoreLabel, OnRequestFailed);
}
} // namespace tovanix
