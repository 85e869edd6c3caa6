/*
 * Checks how surfaces that the shell wraps around its own Metal textures reach the device, from
 * creation through blits and recreation to destruction. The first fixture owns a test shell and a
 * direct device and inspects surface records, texture IDs, retain counts and recorded commands.
 * The later part replaces the shell's service with one that wraps a new drawable each frame, and
 * runs the same scene on a direct device and on client devices with and without a thread. Surfaces
 * are made after the device becomes current and destroyed before it goes.
 */
#include <gtest/gtest.h>

#include <array>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellRenderSurfaces.h"

namespace
{
using metal::Ref;

// The shell's calls reach the Metal device while it lives, with the device current.
class MetalShellSurfacesTest : public testing::Test
{
protected:
    // The order of these members matters: the shell must exist when the device is created and must
    // outlive it, and the reference below is taken from the owner.
    MetalTestShell m_Shell{8, 4};
    std::unique_ptr<GfxDevice> m_Owner{CreateGfxDeviceMetal(kGfxRendererMetal, 0)};
    GfxDeviceMetal& m_Device = static_cast<GfxDeviceMetal&>(*m_Owner);

    MetalShellSurfacesTest() { SetCurrentGfxDevice(&m_Device); }
    // The body runs before the members are destroyed, so the device stops being current before its
    // owner deletes it. It does not touch m_Device, which one test has already destroyed by then.
    ~MetalShellSurfacesTest() override { SetCurrentGfxDevice(nullptr); }

    Ref<metal::Texture> NewTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t samples,
                                   const char* label)
    {
        metal::TextureDescriptor desc;
        desc.width = width;
        desc.height = height;
        desc.pixelFormat = format;
        desc.sampleCount = samples;
        desc.textureType = samples > 1 ? metal::kTextureType2DMultisample : metal::kTextureType2D;
        // Adopt takes over the reference that NewTexture returns instead of adding one, so a
        // retain count of 1 later means that the test is the sole holder.
        Ref<metal::Texture> texture = Ref<metal::Texture>::Adopt(m_Shell.Device()->NewTexture(desc));
        texture->SetLabel(label);
        return texture;
    }
};

TEST_F(MetalShellSurfacesTest, TheShellsTexturesBecomeDeviceSurfacesAndAPlaceholderLetsThemGo)
{
    ASSERT_EQ(&ShellRenderSurfaceServiceSlot().Get(), &MetalShellSurfaceService());
    Ref<metal::Texture> aa = NewTexture(16, 8, metal::kPixelFormatBGRA8Unorm, 4, "aa");
    Ref<metal::Texture> resolve = NewTexture(16, 8, metal::kPixelFormatBGRA8Unorm, 1, "resolve");
    Ref<metal::Texture> depth = NewTexture(16, 8, metal::kPixelFormatDepth32Float, 4, "depth");
    Ref<metal::Texture> stencil = NewTexture(16, 8, metal::kPixelFormatStencil8, 4, "stencil");
    // The fourth value is the sample count: 4 here, matching the multisampled textures, and 1 in
    // the update further down.
    const SurfaceDescriptor target{16, 8, 1, 4, 1};

    // A null first argument asks for a new record; passing an existing surface updates that one
    // instead.
    RenderSurfaceBase* color = MetalColorSurface(nullptr, aa.Get(), resolve.Get(), target);
    RenderSurfaceBase* depthSurface = MetalDepthSurface(nullptr, depth.Get(), stencil.Get(), target);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depthSurface, nullptr);
    EXPECT_EQ(AsMetal(color)->texture, aa.Get());
    EXPECT_EQ(AsMetal(color)->resolveOrStencil, resolve.Get());
    EXPECT_TRUE(color->colorSurface);
    EXPECT_EQ(color->width, 16);
    EXPECT_EQ(color->samples, 4);
    ASSERT_NE(color->textureID, 0);
    EXPECT_EQ(GetMetalTexture(color->textureID), aa.Get()) << "registered under the surface's texture ID";
    EXPECT_EQ(AsMetalDepth(depthSurface)->resolveOrStencil, stencil.Get());
    EXPECT_EQ(AsMetalDepth(depthSurface)->depthKind, 2);
    EXPECT_FALSE(depthSurface->colorSurface);

    // Updated in place over another texture: same record, same ID.
    const int32_t id = color->textureID;
    // The former resolve texture becomes the main texture, and the null argument clears the
    // resolve slot. The record must stay at its address because others may hold the pointer, and
    // the unchanged ID must now lead to the new texture.
    EXPECT_EQ(MetalColorSurface(color, resolve.Get(), nullptr, {16, 8, 1, 1, 1}), color);
    EXPECT_EQ(color->textureID, id);
    EXPECT_EQ(GetMetalTexture(id), resolve.Get());
    EXPECT_EQ(AsMetal(color)->resolveOrStencil, nullptr);
    EXPECT_EQ(color->samples, 1);

    // Turning a live surface into a placeholder keeps the record but drops its texture and its ID,
    // so a lookup by the old ID has to come back null.
    EXPECT_EQ(CreatePlaceholderSurface(color, true, {8, 4, 1, 1, 1}), color);
    EXPECT_EQ(AsMetal(color)->texture, nullptr);
    EXPECT_EQ(color->textureID, 0);
    EXPECT_EQ(color->flags, static_cast<uint32_t>(kSurfaceNoTextureBacking));
    EXPECT_EQ(color->width, 8);
    EXPECT_EQ(GetMetalTexture(id), nullptr) << "the old ID's texture is let go";
    EXPECT_EQ(aa->RetainCount(), 1) << "nothing but the test holds the textures";

    // The records are destroyed while the test still holds its textures, so the counts below show
    // that the surfaces gave back their own references.
    DestroyRenderSurface(color);
    DestroyRenderSurface(depthSurface);
    EXPECT_EQ(depth->RetainCount(), 1);
    EXPECT_EQ(stencil->RetainCount(), 1);
}

