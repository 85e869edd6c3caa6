/*
 * Exercises the kit through its public calls: a render and blit pass read back as bytes, the
 * completion order of command buffers, library lookup and injected failure, pool lifetimes, and
 * image size arithmetic. Results of New and Create calls that are kept go straight into
 * Ref::Adopt, so the reference they carry is dropped once at scope end. Each test makes what it
 * needs and shares no state beyond the process-wide counters.
 */
#include "Platform/metal/Metal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
using metal::Ref;

Ref<metal::Texture> MakeTexture(metal::Device& device, uint32_t format, uint32_t width, uint32_t height,
                                uint32_t levels = 1, uint32_t type = metal::kTextureType2D)
{
    metal::TextureDescriptor desc;
    desc.pixelFormat = format;
    desc.width = width;
    desc.height = height;
    desc.mipmapLevelCount = levels;
    desc.textureType = type;
    // Adopt, not the Ref constructor: NewTexture already hands over one reference, and a second
    // Retain would keep the texture alive for good.
    return Ref<metal::Texture>::Adopt(device.NewTexture(desc));
}

TEST(MetalKitTest, ClearLoadActionResolveAndBlitWriteRealBytes)
{
    Ref<metal::Device> device = Ref<metal::Device>::Adopt(metal::Device::Create({}));
    Ref<metal::CommandQueue> queue = Ref<metal::CommandQueue>::Adopt(device->NewCommandQueue());
    Ref<metal::Texture> msaa = MakeTexture(*device, metal::kPixelFormatRGBA8Unorm, 4, 2);
    Ref<metal::Texture> resolved = MakeTexture(*device, metal::kPixelFormatRGBA8Unorm, 4, 2);
    Ref<metal::Texture> copy = MakeTexture(*device, metal::kPixelFormatRGBA8Unorm, 4, 2);

    Ref<metal::CommandBuffer> buffer = Ref<metal::CommandBuffer>::Adopt(queue->NewCommandBuffer());
    Ref<metal::RenderPassDescriptor> pass = Ref<metal::RenderPassDescriptor>::Adopt(new metal::RenderPassDescriptor());
    pass->colorAttachments[0].texture = msaa;
    pass->colorAttachments[0].loadAction = metal::kLoadActionClear;
    pass->colorAttachments[0].storeAction = metal::kStoreActionMultisampleResolve;
    pass->colorAttachments[0].resolveTexture = resolved;
    // Read back as 0xFF8000: 1.0 gives 255, and 0.5 gives 127.5, which is expected to round up to
    // 128 (0x80).
    pass->colorAttachments[0].clearColor = {1.0, 0.5, 0.0, 1.0};
    Ref<metal::RenderCommandEncoder> render =
        Ref<metal::RenderCommandEncoder>::Adopt(buffer->NewRenderCommandEncoder(pass.Get()));
    ASSERT_TRUE(render);
    EXPECT_EQ(buffer->NewBlitCommandEncoder(), nullptr) << "a second encoder while one is open";
    render->EndEncoding();
    Ref<metal::BlitCommandEncoder> blit = Ref<metal::BlitCommandEncoder>::Adopt(buffer->NewBlitCommandEncoder());
    // Takes source columns 1 and 2 of both rows and puts them at columns 0 and 1, so columns 2 and
    // 3 of the copy keep their initial zeros.
    blit->CopyFromTexture(resolved.Get(), 0, 0, {1, 0, 0}, {2, 2, 1}, copy.Get(), 0, 0, {0, 0, 0});
    blit->EndEncoding();
    buffer->Commit();
    buffer->WaitUntilCompleted();

    uint8_t pixels[4 * 2 * 4] = {};
    // A row is 4 pixels of 4 bytes, hence the stride of 16.
    ASSERT_TRUE(resolved->GetBytes(pixels, 16, {{0, 0, 0}, {4, 2, 1}}, 0, 0));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pixels[i * 4 + 0] << 16 | pixels[i * 4 + 1] << 8 | pixels[i * 4 + 2], 0xFF8000) << i;
    ASSERT_TRUE(copy->GetBytes(pixels, 16, {{0, 0, 0}, {4, 2, 1}}, 0, 0));
    EXPECT_EQ(pixels[0], 255);   // copied
    EXPECT_EQ(pixels[2 * 4], 0); // outside the copied 2 x 2
    // Starts at x = 3 and is 2 wide, so it would end at 5 in a texture 4 wide.
    EXPECT_FALSE(copy->GetBytes(pixels, 16, {{3, 0, 0}, {2, 1, 1}}, 0, 0)) << "a region past the edge";
}

