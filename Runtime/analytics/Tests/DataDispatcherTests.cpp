// The dispatcher over a scripted client: batch sizes, retries and their
// waits, the continuous-request pause, expiry and the request headers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/analytics/CloudClock.h"
#include "Runtime/analytics/CloudJobScheduler.h"
#include "Runtime/analytics/DataDispatcher.h"
#include "Runtime/analytics/RestClient.h"
#include "Runtime/analytics/Tests/AnalyticsTestSupport.h"
#include "Runtime/core/Hashing/SpookyHash.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
// Session ids are built from this time, so a session's age is exact: the expiry test goes 31 days
// back from it, the open session test one second ahead.
constexpr uint64_t kDispatchTestNow = 1700000000;
double s_DispatchTestElapsed = 0;

uint64_t DispatchTestWallClock()
{
    return kDispatchTestNow;
}

double DispatchTestElapsedClock()
{
    return s_DispatchTestElapsed;
}

// Records each Post with its URL, headers and body; the test answers it.
class ScriptedRestClient final : public IRestClient
{
public:
    struct Sent
    {
        std::string url;
        std::map<std::string, std::string> headers;
        std::string body;
    };

    void SetUrl(const core::string& url) override { m_Url = url.c_str(); }
    void SetPostData(const void* data, size_t length) override
    {
        m_Body.assign(static_cast<const char*>(data), length);
    }
    // Does nothing, so URL, body and headers carry over to the next request: a header that was set
    // once and not again still shows up in later records.
    void Reset() override {}
    bool Get() override { return Post(); }
    bool Post() override
    {
        // Requests are posted from the worker while the test's thread asks for the count, so both
        // take the lock.
        std::lock_guard<std::mutex> lock(m_Lock);
        sent.push_back(Sent{m_Url, m_Headers, m_Body});
        return true;
    }
    bool IsDone() override { return true; }
    void Cancel() override {}
    int32_t GetResponseCode() override { return m_Code; }
    void SetDownloader(RestDownloader* downloader) override { m_Downloader = downloader; }
    void SetRequestHeader(const core::string& name, const core::string& value) override
    {
        m_Headers[name.c_str()] = value.c_str();
    }
    bool GetRequestHeader(const core::string& name, core::string& value) override
    {
        auto found = m_Headers.find(name.c_str());
        if (found == m_Headers.end())
            return false;
        value = found->second.c_str();
        return true;
    }
    bool GetResponseHeader(const core::string&, core::string&) override { return false; }

    // Answers the request in flight, as the driver's poll would.
    void Answer(int32_t code)
    {
        // Stored before the callback, because the downloader may ask for the response code while
        // it handles the answer.
        m_Code = code;
        // Only 200 to 204 count as success. 404 and 500 both arrive as OnFailure, and the response
        // code is what sets a refused batch apart from one to be retried.
        if (code >= 200 && code <= 204)
            m_Downloader->OnSuccess();
        else
            m_Downloader->OnFailure();
    }
    size_t SentCount()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return sent.size();
    }

    std::vector<Sent> sent;

private:
    std::mutex m_Lock;
    std::string m_Url;
    std::string m_Body;
    std::map<std::string, std::string> m_Headers;
    RestDownloader* m_Downloader = nullptr;
    int32_t m_Code = 0;
};

// An archived session of count events {"n":i} under root; its folder name.
std::string DispatchTestArchive(const std::string& root, size_t count, uint64_t sessionId,
                                const char* header = "{\"h\":1}")
{
    SessionContainer container;
    container.archiveRoot = root.c_str();
    container.headerText = header;
    container.headerDirty = true;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string text = "{\"n\":" + std::to_string(i + 1) + "}";
        SerializedEvent* event = SerializedEvent::Create(text.data(), text.size(), 0, 0, nullptr);
        container.AddEvent(event);
        event->Release();
    }
    // Has to be set before SaveAll, and the folder name is read only after it, when the session
    // has been stored.
    container.sessionId = sessionId;
    EXPECT_TRUE(container.SaveAll());
    return container.folderName.c_str();
}

class DataDispatcherTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        SetCloudWallClock(DispatchTestWallClock);
        s_DispatchTestElapsed = 1000;
        SetElapsedRealtimeClock(DispatchTestElapsedClock);
        m_Config.eventsEndPoint = "http://127.0.0.1:1/v1/events";
        m_Config.newEventsEndPoint = "http://127.0.0.1:1/v2/events";
        ASSERT_TRUE(m_Scheduler.Initialize());
        ASSERT_TRUE(m_Dispatcher.Initialize(core::string(m_Temp.Path().c_str()), m_ReadBuffer, sizeof(m_ReadBuffer),
                                            &m_Scheduler));
    }
    void TearDown() override
    {
        // The scheduler goes first, because its Shutdown still runs queued jobs and those may use
        // the dispatcher. Only when the worker has ended is the dispatcher shut down, and the
        // clocks are put back last.
        m_Scheduler.Shutdown();
        m_Dispatcher.Shutdown();
        SetElapsedRealtimeClock(nullptr);
        SetCloudWallClock(nullptr);
    }

    std::string Archive(size_t count, uint64_t sessionSeconds = kDispatchTestNow, const char* header = "{\"h\":1}")
    {
        // The id is the session's second times 100000 plus a counter: the first archive at
        // 1700000000 gets 170000000000001. The counter keeps sessions of the same second apart and
        // must stay below 100000, or it would spill into the seconds.
        return DispatchTestArchive(m_Temp.Path(), count, sessionSeconds * 100000u + (m_NextCounter++), header);
    }
    void Drain() { AnalyticsDrainWorker(m_Scheduler); }
    void StartAndDrain()
    {
        ASSERT_TRUE(m_Dispatcher.Start(&m_Config));
        Drain();
    }
    void AnswerAndDrain(int32_t code)
    {
        // The answer is reported on this thread, but the worker carries on from it, so the next
        // request is recorded only once the worker has been drained.
        m_Client.Answer(code);
        Drain();
    }
    // A request that was never sent throws from at(); a header that was not set reads as an empty
    // string.
    std::string Header(size_t request, const char* name) { return m_Client.sent.at(request).headers[name]; }

    ScriptedRestClient m_Client;
    DispatchConfig m_Config;
    CloudJobScheduler m_Scheduler;
    // Built on m_Client, so it has to be declared after the client; it is then also destroyed
    // before it.
    DataDispatcher m_Dispatcher{m_Client};
    char m_ReadBuffer[2048] = {};
    uint32_t m_NextCounter = 1;
};
} // namespace

TEST_F(DataDispatcherTest, DefaultSendsOneEventPerRequestThenDeletesTheFolder)
{
    const std::string folder = Archive(2);
    StartAndDrain();
    ASSERT_EQ(m_Client.SentCount(), 1u);
    EXPECT_EQ(m_Client.sent[0].body, "{\"header\":{\"h\":1},\"events\":[{\"n\":1}]}");
    EXPECT_EQ(m_Client.sent[0].url, "http://127.0.0.1:1/v1/events");
    EXPECT_EQ(Header(0, "event_count"), "1");
    EXPECT_EQ(Header(0, "Content-Type"), "application/json");
    EXPECT_EQ(Header(0, "Accept"), "*/*");
    AnswerAndDrain(200);
    ASSERT_EQ(m_Client.SentCount(), 2u);
    EXPECT_EQ(m_Client.sent[1].body, "{\"header\":{\"h\":1},\"events\":[{\"n\":2}]}");
    AnswerAndDrain(200);
    // The last answer brings no further request, as both events have been accepted, and the
    // emptied session's folder is deleted.
    EXPECT_EQ(m_Client.SentCount(), 2u);
    EXPECT_FALSE(PathIsPresent(m_Temp.Join(folder)));
}

