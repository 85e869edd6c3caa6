// The session tracker: which events start, continue or renew a session, what
// the preferences keep, and what the listeners hear.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/analytics/VeltoConnectService.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/platform/PlayerPrefs.h"

using namespace VeltoEngine;

namespace
{
uint64_t s_ConnectTestNowMs = 0;
// The session callback carries no user pointer, so the listener and the fake clock work through
// file-level variables that SetUp has to reset for each test.
std::vector<int32_t> s_ConnectTestStates;

uint64_t ConnectTestClock()
{
    return s_ConnectTestNowMs;
}

// Only the state is kept. Repeats are recorded too, so an event that should be ignored shows up as
// an extra entry.
void ConnectTestListener(int32_t state, int32_t, int32_t)
{
    s_ConnectTestStates.push_back(state);
}

class VeltoConnectServiceTest : public VfsTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first and the preferences are opened inside m_Temp, so a test
        // works on a file of its own.
        VfsTest::SetUp();
        PlayerPrefs::Open(m_Temp.Join("prefs.json"));
        PlayerPrefs::DeleteAll();
        s_ConnectTestNowMs = 1700000000000ull;
        SetConnectWallClockMs(ConnectTestClock);
        s_ConnectTestStates.clear();
        GetEngineCallbacks().ConnectSessionStateChanged.Register(&ConnectTestListener);
    }
    void TearDown() override
    {
        // The listener and the clock are process-wide, so both are taken back here, in the reverse
        // order of SetUp.
        GetEngineCallbacks().ConnectSessionStateChanged.Unregister(&ConnectTestListener);
        SetConnectWallClockMs(nullptr);
        PlayerPrefs::DeleteAll();
    }
    void After(uint64_t ms) { s_ConnectTestNowMs += ms; }
};
} // namespace

// Only time between a start or resume and the next pause counts: 1000 ms, then 600000 ms away that
// are left out, then 500 ms, giving 1500.
TEST_F(VeltoConnectServiceTest, ShortPausesKeepTheSessionAndSumForegroundTime)
{
    VeltoConnectService service;
    service.OnSessionEvent(kConnectSessionStarted);
    const uint64_t id = service.GetSessionId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(service.GetElapsedMs(), 0u);
    After(1000);
    service.OnSessionEvent(kConnectSessionPaused);
    EXPECT_EQ(service.GetElapsedMs(), 1000u);
    After(10 * 60 * 1000);
    service.OnSessionEvent(kConnectSessionResumed);
    EXPECT_EQ(service.GetSessionId(), id);
    After(500);
    service.OnSessionEvent(kConnectSessionPaused);
    EXPECT_EQ(service.GetElapsedMs(), 1500u);
    // Both values are stored as decimal text, and the pause has already written them. The second
    // service below depends on that, as nothing stops the first one.
    EXPECT_EQ(PlayerPrefs::GetString("velto.player_session_elapsed_time", ""), "1500");
    EXPECT_EQ(PlayerPrefs::GetString("velto.player_sessionid", ""), std::to_string(id));

    // A restart of the app within the window continues the stored session.
    VeltoConnectService restarted;
    After(60 * 1000);
    restarted.OnSessionEvent(kConnectSessionStarted);
    EXPECT_EQ(restarted.GetSessionId(), id);
    EXPECT_EQ(restarted.GetElapsedMs(), 1500u);
    // The restart reports 1 (started) although it takes up the old session, so listeners can't
    // tell a new session from a continued one by the state alone.
    EXPECT_EQ(s_ConnectTestStates, (std::vector<int32_t>{1, 2, 3, 2, 1}));
}

