// The connect client: its state table, identity, the events it sends on a
// session start (install, update and device information by what changed),
// the pending list's bound, and the whole client against a loopback server
// (configuration fetch with its headers and entity tag, events posted).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/kit/LocationManager.h"
#include "Platform/kit/web/Tests/LoopbackHttpServer.h"
#include "Runtime/analytics/CloudServiceHandler.h"
#include "Runtime/analytics/ConnectEvents.h"
#include "Runtime/analytics/Tests/AnalyticsTestSupport.h"
#include "Runtime/analytics/VeltoConnectClient.h"
#include "Runtime/analytics/VeltoConnectService.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/files/vfs/PlatformFolders.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/platform/AdvertisingIdProvider.h"
#include "Runtime/platform/CrashReportStrings.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/SystemInformation.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/services/SceneSearches.h"

using namespace VeltoEngine;
using namespace VeltoEngine::Connect;

namespace
{
// The device facts the client is given. Tests change them before a session starts; SetUp restores
// the base set.
ConnectDeviceFacts s_Facts;

// Reads s_Facts at each call, so a change made after the provider was installed still reaches the
// client.
ConnectDeviceFacts FixedFacts()
{
    return s_Facts;
}

// The facts of the "previous run" in the start cases: the stored hash is computed from them, so a
// test that changes one field of s_Facts makes the hashes differ.
ConnectDeviceFacts BaseFacts()
{
    ConnectDeviceFacts facts;
    facts.osName = "Linux";
    facts.osVersion = "6.1";
    facts.appVersion = "1.0";
    facts.model = "x86_64";
    facts.cpu = "x86_64";
    facts.cpuCount = 4;
    return facts;
}

// Fixed wall time in milliseconds, so that whole event texts, "ts" included, can be compared.
uint64_t ClientTestClock()
{
    return 1700000000000ull;
}

// The client without a transport: every event waits in the pending list,
// where the tests read it.
class TestClient final : public BaseVeltoConnectClient
{
public:
    // Points the client at a member of the test class, so a test can preset what an earlier run
    // stored and read what this run stores.
    TestClient() { m_Values = &values; }
    // Shutdown has to run here, while values and the overrides of this class still exist; in the
    // base destructor both would already be gone.
    ~TestClient() override { Shutdown(); }
    CloudWebService::CloudServiceHandler* CreateServiceHandler() override { return nullptr; }
    void OnRunning() override
    {
        ++runningEntries;
        // Asks for another state from within the entry to state 3 and notes the refusal. The base
        // entry below still runs, so the session starts as usual.
        if (requestFromEntry)
            refusedInsideEntry = !RequestState(kClientStopped);
        BaseVeltoConnectClient::OnRunning();
    }
    // What the worker and the main thread do with a configuration text.
    void Configure(const char* text)
    {
        // The text must be dispatched before it is applied. Applying then takes a fetching client
        // on to running, or to paused if the configuration disables it.
        GetConfigRegistry().Dispatch(core::string(text));
        ApplyConnectConfig();
    }
    // The types of the waiting events, in order.
    std::vector<std::string> PendingTypes()
    {
        std::vector<std::string> types;
        for (const core::string& text : GetPendingTexts())
        {
            const std::string line(text.c_str());
            // Skips the 8 characters of "type":" to reach the value. In {"type":"appStart" the
            // match is at 1, the value starts at 9 and its closing quote is at 17, which gives 8
            // characters. Each text must hold a type.
            const size_t at = line.find("\"type\":\"") + 8;
            types.push_back(line.substr(at, line.find('"', at) - at));
        }
        return types;
    }