TEST_F(MetalShellSurfacesTest, TheDeviceGivesTheSlotBackWhenItGoes)
{
    // Cleared before the device is deleted, so that no current device pointer is left dangling.
    SetCurrentGfxDevice(nullptr);
    m_Owner.reset();
    EXPECT_NE(&ShellRenderSurfaceServiceSlot().Get(), &MetalShellSurfaceService());
    EXPECT_EQ(LiveGfxDeviceMetal(), nullptr);
    // With no live device the call returns null instead of making a record.
    EXPECT_EQ(MetalColorSurface(nullptr, nullptr, nullptr, {8, 4, 1, 1, 1}), nullptr);
}

// The final blit draws the resolved target into the drawable's texture with the
// "Final Blit" pipeline, kept while the drawable's pixel format stays.
TEST_F(MetalShellSurfacesTest, TheFinalBlitDrawsTheResolvedTargetIntoTheDrawable)
{
    m_Device.BeginFrame();
    Ref<metal::Texture> aa = NewTexture(4, 2, metal::kPixelFormatBGRA8Unorm, 4, "aa");
    Ref<metal::Texture> target = NewTexture(4, 2, metal::kPixelFormatBGRA8Unorm, 1, "targetColorRT");
    RenderSurfaceBase* source = MetalColorSurface(nullptr, aa.Get(), target.Get(), {4, 2, 1, 4, 1});
    RenderSurfaceBase* system = MetalColorSurface(nullptr, m_Shell.Color().texture, nullptr, {8, 4, 1, 1, 1});
    RenderSurfaceBase* systemDepth = CreatePlaceholderSurface(nullptr, false, {8, 4, 1, 1, 1});
    // Drops what was recorded during setup, so the counts below cover the blit alone.
    m_Shell.Device()->ClearEncodedCommands();

    BlitToSystemBuffers(source, system, systemDepth);
    const metal::RenderPipelineState* pipeline = m_Device.FinalBlitter().Pipeline();
    ASSERT_NE(pipeline, nullptr);
    const std::vector<std::string> passes = RecordedLines(*m_Shell.Device(), "beginPass");
    // Must hold before passes[0] is read.
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_NE(passes[0].find("color0(drawable"), std::string::npos) << passes[0];
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setRenderPipelineState Final Blit").size(), 1u);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setFragmentTexture targetColorRT index=0").size(), 1u)
        << "the resolve texture, not the multisampled one, is the source";
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawIndexedPrimitives").size(), 1u);

    BlitToSystemBuffers(source, system, systemDepth);
    EXPECT_EQ(m_Device.FinalBlitter().Pipeline(), pipeline) << "same drawable format: the pipeline stays";
    // The commands were not cleared between the two blits, so the count adds up to 2.
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawIndexedPrimitives").size(), 2u);

    // A target without a resolve texture is drawn from itself.
    MetalColorSurface(source, target.Get(), nullptr, {4, 2, 1, 1, 1});
    // Cleared again, so the single match below must come from this blit and not from the earlier
    // ones, which bound the same texture.
    m_Shell.Device()->ClearEncodedCommands();
    BlitToSystemBuffers(source, system, systemDepth);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setFragmentTexture targetColorRT index=0").size(), 1u);
    for (RenderSurfaceBase* surface : {source, system, systemDepth})
        DestroyRenderSurface(surface);
}

