// Remote settings: what a "prefs" object puts in the store, and the one
// main-thread notification after each refill.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/analytics/RemoteSettingsStore.h"
#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"

using namespace VeltoEngine::Connect;

namespace
{
// Both variables are written in the notifier and cleared in SetUp, so a count left by one test
// cannot satisfy the next. They are plain variables, which is enough as long as the notifier runs
// on the thread that reads them.
int s_RemoteSettingsUpdates = 0;
bool s_RemoteSettingsOnMainThread = false;

void RemoteSettingsTestNotifier()
{
    ++s_RemoteSettingsUpdates;
    s_RemoteSettingsOnMainThread = IsMainThread();
}

class RemoteSettingsStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        StartJobSystem();
        RemoteSettingsStore::SetUpdateNotifier(RemoteSettingsTestNotifier);
        s_RemoteSettingsUpdates = 0;
        s_RemoteSettingsOnMainThread = false;
        // Registration comes last, after the notifier is in place and the counters are cleared, so
        // nothing delivered to the store can be missed or counted twice.
        m_Store.Listen(&m_Registry);
    }
    void TearDown() override
    {
        m_Store.Unlisten(&m_Registry);
        RemoteSettingsStore::SetUpdateNotifier(nullptr);
        StopJobSystem();
    }
    // The configuration arrives on a worker thread, as the transport's does;
    // the notification waits for the main thread's completions.
    void Deliver(const char* text)
    {
        // The lambda holds the bare text pointer and this; both stay valid because the join comes
        // before Deliver returns.
        std::thread worker([this, text] { m_Registry.Dispatch(core::string(text)); });
        worker.join();
        BackgroundWorkerInstance()->RunCompletions();
    }

    ConfigListenerRegistry m_Registry;
    RemoteSettingsStore m_Store;
};
} // namespace

TEST_F(RemoteSettingsStoreTest, EachKindIsStoredAndScriptsAreToldOnceOnTheMainThread)
{
    // Seven names are sent and four are kept. The second "lives" does not replace the first, so 3
    // stays and 9 is lost; null and the list are left out, and 3000000000 is above the 32-bit
    // signed maximum of 2147483647.
    Deliver("{\"prefs\":{\"lives\":3,\"speed\":1.5,\"hard\":true,\"greeting\":\"hi\",\"lives\":9,"
            "\"none\":null,\"big\":3000000000,\"list\":[1]}}");
    EXPECT_EQ(s_RemoteSettingsUpdates, 1);
    EXPECT_TRUE(s_RemoteSettingsOnMainThread);
    EXPECT_EQ(m_Store.GetCount(), 4u);
    RemoteSettingValue value;
    ASSERT_TRUE(m_Store.Find(core::string("lives"), value));
    EXPECT_EQ(value.kind, RemoteSettingValue::kInt);
    EXPECT_EQ(value.intValue, 3);
    ASSERT_TRUE(m_Store.Find(core::string("speed"), value));
    EXPECT_EQ(value.kind, RemoteSettingValue::kDouble);
    EXPECT_EQ(value.doubleValue, 1.5);
    ASSERT_TRUE(m_Store.Find(core::string("hard"), value));
    EXPECT_EQ(value.kind, RemoteSettingValue::kBool);
    EXPECT_TRUE(value.boolValue);
    ASSERT_TRUE(m_Store.Find(core::string("greeting"), value));
    EXPECT_EQ(value.kind, RemoteSettingValue::kString);
    EXPECT_STREQ(value.text.c_str(), "hi");
    EXPECT_FALSE(m_Store.Find(core::string("none"), value));
    EXPECT_FALSE(m_Store.Find(core::string("big"), value));
}

TEST_F(RemoteSettingsStoreTest, AnEmptyObjectEmptiesTheStoreAndOtherFormsChangeNothing)
{
    // One entry and one notification come from this delivery. The next two have no object under
    // "prefs", so both numbers must still be 1 afterwards.
    Deliver("{\"prefs\":{\"a\":1}}");
    Deliver("{\"connect\":{}}");
    Deliver("{\"prefs\":[1,2]}");
    EXPECT_EQ(s_RemoteSettingsUpdates, 1);
    EXPECT_EQ(m_Store.GetCount(), 1u);
    // An empty object still counts as a refill: the entry "a" goes and the notifier runs a second
    // time.
    Deliver("{\"prefs\":{}}");
    EXPECT_EQ(s_RemoteSettingsUpdates, 2);
    EXPECT_EQ(m_Store.GetCount(), 0u);
}