    PersistentValues values;
    int runningEntries = 0;
    bool requestFromEntry = false;
    bool refusedInsideEntry = false;
};

// Installs fixed clock, facts and settings through process-wide hooks, so each hook set in SetUp
// must be cleared in TearDown or the next test would inherit it.
class ConnectClientTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        PlayerPrefs::Open(m_Temp.Join("prefs.json"));
        // Clears values, such as a stored user id, that an earlier test may have left.
        PlayerPrefs::DeleteAll();
        SetConnectWallClockMs(ClientTestClock);
        s_Facts = BaseFacts();
        SetConnectDeviceFactsProvider(FixedFacts);
        m_Settings.overrideEnabled = true;
        // The client reads the record through this pointer, so later changes to m_Settings take
        // effect, and TearDown must withdraw it before the fixture is destroyed.
        SetConnectSettings(&m_Settings);
    }
    void TearDown() override
    {
        SetConnectSettings(nullptr);
        SetConnectDeviceFactsProvider(nullptr);
        SetConnectWallClockMs(nullptr);
        PlayerPrefs::DeleteAll();
    }
    // A session start that reaches state 3 with an empty configuration.
    static void StartSession(TestClient& client, uint64_t sessionId)
    {
        // This call alone leaves the client fetching its configuration; the empty configuration
        // then completes the way to running.
        client.OnSessionStateChanged(kConnectSessionStarted, sessionId, 0);
        client.Configure("{}");
    }

    ConnectSettingsRecord m_Settings;
};
} // namespace

// Walks one client from idle to paused by direct requests and a second one through session
// changes. A request answers true when it is accepted, not when the requested state is reached:
// asking for 3 from 1 succeeds but ends in fetching.
TEST_F(ConnectClientTest, TransitionsFollowTheStateTable)
{
    TestClient client;
    EXPECT_FALSE(client.RequestState(kClientRunning)) << "idle accepts only 1";
    EXPECT_FALSE(client.RequestState(kClientPaused));
    ASSERT_TRUE(client.RequestState(kClientInitialized));
    EXPECT_FALSE(client.RequestState(kClientPaused)) << "4 is refused in state 1";
    EXPECT_FALSE(client.RequestState(kClientInitialized)) << "the same state is refused";
    ASSERT_TRUE(client.RequestState(kClientRunning));
    EXPECT_EQ(client.GetState(), kClientFetchingConfig) << "from 1 a request for 3 fetches first";
    // Applying the configuration asks for state 3; disabled, the client
    // pauses instead of running.
    client.Configure("{\"connect\":{\"enabled\":false}}");
    EXPECT_EQ(client.GetState(), kClientPaused);
    // The running entry was skipped altogether, so a disabled client does none of the work tied to
    // it.
    EXPECT_EQ(client.runningEntries, 0);

    TestClient other;
    StartSession(other, 11);
    ASSERT_EQ(other.GetState(), kClientRunning);
    other.OnSessionStateChanged(kConnectSessionPaused, 11, 1000);
    ASSERT_EQ(other.GetState(), kClientPaused);
    // The id changes from 11 to 12, and that counts as a new session even with a pause length of
    // 0. Resuming with the same id goes straight back to running.
    other.OnSessionStateChanged(kConnectSessionResumed, 12, 0);
    EXPECT_EQ(other.GetState(), kClientFetchingConfig) << "a new session fetches the configuration again";
    other.RequestState(kClientStopped);
    EXPECT_FALSE(other.RequestState(kClientRunning)) << "stopped accepts only 1";
}

// Each change of the client's state refreshes what a crash report would say
// about it.
TEST_F(ConnectClientTest, EveryStateChangeRefreshesTheCrashReportTexts)
{
    TestClient client;
    StartSession(client, 5);
    ASSERT_EQ(client.GetState(), kClientRunning);
    const CrashReportStrings& texts = GetCrashReportStrings();
    // The texts were refreshed by the transitions themselves; the test makes no call to update
    // them.
    EXPECT_EQ(texts.connectState, kClientRunning);
    EXPECT_EQ(texts.cloudUserId, client.GetHeader().cloudUserId);
    EXPECT_EQ(texts.deviceUniqueId, client.GetHeader().deviceId);
    // The reference taken above must show the new state too, since the strings are updated in
    // place.
    client.OnSessionStateChanged(kConnectSessionPaused, 5, 10);
    EXPECT_EQ(texts.connectState, kClientPaused);
}

TEST_F(ConnectClientTest, ATransitionRequestedInsideAnEntryIsRefused)
{
    TestClient client;
    client.requestFromEntry = true;
    StartSession(client, 5);
    EXPECT_TRUE(client.refusedInsideEntry);
    // The refused stop is dropped, not kept for later: the client is still running after the entry
    // has ended.
    EXPECT_EQ(client.GetState(), kClientRunning);
}

