// Cube maps, cube arrays, 2D arrays and volumes on the recording device: their
// limits and messages, what reaches the device, and their stored forms in
// every transfer back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// The lambda lists the classes these tests create through NewTexture. Texture2D is among them
// because Cubemap derives from it and a cube's source textures are Texture2D objects.
const TestClassRegistration s_RegisterTextureVariantClasses(
    []
    {
        Texture2D::RegisterClass();
        Cubemap::RegisterClass();
        Texture2DArray::RegisterClass();
        Texture3D::RegisterClass();
        CubemapArray::RegisterClass();
    });

// Shared fixture: a test creates textures, then compares what the recording device and the log
// captured. A case that needs other caps changes them in its own body, after SetUp has run.
class TextureVariantsTest : public TextureDeviceFixture
{
protected:
    // The base set-up runs first, so the values written here are the ones in force when a test
    // body starts. Expected numbers further down rest on the 2048 slices: depth 2049 is refused,
    // and 2048 / 6 leaves room for 341 whole cubemaps.
    void SetUp() override
    {
        TextureDeviceFixture::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.texture3DSupported = true;
        caps.texture2DArraySupported = true;
        caps.cubemapArraySupported = true;
        caps.maxTextureArraySlices = 2048;
    }
    // Matches by substring, so a test can name just the telling part of a message, and one
    // matching error among several is enough. An empty log gives false.
    static bool ContainsError(const ScopedLogCapture& log, const std::string& text)
    {
        for (const std::string& error : log.Errors())
        {
            if (error.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // Counts the recorded calls of one device entry point; the tests compare it with 0 to prove
    // that a refused texture never got that far.
    size_t CallCount(int32_t slot) const { return m_Device.CallsOf(slot).size(); }

    // Writes the texture, then reads the bytes into a fresh object with the
    // direct, the other-byte-order and the tolerant reader; check runs on
    // each copy, and each copy writes the same bytes again.
    template <typename T, typename TCheck>
    void RoundTripEveryBackEnd(T& texture, TCheck check)
    {
        // These bytes are the reference for the whole helper: they feed the three readers and are
        // compared with what each copy writes at the end.
        const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { texture.Transfer(transfer); });
        // The tree records the field layout of this texture. The swapped read needs it to know
        // which bytes form one value, the tolerant read to find the stored fields.
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            texture.Transfer(builder);
        }
        T* direct = NewTexture<T>();
        // A failed ASSERT leaves just this helper, not the calling test, so code after the call in
        // the test still runs.
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { direct->Transfer(transfer); }));
        T* swapped = NewTexture<T>();
        // The reference bytes are first turned into the other byte order, so the reader has to
        // swap each value back for the copy to match the original.
        ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
            SwapByTree(tree, bytes), [&](SwappedBinaryRead& transfer) { swapped->Transfer(transfer); },
            kTransferSwapEndianess));
        T* tolerant = NewTexture<T>();
        ASSERT_TRUE(
            ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { tolerant->Transfer(transfer); }));
        // Writing each copy again covers fields that check does not look at: a value a reader lost
        // or altered shows up as a difference in the bytes.
        for (T* copy : {direct, swapped, tolerant})
        {
            check(*copy);
            const ByteArray again = WriteWith([&](DirectBinaryWrite& transfer) { copy->Transfer(transfer); });
            EXPECT_EQ(ToVector(again), ToVector(bytes));
        }
    }
};

// ---- Cubemap -------------------------------------------------------------------------

