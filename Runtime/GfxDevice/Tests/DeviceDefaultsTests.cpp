/*
 * These tests check the answers and side effects a graphics device gives when a back end adds
 * nothing of its own, using RecordingGfxDevice, which logs calls by slot number. Stub services for
 * plug-in events and textures are put into their slots by a scoped installer, and two file-level
 * counters let the tests see that the device code reached them. The capabilities are process-wide,
 * so the tests that change them reset them before and after.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/RenderTargets.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Event ids are added up here rather than calls counted, so a single event with id 5 leaves 5.
int32_t g_DefaultsTestPluginEvents = 0;
int32_t g_DefaultsTestTextureReloads = 0;
} // namespace

struct DefaultsTestPlugins final : IGfxDevicePluginEventsService
{
    void RunRenderEvents(int32_t event) override { g_DefaultsTestPluginEvents += event; }
    bool HasRenderEvents() override { return true; }
    void InvokeDeviceEvent(void*, int32_t, int32_t) override {}
};

struct DefaultsTestTextures final : IGfxDeviceTextureService
{
    void ReloadTextures(bool, bool) override { ++g_DefaultsTestTextureReloads; }
    void SetBackBufferActive() override {}
    void ReleaseAllRenderTextures() override {}
    void ProcessAsyncUploads(GfxDevice&, int32_t, int32_t, int32_t) override {}
    void WaitForAsyncUpload(GfxDevice&, int32_t, void*, int32_t, int32_t) override {}
};

TEST(DeviceDefaultsTest, PluginEventsAreBracketedByStateResets)
{
    RecordingGfxDevice device;
    SetCurrentGfxDevice(&device);
    device.SetInvertWinding(true);
    device.IssuePluginEvent(5); // no plug-in registry: nothing
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_BeforePluginEvent), 0u);
    DefaultsTestPlugins plugins;
    // From this point the same IssuePluginEvent(5) that did nothing above reaches the stub.
    ScopedOwnerService<IGfxDevicePluginEventsService> installed(GfxDevicePluginEventsServiceSlot(), &plugins);
    device.IssuePluginEvent(5);
    EXPECT_EQ(g_DefaultsTestPluginEvents, 5);
    // SetInvertWinding(true) above gives this check its meaning: issuing the event has to put the
    // flag back to false.
    EXPECT_FALSE(device.GetInvertWinding());
    // The log is emptied so that the front and back entries examined below belong to the callback
    // alone.
    device.ClearCalls();
    // The callback overwrites the 5 left by the event with 1, which proves both that it ran and
    // that it got the data pointer unchanged.
    device.IssuePluginCallback([](void* data) { *static_cast<int32_t*>(data) = 1; }, &g_DefaultsTestPluginEvents);
    EXPECT_EQ(g_DefaultsTestPluginEvents, 1);
    const auto calls = device.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front().slot, 180);
    EXPECT_EQ(calls[1].slot, 3);
    EXPECT_EQ(calls.back().slot, 2);
    // The device lives on this stack frame, so the global pointer has to be cleared before it
    // goes.
    SetCurrentGfxDevice(nullptr);
}

TEST(DeviceDefaultsTest, ReloadGraphicsResourcesByFlag)
{
    RecordingGfxDevice device;
    DefaultsTestTextures textures;
    ScopedOwnerService<IGfxDeviceTextureService> installed(GfxDeviceTextureServiceSlot(), &textures);
    {
        ScopedLogCapture log;
        // 7 sets the three lowest bits and yields one shader error plus one texture reload. The 4
        // used further down yields the reload without any log entry, so the error belongs to the
        // lower two bits.
        ReloadGraphicsResources(device, 7);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], "Cannot reload shaders on this platform");
        EXPECT_EQ(g_DefaultsTestTextureReloads, 1);
    }
    ScopedLogCapture log;
    ReloadGraphicsResources(device, 4);
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(g_DefaultsTestTextureReloads, 2);
}

TEST(DeviceDefaultsTest, UnsupportedCompressedFormatsAreTheCompressedOnesTheDeviceCannotSample)
{
    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.textureFormatSupported[34] = true; // ETC
    // 4 (RGBA32) is not compressed, whatever the device supports; 10 (DXT1)
    // and 59 (the last ASTC code) are, and are not supported; 60 is past them.
    EXPECT_FALSE(IsUnsupportedCompressedFormat(4));
    EXPECT_TRUE(IsUnsupportedCompressedFormat(10));
    EXPECT_TRUE(IsUnsupportedCompressedFormat(59));
    EXPECT_FALSE(IsUnsupportedCompressedFormat(60));
    EXPECT_FALSE(IsUnsupportedCompressedFormat(34));
    ResetGraphicsCaps();
}

TEST(DeviceDefaultsTest, SimpleAnswersOfTheBase)
{
    ResetGraphicsCaps();
    RecordingGfxDevice device;
    EXPECT_GT(device.CreateTextureID(), 10);
    const int32_t unique = device.NextUniqueId();
    EXPECT_EQ(device.NextUniqueId(), unique + 1);
    EXPECT_EQ(device.GetMinItemsPerGraphicsJob(), 128);
    EXPECT_EQ(device.GetGraphicsJobThreadCount(), 1);
    EXPECT_EQ(device.ResolveDefaultHDRRenderTextureFormat(false), 2);
    EXPECT_TRUE(device.CanSkipFrameJobSync());
    // The limit is inclusive and holds for each dimension separately: 256 by 256 fits, while 257
    // fails as a width and as a height even when the other side is 16.
    GetGraphicsCaps().maxRenderTextureSize = 256;
    EXPECT_TRUE(device.SupportsRenderTextureSize(256, 256, 0, 0));
    EXPECT_FALSE(device.SupportsRenderTextureSize(257, 16, 0, 0));
    EXPECT_FALSE(device.SupportsRenderTextureSize(16, 257, 0, 0));
    ResetGraphicsCaps();

    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(0, 4, 4, 1, 1, 2, 0, 0);
    // With a depth surface alone the setup is accepted, the colour count is 0 and the active width
    // is 0, although the depth surface is 4 wide.
    RenderTargetSetup onlyDepth;
    onlyDepth.depth = depth;
    ASSERT_TRUE(SetRenderTargets(device, onlyDepth));
    RenderSurfaceBase* colors[8] = {};
    RenderSurfaceBase* activeDepth = nullptr;
    EXPECT_EQ(device.GetActiveRenderTargets(colors, &activeDepth), 0);
    EXPECT_EQ(activeDepth, depth);
    EXPECT_EQ(device.GetActiveTargetWidth(), 0);
    device.DestroyRenderSurface(depth);

    // Any non-null start value would do; it lets the check show that copying from null clears the
    // caller's pointer.
    void* record = &device;
    device.CopyClientRecord(record, nullptr);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(device.CreateSparseTexture(1, 64, 64, 0, 1).x, 1);
}
