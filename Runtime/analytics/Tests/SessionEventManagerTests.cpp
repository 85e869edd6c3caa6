// The event manager's intake: when containers close, what reaches the
// archive and the listener, and what is dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/analytics/CloudClock.h"
#include "Runtime/analytics/CloudJobScheduler.h"
#include "Runtime/analytics/SessionEventManager.h"
#include "Runtime/analytics/Tests/AnalyticsTestSupport.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
// Every container in a test gets the same second, so their folder names must differ by something
// other than the time.
uint64_t IntakeTestClock()
{
    return 1700000100;
}

// Records the listener calls; with holdClosed it keeps closed containers as an
// idle dispatcher would, so they stay in use.
class IntakeRecordingListener final : public IDataProducerListener
{
public:
    void OnSessionStarted(SessionContainer& container) override { started.push_back(container.folderName.c_str()); }
    void OnSessionClosed(SessionContainer& container) override
    {
        closed.push_back(container.folderName.c_str());
        closedCounts.push_back(container.GetEventCount());
        // Setting inUse keeps the manager from taking this container again, and nothing in these
        // tests clears it.
        if (holdClosed)
            container.heldByDispatcher = container.inUse = true;
    }

    bool holdClosed = false;
    std::vector<std::string> started;
    std::vector<std::string> closed;
    std::vector<size_t> closedCounts;
};

class SessionEventManagerTest : public VfsTest
{
protected:
    // The scheduler comes up first because the manager is given a pointer to it, and the listener
    // is set before a test can call Start, so no container opens or closes unseen.
    void SetUp() override
    {
        VfsTest::SetUp();
        SetCloudWallClock(IntakeTestClock);
        ASSERT_TRUE(m_Scheduler.Initialize());
        ASSERT_TRUE(m_Manager.Initialize(core::string(m_Temp.Path().c_str()), &m_Scheduler));
        m_Manager.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        // Queued events are taken in on the scheduler's worker, so it is shut down before the
        // manager whose containers it works on.
        m_Scheduler.Shutdown();
        m_Manager.Shutdown();
        SetCloudWallClock(nullptr);
    }

    void Queue(const char* text, uint32_t flags = 0, uint32_t dispatchType = 0, const char* url = nullptr)
    {
        SerializedEvent* event = SerializedEvent::Create(text, std::strlen(text), flags, dispatchType, url);
        EXPECT_TRUE(m_Manager.QueueEvent(event));
        // The worker handles the event later, so the queue must hold a reference of its own once
        // this one is gone.
        event->Release();
    }
    // The listener's vectors have no lock and are filled by the worker, so the tests read them
    // after a drain.
    void Drain() { AnalyticsDrainWorker(m_Scheduler); }
    std::vector<std::string> ArchivedFolders() const
    {
        PathSet listed;
        ListDirectory(core::string(m_Temp.Path().c_str()), listed, kListAsEnumerated, core::string());
        std::vector<std::string> names;
        for (const core::string& path : listed)
            names.push_back(GetLastPathComponentText(path.c_str()));
        return names;
    }
    // "/a/b" gives "b". Without a slash, npos + 1 wraps to 0 and the whole text is returned.
    static std::string GetLastPathComponentText(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    CloudJobScheduler m_Scheduler;
    SessionEventManager m_Manager;
    IntakeRecordingListener m_Listener;
};
} // namespace

TEST_F(SessionEventManagerTest, TheTenthEventClosesAndTheEleventhOpensANewFolder)
{
    ASSERT_TRUE(m_Manager.Start(core::string("{\"h\":1}"), 10, 0));
    for (int i = 0; i < 11; ++i)
        Queue("{}");
    Drain();
    ASSERT_EQ(m_Listener.closed.size(), 1u);
    EXPECT_EQ(m_Listener.closedCounts[0], 10u);
    // The eleventh event sits alone in an open container. It is below the limit of 10, so it takes
    // the Flush call to close it.
    EXPECT_TRUE(m_Manager.IsFlushPending());
    ASSERT_TRUE(m_Manager.Flush());
    Drain();
    ASSERT_EQ(m_Listener.closed.size(), 2u);
    EXPECT_EQ(m_Listener.closedCounts[1], 1u);
    EXPECT_NE(m_Listener.closed[0], m_Listener.closed[1]);
    EXPECT_EQ(ArchivedFolders().size(), 2u);
}