struct CubemapInitCase
{
    // Becomes the suffix of the test name, so it has to be unique in the table and made of
    // letters, digits or underscores, as googletest demands.
    const char* name;
    int32_t width;
    int32_t height;
    // Goes into npotTextureSupport before the call. The rows show 0 refusing a 100x100 cube and 2
    // accepting it.
    int32_t npot;
    const char* error; // null: created
};
// A failing row breaks one rule, so its message identifies the check that fired. 128x64 fails for
// its shape alone, as both edges are powers of two and npot is 2; the two 100x100 rows differ in
// npot and nothing else.
const CubemapInitCase kCubemapInitCases[] = {
    {"NotSquare", 128, 64, 2, "Cubemap faces must be square"},
    {"NpotWithoutSupport", 100, 100, 0, "NPOT Cubemaps are not supported"},
    {"NpotWithSupport", 100, 100, 2, nullptr},
    {"PowerOfTwo", 16, 16, 0, nullptr},
};
// Joins the device fixture with a googletest parameter. A new fixture object is made for each row,
// so SetUp runs before each of them.
class CubemapInitTest : public TextureVariantsTest, public testing::WithParamInterface<CubemapInitCase>
{
};
TEST_P(CubemapInitTest, FacesAreSquareAndAlwaysSix)
{
    const CubemapInitCase& c = GetParam();
    // Set before InitTexture, because that call decides whether the size is allowed.
    GetGraphicsCaps().npotTextureSupport = c.npot;
    Cubemap* cube = NewTexture<Cubemap>();
    ScopedLogCapture log;
    // The image count asked for is ignored.
    const bool created = cube->InitTexture(c.width, c.height, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1);
    EXPECT_EQ(created, c.error == nullptr);
    if (c.error != nullptr)
    {
        EXPECT_TRUE(ContainsError(log, c.error)) << c.name;
        // A refused cube must be left without a store. The early return matters too, since the
        // checks below read through the store pointer.
        EXPECT_EQ(cube->GetStore(), nullptr);
        return;
    }
    ASSERT_NE(cube->GetStore(), nullptr);
    EXPECT_EQ(cube->GetStore()->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    EXPECT_EQ(cube->GetElementCount(), 6);
}
INSTANTIATE_TEST_SUITE_P(Graphics, CubemapInitTest, testing::ValuesIn(kCubemapInitCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Follows two cubes: a readable one whose upload arguments are checked, and a non-readable one
// that loses its store in the upload.
TEST_F(TextureVariantsTest, CubeUploadsSixFacesClampedAndANonReadableCubeKeepsNoPixels)
{
    Cubemap* cube = NewTexture<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), kTextureInitMipmaps, 6, -1));
    // Written straight into the settings instead of through SetWrapMode, so nothing is sent to the
    // device yet. The 1 read back after Apply therefore comes from the upload path.
    cube->GetSettings().m_WrapMode = 0;
    cube->Apply(true, false);
    EXPECT_EQ(cube->GetSettings().m_WrapMode, 1);
    EXPECT_TRUE(cube->IsUploaded());
    const std::vector<std::string> upload = LastCallOf(RecordingGfxDevice::kSlot_UploadTextureCube);
    ASSERT_EQ(upload.size(), 8u);
    // Levels of 4x4, 2x2 and 1x1 at four bytes a texel take 64 + 16 + 4 = 84 bytes, so six faces
    // make 504. The upload receives both the total and the size of one face.
    const int64_t face = ComputeMipChainSize(4, 4, TextureFormat::RGBA32, 3);
    EXPECT_EQ(upload[0], std::to_string(cube->GetTextureID()));
    EXPECT_EQ(upload[2], std::to_string(face * 6));
    EXPECT_EQ(upload[3], std::to_string(face));
    EXPECT_EQ(upload[4], "4");
    EXPECT_EQ(upload[6], "3");
    EXPECT_EQ(FindTextureByID(cube->GetTextureID()), cube);

    Cubemap* sealed = NewTexture<Cubemap>();
    ASSERT_TRUE(sealed->InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), kTextureInitMipmaps, 6, -1));
    // The flag is cleared before the upload, as the upload is the step that lets go of a
    // non-readable cube's store.
    sealed->SetIsReadable(false);
    sealed->UploadWithoutRebuild();
    EXPECT_EQ(sealed->GetStore(), nullptr);
    ScopedLogCapture log;
    // With the store gone there are no faces to rebuild from; the call has to report that instead
    // of reading through a null pointer.
    sealed->RebuildMipMap();
    EXPECT_TRUE(ContainsError(log, "Cubemap must have 6 faces"));
}

