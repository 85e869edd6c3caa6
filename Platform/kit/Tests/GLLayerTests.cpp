/*
 * Exercises kit::GLContext and kit::GLLayer on a real GL ES context: layer storage and its size,
 * presenting with capture, sharing between contexts, and heap behaviour under a software driver.
 * LayerFixture sets up a view in a window with a renderbuffer bound, ready to receive the layer's
 * storage. GL calls act on the current context, so each test depends on which one was made current
 * last.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Platform/kit/GLContext.h"
#include "Platform/kit/GLLayer.h"

namespace
{
// Members are destroyed in reverse order, so the view goes before the window, the window before
// the screen it points to, and the context last of all.
struct LayerFixture
{
    std::unique_ptr<kit::GLContext> context;
    kit::Screen screen{{667, 375}, 2.0, true};
    kit::Window window{screen.Bounds(), &screen};
    kit::GLView view{screen.Bounds()};
    GLuint renderbuffer = 0, framebuffer = 0;

    explicit LayerFixture(int api)
    {
        context = kit::GLContext::Create(api);
        // A constructor cannot report the failure through ASSERT, so it stops before any GL call
        // and the tests check context themselves.
        if (!context)
            return;
        kit::GLContext::SetCurrent(context.get());
        view.SetContentScaleFactor(2.0);
        window.AddSubview(&view);
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glGenFramebuffers(1, &framebuffer);
    }
    ~LayerFixture()
    {
        if (!context)
            return;
        // The names must be deleted while the context is still current; after SetCurrent(nullptr)
        // these calls would have nothing to act on.
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
        kit::GLContext::SetCurrent(nullptr);
    }
};
} // namespace

TEST(GLLayerTests, StorageIsBoundsTimesScaleAndPresentCapturesAndRestoresBindings)
{
    for (int api : {2, 3})
    {
        LayerFixture f(api);
        ASSERT_TRUE(f.context) << "ES " << api;
        kit::GLLayer* layer = f.view.GetGLLayer();
        layer->SetCaptureEnabled(true);
        // The storage goes to the renderbuffer the fixture left bound. Its size is 667 x 375
        // points times the scale of 2, so 1334 x 750 pixels.
        ASSERT_TRUE(f.context->RenderbufferStorageFromLayer(layer));
        EXPECT_EQ(layer->StorageWidth(), 1334);
        EXPECT_EQ(layer->StorageHeight(), 750);
        glBindFramebuffer(GL_FRAMEBUFFER, f.framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, f.renderbuffer);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 10, 10); // only the bottom-left corner is cleared green
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // With the scissor test off, this clear covers the whole buffer, the green corner
        // included, so the captured pixel must be red.
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The scissor test is off and the pack alignment is 4 by default. Setting both to
        // something else makes a present that resets them, or fails to put them back, show up
        // below.
        glEnable(GL_SCISSOR_TEST);
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        GLuint otherRenderbuffer = 0;
        glGenRenderbuffers(1, &otherRenderbuffer);
        // Generating a name binds nothing; the layer's renderbuffer stays the bound one for the
        // present and for the binding check after it.
        glBindRenderbuffer(GL_RENDERBUFFER, f.renderbuffer);
        ASSERT_TRUE(f.context->PresentRenderbuffer());
        // The point is the middle of the 1334 x 750 pixels, and the value is opaque red.
        EXPECT_EQ(layer->CapturedPixel(667, 375), 0xFF0000FFu);
        EXPECT_EQ(layer->PresentCount(), 1);
        GLint value = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
        EXPECT_EQ(static_cast<GLuint>(value), f.framebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &value);
        EXPECT_EQ(static_cast<GLuint>(value), f.renderbuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &value);
        EXPECT_EQ(value, 8);
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        glDeleteRenderbuffers(1, &otherRenderbuffer);
    }
}

TEST(GLLayerTests, PresentWithoutLayerStorageFailsAndDetachingDropsTheStorage)
{
    LayerFixture f(3);
    ASSERT_TRUE(f.context);
    // The fixture's renderbuffer is bound but has no layer storage yet, so there is nothing to
    // present.
    EXPECT_FALSE(f.context->PresentRenderbuffer());
    kit::GLLayer* layer = f.view.GetGLLayer();
    ASSERT_TRUE(f.context->RenderbufferStorageFromLayer(layer));
    EXPECT_TRUE(layer->HasStorage());
    // A null layer is the way to detach; the call itself succeeds, and presenting fails again
    // afterwards.
    ASSERT_TRUE(f.context->RenderbufferStorageFromLayer(nullptr));
    EXPECT_FALSE(layer->HasStorage());
    EXPECT_FALSE(f.context->PresentRenderbuffer());
}

TEST(GLLayerTests, SharedContextsSeeTheSameObjectsAndTheProfileLimitsTheApi)
{
    auto first = kit::GLContext::Create(3);
    ASSERT_TRUE(first);
    auto second = kit::GLContext::Create(3, first.get());
    ASSERT_TRUE(second);
    EXPECT_EQ(first->Group(), second->Group());
    kit::GLContext::SetCurrent(first.get());
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The bind is needed: glGenTextures only reserves a name, and glIsTexture answers false until
    // the name is first bound.
    glBindTexture(GL_TEXTURE_2D, texture);
    kit::GLContext::SetCurrent(second.get());
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_EQ(kit::GLContext::Current(), second.get());
    kit::GLContext::SetCurrent(nullptr);
    EXPECT_EQ(kit::GLContext::Current(), nullptr);
    EXPECT_FALSE(kit::GLContext::Create(4));
}

TEST(GLLayerTests, AGroupOutlivesTheContextThatStartedIt)
{
    auto first = kit::GLContext::Create(3);
    auto second = kit::GLContext::Create(3, first.get());
    ASSERT_TRUE(second);
    // The third context joins through the second after the first is gone, so the group must not be
    // owned by the context that started it.
    first.reset();
    auto third = kit::GLContext::Create(3, second.get());
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Group(), second->Group());
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
// For compilers without __has_feature. AddressSanitizer brings its own allocator, and mallinfo2
// would then not describe the blocks under test.
#define VELTO_KIT_GLIBC_HEAP 1
#elif defined(__GLIBC__) && defined(__has_feature)
#if !__has_feature(address_sanitizer)
// Asked in a nested condition because a preprocessor that lacks __has_feature cannot parse the
// call, even behind a defined() check on the same line.
#define VELTO_KIT_GLIBC_HEAP 1
#endif
#endif

#if defined(VELTO_KIT_GLIBC_HEAP)
// A software driver allocates and frees each draw's vertex memory: with the C
// library's default thresholds a large block was mapped and unmapped, or the
// heap top handed back, every time, and each draw's first writes were page
// faults. With a software display up, such a block comes from the heap and
// stays there once freed.
TEST(GLLayerTests, ASoftwareDisplayKeepsLargeFreedBlocksInTheHeap)
{
    auto context = kit::GLContext::Create(3);
    ASSERT_TRUE(context);
    if (!kit::EglDriverDrawsInSoftware(kit::EglDisplayHandle()))
        GTEST_SKIP() << "the display's driver draws in hardware";
    // Taken once the context exists, so that allocations made while creating it do not count as a
    // change.
    const struct mallinfo2 before = mallinfo2();
    // 16 MiB, far above glibc's default mmap threshold of 128 KiB, so with default settings malloc
    // would map it separately.
    constexpr size_t kBlock = size_t{16} << 20;
    auto* block = static_cast<volatile char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    // The volatile writes keep the compiler from dropping the malloc and free as unused.
    block[0] = 1;
    block[kBlock - 1] = 1;
    const struct mallinfo2 held = mallinfo2();
    // hblks counts separately mapped blocks; an unchanged count means the block came from the
    // heap.
    EXPECT_EQ(held.hblks, before.hblks) << "the block was mapped on its own";
    std::free(const_cast<char*>(block));
    const struct mallinfo2 after = mallinfo2();
    // arena is the heap's size without mapped blocks, and it would shrink if free trimmed the top.
    EXPECT_GE(after.arena, held.arena) << "the freed heap top was handed back";
}
#endif
