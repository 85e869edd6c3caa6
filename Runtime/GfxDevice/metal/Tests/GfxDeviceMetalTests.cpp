/*
 * Checks the Metal device around a frame and a render pass: how frames are admitted and their
 * indices published, how capabilities are detected, and how clears, attachments, read-backs,
 * grabs, external surfaces and the plug-in interface behave. The test shell is built before the
 * device, because creation takes its Metal device from the shell. A test then pauses or completes
 * the shell's GPU, or reads the commands it recorded. Most pass tests make the back buffer the
 * active target first and let a clear or EnsureRenderPass open the pass. Graphics capabilities are
 * process-wide, and some tests set them before the step they examine.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "Platform/kit/Device.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxReadbackImage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/MetalGlobals.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
using metal::Ref;

using DevicePtr = std::unique_ptr<GfxDevice>;

// Answers an owning raw pointer, which the callers here put into a DevicePtr at once. When
// creation gives null, the cast leaves it null.
GfxDeviceMetal* MakeDevice()
{
    return static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal(kGfxRendererMetal, 0));
}

// The back buffer as the active target, as the texture module sets it after creation.
void MakeBackBufferActive(GfxDeviceMetal& device, MetalTestShell& shell)
{
    // Comes first because beginning the frame acquires the drawable, and BackBufferColor refers to
    // that drawable's texture from then on.
    device.BeginFrame();
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = &device.BackBufferColor();
    setup.depth = &device.BackBufferDepth();
    (void)shell;
    device.ApplyRenderTargets(setup);
}

TEST(GfxDeviceMetalFramesTest, AtMostFourFramesInFlightAndTheFifthWaitsForTheGpu)
{
    MetalTestShell shell;
    DevicePtr owner(MakeDevice());
    auto& device = static_cast<GfxDeviceMetal&>(*owner);
    EXPECT_EQ(MetalCurrentFrameIndex(), 1);
    EXPECT_EQ(MetalCompletedFrameIndex(), 0);
    // With the GPU paused no command buffer completes, so the presents below use up admissions and
    // none comes back.
    shell.Device()->PauseGpu();
    for (int frame = 0; frame < 4; ++frame)
    {
        device.BeginFrame();
        device.EndFrame();
        device.PresentFrame();
    }
    // The index starts at 1 and a present adds one: 1 + 4 = 5. The four admissions are all taken,
    // which leaves a count of 0.
    EXPECT_EQ(MetalCurrentFrameIndex(), 5);
    EXPECT_EQ(device.FramesAdmitted(), 0);

    // Atomic because the thread below sets it while this one may be reading it.
    std::atomic<bool> presented{false};
    // The fifth present blocks, so it gets a thread of its own; this thread has to stay free to
    // complete the oldest buffer.
    std::thread fifth(
        [&]
        {
            device.BeginFrame();
            device.PresentFrame();
            presented = true;
        });
    // The semaphore's count goes below zero once the present sleeps on it.
    while (device.FramesAdmitted() >= 0)
        std::this_thread::yield();
    // The count has gone below zero by now, so the present is at its wait and cannot have set the
    // flag.
    EXPECT_FALSE(presented.load());
    EXPECT_EQ(MetalCompletedFrameIndex(), 0);
    // Finishing frame 1 gives its admission back, which wakes the fifth present. Joining before
    // this call would wait for ever, since the GPU is still paused.
    ASSERT_TRUE(shell.Device()->CompleteOldest());
    fifth.join();
    EXPECT_TRUE(presented.load());
    EXPECT_EQ(MetalCompletedFrameIndex(), 1) << "the completion handler published frame 1";
    EXPECT_EQ(MetalCurrentFrameIndex(), 6);
    // Lets the GPU go on with the frames still queued before the device and the shell are
    // destroyed.
    shell.Device()->ResumeGpu();
}

TEST(GfxDeviceMetalFramesTest, PresentWithoutCommandBufferReleasesAtOnceAndAdvances)
{
    MetalTestShell shell;
    DevicePtr owner(MakeDevice());
    auto& device = static_cast<GfxDeviceMetal&>(*owner);
    shell.Device()->PauseGpu();
    // BeginFrame has not run, so the frame has no command buffer whose completion could give its
    // admission back.
    ASSERT_EQ(device.GetCurrentCommandBuffer(), nullptr);
    device.PresentFrame();
    // The count is back at 4 while the GPU is still paused, so the release came from the present
    // itself and not from a completion.
    EXPECT_EQ(device.FramesAdmitted(), 4);
    EXPECT_EQ(MetalCurrentFrameIndex(), 2);
    EXPECT_NE(device.GetCurrentCommandBuffer(), nullptr) << "the next frame's buffer starts at present";
    EXPECT_EQ(shell.Calls().back(), "EndFrameRendering(no buffer)");
    shell.Device()->ResumeGpu();
}

TEST(GfxDeviceMetalFramesTest, DrawableIsAcquiredOncePerFrameAndPresentedOnTheFrameBuffer)
{
    MetalTestShell shell;
    DevicePtr owner(MakeDevice());
    auto& device = static_cast<GfxDeviceMetal&>(*owner);
    device.BeginFrame();
    // Beginning the same frame twice is accepted: the drawable count stays at 1, and it takes a
    // present before another BeginFrame acquires the next drawable.
    device.BeginFrame();
    EXPECT_EQ(shell.Layer().DrawableCount(), 1u);
    EXPECT_EQ(device.BackBufferColor().texture, shell.Color().texture);
    device.PresentFrame();
    device.BeginFrame();
    EXPECT_EQ(shell.Layer().DrawableCount(), 2u);
    shell.Device()->WaitForIdle();
    EXPECT_EQ(RecordedLines(*shell.Device(), "presentDrawable drawable0").size(), 1u);
    // Three BeginFrame calls give two StartFrameRendering entries, because the repeated call in
    // the first frame does not reach the shell. The list also fixes the order within a present:
    // its callback, then the end of the frame.
    EXPECT_EQ(shell.Calls(), (std::vector<std::string>{"InitMainDisplayRendering", "StartFrameRendering",
                                                       "PresentCallback", "EndFrameRendering", "StartFrameRendering"}));
}

TEST(GfxDeviceMetalCreateTest, NoShellDeviceGivesNullAndLeavesCapsAlone)
{
    MetalTestShell shell;
    shell.SetNoDevice(true);
    // Detection would overwrite this number (the capability test below expects 4096), so finding
    // 123 again shows that creation gave up before touching the capabilities.
    GetGraphicsCaps().maxTextureSize = 123;
    ScopedLogCapture log;
    EXPECT_EQ(CreateGfxDeviceMetal(kGfxRendererMetal, 0), nullptr);
    EXPECT_EQ(GetGraphicsCaps().maxTextureSize, 123);
    EXPECT_FALSE(GetGraphicsCaps().reversedDepth);
}

// One simulated device, given by its system version and GPU feature sets, with the flags that
// detection must derive from the two.
struct CapsCase
{
    const char* name;
    const char* systemVersion;
    // A bit mask in which bit n stands for feature set n.
    uint64_t featureSets;
    bool swapsStencilFaces, viewSlices, storeAndResolve, resetsMsaaFlags, depthResolve;
};
constexpr uint64_t kFamily2 = 1ull << metal::kFeatureSet_iOS_GPUFamily2_v1;
constexpr uint64_t kFamily3 = 1ull << metal::kFeatureSet_iOS_GPUFamily3_v1;
constexpr uint64_t kFamily3v2 = 1ull << metal::kFeatureSet_iOS_GPUFamily3_v2;
// The rows climb in ability. Version 8.0 with family 2 alone swaps stencil faces and resets the
// MSAA flags. Family 3 on 8.1 drops both and gains depth resolve. Version 9.0 with family 3 v2
// adds texture-view slices and store-and-resolve.
const CapsCase kCapsCases[] = {
    {"Version80Family2", "8.0", kFamily2, true, false, false, true, false},
    {"Version81Family3", "8.1", kFamily2 | kFamily3, false, false, false, false, true},
    {"Version90Family3v2", "9.0", kFamily2 | kFamily3 | kFamily3v2, false, true, true, false, true},
};
class MetalCapsTest : public testing::TestWithParam<CapsCase>
{
};
TEST_P(MetalCapsTest, DetectsTheFeatureFlags)
{
    const CapsCase& c = GetParam();
    // The device profile is shared by the whole process, so a copy is kept here and put back at
    // the end of the test.
    kit::DeviceProfile saved = kit::CurrentDevice();
    kit::DeviceProfile profile = saved;
    profile.systemVersion = c.systemVersion;
    // The system version and the GPU profile both have to be in place before MakeDevice, as the
    // capabilities are detected during creation.
    kit::SetCurrentDevice(profile);
    metal::Device::Profile gpu;
    gpu.featureSets = c.featureSets;
    // Bit n means that n samples are supported: bits 1 and 4 give the mask 2 + 16 = 18.
    gpu.sampleCounts = (1u << 1) | (1u << 4);
    MetalTestShell shell(8, 4, gpu);
    ScopedLogCapture log;
    DevicePtr owner(MakeDevice());
    ASSERT_NE(owner, nullptr);
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxRenderTargets, 4);
    EXPECT_TRUE(caps.reversedDepth);
    EXPECT_EQ(caps.gpuName, "Kit GPU");
    EXPECT_EQ(caps.metalSwapsStencilFaces, c.swapsStencilFaces);
    EXPECT_EQ(caps.metalHasTextureViewSlices, c.viewSlices);
    EXPECT_EQ(caps.metalHasStoreAndResolve, c.storeAndResolve);
    EXPECT_EQ(caps.metalResetsMsaaFlagsOnUnbind, c.resetsMsaaFlags);
    EXPECT_EQ(caps.metalHasDepthResolve, c.depthResolve);
    EXPECT_TRUE(caps.metalHasTextureUsage);
    // Sample count 4 is stored as bit 4, so the value is 16. Single sampling is not listed
    // although the GPU profile has it.
    EXPECT_EQ(caps.colorSampleCounts[0], 1 << 4) << "only 4 of 2, 4 and 8";
    EXPECT_EQ(caps.textureFormatSupported[48], (c.featureSets & kFamily2) != 0);
    EXPECT_NE(log.ConsoleText().find("Initializing Metal device caps: Kit GPU\n"), std::string::npos);
    kit::SetCurrentDevice(saved);
}
// Names an instance after its row, so that a failure reads Version90Family3v2 and not a bare
// index.
INSTANTIATE_TEST_SUITE_P(Metal, MetalCapsTest, testing::ValuesIn(kCapsCases),
                         [](const testing::TestParamInfo<CapsCase>& param) { return std::string(param.param.name); });

class GfxDeviceMetalPassTest : public testing::Test
{
protected:
    // The shell, the owner and the reference must stay in this order, since each of the later two
    // is initialised from what comes before it.
    MetalTestShell m_Shell;
    DevicePtr m_Owner{MakeDevice()};
    GfxDeviceMetal& m_Device = static_cast<GfxDeviceMetal&>(*m_Owner);

    // RGBA bytes of a pixel of the current drawable, in engine coordinates (y up).
    std::array<uint8_t, 4> ReadPixel(int32_t x, int32_t y)
    {
        std::array<uint8_t, 4> rgba{};
        m_Device.ReadPixels(x, y, 1, 1, rgba.data());
        return rgba;
    }
};

TEST_F(GfxDeviceMetalPassTest, ColourClearWithoutPassClearsByLoadActionAndLoadsDepth)
{
    MakeBackBufferActive(m_Device, m_Shell);
    // Mask 1 asks for colour alone. As no pass is open, the clear opens one whose colour load
    // action is 2 (clear), while depth gets 1 (load) and so keeps its contents.
    m_Device.Clear(1, ColorRGBAf{1.0f, 0.5f, 0.0f, 1.0f}, 1.0f, 0);
    EXPECT_TRUE(m_Device.IsRenderPassActive());
    const std::vector<std::string> passes = RecordedLines(*m_Shell.Device(), "beginPass");
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_NE(passes[0].find("color0(drawable0 level=0 slice=0 plane=0 load=2 store=1"), std::string::npos)
        << passes[0];
    EXPECT_NE(passes[0].find("depth(depth level=0 slice=0 plane=0 load=1 store=1"), std::string::npos) << passes[0];
    // 0.5 x 255 is 127.5, which reads back as 128. The drawable stores BGRA and the read answers
    // RGBA, so red comes first here.
    EXPECT_EQ(ReadPixel(3, 2), (std::array<uint8_t, 4>{255, 128, 0, 255}));
}

TEST_F(GfxDeviceMetalPassTest, ReadPixelsReturnsRgbaBottomRowFirst)
{
    MakeBackBufferActive(m_Device, m_Shell);
    // BGRA rows of the 8 x 4 drawable, top row first: row r holds blue r.
    metal::Texture& drawable = *m_Shell.Color().texture;
    for (uint32_t row = 0; row < 4; ++row)
    {
        uint8_t line[8 * 4];
        for (int x = 0; x < 8; ++x)
        {
            line[x * 4 + 0] = static_cast<uint8_t>(row); // blue
            line[x * 4 + 1] = static_cast<uint8_t>(x);   // green
            line[x * 4 + 2] = 200;                       // red
            line[x * 4 + 3] = 255;
        }
        drawable.ReplaceRegion({{0, row, 0}, {8, 1, 1}}, 0, 0, line, sizeof(line));
    }
    // Room for the 4 x 2 pixels, 32 bytes, and four guard bytes behind them.
    uint8_t pixels[4 * 2 * 4 + 4];
    std::memset(pixels, 0xEE, sizeof(pixels));
    EXPECT_TRUE(m_Device.ReadPixels(1, 0, 4, 2, pixels));
    // Engine row 0 is the texture's bottom row (3), row 1 the one above it (2).
    EXPECT_EQ(pixels[0], 200);
    EXPECT_EQ(pixels[1], 1);
    EXPECT_EQ(pixels[2], 3);
    EXPECT_EQ(pixels[3], 255);
    // Rows are packed at 4 x 4 = 16 bytes, so index 16 starts the second row. Its last pixel is
    // column 1 + 3 = 4, the green value that the next check expects.
    EXPECT_EQ(pixels[16 + 2], 2);
    EXPECT_EQ(pixels[16 + 3 * 4 + 1], 4);
    EXPECT_EQ(pixels[32], 0xEE) << "32 bytes and no more";
}

TEST_F(GfxDeviceMetalPassTest, ClearInsideAPassDrawsTheFarPlaneQuad)
{
    MakeBackBufferActive(m_Device, m_Shell);
    // Opens the pass beforehand, so its load actions are already spent and the clear can only be
    // done by drawing.
    m_Device.EnsureRenderPass();
    m_Shell.Device()->ClearEncodedCommands();
    // Mask 3 adds depth to colour. The 0.5 given as the depth value is deliberately not the one
    // that ends up in the vertices.
    m_Device.Clear(3, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 0.5f, 0);
    EXPECT_TRUE(RecordedLines(*m_Shell.Device(), "beginPass").empty()) << "no new pass";
    ASSERT_EQ(RecordedLines(*m_Shell.Device(), "drawPrimitives type=3 start=0 count=6").size(), 1u);
    const MetalScratchChunk* chunk = m_Device.Scratch().Current();
    ASSERT_NE(chunk, nullptr);
    // The vertices (float4 position, float4 colour) and the two matrices, where the draw bound them.
    auto boundOffset = [&](const char* index)
    {
        // Expects exactly one bind for the argument index and reads the number behind "offset=",
        // which is 7 characters long. If the text is missing the answer is 0, so the reads that
        // follow stay at the start of the chunk.
        const std::vector<std::string> lines = RecordedLines(*m_Shell.Device(), index);
        EXPECT_EQ(lines.size(), 1u) << index;
        const size_t at = lines.empty() ? std::string::npos : lines[0].find("offset=");
        return at == std::string::npos ? size_t{0} : static_cast<size_t>(std::stoul(lines[0].substr(at + 7)));
    };
    // A vertex is 8 floats: the position in 0-3 and the colour in 4-7. That puts z at i * 8 + 2
    // and green at i * 8 + 5.
    const float* v = reinterpret_cast<const float*>(chunk->contents + boundOffset(" index=1"));
    // Skips the 16 floats of the first matrix to reach the second, the one applied to the
    // positions below.
    const float* vp = reinterpret_cast<const float*>(chunk->contents + boundOffset(" index=0")) + 16;
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(v[i * 8 + 2], -100.0f);
        EXPECT_EQ(v[i * 8 + 5], 1.0f); // green
        // The third and fourth rows of a column-major matrix applied to the position, with its w
        // taken as 1. Their quotient is the depth after the perspective divide.
        const float z = vp[2] * v[i * 8] + vp[6] * v[i * 8 + 1] + vp[10] * v[i * 8 + 2] + vp[14];
        const float w = vp[3] * v[i * 8] + vp[7] * v[i * 8 + 1] + vp[11] * v[i * 8 + 2] + vp[15];
        EXPECT_NEAR(z / w, 0.0f, 1e-6f) << "reversed depth: the far value, not 0.5";
    }
}

TEST_F(GfxDeviceMetalPassTest, AttachmentsFollowSamplesFacesAndLevels)
{
    MakeBackBufferActive(m_Device, m_Shell);
    RenderSurfaceBase* cube = m_Device.CreateRenderColorSurface(0, 16, 16, 1, 1, 4, 7, 0x2);
    RenderSurfaceBase* depth = m_Device.CreateRenderDepthSurface(0, 16, 16, 4, 1, 2, 2, 0);
    ASSERT_NE(static_cast<RenderSurfaceMetal*>(cube)->texture, nullptr);
    // A full chain from an edge of 16 is 16, 8, 4, 2, 1, so there are 5 levels and the last has
    // index 4.
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(cube)->texture->MipmapLevelCount(), 5u);
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(depth)->texture->TextureType(), metal::kTextureType2DMultisample);
    // For a depth surface this member holds the separate stencil texture, which depth kind 2 has;
    // the multisample texture above holds depth alone.
    EXPECT_EQ(static_cast<RenderSurfaceMetal*>(depth)->resolveOrStencil->PixelFormat(), metal::kPixelFormatStencil8);
    static_cast<RenderSurfaceMetal*>(cube)->texture->SetLabel("cube");
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = cube;
    setup.depth = depth;
    // Level 9 and face 7 both lie outside the cube. They are brought back to the last valid ones,
    // recorded as level=4 and slice=5.
    setup.mipLevel = 9;
    setup.cubemapFace = 7;
    setup.depthStoreAction = 0; // asks to store
    m_Device.ApplyRenderTargets(setup);
    m_Device.EnsureRenderPass();
    const std::vector<std::string> passes = RecordedLines(*m_Shell.Device(), "beginPass");
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_NE(passes[0].find("color0(cube level=4 slice=5"), std::string::npos) << passes[0];
    EXPECT_NE(passes[0].find("store=0 resolve=none) stencil("), std::string::npos)
        << "multisampled depth is never stored: " << passes[0];
    // The pass is closed before its attachments are destroyed.
    m_Device.EndCurrentRenderPass();
    m_Device.DestroyRenderSurface(cube);
    m_Device.DestroyRenderSurface(depth);
}

TEST_F(GfxDeviceMetalPassTest, ResolveOnlyMultisamplePassPairsSingleSampleColourWithSingleSampleDepth)
{
    MakeBackBufferActive(m_Device, m_Shell);
    GraphicsCaps& caps = GetGraphicsCaps();
    // Set after the device was created, so that the outcome depends on these three flags and not
    // on what detection found for the shell's GPU.
    caps.metalHasStoreAndResolve = false;
    caps.metalHasDepthResolve = false;
    caps.metalResetsMsaaFlagsOnUnbind = false;
    RenderSurfaceBase* color = m_Device.CreateRenderColorSurface(0, 16, 16, 4, 1, 2, 0, 0);
    RenderSurfaceBase* depth = m_Device.CreateRenderDepthSurface(0, 16, 16, 4, 1, 2, 2, 0);
    // Made multisampled, then told their contents need not outlive the pass.
    m_Device.SetSurfaceStorePolicy(color, kMetalSurfaceResolveOnly);
    m_Device.SetSurfaceStorePolicy(depth, kMetalSurfaceResolveOnly);
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    const int32_t changesBefore = m_Device.GetFrameStats().GetCounters().renderTargetChanges;
    m_Device.ApplyRenderTargets(setup);
    m_Device.ApplyRenderTargets(setup); // the same setup again is no change
    EXPECT_EQ(m_Device.GetFrameStats().GetCounters().renderTargetChanges, changesBefore + 1);
    m_Device.EnsureRenderPass();
    ASSERT_NE(m_Device.Encoders().renderEncoder.Get(), nullptr);
    // Read from the open encoder, so it shows the attachments the pass really began with and not
    // those that were asked for.
    const metal::RenderPassDescriptor& pass = m_Device.Encoders().renderEncoder->PassDescriptor();
    ASSERT_TRUE(pass.colorAttachments[0].texture && pass.depthAttachment.texture && pass.stencilAttachment.texture);
    // Metal requires the attachments of a pass to agree in sample count. Once colour goes straight
    // into its single-sample resolve texture, depth and stencil, though created with 4 samples,
    // have to come with one sample too.
    EXPECT_EQ(pass.colorAttachments[0].texture->SampleCount(), 1u) << "renders into the resolve texture";
    EXPECT_EQ(pass.depthAttachment.texture->SampleCount(), 1u);
    EXPECT_EQ(pass.stencilAttachment.texture->SampleCount(), 1u);
    EXPECT_EQ(pass.depthAttachment.texture->PixelFormat(), metal::kPixelFormatDepth32Float);
    EXPECT_EQ(pass.stencilAttachment.texture->PixelFormat(), metal::kPixelFormatStencil8);
    m_Device.EndCurrentRenderPass();
    m_Device.DestroyRenderSurface(color);
    m_Device.DestroyRenderSurface(depth);
}

TEST_F(GfxDeviceMetalPassTest, ReadbackImageStaysInsideTheImage)
{
    MakeBackBufferActive(m_Device, m_Shell);
    // White makes each written byte 255, which cannot be mistaken for the 0x11 fill.
    m_Device.Clear(1, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    // A 4 x 4 RGBA32 image with a guard row above it.
    std::vector<uint8_t> memory(4 * 5 * 4, 0x11);
    GfxReadbackImage image{4, 4, 4, 16, memory.data()};
    // Asks for 4 x 4 pixels placed at (2, 2). Only columns 2-3 and rows 2-3 lie within the image,
    // so 4 of the 16 pixels are written and the call still answers true.
    EXPECT_TRUE(m_Device.ReadbackImage(&image, 0, 0, 4, 4, 2, 2));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool written = y >= 2 && y < 4 && x >= 2;
            EXPECT_EQ(memory[(y * 4 + x) * 4], written ? 255 : 0x11) << x << "," << y;
        }
}

TEST_F(GfxDeviceMetalPassTest, ReadbackFromASurfaceWithoutTextureGivesZeros)
{
    MakeBackBufferActive(m_Device, m_Shell);
    RenderSurfaceBase* placeholder = m_Device.CreateRenderColorSurface(0, 4, 4, 1, 1, 2, 0, kSurfaceNoTextureBacking);
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = placeholder;
    m_Device.ApplyRenderTargets(setup);
    // A fill other than zero proves that the zeros are written, and not merely left there, when
    // the surface has nothing to read.
    std::vector<uint8_t> memory(4 * 4 * 4, 0xAB);
    GfxReadbackImage image{4, 4, 4, 16, memory.data()};
    EXPECT_TRUE(m_Device.ReadbackImage(&image, 0, 0, 4, 4, 0, 0));
    EXPECT_EQ(memory, std::vector<uint8_t>(memory.size(), 0));
    m_Device.DestroyRenderSurface(placeholder);
}

TEST_F(GfxDeviceMetalPassTest, GrabIntoAnotherFormatConvertsToTheDestinationFormat)
{
    MakeBackBufferActive(m_Device, m_Shell);
    // Red becomes 255 and blue 0.2 x 255 = 51. As the two differ, channels left in the back
    // buffer's BGRA order would show in the RGBA target.
    m_Device.Clear(1, ColorRGBAf{1.0f, 0.0f, 0.2f, 1.0f}, 1.0f, 0);
    RenderSurfaceBase* target = m_Device.CreateRenderColorSurface(0, 4, 4, 1, 1, 2, 7, 0); // RGBA8
    m_Device.GrabIntoRenderTexture(0, target, 0, 0, 4, 4);
    metal::Texture& texture = *static_cast<RenderSurfaceMetal*>(target)->texture;
    ASSERT_EQ(texture.PixelFormat(), metal::kPixelFormatRGBA8Unorm);
    uint8_t pixel[4] = {};
    texture.GetBytes(pixel, 4, {{1, 1, 0}, {1, 1, 1}}, 0, 0);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 51);
    EXPECT_EQ(pixel[3], 255);
    m_Device.DestroyRenderSurface(target);
}

TEST_F(GfxDeviceMetalPassTest, GrabOfTheSameFormatCopiesOnTheGpuWithTheOriginFlipped)
{
    MakeBackBufferActive(m_Device, m_Shell);
    // Metal allows one open encoder on a command buffer, so with a pass open the grab has to end
    // it before its copy can be encoded.
    m_Device.EnsureRenderPass();
    RenderSurfaceBase* target = m_Device.CreateRenderColorSurface(0, 2, 1, 1, 1, 2, 0, 0); // BGRA8
    static_cast<RenderSurfaceMetal*>(target)->texture->SetLabel("grab");
    // The grab is 2 x 1 pixels at engine position (1, 0), with y up. On the 4-row drawable that is
    // texture row 4 - 0 - 1 = 3, hence origin=1,3.
    m_Device.GrabIntoRenderTexture(0, target, 1, 0, 2, 1);
    const std::vector<std::string> copies = RecordedLines(*m_Shell.Device(), "copyFromTexture");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].find("origin=1,3 size=2x1 to grab"), std::string::npos) << copies[0];
    m_Device.DestroyRenderSurface(target);
}

TEST_F(GfxDeviceMetalPassTest, ShellTexturesAreWrappedAsExternalSurfaces)
{
    // Registering an external texture with ID 0 takes a new ID from the current device, so one has
    // to be set. It is reset to null at the end, because the device dies with the test.
    SetCurrentGfxDevice(&m_Device);
    MetalExternalSurfaceDesc desc;
    desc.width = 8;
    desc.height = 4;
    desc.samples = 9;
    desc.backBuffer = 1;
    RenderSurfaceBase* placeholder = CreateExternalRenderSurface(true, desc);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->flags, static_cast<uint32_t>(kSurfaceNoTextureBacking));
    // A surface without a texture reports one sample, whatever the 9 in the description says.
    EXPECT_EQ(placeholder->samples, 1);
    // With null for the surface a new one is made and returned, separate from the placeholder, so
    // both are freed below.
    RenderSurfaceBase* wrapped = SetupExternalRenderSurface(nullptr, true, 2, 0, 0, desc);
    EXPECT_EQ(wrapped->samples, 4) << "more than 4 samples become 4";
    EXPECT_TRUE(wrapped->backBuffer);
    const int32_t id = RegisterExternalMetalTexture(0, m_Shell.Depth().texture);
    EXPECT_NE(id, 0);
    EXPECT_EQ(GetMetalTexture(id), m_Shell.Depth().texture);
    // The ID map is process-wide and retains the texture, so the entry is removed before the shell
    // that made the texture goes.
    DeleteMetalTexture(id);
    m_Device.FreeRenderSurface(placeholder);
    m_Device.FreeRenderSurface(wrapped);
    SetCurrentGfxDevice(nullptr);
}

TEST(MetalPluginInterfaceTest, AccessorsAnswerForTheirSurfaceKindAndEndThePass)
{
    MetalTestShell shell;
    DevicePtr owner(MakeDevice());
    auto& device = static_cast<GfxDeviceMetal&>(*owner);
    // The plug-in interface finds the device through this process-wide pointer, which is why it is
    // set before the first accessor is used and cleared before the device is destroyed.
    SetUnderlyingGfxDevice(&device);
    metal::AutoreleasePool pool;
    const MetalPluginInterface& plugin = GetMetalPluginInterface();
    EXPECT_EQ(plugin.GetMetalDevice(), shell.Device().Get());
    // One member, resolveOrStencil, serves colour surfaces as the resolve texture and depth
    // surfaces as the stencil texture. The accessors must therefore look at the surface's kind and
    // answer null for the wrong one.
    EXPECT_EQ(plugin.GetSurfaceResolveTexture(&shell.Depth()), nullptr);
    EXPECT_EQ(plugin.GetSurfaceStencilTexture(&shell.Color()), nullptr);
    EXPECT_EQ(plugin.GetSurfaceStencilTexture(&shell.Depth()), shell.Depth().resolveOrStencil);

    MakeBackBufferActive(device, shell);
    device.EnsureRenderPass();
    EXPECT_NE(plugin.GetCurrentRenderEncoder(), nullptr);
    // The engine's pass has to end first: the plug-in is about to open its own blit encoder on the
    // same command buffer, and two encoders cannot be open on it at once.
    plugin.EndCurrentRenderPass();
    EXPECT_FALSE(device.IsRenderPassActive());
    EXPECT_EQ(plugin.GetCurrentRenderEncoder(), nullptr);
    metal::CommandBuffer* buffer = plugin.GetCurrentCommandBuffer();
    ASSERT_NE(buffer, nullptr);
    Ref<metal::BlitCommandEncoder> blit = Ref<metal::BlitCommandEncoder>::Adopt(buffer->NewBlitCommandEncoder());
    ASSERT_TRUE(blit) << "no engine encoder is left open";
    // Closed for the same reason in the other direction, as the engine opens its next pass on this
    // buffer right below.
    blit->EndEncoding();
    device.EnsureRenderPass();
    const std::vector<std::string> lines = shell.Device()->EncodedCommands();
    // The checks count back from the end: the plug-in's blit, the new pass, then the viewport of
    // the 8 x 4 target. The size is asserted first because an unsigned size minus 3 would wrap on
    // a shorter list.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(lines[lines.size() - 3].find("blit#"), std::string::npos) << "the plug-in's work";
    EXPECT_NE(lines[lines.size() - 2].find("beginPass"), std::string::npos)
        << "the engine's next draw opens a new pass";
    EXPECT_NE(lines.back().find("setViewport 0 0 8 4"), std::string::npos);
    SetUnderlyingGfxDevice(nullptr);
}
} // namespace