// After a recreation the next frame asks the shell for a new drawable though
// no present came in between, and renders into the recreated surfaces.
TEST_F(MetalShellSurfacesTest, ARecreationMakesTheNextFrameTakeANewDrawable)
{
    // A whole frame is run first so that the device already has a drawable. As nothing is
    // presented in it, the second BeginFrame has no reason to call the shell, and the call checked
    // at the end can be put down to the recreation.
    m_Device.BeginFrame();
    m_Device.EndFrame();
    m_Shell.Calls().clear();
    m_Device.BeginFrame();
    EXPECT_TRUE(m_Shell.Calls().empty()) << "the same frame keeps its drawable";

    Ref<metal::Texture> target = NewTexture(4, 2, metal::kPixelFormatBGRA8Unorm, 1, "targetColorRT");
    RenderSurfaceBase* color = MetalColorSurface(nullptr, target.Get(), nullptr, {4, 2, 1, 1, 1});
    RenderSurfaceBase* depth = MetalDepthSurface(nullptr, m_Shell.Depth().texture, nullptr, {4, 2, 1, 1, 1});
    ApplyRecreatedSurfaces(color, depth);
    EXPECT_EQ(m_Device.BackBufferColor().texture, target.Get());
    // The active setup points at the device's own back buffer record, not at the surface passed
    // in, so replacing that record's contents redirects rendering without setting the targets
    // again.
    EXPECT_EQ(m_Device.ActiveSetup().color[0], &m_Device.BackBufferColor());
    m_Device.BeginFrame();
    // Must hold before the first call is read; exactly one call means that the drawable is
    // requested once per recreation.
    ASSERT_EQ(m_Shell.Calls().size(), 1u);
    EXPECT_EQ(m_Shell.Calls()[0], "StartFrameRendering");
    DestroyRenderSurface(color);
    DestroyRenderSurface(depth);
}
} // namespace

#include "Runtime/GfxDevice/GfxDeviceClient.h"