TEST_F(DataDispatcherTest, FiveEventsAtTwoGoAsTwoTwoAndOne)
{
    m_Config.maxEventsPerRequest = 2;
    const std::string folder = Archive(5);
    StartAndDrain();
    for (int i = 0; i < 3; ++i)
        AnswerAndDrain(201);
    ASSERT_EQ(m_Client.SentCount(), 3u);
    EXPECT_EQ(Header(0, "event_count"), "2");
    EXPECT_EQ(Header(1, "event_count"), "2");
    EXPECT_EQ(Header(2, "event_count"), "1");
    EXPECT_EQ(m_Client.sent[2].body, "{\"header\":{\"h\":1},\"events\":[{\"n\":5}]}");
    EXPECT_FALSE(PathIsPresent(m_Temp.Join(folder)));
}

TEST_F(DataDispatcherTest, RefusedBatchIsDroppedAndCounted)
{
    Archive(2);
    StartAndDrain();
    AnswerAndDrain(404);
    ASSERT_EQ(m_Client.SentCount(), 2u);
    EXPECT_EQ(m_Client.sent[1].body, "{\"header\":{\"h\":1},\"events\":[{\"n\":2}]}");
    // The 404 costs just the first event: it is counted as dropped, and the second goes out at
    // once with no wait in between.
    EXPECT_EQ(m_Dispatcher.GetDroppedEventCount(), 1u);
    EXPECT_EQ(m_Dispatcher.GetWaitSeconds(), 0u);
}

TEST_F(DataDispatcherTest, FailedBatchIsKeptAndResentAfterEachWait)
{
    m_Config.retryIntervals = {5, 10, 30};
    Archive(1);
    StartAndDrain();
    // A copy, because sent grows with each retry and may move its elements.
    const std::string body = m_Client.sent[0].body;
    std::vector<uint32_t> waits;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        AnswerAndDrain(500);
        waits.push_back(m_Dispatcher.GetWaitSeconds());
        // Not yet due one second early; due at the wait.
        s_DispatchTestElapsed += waits.back() - 1;
        m_Dispatcher.ResendIfDue();
        Drain();
        EXPECT_EQ(m_Client.SentCount(), static_cast<size_t>(attempt + 1));
        s_DispatchTestElapsed += 1;
        m_Dispatcher.ResendIfDue();
        Drain();
        ASSERT_EQ(m_Client.SentCount(), static_cast<size_t>(attempt + 2));
    }
    // The first failure uses the second interval, 10, the next one 30, and from then on the last
    // entry repeats. The 5 is not used here; it is what ResetRetryWait goes back to.
    EXPECT_EQ(waits, (std::vector<uint32_t>{10, 30, 30, 30}));
    for (size_t i = 0; i < m_Client.sent.size(); ++i)
    {
        EXPECT_EQ(m_Client.sent[i].body, body);
        EXPECT_EQ(Header(i, "data_retry_count"), std::to_string(i + 1));
        // The id follows the body, so it is the same for all five sends and only the retry count
        // tells them apart.
        EXPECT_EQ(Header(i, "data_block_id"), Header(0, "data_block_id"));
    }
}

TEST_F(DataDispatcherTest, DataBlockIdIsTheBodyHash)
{
    Archive(1);
    StartAndDrain();
    const std::string& body = m_Client.sent.at(0).body;
    uint64_t hash1 = 0;
    uint64_t hash2 = 0;
    SpookyHashV2(body.data(), body.size(), hash1, hash2);
    std::string expected;
    for (uint64_t half : {hash1, hash2})
        for (int byte = 0; byte < 8; ++byte)
        {
            char digits[3];
            // Writes each half lowest byte first, so a half whose low bytes are 0x0badf00d starts
            // with 0df0ad0b. The buffer holds two digits and the terminator.
            std::snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned>((half >> (8 * byte)) & 0xff));
            expected += digits;
        }
    EXPECT_EQ(Header(0, "data_block_id"), expected);
    EXPECT_EQ(Header(0, "expired_session_dropped"), "0");
    EXPECT_EQ(Header(0, "continuous_request"), "1");
}

