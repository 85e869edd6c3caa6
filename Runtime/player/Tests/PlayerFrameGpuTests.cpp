// The player's frames on the GLES device (Mesa's surfaceless EGL): geometry
// written through the dynamic buffers every frame reuses the same buffers
// once the loop has presented and moved the frame on; and the device
// information the analytics client reports names the device's renderer.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/analytics/ConnectEvents.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/player/PlayerFramePhases.h"
#include "Runtime/player/PlayerStartup.h"

namespace
{
constexpr int kChunksPerFrame = 8;
constexpr int kFrames = 200;

// Eight small triangles a frame through the device's dynamic buffers, drawn
// where a display's overlays draw (slot 115).
void DrawDynamicChunks()
{
    GfxDevice* device = CurrentGfxDevice();
    ASSERT_NE(device, nullptr);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
    VertexChannelLayout layout = {};
    layout.channels[0].format = 0;
    layout.channels[0].dimension = 3;
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    for (int i = 0; i < kChunksPerFrame; ++i)
    {
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(sizeof(float) * 3, 3, 3, kPrimitiveTriangles, handle));
        const float vertices[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
        const uint16_t indices[] = {0, 1, 2};
        std::memcpy(handle.vertexPointer, vertices, sizeof(vertices));
        std::memcpy(handle.indexPointer, indices, sizeof(indices));
        vbo.ReleaseChunk(handle, 3, 3);
        vbo.DrawChunk(handle, 1, 1, declaration, nullptr, 0);
    }
}

size_t CountVertexBuffers(GfxDevice& device)
{
    size_t count = 0;
    GfxBufferList& list = device.GetBufferList();
    for (GfxBufferListNode* node = list.First(); node != list.Head(); node = node->next)
        if (static_cast<GfxBuffer*>(node)->GetDesc().kind == kGfxBufferVertex)
            ++count;
    return count;
}

TEST(PlayerFrameGpuTest, DynamicChunksReuseTheirBuffersAcrossPresentedFrames)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    GlesTestContext context;
    ASSERT_TRUE(context.Create(64, 64));
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        SetPlayerLoopSlot(slot, nullptr);
    SetBatchMode(false);
    SetFrameRenderedNotPresented(0);
    SetFramePresentRequested(0);
    RegisterCorePlayerLoopPhases();
    SetPlayerLoopSlot(115, &DrawDynamicChunks);
    const uint32_t poolFrameBefore = DataBufferPool::Get().CurrentFrame();
    for (int frame = 0; frame < kFrames; ++frame)
    {
        SetIsRenderingEnabledThisFrame(1);
        PlayerLoop();
    }
    // Present mode 0: the last frame rendered is presented at the start of the next step.
    PlayerPresentFrame();
    EXPECT_LE(CountVertexBuffers(*context.Device()), static_cast<size_t>(kChunksPerFrame + 1));
    EXPECT_EQ(DataBufferPool::Get().CurrentFrame() - poolFrameBefore, static_cast<uint32_t>(kFrames));
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        SetPlayerLoopSlot(slot, nullptr);
}

TEST(PlayerFrameGpuTest, DeviceInformationNamesTheRendererOnceTheDeviceExists)
{
    EXPECT_EQ(PlayerConnectDeviceFacts().gfxApi, 0u) << "no device yet";
    GlesTestContext context;
    ASSERT_TRUE(context.Create(16, 16));
    const GfxDevice* device = CurrentGfxDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_NE(device->GetRenderer(), 0);
    EXPECT_EQ(PlayerConnectDeviceFacts().gfxApi, static_cast<uint32_t>(device->GetRenderer()));
}
} // namespace