// The device reads six faces of the image size: a store of one image would be
// read past its end, so it never reaches the device.
TEST_F(TextureVariantsTest, ACubeStoreOfFewerThanSixFacesIsRefusedBeforeTheDevice)
{
    Cubemap* cube = NewTexture<Cubemap>();
    // The qualified call goes past Cubemap::InitTexture, which would make six images whatever
    // count is passed, and so gives a cube object whose store holds a single image.
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    ASSERT_EQ(cube->GetStore()->GetImageCount(), 1);
    ScopedLogCapture log;
    cube->UploadWithoutRebuild();
    // The logged text is the refused condition itself. The store is 4x4, so it is the image count
    // that makes it true here.
    EXPECT_TRUE(ContainsError(log, "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"));
    EXPECT_EQ(CallCount(RecordingGfxDevice::kSlot_UploadTextureCube), 0u);
    EXPECT_FALSE(cube->IsUploaded());
}

TEST_F(TextureVariantsTest, CubeKeepsItsFacesAndSourcesThroughEveryBackEnd)
{
    Cubemap* cube = NewTexture<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(2, 2, static_cast<int32_t>(TextureFormat::RGBA32), 0, 6, -1));
    // Each face gets its own value, 10 to 15, over its 2 x 2 x 4 = 16 bytes, so a dropped or
    // misplaced face is noticed: face 5 must read back 15.
    for (int32_t face = 0; face < 6; ++face)
        std::memset(cube->GetStore()->GetLevelData(face, 0), 10 + face, 16);
    Texture2D* source = NewTexture<Texture2D>();
    // One middle slot is filled and the others stay null. The copies then show both that a
    // reference keeps its position and that an empty slot stays empty.
    cube->GetSourceTextures()[3] = source;
    RoundTripEveryBackEnd(*cube,
                          [&](Cubemap& copy)
                          {
                              ASSERT_NE(copy.GetStore(), nullptr);
                              EXPECT_EQ(copy.GetStore()->GetImageCount(), 6);
                              EXPECT_EQ(copy.GetStore()->GetLevelData(5, 0)[3], 15);
                              ASSERT_EQ(copy.GetSourceTextures().size(), 6u);
                              EXPECT_EQ(copy.GetSourceTextures()[3].GetInstanceID(), source->GetInstanceID());
                              EXPECT_TRUE(copy.GetSourceTextures()[0].IsNull());
                          });
}

// ---- Cube arrays ------------------------------------------------------------------

