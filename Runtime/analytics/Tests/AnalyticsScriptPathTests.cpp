// A script's custom events reach the analytics manager through the engine's
// natives and the script-side front, and are answered by its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/analytics/VeltoAnalyticsManager.h"
#include "Scripts/VeltoEngine/AnalyticsApi.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::AnalyticsApi;
using VeltoEngine::AnalyticsParameters;
using namespace VeltoEngine::Analytics;

// The clock stands still at this value, so all events of the test fall in the same instant and the
// expected text can name its "ts" exactly.
uint64_t s_ScriptPathNow = 50000000;
uint64_t ScriptPathClock()
{
    return s_ScriptPathNow;
}

Ref<System::String> ScriptPathText(const std::string& text)
{
    return Ref<System::String>(System::String::New(text.c_str()));
}

// The front keeps its handler, hence the manager's object, for the process.
AnalyticsConnection& ScriptPathManager()
{
    static AnalyticsConnection s_Connection(&ScriptPathClock);
    return s_Connection;
}

TEST(AnalyticsScriptPath, ScriptEventsAreCheckedAgainstTheLimitsAndQueued)
{
    EnsureIcallWorld();
    AnalyticsConnection& manager = ScriptPathManager();

    // Eleven parameters, p0 to p10, are one too many for an event, and below a name of 101
    // characters is too long.
    Ref<AnalyticsParameters> tooMany = New<AnalyticsParameters>();
    for (int i = 0; i < 11; ++i)
        tooMany->set_Item(ScriptPathText("p" + std::to_string(i)), Ref<System::Object>(ScriptPathText("x").Get()));
    EXPECT_EQ(AnalyticsApi::SendEvent(ScriptPathText("Wave"), tooMany), kCustomEventTooManyItems);
    EXPECT_EQ(AnalyticsApi::SendEvent(ScriptPathText(std::string(101, 'n'))), kCustomEventSizeLimitReached);
    // Neither refused event was queued. The manager lives for the whole process, so this also
    // needs it to hold no events from earlier.
    EXPECT_EQ(manager.GetPendingEvents().GetCount(), 0u);

    Ref<AnalyticsParameters> parameters = New<AnalyticsParameters>();
    parameters->set_Item(ScriptPathText("tower"), Ref<System::Object>(ScriptPathText("cannon").Get()));
    EXPECT_EQ(AnalyticsApi::SendEvent(ScriptPathText("TowerBuilt"), parameters), kCustomEventOk);
    // Starts at 1 because TowerBuilt was the first accepted event: 1 + 99 makes 100. The two
    // refusals above did not count towards this limit, and the next send, the 101st, is refused.
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(AnalyticsApi::SendEvent(ScriptPathText("Wave")), kCustomEventOk) << i;
    EXPECT_EQ(AnalyticsApi::SendEvent(ScriptPathText("Wave")), kCustomEventTooManyRequests);

    const std::vector<core::string> texts = manager.GetPendingEvents().GetTexts();
    // The 100 accepted events and one more, the notice that the limit was reached, which stands
    // last in the queue.
    ASSERT_EQ(texts.size(), 101u);
    EXPECT_STREQ(texts.front().c_str(), "{\"type\":\"custom\",\"ts\":50000000,\"name\":\"TowerBuilt\","
                                        "\"custom_params\":{\"tower\":\"cannon\"}}");
    EXPECT_NE(std::string(texts.back().c_str()).find("velto.customLimitReached"), std::string::npos);
}
} // namespace
