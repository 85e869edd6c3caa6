/*
 * Stands in for the online half of the game so that cloud tests run in one process and in a fixed
 * order. A request sent by the game is parsed and queued by the transport, and it stays unanswered
 * until a test calls Deliver, which completes it from an in-memory table. The loopback service and
 * the installed game-centre back end are process-wide, so SetUp has to replace both before each
 * test, and TearDown unhooks them before the base fixture goes.
 */
#include "Scripts/Game/Tests/Progress/CloudFixture.h"

#include <cmath>
#include <memory>

#include "Platform/plugins/CloudKeyValueStore.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/CloudSimulator.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GameTests
{
namespace
{
ScriptedGameCenter* s_ScriptedGameCenter = nullptr;

void CloudTestTransport(int32_t requestId, const std::string& path, const std::string& body, const std::string&)
{
    LoopbackService::Request request{requestId, path, {}};
    std::vector<std::pair<std::string, std::string>> fields;
    tovanix::JsonToPairs(body, fields, nullptr);
    for (const auto& field : fields)
        request.fields[field.first] = field.second;
    // The request goes into two lists: this one keeps the full history for a test to inspect,
    // while the waiting list is emptied by Deliver.
    LoopbackService::Shared().requests.push_back(request);
    LoopbackService::Shared().waiting.push_back(request);
}
} // namespace

LoopbackService& LoopbackService::Shared()
{
    static LoopbackService s_Service;
    return s_Service;
}

// The waiting list is swapped out before the loop, because a completion may send a new request.
// That request lands in the fresh list and is answered by the next Deliver, and the loop's own
// vector is not changed under it.
void LoopbackService::Deliver()
{
    std::vector<Request> due;
    due.swap(waiting);
    for (const Request& request : due)
    {
        // A failing service stores nothing, so an upload that fails leaves the user's earlier data
        // as it was.
        if (failing)
        {
            tovanix::OnlineServices::Complete(request.id, false, "");
            continue;
        }
        const std::string user = request.fields.count("user") ? request.fields.at("user") : "";
        if (request.path == tovanix::OnlineServices::kUploadPath)
        {
            dataByUser[user] = request.fields.count("data") ? request.fields.at("data") : "";
            tovanix::OnlineServices::Complete(request.id, true, "OK");
        }
        else if (dataByUser.count(user) == 0)
        {
            // Any path but the upload one is answered as a download. The count comes first because
            // indexing the map would add an empty entry, and an unknown user would then look like
            // one with empty data.
            tovanix::OnlineServices::Complete(request.id, true, tovanix::OnlineServices::kNoData);
        }
        else
        {
            tovanix::OnlineServices::Complete(request.id, true,
                                              tovanix::JsonFromPairs({{"payload", dataByUser[user]}}));
        }
    }
}

// The static pointer does not own the back end. It is taken before the move, which leaves the
// local unique_ptr empty, so use the returned reference only while this back end stays installed.
ScriptedGameCenter& ScriptedGameCenter::Install()
{
    auto backend = std::make_unique<ScriptedGameCenter>();
    s_ScriptedGameCenter = backend.get();
    plugins::GameCenter::SetBackend(std::move(backend));
    return *s_ScriptedGameCenter;
}

void CloudFixture::SetUp()
{
    ProgressFixture::SetUp();
    // The test clock is the process's: frames without fixed steps (as the
    // cloud and store delays are counted) leave its fixed time behind its
    // frame time, and a delayed call starts from the earlier of the two, so
    // a later test's delay would be over at once. One frame with enough
    // steps brings the fixed time level first.
    const GameTimeSource& clock = GetGameTimeSource();
    // The extra 1/60 allows for the catch-up frame's own advance. With frame time 10.0 and fixed
    // time 9.9, behind is about 0.117, and dividing by 0.02 and rounding up gives 6 steps.
    const double behind = clock.GetFrameTime() + 1.0 / 60.0 - clock.GetFixedTime();
    if (behind > 0.0)
        RunScriptTestFrame(static_cast<int32_t>(std::ceil(behind / 0.02)));
    SetGameTestReachability(2);
    plugins::CloudKeyValueStore::Reset();
    plugins::GameCenter::SetBackend(nullptr);
    LoopbackService::Shared() = LoopbackService();
    tovanix::OnlineServices::SetTransport(&CloudTestTransport);
    tovanix::CloudSave::UseSimulatedBackend(false);
    tovanix::CloudSaveDevice::Restart();
    tovanix::CloudSaveSimulated::Restart();
    tovanix::SetSimulationRandomSource(nullptr);
    Calls().clear();
}

// HasInstance is asked first so that teardown does not reach for a singleton the test never used,
// and the null check covers one whose game object has already lost its native side. The frame
// after that runs while the transport and back end are still installed.
void CloudFixture::TearDown()
{
    for (GameObject* object : m_Objects)
        DestroyScriptTestObject(object);
    m_Objects.clear();
    if (tovanix::ProgressStore::HasInstance())
        if (GameObject* native = NativeOf(tovanix::ProgressStore::get_Instance()->get_gameObject()))
            DestroyScriptTestObject(native);
    if (tovanix::SocialCenter::HasInstance())
        if (GameObject* native = NativeOf(tovanix::SocialCenter::get_Instance()->get_gameObject()))
            DestroyScriptTestObject(native);
    RunScriptTestFrame();
    tovanix::OnlineServices::SetTransport(nullptr);
    plugins::GameCenter::SetBackend(nullptr);
    tovanix::SetSimulationRandomSource(nullptr);
    ProgressFixture::TearDown();
}

// The online value is the one SetUp starts with, so a test begins online and calls this to go
// offline or come back.
void CloudFixture::SetOnline(bool online)
{
    SetGameTestReachability(online ? 2 : 0);
}

Ref<tovanix::RemoteTable> CloudFixture::Remote(const std::vector<std::pair<std::string, std::string>>& entries)
{
    Ref<tovanix::RemoteTable> table = New<tovanix::RemoteTable>();
    for (const auto& entry : entries)
        table->set_Item(tovanix::Text(entry.first), Ref<System::Object>(tovanix::Text(entry.second)));
    return table;
}

int32_t CloudFixture::SavedInt(const std::string& key, int32_t defaultValue)
{
    return tovanix::SaveManager::GetInt(key.c_str(), defaultValue);
}

void CloudFixture::SetSaved(const std::string& key, int32_t value)
{
    tovanix::SaveManager::SetInt(key.c_str(), value);
}
} // namespace GameTests
