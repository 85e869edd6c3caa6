/*
 * Drives the Metal device's compute, texture-copy and kernel-constant paths on a test shell and
 * checks the commands its device recorded, the log and the resulting bytes. The fixture begins a
 * frame before a test body runs. Compute tests build a program blob, create a program from it, set
 * it, bind resources and then dispatch, in that order. Copy tests put textures under small fixed
 * IDs, label the one they care about and search the recorded commands for that label. Where real
 * bytes are checked, a read-back comes first so that the pending GPU work is finished.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Builds the blob that CreateComputeProgram takes: the kernel source as plain text, followed
// directly by three 32-bit thread counts, 12 bytes in native byte order. ComputeCode(8, 8, 1) ends
// in the words 8, 8 and 1, which a dispatch is later recorded with as threads=8x8x1.
std::vector<uint8_t> ComputeCode(uint32_t x, uint32_t y, uint32_t z)
{
    const char source[] = "kernel void computeMain(uint3 id [[thread_position_in_grid]]) {}\n";
    // sizeof counts the literal's terminating zero, so one is taken off; otherwise a zero byte
    // would sit between the text and the counts.
    std::vector<uint8_t> code(source, source + sizeof(source) - 1);
    const uint32_t threads[3] = {x, y, z};
    code.insert(code.end(), reinterpret_cast<const uint8_t*>(threads), reinterpret_cast<const uint8_t*>(threads) + 12);
    return code;
}

class GfxDeviceMetalComputeTest : public testing::Test
{
protected:
    // Members are built in declaration order and destroyed in reverse, so the device is created
    // while the shell exists and is gone before the shell is.
    MetalTestShell m_Shell;
    std::unique_ptr<GfxDevice> m_Owner{CreateGfxDeviceMetal(kGfxRendererMetal, 0)};
    // Bound by dereferencing m_Owner, so it has to stay declared after it.
    GfxDeviceMetal& m_Device = static_cast<GfxDeviceMetal&>(*m_Owner);

    void SetUp() override { m_Device.BeginFrame(); }
};

TEST_F(GfxDeviceMetalComputeTest, AThreadGroupAboveTheDevicesMaximumMakesNoProgram)
{
    ScopedLogCapture log;
    // 32 x 32 x 2 is 2048 threads, twice the 1024 that the shell's device accepts.
    const std::vector<uint8_t> code = ComputeCode(32, 32, 2);
    EXPECT_EQ(m_Device.CreateComputeProgram(code.data(), code.size()), nullptr);
    EXPECT_NE(log.ConsoleText().find("Metal: Compute shader has 2048 threads in a threadgroup which is more than the "
                                     "supported max of 1024 in this device\n"),
              std::string::npos)
        << log.ConsoleText();
}

TEST_F(GfxDeviceMetalComputeTest, EachDispatchNeedsItsOwnSetComputeProgram)
{
    const std::vector<uint8_t> code = ComputeCode(8, 8, 1);
    void* program = m_Device.CreateComputeProgram(code.data(), code.size());
    ASSERT_NE(program, nullptr);
    m_Device.SetComputeProgram(program);
    // This dispatch uses up the kernel encoder that SetComputeProgram prepared, so the identical
    // call after it adds no record and the count stays at 1.
    m_Device.DispatchComputeProgram(program, 4, 2, 1);
    m_Device.DispatchComputeProgram(program, 4, 2, 1); // the encoder is closed: nothing
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "dispatchThreadgroups 4x2x1 threads=8x8x1").size(), 1u);
    // Setting the same program again is enough to make the next dispatch count. The record is not
    // cleared in between, so the total goes from 1 to 2.
    m_Device.SetComputeProgram(program);
    m_Device.DispatchComputeProgram(program, 4, 2, 1);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "dispatchThreadgroups 4x2x1 threads=8x8x1").size(), 2u);
    m_Device.DestroyComputeProgram(program);
    // DestroyComputeProgram takes the pointer by reference and nulls it, which leaves the caller
    // without a dangling handle.
    EXPECT_EQ(program, nullptr);
}

TEST_F(GfxDeviceMetalComputeTest, ReadingABufferADispatchWroteCommitsAndWaitsForIt)
{
    const std::vector<uint8_t> code = ComputeCode(8, 1, 1);
    void* program = m_Device.CreateComputeProgram(code.data(), code.size());
    ASSERT_NE(program, nullptr);
    // Buffer 5 has 4 elements of 4 bytes, the same 16 bytes that the values array below can hold.
    m_Device.CreateComputeBuffer(5, 4, 4, 0);
    m_Device.SetComputeProgram(program);
    // The ID in place 0 of this array is recorded as a bind of Compute_5 at index=0.
    const int32_t buffers[1] = {5};
    m_Device.UpdateComputeResources(0, nullptr, 1, buffers);
    m_Device.DispatchComputeProgram(program, 1, 1, 1);
    // Taken before the read, because the read makes the device go on to another command buffer.
    // The Ref keeps this one alive so that its status can still be asked afterwards.
    metal::Ref<metal::CommandBuffer> dispatched(m_Device.GetCurrentCommandBuffer());
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setBuffer Compute_5 offset=0 index=0").size(), 1u);
    // Filled with ones so that the zero expected below must have come from the buffer: a new
    // compute buffer starts zeroed and the kernel's body writes nothing.
    uint32_t values[4] = {1, 1, 1, 1};
    m_Device.GetComputeBufferData(5, values, sizeof(values), 0);
    EXPECT_EQ(dispatched->Status(), metal::kCommandBufferCompleted) << "the read waited for the dispatch";
    EXPECT_NE(m_Device.GetCurrentCommandBuffer(), dispatched.Get()) << "and the device went on in a new buffer";
    EXPECT_EQ(values[0], 0u);
    m_Device.DestroyComputeProgram(program);
}

TEST_F(GfxDeviceMetalComputeTest, RandomWriteTargetsOfIndexEightAreRefused)
{
    ScopedLogCapture log;
    // Index 3 is accepted without a message, so the one warning expected below belongs to index 8.
    // It is also this target that HasRandomWriteTargets reports until the clear.
    m_Device.SetRandomWriteTargetTexture(3, 12);
    m_Device.SetRandomWriteTargetTexture(8, 12);
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"Random write target index out of bounds"});
    EXPECT_TRUE(m_Device.HasRandomWriteTargets());
    m_Device.ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device.HasRandomWriteTargets());
}

TEST_F(GfxDeviceMetalComputeTest, CopyingTwoCubesWithThreeMipsCopiesEveryFaceAndLevel)
{
    // Six faces, each a chain of 16, 8 and 4 pixel levels at 4 bytes a pixel: 256 + 64 + 16 = 336
    // pixels, so 1344 bytes a face and 8064 in all.
    std::vector<uint8_t> faces(6 * (16 * 16 + 8 * 8 + 4 * 4) * 4, 0x7E);
    // The distance from one face's data to the next covers the face's whole mip chain, not just
    // its top level.
    const int32_t faceBytes = (16 * 16 + 8 * 8 + 4 * 4) * 4;
    m_Device.UploadTextureCube(21, faces.data(), faces.size(), faceBytes, 16, 4, 3, 0);
    std::vector<uint8_t> zeros(faces.size(), 0);
    m_Device.UploadTextureCube(22, zeros.data(), zeros.size(), faceBytes, 16, 4, 3, 0);
    GetMetalTexture(21)->SetLabel("from");
    m_Device.CopyTexture(21, 22);
    // 6 faces times 3 levels make 18 separate copy commands.
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "copyFromTexture from").size(), 18u);
    // The array merely gives the one pixel's 4 bytes a place to go. Without this wait the copies
    // might not have run when the image is looked at below.
    m_Device.ReadPixels(0, 0, 1, 1, zeros.data()); // commits and waits
    // The last level (4 x 4) of the last face is checked, the one a loop ending too early would
    // miss; the destination was uploaded as zeros.
    EXPECT_EQ(GetMetalTexture(22)->Image(2, 5).front(), 0x7E) << "the copies are real";
    m_Device.DeleteTexture(21);
    m_Device.DeleteTexture(22);
}
// A whole-texture copy between these two formats is drawn, while the region copy in the next test
// moves bytes through a view. One slice with two levels makes two passes, two pipeline binds and
// two draws of six indices.
TEST_F(GfxDeviceMetalComputeTest, ACopyIntoAnotherViewCompatibleFormatDrawsOneQuadPerSliceAndLevel)
{
    // Two levels, 16 x 16 and 8 x 8, at 4 bytes a pixel: 1024 + 256 = 1280 bytes, used to fill
    // both textures.
    std::vector<uint8_t> rgba(16 * 16 * 4 + 8 * 8 * 4, 0x40);
    m_Device.UploadTexture2D(41, 2, rgba.data(), rgba.size(), 16, 16, 4, 2, 0);  // RGBA8
    m_Device.UploadTexture2D(42, 2, rgba.data(), rgba.size(), 16, 16, 14, 2, 0); // BGRA8
    GetMetalTexture(42)->SetLabel("converted");
    m_Device.CopyTexture(41, 42);
    EXPECT_TRUE(RecordedLines(*m_Shell.Device(), "copyFromTexture").empty());
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "beginPass color0(converted level=0").size(), 1u);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "beginPass color0(converted level=1").size(), 1u);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setRenderPipelineState Final Blit").size(), 2u);
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "drawIndexedPrimitives type=3 count=6").size(), 2u);
    m_Device.DeleteTexture(41);
    m_Device.DeleteTexture(42);
}

TEST_F(GfxDeviceMetalComputeTest, ARegionCopyBetweenCompatibleFormatsGoesThroughAView)
{
    // No two bytes are equal, so a wrong texel or a swapped channel shows. The pixel at (1, 1) is
    // the last one, 13 to 16.
    const uint8_t rgba[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    m_Device.UploadTexture2D(31, 2, rgba, sizeof(rgba), 2, 2, 4, 1, 0); // RGBA8
    std::vector<uint8_t> zeros(4 * 4 * 4, 0);
    m_Device.UploadTexture2D(32, 2, zeros.data(), zeros.size(), 4, 4, 14, 1, 0); // BGRA8
    // Takes the 1 x 1 block at (1, 1) of texture 31 to (3, 0) of texture 32. Rows count as they
    // were uploaded, without a flip.
    m_Device.CopyTextureRegion(31, 0, 0, 1, 1, 1, 1, 32, 0, 0, 3, 0);
    m_Device.ReadPixels(0, 0, 1, 1, zeros.data()); // commits and waits
    uint8_t pixel[4] = {};
    // Had the copy converted colours from RGBA to BGRA, the first and third bytes would have
    // traded places and the texel would read 15, 14, 13, 16.
    GetMetalTexture(32)->GetBytes(pixel, 4, {{3, 0, 0}, {1, 1, 1}}, 0, 0);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{13, 14, 15, 16})) << "bytes, not colours";
    m_Device.DeleteTexture(31);
    m_Device.DeleteTexture(32);
}
} // namespace

namespace
{
// Kernel constants go through the ring: each buffer's bytes, taken back to
// back from the data, land in one block and bind at the buffer's place.
TEST_F(GfxDeviceMetalComputeTest, ComputeConstantsAreCopiedIntoTheRingAndBoundAtTheirPlace)
{
    const std::vector<uint8_t> code = ComputeCode(8, 1, 1);
    void* program = m_Device.CreateComputeProgram(code.data(), code.size());
    ASSERT_NE(program, nullptr);
    // The buffers take bytes 0-15 and 16-115 of the 116 data bytes. In the ring they begin at 0
    // and 64, as the 16 bytes of the first are rounded up to the next multiple of 64.
    const uint32_t sizes[2] = {16, 100};
    int32_t ids[2] = {};
    m_Device.CreateComputeConstantBuffers(2, sizes, ids);
    ASSERT_NE(ids[0], 0);
    ASSERT_NE(ids[1], 0);
    EXPECT_NE(ids[0], ids[1]);
    std::vector<uint8_t> data(116);
    // Byte i holds i + 1, so no value repeats and none is zero; a copy taken from a shifted place
    // cannot compare equal.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i + 1);

    m_Device.UpdateComputeConstantBuffers(2, ids, 3, data.data());
    EXPECT_TRUE(RecordedLines(*m_Shell.Device(), "setBuffer ScratchBuffer").empty())
        << "no kernel prepared: nothing bound";

    m_Device.SetComputeProgram(program);
    // The mask has only bit 0 set here, where the call above passed both bits (3), yet two binds
    // are expected.
    m_Device.UpdateComputeConstantBuffers(2, ids, 1, data.data());
    const std::vector<std::string> binds = RecordedLines(*m_Shell.Device(), "setBuffer ScratchBuffer");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_NE(binds[0].find("offset=0 index=0"), std::string::npos) << binds[0];
    EXPECT_NE(binds[1].find("offset=64 index=1"), std::string::npos) << binds[1];
    const uint8_t* first = m_Device.Ring().BufferData(0, 0);
    const uint8_t* second = m_Device.Ring().BufferData(0, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second - first, 64) << "the second buffer starts on the next 64-byte boundary";
    EXPECT_EQ(std::memcmp(first, data.data(), 16), 0);
    EXPECT_EQ(std::memcmp(second, data.data() + 16, 100), 0) << "every buffer is copied, whatever the dirty mask";
    m_Device.DispatchComputeProgram(program, 1, 1, 1);

    // A destroyed buffer is no longer laid out.
    m_Device.DestroyComputeConstantBuffers(1, &ids[1]);
    EXPECT_EQ(ids[1], 0);
    // Drops the two ring binds recorded above, so that the count of 1 below belongs to this round
    // alone.
    m_Shell.Device()->ClearEncodedCommands();
    m_Device.SetComputeProgram(program);
    // 12345 is an ID the device never handed to this test. Its entry yields no bind, which leaves
    // one line for the two entries passed.
    int32_t remaining[2] = {ids[0], 12345};
    m_Device.UpdateComputeConstantBuffers(2, remaining, 3, data.data());
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setBuffer ScratchBuffer").size(), 1u);
    m_Device.DispatchComputeProgram(program, 1, 1, 1);
    m_Device.DestroyComputeConstantBuffers(1, ids);
    m_Device.DestroyComputeProgram(program);
}
} // namespace

namespace
{
// Formats whose pixels differ in size cannot share a view: the copy converts
// with the shader blitter into a colour destination, and is refused (with a
// message, nothing copied) into a compressed one or as a region.
TEST_F(GfxDeviceMetalComputeTest, CopiesBetweenPixelSizesConvertIntoColourFormatsAndAreRefusedOtherwise)
{
    // One row per copy path. The drawn flag settles two checks at once: whether a pass on the
    // destination is recorded, and, inverted, whether the refusal is logged.
    struct Case
    {
        uint32_t destinationFormat;
        bool region;
        bool drawn;
    };
    const Case cases[] = {
        {metal::kPixelFormatRG8Unorm, false, true}, // 4 bytes into 2: drawn
        {160, false, false},                        // into PVRTC blocks: refused
        {metal::kPixelFormatRG8Unorm, true, false}, // a region cannot be drawn
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.destinationFormat << (c.region ? " region" : ""));
        // A capture per row keeps one row's refusal out of the next row's check, just as clearing
        // the commands does for the recorded passes.
        ScopedLogCapture log;
        m_Shell.Device()->ClearEncodedCommands();
        metal::TextureDescriptor desc;
        desc.width = desc.height = 16;
        desc.pixelFormat = metal::kPixelFormatRGBA8Unorm;
        // Adopt takes over the reference that NewTexture returns. The texture map retains its own
        // on registration, so DeleteTexture and these Refs each let go of a separate one.
        metal::Ref<metal::Texture> source = metal::Ref<metal::Texture>::Adopt(m_Shell.Device()->NewTexture(desc));
        desc.pixelFormat = c.destinationFormat;
        metal::Ref<metal::Texture> destination = metal::Ref<metal::Texture>::Adopt(m_Shell.Device()->NewTexture(desc));
        ASSERT_TRUE(destination);
        destination->SetLabel("into");
        RegisterMetalTexture(51, source.Get());
        RegisterMetalTexture(52, destination.Get());
        if (c.region)
            m_Device.CopyTextureRegion(51, 0, 0, 0, 0, 4, 4, 52, 0, 0, 0, 0);
        else
            m_Device.CopyTexture(51, 52);
        EXPECT_TRUE(RecordedLines(*m_Shell.Device(), "copyFromTexture").empty());
        EXPECT_EQ(RecordedLines(*m_Shell.Device(), "beginPass color0(into level=0").size(), c.drawn ? 1u : 0u);
        // The source is RGBA8Unorm, format 70, in each row, so just the destination's number
        // varies in the message.
        const std::string refused =
            "Metal: Copy from pixel format 70 to " + std::to_string(c.destinationFormat) + " is not supported\n";
        // The message must be there exactly when nothing was drawn, so a silent refusal fails as
        // well as a draw that also complains.
        EXPECT_EQ(log.ConsoleText().find(refused) != std::string::npos, !c.drawn) << log.ConsoleText();
        m_Device.DeleteTexture(51);
        m_Device.DeleteTexture(52);
    }
}
} // namespace