TEST_F(ConnectClientTest, AShortPauseResumesStraightToRunningWithoutAnotherStart)
{
    TestClient client;
    StartSession(client, 21);
    // Counted after the start events, so the checks below measure just what the pause and resume
    // add.
    const size_t starts = client.PendingTypes().size();
    client.OnSessionStateChanged(kConnectSessionPaused, 21, 4000);
    client.OnSessionStateChanged(kConnectSessionResumed, 21, 4000);
    EXPECT_EQ(client.GetState(), kClientRunning);
    const std::vector<std::string> types = client.PendingTypes();
    ASSERT_EQ(types.size(), starts + 1) << "only the pause's appRunning";
    EXPECT_EQ(types.back(), "appRunning");
    EXPECT_EQ(std::count(types.begin(), types.end(), "appStart"), 1);
}

// A stored id of 32 zeros counts as no id: a new one is made, used in the header and saved over
// the old one.
TEST_F(ConnectClientTest, IdentityUsesTheLocalProjectAndNeverAZeroUserId)
{
    PlayerPrefs::SetString("velto.cloud_userid", "00000000000000000000000000000000");
    TestClient client;
    // The first argument, the cloud project, is empty, so the app id becomes "local." followed by
    // the second argument.
    client.SetupProjectIds(core::string(), core::string("0123456789abcdef0123456789abcdef"), 0);
    EXPECT_EQ(std::string(client.GetAppId().c_str()), "local.0123456789abcdef0123456789abcdef");
    const std::string user = client.GetHeader().userId.c_str();
    EXPECT_EQ(user.size(), 32u);
    EXPECT_NE(user, "00000000000000000000000000000000");
    EXPECT_EQ(PlayerPrefs::GetString("velto.cloud_userid", ""), user);
    EXPECT_EQ(std::string(client.GetHeader().sdkVersion.c_str()), std::string("v") + kEngineVersionText);

    // Without connect settings nothing starts and no identity is made.
    SetConnectSettings(nullptr);
    // A fresh client is needed, as the first one already has its identity.
    TestClient idle;
    idle.OnSessionStateChanged(kConnectSessionStarted, 3, 0);
    EXPECT_EQ(idle.GetState(), kClientIdle);
}

// One start of the player: what the previous run left behind, what the device reports now, and the
// exact events expected in order.
struct StartCase
{
    const char* name;
    bool installedBefore;
    const char* osVersion;
    const char* appVersion;
    std::vector<std::string> types;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const StartCase& start, std::ostream* out)
{
    *out << start.name;
}

// Each case differs from SecondRun in one respect. An operating system update resends the device
// information without an appUpdate; a new app version causes both.
const StartCase kStartCases[] = {
    {"FirstRun", false, "6.1", "1.0", {"appStart", "appInstall", "deviceInfo"}},
    {"SecondRun", true, "6.1", "1.0", {"appStart"}},
    {"AfterAnOsUpdate", true, "6.2", "1.0", {"appStart", "deviceInfo"}},
    {"AfterAnAppUpdate", true, "6.1", "1.1", {"appStart", "appUpdate", "deviceInfo"}},
};

// Adds the parameter to the shared fixture, so every case gets fresh hooks and preferences.
class ConnectStartTest : public ConnectClientTest, public testing::WithParamInterface<StartCase>
{
};

