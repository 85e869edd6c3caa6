#pragma once
// Runs the real shell on the kit's test host (headless, fake clock) with a
// recording player and graphics device in the engine's tables.
#include "Runtime/platform/Tests/ShellServiceRecorders.h"
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/test/Host.h"
#include "Platform/metal/Metal.h"
#include "Runtime/platform/ShellHooks.h"

struct RecordedSurface
{
    bool isColor = false;
    bool placeholder = false;
    uint32_t texture = 0, renderbuffer = 0, format = 0;
    SurfaceDescriptor descriptor;
    // Metal: the wrapped texture and the one in the second slot (resolve or stencil).
    const void* metalTexture = nullptr;
    const void* metalSecond = nullptr;
};

struct ShellRecorder
{
    std::vector<std::string> calls; // engine calls in order
    int frames = 0;                 // player-loop passes
    int framesWithDisplayLink = 0;
    int32_t pauseState = 0;
    int32_t targetFrameRate = -1;
    bool deviceFails = false;
    std::vector<int32_t> apiList = {8};
    std::map<std::string, int32_t> settings;
    int32_t antiAliasing = 0;
    int32_t requestedWidth = 0;
    int surfacesMade = 0, surfacesLive = 0, blits = 0;
    std::vector<uint32_t> registeredFramebuffers;
    int exitStatus = -1;
    std::vector<std::string> assertions;
};
ShellRecorder& Recorder();
// The owner-service recorders the fixture installs (scripting, settings).
ShellServiceRecorders& ShellTestServices();

class InputManager;
// The engine's input manager in table slot 1 while it lives: the shell asks it
// whether script code asked to quit, and hands it keys and sticks.
class ScopedShellInputManager
{
public:
    ScopedShellInputManager();
    ~ScopedShellInputManager();
    ScopedShellInputManager(const ScopedShellInputManager&) = delete;
    ScopedShellInputManager& operator=(const ScopedShellInputManager&) = delete;
    InputManager& operator*() const { return *m_Input; }
    InputManager* operator->() const { return m_Input; }

private:
    InputManager* m_Input = nullptr;
};

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the host (and the controller) with the given device profile.
    void MakeHost(const kit::DeviceProfile& device = kit::DeviceProfile(),
                  std::unique_ptr<VeltoAppController> controller = nullptr);
    // Launch and activation; then the scheduled start.
    void Launch();
    // Makes the host and launches with a kit Metal device installed as the
    // system's (until TearDown), so the shell chooses Metal.
    void LaunchOnMetalDevice();
    VeltoAppController& Controller() { return *VeltoAppController::Current(); }

    std::unique_ptr<kit::test::Host> m_Host;
    metal::Ref<metal::Device> m_MetalDevice;
    std::unique_ptr<ScopedShellInputManager> m_Input;
};