namespace
{
// A shell that keeps its main surfaces as the player's does: made on the main
// thread through the shell's surface calls, the drawable wrapped each frame
// from the device's thread.
class WrappingShell final : public IMetalShellService
{
public:
    // Puts this object into the shell service slot in place of the base shell, which still
    // supplies the Metal device, the queue and the layer. The callbacks are saved before they are
    // changed, so the destructor can put them back.
    explicit WrappingShell(MetalTestShell& base)
        : m_Base(base)
        , m_Service(MetalShellServiceSlot(), this)
        , m_SavedCallbacks(GetShellCallbacks())
    {
        // The shell has chosen Metal.
        ShellCallbacks callbacks = m_SavedCallbacks;
        callbacks.selectedRenderingApi = [] { return 4; };
        SetShellCallbacks(callbacks);
    }
    ~WrappingShell() { SetShellCallbacks(m_SavedCallbacks); }
    void MakeSurfaces()
    {
        // Colour starts without a texture because no drawable has been taken yet;
        // StartFrameRendering fills the same record in later. Depth can wrap the base shell's
        // textures at once.
        m_Color = CreatePlaceholderSurface(nullptr, true, kSize);
        m_Depth = MetalDepthSurface(nullptr, m_Base.Depth().texture, m_Base.Depth().resolveOrStencil, kSize);
        ApplyRecreatedSurfaces(m_Color, m_Depth);
    }
    // Must run while the device that made the surfaces is still current.
    void DestroySurfaces()
    {
        DestroyRenderSurface(m_Color);
        DestroyRenderSurface(m_Depth);
    }
    metal::Bundle* FrameworkBundle() override { return m_Base.FrameworkBundle(); }
    metal::Device* ShellMetalDevice() override { return m_Base.ShellMetalDevice(); }
    void InitMainDisplayRendering() override {}
    metal::CommandQueue* MetalCommandQueue() override { return m_Base.MetalCommandQueue(); }
    RenderSurfaceBase* MainSurfaceColor() override { return m_Color; }
    RenderSurfaceBase* MainSurfaceDepth() override { return m_Depth; }
    void StartFrameRendering() override
    {
        // Adopting the new drawable releases the shell's reference to the previous one.
        m_Drawable = Ref<metal::Drawable>::Adopt(m_Base.Layer().NextDrawable());
        // Updates the surface in place, so the pointer handed out by MainSurfaceColor stays valid
        // from frame to frame while the texture behind it changes.
        MetalColorSurface(m_Color, m_Drawable->GetTexture(), nullptr, kSize);
    }
    void EndFrameRendering(metal::CommandBuffer* commandBuffer) override
    {
        // Nothing is presented without a command buffer or before the first drawable has been
        // taken. The drawable is kept after presenting, until the next frame replaces it.
        if (commandBuffer != nullptr && m_Drawable)
            commandBuffer->PresentDrawable(m_Drawable.Get());
    }
    void PresentCallback(VeltoFrameStats*) override {}
    void SetMainDisplayRenderTarget() override {}

private:
    static constexpr SurfaceDescriptor kSize{8, 4, 1, 1, 1};
    MetalTestShell& m_Base;
    RenderSurfaceBase* m_Color = nullptr;
    RenderSurfaceBase* m_Depth = nullptr;
    Ref<metal::Drawable> m_Drawable;
    ScopedOwnerService<IMetalShellService> m_Service;
    ShellCallbacks m_SavedCallbacks;
};

// The ways to run the scene: on the Metal device itself, or through a client device that executes
// its commands with or without a render thread.
enum class SceneDevice
{
    direct,
    clientWithoutThread,
    clientWithThread,
};

// Runs the scene on one kind of device with its own shell and returns the commands encoded,
// storing the pixel read back in the output argument. All state is set up and taken down inside,
// so that consecutive runs can be compared line by line.
std::vector<std::string> RunWrappedScene(SceneDevice kind, std::array<uint8_t, 4>& pixel)
{
    MetalTestShell base;
    WrappingShell shell(base);
    RegisterMetalGfxDevice();
    GfxDevice* device = kind == SceneDevice::direct ? CreateGfxDeviceMetal(kGfxRendererMetal, 0)
                        : kind == SceneDevice::clientWithThread
                            ? CreateClientDevice(kGfxRendererMetal, kGfxCreateThreaded)
                            : CreateClientDevice(kGfxRendererMetal, 0);
    // A fatal assertion cannot be used in a function that returns a value, so a null device is
    // reported here and ends the run with an empty list.
    EXPECT_NE(device, nullptr);
    if (device == nullptr)
        return {};
    SetCurrentGfxDevice(device);
    shell.MakeSurfaces();
    DrawTwoFramesAndReadBack(*device, 3, pixel);
    // The surfaces go first, while the device is current. FinishCommands then lets a client device
    // work off what is still queued, including these destructions, before it is deleted.
    shell.DestroySurfaces();
    device->FinishCommands();
    SetCurrentGfxDevice(nullptr);
    delete device;
    // Clears the global pointer to the device behind the client, so the next run does not start
    // with one that is gone.
    SetUnderlyingGfxDevice(nullptr);
    // The GPU side has to be idle before the command list is read; the list is returned by value
    // and so outlives the local shell.
    base.Device()->WaitForIdle();
    return base.Device()->EncodedCommands();
}

// Behind the render thread the shell's records are the client's: the device
// must read their counterparts, or it draws into garbage.
TEST(MetalShellSurfacesThreadedTest, SurfacesTheShellWrapsRenderTheSameDirectAndBehindTheClientWithOrWithoutItsThread)
{
    // The pixels start as zeros, so a run that never reads back cannot match the expected {0, 255,
    // 0, 255}.
    std::array<uint8_t, 4> direct{}, unthreaded{}, threaded{};
    const std::vector<std::string> directLines = RunWrappedScene(SceneDevice::direct, direct);
    const std::vector<std::string> unthreadedLines = RunWrappedScene(SceneDevice::clientWithoutThread, unthreaded);
    const std::vector<std::string> threadedLines = RunWrappedScene(SceneDevice::clientWithThread, threaded);
    // Without this, runs that all failed would return empty lists, which compare equal.
    ASSERT_FALSE(directLines.empty());
    EXPECT_EQ(direct, (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(unthreaded, direct) << "a client without a render thread";
    // Comparing all encoded lines also catches differences that leave the one sampled pixel
    // unchanged.
    EXPECT_EQ(unthreadedLines, directLines);
    EXPECT_EQ(threaded, direct);
    EXPECT_EQ(threadedLines, directLines);
    size_t drawables = 0;
    for (const std::string& line : directLines)
        drawables += line.find("color0(drawable") != std::string::npos ? 1 : 0;
    EXPECT_EQ(drawables, 3u) << "each frame renders into its own drawable";
}
} // namespace
