// The analytics object behind the script analytics natives: the custom-event
// limits, the hourly window with its two notices, the "analytics"
// configuration, the written form and the bounded pending list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/analytics/UserCustomEvent.h"
#include "Runtime/analytics/VeltoAnalyticsManager.h"

using namespace VeltoEngine::Analytics;

namespace
{
// Fake time in milliseconds, moved by hand in the tests. It is static and outlives each test, so
// SetUp puts it back.
uint64_t s_AnalyticsManagerTestNow = 0;
uint64_t AnalyticsManagerTestClock()
{
    return s_AnalyticsManagerTestNow;
}

class VeltoAnalyticsManagerTest : public ::testing::Test
{
protected:
    // This start value shows up again as "ts" in the written events.
    void SetUp() override { s_AnalyticsManagerTestNow = 10000000; }

    // Through the source the natives use, as a script's handler reaches it.
    static VeltoAnalytics& FromNatives()
    {
        VeltoAnalyticsSource source = GetVeltoAnalyticsSource();
        EXPECT_NE(source, nullptr);
        return *source();
    }
    // Copies the waiting texts at the moment of the call. A test that sends more events has to
    // call it again to see them.
    std::vector<std::string> Texts()
    {
        std::vector<std::string> out;
        for (const core::string& text : m_Manager.GetPendingEvents().GetTexts())
            out.emplace_back(text.c_str());
        return out;
    }

    // Made anew for each test. While it lives, GetVeltoAnalyticsSource answers with its analytics
    // object, which is what FromNatives relies on.
    AnalyticsConnection m_Manager{&AnalyticsManagerTestClock};
};

// The first event opens the window at 10000000, and the clock stands still for all 100, so they
// fall in the same window.
TEST_F(VeltoAnalyticsManagerTest, HourlyWindowRefusesThe101stAndResumesAfterTheHour)
{
    VeltoAnalytics& analytics = FromNatives();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(analytics.SendCustomEventName("wave"), kCustomEventOk) << i;
    ASSERT_EQ(m_Manager.GetPendingEvents().GetCount(), 100u);

    // One second into the window: the notice reports 1000 ms used and 3600000 - 1000 = 3599000 ms
    // left.
    s_AnalyticsManagerTestNow += 1000;
    EXPECT_EQ(analytics.SendCustomEventName("wave"), kCustomEventTooManyRequests);
    std::vector<std::string> texts = Texts();
    // The refused event is not queued itself; the one extra text is the notice that the limit was
    // reached.
    ASSERT_EQ(texts.size(), 101u);
    EXPECT_NE(texts.back().find("\"name\":\"velto.customLimitReached\""), std::string::npos) << texts.back();
    EXPECT_NE(texts.back().find("\"limit\":100"), std::string::npos) << texts.back();
    EXPECT_NE(texts.back().find("\"limit_reached_in_msec\":1000"), std::string::npos) << texts.back();
    EXPECT_NE(texts.back().find("\"time_remaining_in_msec\":3599000"), std::string::npos) << texts.back();

    // A second refusal in the same window adds neither a notice nor a count, yet it is remembered
    // as dropped for the resume notice.
    EXPECT_EQ(analytics.SendCustomEventName("wave"), kCustomEventTooManyRequests);
    EXPECT_EQ(m_Manager.GetPendingEvents().GetCount(), 101u);
    EXPECT_EQ(m_Manager.GetPersistentValues().customEventCount, 100u);

    // The clock is now a full window plus 1000 ms past the window's start, so the next event opens
    // a new window.
    s_AnalyticsManagerTestNow += ConnectAnalytics::kRateWindowMs;
    EXPECT_EQ(analytics.SendCustomEventName("wave"), kCustomEventOk);
    texts = Texts();
    // 101 earlier texts, then the resume notice at index 101, then the accepted event at index
    // 102. The notice has to come before the event that caused it.
    ASSERT_EQ(texts.size(), 103u);
    EXPECT_NE(texts[101].find("\"name\":\"velto.customLimitResumed\""), std::string::npos) << texts[101];
    EXPECT_NE(texts[101].find("\"dropped_events\":2"), std::string::npos) << texts[101];
    EXPECT_EQ(m_Manager.GetPersistentValues().customEventTime, s_AnalyticsManagerTestNow);
    EXPECT_EQ(m_Manager.GetPersistentValues().customEventCount, 1u);
}

TEST_F(VeltoAnalyticsManagerTest, ClockGoingBackwardsOpensANewWindow)
{
    // The stored window starts 5000 ms in the future with its count already full. Were that window
    // still honoured, the event would be refused; acceptance and a count of 1 show that it was
    // replaced.
    m_Manager.GetPersistentValues().customEventTime = s_AnalyticsManagerTestNow + 5000;
    m_Manager.GetPersistentValues().customEventCount = 100;
    EXPECT_EQ(FromNatives().SendCustomEventName("wave"), kCustomEventOk);
    EXPECT_EQ(m_Manager.GetPersistentValues().customEventCount, 1u);
}

// Each pair tests the limit itself, which passes, and one more, which fails. Six sends in all stay
// far below the hourly limit, so that limit cannot cause any of the answers.
TEST_F(VeltoAnalyticsManagerTest, SizeAndCountLimitsAreStrict)
{
    struct Case
    {
        const char* what;
        size_t nameLength;
        int parameters;
        size_t stringLength; // one extra string parameter under "key"
        int32_t expected;
    };
    const Case cases[] = {
        {"name of 100", 100, 0, 0, kCustomEventOk},
        {"name of 101", 101, 0, 0, kCustomEventSizeLimitReached},
        {"10 parameters", 4, 10, 0, kCustomEventOk},
        {"11 parameters", 4, 11, 0, kCustomEventTooManyItems},
        // "key" (3) + 497 characters = 500 bytes pass, 501 do not.
        {"500 bytes", 4, 0, 497, kCustomEventOk},
        {"501 bytes", 4, 0, 498, kCustomEventSizeLimitReached},
    };
    for (const Case& c : cases)
    {
        UserCustomEvent event(core::string(std::string(c.nameLength, 'n').c_str()));
        // The names p0, p1 and so on must differ, because adding a key that is already present is
        // refused and would leave the event with too few parameters.
        for (int i = 0; i < c.parameters; ++i)
            event.AddBool(core::string(("p" + std::to_string(i)).c_str()), true);
        if (c.stringLength != 0)
            event.AddString("key", core::string(std::string(c.stringLength, 'v').c_str()));
        EXPECT_EQ(FromNatives().SendCustomEvent(event), c.expected) << c.what;
    }
    UserCustomEvent small("small");
    small.AddString("key", "ab");
    // Key and value count, 3 + 2 = 5 bytes; the five characters of the event's own name are not
    // included.
    EXPECT_EQ(small.GetByteSize(), 5u);
}

TEST_F(VeltoAnalyticsManagerTest, ConfigurationSetsLimitsAndDisables)
{
    VeltoAnalytics& analytics = FromNatives();
    ASSERT_TRUE(m_Manager.GetConfigRegistry().Dispatch(
        "{\"analytics\":{\"events\":{\"custom_event\":{\"max_name_size\":3,\"max_event_per_hour\":0}}}}"));
    // The configuration left this limit out, so it keeps its default of 10.
    EXPECT_EQ(m_Manager.GetAnalytics()->GetLimits().maxNumOfItems.load(), 10u);
    // "long" has 4 characters against a limit of 3. The hourly limit of 0 would refuse it as well,
    // so this answer shows that the size is checked first.
    EXPECT_EQ(analytics.SendCustomEventName("long"), kCustomEventSizeLimitReached);
    // A limit of 0 refuses every event and tells once.
    EXPECT_EQ(analytics.SendCustomEventName("abc"), kCustomEventTooManyRequests);
    EXPECT_EQ(analytics.SendCustomEventName("abc"), kCustomEventTooManyRequests);
    // The single text is the limit notice; none of the three refused events was queued.
    EXPECT_EQ(m_Manager.GetPendingEvents().GetCount(), 1u);

    ASSERT_TRUE(m_Manager.GetConfigRegistry().Dispatch("{\"analytics\":{\"enabled\":false}}"));
    EXPECT_EQ(analytics.SendCustomEventName("abc"), kCustomEventAnalyticsDisabled);
    UserCustomEvent event("abc");
    EXPECT_EQ(analytics.SendCustomEvent(event), kCustomEventAnalyticsDisabled);
}

TEST_F(VeltoAnalyticsManagerTest, WrittenFormKeepsInsertionOrderAndOmitsEmptyParameters)
{
    VeltoAnalytics& analytics = FromNatives();
    UserCustomEvent event("tower_built");
    event.AddString("zone", "north");
    event.AddInt32("cost", -5);
    // A key can be used once, even with another type: the call answers false and "zone" keeps its
    // first value and place.
    EXPECT_FALSE(event.AddInt32("zone", 1));
    // The cast gives an int64 with all bits set, -1, which the writer prints as the unsigned
    // 18446744073709551615. The int32 above keeps its sign.
    event.AddInt64("big", static_cast<int64_t>(UINT64_C(18446744073709551615)));
    event.AddBool("boosted", true);
    ASSERT_EQ(analytics.SendCustomEvent(event), kCustomEventOk);
    ASSERT_EQ(analytics.SendCustomEventName("plain"), kCustomEventOk);
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "{\"type\":\"custom\",\"ts\":10000000,\"name\":\"tower_built\",\"custom_params\":"
                        "{\"zone\":\"north\",\"cost\":-5,\"big\":18446744073709551615,\"boosted\":true}}");
    EXPECT_EQ(texts[1], "{\"type\":\"custom\",\"ts\":10000000,\"name\":\"plain\"}");
}