TEST_F(DataDispatcherTest, TheTwentyFirstRequestInARowWaitsForThePause)
{
    m_Config.maxEventsPerRequest = 1;
    Archive(22);
    StartAndDrain();
    // Start sends the first request and each of the first 19 answers brings another, which makes
    // 20. The twentieth answer starts the pause instead, so the count stays at 20 with two events
    // left.
    for (int i = 0; i < 20; ++i)
        AnswerAndDrain(200);
    EXPECT_EQ(m_Client.SentCount(), 20u);
    EXPECT_EQ(Header(19, "continuous_request"), "20");
    EXPECT_EQ(m_Dispatcher.GetWaitSeconds(), 60u);
    // The count has already started over for the request that is waiting, which later goes out as
    // number 1.
    EXPECT_EQ(m_Dispatcher.GetContinuousRequests(), 1u);
    s_DispatchTestElapsed += 59;
    m_Dispatcher.ResendIfDue();
    Drain();
    EXPECT_EQ(m_Client.SentCount(), 20u);
    s_DispatchTestElapsed += 1;
    m_Dispatcher.ResendIfDue();
    Drain();
    ASSERT_EQ(m_Client.SentCount(), 21u);
    EXPECT_EQ(Header(20, "continuous_request"), "1");
}

TEST_F(DataDispatcherTest, ExpiredSessionIsDeletedUnsentAndReported)
{
    // 31 days before the fixed clock. The headers differ so that the body of the one request shows
    // which of the two sessions was sent.
    const std::string old = Archive(1, kDispatchTestNow - 31u * 86400u, "{\"old\":1}");
    Archive(1, kDispatchTestNow, "{\"new\":1}");
    StartAndDrain();
    EXPECT_FALSE(PathIsPresent(m_Temp.Join(old)));
    ASSERT_EQ(m_Client.SentCount(), 1u);
    EXPECT_EQ(m_Client.sent[0].body, "{\"header\":{\"new\":1},\"events\":[{\"n\":1}]}");
    EXPECT_EQ(Header(0, "expired_session_dropped"), "1");
}

TEST_F(DataDispatcherTest, TheOpenSessionFolderEndsTheSearch)
{
    const std::string open = Archive(1);
    // One second later than the open session, so its folder sorts after it and could be sent if
    // the search went on.
    Archive(1, kDispatchTestNow + 1);
    SessionContainer opened;
    // Only the folder name is filled in; that is enough for the dispatcher to recognise the open
    // session.
    opened.folderName = open.c_str();
    m_Dispatcher.OnSessionStarted(opened);
    StartAndDrain();
    // The open folder sorts first, so nothing after it is looked at either.
    EXPECT_EQ(m_Client.SentCount(), 0u);
    EXPECT_TRUE(PathIsPresent(m_Temp.Join(open)));
}

TEST_F(DataDispatcherTest, SingleUrlAndLineGroupsUseTheirProtocols)
{
    SessionContainer single;
    single.archiveRoot = m_Temp.Path().c_str();
    // The group text joins a protocol number and a URL with a bar. That URL takes the place of the
    // configured end points, and the 3 matches the one given to the events below.
    single.groupText = "3|http://127.0.0.1:1/single";
    single.headerDirty = true;
    for (const char* text : {"not json", "{}"})
    {
        SerializedEvent* event = SerializedEvent::Create(text, std::strlen(text), 0, 3, nullptr);
        single.AddEvent(event);
        event->Release();
    }
    ASSERT_TRUE(single.SaveAll());
    StartAndDrain();
    ASSERT_EQ(m_Client.SentCount(), 1u);
    EXPECT_EQ(m_Client.sent[0].url, "http://127.0.0.1:1/single");
    // The body is the event's bare text, with no header or events array around it. That is why
    // text that is not JSON passes here, though batch bodies leave it out.
    EXPECT_EQ(m_Client.sent[0].body, "not json");
    EXPECT_EQ(Header(0, "event_count"), "1");
}

