// The Metal device behind the device client and its render thread.
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"

namespace
{
// Two frames, each cleared to a colour of its own, then the second frame's
// pixel read back; answers the kit's recording and the pixel.
std::vector<std::string> RunScene(bool threaded, std::array<uint8_t, 4>& pixel, uint64_t* poolPushes = nullptr,
                                  uint64_t* workerCommands = nullptr)
{
    MetalTestShell shell;
    RegisterMetalGfxDevice();
    const int64_t pushesBefore = metal::AutoreleasePool::PushCount();
    GfxDevice* device = threaded ? CreateClientDevice(kGfxRendererMetal, kGfxCreateThreaded)
                                 : CreateGfxDeviceMetal(kGfxRendererMetal, 0);
    EXPECT_NE(device, nullptr);
    if (device == nullptr)
        return {};
    for (const ColorRGBAf& color : {ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}})
    {
        device->BeginFrame();
        device->Clear(1, color, 1.0f, 0);
        device->EndFrame();
        device->PresentFrame();
    }
    device->BeginFrame();
    device->Clear(3, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    device->ReadPixels(2, 1, 1, 1, pixel.data());
    device->EndFrame();
    if (threaded && poolPushes != nullptr)
    {
        auto* worker = static_cast<GfxDeviceClient*>(device)->GetWorker();
        device->FinishCommands();
        *workerCommands = worker->GetPoolPushCount();
        *poolPushes = static_cast<uint64_t>(metal::AutoreleasePool::PushCount() - pushesBefore);
    }
    delete device;
    SetUnderlyingGfxDevice(nullptr);
    shell.Device()->WaitForIdle();
    return shell.Device()->EncodedCommands();
}

TEST(GfxDeviceMetalThreadedTest, TheSceneRecordsTheSameDirectAndBehindTheRenderThread)
{
    std::array<uint8_t, 4> direct{}, threaded{};
    const std::vector<std::string> directLines = RunScene(false, direct);
    uint64_t pushes = 0, commands = 0;
    const std::vector<std::string> threadedLines = RunScene(true, threaded, &pushes, &commands);
    ASSERT_FALSE(directLines.empty());
    EXPECT_EQ(threadedLines, directLines);
    EXPECT_EQ(direct, (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(threaded, direct);
    EXPECT_GT(commands, 0u);
    EXPECT_EQ(pushes, commands) << "one object-runtime pool per render-thread command";
}
} // namespace