// Sends straight to the list, past the analytics object, so the hourly limit does not stop the
// events at 100.
TEST_F(VeltoAnalyticsManagerTest, PendingListKeepsTheNewestThousand)
{
    PendingEventList& pending = m_Manager.GetPendingEvents();
    for (int i = 0; i < 2000; ++i)
    {
        UserCustomEvent event(core::string(("e" + std::to_string(i)).c_str()));
        CustomCloudEvent cloudEvent(event);
        pending.SendEvent(cloudEvent);
    }
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), PendingEventList::kMaxPendingEvents);
    // Of e0 to e1999 the oldest 1,000 are dropped, which leaves e1000 in front.
    EXPECT_NE(texts.front().find("\"name\":\"e1000\""), std::string::npos) << texts.front();
    EXPECT_NE(texts.back().find("\"name\":\"e1999\""), std::string::npos) << texts.back();
}

TEST(VeltoAnalyticsManagerLifetime, HandlerReferenceOutlivingTheManagerAnswersNotInitialized)
{
    VeltoAnalytics* held = nullptr;
    {
        AnalyticsConnection manager(&AnalyticsManagerTestClock);
        held = GetVeltoAnalyticsSource()();
        // This extra reference, like one held by a script's handler, keeps the object alive after
        // the manager's scope ends.
        held->AddRef();
    }
    // The manager's end withdraws the source, so new callers find none, while the held object
    // still answers calls with an error code.
    EXPECT_EQ(GetVeltoAnalyticsSource(), nullptr);
    EXPECT_EQ(held->SendCustomEventName("late"), kCustomEventNotInitialized);
    held->Release();
}
} // namespace