TEST_F(DataDispatcherTest, ANewSessionShortensAPendingWaitToTheFirstInterval)
{
    m_Config.retryIntervals = {5, 10, 30};
    Archive(1);
    StartAndDrain();
    AnswerAndDrain(500);
    ASSERT_EQ(m_Dispatcher.GetWaitSeconds(), 10u);
    m_Dispatcher.ResetRetryWait();
    // The shorter wait is in force only when the worker has run, so the drain comes before the
    // check.
    Drain();
    EXPECT_EQ(m_Dispatcher.GetWaitSeconds(), 5u);
    s_DispatchTestElapsed += 5;
    m_Dispatcher.ResendIfDue();
    Drain();
    ASSERT_EQ(m_Client.SentCount(), 2u);
    AnswerAndDrain(500);
    // The reset has put the sequence back to its beginning, so this failure waits 10 as the first
    // one did, and not 30.
    EXPECT_EQ(m_Dispatcher.GetWaitSeconds(), 10u);
}

// The dispatcher over the real client and the platform request, against a
// loopback service: an answer that never arrived whole keeps the batch.
class DataDispatcherLoopbackTest : public VfsTest
{
};

TEST_F(DataDispatcherLoopbackTest, EventsStayWhenTheAnswerIsCutInsideItsHeaders)
{
    SetCloudWallClock(DispatchTestWallClock);
    s_DispatchTestElapsed = 1000;
    SetElapsedRealtimeClock(DispatchTestElapsedClock);
    AnalyticsLoopbackOnlyRequests loopbackOnly;
    LoopbackHttpServer server;
    ASSERT_TRUE(server.IsRunning());
    LoopbackResponse cut;
    cut.rawHead = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n";
    cut.body = "{}";
    // Closes after 27 bytes: the 17 of the status line and 10 of the next header's name. The
    // client has seen a 200 by then but not the end of the headers, so the status alone must not
    // count as acceptance.
    cut.closeAfterHeadBytes = std::string("HTTP/1.1 200 OK\r\nContent-Le").size();
    server.Serve("/v1/events", cut);

    WWWRestClient client;
    DispatchConfig config;
    config.eventsEndPoint = server.Url("/v1/events").c_str();
    config.newEventsEndPoint = server.Url("/v2/events").c_str();
    CloudJobScheduler scheduler;
    ASSERT_TRUE(scheduler.Initialize());
    char readBuffer[2048] = {};
    {
        DataDispatcher dispatcher(client);
        ASSERT_TRUE(
            dispatcher.Initialize(core::string(m_Temp.Path().c_str()), readBuffer, sizeof(readBuffer), &scheduler));
        const std::string folder = DispatchTestArchive(m_Temp.Path(), 2, kDispatchTestNow * 100000u + 1);
        ASSERT_TRUE(dispatcher.Start(&config));
        AnalyticsDrainWorker(scheduler);
        server.WaitForRequests(1);
        // Unlike the scripted client, the real one moves forward only when it is polled, so the
        // test plays the driver here. The loop has no time limit and ends when the cut connection
        // is reported.
        while (!dispatcher.GetDownloader().IsDone())
        {
            client.Poll();
            std::this_thread::yield();
        }
        AnalyticsDrainWorker(scheduler);
        EXPECT_TRUE(PathIsPresent(m_Temp.Join(folder)));
        // A wait with no dropped event means that the batch is due to be sent again, with its
        // folder still on disk.
        EXPECT_GT(dispatcher.GetWaitSeconds(), 0u);
        EXPECT_EQ(dispatcher.GetDroppedEventCount(), 0u);
        EXPECT_EQ(server.Requests().size(), 1u);
        // Same order as in the other fixture's TearDown: the worker ends before the dispatcher its
        // jobs use.
        scheduler.Shutdown();
        dispatcher.Shutdown();
    }
    SetElapsedRealtimeClock(nullptr);
    SetCloudWallClock(nullptr);
}
