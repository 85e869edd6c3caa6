/*
 * Drives Metal display surfaces through buffer creation, frames and presents, and checks the
 * textures, formats and sample counts that come out. The first three tests build a bare surface on
 * a device they install themselves and call the buffer functions directly. The later ones launch
 * the shell and reach the surface through the main display, reading what the engine was handed
 * from the recorder. A frame runs in a fixed order: start takes the drawable, prepare or present
 * uses it, end lets it go, and the command buffer is committed last.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>

#include "Classes/Tests/ShellTestFixture.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/MetalSurfaces.h"
#include "Classes/Velto/TextureCache.h"
#include "Classes/VeltoAppController/VeltoAppController.h"

namespace
{
// Holds one device and one surface for a single test. Members are destroyed in reverse order after
// the destructor body, so the surface drops its Metal references before the fixture drops its own
// device reference.
struct MetalSurfaceFixture
{
    metal::Ref<metal::Device> device;
    VeltoDisplaySurfaceMTL surface;

    // Bit n of sampleCounts means that n samples per pixel are supported, so (1 << 1) | (1 << 4)
    // allows 1 and 4. The system size is fixed at 64 by 32, and the tests pick target sizes
    // against it.
    explicit MetalSurfaceFixture(uint32_t sampleCounts)
    {
        metal::Device::Profile profile;
        profile.sampleCounts = sampleCounts;
        device = metal::Ref<metal::Device>::Adopt(metal::Device::Create(profile));
        // The device is installed as the system default before InitRenderingMetal runs, so that
        // initialisation finds this profile rather than another device.
        metal::InstallSystemDefaultDevice(device.Get());
        InitRenderingMetal();
        surface.device = device;
        surface.layer = metal::Ref<metal::Layer>::Adopt(new metal::Layer());
        surface.systemWidth = 64;
        surface.systemHeight = 32;
        surface.api = apiMetal;
    }
    ~MetalSurfaceFixture()
    {
        // The engine surfaces a frame made stay with the display surface
        // until it goes, as a display's teardown gives them back.
        DestroyEngineSurfacesMTL(&surface);
        metal::InstallSystemDefaultDevice(nullptr);
    }
};

TEST(ShellMetalSurfaceTest, LayerAndTargetFollowTheSrgbSetting)
{
    // A new fixture is built on each pass, so layer and textures of the srgb 0 pass cannot leak
    // into the srgb 1 pass.
    for (int32_t srgb : {0, 1})
    {
        MetalSurfaceFixture f((1u << 1) | (1u << 4));
        f.surface.srgb = srgb;
        f.surface.targetWidth = 32; // another size than the system's: an off-screen target
        f.surface.targetHeight = 16;
        f.surface.msaaSamples = 4;
        CreateSystemBufferMTL(&f.surface);
        CreateTargetBufferMTL(&f.surface);
        // Setting 0 expects 80 and setting 1 expects 81. Layer, off-screen target and multisample
        // texture must all carry the same number, because Metal requires the two sides of a
        // multisample resolve to match in format.
        const uint32_t expected = srgb != 0 ? 81u : 80u;
        EXPECT_EQ(f.surface.layer->pixelFormat, expected);
        // ASSERT rather than EXPECT, since the next lines dereference the texture; the fixture's
        // destructor still runs when the test returns here.
        ASSERT_TRUE(f.surface.targetColorRT);
        EXPECT_EQ(f.surface.targetColorRT->Label(), "targetColorRT");
        EXPECT_EQ(f.surface.targetColorRT->PixelFormat(), expected);
        ASSERT_TRUE(f.surface.targetAAColorRT);
        EXPECT_EQ(f.surface.targetAAColorRT->Label(), "targetAAColorRT");
        EXPECT_EQ(f.surface.targetAAColorRT->PixelFormat(), expected);
        EXPECT_EQ(f.surface.targetAAColorRT->TextureType(), metal::kTextureType2DMultisample);
    }
}

TEST(ShellMetalSurfaceTest, ARefusedSampleCountBecomesFourAndDepthIsAlwaysMade)
{
    MetalSurfaceFixture f((1u << 1) | (1u << 2) | (1u << 4)); // no 8
    f.surface.targetWidth = 64;
    f.surface.targetHeight = 32;
    // Asks for 8 where the mask offers 1, 2 and 4; the textures below must come out with 4.
    f.surface.msaaSamples = 8;
    f.surface.disableDepthAndStencil = 1;
    CreateTargetBufferMTL(&f.surface);
    // The depth texture must have the reduced count of 4, not the requested 8: attachments of one
    // Metal render pass need equal sample counts. Depth and stencil are expected although
    // disableDepthAndStencil is 1.
    CreateDepthBufferMTL(&f.surface);
    EXPECT_FALSE(f.surface.targetColorRT) << "system size: rendering goes straight to the drawable";
    ASSERT_TRUE(f.surface.targetAAColorRT);
    EXPECT_EQ(f.surface.targetAAColorRT->SampleCount(), 4u);
    ASSERT_TRUE(f.surface.depthTexture);
    EXPECT_EQ(f.surface.depthTexture->PixelFormat(), metal::kPixelFormatDepth32Float);
    EXPECT_EQ(f.surface.depthTexture->SampleCount(), 4u);
    ASSERT_TRUE(f.surface.stencilTexture);
    EXPECT_EQ(f.surface.stencilTexture->PixelFormat(), metal::kPixelFormatStencil8);
}

TEST(ShellMetalSurfaceTest, EachFrameTakesADrawableAndPresentsItOnTheCommandBuffer)
{
    MetalSurfaceFixture f(1u << 1);
    CreateSystemBufferMTL(&f.surface);
    ASSERT_TRUE(StartFrameRenderingMTL(&f.surface));
    ASSERT_TRUE(f.surface.systemColorTexture);
    EXPECT_EQ(f.surface.systemColorTexture->Width(), 64u);
    metal::Ref<metal::CommandQueue> queue = metal::Ref<metal::CommandQueue>::Adopt(f.device->NewCommandQueue());
    metal::Ref<metal::CommandBuffer> buffer = metal::Ref<metal::CommandBuffer>::Adopt(queue->NewCommandBuffer());
    // Takes a reference of its own, because ending the frame clears the surface's drawable and the
    // test still has to ask it about presentation afterwards.
    metal::Ref<metal::Drawable> drawable = f.surface.drawable;
    // The present is put on the command buffer before the commit, as Metal accepts no further work
    // on a committed buffer. The result is read after completion, when the scheduled present has
    // taken place.
    PresentMTL(&f.surface, buffer.Get());
    EndFrameRenderingMTL(&f.surface);
    EXPECT_FALSE(f.surface.drawable);
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_TRUE(drawable->IsPresented());
}
} // namespace

namespace
{
TEST_F(ShellTest, WithAMetalDeviceTheMainDisplayGetsAMetalSurfaceThatPresentsItsDrawable)
{
    LaunchOnMetalDevice();
    ASSERT_EQ(ShellSelectedRenderingAPI(), apiMetal);
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    ASSERT_NE(main->Surface(), nullptr);
    ASSERT_EQ(main->Surface()->api, apiMetal);
    VeltoDisplaySurfaceMTL* surface = main->SurfaceMTL();
    ASSERT_NE(surface, nullptr);
    // The surface must use the very device the fixture launched with, and its queue must be the
    // one MetalCommandQueue hands out, so work from both goes through one queue in order.
    EXPECT_EQ(surface->device.Get(), m_MetalDevice.Get());
    EXPECT_EQ(MetalCommandQueue(), surface->commandQueue.Get());
    EXPECT_EQ(surface->layer->pixelFormat, 80u);
    EXPECT_EQ(surface->layer->drawableWidth, surface->systemWidth);
    ASSERT_TRUE(surface->depthTexture);

    StartFrameRenderingAllDisplays();
    ASSERT_TRUE(surface->drawable);
    metal::Ref<metal::Drawable> drawable = surface->drawable;
    metal::Ref<metal::CommandBuffer> buffer =
        metal::Ref<metal::CommandBuffer>::Adopt(surface->commandQueue->NewCommandBuffer());
    PresentMTL(surface, buffer.Get());
    EndFrameRenderingAllDisplays();
    EXPECT_FALSE(surface->drawable);
    buffer->Commit();
    buffer->WaitUntilCompleted();
    EXPECT_TRUE(drawable->IsPresented());
    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(Recorder().assertions.empty()) << Recorder().assertions.front();
}
} // namespace

namespace
{
// Reads an engine surface handle as the record behind it. The cast is unchecked and the result is
// dereferenced at once, so the pointer must be non-null and really point to a RecordedSurface.
const RecordedSurface& Recorded(RenderSurfaceBase* surface)
{
    return *reinterpret_cast<const RecordedSurface*>(surface);
}

// The engine surfaces of the main display through a frame, at the system size
// and off screen: what each wraps, and whether the present blits.
TEST_F(ShellTest, MetalEngineSurfacesWrapTheDrawableOrTheTargetAndOnlyAnOffscreenTargetIsBlitted)
{
    LaunchOnMetalDevice();
    ASSERT_EQ(ShellSelectedRenderingAPI(), apiMetal);
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    VeltoDisplaySurfaceMTL* surface = main->SurfaceMTL();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->renderColorBuffer, nullptr);
    ASSERT_NE(surface->renderDepthBuffer, nullptr);
    EXPECT_TRUE(Recorded(surface->renderColorBuffer).placeholder) << "the drawable is attached each frame";
    // For a depth surface metalTexture is the depth texture and metalSecond the stencil texture;
    // for a multisampled colour surface, further down, metalSecond is the resolve destination
    // instead.
    EXPECT_EQ(Recorded(surface->renderDepthBuffer).metalTexture, surface->depthTexture.Get());
    EXPECT_EQ(Recorded(surface->renderDepthBuffer).metalSecond, surface->stencilTexture.Get());
    EXPECT_TRUE(Recorded(surface->systemColorBuffer).placeholder);
    EXPECT_TRUE(Recorded(surface->systemDepthBuffer).placeholder);

    StartFrameRenderingAllDisplays();
    ASSERT_TRUE(surface->systemColorTexture);
    // At the system size both colour surfaces wrap the same drawable texture once the frame has
    // started, which is why no copy is needed at present.
    EXPECT_EQ(Recorded(surface->renderColorBuffer).metalTexture, surface->systemColorTexture.Get());
    EXPECT_EQ(Recorded(surface->systemColorBuffer).metalTexture, surface->systemColorTexture.Get());
    // Later checks compare against this starting count, so blits made during launch do not matter.
    const int blitsBefore = Recorder().blits;
    PreparePresentMTL(surface);
    EXPECT_EQ(Recorder().blits, blitsBefore) << "rendered straight into the drawable";
    EndFrameRenderingAllDisplays();

    // Off screen at half the size: the target is rendered and blitted.
    RenderingSurfaceParams params;
    params.renderWidth = static_cast<int32_t>(surface->systemWidth / 2);
    params.renderHeight = static_cast<int32_t>(surface->systemHeight / 2);
    // The display surface object stays in place across the recreation, so the pointer taken above
    // is still used; the textures and engine surfaces are read from it again.
    main->RecreateSurface(params);
    ASSERT_TRUE(surface->targetColorRT);
    EXPECT_EQ(Recorded(surface->renderColorBuffer).metalTexture, surface->targetColorRT.Get());
    EXPECT_EQ(Recorded(surface->renderColorBuffer).descriptor.width, params.renderWidth);
    StartFrameRenderingAllDisplays();
    EXPECT_EQ(Recorded(surface->renderColorBuffer).metalTexture, surface->targetColorRT.Get())
        << "the drawable does not replace an off-screen target";
    EXPECT_EQ(Recorded(surface->systemColorBuffer).metalTexture, surface->systemColorTexture.Get());
    PreparePresentMTL(surface);
    // The first frame added nothing to the count, so the one extra blit since the baseline belongs
    // to this off-screen frame.
    EXPECT_EQ(Recorder().blits, blitsBefore + 1);
    EndFrameRenderingAllDisplays();

    // Multisampled at the system size: the multisample texture resolves into the drawable.
    params = RenderingSurfaceParams();
    // The parameters were reset just before, which drops the half size; with only the sample count
    // set, the target returns to the system size and no separate colour target is made.
    params.msaaSamples = 4;
    main->RecreateSurface(params);
    ASSERT_FALSE(surface->targetColorRT);
    ASSERT_TRUE(surface->targetAAColorRT);
    StartFrameRenderingAllDisplays();
    EXPECT_EQ(Recorded(surface->renderColorBuffer).metalTexture, surface->targetAAColorRT.Get());
    EXPECT_EQ(Recorded(surface->renderColorBuffer).metalSecond, surface->systemColorTexture.Get());
    EndFrameRenderingAllDisplays();
    EXPECT_TRUE(Recorder().assertions.empty()) << Recorder().assertions.front();
}
} // namespace

namespace
{
// Under Metal a texture cache lives on the system device: its textures are
// BGRA8Unorm with the pixel buffer's bytes, and a surface asking for one
// renders into it, at the system size too.
TEST_F(ShellTest, UnderMetalTheTextureCacheMakesBgraTexturesAndServesTheTarget)
{
    LaunchOnMetalDevice();
    ASSERT_EQ(ShellSelectedRenderingAPI(), apiMetal);

    void* cache = CreateTextureCache();
    ASSERT_NE(cache, nullptr) << "no CVOpenGLESTextureCacheCreate error under Metal";
    // Two pixels by one at four bytes each give the 8 bytes written and read back below. All eight
    // values differ, so a swapped channel or pixel would show.
    void* pixels = CreatePixelBuffer(2, 1);
    ASSERT_NE(pixels, nullptr);
    const uint8_t bgra[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::copy(std::begin(bgra), std::end(bgra), PixelBufferBytes(pixels));
    void* texture = CreateTextureFromImage(cache, pixels, 2, 1);
    ASSERT_NE(texture, nullptr);
    auto* metalTexture = static_cast<metal::Texture*>(GetMetalTextureFromCVTextureCache(texture));
    ASSERT_NE(metalTexture, nullptr);
    EXPECT_EQ(metalTexture->PixelFormat(), metal::kPixelFormatBGRA8Unorm);
    EXPECT_EQ(TextureOfCacheTexture(texture), reinterpret_cast<uintptr_t>(metalTexture));
    uint8_t read[8] = {};
    // The region starts at the origin and spans 2 by 1 by 1; 8 is the length of its single row in
    // bytes.
    ASSERT_TRUE(metalTexture->GetBytes(read, 8, {{0, 0, 0}, {2, 1, 1}}, 0, 0));
    EXPECT_TRUE(std::equal(std::begin(bgra), std::end(bgra), read));
    EXPECT_EQ(CreateTextureFromImage(cache, pixels, 3, 1), nullptr) << "a size the buffer does not have";
    // The handles are plain pointers released by hand, the texture first and then the buffer and
    // cache it was made from.
    ReleaseCacheTexture(texture);
    ReleasePixelBuffer(pixels);
    ReleaseTextureCache(cache);

    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    VeltoDisplaySurfaceMTL* surface = main->SurfaceMTL();
    RenderingSurfaceParams params;
    // Without the cache a target at the system size has no colour texture of its own, so
    // targetColorRT being set below comes from this flag alone.
    params.useTextureCache = 1;
    main->RecreateSurface(params);
    ASSERT_NE(surface->cacheTexture, nullptr);
    ASSERT_TRUE(surface->targetColorRT);
    // The target is the cache's own texture, not a copy: both pointers must be equal.
    EXPECT_EQ(surface->targetColorRT.Get(), GetMetalTextureFromCVTextureCache(surface->cacheTexture));
    EXPECT_EQ(surface->targetColorRT->Label(), "targetColorRT");
    EXPECT_EQ(surface->targetColorRT->Width(), surface->systemWidth);
    // Recreating with the flag off must clear the cache and its texture as well as the target, or
    // the surface would keep pointing at a texture no longer rendered to.
    params.useTextureCache = 0;
    main->RecreateSurface(params);
    EXPECT_EQ(surface->textureCache, nullptr);
    EXPECT_EQ(surface->cacheTexture, nullptr);
    EXPECT_FALSE(surface->targetColorRT) << "back to rendering into the drawable";
    EXPECT_TRUE(Recorder().assertions.empty()) << Recorder().assertions.front();
}
} // namespace
