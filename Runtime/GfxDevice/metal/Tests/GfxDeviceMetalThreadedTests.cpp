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
struct PoolProbe
{
    metal::Buffer* buffer = nullptr;
    int32_t depth = -1;
};

// Runs as a render-thread command: notes the pool depth and hands the pool a reference.
void ProbePool(void* userData)
{
    auto* probe = static_cast<PoolProbe*>(userData);
    probe->depth = metal::AutoreleasePool::Depth();
    probe->buffer->Retain();
    probe->buffer->Autorelease();
}

std::vector<std::string> RunScene(bool threaded, std::array<uint8_t, 4>& pixel, PoolProbe* probe = nullptr)
{
    MetalTestShell shell;
    RegisterMetalGfxDevice();
    GfxDevice* device = threaded ? CreateClientDevice(kGfxRendererMetal, kGfxCreateThreaded)
                                 : CreateGfxDeviceMetal(kGfxRendererMetal, 0);
    EXPECT_NE(device, nullptr);
    if (device == nullptr)
        return {};
    DrawTwoFramesAndReadBack(*device, 1, pixel);
    if (probe != nullptr)
    {
        device->IssuePluginCallback(&ProbePool, probe);
        device->FinishCommands(); // waits until the render thread is past the probe's command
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
    metal::Ref<metal::Device> owner = metal::Ref<metal::Device>::Adopt(metal::Device::Create({}));
    PoolProbe probe;
    probe.buffer = owner->NewBuffer(4, 0);
    const std::vector<std::string> threadedLines = RunScene(true, threaded, &probe);
    ASSERT_FALSE(directLines.empty());
    EXPECT_EQ(threadedLines, directLines);
    EXPECT_EQ(direct, (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(threaded, direct);
    EXPECT_EQ(probe.depth, 1) << "a render-thread command runs inside one object-runtime pool";
    EXPECT_EQ(probe.buffer->RetainCount(), 1) << "the pool let its reference go when the command ended";
    probe.buffer->Release();
}
} // namespace