TEST(MetalKitTest, BuffersCompleteInEnqueueOrderAndPauseHoldsThem)
{
    Ref<metal::Device> device = Ref<metal::Device>::Adopt(metal::Device::Create({}));
    Ref<metal::CommandQueue> queue = Ref<metal::CommandQueue>::Adopt(device->NewCommandQueue());
    // Paused so that nothing completes on its own and each CompleteOldest call can be checked.
    device->PauseGpu();
    std::atomic<int> order{0};
    int first = 0, second = 0;
    Ref<metal::CommandBuffer> a = Ref<metal::CommandBuffer>::Adopt(queue->NewCommandBuffer());
    Ref<metal::CommandBuffer> b = Ref<metal::CommandBuffer>::Adopt(queue->NewCommandBuffer());
    a->Enqueue();
    b->Enqueue();
    a->AddCompletedHandler([&](metal::CommandBuffer*) { first = ++order; });
    b->AddCompletedHandler([&](metal::CommandBuffer*) { second = ++order; });
    // Committed in the opposite order to Enqueue: the place in the queue must come from Enqueue,
    // so b cannot finish while a is uncommitted.
    b->Commit();
    EXPECT_FALSE(device->CompleteOldest()) << "b waits for a, enqueued before it";
    a->Commit();
    EXPECT_EQ(device->PendingCount(), 2u);
    EXPECT_TRUE(device->CompleteOldest());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(b->Status(), metal::kCommandBufferCommitted);
    device->ResumeGpu();
    b->WaitUntilCompleted();
    // Both handlers draw from the same counter, so 2 shows that b finished after a. The handler
    // has to have run by the time the wait returns.
    EXPECT_EQ(second, 2);
}

TEST(MetalKitTest, LibraryFindsEntryPointsAndFailuresAreInjected)
{
    Ref<metal::Device> device = Ref<metal::Device>::Adopt(metal::Device::Create({}));
    const char* source = "struct V { float4 p [[position]]; };\n"
                         "vertex V vert_main(uint id [[vertex_id]]) { return V(); }\n"
                         "fragment half4 frag_main(V in [[stage_in]]) { return half4(1); }\n"
                         "kernel void kern(uint3 id [[thread_position_in_grid]]) {}\n";
    Ref<metal::Library> library = Ref<metal::Library>::Adopt(device->NewLibraryWithSource(source, nullptr, nullptr));
    ASSERT_TRUE(library);
    // The names are expected in source order, with the struct left out.
    EXPECT_EQ(library->FunctionNames(), (std::vector<std::string>{"vert_main", "frag_main", "kern"}));
    Ref<metal::Function> kernel = Ref<metal::Function>::Adopt(library->NewFunctionWithName("kern"));
    ASSERT_TRUE(kernel);
    EXPECT_EQ(kernel->FunctionType(), metal::kFunctionTypeKernel);
    EXPECT_EQ(library->NewFunctionWithName("missing"), nullptr);

    metal::Error error;
    // Arms one failure: the next call returns null and fills the error, and the one after it
    // succeeds with the same source.
    device->FailNextLibrary("syntax error");
    EXPECT_EQ(device->NewLibraryWithSource(source, nullptr, &error), nullptr);
    EXPECT_EQ(error.description, "syntax error");
    Ref<metal::Library> again = Ref<metal::Library>::Adopt(device->NewLibraryWithSource(source, nullptr, nullptr));
    EXPECT_TRUE(again) << "a failure is answered once";
}

TEST(MetalKitTest, AutoreleasePoolsReleaseOnCloseAndCountPushes)
{
    const int64_t live = metal::Object::LiveCount();
    const int64_t pushes = metal::AutoreleasePool::PushCount();
    {
        metal::AutoreleasePool outer;
        metal::Buffer* kept = nullptr;
        {
            metal::AutoreleasePool inner;
            Ref<metal::Device> device = Ref<metal::Device>::Adopt(metal::Device::Create({}));
            kept = device->NewBuffer(16, 0);
            // Count of the buffer: 1 from NewBuffer, 2 after this. Autorelease only passes one of
            // the two to the pool, so the count stays 2 until inner closes and leaves 1, which the
            // explicit Release drops.
            kept->Retain();
            kept->Autorelease();
            EXPECT_EQ(metal::AutoreleasePool::PendingCount(), 1u);
            EXPECT_EQ(metal::AutoreleasePool::Depth(), 2);
            EXPECT_EQ(kept->RetainCount(), 2);
        }
        EXPECT_EQ(kept->RetainCount(), 1);
        kept->Release();
    }
    EXPECT_EQ(metal::AutoreleasePool::PushCount(), pushes + 2);
    // The device reference, declared after inner, is dropped before that pool drains; back at the
    // starting count, neither device nor buffer is left over.
    EXPECT_EQ(metal::Object::LiveCount(), live);
}

TEST(MetalKitTest, CompressedLevelsAreStoredInWholeBlocks)
{
    EXPECT_EQ(metal::BytesPerImage(metal::kPixelFormatRGBA8Unorm, 3, 2), 24u);
    // Two bits per pixel, so four pixels to a byte: 4096 bytes.
    EXPECT_EQ(metal::BytesPerImage(metal::kPixelFormatPVRTC_RGB_2BPP, 128, 128), 128u * 128 / 4);
    EXPECT_EQ(metal::BytesPerImage(metal::kPixelFormatPVRTC_RGB_2BPP, 4, 4), 32u) << "at least 2 x 2 blocks";
    // Five pixels need two 4-pixel blocks each way, so 4 blocks of 8 bytes.
    EXPECT_EQ(metal::BytesPerImage(metal::kPixelFormatEAC_R11Unorm, 5, 5), 4u * 8);
    // 13 wide spills into a second 12-pixel block while 12 high fits one, so 2 x 1 blocks of 16
    // bytes.
    EXPECT_EQ(metal::BytesPerImage(metal::kPixelFormatASTC_12x12_LDR, 13, 12), 2u * 16);
}
} // namespace
