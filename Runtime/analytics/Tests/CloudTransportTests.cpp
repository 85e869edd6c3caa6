// The cloud worker, the aligned byte buffer, the event envelope and the batch
// bodies.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/analytics/CloudJobScheduler.h"
#include "Runtime/analytics/CloudServiceEvent.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/core/Containers/AlignedByteBuffer.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
// The order list has no lock: the single worker appends to it, and the test reads it only after
// Shutdown has returned.
struct SchedulerProbe
{
    std::atomic<int> ran{0};
    std::atomic<bool> release{false};
    std::vector<int> order;
};

void SchedulerProbeBlock(void* data)
{
    auto* probe = static_cast<SchedulerProbe*>(data);
    while (!probe->release.load())
        std::this_thread::yield();
}

void SchedulerProbeCount(void* data)
{
    auto* probe = static_cast<SchedulerProbe*>(data);
    // fetch_add returns the count before this job, so five jobs run one after another push 0, 1,
    // 2, 3 and 4.
    probe->order.push_back(probe->ran.fetch_add(1));
}
} // namespace

TEST(CloudJobSchedulerTest, SecondInitializeIsRefusedAndShutdownRunsQueuedJobsFirst)
{
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Initialize());
    EXPECT_FALSE(scheduler.Initialize());

    // The worker is held inside the first job while five more queue up, so
    // they are still queued when Shutdown is asked for.
    SchedulerProbe probe;
    ASSERT_TRUE(scheduler.QueueJob(SchedulerProbeBlock, &probe));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(scheduler.QueueJob(SchedulerProbeCount, &probe));
    // Shutdown does not return until the queued jobs have run, and the first job spins until
    // release is set, so another thread has to set it. Setting it on this thread after Shutdown
    // would hang the test.
    std::thread releaser([&probe] { probe.release.store(true); });
    EXPECT_TRUE(scheduler.Shutdown());
    releaser.join();
    EXPECT_EQ(probe.ran.load(), 5);
    EXPECT_EQ(probe.order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(scheduler.QueueJob(SchedulerProbeCount, &probe));
    EXPECT_FALSE(scheduler.Shutdown());
}

TEST(CloudJobSchedulerTest, JobsRunOnOneWorkerThreadAwayFromTheCaller)
{
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Initialize());
    // A lambda converts to a plain function pointer only when it captures nothing, so the list of
    // ids travels through the void pointer.
    struct ThreadSeen
    {
        std::vector<std::thread::id> ids;
    } seen;
    for (int i = 0; i < 8; ++i)
        scheduler.QueueJob(
            [](void* data) { static_cast<ThreadSeen*>(data)->ids.push_back(std::this_thread::get_id()); }, &seen);
    // Shutdown runs what is queued and so serves as the wait for the eight jobs; ids must not be
    // read before it returns.
    scheduler.Shutdown();
    ASSERT_EQ(seen.ids.size(), 8u);
    for (const std::thread::id& id : seen.ids)
    {
        EXPECT_EQ(id, seen.ids[0]);
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(CloudJobSchedulerTest, NeverInitialisedSchedulerRefusesShutdown)
{
    CloudJobScheduler scheduler;
    EXPECT_FALSE(scheduler.Shutdown());
    EXPECT_FALSE(scheduler.IsInitialized());
}

TEST(AlignedByteBufferTest, CopyKeepsLabelSizesAndWordWithAlignedDataOfItsOwn)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    AlignedByteBuffer source(kMemCloudService);
    const char bytes[] = "recorded command bytes";
    ASSERT_TRUE(source.Append(bytes, sizeof(bytes)));
    // Capacity and size are made to differ, 300 against the 23 bytes of the text with its
    // terminator, so a copy that mixes up the two is noticed.
    ASSERT_TRUE(source.Reserve(300));
    source.SetExtraWord(0x1122334455667788ull);

    AlignedByteBuffer copy(source);
    EXPECT_EQ(copy.GetLabel(), kMemCloudService);
    EXPECT_EQ(copy.GetCapacity(), 300u);
    EXPECT_EQ(copy.GetSize(), sizeof(bytes));
    EXPECT_EQ(copy.GetExtraWord(), 0x1122334455667788ull);
    ASSERT_NE(copy.GetData(), nullptr);
    // The same address would leave two buffers sharing one block. The copy's own block must also
    // begin on a multiple of 64, which the next check reads off the address.
    EXPECT_NE(copy.GetData(), source.GetData());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.GetData()) % 64, 0u);
    EXPECT_EQ(std::memcmp(copy.GetData(), bytes, sizeof(bytes)), 0);

    AlignedByteBuffer empty(kMemCloudService);
    AlignedByteBuffer emptyCopy(empty);
    // Nothing was appended or reserved, so there is no block to copy, and the copy keeps a null
    // pointer with capacity 0.
    EXPECT_EQ(emptyCopy.GetData(), nullptr);
    EXPECT_EQ(emptyCopy.GetCapacity(), 0u);
}