TEST_F(SessionEventManagerTest, LimitZeroAndDispatchFlagCloseAtOnce)
{
    // A limit of 0 acts like a limit of 1 here: each event closes its own container.
    ASSERT_TRUE(m_Manager.Start(core::string(), 0, 0));
    Queue("{\"n\":1}");
    Queue("{\"n\":2}");
    Drain();
    EXPECT_EQ(m_Listener.closedCounts, (std::vector<size_t>{1, 1}));

    // A second manager shares the worker and the archive folder but has its own listener. Its
    // limit is 10, so only the flag can explain a container closed after one event.
    SessionEventManager other;
    IntakeRecordingListener otherListener;
    ASSERT_TRUE(other.Initialize(core::string(m_Temp.Path().c_str()), &m_Scheduler));
    other.SetListener(&otherListener);
    ASSERT_TRUE(other.Start(core::string(), 10, 0));
    SerializedEvent* event = SerializedEvent::Create("{}", 2, kEventDispatchAtOnce, 0, nullptr);
    other.QueueEvent(event);
    event->Release();
    Drain();
    EXPECT_EQ(otherListener.closedCounts, (std::vector<size_t>{1}));
}

TEST_F(SessionEventManagerTest, SaveFlagWritesAtOnceAndNamesTheOpenFolder)
{
    ASSERT_TRUE(m_Manager.Start(core::string("{\"h\":2}"), 10, 0));
    // The save must not close the container: the listener hears of a start and no close, while "e"
    // and "s" are already on disk. The "(2)" in the file is this flag's own value, stored with the
    // event.
    Queue("{\"n\":1}", kEventSaveAtOnce);
    Drain();
    ASSERT_EQ(m_Listener.started.size(), 1u);
    EXPECT_TRUE(m_Listener.closed.empty());
    EXPECT_EQ(ReadTextFile(m_Temp.Join(m_Listener.started[0] + "/e")), "(2){\"n\":1}\n");
    EXPECT_EQ(ReadTextFile(m_Temp.Join(m_Listener.started[0] + "/s")), "{\"h\":2}");
}

TEST_F(SessionEventManagerTest, SingleUrlEventsAndGroupsGetContainersOfTheirOwn)
{
    ASSERT_TRUE(m_Manager.Start(core::string(), 10, 0));
    Queue("{\"n\":1}");
    // The same dispatch type with another address still needs a new container, so events 2 and 3
    // are kept apart. Event 4 differs by its type, closes the third container and stays open in
    // the fourth.
    Queue("{\"n\":2}", 0, 3, "http://127.0.0.1/one");
    Queue("{\"n\":3}", 0, 3, "http://127.0.0.1/two");
    Queue("{\"n\":4}", 0, 2);
    Drain();
    // Each arrival closed the container before it.
    ASSERT_EQ(m_Listener.closedCounts, (std::vector<size_t>{1, 1, 1}));
    const int32_t current = m_Manager.GetCurrentIndex();
    // The index is checked before it is used, since it could also lie outside the containers.
    ASSERT_LT(current, SessionEventManager::kContainerCount);
    EXPECT_STREQ(m_Manager.GetContainer(current).groupText.c_str(), "2");
    // Entry 1 of the closed list belongs to event 2. Its group text is the type, a bar and the
    // address; without an address it is just the type, as in the "2" above.
    EXPECT_EQ(ReadTextFile(m_Temp.Join(m_Listener.closed[1] + "/g")), "3|http://127.0.0.1/one");
}

TEST_F(SessionEventManagerTest, WithEveryContainerInUseTheEventIsDroppedAndCounted)
{
    // Closed containers stay in use, so at one event each the first four events take up all the
    // containers and the fifth finds none free.
    m_Listener.holdClosed = true;
    ASSERT_TRUE(m_Manager.Start(core::string(), 1, 0));
    for (int i = 0; i < 5; ++i)
        Queue("{}");
    Drain();
    EXPECT_EQ(m_Listener.closed.size(), 4u);
    EXPECT_EQ(m_Manager.GetDroppedEventCount(), 1u);
}

TEST_F(SessionEventManagerTest, EventsQueuedBeforeStopAreStillTakenInAndArchived)
{
    ASSERT_TRUE(m_Manager.Start(core::string("{\"h\":3}"), 10, 0));
    std::atomic<bool> release{false};
    // This job holds the worker until release is set, so the three events are still waiting in the
    // queue when Stop is called.
    m_Scheduler.QueueJob(
        [](void* data)
        {
            while (!static_cast<std::atomic<bool>*>(data)->load())
                std::this_thread::yield();
        },
        &release);
    Queue("{\"n\":1}");
    Queue("{\"n\":2}");
    Queue("{\"n\":3}");
    ASSERT_TRUE(m_Manager.Stop());
    // Once stopped, the manager refuses new events, while those queued earlier are still handled.
    EXPECT_FALSE(m_Manager.QueueEvent(nullptr));
    // This must come before Drain, or the worker would never get past the waiting job. Drain in
    // turn lets that job finish while release, a local variable, still exists.
    release.store(true);
    Drain();
    // Stopped: the dispatcher is not told, but the archive has all three.
    EXPECT_TRUE(m_Listener.closed.empty());
    const std::vector<std::string> folders = ArchivedFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(ReadTextFile(m_Temp.Join(folders[0] + "/e")), "{\"n\":1}\n{\"n\":2}\n{\"n\":3}\n");
}
