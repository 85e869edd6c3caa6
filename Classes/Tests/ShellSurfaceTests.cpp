/*
 * Launches the shell on the headless host with a chosen renderer and checks which GLES buffers and
 * engine surfaces a display connection ends up with. LaunchWith has to come first, because it
 * fills the main and surface pointers that Recreate and Attachment use. A test then changes the
 * rendering params, a resolution or the connected screens and compares totals taken before and
 * after. GL objects are counted by GlesCounters, while engine surfaces and blits are counted by
 * Recorder, so a real rebuild can be told from a call that changed nothing.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include "Classes/Tests/ShellTestFixture.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/Velto/TextureCache.h"
#include "Platform/kit/GLLayer.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
// Valid only for surfaces handed out by the fixture's surface service, which allocates
// RecordedSurface objects and passes them around under the engine's type.
const RecordedSurface* Recorded(RenderSurfaceBase* surface)
{
    return reinterpret_cast<const RecordedSurface*>(surface);
}

// Launching already makes buffers and surfaces, so tests compare against totals copied at a chosen
// moment and not against absolute counts.
struct Snapshot
{
    int64_t framebuffers, renderbuffers, textures;
    int surfaces;
    uint32_t system;
    explicit Snapshot(const VeltoDisplaySurfaceGLES* s)
        : framebuffers(GlesCounters().framebuffersMade)
        , renderbuffers(GlesCounters().renderbuffersMade)
        , textures(GlesCounters().texturesMade)
        , surfaces(Recorder().surfacesMade)
        , system(s->systemColorRenderbuffer)
    {
    }
};
} // namespace

class ShellSurfaceTest : public ShellTest
{
protected:
    // In these tests renderer 11 ends in api 3 and renderer 8 in api 2. Other recorder settings
    // that the launch reads must be set before this call.
    void LaunchWith(int32_t renderer, const kit::DeviceProfile& device = kit::DeviceProfile())
    {
        Recorder().apiList = {renderer};
        MakeHost(device);
        Launch();
        main = DisplayManager::Instance().MainDisplay();
        ASSERT_NE(main->SurfaceGLES(), nullptr);
        surface = main->SurfaceGLES();
    }
    void Recreate(RenderingSurfaceParams params)
    {
        // GL calls act on the context that is current, so the surface's own one is needed while
        // buffers are made and deleted.
        ScopedGLESContext scope(surface->context);
        main->RecreateSurface(params);
    }
    // Gives GL_NONE for an empty attachment point and the object's type otherwise. The framebuffer
    // stays bound in the surface's context afterwards.
    GLint Attachment(GLuint framebuffer, GLenum attachment)
    {
        ScopedGLESContext scope(surface->context);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLint type = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        return type;
    }
    DisplayConnection* main = nullptr;
    VeltoDisplaySurfaceGLES* surface = nullptr;
};

TEST_F(ShellSurfaceTest, SystemSurfaceHoldsTheLayerStorageWithPackedDepthStencil)
{
    LaunchWith(11);
    EXPECT_EQ(surface->api, 3);
    EXPECT_EQ(surface->systemWidth, 1334u);
    EXPECT_EQ(surface->systemHeight, 750u);
    EXPECT_EQ(surface->layer->StorageWidth(), 1334);
    EXPECT_EQ(surface->colorFormat, 32856u);
    EXPECT_EQ(surface->depthFormat, 35056u);
    // Zero stands for no separate target: the engine's color surface wraps the system renderbuffer
    // itself, as the check on renderColorBuffer shows.
    EXPECT_EQ(surface->targetFramebuffer, 0u);
    EXPECT_EQ(Attachment(surface->systemFramebuffer, GL_STENCIL_ATTACHMENT), GL_RENDERBUFFER);
    EXPECT_EQ(Recorded(surface->renderColorBuffer)->renderbuffer, surface->systemColorRenderbuffer);
    EXPECT_EQ(surface->systemColorBuffer, nullptr); // the engine draws straight into the system buffer
}

TEST_F(ShellSurfaceTest, SameParamsTwiceRecreateNothing)
{
    LaunchWith(11);
    RenderingSurfaceParams params;
    // The first call brings the surface to these params whatever the launch had chosen, so only
    // the second one is measured.
    Recreate(params);
    const Snapshot before(surface);
    Recreate(params);
    EXPECT_EQ(GlesCounters().framebuffersMade, before.framebuffers);
    EXPECT_EQ(GlesCounters().renderbuffersMade, before.renderbuffers);
    EXPECT_EQ(Recorder().surfacesMade, before.surfaces);
}

TEST_F(ShellSurfaceTest, WidthBackToZeroRestoresTheSystemWidthWithoutTouchingTheSystemBuffer)
{
    LaunchWith(11);
    RenderingSurfaceParams params;
    // A size other than the system's 1334 x 750 forces a separate target framebuffer.
    params.renderWidth = 640;
    params.renderHeight = 360;
    Recreate(params);
    EXPECT_EQ(surface->targetWidth, 640u);
    EXPECT_NE(surface->targetFramebuffer, 0u);
    const Snapshot before(surface);
    const uint32_t depthBefore = surface->depthRenderbuffer;
    // Zero asks for the system size, so the expected width is 1334 again and not 0.
    params.renderWidth = 0;
    params.renderHeight = 0;
    Recreate(params);
    EXPECT_EQ(surface->targetWidth, 1334u);
    EXPECT_EQ(surface->targetFramebuffer, 0u); // target recreated (now none)
    EXPECT_NE(surface->depthRenderbuffer, 0u); // depth recreated
    // GL may hand out a freed name again, so the grown counter, and not a changed name, shows that
    // the depth buffer was rebuilt.
    EXPECT_GT(GlesCounters().renderbuffersMade, before.renderbuffers);
    EXPECT_EQ(surface->systemColorRenderbuffer, before.system);              // system buffer kept
    EXPECT_EQ(Recorded(surface->renderColorBuffer)->descriptor.width, 1334); // engine surfaces updated
    (void)depthBefore;
}

TEST_F(ShellSurfaceTest, MultisampleAtSystemSizeResolvesStraightIntoTheSystemBuffer)
{
    LaunchWith(11);
    RenderingSurfaceParams params;
    // With four samples at the system size, the msaa framebuffer is the extra one: its resolve can
    // write to the system buffer, so neither a target nor a resolved surface is needed.
    params.msaaSamples = 4;
    Recreate(params);
    EXPECT_NE(surface->msaaFramebuffer, 0u);
    EXPECT_EQ(surface->targetFramebuffer, 0u);
    EXPECT_EQ(surface->resolvedColorBuffer, nullptr);
    EXPECT_EQ(Recorded(surface->renderColorBuffer)->descriptor.samples, 4);
    const int64_t resolves = GlesCounters().resolves;
    const int blits = Recorder().blits;
    main->Present();
    // One present costs one resolve and no engine blit. A blit here would mean an extra copy
    // through an intermediate target.
    EXPECT_EQ(GlesCounters().resolves, resolves + 1);
    EXPECT_EQ(Recorder().blits, blits);
}

TEST_F(ShellSurfaceTest, SmallerTargetIsBlittedEveryFrame)
{
    LaunchWith(11);
    RequestResolution(640, 360);
    m_Host->AdvancePeriods(2); // the repaint sees the wanted size and recreates
    EXPECT_EQ(surface->targetWidth, 640u);
    EXPECT_NE(surface->targetColorRT, 0u);
    ASSERT_NE(surface->systemColorBuffer, nullptr);
    const int blits = Recorder().blits;
    m_Host->AdvancePeriods(6);
    // Three blits in six periods: a frame falls on every second period, and each frame copies the
    // small target to the system buffer once.
    EXPECT_EQ(Recorder().blits, blits + 3);
    const Snapshot steady(surface);
    m_Host->AdvancePeriods(4);
    // Once the size has settled, further frames must reuse the framebuffers.
    EXPECT_EQ(GlesCounters().framebuffersMade, steady.framebuffers);
}

TEST_F(ShellSurfaceTest, WithoutPackedDepthStencilOnlyADepthAttachmentIsMade)
{
    kit::DeviceProfile device;
    // Packed depth-stencil is an extension in ES 2 but core in ES 3.0, hence renderer 8 for this
    // case.
    device.hiddenGLExtensions = {"GL_OES_packed_depth_stencil"};
    LaunchWith(8, device);
    EXPECT_EQ(surface->api, 2);
    EXPECT_FALSE(GlesExtensions().packedDepthStencilSupported);
    EXPECT_EQ(surface->depthFormat, 33190u);
    EXPECT_EQ(Attachment(surface->systemFramebuffer, GL_DEPTH_ATTACHMENT), GL_RENDERBUFFER);
    EXPECT_EQ(Attachment(surface->systemFramebuffer, GL_STENCIL_ATTACHMENT), GL_NONE);
}

TEST_F(ShellSurfaceTest, DisabledDepthLeavesAPlaceholderDepthSurface)
{
    Recorder().settings["disableDepthAndStencilBuffers"] = 1;
    LaunchWith(11);
    EXPECT_EQ(surface->disableDepthAndStencil, 1);
    EXPECT_EQ(surface->depthRenderbuffer, 0u);
    // The engine still gets a depth surface object, only one with no renderbuffer behind it.
    ASSERT_NE(surface->renderDepthBuffer, nullptr);
    EXPECT_TRUE(Recorded(surface->renderDepthBuffer)->placeholder);
}

TEST_F(ShellSurfaceTest, ASecondScreenGetsWindowViewAndSurfaceAtItsFirstEntryQuery)
{
    LaunchWith(11);
    kit::Screen* second = m_Host->ConnectScreen({1024, 768}, 1.0);
    DisplayConnection* connection = DisplayManager::Instance().Display(second);
    ASSERT_NE(connection, nullptr);
    // Connecting a screen makes just the connection. The window, view and surface wait until
    // GetDisplayEntry asks for this display.
    EXPECT_EQ(connection->GetView(), nullptr);
    EXPECT_EQ(connection->Surface(), nullptr);
    ASSERT_EQ(DisplayListCount(), 2);
    DisplayListEntry* entry = GetDisplayEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(connection->GetView(), nullptr);
    EXPECT_NE(connection->GetWindow(), nullptr);
    ASSERT_NE(connection->Surface(), nullptr);
    EXPECT_EQ(entry->renderingWidth, 1024);
    EXPECT_EQ(entry->renderingHeight, 768);
    m_Host->DisconnectScreen(second);
    EXPECT_EQ(DisplayManager::Instance().Display(second), nullptr);
    EXPECT_EQ(GetDisplayEntry(1), nullptr);
}

TEST_F(ShellSurfaceTest, ANinthScreenIsNeverListedNorOverflowsTheShellList)
{
    LaunchWith(11);
    std::vector<kit::Screen*> screens;
    for (int i = 0; i < 9; ++i)
        screens.push_back(m_Host->ConnectScreen({800, 600}, 1.0));
    // The main display counts too, so nine more make ten. The list stops at kMaxDisplays, and the
    // two screens connected last must not show up in it.
    EXPECT_EQ(DisplayManager::Instance().DisplayCount(), 10);
    EXPECT_EQ(DisplayListCount(), kMaxDisplays);
    for (int i = 0; i < kMaxDisplays; ++i)
    {
        EXPECT_NE(GetDisplayEntry(i)->display, screens[7]);
        EXPECT_NE(GetDisplayEntry(i)->display, screens[8]);
    }
}

TEST_F(ShellSurfaceTest, TextureCacheTargetWorksWhenARequestEnablesIt)
{
    LaunchWith(11);
    // Taken before the cache is enabled, so the last check can prove that disabling it gives back
    // the textures it made.
    const int64_t textures = GlesCounters().texturesLive;
    RenderingSurfaceParams params;
    params.useTextureCache = 1;
    Recreate(params);
    EXPECT_NE(surface->textureCache, nullptr);
    EXPECT_NE(surface->cachePixelBuffer, nullptr);
    ASSERT_NE(surface->targetColorRT, 0u);
    EXPECT_NE(surface->targetFramebuffer, 0u);
    {
        ScopedGLESContext scope(surface->context);
        glBindFramebuffer(GL_FRAMEBUFFER, surface->targetFramebuffer);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    const int blits = Recorder().blits;
    main->Present();
    // The cache texture is a target apart from the system buffer, so a blit is needed even though
    // the size was not changed.
    EXPECT_EQ(Recorder().blits, blits + 1);
    params.useTextureCache = 0;
    Recreate(params);
    EXPECT_EQ(surface->textureCache, nullptr);
    EXPECT_EQ(surface->targetColorRT, 0u);
    EXPECT_EQ(GlesCounters().texturesLive, textures);
}

TEST_F(ShellSurfaceTest, TextureCacheBuffersAreBoundedAtSixteenThousandPixelsASide)
{
    LaunchWith(11);
    void* cache = CreateTextureCache();
    ASSERT_NE(cache, nullptr);
    struct Case
    {
        uint32_t width, height;
        bool made;
    };
    // Each side alone may reach the bound; past it, or zero, nothing is allocated
    // (a product of two huge sides would otherwise overflow or exhaust memory).
    const Case cases[] = {{16384, 1, true},
                          {1, 16384, true},
                          {16385, 1, false},
                          {1, 16385, false},
                          {0, 4, false},
                          {4, 0, false},
                          {0xFFFFFFFFu, 0xFFFFFFFFu, false},
                          {65536, 65536, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Starts as a non-null dummy, so a refused size passes only if the call itself writes
        // null.
        void* pixels = reinterpret_cast<void*>(uintptr_t{1});
        void* texture = CreateCacheTexture(cache, c.width, c.height, &pixels);
        EXPECT_EQ(texture != nullptr, c.made);
        EXPECT_EQ(pixels != nullptr, c.made);
        if (texture != nullptr)
        {
            EXPECT_NE(GetGLTextureFromCVTextureCache(texture), 0u);
            ReleaseCacheTexture(texture);
        }
        // The pixel buffer is released separately from the texture. For refused sizes this call
        // gets null.
        ReleasePixelBuffer(pixels);
    }
    ReleaseTextureCache(cache);
}