TEST(CommonStringLookupTest, TheTransportUsesTheCoreIndex)
{
    CommonStringIndex::Create();
    const CommonStringIndex* index = CommonStringIndexInstance();
    ASSERT_NE(index, nullptr);
    const char* found = index->Find("AABB");
    // Compares addresses, not text: Find returns a pointer into the shared table, and AABB is the
    // entry at its very start.
    EXPECT_EQ(found, CommonTypeStrings);
    EXPECT_EQ(index->Find(found), found);
    EXPECT_EQ(index->Find("NoSuchCommonName"), nullptr);
}

namespace
{
class EnvelopeProbeEvent final : public CloudServiceEvent
{
public:
    explicit EnvelopeProbeEvent(const char* name)
        : CloudServiceEvent(name, 0)
    {
    }
};
} // namespace

TEST(CloudServiceEventTest, EnvelopeOfUnversionedAndVersionedEvents)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    EnvelopeProbeEvent start("appStart");
    start.SetTimestamp(1700000000123ull);
    core::string text;
    start.ToJson(text, 0, nullptr);
    EXPECT_STREQ(text.c_str(), "{\"type\":\"appStart\",\"ts\":1700000000123}");

    EnvelopeProbeEvent custom("custom");
    custom.SetTimestamp(5);
    // With a version other than 0, type becomes prefix, name and version joined by dots, here
    // analytics.custom.v1, and ts moves from the top level into msg.
    custom.ToJson(text, 1, "analytics");
    const std::string type = std::string("analytics") + "." + "custom" + ".v" + std::to_string(1);
    EXPECT_EQ(std::string(text.c_str()), "{\"type\":\"" + type + "\",\"msg\":{\"ts\":5}}");
    // A null prefix takes its dot with it, giving custom.v2. The string still holds the previous
    // text, so ToJson has to replace it and not append.
    custom.ToJson(text, 2, nullptr);
    EXPECT_STREQ(text.c_str(), "{\"type\":\"custom.v2\",\"msg\":{\"ts\":5}}");
}

TEST(CloudServiceEventTest, DeleteFailedReportListsBothFiles)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    DataErrorEvent report;
    EXPECT_EQ(report.GetPriority(), 1);
    report.params.path = "/archive";
    report.params.folder = "170000000000001.0badf00d";
    // An entry is name, result and locked, in that order. The two files get opposite values so
    // that swapped fields would show in the text.
    report.params.files[0] = {core::string("e"), 1, 0};
    report.params.files[1] = {core::string("s"), 0, 1};
    core::string text;
    report.ToJson(text, 0, nullptr);
    EXPECT_STREQ(text.c_str(), "{\"type\":\"error\",\"ts\":0,\"name\":\"delete_failed\",\"custom_params\":{\"path\":"
                               "\"/archive\",\"folder\":\"170000000000001.0badf00d\",\"files\":[{\"name\":\"e\","
                               "\"result\":1,\"locked\":0},{\"name\":\"s\",\"result\":0,\"locked\":1}]}}");
}

