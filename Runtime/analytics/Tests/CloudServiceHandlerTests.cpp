// The handler registry, the service folder, saved files, downloads through
// the driver, and the whole transport end to end against a loopback server.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/analytics/CloudClock.h"
#include "Runtime/analytics/CloudServiceHandler.h"
#include "Runtime/analytics/Tests/AnalyticsTestSupport.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/files/vfs/PlatformFolders.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
// Seconds reported by the injected elapsed clock. Tests add to it by hand, so a retry wait runs
// out without sleeping; SetUp puts it back to 100 because the value outlives each test.
double s_HandlerTestElapsed = 0;

double HandlerTestElapsedClock()
{
    return s_HandlerTestElapsed;
}

uint64_t HandlerTestWallClock()
{
    return 1700000500;
}

class HandlerRecordingListener final : public ICloudServiceHandlerListener
{
public:
    void OnConfigDownloaded(const core::string& fileName, const core::string& entityTag) override
    {
        downloaded.emplace_back(fileName.c_str(), entityTag.c_str());
    }
    void OnFileRestored(const core::string& fileName, const core::string& text, bool result) override
    {
        // One string holds all three arguments: a good read of values gives values={"a":1}:1, and
        // a failed read of missing gives missing=:0.
        restored.push_back(std::string(fileName.c_str()) + "=" + text.c_str() + (result ? ":1" : ":0"));
    }

    std::vector<std::pair<std::string, std::string>> downloaded;
    std::vector<std::string> restored;
};

class CloudServiceHandlerTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        ::setenv("VELTO_DOCUMENTS_PATH", m_Temp.Path().c_str(), 1);
        // Called after the variable has changed, here and in TearDown, so that folders looked up
        // from now on follow the current value.
        ResetPlatformFoldersForTests();
        SetCloudWallClock(HandlerTestWallClock);
        s_HandlerTestElapsed = 100;
        SetElapsedRealtimeClock(HandlerTestElapsedClock);
        SetCloudWebServicesManager(&m_Manager);
    }
    void TearDown() override
    {
        // The global pointer is cleared while m_Manager is still alive; the fixture's members are
        // destroyed only after TearDown has returned.
        SetCloudWebServicesManager(nullptr);
        SetElapsedRealtimeClock(nullptr);
        SetCloudWallClock(nullptr);
        ::unsetenv("VELTO_DOCUMENTS_PATH");
        ResetPlatformFoldersForTests();
    }

    std::string ServiceFolder() const { return m_Temp.Join("Velto/project-a/Analytics"); }
    // Uses EXPECT_ checks because ASSERT_ needs a function returning void. Call it once per test
    // unless the handler is shut down in between: Initialize returns false on a handler that is
    // already running.
    CloudServiceHandler& InitializedHandler(uint32_t flags = 0)
    {
        CloudServiceHandler* handler = m_Manager.GetOrCreateHandler(kCloudServiceAnalytics);
        EXPECT_NE(handler, nullptr);
        EXPECT_TRUE(handler->Initialize(core::string("project-a"), flags));
        handler->SetListener(&m_Listener);
        return *handler;
    }
    // Polls as the player's frame phase does until the condition holds.
    template <typename Condition>
    void PollUntil(Condition condition)
    {
        // There is no time limit, so the condition must be one that polling, the worker or the
        // loopback server brings about.
        while (!condition())
        {
            PollCloudWebServices();
            std::this_thread::yield();
        }
    }

    // Members are destroyed in reverse order: the manager goes first, while the listener its
    // handler points to and the request guard still exist. Keep m_Manager last.
    AnalyticsLoopbackOnlyRequests m_LoopbackOnly;
    HandlerRecordingListener m_Listener;
    CloudWebServicesManager m_Manager;
};
} // namespace

TEST_F(CloudServiceHandlerTest, OneHandlerPerKnownServiceType)
{
    CloudServiceHandler* first = m_Manager.GetOrCreateHandler(kCloudServiceAnalytics);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(m_Manager.GetOrCreateHandler(kCloudServiceAnalytics), first);
    EXPECT_EQ(m_Manager.GetOrCreateHandler(kCloudServiceUnknown), nullptr);
    EXPECT_EQ(m_Manager.GetOrCreateHandler(kCloudServiceTypeCount), nullptr);

    // The client's reference and release leave the registry's one.
    first->AddRef();
    ASSERT_TRUE(first->Initialize(core::string("project-a"), 0));
    // Refused even with the same arguments. A handler has to be shut down before it can be
    // initialised again, as the start flag test does.
    EXPECT_FALSE(first->Initialize(core::string("project-a"), 0));
    first->Release();
    // The registry holds one reference; AddRef makes it 2 and Release brings it back to 1, so a
    // client letting go neither destroys nor shuts down the handler.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_TRUE(first->IsInitialized());
    EXPECT_EQ(m_Manager.GetActiveCount(), 1u);
    EXPECT_TRUE(PathIsPresent(ServiceFolder() + "/ArchivedEvents"));
}