TEST_F(VeltoConnectServiceTest, LongPausesAndMissingStoredValuesStartANewSession)
{
    struct RenewCase
    {
        const char* name;
        const char* storedId;
        const char* storedElapsed;
        uint64_t awayMs;
    };
    const RenewCase cases[] = {
        {"LongPause", "77", "5000", 1800001},
        {"StoredIdZero", "0", "5000", 1000},
        {"StoredElapsedZero", "77", "0", 1000},
    };
    for (const RenewCase& c : cases)
    {
        // All three keys are rewritten for each case, because the service of the case before has
        // used the same preferences.
        PlayerPrefs::SetString("velto.player_sessionid", c.storedId);
        PlayerPrefs::SetString("velto.player_session_elapsed_time", c.storedElapsed);
        // The background time is stamped before the clock moves, so the service sees exactly
        // awayMs of absence.
        PlayerPrefs::SetString("velto.player_session_background_time", std::to_string(s_ConnectTestNowMs));
        After(c.awayMs);
        VeltoConnectService service;
        service.OnSessionEvent(kConnectSessionStarted);
        EXPECT_NE(service.GetSessionId(), 77u) << c.name;
        // This check matters for the stored id \"0\", where the check against 77 would pass even
        // if the zero were taken over.
        EXPECT_NE(service.GetSessionId(), 0u) << c.name;
        EXPECT_EQ(service.GetElapsedMs(), 0u) << c.name;
    }
    // Just inside the window the stored session goes on.
    PlayerPrefs::SetString("velto.player_sessionid", "77");
    PlayerPrefs::SetString("velto.player_session_elapsed_time", "5000");
    PlayerPrefs::SetString("velto.player_session_background_time", std::to_string(s_ConnectTestNowMs));
    // The limit is inclusive: 1800000 ms away keeps session 77, while 1800001 in the first case
    // above renews it.
    After(1800000);
    VeltoConnectService service;
    service.OnSessionEvent(kConnectSessionStarted);
    EXPECT_EQ(service.GetSessionId(), 77u);
    EXPECT_EQ(service.GetElapsedMs(), 5000u);
}

TEST_F(VeltoConnectServiceTest, RepeatedAndEarlyEventsAreIgnored)
{
    VeltoConnectService service;
    // Without a start, pause, resume and stop must leave the listeners silent.
    service.OnSessionEvent(kConnectSessionPaused);
    service.OnSessionEvent(kConnectSessionResumed);
    service.OnSessionEvent(kConnectSessionStopped);
    EXPECT_TRUE(s_ConnectTestStates.empty());
    service.OnSessionEvent(kConnectSessionStarted);
    service.OnSessionEvent(kConnectSessionStarted);
    service.OnSessionEvent(kConnectSessionStopped);
    service.OnSessionEvent(kConnectSessionStopped);
    EXPECT_EQ(s_ConnectTestStates, (std::vector<int32_t>{1, 0}));
}

TEST_F(VeltoConnectServiceTest, OnlyTheStartupSceneLoadStartsASession)
{
    CreateConnectSessionService();
    VeltoConnectService* service = VeltoConnectServiceInstance();
    ASSERT_NE(service, nullptr);
    // Scene loads with mode 0 or 1 leave the service stopped; mode 2 is the one that starts it.
    for (int32_t mode : {0, 1})
        GetEngineCallbacks().SceneObjectsLoaded.Invoke(0, nullptr, mode);
    EXPECT_EQ(service->GetState(), kConnectSessionStopped);
    GetEngineCallbacks().SceneObjectsLoaded.Invoke(0, nullptr, 2);
    EXPECT_EQ(service->GetState(), kConnectSessionStarted);
    GetEngineCallbacks().PauseStateChanged.Invoke(true);
    EXPECT_EQ(service->GetState(), kConnectSessionPaused);
    GetEngineCallbacks().PlayerQuitting.Invoke();
    // The second quit finds the session stopped already, so the list below ends in a single 0.
    GetEngineCallbacks().PlayerQuitting.Invoke();
    EXPECT_EQ(s_ConnectTestStates, (std::vector<int32_t>{1, 2, 0}));
    DestroyConnectSessionService();
    EXPECT_EQ(VeltoConnectServiceInstance(), nullptr);
}

TEST(VeltoConnectSessionIdTest, IdentifiersMixTheClockAndKeepTheTopBitClear)
{
    for (uint32_t n : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 123456789u})
    {
        const uint64_t id = VeltoConnectService::NewSessionId(n);
        // Unsigned arithmetic wraps at 32 bits here. For n = 0, b is 0 and c is 0x714ACB3F, so x
        // is 0x714AC516 and the identifier is 0x714AC516714AC516.
        const uint32_t c = n * 1790253981u + 1900727103u;
        const uint32_t b = n ^ (n << 11);
        const uint32_t x = c ^ b ^ (b >> 8) ^ (c >> 19);
        EXPECT_EQ(static_cast<uint32_t>(id), x);
        EXPECT_EQ(id >> 32, x & 0x7FFFFFFFu);
        EXPECT_EQ(id >> 63, 0u);
    }
}
