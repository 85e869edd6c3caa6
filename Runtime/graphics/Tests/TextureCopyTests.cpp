// Texture copies on the recording device: the checks in their order with
// their messages, what reaches the device, and the readable copies kept in
// step.
#include "Runtime/graphics/TextureCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"
#include "Runtime/graphics/Texture2D.h"

namespace
{
// The callback covers both classes that NewCopyTexture and NewCopyCube create below.
const TestClassRegistration s_RegisterTextureCopyClasses(
    []
    {
        Texture2D::RegisterClass();
        Cubemap::RegisterClass();
    });

// Builds small textures whose readable stores can be filled and inspected, and counts the copies
// the recording device was asked for. A test can so check three results apart: the return value,
// the logged message and the device calls.
class TextureCopyTest : public TextureDeviceFixture
{
protected:
    // Without `mips` the texture has a single level; with it the chain runs down to 1 x 1, so 4 x
    // 4 gets three levels. The check is an EXPECT because googletest's ASSERT macros return
    // without a value and cannot be used in a function that returns one.
    Texture2D* NewCopyTexture(int32_t width, int32_t height, TextureFormat format, bool mips = false)
    {
        Texture2D* texture = NewTexture<Texture2D>();
        EXPECT_TRUE(
            texture->InitTexture(width, height, static_cast<int32_t>(format), mips ? kTextureInitMipmaps : 0u, 1, -1));
        return texture;
    }
    Cubemap* NewCopyCube(int32_t edge)
    {
        Cubemap* cube = NewTexture<Cubemap>();
        EXPECT_TRUE(cube->InitTexture(edge, edge, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, -1));
        return cube;
    }
    // Adds up the whole, slice and region entry points, so 0 means the device got no copy through
    // any of the three.
    size_t DeviceCopies() const
    {
        return m_Device.CallsOf(RecordingGfxDevice::kSlot_CopyTexture).size() +
               m_Device.CallsOf(RecordingGfxDevice::kSlot_CopyTextureSlice).size() +
               m_Device.CallsOf(RecordingGfxDevice::kSlot_CopyTextureRegion).size();
    }
    // Fails unless the capture holds exactly one error. On an empty log it returns an empty
    // string, so the caller's comparison fails as well instead of indexing an empty vector.
    // Because it counts everything captured so far, each refused call needs a capture with no
    // earlier error in it.
    static std::string OnlyError(const ScopedLogCapture& log)
    {
        const std::vector<std::string> errors = log.Errors();
        EXPECT_EQ(errors.size(), 1u);
        return errors.empty() ? std::string() : errors[0];
    }
};

TEST_F(TextureCopyTest, WholeCopiesRefuseItselfAndMismatchedTypes)
{
    Texture2D* flat = NewCopyTexture(4, 4, TextureFormat::RGBA32);
    Cubemap* cube = NewCopyCube(4);
    {
        ScopedLogCapture log;
        EXPECT_FALSE(CopyTexture(flat, flat));
        EXPECT_EQ(OnlyError(log),
                  "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.");
    }
    {
        ScopedLogCapture log;
        // Edge and format are equal on both sides, which leaves the texture type as the mismatch
        // that the message must name.
        EXPECT_FALSE(CopyTexture(flat, cube));
        EXPECT_EQ(OnlyError(log), "Graphics.CopyTexture called with mismatching texture types (src=2 dst=4)");
    }
    {
        ScopedLogCapture log;
        EXPECT_FALSE(CopyTexture(nullptr, flat));
        EXPECT_EQ(OnlyError(log), "Graphics.CopyTexture called with null source texture");
    }
    EXPECT_EQ(DeviceCopies(), 0u);
}

// Same sizes but other formats: the readable byte counts differ, and the
// device is not asked either.
TEST_F(TextureCopyTest, UnequalReadableByteCountsCopyNothingOnTheDevice)
{
    Texture2D* rgba = NewCopyTexture(4, 4, TextureFormat::RGBA32);
    Texture2D* rgb = NewCopyTexture(4, 4, TextureFormat::RGB24);
    ScopedLogCapture log;
    EXPECT_FALSE(CopyTexture(rgba, rgb));
    // 4 x 4 pixels take 4 bytes each in RGBA32 and 3 in RGB24: 64 against 48.
    EXPECT_EQ(OnlyError(log), "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                              "incompatible? (srcsize=64 dstsize=48)");
    EXPECT_EQ(DeviceCopies(), 0u);

    // Equal formats: the device copies, and so do the readable pixels.
    Texture2D* other = NewCopyTexture(4, 4, TextureFormat::RGBA32);
    // 64 bytes fill the whole RGBA32 store, so finding the value in byte 63 of the other texture
    // shows that the copy ran to the end.
    std::memset(rgba->GetStore()->GetData(), 0x5A, 64);
    EXPECT_TRUE(CopyTexture(rgba, other));
    EXPECT_EQ(m_Device.CallsOf(RecordingGfxDevice::kSlot_CopyTexture).size(), 1u);
    EXPECT_EQ(other->GetStore()->GetData()[63], 0x5A);
}

// A cube face onto another face of the same cube passes every check, for
// every mip; the same face does not.
TEST_F(TextureCopyTest, OneCubeFaceCopiesOntoAnotherOfTheSameCube)
{
    Cubemap* cube = NewCopyCube(2);
    // Face 1, level 0: 2 x 2 pixels of 4 bytes are 16 bytes, and the check below reads the last of
    // them on face 0.
    std::memset(cube->GetStore()->GetLevelData(1, 0), 0x33, 16);
    ScopedLogCapture log;
    EXPECT_TRUE(CopyTexture(cube, 1, cube, 0));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(cube->GetStore()->GetLevelData(0, 0)[15], 0x33);
    const std::vector<std::string> call = LastCallOf(RecordingGfxDevice::kSlot_CopyTextureSlice);
    // In the recorded arguments the source face stands at index 1 and the destination face at
    // index 4, so swapped faces would show here.
    ASSERT_EQ(call.size(), 6u);
    EXPECT_EQ(call[1], "1");
    EXPECT_EQ(call[4], "0");

    // `log` is still empty at this point, which lets OnlyError accept it after this one refusal.
    EXPECT_FALSE(CopyTexture(cube, 1, cube, 1));
    EXPECT_NE(OnlyError(log).find("identical source and destination element (srcElement 1, srcMip 0"),
              std::string::npos);
    // A second capture, since `log` already holds an error. Faces run from 0 to 5, so 6 is the
    // first index past the end.
    ScopedLogCapture past;
    EXPECT_FALSE(CopyTexture(cube, 6, cube, 0));
    EXPECT_EQ(OnlyError(past), "Graphics.CopyTexture called with invalid source element index (got 6, have 6 "
                               "elements/layers)");
}

TEST_F(TextureCopyTest, TheElementFormWithOtherMipCountsCopiesNoLevel)
{
    Texture2D* mipped = NewCopyTexture(4, 4, TextureFormat::RGBA32, true);
    Texture2D* flat = NewCopyTexture(4, 4, TextureFormat::RGBA32);
    ScopedLogCapture log;
    EXPECT_FALSE(CopyTexture(mipped, 0, flat, 0));
    // The mipped texture has levels of 4, 2 and 1 pixels a side, hence 3 against 1.
    EXPECT_EQ(OnlyError(log), "Graphics.CopyTexture called with mismatching mip counts (src 3 dst 1)");
    EXPECT_EQ(DeviceCopies(), 0u);
}

// Level sides never drop below 1: level 2 of 4 x 1 is 1 x 1, as is level 2
// of 4 x 4.
TEST_F(TextureCopyTest, LevelSizesStopAtOne)
{
    Texture2D* thin = NewCopyTexture(4, 1, TextureFormat::RGBA32, true);
    Texture2D* square = NewCopyTexture(4, 4, TextureFormat::RGBA32, true);
    ScopedLogCapture log;
    EXPECT_TRUE(CopyTexture(thin, 0, 2, square, 0, 2));
    EXPECT_TRUE(log.Errors().empty());
    // Level 1 halves 4 x 1 to 2 x 1, the height staying at 1, while 4 x 4 becomes 2 x 2; the same
    // pair of textures that matched at level 2 is refused here.
    EXPECT_FALSE(CopyTexture(thin, 0, 1, square, 0, 1));
    EXPECT_EQ(OnlyError(log), "Graphics.CopyTexture called with mismatching sizes (src 2x1 dst 2x2)");
}

// One region copied from a 4 x 4 source to an 8 x 8 destination. `error` holds the start of the
// expected message and may stop before its end.
struct RegionCase
{
    const char* name;
    int32_t srcX, srcY, width, height, dstX, dstY;
    const char* error; // null: copied
};
// A region fits when start plus size does not exceed the side: 2 + 2 = 4 passes in the source and
// 2 + 3 = 5 does not; 6 + 2 = 8 passes in the destination and 7 + 2 = 9 does not. An empty region
// may start right at the far corner, and the device is still called for it. In the last row
// 2147483647 + 2 does not fit in int32_t, so the sum must not wrap to a negative number that would
// look as if it fitted.
const RegionCase kRegionCases[] = {
    {"EndsAtTheSourceEdge", 2, 0, 2, 4, 0, 0, nullptr},
    {"OnePastTheSourceEdge", 2, 0, 3, 4, 0, 0,
     "Graphics.CopyTexture called with region not fitting in source element (srcX 2, srcY 0, srcWidth 3, "
     "srcHeight 4, srcMip 0)"},
    {"EndsAtTheDestinationEdge", 0, 0, 2, 2, 6, 6, nullptr},
    {"OnePastTheDestinationEdge", 0, 0, 2, 2, 7, 6,
     "Graphics.CopyTexture called with region not fitting in destination element (dstX 7, dstY 6, srcWidth 2, "
     "srcHeight 2, dstMip 0)"},
    {"Empty", 4, 4, 0, 0, 8, 8, nullptr},
    {"Negative", 0, 0, -1, 2, 0, 0,
     "Graphics.CopyTexture called with negative region coordinate or size (srcX 0, srcY 0, srcWidth -1, "
     "srcHeight 2, dstX 0, dstY 0)"},
    {"PastTheInt32Range", 0, 0, 2, 2, 2147483647, 0,
     "Graphics.CopyTexture called with region not fitting in destination element (dstX 2147483647"},
};
class TextureRegionCopyTest : public TextureCopyTest, public testing::WithParamInterface<RegionCase>
{
};
TEST_P(TextureRegionCopyTest, FitsBothElementsOrIsRefused)
{
    const RegionCase& c = GetParam();
    Texture2D* source = NewCopyTexture(4, 4, TextureFormat::RGBA32);
    // The formats differ on purpose: a region copy accepts RGBA32 into RGB24, which the whole copy
    // refuses for its byte counts.
    Texture2D* destination = NewCopyTexture(8, 8, TextureFormat::RGB24);
    ScopedLogCapture log;
    EXPECT_EQ(CopyTexture(source, 0, 0, c.srcX, c.srcY, c.width, c.height, destination, 0, 0, c.dstX, c.dstY),
              c.error == nullptr);
    if (c.error != nullptr)
    {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(OnlyError(log).rfind(c.error, 0), 0u) << c.name;
        EXPECT_EQ(DeviceCopies(), 0u);
    }
    else
        EXPECT_EQ(m_Device.CallsOf(RecordingGfxDevice::kSlot_CopyTextureRegion).size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Graphics, TextureRegionCopyTest, testing::ValuesIn(kRegionCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Readable pixels follow a region copy, converted between formats; compressed
// ones stay as they are, with one warning, and the device still copies.
TEST_F(TextureCopyTest, RegionCopiesConvertReadablePixelsAndLeaveCompressedOnes)
{
    Texture2D* source = NewCopyTexture(4, 4, TextureFormat::RGBA32);
    Texture2D* destination = NewCopyTexture(8, 8, TextureFormat::RGB24);
    source->SetPixel(0, 1, 2, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // Read before the copy, to show afterwards that the left neighbour of the one copied pixel
    // kept its value.
    const ColorRGBAf beside = destination->GetPixel(0, 4, 6);
    ASSERT_TRUE(CopyTexture(source, 0, 0, 1, 2, 1, 1, destination, 0, 0, 5, 6));
    const ColorRGBAf copied = destination->GetPixel(0, 5, 6);
    EXPECT_EQ(copied.r, 1.0f);
    EXPECT_EQ(copied.g, 0.0f);
    EXPECT_EQ(destination->GetPixel(0, 4, 6).r, beside.r);

    Texture2D* packed = NewCopyTexture(4, 4, TextureFormat::DXT1);
    Texture2D* packedToo = NewCopyTexture(4, 4, TextureFormat::DXT1);
    // A 4 x 4 DXT1 image is one block of 8 bytes, so each memset fills a whole store. The
    // different values tell a copied block from an untouched one.
    std::memset(packed->GetStore()->GetData(), 0x11, 8);
    std::memset(packedToo->GetStore()->GetData(), 0x22, 8);
    ScopedLogCapture log;
    EXPECT_TRUE(CopyTexture(packed, 0, 0, 0, 0, 4, 4, packedToo, 0, 0, 0, 0));
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings()[0], "Graphics.CopyTexture with a region will not copy readable texture data for "
                                 "compressed formats (source texture format 10)");
    EXPECT_EQ(packedToo->GetStore()->GetData()[0], 0x22);
    // One call from the RGBA32 copy above and one from the DXT1 copy.
    EXPECT_EQ(m_Device.CallsOf(RecordingGfxDevice::kSlot_CopyTextureRegion).size(), 2u);
}
} // namespace
