/*
 * These tests cover how a device is chosen, created and torn down: command line options, the
 * mapping from rendering API to renderer, creation flags, registered creators, and the events and
 * callbacks fired along the way. The fixture replaces the API selection hook and installs a
 * plug-in recorder, then each test registers a creator and calls CreateGfxDevice. Much of the
 * state involved is process-wide, so TearDown removes the device first and then puts creators,
 * hooks, options and job settings back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
// API 3 selects renderer 11, the one most tests register a creator for. The hook reads this
// variable at each call, so a test can switch the API before creating a device.
int32_t g_SetupTestApi = 3;
// Both arrays are indexed by the event number: 0 arrives on creation and 1 on teardown.
int32_t g_SetupTestDeviceEvents[2] = {};
void* g_SetupTestNativeDevices[2] = {};
int g_SetupTestNativeObject = 0;

int32_t SetupTestSelectedApi()
{
    return g_SetupTestApi;
}

// The player settings' graphics-jobs pair as the hooks see it.
GfxGraphicsJobsSettings g_SetupTestStoredJobs;
int32_t g_SetupTestJobWrites = 0;

// Stands in for a back end's factory: it passes the requested renderer on to the device, so tests
// can read back which one was selected, and keeps no pointer to what it returns.
GfxDevice* SetupTestCreator(int32_t renderer, uint32_t)
{
    auto* device = new RecordingGfxDevice();
    device->SetRenderer(renderer);
    return device;
}

// A back end with a native device object of its own, as the Metal device.
class SetupTestNativeDevice : public RecordingGfxDevice
{
public:
    // The native object is set in the constructor, so it is already there when creation sends the
    // initialise event.
    SetupTestNativeDevice() { m_NativeDeviceObject = &g_SetupTestNativeObject; }
};
GfxDevice* SetupTestNativeCreator(int32_t renderer, uint32_t)
{
    auto* device = new SetupTestNativeDevice();
    device->SetRenderer(renderer);
    return device;
}

// The command line keeps the argument array: it must outlive the queries.
void SetupTestParse(std::vector<const char*> arguments)
{
    static std::vector<const char*> stored;
    // This assignment drops the array the command line was last given, so nothing may query the
    // options until the parse below has run.
    stored = std::move(arguments);
    // The program name takes argument 0, which puts the real options from index 1 on, as in a
    // normal argument array.
    stored.insert(stored.begin(), "velto");
    ParseCommandLineFlags(static_cast<int32_t>(stored.size()), stored.data());
}

class GfxDeviceSetupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedShell = GetShellCallbacks();
        // Starting from a copy of the current callbacks leaves the other hooks in force and
        // changes only the API selection.
        ShellCallbacks callbacks = m_SavedShell;
        callbacks.selectedRenderingApi = &SetupTestSelectedApi;
        SetShellCallbacks(callbacks);
        m_Plugins.emplace(GfxDevicePluginEventsServiceSlot(), &m_PluginRecorder);
        g_SetupTestDeviceEvents[0] = g_SetupTestDeviceEvents[1] = 0;
    }
    void TearDown() override
    {
        // The device goes first, while the plug-in recorder and the shell hook are still
        // installed, because teardown sends a shutdown event. Tests that have already torn down
        // reach this call without a device, which is allowed.
        TearDownGfxDevice();
        RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, nullptr);
        RegisterGfxDeviceCreator(kGfxRendererMetal, nullptr);
        // The recorder leaves its slot here, after the last device event has been delivered.
        m_Plugins.reset();
        SetShellCallbacks(m_SavedShell);
        SetGfxThreadingOption(kGfxThreadingAutomatic);
        GetGfxGraphicsJobsSettings() = GfxGraphicsJobsSettings();
        SetupTestParse({});
    }
    // Counts the device events the plug-ins would see.
    struct PluginRecorder final : IGfxDevicePluginEventsService
    {
        void RunRenderEvents(int32_t) override {}
        bool HasRenderEvents() override { return false; }
        void InvokeDeviceEvent(void* nativeDevice, int32_t, int32_t event) override
        {
            // The event number is used directly as an index, so only 0 and 1 fit the arrays.
            ++g_SetupTestDeviceEvents[event];
            g_SetupTestNativeDevices[event] = nativeDevice;
        }
    };
    ShellCallbacks m_SavedShell;
    PluginRecorder m_PluginRecorder;
    // Declared after the recorder and therefore destroyed before it, so the slot cannot be left
    // pointing at a dead object. The optional lets SetUp install it and TearDown remove it at
    // chosen moments.
    std::optional<ScopedOwnerService<IGfxDevicePluginEventsService>> m_Plugins;
};
} // namespace

TEST_F(GfxDeviceSetupTest, ThreadingOptionsFirstMatchWins)
{
    // Two conflicting options are given and the first one decides; the one passed over is not
    // listed as consumed. The upper-case spelling further down shows that option names match
    // regardless of case.
    SetupTestParse({"-force-gfx-st", "-force-gfx-mt"});
    ParseGfxThreadingOptions();
    EXPECT_EQ(GetGfxThreadingOption(), kGfxThreadingSingleThreaded);
    ASSERT_EQ(GetConsumedGfxOptions().size(), 1u);
    EXPECT_STREQ(GetConsumedGfxOptions()[0].c_str(), "-force-gfx-st");
    SetupTestParse({"-FORCE-GFX-DIRECT", "-force-gfx-mt"});
    ParseGfxThreadingOptions();
    EXPECT_EQ(GetGfxThreadingOption(), kGfxThreadingDirect);
}

TEST_F(GfxDeviceSetupTest, ForceGfxJobsValues)
{
    struct Case
    {
        const char* value;
        int32_t startMode;
        bool enabled;
        int32_t mode;
    };
    // Every case starts from jobs off; the mode a value sets differs from the starting one.
    const Case cases[] = {{"native", 1, true, 0}, {"Native", 1, true, 1}, {"Native", 0, true, 0},
                          {"legacy", 0, true, 1}, {"off", 1, false, 1},   {"off", 0, false, 0},
                          {nullptr, 0, true, 0}};
    for (const Case& c : cases)
    {
        if (c.value != nullptr)
            SetupTestParse({"-force-gfx-jobs", c.value});
        else
            SetupTestParse({"-force-gfx-jobs"});
        // Applying the option changes these settings, so every case has to set its own starting
        // point.
        GetGfxGraphicsJobsSettings() = {false, c.startMode};
        ApplyForceGfxJobsOption();
        EXPECT_EQ(GetGfxGraphicsJobsSettings().enabled, c.enabled) << (c.value ? c.value : "(none)");
        EXPECT_EQ(GetGfxGraphicsJobsSettings().mode, c.mode) << (c.value ? c.value : "(none)");
    }
    SetupTestParse({});
    // Without the option on the command line the settings stay as they are, so jobs remain off.
    GetGfxGraphicsJobsSettings() = {false, 1};
    ApplyForceGfxJobsOption();
    EXPECT_FALSE(GetGfxGraphicsJobsSettings().enabled);
}

TEST(GfxDeviceSelectionTest, RenderersClientsAndThreading)
{
    EXPECT_EQ(RendererForRenderingAPI(2), 8);
    EXPECT_EQ(RendererForRenderingAPI(3), 11);
    EXPECT_EQ(RendererForRenderingAPI(4), 16);
    EXPECT_EQ(RendererForRenderingAPI(7), 4);
    for (int32_t renderer : {8, 11, 17, 4, 23, 0})
        EXPECT_FALSE(RendererUsesClient(renderer)) << renderer;
    for (int32_t renderer : {1, 2, 12, 13, 14, 16, 20, 21, 22})
        EXPECT_TRUE(RendererUsesClient(renderer)) << renderer;

    struct Case
    {
        int32_t renderer, option, processors;
        bool interactive;
        uint32_t flags;
    };
    // For renderer 16 the automatic option asks for a thread only with several processors and an
    // interactive run: 4 and true give the threaded flag, while 1 processor or a non-interactive
    // run gives 0. The multi-threaded option overrides both conditions. Renderers 11 and 8 use no
    // client and get the direct flag without asking for it, even under the single-threaded option.
    const Case cases[] = {
        {16, kGfxThreadingAutomatic, 4, true, kGfxCreateThreaded},
        {16, kGfxThreadingAutomatic, 1, true, 0},
        {16, kGfxThreadingAutomatic, 4, false, 0},
        {16, kGfxThreadingMultiThreaded, 1, false, kGfxCreateThreaded},
        {16, kGfxThreadingSingleThreaded, 4, true, 0},
        {16, kGfxThreadingDirect, 4, true, kGfxCreateThreaded | kGfxCreateDirect},
        {11, kGfxThreadingAutomatic, 4, true, kGfxCreateThreaded | kGfxCreateDirect},
        {8, kGfxThreadingSingleThreaded, 1, true, kGfxCreateDirect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeGfxCreateFlags(c.renderer, c.option, c.processors, c.interactive, 0), c.flags)
            << c.renderer << " " << c.option << " " << c.processors << " " << c.interactive;
}

TEST_F(GfxDeviceSetupTest, CreateInstallsTheFactoryDeviceAndTearDownRemovesIt)
{
    // No creator is registered yet, so creation fails with null and leaves no device installed.
    EXPECT_EQ(CreateGfxDevice(0), nullptr);
    EXPECT_FALSE(IsGfxDeviceCreated());

    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &SetupTestCreator);
    GfxDevice* device = CreateGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(CurrentGfxDevice(), device);
    // In direct mode nothing stands in front of the back end, so the current and the underlying
    // device are one object.
    EXPECT_EQ(UnderlyingGfxDevice(), device);
    EXPECT_EQ(device->GetRenderer(), 11);
    EXPECT_EQ(GfxThreadingMode(), kGfxThreadingModeDirect);
    EXPECT_TRUE(TextureIdMap::Exists());
    EXPECT_EQ(g_SetupTestDeviceEvents[0], 1);
    bool ownerElsewhere = false;
    // The question is asked from a thread that did not create the device, and in direct mode the
    // answer is still true. Joining at once makes it safe to read the captured variable.
    std::thread([&] { ownerElsewhere = IsUnderlyingGfxDeviceThread(); }).join();
    EXPECT_TRUE(ownerElsewhere);

    TearDownGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_FALSE(TextureIdMap::Exists());
    EXPECT_EQ(g_SetupTestDeviceEvents[1], 1);
    // Tearing down twice must be harmless; the fixture's own TearDown relies on this as well.
    TearDownGfxDevice();
}

// The initialise event carries the back end's native device, also through a
// client in front of it; the shutdown event carries none.
TEST_F(GfxDeviceSetupTest, TheInitialiseEventCarriesTheBackEndsNativeDevice)
{
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &SetupTestNativeCreator);
    for (int32_t option : {kGfxThreadingDirect, kGfxThreadingSingleThreaded})
    {
        SetGfxThreadingOption(option);
        // Cleared in every round, so a pointer recorded under the previous option cannot satisfy
        // the check.
        g_SetupTestNativeDevices[0] = g_SetupTestNativeDevices[1] = nullptr;
        ASSERT_NE(CreateGfxDevice(0), nullptr);
        EXPECT_EQ(g_SetupTestNativeDevices[0], &g_SetupTestNativeObject) << option;
        TearDownGfxDevice();
        EXPECT_EQ(g_SetupTestNativeDevices[1], nullptr) << option;
    }
}

// Teardown first has the third list's holders (camera registry, canvases)
// drop what they hold of the device, while it still exists.
TEST_F(GfxDeviceSetupTest, TearDownReleasesTheTransientResourceHoldersFirst)
{
    // Statics let the lambda record its results without a capture, which keeps it convertible to a
    // plain function pointer. They are set again below because statics keep their values if the
    // test is run more than once in a process.
    static int s_Calls = 0;
    static bool s_DeviceAlive = false;
    s_Calls = 0;
    s_DeviceAlive = false;
    auto release = []
    {
        ++s_Calls;
        s_DeviceAlive = IsGfxDeviceCreated();
    };
    GetGfxDeviceCallbackLists().cameraAndCanvas.Register(release);
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &SetupTestCreator);
    ASSERT_NE(CreateGfxDevice(0), nullptr);
    // Creation must not run this list; only teardown does, exactly once.
    EXPECT_EQ(s_Calls, 0);
    TearDownGfxDevice();
    GetGfxDeviceCallbackLists().cameraAndCanvas.Unregister(release);
    EXPECT_EQ(s_Calls, 1);
    EXPECT_TRUE(s_DeviceAlive);
}

// The factory completes the caps' deferred flags before the caps-finalised
// callbacks run, so a camera asking for deferred lighting on a capable device
// gets it.
TEST_F(GfxDeviceSetupTest, CreationCompletesTheDeferredFlagsBeforeTheCapsCallbacks)
{
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &SetupTestCreator);
    GraphicsCaps& caps = GetGraphicsCaps();
    // A full copy, because caps is a reference to the global object that the test is about to
    // change.
    const GraphicsCaps saved = caps;
    caps.shaderLevel = 30;
    caps.renderTextureFormatSupported[1] = true;
    // Starts as false, so a true value seen later can only have been set during creation, on the
    // strength of the shader level and the texture format given above.
    caps.deferredLightingSupported = false;
    static int32_t s_Calls;
    static bool s_SeenLighting;
    s_Calls = 0;
    s_SeenLighting = false;
    auto record = []()
    {
        ++s_Calls;
        s_SeenLighting = GetGraphicsCaps().deferredLightingSupported;
    };
    // The unary plus turns the lambda into a function pointer, so Register and Unregister are
    // given the same address.
    GetEngineCallbacks().GfxDeviceCreated.Register(+record);
    // The outcome is kept in a variable instead of being asserted at once: a failed ASSERT leaves
    // the test, and the callback has to be unregistered and the caps restored first.
    const bool created = CreateGfxDevice(0) != nullptr;
    GetEngineCallbacks().GfxDeviceCreated.Unregister(+record);
    const bool lighting = GetGraphicsCaps().deferredLightingSupported;
    GetGraphicsCaps() = saved;
    ASSERT_TRUE(created);
    EXPECT_EQ(s_Calls, 1);
    EXPECT_TRUE(s_SeenLighting);
    EXPECT_TRUE(lighting);
}

TEST_F(GfxDeviceSetupTest, CreationStartsFromTheStoredJobsAndWritesBackTheOverride)
{
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, &SetupTestCreator);
    struct StoredJobs final : IGraphicsJobsSettingsService
    {
        bool Read(bool& enabled, int32_t& mode) override
        {
            enabled = g_SetupTestStoredJobs.enabled;
            mode = g_SetupTestStoredJobs.mode;
            return true;
        }
        void Write(bool enabled, int32_t mode) override
        {
            g_SetupTestStoredJobs = {enabled, mode};
            ++g_SetupTestJobWrites;
        }
    } stored;
    // Declared after stored, so it leaves the slot before the service object is destroyed.
    ScopedOwnerService<IGraphicsJobsSettingsService> installed(GraphicsJobsSettingsServiceSlot(), &stored);
    g_SetupTestJobWrites = 0;

    g_SetupTestStoredJobs = {true, 0};
    // The live settings differ from the stored ones in both fields, so ending up with true and 0
    // shows that they were read from the service. Without an override nothing is written back.
    GetGfxGraphicsJobsSettings() = {false, 1};
    ASSERT_NE(CreateGfxDevice(0), nullptr);
    EXPECT_TRUE(GetGfxGraphicsJobsSettings().enabled);
    EXPECT_EQ(GetGfxGraphicsJobsSettings().mode, 0);
    EXPECT_EQ(g_SetupTestJobWrites, 0);
    TearDownGfxDevice();

    // "legacy" wins whatever the settings say, and the settings learn it.
    SetupTestParse({"-force-gfx-jobs", "legacy"});
    g_SetupTestStoredJobs = {false, 0};
    ASSERT_NE(CreateGfxDevice(0), nullptr);
    EXPECT_TRUE(g_SetupTestStoredJobs.enabled);
    EXPECT_EQ(g_SetupTestStoredJobs.mode, 1);
    EXPECT_EQ(GetGfxGraphicsJobsSettings().mode, 1);
    // The count was still 0 after the first creation, so this single write comes from the
    // override.
    EXPECT_EQ(g_SetupTestJobWrites, 1);
}

TEST_F(GfxDeviceSetupTest, MetalWithoutDirectGetsAClientInFrontOfTheBackEnd)
{
    // API 4 selects renderer 16, which can have a client in front of it, unlike the renderer 11
    // used by the other tests.
    g_SetupTestApi = 4;
    RegisterGfxDeviceCreator(kGfxRendererMetal, &SetupTestCreator);
    SetGfxThreadingOption(kGfxThreadingSingleThreaded);
    GfxDevice* client = CreateGfxDevice(0);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->GetRenderer(), 16);
    EXPECT_EQ(GfxThreadingMode(), kGfxThreadingModeClientNoThread);
    // With the single-threaded option the caller gets a client that runs without a thread of its
    // own, and the back end is a separate object behind it. Both report renderer 16, so the
    // renderer alone does not tell them apart.
    EXPECT_NE(UnderlyingGfxDevice(), CurrentGfxDevice());
    EXPECT_EQ(UnderlyingGfxDevice()->GetRenderer(), 16);
    TearDownGfxDevice();
    SetGfxThreadingOption(kGfxThreadingDirect);
    GfxDevice* device = CreateGfxDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetRenderer(), 16);
    // The direct option removes the client, so both accessors return the same device again.
    EXPECT_EQ(UnderlyingGfxDevice(), CurrentGfxDevice());
    // The fixture does not reset this variable, so the test puts the default back for those that
    // follow.
    g_SetupTestApi = 3;
}

// Renderer 4 is what API 7 maps to, yet it has no factory entry: creating it gives null, and
// registering a creator for it is refused with false.
TEST(GfxDeviceSelectionTest, UnknownRendererHasNoFactory)
{
    EXPECT_EQ(CreateRealGfxDevice(4, 0), nullptr);
    EXPECT_FALSE(RegisterGfxDeviceCreator(4, &SetupTestCreator));
}