TEST_F(CloudServiceHandlerTest, StartFlagsDeleteTheArchiveOrTheWholeServiceFolder)
{
    const std::string archived = ServiceFolder() + "/ArchivedEvents/170000000000001.00000000";
    ASSERT_EQ(::system(("mkdir -p '" + archived + "'").c_str()), 0);
    // This file lies beside the archive, not inside it, and so tells the two flags apart: the
    // first must leave it, the second must remove it.
    WriteTextFile(ServiceFolder() + "/values", "{\"userid\":\"u\"}");

    CloudServiceHandler& handler = InitializedHandler(kCloudStartDeleteArchive);
    EXPECT_FALSE(PathIsPresent(archived));
    EXPECT_TRUE(PathIsPresent(ServiceFolder() + "/values"));
    handler.Shutdown();

    ASSERT_TRUE(handler.Initialize(core::string("project-a"), kCloudStartDeleteServiceFolder));
    EXPECT_FALSE(PathIsPresent(ServiceFolder() + "/values"));
    // Once the whole service folder has been deleted, Initialize makes the archive folder again,
    // so a start with this flag still ends with a place for events.
    EXPECT_TRUE(PathIsPresent(ServiceFolder() + "/ArchivedEvents"));
}

TEST_F(CloudServiceHandlerTest, SavedFilesReadBackAndAsyncReadsReachTheListener)
{
    CloudServiceHandler& handler = InitializedHandler();
    EXPECT_TRUE(handler.SaveFile(core::string("values"), core::string("{\"a\":1}")));
    EXPECT_TRUE(handler.SaveFile(core::string("empty"), core::string()));
    core::string text;
    EXPECT_TRUE(handler.ReadFile(core::string("values"), text));
    EXPECT_STREQ(text.c_str(), "{\"a\":1}");
    // An empty file is saved without error but reads back as false, the same result the listener
    // gets below for a missing file.
    EXPECT_FALSE(handler.ReadFile(core::string("empty"), text));
    EXPECT_TRUE(handler.ReadFileAsync(core::string("values")));
    // True means only that the read was queued. That the file is missing shows later, as a
    // callback with empty text and a false result.
    EXPECT_TRUE(handler.ReadFileAsync(core::string("missing")));
    AnalyticsDrainWorker(handler.GetScheduler());
    EXPECT_EQ(m_Listener.restored, (std::vector<std::string>{"values={\"a\":1}:1", "missing=:0"}));
}

TEST_F(CloudServiceHandlerTest, LegacyUserIdComesFromTheValuesFile)
{
    // Without player settings the project folder name is empty.
    const std::string folder = m_Temp.Join("Velto//Analytics");
    ASSERT_EQ(::system(("mkdir -p '" + folder + "'").c_str()), 0);
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "");
    WriteTextFile(folder + "/values", "{\"sessionid\":\"s\",\"userid\":\"0f3a\",\"x\":1}");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "0f3a");
    WriteTextFile(folder + "/values", "{\"sessionid\":\"s\"}");
    EXPECT_STREQ(ReadLegacyCloudUserId().c_str(), "");
}

TEST_F(CloudServiceHandlerTest, DownloadsRunOneAtATimeAndReportTheirTag)
{
    LoopbackHttpServer server;
    server.Serve("/config", LoopbackResponse{"200 OK", {{"ETag", "\"c1\""}}, "{\"connect\":{}}"});
    server.Serve("/other", LoopbackResponse{"200 OK", {}, "x"});
    CloudServiceHandler& handler = InitializedHandler();
    ASSERT_TRUE(handler.DownloadFile(core::string("config"), core::string(server.Url("/config").c_str()), nullptr));
    ASSERT_TRUE(handler.DownloadFile(core::string("other"), core::string(server.Url("/other").c_str()), nullptr));
    EXPECT_EQ(handler.GetDownloadCount(), 2u);
    server.WaitForRequests(1);
    // Both downloads count as pending, yet only the first has reached the server; the second
    // starts once polling has finished the first.
    EXPECT_EQ(server.Requests().size(), 1u);
    PollUntil([&] { return m_Listener.downloaded.size() == 2; });
    EXPECT_EQ(m_Listener.downloaded[0], (std::pair<std::string, std::string>{"config", "\"c1\""}));
    EXPECT_EQ(m_Listener.downloaded[1].first, "other");
    EXPECT_EQ(ReadTextFile(ServiceFolder() + "/config"), "{\"connect\":{}}");
    EXPECT_EQ(handler.GetDownloadCount(), 0u);
}