TEST_P(ConnectStartTest, SendsWhatChangedSinceTheLastRun)
{
    const StartCase& start = GetParam();
    TestClient client;
    // The stored values must be in place before the session starts, because the start compares
    // them with the current facts.
    if (start.installedBefore)
    {
        // As the first run left them.
        client.values.appInstalled = true;
        // Hashed from the base facts, not from s_Facts, so that the versions set below can differ
        // from what was stored.
        client.values.appInfoHash = DeviceInfoHash(BaseFacts(), kEngineVersionText);
        client.values.engineVersion = kEngineVersionText;
        client.values.appVersion = "1.0";
    }
    s_Facts.osVersion = start.osVersion;
    s_Facts.appVersion = start.appVersion;
    StartSession(client, 7);
    // Compares the whole list: a missing, extra or misplaced event fails.
    EXPECT_EQ(client.PendingTypes(), start.types);
    // The start has to store the current state as well as send it; otherwise the next run would
    // report the same change again.
    EXPECT_TRUE(client.values.appInstalled);
    EXPECT_EQ(client.values.appInfoHash, DeviceInfoHash(s_Facts, kEngineVersionText));
    EXPECT_EQ(std::string(client.values.engineVersion.c_str()), kEngineVersionText);
    EXPECT_EQ(std::string(client.values.appVersion.c_str()), start.appVersion);
    for (const core::string& text : client.GetPendingTexts())
    {
        const std::string line(text.c_str());
        if (line.find("\"appUpdate\"") != std::string::npos)
        {
            EXPECT_NE(line.find("\"app_ver\":\"1.1\""), std::string::npos) << line;
            // An update names just the part that changed, so the engine's version must be absent
            // here.
            EXPECT_EQ(line.find("velto_ver"), std::string::npos) << "the engine did not change: " << line;
        }
        if (line.find("\"deviceInfo\"") != std::string::npos)
        {
            // The written text joins the system's name and version with a space, as in "Linux
            // 6.2".
            EXPECT_NE(line.find("\"os_ver\":\"Linux " + std::string(start.osVersion) + "\""), std::string::npos)
                << line;
        }
    }
}

