// The remote configuration: the "connect" member's rules, the listener
// registry's routing and bounds, and the persistent values' text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/analytics/ConnectConfig.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/serialize/JsonReadTransfer.h"

using namespace VeltoEngine::Connect;

namespace
{
// The value starts with its built-in defaults and is changed only by what the text gives, so a
// default in the result means that the key was left alone.
ConfigValue ConnectConfigFrom(const std::string& text)
{
    ConfigValue value;
    JsonReadTransfer reader(text.c_str(), kTransferNoOptions, kMemCloudService, false);
    ReadConnectConfig(reader, value);
    return value;
}

struct TimeoutListCase
{
    const char* name;
    const char* array;
    std::vector<int32_t> expected;
};

// What the 25 entry case must yield: the numbers 1 to 20, since entries 21 to 25 lie beyond the
// limit.
std::vector<int32_t> TwentyFiveSeconds()
{
    std::vector<int32_t> list;
    for (int32_t i = 1; i <= 20; ++i)
        list.push_back(i);
    return list;
}

class TimeoutListTest : public testing::TestWithParam<TimeoutListCase>
{
};
} // namespace

TEST_P(TimeoutListTest, NonZeroEntriesOfTheFirstTwentyReplaceTheList)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    const TimeoutListCase& c = GetParam();
    // The case's array is put under two keys, one in connect and one in its session member, so
    // each case checks both lists.
    const std::string text = std::string("{\"connect\":{\"app_running_timeout_in_sec\":") + c.array +
                             ",\"session\":{\"dispatch_retry_in_sec\":" + c.array + "}}}";
    const ConfigValue value = ConnectConfigFrom(text);
    EXPECT_EQ(value.appRunningTimeouts, c.expected);
    // The retry list follows the same rule from its own defaults.
    const std::vector<int32_t> appDefaults{60, 120, 120, 300, 600, 900};
    const std::vector<int32_t> retryDefaults{1, 2, 30, 60, 120, 300};
    // An expected list equal to the application defaults marks the [0,0] case, where the retry
    // list must fall back to its own, different defaults. Otherwise both lists are the same:
    // [0,30,0,90] gives {30, 90} twice.
    EXPECT_EQ(value.session.dispatchRetry, c.expected == appDefaults ? retryDefaults : c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    CloudTransport, TimeoutListTest,
    testing::Values(TimeoutListCase{"ZerosSkipped", "[0,30,0,90]", {30, 90}},
                    TimeoutListCase{"OnlyZerosKeepTheList", "[0,0]", {60, 120, 120, 300, 600, 900}},
                    TimeoutListCase{"FirstTwentyOnly",
                                    "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]",
                                    TwentyFiveSeconds()}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(ConnectConfigTest, KeysKeepTheirDefaultsUnlessGiven)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    const ConfigValue defaults = ConnectConfigFrom("{\"analytics\":{}}");
    EXPECT_TRUE(defaults.enabled);
    EXPECT_EQ(defaults.protocolVersion, -1);
    EXPECT_EQ(defaults.session.resumeTimeout, 1800);
    EXPECT_EQ(defaults.session.grouping.maxNumInQueue, 300u);
    EXPECT_STREQ(defaults.eventsEndPoint.c_str(), "https://events.analytics.invalid/v1/events");

    const ConfigValue read = ConnectConfigFrom(
        "{\"connect\":{\"enabled\":false,\"protocol_version\":0,\"events_end_point\":\"http://127.0.0.1:9/e\","
        "\"session\":{\"resume_timeout_in_sec\":0,\"grouping\":{\"max_num_in_group\":5,"
        "\"max_continuous_request\":\"7\"}}}}");
    EXPECT_FALSE(read.enabled);
    EXPECT_EQ(read.protocolVersion, 0);
    EXPECT_STREQ(read.eventsEndPoint.c_str(), "http://127.0.0.1:9/e");
    // The text gives 0 here and the default of 1800 stays, whereas the protocol version above does
    // take its 0.
    EXPECT_EQ(read.session.resumeTimeout, 1800);
    EXPECT_EQ(read.session.grouping.maxNumInGroup, 5u);
    // The text holds this number in quotes, as "7", and it is still read as 7.
    EXPECT_EQ(read.session.grouping.maxContinuousRequest, 7u);
    // The grouping member is given without this key; the keys beside it do not disturb its
    // default.
    EXPECT_EQ(read.session.grouping.maxTimeout, 300u);

    // A "connect" that is not an object changes nothing.
    EXPECT_TRUE(ConnectConfigFrom("{\"connect\":[1,2]}").enabled);
}

namespace
{
struct RegistryRecord
{
    std::vector<std::string> calls;
};

void RegistryRecordCall(void* userData, const char* key, JsonReadTransfer& reader)
{
    // Stays true when the member cannot be opened or has no enabled key, so an empty prefs is
    // recorded as prefs+ and a disabled analytics as analytics-.
    bool enabled = true;
    JsonReadTransfer::NestedScope scope;
    // Null means that no member was entered, so the scope is closed only after a begin that
    // succeeded.
    if (reader.BeginNestedField(key, kMetaFlagNone, nullptr, scope) != nullptr)
    {
        reader.Transfer(enabled, "enabled");
        reader.EndNestedField(scope);
    }
    static_cast<RegistryRecord*>(userData)->calls.push_back(std::string(key) + (enabled ? "+" : "-"));
}
} // namespace

TEST(ConfigListenerRegistryTest, MembersReachTheirListenersInKeyOrder)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    ConfigListenerRegistry registry;
    RegistryRecord record;
    for (const char* key : {"prefs", "connect", "analytics"})
        ASSERT_TRUE(registry.Join(core::string(key), RegistryRecordCall, &record));
    EXPECT_TRUE(registry.Dispatch(core::string("{\"prefs\":{},\"analytics\":{\"enabled\":false}}")));
    // The listeners joined as prefs, connect, analytics and the text names prefs first, yet
    // analytics is called first: the keys' own order decides. The text has no connect member, so
    // that listener is not called.
    EXPECT_EQ(record.calls, (std::vector<std::string>{"analytics-", "prefs+"}));

    record.calls.clear();
    registry.Leave(core::string("prefs"), RegistryRecordCall, &record);
    // The result is true although nobody listens to prefs any more; a member without a listener is
    // no error.
    EXPECT_TRUE(registry.Dispatch(core::string("{\"prefs\":{},\"connect\":{}}")));
    EXPECT_EQ(record.calls, (std::vector<std::string>{"connect+"}));

    record.calls.clear();
    EXPECT_FALSE(registry.Dispatch(core::string("[{\"connect\":{}}]")));
    EXPECT_FALSE(registry.Dispatch(core::string("{\"connect\":")));
    registry.SetMaxConfigBytes(16);
    // Well formed, but 28 bytes long against the limit of 16, so it is refused for its size alone.
    EXPECT_FALSE(registry.Dispatch(core::string("{\"connect\":{\"enabled\":true}}")));
    EXPECT_TRUE(record.calls.empty());
}