namespace
{
struct BatchBodyCase
{
    const char* name;
    const char* header;
    std::vector<const char*> events;
    uint32_t protocol;
    const char* expected;
    size_t written;
    size_t invalid;
};

// The bodies follow from the assembly rules: protocol 1 is
// {"<header key>":<header>,"<events key>":[e1,e2,...]} without the header
// member (and its comma) when the header is empty; protocol 2 is the line
// {"<common key>":<header>} (only with a header) and one line per event.
std::vector<BatchBodyCase> BatchBodyCases()
{
    const std::string header = "{\"appid\":\"a\"}";
    const std::string start = "{\"type\":\"appStart\",\"ts\":1}";
    // Static because the cases keep c_str() pointers into these strings and are read long after
    // this function has returned.
    static std::vector<std::string> texts;
    // The list is filled in one go before a pointer is taken; adding to it afterwards could move
    // the strings and leave the pointers dangling.
    texts = {
        "{\"" + std::string("header") + "\":" + header + ",\"" + "events" + "\":[" + start + ",{}]}",
        "{\"" + std::string("common") + "\":" + header + "}\n" + start + "\n{}\n",
        "{\"events\":[{}]}",
        "{}\n",
        "{\"header\":" + header + ",\"events\":[]}",
        "{\"events\":[{}]}",
    };
    // In the last two cases an event with a leading blank and a lone brace are refused.
    // AllMalformed still gets a body, with an empty events array; MalformedSkipped gets {} alone,
    // with no comma left over from its neighbours.
    return {
        {"ObjectBatch", "{\"appid\":\"a\"}", {"{\"type\":\"appStart\",\"ts\":1}", "{}"}, 1, texts[0].c_str(), 2, 0},
        {"LinesBatch", "{\"appid\":\"a\"}", {"{\"type\":\"appStart\",\"ts\":1}", "{}"}, 2, texts[1].c_str(), 2, 0},
        {"ObjectNoHeader", "", {"{}"}, 1, texts[2].c_str(), 1, 0},
        {"LinesNoHeader", "", {"{}"}, 2, texts[3].c_str(), 1, 0},
        {"AllMalformed", "{\"appid\":\"a\"}", {" {}", "{"}, 1, texts[4].c_str(), 0, 2},
        {"MalformedSkipped", "", {" {}", "{}", "{"}, 1, texts[5].c_str(), 1, 2},
    };
}

class BatchBodyTest : public testing::TestWithParam<BatchBodyCase>
{
};
} // namespace

TEST_P(BatchBodyTest, BuildsTheBodyFromTheAdmittedEvents)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    const BatchBodyCase& c = GetParam();
    SessionContainer container;
    container.headerText = c.header;
    for (const char* text : c.events)
    {
        SerializedEvent* event = SerializedEvent::Create(text, std::strlen(text), 0, 0, nullptr);
        container.AddEvent(event);
        // Gives up only the reference that Create returned; the container must still hold the
        // event, since the body is written from it below.
        event->Release();
    }
    core::string body;
    // No case expects 99, so a writer that never sets the count is noticed.
    size_t invalid = 99;
    const size_t written =
        c.protocol == 1 ? container.WriteObjectBatch(10, core::string("header"), core::string("events"), body, invalid)
                        : container.WriteLinesBatch(10, core::string("common"), body, invalid);
    EXPECT_EQ(std::string(body.c_str()), c.expected);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(invalid, c.invalid);
}

INSTANTIATE_TEST_SUITE_P(CloudTransport, BatchBodyTest, testing::ValuesIn(BatchBodyCases()),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(BatchBodyLimitTest, OnlyTheFirstCountEventsAreLookedAt)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    SessionContainer container;
    for (const char* text : {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"})
    {
        SerializedEvent* event = SerializedEvent::Create(text, std::strlen(text), 0, 0, nullptr);
        container.AddEvent(event);
        event->Release();
    }
    core::string body;
    size_t invalid = 0;
    // The limit of 2 leaves {"n":3} out of both the body and the result. No header text was set,
    // so the body starts directly with the events member.
    EXPECT_EQ(container.WriteObjectBatch(2, core::string("header"), core::string("events"), body, invalid), 2u);
    EXPECT_STREQ(body.c_str(), "{\"events\":[{\"n\":1},{\"n\":2}]}");
}

TEST(BatchBodyLimitTest, ErrorBatchCarriesTheReportInPlaceOfTheEvents)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    SessionContainer container;
    container.headerText = "{\"h\":1}";
    core::string body;
    container.WriteErrorBatch(core::string("{\"type\":\"error\"}"), core::string("header"), core::string("events"), 1,
                              body);
    EXPECT_STREQ(body.c_str(), "{\"header\":{\"h\":1},\"events\":[{\"type\":\"error\"}]}");
    // Protocol 2 puts the header on a line of its own and the report after it. Unlike the event
    // lines of WriteLinesBatch, the report has no line break at its end, and the events key is not
    // used.
    container.WriteErrorBatch(core::string("{\"type\":\"error\"}"), core::string("common"), core::string("events"), 2,
                              body);
    EXPECT_STREQ(body.c_str(), "{\"common\":{\"h\":1}}\n{\"type\":\"error\"}");
}