struct CubemapArrayInitCase
{
    const char* name;
    bool supported;
    int32_t width;
    int32_t height;
    // Counted in whole cubemaps, not faces; the created array reports six elements for each.
    int32_t count;
    // A plain number instead of the enum, so that a row can pass a value such as 29 that must be
    // refused and appears in the message.
    int32_t format;
    const char* error;
};
// The last two rows sit on either side of the slice limit: 341 cubemaps use 341 x 6 = 2046 of the
// 2048 slices, while 342 would need 2052.
const CubemapArrayInitCase kCubemapArrayInitCases[] = {
    {"Unsupported", false, 1, 1, 1, 4, "TextureCubeArray is not supported on this platform/GPU"},
    {"BadFormat", true, 1, 1, 1, 29, "Invalid texture format (29) for TextureCubeArray"},
    {"NoHeight", true, 1, 0, 1, 4, "TextureCubeArray has out of range height (got 0 max supported 16384)"},
    {"AllSlicesUsed", true, 1, 1, 341, 4, nullptr},
    {"OneCubeTooMany", true, 1, 1, 342, 4,
     "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
};
class CubemapArrayInitTest : public TextureVariantsTest, public testing::WithParamInterface<CubemapArrayInitCase>
{
};
TEST_P(CubemapArrayInitTest, ChecksTheDeviceLimits)
{
    const CubemapArrayInitCase& c = GetParam();
    // Overrides the true that SetUp stored, so the unsupported row can reach its own message.
    GetGraphicsCaps().cubemapArraySupported = c.supported;
    CubemapArray* array = NewTexture<CubemapArray>();
    ScopedLogCapture log;
    EXPECT_EQ(array->InitTexture(c.width, c.height, c.count, c.format, false), c.error == nullptr);
    if (c.error != nullptr)
    {
        EXPECT_TRUE(ContainsError(log, c.error)) << c.name;
        // A refused array must not hold a buffer, whichever check turned it down.
        EXPECT_EQ(array->GetData(), nullptr);
    }
    else
        EXPECT_EQ(array->GetElementCount(), c.count * 6);
}
INSTANTIATE_TEST_SUITE_P(Graphics, CubemapArrayInitTest, testing::ValuesIn(kCubemapArrayInitCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(TextureVariantsTest, OneTexelCubeArrayIsTwentyFourFilledBytesAndUploadsThem)
{
    CubemapArray* array = NewTexture<CubemapArray>();
    ASSERT_TRUE(array->InitTexture(1, 1, 1, static_cast<int32_t>(TextureFormat::RGBA32), false));
    // One texel of four bytes on each of six faces gives 24. The check is an ASSERT because the
    // loop below indexes that many bytes.
    ASSERT_EQ(array->GetDataSize(), 24u);
    EXPECT_EQ(array->GetFaceSize(), 4u);
    EXPECT_EQ(array->GetElementCount(), 6);
    EXPECT_EQ(array->GetDimension(), kTexDimCubeArray);
    // Nothing has written to the buffer yet, so the 0xFF bytes are the fill that InitTexture
    // itself leaves.
    for (uint64_t i = 0; i < 24; ++i)
        EXPECT_EQ(array->GetData()[i], 0xFF) << i;
    array->Apply(false);
    const std::vector<std::string> upload = LastCallOf(RecordingGfxDevice::kSlot_UploadTextureCubeArray);
    ASSERT_EQ(upload.size(), 8u);
    // The device is told the size of one face, 4 bytes, and not the 24 of the whole array.
    EXPECT_EQ(upload[2], "4");
    EXPECT_EQ(upload[3], "1");
    EXPECT_EQ(upload[4], "1");
    EXPECT_TRUE(array->IsUploaded());
    // The CPU copy stays after the upload.
    EXPECT_NE(array->GetData(), nullptr);

    // Offset 20 is the start of the last face (5 x 4), so byte 23 is the final byte of the buffer.
    // A copy cut short or filled afresh would not hold 0x42 there.
    std::memset(array->GetData() + 20, 0x42, 4);
    RoundTripEveryBackEnd(*array,
                          [](CubemapArray& copy)
                          {
                              ASSERT_EQ(copy.GetDataSize(), 24u);
                              EXPECT_EQ(copy.GetFaceSize(), 4u);
                              EXPECT_EQ(copy.GetCubemapCount(), 1);
                              EXPECT_EQ(copy.GetData()[23], 0x42);
                          });
}

// ---- 2D arrays and volumes ------------------------------------------------------------

TEST_F(TextureVariantsTest, ArrayDepthAndTotalSizeHaveTheirLimits)
{
    Texture2DArray* array = NewTexture<Texture2DArray>();
    // The two depths are the nearest refused values on each side of the valid range 1 to 2048.
    for (int32_t depth : {0, 2049})
    {
        // A new capture for each depth, so a message from the first round cannot satisfy the
        // second.
        ScopedLogCapture log;
        EXPECT_FALSE(array->InitTexture(4, 4, depth, static_cast<int32_t>(TextureFormat::RGBA32), false));
        EXPECT_TRUE(ContainsError(log, "Texture2DArray has out of range depth (got " + std::to_string(depth) +
                                           " max supported 2048)"));
    }
    // The size limit on its own: a buffer of 2 GB is not made in a test.
    GetGraphicsCaps().maxTextureSize = INT32_MAX;
    int32_t mips = 0;
    int64_t slice = 0;
    {
        ScopedLogCapture log;
        // At one byte a texel, a single slice of INT32_MAX x 1 is 2147483647 bytes, the largest
        // total still accepted. The slice size comes back through the last argument.
        EXPECT_TRUE(CheckTexture2DArrayLimits(0, INT32_MAX, 1, 1, 1, false, mips, slice));
        EXPECT_EQ(slice, 2147483647);
        EXPECT_TRUE(log.Errors().empty());
    }
    ScopedLogCapture log;
    // 1024 x 1024 x 2048 is 2147483648 bytes, one more than the accepted case above. The depth of
    // 2048 is itself within its limit, so the total is what fails.
    EXPECT_FALSE(CheckTexture2DArrayLimits(0, 1024, 1024, 2048, 1, false, mips, slice));
    EXPECT_TRUE(ContainsError(log, "Texture2DArray is too large; only support up to 2GB sizes"));
}

TEST_F(TextureVariantsTest, ArrayUploadsEverySliceAndKeepsItsBytesThroughEveryBackEnd)
{
    Texture2DArray* array = NewTexture<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(4, 2, 3, static_cast<int32_t>(TextureFormat::RGBA32), true));
    EXPECT_EQ(array->GetMipmapCount(), 3);
    // Levels of 4x2, 2x1 and 1x1 take 32 + 8 + 4 = 44 bytes, so the three slices fill 132 bytes
    // and slice 2 starts at byte 88.
    const uint64_t slice = static_cast<uint64_t>(ComputeMipChainSize(4, 2, TextureFormat::RGBA32, 3));
    ASSERT_EQ(array->GetSliceSize(), slice);
    // Level 0 of slice s holds 40 s; the smaller levels start empty.
    for (uint64_t i = 0; i < array->GetDataSize(); ++i)
        array->GetData()[i] = i % slice < 32 ? static_cast<uint8_t>(i / slice * 40) : 0;
    array->Apply(true);
    const std::vector<std::string> upload = LastCallOf(RecordingGfxDevice::kSlot_UploadTexture2DArray);
    ASSERT_EQ(upload.size(), 9u);
    EXPECT_EQ(upload[2], std::to_string(slice));
    EXPECT_EQ(upload[5], "3");
    EXPECT_EQ(upload[7], "3");
    // The rebuilt level 1 of slice 2 averages its level 0.
    EXPECT_EQ(array->GetData()[2 * slice + 32], 80);
    RoundTripEveryBackEnd(*array,
                          [&](Texture2DArray& copy)
                          {
                              EXPECT_EQ(copy.GetDepth(), 3);
                              EXPECT_EQ(copy.GetSliceSize(), slice);
                              ASSERT_EQ(copy.GetDataSize(), 3 * slice);
                              // Byte 44 is the first of slice 1. Its 40 differs from the 0 and 80
                              // of its neighbours, so slices in the wrong order would be caught.
                              EXPECT_EQ(copy.GetData()[slice], 40);
                          });
}

struct VolumeInitCase
{
    const char* name;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t format;
    int32_t npot;
    // Null means the volume is created; otherwise a part of the message is enough, as in the row
    // for the negative depth.
    const char* error;
};
// The edge limit of 2048 is tested at the limit and one past it. The 3x4x4 row has one edge that
// is no power of two, and the empty volume passes even with npot 0, because zero edges count as
// valid.
const VolumeInitCase kVolumeInitCases[] = {
    {"EdgeAtTheLimit", 2048, 2048, 1, 1, 2, nullptr},
    {"EdgePastTheLimit", 2049, 1, 1, 1, 2,
     "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"},
    {"NegativeDepth", 4, 4, -4, 1, 2, "max allowed 2048)"},
    {"Compressed", 4, 4, 4, 10, 2, "Texture3D does not support compressed formats (format 10)"},
    {"NpotWithoutSupport", 3, 4, 4, 4, 0, "NPOT Texture3D is not supported (3x4x4)"},
    {"Empty", 0, 0, 0, 4, 0, nullptr},
};
class VolumeInitTest : public TextureVariantsTest, public testing::WithParamInterface<VolumeInitCase>
{
};
TEST_P(VolumeInitTest, ChecksItsFixedLimits)
{
    const VolumeInitCase& c = GetParam();
    GetGraphicsCaps().npotTextureSupport = c.npot;
    Texture3D* volume = NewTexture<Texture3D>();
    ScopedLogCapture log;
    // The result and the log must agree: a refused volume names its reason, and a created one
    // leaves no error at all.
    EXPECT_EQ(volume->InitTexture(c.width, c.height, c.depth, c.format, false), c.error == nullptr);
    if (c.error != nullptr)
        EXPECT_TRUE(ContainsError(log, c.error)) << c.name;
    else
        EXPECT_TRUE(log.Errors().empty()) << c.name;
}
INSTANTIATE_TEST_SUITE_P(Graphics, VolumeInitTest, testing::ValuesIn(kVolumeInitCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(TextureVariantsTest, VolumeUploadsItsChainAndANonReadableOneDropsItsBuffer)
{
    Texture3D* volume = NewTexture<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(4, 4, 2, static_cast<int32_t>(TextureFormat::Alpha8), true));
    // The depth is halved along with the other edges but not below 1: 4x4x2 is 32 bytes, 2x2x1 is
    // 4 and the last texel 1, together 37.
    const uint64_t chain = 4 * 4 * 2 + 2 * 2 * 1 + 1;
    ASSERT_EQ(volume->GetDataSize(), chain);
    std::memset(volume->GetData(), 7, static_cast<size_t>(chain));
    // The round trip has to come before the non-readable upload below, which frees the buffer it
    // would write.
    RoundTripEveryBackEnd(*volume,
                          [&](Texture3D& copy)
                          {
                              EXPECT_EQ(copy.GetDepth(), 2);
                              EXPECT_EQ(copy.GetMipmapCount(), 3);
                              ASSERT_EQ(copy.GetDataSize(), chain);
                              EXPECT_EQ(copy.GetData()[chain - 1], 7);
                          });

    // From here on the CPU copy is not kept, so Apply must hand all 37 bytes to the device first
    // and then drop the buffer.
    volume->SetIsReadable(false);
    volume->Apply(false);
    const std::vector<std::string> upload = LastCallOf(RecordingGfxDevice::kSlot_UploadTexture3D);
    ASSERT_EQ(upload.size(), 9u);
    EXPECT_EQ(upload[2], std::to_string(chain));
    EXPECT_EQ(upload[5], "2");
    EXPECT_EQ(volume->GetData(), nullptr);
    EXPECT_TRUE(volume->IsUploaded());
}

// A stored data size below what the device reads for the texture's levels and
// elements would let the upload read past the buffer: such a header is
// refused on load. The data size is the sixth (cube arrays: fifth) field
// after the name.
TEST_F(TextureVariantsTest, AStoredDataSizeBelowItsChainIsRefusedOnLoad)
{
    // Takes the bytes by value, so the caller's array is untouched, and lowers one 32-bit field by
    // 1. memcpy is used because the offset into a byte buffer need not be aligned for uint32_t.
    auto shrink = [](ByteArray bytes, size_t offset)
    {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + offset, 4);
        size -= 1;
        std::memcpy(bytes.data() + offset, &size, 4);
        return bytes;
    };
    {
        Texture2DArray* array = NewTexture<Texture2DArray>();
        ASSERT_TRUE(array->InitTexture(4, 4, 2, static_cast<int32_t>(TextureFormat::RGBA32), false));
        // The unnamed texture stores its name as 4 bytes, and five 4-byte fields follow, which
        // puts the data size at byte 24. Two slices of 64 bytes make 128, so the header now claims
        // 127.
        const ByteArray bytes = shrink(WriteWith([&](DirectBinaryWrite& t) { array->Transfer(t); }), 4 + 5 * 4);
        Texture2DArray* copy = NewTexture<Texture2DArray>();
        ScopedLogCapture log;
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); });
        EXPECT_TRUE(ContainsError(log, "data size smaller than its slices"));
        EXPECT_EQ(copy->GetData(), nullptr);
        // Even an explicit Apply on the refused copy must not reach the device, since it has no
        // data to send.
        copy->Apply(false);
        EXPECT_EQ(CallCount(RecordingGfxDevice::kSlot_UploadTexture2DArray), 0u);

        // A data size far past the stored bytes sizes no buffer either.
        ByteArray grown = WriteWith([&](DirectBinaryWrite& t) { array->Transfer(t); });
        // 2147483632 is below the 2 GB limit, so the size limit does not catch it; it is the
        // comparison with the bytes really stored that must.
        const uint32_t huge = 0x7FFFFFF0u;
        std::memcpy(grown.data() + 4 + 5 * 4, &huge, 4);
        Texture2DArray* big = NewTexture<Texture2DArray>();
        ScopedLogCapture bigLog;
        // Starts just before the read, so that the largest allocation seen belongs to loading.
        // Staying under 1 MB proves that the claimed size was never allocated.
        ScopedLargestAllocation largest;
        ReadWith<DirectBinaryRead>(grown, [&](DirectBinaryRead& t) { big->Transfer(t); });
        EXPECT_LT(largest.Bytes(), size_t{1} << 20);
        EXPECT_TRUE(ContainsError(bigLog, "stored image data shorter than its header"));
        EXPECT_EQ(big->GetData(), nullptr);
        // The refused header leaves no trace in the dimensions either: the depth is back at 0, not
        // the 2 that was stored.
        EXPECT_EQ(big->GetDepth(), 0);
    }
    {
        Texture3D* volume = NewTexture<Texture3D>();
        ASSERT_TRUE(volume->InitTexture(4, 4, 4, static_cast<int32_t>(TextureFormat::RGBA32), false));
        // Same offset as for the 2D array. One level of 4 x 4 x 4 texels at four bytes is 256,
        // stored here as 255.
        const ByteArray bytes = shrink(WriteWith([&](DirectBinaryWrite& t) { volume->Transfer(t); }), 4 + 5 * 4);
        Texture3D* copy = NewTexture<Texture3D>();
        ScopedLogCapture log;
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); });
        EXPECT_TRUE(ContainsError(log, "data size smaller than its mip chain"));
        EXPECT_EQ(copy->GetData(), nullptr);
    }
    {
        CubemapArray* cubes = NewTexture<CubemapArray>();
        ASSERT_TRUE(cubes->InitTexture(2, 2, 1, static_cast<int32_t>(TextureFormat::RGBA32), false));
        // A cube array has one field fewer before the size, so it lies at byte 20. Six faces of 16
        // bytes make 96, and the header says 95.
        const ByteArray bytes = shrink(WriteWith([&](DirectBinaryWrite& t) { cubes->Transfer(t); }), 4 + 4 * 4);
        CubemapArray* copy = NewTexture<CubemapArray>();
        ScopedLogCapture log;
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { copy->Transfer(t); });
        EXPECT_TRUE(ContainsError(log, "data size smaller than its faces"));
        EXPECT_EQ(copy->GetData(), nullptr);
    }
}
} // namespace