TEST(ConfigListenerRegistryTest, TheSixtyFifthListenerOfAKeyIsRefused)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    ConfigListenerRegistry registry;
    // A record of its own makes each Join distinct, so the last one is refused for the number and
    // not as a repeat.
    RegistryRecord records[65];
    for (size_t i = 0; i < 64; ++i)
        ASSERT_TRUE(registry.Join(core::string("connect"), RegistryRecordCall, &records[i]));
    ScopedLogCapture log;
    EXPECT_FALSE(registry.Join(core::string("connect"), RegistryRecordCall, &records[64]));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Callback registration failed. Increase kMaxCallback."), std::string::npos);
}

TEST(PersistentValuesTest, AllSevenValuesRoundTripAndMissingKeysKeepTheirValues)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    PersistentValues written;
    written.configEtag = "\"etag-1\"";
    // Lies above the largest signed 32-bit value, so a round trip through a signed number would
    // show.
    written.appInfoHash = 0xDEADBEEF;
    written.appInstalled = true;
    written.engineVersion = "5.6.3f1";
    written.appVersion = "1.2";
    written.customEventTime = 1700000000123ull;
    written.customEventCount = 42;
    const core::string text = written.ToJsonText();

    PersistentValues read;
    read.FromJsonText(text);
    EXPECT_STREQ(read.configEtag.c_str(), "\"etag-1\"");
    EXPECT_EQ(read.appInfoHash, 0xDEADBEEFu);
    EXPECT_TRUE(read.appInstalled);
    EXPECT_STREQ(read.engineVersion.c_str(), "5.6.3f1");
    EXPECT_STREQ(read.appVersion.c_str(), "1.2");
    EXPECT_EQ(read.customEventTime, 1700000000123ull);
    EXPECT_EQ(read.customEventCount, 42u);

    read.FromJsonText(core::string("{\"config_etag\":\"e2\"}"));
    EXPECT_STREQ(read.configEtag.c_str(), "e2");
    EXPECT_EQ(read.customEventTime, 1700000000123ull);
    // Text that does not parse leaves the values as they were, including the tag from the partial
    // text before it.
    read.FromJsonText(core::string("not json"));
    EXPECT_STREQ(read.configEtag.c_str(), "e2");
    read.Reset();
    EXPECT_TRUE(read.configEtag.empty());
    EXPECT_EQ(read.customEventTime, 0u);
    // Reset is partial: it clears the tag and the custom event time, while the application version
    // survives.
    EXPECT_STREQ(read.appVersion.c_str(), "1.2");
}
