/*
 * Puts a recording engine behind the real shell: a player table, a graphics device and a surface
 * service that draw nothing and note requests in one shared ShellRecorder. SetUp clears the
 * shell's state and installs these before a test makes a host. MakeHost then ties the engine's
 * clock to the host's fake clock and runs InitShell, and Launch starts the app. Tests steer the
 * answers by setting Recorder fields, before launching where the launch reads them. TearDown takes
 * the pieces down again and resets the tables last.
 */
#include "Classes/Tests/ShellTestFixture.h"

#include "Classes/Velto/DeviceSettings.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Platform/kit/Bundle.h"
#include "Platform/kit/GLContext.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/TouchTable.h"

// One object for the whole process. SetUp assigns a new value to it, so references stay valid but
// their contents start over with each test.
ShellRecorder& Recorder()
{
    static ShellRecorder recorder;
    return recorder;
}

ShellServiceRecorders& ShellTestServices()
{
    static ShellServiceRecorders services;
    return services;
}

namespace
{
// An existing surface is rewritten in place, so the pointer the shell holds stays good; only a
// null one leads to an allocation.
RenderSurfaceBase* MakeSurface(RenderSurfaceBase* existing, bool isColor, bool placeholder, uint32_t texture,
                               uint32_t renderbuffer, uint32_t format, const SurfaceDescriptor& descriptor)
{
    auto* surface = reinterpret_cast<RecordedSurface*>(existing);
    if (surface == nullptr)
    {
        // Updates in place are not counted, so surfacesMade tells new objects from changed ones.
        surface = new RecordedSurface();
        ++Recorder().surfacesMade;
        ++Recorder().surfacesLive;
    }
    *surface = RecordedSurface{isColor, placeholder, texture, renderbuffer, format, descriptor};
    return reinterpret_cast<RenderSurfaceBase*>(surface);
}

// The recording engine's device: made at once (or refused), nothing drawn.
class RecordingDevice final : public IShellGraphicsDeviceService
{
public:
    bool CreateDevice(bool) override
    {
        // A refusal returns without the notification. On success the shell hears that graphics are
        // ready before this call has returned.
        if (Recorder().deviceFails)
            return false;
        NotifyGfxInited();
        return true;
    }
    void TearDownDevice() override {}
    void FinishRendering() override {}
    void RestartFrameTiming() override {}
    void FrameCounters(uint64_t*, int32_t, int32_t*, int32_t) override {}
    bool CreateGlesBlitResources(GLESBlitResources&, int32_t, bool) override { return false; }
    void DeleteGlesBlitObjects(uint32_t, const uint32_t*, int32_t) override {}
};

// Records the surfaces the shell asks for; the shell binds by itself.
class RecordingSurfaces final : public IShellRenderSurfaceService
{
public:
    RenderSurfaceBase* CreateGLESRenderSurface(RenderSurfaceBase* existing, bool isColor, uint32_t texture,
                                               uint32_t renderbuffer, uint32_t format,
                                               const SurfaceDescriptor& d) override
    {
        return MakeSurface(existing, isColor, false, texture, renderbuffer, format, d);
    }
    RenderSurfaceBase* CreatePlaceholderSurface(RenderSurfaceBase* existing, bool isColor,
                                                const SurfaceDescriptor& d) override
    {
        // No GL names and format 0: a test recognises such a surface by its placeholder flag.
        return MakeSurface(existing, isColor, true, 0, 0, 0, d);
    }
    RenderSurfaceBase* CreateMetalRenderSurface(RenderSurfaceBase* existing, bool isColor, metal::Texture* texture,
                                                metal::Texture* second, const SurfaceDescriptor& d) override
    {
        // MakeSurface overwrites the whole record, which sets both Metal pointers back to null, so
        // they can only be filled in after it.
        RenderSurfaceBase* surface = MakeSurface(existing, isColor, false, 0, 0, 0, d);
        reinterpret_cast<RecordedSurface*>(surface)->metalTexture = texture;
        reinterpret_cast<RecordedSurface*>(surface)->metalSecond = second;
        return surface;
    }
    void DestroyRenderSurface(RenderSurfaceBase* surface) override
    {
        // Cast back first, because the object was allocated as a RecordedSurface and must be
        // deleted as one.
        delete reinterpret_cast<RecordedSurface*>(surface);
        --Recorder().surfacesLive;
    }
    void RegisterSystemFramebufferGLES(RenderSurfaceBase*, RenderSurfaceBase*, uint32_t framebuffer) override
    {
        Recorder().registeredFramebuffers.push_back(framebuffer);
    }
    void ApplyRecreatedSurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void SetBackBufferFromSurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void BlitToSystemBuffers(RenderSurfaceBase*, RenderSurfaceBase*, RenderSurfaceBase*) override
    {
        ++Recorder().blits;
    }
    void ReleaseDisplaySurfaces(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    bool BindFramebufferGLES(int, uint32_t) override { return false; }
};

// The service slots are given these addresses, so the objects live as long as the process. What
// they record is kept in Recorder, which leaves nothing in them to reset.
RecordingDevice g_RecordingDevice;
RecordingSurfaces g_RecordingSurfaces;

void InstallRecorder()
{
    // The lambdas read Recorder() when they are called, so a field changed after SetUp still takes
    // effect.
    PlayerEntryTable player;
    player.initRuntime = [](int, const char* const*) { return true; };
    player.initScriptRuntime = [](const char*) { return true; };
    player.initEngineNoGraphics = [](const char*, const char*) { return true; };
    player.initEngineGraphics = [] { return true; };
    player.playerLoop = []
    {
        ShellRecorder& r = Recorder();
        ++r.frames;
        // Counts the passes made while the controller has a display link, apart from the total.
        if (VeltoAppController::Current() != nullptr && VeltoAppController::Current()->VeltoDisplayLink() != nullptr)
            ++r.framesWithDisplayLink;
        r.calls.push_back("frame");
        NotifyPresent(nullptr); // the recording engine presents every pass
    };
    player.loadFirstScene = [] { Recorder().calls.push_back("load level0"); };
    player.getPauseState = [] { return Recorder().pauseState; };
    player.setPauseState = [](int32_t state)
    {
        // Stored as well as logged: getPauseState returns it, and the video tests read 2 while a
        // movie is up and 0 after it.
        Recorder().pauseState = state;
        Recorder().calls.push_back("pause " + std::to_string(state));
    };
    player.getTargetFrameRate = [] { return Recorder().targetFrameRate; };
    player.stopPlayer = [] { Recorder().calls.push_back("stop player"); };
    SetPlayerEntryTable(player);

    ShellGraphicsDeviceServiceSlot().Register(&g_RecordingDevice);
    ShellRenderSurfaceServiceSlot().Register(&g_RecordingSurfaces);
    ShellServiceRecorders& services = ShellTestServices();
    services.Clear();
    services.sendMessage = [](const char* message, bool value)
    { Recorder().calls.push_back(std::string(message) + (value ? "(true)" : "(false)")); };
    services.buildSettingsLoaded = [] { return true; };
    // Writes at most max entries and returns how many it wrote: {16, 8} with max 1 gives 16 and a
    // count of 1.
    services.graphicsApis = [](int32_t* out, int32_t max)
    {
        int32_t n = 0;
        for (int32_t v : Recorder().apiList)
            if (n < max)
                out[n++] = v;
        return n;
    };
    // An unknown name sets found to false and returns 0, so an unset setting differs from one set
    // to 0.
    services.setting = [](const char* name, bool* found)
    {
        auto it = Recorder().settings.find(name);
        *found = it != Recorder().settings.end();
        return *found ? it->second : 0;
    };
    services.antiAliasing = [] { return Recorder().antiAliasing; };
    services.lowMemory = [] { Recorder().calls.push_back("CallLowMemory"); };
    services.Install();
}
} // namespace

namespace
{
ConsolePrintCallback g_SavedConsole = nullptr;
// The clock callback captures nothing, so it finds the current host's clock through this pointer.
const kit::FakeClock* g_HostClock = nullptr;
} // namespace

const TestClassRegistration s_RegisterShellInputManager(&InputManager::RegisterClass);

ScopedShellInputManager::ScopedShellInputManager()
{
    // The object model has to be up before Produce can make an object of a registered class.
    EnsureObjectModelForTests();
    m_Input = static_cast<InputManager*>(
        Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInTable(kInputManagerSlot, m_Input);
}

ScopedShellInputManager::~ScopedShellInputManager()
{
    // The slot is emptied first, so no lookup can return the manager while it is being destroyed.
    SetManagerInTable(kInputManagerSlot, nullptr);
    DestroyObject(m_Input);
}

void ShellTest::SetUp()
{
    // Saved before anything in the test can replace it, and put back by TearDown.
    g_SavedConsole = GetConsolePrintCallback();
    Recorder() = ShellRecorder();
    // The resets come before InstallRecorder, since they would otherwise wipe the tables it fills.
    ResetShellTables();
    ResetShellInterfaceState();
    ResetShellModuleState();
    InstallRecorder();
    m_Input = std::make_unique<ScopedShellInputManager>();
    TouchTable::Initialize();
    SetShellExitHandler([](int status) { Recorder().exitStatus = status; });
    SetShellAssertHandler([](const std::string& text) { Recorder().assertions.push_back(text); });
    kit::Bundle::Main().SetPath("/nonexistent-velto-bundle");
    kit::Bundle::Main().Clear();
}

void ShellTest::TearDown()
{
    if (m_MetalDevice)
    {
        // The system default is cleared before the fixture drops its own reference to the device.
        metal::InstallSystemDefaultDevice(nullptr);
        m_MetalDevice.Reset();
    }
    // The callback reads g_HostClock, so it is unhooked before that pointer is cleared and before
    // the host that owns the clock goes.
    SetElapsedRealtimeClock(nullptr);
    g_HostClock = nullptr;
    // The host goes while the recorder's services and the input manager are still installed, so
    // calls the shell makes on its way out still find them.
    m_Host.reset();
    ResetShellModuleState();
    kit::GLContext::SetCurrent(nullptr);
    SetShellExitHandler(nullptr);
    SetShellAssertHandler(nullptr);
    SetConsolePrintCallback(g_SavedConsole);
    ShellTestServices().Clear();
    TouchTable::Shutdown();
    // Its destructor writes to its manager slot, so it runs before the tables are reset.
    m_Input.reset();
    ResetShellTables();
    ResetShellInterfaceState();
}

void ShellTest::MakeHost(const kit::DeviceProfile& device, std::unique_ptr<VeltoAppController> controller)
{
    // A test may pass its own controller; ownership moves to the host either way.
    if (!controller)
        controller = std::make_unique<VeltoAppController>();
    m_Host = std::make_unique<kit::test::Host>(std::move(controller), device);
    // The engine's real-time clock follows the host's fake clock.
    g_HostClock = &m_Host->Clock();
    SetElapsedRealtimeClock([] { return g_HostClock->Now(); });
    // Runs after the clock is switched, so the startup time is taken from the fake clock, like
    // later readings.
    RecordStartupTime();
    InitShell();
}

void ShellTest::LaunchOnMetalDevice()
{
    m_MetalDevice = metal::Ref<metal::Device>::Adopt(metal::Device::Create({}));
    // Installed before the host is made and launched, so the shell finds a Metal device when it
    // picks a renderer.
    metal::InstallSystemDefaultDevice(m_MetalDevice.Get());
    Recorder().apiList = {16, 8};
    MakeHost(kit::DeviceProfile());
    Launch();
}

void ShellTest::Launch()
{
    // A host made earlier is kept, so a test that needs another device profile calls MakeHost
    // first.
    if (!m_Host)
        MakeHost();
    m_Host->Launch();
}