TEST_F(CloudServiceHandlerTest, EventsArePostedAndAFailedBatchIsResentAfterTheWait)
{
    // Answers in order: a dropped connection, a 500, then acceptance.
    LoopbackHttpServer server;
    std::atomic<int> answered{0};
    server.SetHandler(
        [&answered](const std::string&, const std::string&)
        {
            const int index = answered.fetch_add(1);
            if (index == 0)
                return LoopbackResponse{"200 OK", {}, "", true, std::string::npos, true};
            if (index == 1)
                return LoopbackResponse{"500 Internal Server Error", {}, "later"};
            return LoopbackResponse{"200 OK", {}, "{}"};
        });
    CloudServiceHandler& handler = InitializedHandler();
    DispatchConfig config;
    config.eventsEndPoint = server.Url("/v1/events").c_str();
    config.retryIntervals = {5, 10};
    WWWRestHeaderMap headers;
    headers[core::string("X-Project")] = "project-a";
    ASSERT_TRUE(handler.StartEventIntake(core::string("{\"appid\":\"a\"}"), 10, 0));
    ASSERT_TRUE(handler.StartDispatcher(config, headers));
    const char* text = "{\"type\":\"appStart\",\"ts\":1}";
    SerializedEvent* event = SerializedEvent::Create(text, std::strlen(text), kEventDispatchAtOnce, 0, nullptr);
    ASSERT_TRUE(handler.QueueEvent(event));
    event->Release();

    // The dropped connection is a failure: nothing is deleted, a wait starts.
    PollUntil([&] { return handler.GetDispatcher().GetWaitSeconds() != 0; });
    // Listed while the batch is still on disk, so that the check after the third request can ask
    // for this very folder.
    const std::vector<std::string> archived = [&]
    {
        PathSet listed;
        ListDirectory(core::string((ServiceFolder() + "/ArchivedEvents").c_str()), listed, kListAsEnumerated,
                      core::string());
        std::vector<std::string> paths;
        for (const core::string& path : listed)
            paths.emplace_back(path.c_str());
        return paths;
    }();
    ASSERT_EQ(archived.size(), 1u);
    // With intervals {5, 10} the first failure already waits for the second entry, and a further
    // failure stays on it, so both clock steps below are 10.
    EXPECT_EQ(handler.GetDispatcher().GetWaitSeconds(), 10u);

    s_HandlerTestElapsed += 10;
    // The server having seen the request is not enough: its 500 must also have been handled and a
    // wait be running before the clock moves on, or the step would come too early.
    PollUntil([&] { return server.Requests().size() == 2 && handler.GetDispatcher().GetWaitSeconds() != 0; });
    s_HandlerTestElapsed += 10;
    PollUntil([&] { return server.Requests().size() == 3 && !handler.GetDispatcher().IsRequestInFlight(); });
    // The accepted answer leaves work for the worker, and the folder may still exist until that
    // has run.
    AnalyticsDrainWorker(handler.GetScheduler());
    EXPECT_FALSE(PathIsPresent(archived[0]));

    const std::vector<std::string> requests = server.Requests();
    const std::string body = "{\"header\":{\"appid\":\"a\"},\"events\":[{\"type\":\"appStart\",\"ts\":1}]}";
    for (size_t i = 0; i < requests.size(); ++i)
    {
        const std::string& request = requests[i];
        EXPECT_EQ(request.rfind("POST /v1/events HTTP/1.1\r\n", 0), 0u);
        EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);
        // The count begins at 1 on the first send, so the three requests carry 1, 2 and 3 while
        // the body stays the same.
        EXPECT_NE(request.find("data_retry_count: " + std::to_string(i + 1) + "\r\n"), std::string::npos) << i;
        EXPECT_NE(request.find("X-Project: project-a\r\n"), std::string::npos);
        EXPECT_NE(request.find("event_count: 1\r\n"), std::string::npos);
    }
    // The server is a local and goes away before the fixture's manager, so the handler is stopped
    // while its peer still exists.
    handler.Shutdown();
}

TEST_F(CloudServiceHandlerTest, WithoutAnInstalledManagerTheDriverDoesNothing)
{
    SetCloudWebServicesManager(nullptr);
    PollCloudWebServices();
    EXPECT_EQ(CloudWebServicesManagerInstance(), nullptr);
    // A handler started by the poll would have left its service folder under this path.
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("Velto")));
}