// The case name becomes the end of the test name, where GoogleTest accepts letters, digits and
// underscores, so names in the table must have no spaces.
INSTANTIATE_TEST_SUITE_P(Connect, ConnectStartTest, testing::ValuesIn(kStartCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// "lang" is the shell's first preferred language as the engine's two-letter
// code (empty for one the engine's list does not hold). The platform reads the
// shell's language once per process, so the event is checked against the code
// this process read, and the reading of a shell language on its own.
TEST(ConnectEventsTest, DeviceLanguageIsTheShellsPreferredLanguage)
{
    EXPECT_EQ(ReadPlatformDeviceFacts().lang, GetLanguageCodeForIndex(GetSystemLanguageCode()));
    // The region is dropped, and an unknown language gives an empty text instead of falling back
    // to another one.
    EXPECT_STREQ(GetLanguageCodeForIndex(SystemLanguageCodeFromText("de-AT")).c_str(), "de");
    EXPECT_STREQ(GetLanguageCodeForIndex(SystemLanguageCodeFromText("xx-YY")).c_str(), "");
}

TEST(ConnectEventsTest, AppRunningWithoutDurationsAndTheGraphicsVersionText)
{
    // The duration and the local time offset are written even when they are 0, while the remaining
    // zero values leave no member behind. The timestamp is set by hand to fix "ts".
    AppRunningEvent running(0, 0, 0, 0);
    running.SetTimestamp(5);
    core::string text;
    running.ToJson(text, 0, "analytics");
    EXPECT_EQ(std::string(text.c_str()), "{\"type\":\"appRunning\",\"ts\":5,\"duration\":0,\"local_time_offset\":0}");

    // The driver text is cut, with the space before it, when other text comes first: "OpenGL ES
    // 3.2 Mesa 23.2" becomes "OpenGL ES 3.2". At the very start, or after nothing but a space, it
    // stays, as does a version without the driver text.
    struct
    {
        const char* version;
        const char* driver;
        const char* cleaned;
    } const cases[] = {
        {"OpenGL ES 3.2 Mesa 23.2", "Mesa 23.2", "OpenGL ES 3.2"},
        {"Mesa 23.2 OpenGL", "Mesa 23.2", "Mesa 23.2 OpenGL"},
        {" Mesa 23.2", "Mesa 23.2", " Mesa 23.2"},
        {"OpenGL ES 3.2", "Mesa", "OpenGL ES 3.2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(CleanGfxVersion(core::string(c.version), core::string(c.driver)).c_str()), c.cleaned)
            << c.version;
}

// The full device information: the graphics capability flags land in their
// bits, and render-texture format 1 also sets bit 24 of "flags".
TEST_F(ConnectClientTest, DeviceInformationCarriesTheCapabilityBits)
{
    bool textures[64] = {};
    textures[12] = textures[18] = true;
    bool targets[26] = {};
    targets[1] = targets[13] = true;
    // The count passed must match the length of the array, 64 here and 26 for the render targets.
    s_Facts.gfxTextureBits = ConnectTextureFormatBits(textures, 64);
    s_Facts.gfxRenderTargetBits = ConnectRenderTargetFormatBits(targets, 26);
    s_Facts.gfxVersion = "OpenGL ES 3.2 Mesa 23.2";
    s_Facts.gfxDriver = "Mesa 23.2";
    DeviceInfoEvent info(s_Facts);
    info.Fill();
    core::string text;
    info.ToJson(text, 0, "analytics");
    const std::string line(text.c_str());
    // 515 is 512 + 2 + 1, bits 9, 1 and 0; 131 below is 128 + 2 + 1, bits 7, 1 and 0. The comma in
    // the searched text keeps a longer number, such as 5150, from matching.
    EXPECT_NE(line.find("\"gfx_tex\":515,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"gfx_rt\":131,"), std::string::npos) << line;
    // Unsigned shifts matter here: with bit 31 set the sum is 3238004800, more than a signed
    // 32-bit int can hold, and it must be written as a positive number.
    const uint32_t flags = (1u << 6) | (1u << 11) | (1u << 24) | (1u << 30) | (1u << 31);
    EXPECT_NE(line.find("\"flags\":" + std::to_string(flags) + ","), std::string::npos) << line;
    EXPECT_NE(line.find("\"gfx_ver\":\"OpenGL ES 3.2\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"device_info_hash\":" + std::to_string(DeviceInfoHash(s_Facts, kEngineVersionText))),
              std::string::npos)
        << line;
}

// The "sensors" bits follow the platform's answers, read where the device
// facts are gathered: gyroscope (bit 0), compass heading (3), touch pressure (6).
TEST_F(ConnectClientTest, DeviceInformationSensorsFollowThePlatform)
{
    // The callbacks belong to the whole process. The saved copy is changed in one place and put
    // back, so other tests see the shell they expect.
    const ShellCallbacks previousCallbacks = GetShellCallbacks();
    ShellCallbacks callbacks = previousCallbacks;
    callbacks.isGyroAvailable = [] { return true; };
    SetShellCallbacks(callbacks);
    kit::FakeLocationSource location;
    location.heading = true;
    kit::SetLocationSource(&location);
    TouchTable::SetForceTouchAvailable(true);
    // The facts have to be read while all three answers are in force. They are a copy, so the
    // answers can be withdrawn before the checks.
    const ConnectDeviceFacts facts = ReadPlatformDeviceFacts();
    TouchTable::SetForceTouchAvailable(false);
    // The source is a local object and must be unregistered before the test returns, or the
    // platform would keep a dangling pointer.
    kit::SetLocationSource(nullptr);
    SetShellCallbacks(previousCallbacks);

    EXPECT_TRUE(facts.gyroAvailable);
    EXPECT_TRUE(facts.headingAvailable);
    EXPECT_TRUE(facts.touchPressureSupported);
    EXPECT_FALSE(facts.multiTouchEnabled);
    s_Facts = facts;
    s_Facts.model = "x86_64";
    DeviceInfoEvent info(s_Facts);
    info.Fill();
    core::string text;
    info.ToJson(text, 0, "analytics");
    const std::string line(text.c_str());
    // Bits 0, 3 and 6 come from the three answers given above; bits 1, 2 and 7 are set as well,
    // which makes 1 + 2 + 4 + 8 + 64 + 128 = 207.
    const uint32_t sensors = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 6) | (1u << 7);
    EXPECT_NE(line.find("\"sensors\":" + std::to_string(sensors) + ","), std::string::npos) << line;
}

// A player without connect settings never sends: what the analytics object
// hands over waits, and only the newest 1,000 are kept.
TEST_F(ConnectClientTest, WithoutSettingsThePendingListKeepsTheNewestThousand)
{
    SetConnectSettings(nullptr);
    TestClient client;
    // Without settings the start has no effect, so no start events mix with the 2,000 sent below.
    client.OnSessionStateChanged(kConnectSessionStarted, 1, 0);
    for (uint32_t i = 0; i < 2000; ++i)
    {
        // The loop index is sent as the duration and so marks each event: 0 to 999 are dropped,
        // 1000 is left in front.
        AppRunningEvent event(i, 0, 0, 0);
        client.SendEvent(event);
    }
    EXPECT_EQ(client.GetState(), kClientIdle);
    const std::vector<core::string> texts = client.GetPendingTexts();
    ASSERT_EQ(texts.size(), BaseVeltoConnectClient::kMaxPendingEvents);
    EXPECT_NE(std::string(texts.front().c_str()).find("\"duration\":1000,"), std::string::npos)
        << texts.front().c_str();
    EXPECT_NE(std::string(texts.back().c_str()).find("\"duration\":1999,"), std::string::npos) << texts.back().c_str();
}

// ---- The app-running timer ----

namespace
{
// Fake elapsed time in seconds, advanced by AppRunningTimes.
double s_TimerNow = 0.0;

double TimerTestClock()
{
    return s_TimerNow;
}

// The seconds at which the timer sent appRunning while the fake clock went
// from 100 s to `until` in whole seconds, one step each.
std::vector<uint32_t> AppRunningTimes(TestClient& client, uint32_t until)
{
    std::vector<uint32_t> times;
    for (uint32_t second = 100; second <= until; ++second)
    {
        s_TimerNow = second;
        // A send is noticed by the growing count. That works while the list is below its bound; a
        // full list drops one text for each new one and keeps its count.
        const size_t before = client.GetPendingCount();
        client.Step();
        // The type is read just when the count has changed, so the list is not empty when back()
        // is called.
        if (client.GetPendingCount() != before && client.PendingTypes().back() == "appRunning")
            times.push_back(second);
    }
    return times;
}

class ConnectTimerTest : public ConnectClientTest
{
protected:
    void SetUp() override
    {
        ConnectClientTest::SetUp();
        SetElapsedRealtimeClock(&TimerTestClock);
        // The time must be 0 before the first reading, which sets the origin. Elapsed time then
        // equals s_TimerNow, and the first step comes at 100 s.
        s_TimerNow = 0.0;
        ElapsedRealtime(); // the hook's first answer sets the zero
    }
    void TearDown() override
    {
        // Removes the fake clock so that later tests measure real time again.
        SetElapsedRealtimeClock(nullptr);
        ConnectClientTest::TearDown();
    }
};
} // namespace

// In the second case the first step at 100 arms the timer: 100 + 30 = 130, then 90 more each time,
// 220, 310 and 400, because the last interval repeats. Each case makes a new client, since the
// clock starts again at 100.
TEST_F(ConnectTimerTest, AppRunningFollowsTheConfiguredIntervalsAndStaysOnTheLast)
{
    struct Case
    {
        const char* configuration;
        uint32_t until;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        // The defaults: 60 s after the first tick, then 120, 120, 300, 600,
        // 900, 900 ... apart.
        {"{}", 3100, {160, 280, 400, 700, 1300, 2200, 3100}},
        {"{\"connect\":{\"app_running_timeout_in_sec\":[30,90]}}", 400, {130, 220, 310, 400}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.configuration);
        TestClient client;
        // StartSession is not used here because it would apply the empty configuration before the
        // one under test.
        client.OnSessionStateChanged(kConnectSessionStarted, 3, 0);
        client.Configure(c.configuration);
        ASSERT_EQ(client.GetState(), kClientRunning);
        client.SetAnalyticsStarted(true);
        EXPECT_EQ(AppRunningTimes(client, c.until), c.expected);
    }
    // Until the analytics object starts, the timer sends nothing.
    TestClient idle;
    StartSession(idle, 4);
    // With the same defaults a started client would have sent at 160, 280 and 400.
    EXPECT_TRUE(AppRunningTimes(idle, 400).empty());
}

// ---- The advertising identifier ----

namespace
{
const char* AdsTestIdentifier()
{
    return "ad-0042";
}

// Answers false, so the sent "ads_tracking" must come from the shell's answer to match.
bool AdsTestTracking()
{
    return false;
}
} // namespace

TEST_F(ConnectClientTest, TheAdvertisingIdentifierArrivesAsTheShortDeviceInformation)
{
    VeltoConnectClient client;
    // Counts are compared with this value, so the test does not depend on the new client's list
    // being empty.
    const size_t before = client.GetPendingCount();
    // An error text wins over a usable identifier; the next call has no error but an empty
    // identifier. Neither is sent.
    client.OnAdsIdReceived(core::string("ad-0042"), true, core::string("no framework"));
    client.OnAdsIdReceived(core::string(), true, core::string());
    EXPECT_EQ(client.GetPendingCount(), before) << "an error or an empty identifier sends nothing";
    client.OnAdsIdReceived(core::string("ad-0042"), false, core::string());
    const std::vector<core::string> texts = client.GetPendingTexts();
    ASSERT_EQ(texts.size(), before + 1);
    // Equality over the whole text shows that the short form carries no other device facts.
    EXPECT_EQ(std::string(texts.back().c_str()),
              "{\"type\":\"deviceInfo\",\"ts\":" + std::to_string(ClientTestClock()) +
                  ",\"adsid\":\"ad-0042\",\"ads_tracking\":false}");

    // Through a session start: asked only with the settings' switch on, and
    // the platform's answer (the shell's identifier and the user's tracking
    // choice) is what is sent.
    RunRuntimeInitCallbacks(); // makes the process's provider; once per process
    ASSERT_NE(GetAdvertisingIdProvider(), nullptr);
    const ShellCallbacks saved = GetShellCallbacks();
    ShellCallbacks shell = saved;
    shell.advertisingIdentifier = &AdsTestIdentifier;
    shell.advertisingTrackingEnabled = &AdsTestTracking;
    SetShellCallbacks(shell);
    // Counts the short forms alone, because the session start puts other events in the same list.
    const auto shortForms = [](VeltoConnectClient& started)
    {
        size_t count = 0;
        for (const core::string& text : started.GetPendingTexts())
            count +=
                std::string(text.c_str()).find("\"adsid\":\"ad-0042\",\"ads_tracking\":false") != std::string::npos;
        return count;
    };
    for (bool enabled : {false, true})
    {
        SCOPED_TRACE(enabled);
        // Must be set before the session starts, as the identifier is asked for during the start.
        // The client sees the change through the settings pointer.
        m_Settings.adsIdEnabled = enabled;
        VeltoConnectClient started;
        // The check follows without a Step in between, so the provider's answer has to arrive
        // within this call.
        started.OnSessionStateChanged(kConnectSessionStarted, 8, 0);
        EXPECT_EQ(shortForms(started), enabled ? 1u : 0u);
    }
    SetShellCallbacks(saved);
}

// ---- The whole client against a loopback server ----

class ConnectLoopbackTest : public ConnectClientTest
{
protected:
    void SetUp() override
    {
        // The base part comes first because the folder below lies in its temporary directory, and
        // its settings record receives the server's addresses.
        ConnectClientTest::SetUp();
        ::setenv("VELTO_DOCUMENTS_PATH", m_Temp.Path().c_str(), 1);
        // The folders must be looked up again after the variable changes; a path remembered from
        // before would point outside the temporary directory.
        ResetPlatformFoldersForTests();
        CloudWebService::SetCloudWebServicesManager(&m_Manager);
        m_Settings.overrideConfigUrl = m_Server.Url("/config").c_str();
        m_Settings.overrideEventsUrl = m_Server.Url("/events").c_str();
    }
    void TearDown() override
    {
        CloudWebService::SetCloudWebServicesManager(nullptr);
        ::unsetenv("VELTO_DOCUMENTS_PATH");
        // Comes after the variable is removed, so the next lookup does not find this test's folder
        // again.
        ResetPlatformFoldersForTests();
        ConnectClientTest::TearDown();
    }
    // The player's frame phase, until the condition holds.
    template <typename Condition>
    void StepUntil(VeltoConnectClient& client, Condition condition)
    {
        // The condition is tested first, so one that already holds causes no further step.
        while (!condition())
        {
            // Polling and stepping both belong to a frame: the client's state moves on in Step, on
            // this thread, after a download has arrived.
            CloudWebService::PollCloudWebServices();
            client.Step();
            std::this_thread::yield();
        }
    }
    std::vector<std::string> RequestsTo(const std::string& path)
    {
        std::vector<std::string> found;
        // The space before the path matches the request line, as in "POST /events", and not the
        // same path inside a full address.
        for (const std::string& request : m_Server.Requests())
            if (request.find(" " + path) != std::string::npos)
                found.push_back(request);
        return found;
    }

    // Members are destroyed in reverse order: the manager goes first, while the server still
    // stands, and this object last.
    AnalyticsLoopbackOnlyRequests m_LoopbackOnly;
    LoopbackHttpServer m_Server;
    CloudWebService::CloudWebServicesManager m_Manager;
};

TEST_F(ConnectLoopbackTest, FetchesTheConfigurationRunsAndPostsTheStartEvents)
{
    const std::string config = "{\"connect\":{\"protocol_version\":0},\"prefs\":{\"volume\":0.5}}";
    m_Server.Serve("/config/localproject.json", LoopbackResponse{"200 OK", {{"ETag", "\"tag-1\""}}, config});
    m_Server.Serve("/events", LoopbackResponse{"200 OK", {}, ""});
    VeltoConnectClient client;
    client.OnSessionStateChanged(kConnectSessionStarted, 41, 0);
    StepUntil(client, [&] { return client.GetState() == kClientRunning; });
    // Posted in order, one batch or several: appStart and appInstall at
    // once, deviceInfo (saved at once, sent with the next batch) when the
    // pause flushes the intake.
    std::string posted;
    // Rebuilds posted from every request so far, hence the clear; without it each poll would
    // append the same bodies again. The last call leaves the full text for the order checks below.
    const auto postedHas = [&](const char* type)
    {
        posted.clear();
        for (const std::string& request : RequestsTo("/events"))
            posted += request;
        return posted.find(type) != std::string::npos;
    };
    StepUntil(client, [&] { return postedHas("appInstall"); });
    client.OnSessionStateChanged(kConnectSessionPaused, 41, 1000);
    StepUntil(client, [&] { return postedHas("deviceInfo"); });

    const std::vector<std::string> configs = RequestsTo("/config/localproject.json");
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_NE(configs[0].find("platform: iPhonePlayer"), std::string::npos) << configs[0];
    EXPECT_NE(configs[0].find("platformid: 8"), std::string::npos) << configs[0];
    EXPECT_NE(configs[0].find(std::string("sdk_ver: v") + kEngineVersionText), std::string::npos) << configs[0];
    EXPECT_EQ(configs[0].find("If-None-Match"), std::string::npos) << "no tag stored yet";
    // The tag is stored with its quotes, because it goes back to the server unchanged in
    // If-None-Match.
    EXPECT_EQ(std::string(client.GetPersistentValues().configEtag.c_str()), "\"tag-1\"");
    // The client's registry routes "prefs" to its remote settings.
    RemoteSettingValue volume;
    ASSERT_TRUE(client.GetRemoteSettings().Find(core::string("volume"), volume));
    EXPECT_EQ(volume.kind, RemoteSettingValue::kDouble);

    const size_t start = posted.find("appStart");
    const size_t install = posted.find("appInstall");
    const size_t device = posted.find("deviceInfo");
    // One check is enough: the wait above proved deviceInfo present, and a missing appInstall
    // would be npos and fail the comparison with it.
    ASSERT_NE(start, std::string::npos) << posted;
    EXPECT_LT(start, install) << posted;
    EXPECT_LT(install, device) << posted;

    // A later session fetches again, revalidating with the stored tag; a 304
    // keeps the stored configuration.
    const std::string stored =
        ReadTextFile(m_Temp.Join("Velto/" + std::string(client.GetAppId().c_str()) + "/Analytics/config"));
    EXPECT_EQ(stored, config);
    m_Server.Serve("/config/localproject.json", LoopbackResponse{"304 Not Modified", {}, ""});
    // Id 42 after 41 makes this a new session, which is why the configuration is fetched a second
    // time.
    client.OnSessionStateChanged(kConnectSessionResumed, 42, 0);
    StepUntil(client, [&] { return RequestsTo("/config/localproject.json").size() == 2; });
    EXPECT_NE(RequestsTo("/config/localproject.json")[1].find("If-None-Match: \"tag-1\""), std::string::npos);
    // The server sees the request before the client has handled the reply. Waiting until no
    // download is left makes sure the file is read after the 304 was processed.
    StepUntil(client, [&] { return client.GetHandler()->GetDownloadCount() == 0; });
    // The 304 has an empty body; were it saved like a normal reply, the stored configuration would
    // be lost.
    EXPECT_EQ(ReadTextFile(m_Temp.Join("Velto/" + std::string(client.GetAppId().c_str()) + "/Analytics/config")),
              stored);
}
