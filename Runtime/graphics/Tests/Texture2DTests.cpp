/*
 * Exercises Texture2D against a recording graphics device, so that each upload, readback and
 * delete can be checked by the arguments it sent. Tests make a texture through the fixture, act on
 * it, then compare the recorded calls, the bytes in its store and the captured log. Device
 * abilities are read from the shared capabilities, so tests that need a limited device change them
 * before the texture is made or read. The second half writes textures to a byte stream, patches or
 * cuts that stream at known offsets and reads it into a fresh texture. Those tests depend on the
 * exact order and padding of the stored fields.
 */
#include "Runtime/graphics/Texture2D.h"

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/ImageDecoder.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/PngDecoder.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

// The stored form an older build wrote: m_MipMap in place of m_MipCount.
struct Texture2DVersionOne
{
    core::string name;
    // The defaults describe a 100 x 60 texture, a size that is no power of two, so the level count
    // found on reading depends on what the device supports.
    int32_t width = 100;
    int32_t height = 60;
    // Stays 0 until a test sets it together with pixels; the two must agree, since the reader
    // compares the header's size with the bytes that follow.
    int32_t imageSize = 0;
    int32_t format = 4;
    bool mipMap = true;
    bool readable = true;
    int32_t imageCount = 1;
    int32_t dimension = 2;
    GLTextureSettings settings;
    int32_t lightmap = 0;
    int32_t colorSpace = 0;
    std::vector<uint8_t> pixels;
    StreamingInfo stream;
};
VELTO_STRUCT_SERIALIZE_TRAITS(Texture2DVersionOne, "Texture2D")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Texture2DVersionOne& value)
{
    // Marks the stream as version 1, which lets the reader tell this layout, with its mip flag,
    // from the one that stores a count.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "m_Name", value.name);
    TransferField(transfer, "m_Width", value.width);
    TransferField(transfer, "m_Height", value.height);
    TransferField(transfer, "m_CompleteImageSize", value.imageSize);
    TransferField(transfer, "m_TextureFormat", value.format);
    TransferField(transfer, "m_MipMap", value.mipMap);
    TransferField(transfer, "m_IsReadable", value.readable);
    // The two flags take one byte each, so without the padding m_ImageCount and the fields after
    // it would start two bytes too early for an aligned reader.
    TransferAlign(transfer);
    TransferField(transfer, "m_ImageCount", value.imageCount);
    TransferField(transfer, "m_TextureDimension", value.dimension);
    TransferField(transfer, "m_TextureSettings", value.settings);
    TransferField(transfer, "m_LightmapFormat", value.lightmap);
    TransferField(transfer, "m_ColorSpace", value.colorSpace);
    // The count is written first and the bytes after it, and both calls must be given the same
    // number or the stream data that follows is read from the wrong place.
    int32_t size = static_cast<int32_t>(value.pixels.size());
    TransferTypeless(transfer, size, "image data", 1);
    TransferTypelessData(transfer, size, value.pixels.data());
    TransferStreamingInfo(transfer, "m_StreamData", value.stream);
}

namespace
{
class Texture2DTest : public TextureDeviceFixture
{
protected:
    // Makes a texture with one image. The expectation is a non-fatal one, because a fatal
    // assertion can't be used in a function that returns a value; after a failed InitTexture the
    // caller still gets the texture, without a usable store.
    Texture2D* NewTexture2D(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0)
    {
        Texture2D* texture = NewTexture<Texture2D>();
        // A level count of -1 leaves the choice to InitTexture: with kTextureInitMipmaps a 100 x
        // 60 texture gets its full 7 levels, and a positive count asks for that many instead.
        EXPECT_TRUE(texture->InitTexture(width, height, static_cast<int32_t>(format), flags, 1, -1));
        return texture;
    }
    // The UploadTexture2D calls for one identifier.
    std::vector<std::vector<std::string>> UploadsOf(TextureID id) const
    {
        std::vector<std::vector<std::string>> out;
        for (const RecordedGfxCall& call : m_Device.CallsOf(RecordingGfxDevice::kSlot_UploadTexture2D))
        {
            // Arguments are recorded as text, hence the conversion. The positions used by the
            // tests are 0 for the identifier, 3 for the byte size, 4 and 5 for width and height, 6
            // for the format and 7 for the number of levels.
            if (call.arguments[0] == std::to_string(id))
                out.push_back(call.arguments);
        }
        return out;
    }
};

// One InitTexture call that must fail, with the single error it must log. Each row breaks one rule
// and keeps the other arguments valid, so the message shows which check refused it.
struct InitRefusalCase
{
    const char* name;
    int32_t width;
    int32_t height;
    int32_t format;
    // Written to the support entry of format 17 before the call; it decides the outcome just for
    // the row that asks for that format.
    bool halfSupported;
    const char* message;
};
// 16385 is one past the largest accepted edge, 16384. The format rows cover the value 0, a
// crunched format and a number inside the range that names no format.
const InitRefusalCase kInitRefusals[] = {
    {"WidthPastLimit", 16385, 4, 4, true, "Texture has out of range width / height"},
    {"NegativeWidth", -1, 4, 4, true, "Texture has out of range width / height"},
    {"NegativeHeight", 4, -1, 4, true, "Texture has out of range width / height"},
    {"FormatNone", 4, 4, 0, true, "TextureFormat is invalid!"},
    {"FormatCrunched", 4, 4, 28, true, "TextureFormat is invalid!"},
    {"FormatGap", 4, 4, 37, true, "TextureFormat is invalid!"},
    {"HalfWithoutSupport", 4, 4, 17, false, "TextureFormat 17 is not supported on this platform"},
};
class Texture2DInitRefusalTest : public Texture2DTest, public testing::WithParamInterface<InitRefusalCase>
{
};
TEST_P(Texture2DInitRefusalTest, LogsAndLeavesTheTextureUnchanged)
{
    const InitRefusalCase& c = GetParam();
    GetGraphicsCaps().textureFormatSupported[17] = c.halfSupported;
    Texture2D* texture = NewTexture<Texture2D>();
    // Starts after the texture exists, so the count of one error below covers InitTexture alone.
    ScopedLogCapture log;
    EXPECT_FALSE(texture->InitTexture(c.width, c.height, c.format, 0, 1, -1));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], c.message);
    // A refusal must come before anything is assigned: no store is made and the width keeps the 0
    // of a new texture.
    EXPECT_EQ(texture->GetStore(), nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 0);
}
INSTANTIATE_TEST_SUITE_P(Graphics, Texture2DInitRefusalTest, testing::ValuesIn(kInitRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Texture2DTest, LargestEdgeIsAcceptedWithoutAStore)
{
    Texture2D* texture = NewTexture<Texture2D>();
    // With a store this texture would need 16384 x 16384 x 4 bytes, one gigabyte. The flag lets
    // the size check be tested at its limit without that allocation.
    EXPECT_TRUE(texture->InitTexture(16384, 16384, 4, kTextureInitNoStore, 1, -1));
    EXPECT_EQ(texture->GetStore(), nullptr);
    EXPECT_EQ(texture->GetDataWidth(), 16384);
}

TEST_F(Texture2DTest, MipCountAndDeviceSizeFollowNonPowerOfTwoSupport)
{
    // With full support the device size is the data size, and the longer side halves as 100, 50,
    // 25, 12, 6, 3, 1, which makes 7 levels.
    Texture2D* full = NewTexture2D(100, 60, TextureFormat::RGBA32, kTextureInitMipmaps);
    EXPECT_EQ(full->GetMipmapCount(), 7);
    EXPECT_EQ(full->GetGPUWidth(), 100);
    EXPECT_EQ(full->GetGPUHeight(), 60);

    // Has to be set before the second InitTexture, which works out the device size. 100 x 60 then
    // rounds up to 128 x 64, and halving 128 down to 1 gives 8 levels, one more than the data size
    // would.
    GetGraphicsCaps().npotTextureSupport = 1;
    Texture2D* limited = NewTexture2D(100, 60, TextureFormat::RGBA32, kTextureInitMipmaps);
    EXPECT_EQ(limited->GetMipmapCount(), 8);
    EXPECT_EQ(limited->GetGPUWidth(), 128);
    EXPECT_EQ(limited->GetGPUHeight(), 64);

    // A 16 x 16 chain has 5 levels. A request for 9 is not cut down to 5 but gives a single level,
    // even though the mipmap flag is set.
    Texture2D* tooMany = NewTexture<Texture2D>();
    ASSERT_TRUE(tooMany->InitTexture(16, 16, 4, kTextureInitMipmaps, 1, 9));
    EXPECT_EQ(tooMany->GetMipmapCount(), 1);
}

// Without a device (batch mode) a texture the device would get padded is
// uploaded in the same states with its store untouched, and a device that
// comes later is sent the padded copy at the device's size.
TEST_F(Texture2DTest, WithoutADeviceAPaddedUploadKeepsItsStatesAndAReuploadStillScales)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        uint32_t flags;
    };
    const Case cases[] = {{"Rgba32", TextureFormat::RGBA32, 0u},
                          {"Rgba32WithMips", TextureFormat::RGBA32, kTextureInitMipmaps},
                          {"Dxt5", TextureFormat::DXT5, 0u}};
    // With no support for other sizes, 12 x 6 has to be padded to 16 x 8 for the device.
    GetGraphicsCaps().npotTextureSupport = 0;
    for (const Case& c : cases)
    {
        Texture2D* texture = NewTexture2D(12, 6, c.format, c.flags);
        SharedTextureData* store = texture->GetStore();
        ASSERT_NE(store, nullptr) << c.name;
        // A varying pattern, wrapping at 256, so that bytes that were moved or scaled inside the
        // store would show up in the comparison below; a constant fill would hide that.
        for (size_t i = 0; i < store->GetDataSize(); ++i)
            store->GetData()[i] = static_cast<uint8_t>(i * 7);
        const std::vector<uint8_t> stored(store->GetData(), store->GetData() + store->GetDataSize());
        // The device is taken away just for the upload and put back before any assertion, so a
        // failing case doesn't leave later code without a device.
        SetCurrentGfxDevice(nullptr);
        texture->UploadTexture();
        SetCurrentGfxDevice(&m_Device);
        EXPECT_TRUE(texture->IsUploaded()) << c.name;
        EXPECT_TRUE(texture->IsPaddedCopyUploaded()) << c.name;
        // Once a padded copy is in use, GetTextureID gives that copy's identifier, not the one the
        // texture was first given.
        EXPECT_EQ(texture->GetTextureID(), texture->GetPaddedTextureID()) << c.name;
        // The same pointer and the same bytes are both required: scaling in place and swapping in
        // a scaled store would each lose the 12 x 6 original that the later upload needs.
        ASSERT_EQ(texture->GetStore(), store) << c.name;
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), store->GetData())) << c.name;
        EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_UploadTexture2D), 0u) << c.name;

        texture->UploadToGfxDevice();
        const auto padded = UploadsOf(texture->GetPaddedTextureID());
        ASSERT_EQ(padded.size(), 1u) << c.name;
        EXPECT_EQ(padded[0][4], "16") << c.name;
        EXPECT_EQ(padded[0][5], "8") << c.name;
        // The recorder keeps its calls across cases, and the next one expects a count of zero
        // after its upload without a device.
        m_Device.ClearCalls();
    }
}

TEST_F(Texture2DTest, NewStoresAreFilledUnlessAskedNotTo)
{
    Texture2D* texture = NewTexture2D(4, 4, TextureFormat::RGBA32);
    const SharedTextureData* store = texture->GetStore();
    ASSERT_NE(store, nullptr);
    // 64 bytes of pixels and 4 spare bytes behind them. The loop below runs over the spare bytes
    // too, so they must carry the fill value as well.
    ASSERT_EQ(store->GetDataSize(), 4u * 4u * 4u + 4u);
    for (size_t i = 0; i < store->GetDataSize(); ++i)
        ASSERT_EQ(store->GetData()[i], 0xCD) << i;
}

TEST_F(Texture2DTest, MipLimitSkipsLevelsButNeverBelowEightTexels)
{
    Texture2D* texture = NewTexture2D(64, 16, TextureFormat::RGBA32, kTextureInitMipmaps);
    ASSERT_EQ(texture->GetMipmapCount(), 7);
    // The limit is set after the texture was made, so the store still has all 7 levels and it is
    // the upload that leaves some out.
    SetTextureMipLimit(2, false);
    texture->UploadTexture();
    const auto uploads = UploadsOf(texture->GetTextureID());
    ASSERT_EQ(uploads.size(), 1u);
    // Skipping two levels would start at 16 x 4, whose height is under 8, so just one is skipped:
    // the upload starts at 32 x 8 and has 6 levels.
    EXPECT_EQ(uploads[0][4], "32");
    EXPECT_EQ(uploads[0][5], "8");
    EXPECT_EQ(uploads[0][7], "6");
    const int64_t chain = ComputeMipChainSize(64, 16, TextureFormat::RGBA32, 7);
    // The size sent must shrink with the skipped level. The 7 levels hold 1367 pixels or 5468
    // bytes; without the first level's 4096 bytes, 1372 remain.
    EXPECT_EQ(uploads[0][3], std::to_string(chain - 64 * 16 * 4));
    // Checks that a texture can be looked up by its identifier once it has been uploaded.
    EXPECT_EQ(FindTextureByID(texture->GetTextureID()), texture);
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(Texture2DTest, CompressedNonBlockSizesUploadAConvertedAndAPaddedCopy)
{
    // DXT1 codes 4 x 4 blocks, so 6 x 6 has no whole number of blocks and the device size becomes
    // 8 x 8.
    Texture2D* texture = NewTexture2D(6, 6, TextureFormat::DXT1);
    EXPECT_EQ(texture->GetGPUWidth(), 8);
    EXPECT_EQ(texture->GetGPUHeight(), 8);
    texture->UploadTexture();
    const auto primary = UploadsOf(texture->GetStoredTextureID());
    const auto padded = UploadsOf(texture->GetPaddedTextureID());
    ASSERT_EQ(primary.size(), 1u);
    ASSERT_EQ(padded.size(), 1u);
    // Two uploads under two identifiers: the stored one is sent as RGBA32, format 4, while the
    // padded one keeps the compressed format 10 at 8 x 8.
    EXPECT_EQ(primary[0][6], "4");
    EXPECT_EQ(padded[0][6], "10");
    EXPECT_EQ(padded[0][4], "8");
    EXPECT_EQ(texture->GetTextureID(), texture->GetPaddedTextureID());
    // The texel size follows the 6 x 6 data, not the 8 x 8 device copy.
    EXPECT_FLOAT_EQ(texture->GetTexelSize().x, 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().y, 1.0f / 6.0f);
}

// ETC and EAC stores count pixels, so a side that is not a multiple of 4
// holds fewer bytes than its blocks span (6 x 6 ETC1: 18 bytes, 4 blocks), in
// the stored levels and in the device-sized copy's levels alike. PVRTC codes
// 8 x 4 or 4 x 4 pixel blocks of 8 bytes, and without full non-power-of-two
// support its padded copy is a power of two. The padded device copy must read
// only the stored bytes and write only its own; the sanitizer build reports
// an access past either store otherwise.
struct PixelCountedUploadCase
{
    const char* name;
    int32_t format;
    int32_t width;
    int32_t height;
    bool mips;
    // Copied into npotTextureSupport: 2 is full support, 0 is none and makes the padded copy a
    // power of two.
    int32_t npotSupport; // of the capabilities
};
// The ETC and EAC rows have at least one side that is not a multiple of 4. The rows with mips
// repeat the problem further down the chain, as 18 halves to 9, 4, 2 and 1.
const PixelCountedUploadCase kPixelCountedUploads[] = {
    {"Etc1SixBySix", 34, 6, 6, false, 2},
    {"Etc2Rgba8SixByFive", 47, 6, 5, false, 2},
    {"Etc1TwelveByTen", 34, 12, 10, false, 2},
    {"EacR11FiveByFive", 41, 5, 5, false, 2},
    {"Etc1EighteenWithMips", 34, 18, 18, true, 2},
    {"EacR11EighteenWithMips", 41, 18, 18, true, 2},
    {"Pvrtc4TwelveWithoutNpot", 32, 12, 12, false, 0},
    {"Pvrtc2TwentyByEightWithoutNpot", 30, 20, 8, false, 0},
    {"Pvrtc2SeventeenByFiveWithMipsWithoutNpot", 30, 17, 5, true, 0},
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a case is printed as raw bytes, among them a pointer that can differ from run
// to run.
void PrintTo(const PixelCountedUploadCase& c, std::ostream* out)
{
    *out << c.name;
}
class Texture2DPixelCountedUploadTest : public Texture2DTest, public testing::WithParamInterface<PixelCountedUploadCase>
{
};
TEST_P(Texture2DPixelCountedUploadTest, PaddedCopyStaysWithinBothStores)
{
    const PixelCountedUploadCase& c = GetParam();
    // Must come before the texture is made, because InitTexture settles the device size from it.
    GetGraphicsCaps().npotTextureSupport = c.npotSupport;
    Texture2D* texture =
        NewTexture2D(c.width, c.height, static_cast<TextureFormat>(c.format), c.mips ? kTextureInitMipmaps : 0u);
    const SharedTextureData* store = texture->GetStore();
    ASSERT_NE(store, nullptr);
    texture->UploadTexture();
    EXPECT_TRUE(texture->IsUploaded());
    const auto padded = UploadsOf(texture->GetPaddedTextureID());
    ASSERT_EQ(padded.size(), 1u);
    // The expected size comes from the texture itself; what this checks is that the upload agrees
    // with the size the texture reports. The format must still be the stored one, so the padded
    // copy was not decompressed.
    EXPECT_EQ(padded[0][4], std::to_string(texture->GetGPUWidth()));
    EXPECT_EQ(padded[0][5], std::to_string(texture->GetGPUHeight()));
    EXPECT_EQ(padded[0][6], std::to_string(c.format));
}
INSTANTIATE_TEST_SUITE_P(Graphics, Texture2DPixelCountedUploadTest, testing::ValuesIn(kPixelCountedUploads),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(Texture2DTest, MakingATextureUnreadableDropsItsStoreAndPinsTheDeviceCopy)
{
    Texture2D* texture = NewTexture2D(8, 8, TextureFormat::RGBA32);
    // The second argument gives up readability: the pixels are uploaded first and the store is
    // dropped after that.
    texture->Apply(false, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(texture->GetStore(), nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    // From here the counts start at zero, so the upload made by Apply is not mistaken for a new
    // one.
    m_Device.ClearCalls();
    // With the store gone the device holds the last copy of the pixels, so an ordinary unload must
    // leave it there. Passing true deletes it all the same.
    texture->UnloadFromGfxDevice(false);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_DeleteTexture), 0u);
    // Nothing is sent, since there are no bytes left to send and the copy on the device is still
    // valid.
    texture->UploadToGfxDevice();
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_UploadTexture2D), 0u);
    texture->UnloadFromGfxDevice(true);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_DeleteTexture), 1u);
}

TEST_F(Texture2DTest, UploadWithoutAStoreLogs)
{
    Texture2D* texture = NewTexture<Texture2D>();
    ScopedLogCapture log;
    // This texture was never given a size, so it has no store; the upload must report that rather
    // than read through a null pointer.
    texture->UploadTexture();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "No texture data available to upload");
}

TEST_F(Texture2DTest, RebuildingMipsOfCompressedDataIsRefused)
{
    Texture2D* texture = NewTexture2D(8, 8, TextureFormat::DXT1, kTextureInitMipmaps);
    ScopedLogCapture log;
    // New levels are averages of pixels, which compressed blocks don't give directly, so the call
    // logs an error instead of writing.
    texture->RebuildMipMap();
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Rebuilding mipmaps of compressed textures is not supported");
}

// A texture holding fewer levels than its full chain (a stored mip count)
// still gets its own levels rebuilt, for a plain texture and each cube face,
// and nothing is written past its last level.
TEST_F(Texture2DTest, AShorterMipChainIsRebuiltAsFarAsItGoes)
{
    Texture2D* plain = NewTexture<Texture2D>();
    // The last argument asks for 2 levels where a full 8 x 8 chain has 4, so a rebuild that ran to
    // 1 x 1 would write outside the image.
    ASSERT_TRUE(plain->InitTexture(8, 8, static_cast<int32_t>(TextureFormat::RGBA32), kTextureInitMipmaps, 1, 2));
    Cubemap* cube = NewTexture<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(8, 8, static_cast<int32_t>(TextureFormat::RGBA32), kTextureInitMipmaps, 6, 2));
    // The cast gives both list elements the same type, which the braced list needs for its type to
    // be deduced.
    for (Texture2D* texture : {plain, static_cast<Texture2D*>(cube)})
    {
        // This reference is used again after RebuildMipMap, so the test relies on the rebuild
        // working in the same store. Nothing else holds a reference to it here.
        SharedTextureData& store = *texture->GetStore();
        ASSERT_EQ(store.GetMipCount(), 2);
        for (int32_t image = 0; image < store.GetImageCount(); ++image)
        {
            uint8_t* level0 = store.GetLevelData(image, 0);
            for (int32_t i = 0; i < 8 * 8; ++i)
            {
                // One colour for a whole image means that any averaging gives that colour back,
                // whatever the filter. The alpha differs by image, 40 to 45 on the cube, so a face
                // built from another face's pixels is noticed.
                const uint8_t pixel[4] = {10, 20, 30, static_cast<uint8_t>(40 + image)};
                std::memcpy(level0 + i * 4, pixel, 4);
            }
        }
        const size_t end = store.GetDataSize();
        // The spare bytes behind the last image, saved before the rebuild. A write past the last
        // level of the last image would land here.
        const std::vector<uint8_t> tail(
            store.GetData() + static_cast<size_t>(store.GetImageSize()) * store.GetImageCount(), store.GetData() + end);
        texture->RebuildMipMap();
        for (int32_t image = 0; image < store.GetImageCount(); ++image)
        {
            // Level 1 of an 8 x 8 image is 4 x 4, so 16 pixels are compared for each image.
            const uint8_t* level1 = store.GetLevelData(image, 1);
            for (int32_t i = 0; i < 4 * 4; ++i)
            {
                const uint8_t expected[4] = {10, 20, 30, static_cast<uint8_t>(40 + image)};
                ASSERT_EQ(std::memcmp(level1 + i * 4, expected, 4), 0) << "image " << image << " pixel " << i;
            }
        }
        EXPECT_EQ(
            std::vector<uint8_t>(store.GetData() + static_cast<size_t>(store.GetImageSize()) * store.GetImageCount(),
                                 store.GetData() + end),
            tail);
    }
}

TEST_F(Texture2DTest, HalfFormatsWithoutLinearFilteringKeepPointFiltering)
{
    // Has to be cleared before ApplySettings, which weighs the filter mode against what the device
    // can do with half formats.
    GetGraphicsCaps().halfFloatFilteringSupported = false;
    Texture2D* texture = NewTexture2D(4, 4, TextureFormat::RGBAHalf);
    texture->ApplySettings();
    // Mode 0 is expected in the texture's own settings and also in the third argument sent to the
    // device, so the two can't drift apart.
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    const auto args = LastCallOf(RecordingGfxDevice::kSlot_SetTextureParams);
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[2], "0");
}

// ---- Pixel access ----------------------------------------------------------------

TEST_F(Texture2DTest, UnreadableTexturesLogOnceAndReadWhite)
{
    Texture2D* texture = NewTexture2D(4, 4, TextureFormat::RGBA32);
    texture->SetName("Locked");
    texture->Apply(false, true);
    // Forgets which messages were already logged. Otherwise the same text from earlier could keep
    // this one from appearing and the count below would be 0.
    ClearLoggedMessages();
    ScopedLogCapture log;
    // Three reads of a texture without a store: each returns white, and together they leave a
    // single error.
    for (int i = 0; i < 3; ++i)
    {
        const ColorRGBAf color = texture->GetPixel(0, 1, 1);
        EXPECT_EQ(color.r, 1.0f);
        EXPECT_EQ(color.a, 1.0f);
    }
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Texture 'Locked' is not readable, the texture memory can not be accessed from scripts. "
                               "You can make the texture readable in the Texture Import Settings.");
}

TEST_F(Texture2DTest, PixelsRoundTripAndBadIndicesAreRefused)
{
    Texture2D* texture = NewTexture2D(4, 4, TextureFormat::RGBA32, kTextureInitMipmaps);
    texture->SetPixel(0, 1, 2, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(texture->GetPixel(0, 1, 2).r, 1.0f);
    EXPECT_EQ(texture->GetPixel(0, 1, 2).g, 0.0f);
    // Repeat wrapping by default.
    EXPECT_EQ(texture->GetPixel(0, 5, 6).r, 1.0f);

    ScopedLogCapture log;
    // The texture has one image, so index 1 is refused with an error and nothing is written.
    texture->SetPixel(1, 0, 0, ColorRGBAf(0, 0, 0, 0));
    std::vector<ColorRGBAf> out(4);
    // A 4 x 4 chain has levels 0 to 2, so level 5 fails.
    EXPECT_FALSE(texture->GetPixels(0, 0, 2, 2, 5, out.data(), 0));
    // A width of 0 asks for no pixels and succeeds before the level or the image is looked at; 99
    // and 7 are both out of range and still add no error.
    EXPECT_TRUE(texture->GetPixels(0, 0, 0, 2, 99, out.data(), 7));
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "SetPixel called on an undefined image (valid values are 0 - 0");
    EXPECT_EQ(log.Errors()[1], "Invalid mip level");

    std::vector<ColorRGBA32> wrongCount(3);
    // The level has 16 pixels and 3 colours are given. The call is ignored without a log entry, so
    // the pixel keeps its value and the error count stays at 2.
    texture->SetPixels32(0, wrongCount.data(), 3);
    EXPECT_EQ(texture->GetPixel(0, 1, 2).r, 1.0f);
    EXPECT_EQ(log.Errors().size(), 2u);
}

TEST_F(Texture2DTest, WritesDoNotReachAStoreTheDeviceStillHolds)
{
    Texture2D* texture = NewTexture2D(4, 4, TextureFormat::RGBA32);
    texture->SetPixel(0, 0, 0, ColorRGBAf(0, 0, 0, 1));
    SharedTextureData* held = texture->GetStore();
    // Stands in for a device that still reads from the store. With a second owner the next write
    // has to go to a copy.
    held->AddRef();
    texture->SetPixel(0, 0, 0, ColorRGBAf(1, 1, 1, 1));
    // Comparing the pointers is meaningful because the extra reference keeps the old store alive;
    // a freed address could have been handed out again.
    EXPECT_NE(texture->GetStore(), held);
    EXPECT_EQ(held->GetData()[0], 0);
    // Gives back the reference taken above. The texture no longer owns this store, so leaving it
    // out would leak the memory.
    held->UnrefAndDelete();
}

TEST_F(Texture2DTest, ReadPixelsClipsTheRectangleToTheTexture)
{
    Texture2D* texture = NewTexture2D(64, 64, TextureFormat::RGBA32);
    ScopedLogCapture log;
    // The rectangle starts at -10 and is 100 wide. The device is asked to start at 0 and for 64
    // columns, the width of the texture, while the 8 rows pass unchanged.
    texture->ReadPixels(0, -10, 0, 100, 8, 0, 0, 0);
    const auto args = LastCallOf(RecordingGfxDevice::kSlot_ReadbackImage);
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[1], "0");
    EXPECT_EQ(args[3], "64");
    EXPECT_EQ(args[4], "8");

    // The columns are 0 to 63, so a destination of 64 leaves no room for a single pixel. The next
    // call has a width of -1, which is a separate error.
    texture->ReadPixels(0, 0, 0, 8, 8, 64, 0, 0);
    texture->ReadPixels(0, 0, 0, -1, 8, 0, 0, 0);
    const std::vector<std::string> errors = log.Errors();
    ASSERT_GE(errors.size(), 2u);
    // The errors are counted from the end, so anything the first readback may have logged does not
    // disturb the check.
    EXPECT_EQ(errors[errors.size() - 2], "Trying to read pixels out of bounds");
    EXPECT_EQ(errors.back(), "Negative read pixels rectangle width|height");
}

TEST_F(Texture2DTest, EncodeRefusesCompressedAndNonHDRForEXR)
{
    std::vector<uint8_t> bytes;
    ScopedLogCapture log;
    // The first argument picks the file type: 2 is EXR, which also needs an HDR format, so plain
    // RGBA32 is refused there. Compressed formats are refused before that matters.
    EXPECT_FALSE(NewTexture2D(4, 4, TextureFormat::DXT1)->EncodeTo(0, 0, bytes));
    EXPECT_FALSE(NewTexture2D(4, 4, TextureFormat::RGBA32)->EncodeTo(2, 0, bytes));
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0],
              "Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.");
    EXPECT_EQ(log.Errors()[1],
              "Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.");
    EXPECT_TRUE(bytes.empty());
}

// The compression code stored in an EXR header ("compression" attribute).
int ExrCompressionOf(const std::vector<uint8_t>& file)
{
    // An attribute is stored as its name, its type name, a 4-byte size and then the value, with a
    // zero byte after each name. Here the name and the type are both "compression".
    const char kName[] = "compression";
    // 16 is what remains between the name and the value: 11 letters, a zero and the 4-byte size.
    // The value is read at i + 28, and the condition keeps that index inside the file. An empty
    // file never enters the loop.
    for (size_t i = 0; i + sizeof(kName) + 16 < file.size(); ++i)
    {
        // The comparison includes the closing zero, so a longer name with the same beginning does
        // not match.
        if (std::memcmp(file.data() + i, kName, sizeof(kName)) == 0)
            return file[i + sizeof(kName) + std::strlen("compression") + 1 + 4];
    }
    // No valid code is negative, so this can't be taken for an answer.
    return -1;
}

TEST_F(Texture2DTest, EXRFlagsPickCompressionAndChannelWidth)
{
    Texture2D* texture = NewTexture2D(4, 2, TextureFormat::RGBAFloat);
    std::vector<uint8_t> zip;
    std::vector<uint8_t> plain;
    std::vector<uint8_t> full;
    // Flags 2 and 4 together give ZIP, which the header codes as 3. Without flags the file is
    // uncompressed with half channels, and flag 1 widens the channels to float.
    ASSERT_TRUE(texture->EncodeTo(2, 2 | 4, zip));
    ASSERT_TRUE(texture->EncodeTo(2, 0, plain));
    ASSERT_TRUE(texture->EncodeTo(2, 1, full));
    EXPECT_EQ(ExrCompressionOf(zip), 3);
    EXPECT_EQ(ExrCompressionOf(plain), 0);
    // Half channels: 4 channels x 8 pixels x 2 bytes less than float ones.
    EXPECT_EQ(full.size() - plain.size(), 4u * 8u * 2u);
}

// ---- Decoding ----------------------------------------------------------------------

TEST_F(Texture2DTest, UndecodableBytesGiveTheQuestionMarkAndSucceed)
{
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    std::vector<uint8_t> png;
    {
        Texture2D* source = NewTexture2D(16, 16, TextureFormat::RGBA32);
        ASSERT_TRUE(source->EncodeToPNG(png));
    }
    // Half of a valid file: the signature and header are intact, and decoding fails later for lack
    // of data.
    const std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    // The three inputs fail at different points: no bytes at all, a signature of another file
    // type, and a file that ends early.
    const std::vector<std::vector<uint8_t>> inputs = {{}, gif, cut};
    for (const std::vector<uint8_t>& input : inputs)
    {
        Texture2D* texture = NewTexture<Texture2D>();
        ScopedLogCapture log;
        // Undecodable input is no failure to the caller: the result is true and nothing is logged,
        // so the picture is the sole sign of it.
        EXPECT_TRUE(texture->LoadImage(input.data(), input.size(), 0, false));
        EXPECT_TRUE(log.Errors().empty());
        ASSERT_EQ(texture->GetDataWidth(), 8);
        ASSERT_EQ(texture->GetTextureFormat(), static_cast<int32_t>(TextureFormat::RGB24));
        // 8 x 8 pixels of 3 bytes make the 192 bytes compared.
        EXPECT_EQ(std::memcmp(texture->GetStore()->GetData(), GetFallbackImage(), 192), 0);
        EXPECT_TRUE(texture->IsUploaded());
    }
}

TEST_F(Texture2DTest, ThePictureOfTheQuestionMark)
{
    Texture2D* texture = NewTexture<Texture2D>();
    ASSERT_TRUE(texture->LoadImage(nullptr, 0, 0, false));
    // Entry y lists the columns that are red in row y; the others are white. Row 0 is the bottom,
    // so the table reads upside down: the dot is in rows 0 and 1, row 2 is the gap and row 7 is
    // the top of the arch.
    const std::vector<std::vector<int>> red = {{3, 4}, {3, 4},       {},           {3, 4},
                                               {4, 5}, {1, 2, 5, 6}, {1, 2, 5, 6}, {2, 3, 4, 5}};
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const bool isRed = std::find(red[y].begin(), red[y].end(), x) != red[y].end();
            const ColorRGBAf c = texture->GetPixel(0, x, y);
            // Red and white both have full red, so it is the green channel that tells them apart.
            EXPECT_EQ(c.g, isRed ? 0.0f : 1.0f) << x << "," << y;
            EXPECT_EQ(c.r, 1.0f) << x << "," << y;
        }
    }
}

TEST_F(Texture2DTest, PNGBytesLoadBackIntoTheSamePixels)
{
    Texture2D* source = NewTexture2D(5, 3, TextureFormat::RGBA32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            source->SetPixel(0, x, y, ColorRGBAf(x / 4.0f, y / 2.0f, 0.0f, 1.0f));
    std::vector<uint8_t> png;
    ASSERT_TRUE(source->EncodeToPNG(png));
    Texture2D* loaded = NewTexture<Texture2D>();
    // The last argument makes the result unreadable after loading, so its pixels can't be
    // compared. A second texture is loaded with false for that.
    ASSERT_TRUE(loaded->LoadImage(png.data(), png.size(), 0, true));
    EXPECT_EQ(loaded->GetDataWidth(), 5);
    EXPECT_EQ(loaded->GetTextureFormat(), static_cast<int32_t>(TextureFormat::ARGB32));
    EXPECT_FALSE(loaded->IsReadable());
    loaded->SetIsReadable(true);
    ASSERT_TRUE(source->EncodeToPNG(png));
    Texture2D* readable = NewTexture<Texture2D>();
    ASSERT_TRUE(readable->LoadImage(png.data(), png.size(), 0, false));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
        {
            // Eight bits can't hold each value exactly: 0.25 is 63.75 of 255 and is stored as 64,
            // which reads back as about 0.251. One step of 1/255 covers that rounding.
            EXPECT_NEAR(readable->GetPixel(0, x, y).r, x / 4.0f, 1.0f / 255) << x << "," << y;
            EXPECT_NEAR(readable->GetPixel(0, x, y).g, y / 2.0f, 1.0f / 255) << x << "," << y;
        }
}

// The write callback for libpng. The bytes belong to the library and last just for the call, so
// they are copied to the end of the vector.
void Texture2DTestAppendPng(png_structp png, png_bytep bytes, size_t count)
{
    // Gets back the pointer that was given to png_set_write_fn, which has to be the address of a
    // byte vector.
    auto* output = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    output->insert(output->end(), bytes, bytes + count);
}

// A black 1-bit grey PNG, written row by row.
std::vector<uint8_t> Texture2DTestOneBitPng(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> output;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &output, Texture2DTestAppendPng, nullptr);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Without filtering each row is a zero filter byte followed by zero pixels, so the data is one
    // long run of zeros that deflate shrinks to nearly nothing.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    // One bit per pixel, rounded up to whole bytes: 6 pixels take 1 byte and 16384 take 2048. The
    // row stays all zero, so the same buffer serves for the full height.
    std::vector<png_byte> row((width + 7) / 8, 0);
    for (uint32_t y = 0; y < height; ++y)
        png_write_row(png, row.data());
    // Writes out what is still buffered and the closing chunk; the output is not a complete file
    // before this.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return output;
}

// A file of a few kilobytes can declare an image whose store takes a
// gigabyte: 16384 x 16384 black pixels compress about as far as deflate
// allows, into 32 KB that pass every check of what the bytes can code.
TEST_F(Texture2DTest, ImagesPastThePixelBudgetAreRefusedBeforeTheirStoreIsSized)
{
    const std::vector<uint8_t> png = Texture2DTestOneBitPng(16384, 16384);
    // Each row is 2049 bytes with its filter byte, about 33.6 million bytes in all. Deflate
    // reaches roughly 1032 to 1, which leaves about 32,500.
    ASSERT_LT(png.size(), 40000u);
    PngDecoder header;
    // The header alone must read correctly, which shows that the refusal below is due to the pixel
    // count and not to a damaged file.
    ASSERT_TRUE(header.SetMemorySourceAndReadHeader(png.data(), png.size()));
    ASSERT_EQ(header.GetWidth(), 16384u);

    Texture2D* texture = NewTexture<Texture2D>();
    ScopedLogCapture log;
    // Starts after the file and the texture exist, so it measures LoadImage. Staying under one
    // megabyte proves that no store for the declared size was ever allocated.
    ScopedLargestAllocation largest;
    EXPECT_TRUE(texture->LoadImage(png.data(), png.size(), 0, false));
    EXPECT_LT(largest.Bytes(), size_t{1} << 20);
    // Unlike undecodable bytes, an image over the budget does log an error, though the call still
    // returns true with the fallback picture. 16384 x 16384 is 268435456 pixels, four times the
    // budget.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Texture2D::LoadImage(): the image is 16384 x 16384 pixels, more than the "
                                   "67108864 pixels an image may decode to"),
              std::string::npos)
        << log.Errors()[0];
    // What undecodable bytes give.
    ASSERT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(std::memcmp(texture->GetStore()->GetData(), GetFallbackImage(), 192), 0);
    EXPECT_TRUE(texture->IsUploaded());
}

TEST_F(Texture2DTest, ThePixelBudgetIsASettingAndAnImageOfExactlyThatManyDecodes)
{
    // 6 x 4 is 24 pixels, so a budget of 24 is just enough and 23 is one short.
    const std::vector<uint8_t> png = Texture2DTestOneBitPng(6, 4);
    struct BudgetCase
    {
        uint64_t budget;
        int32_t width; // 8: refused, the fallback image
    };
    for (const BudgetCase& c : {BudgetCase{24, 6}, BudgetCase{23, 8}})
    {
        SetMaxDecodedImagePixels(c.budget);
        Texture2D* texture = NewTexture<Texture2D>();
        ScopedLogCapture log;
        const bool loaded = texture->LoadImage(png.data(), png.size(), 0, false);
        // The budget outlives the texture, so it is put back right after the load and before the
        // checks.
        SetMaxDecodedImagePixels(kDefaultMaxDecodedImagePixels);
        EXPECT_TRUE(loaded);
        EXPECT_EQ(texture->GetDataWidth(), c.width) << c.budget;
        EXPECT_EQ(log.Errors().size(), c.width == 8 ? 1u : 0u) << c.budget;
    }
}

// ---- Stored form -------------------------------------------------------------------

class Texture2DSerializeTest : public Texture2DTest
{
protected:
    // Reading and writing go through the same Transfer method; the kind of transfer object decides
    // the direction, so the field order can't differ between the two.
    static ByteArray Write(Texture2D& texture)
    {
        return WriteWith([&](DirectBinaryWrite& transfer) { texture.Transfer(transfer); });
    }
    // Records the layout of the fields instead of their values. The byte-order test needs it to
    // know which bytes form one number.
    static void Tree(Texture2D& texture, TypeTree& tree)
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        texture.Transfer(builder);
    }
};

TEST_F(Texture2DSerializeTest, WriteThenReadGivesTheSameBytesAndSizes)
{
    // Neither side is a power of two and a pixel has 3 bytes, so a mistake in the size of a row or
    // level is more likely to show.
    Texture2D* texture = NewTexture2D(6, 5, TextureFormat::RGB24, kTextureInitMipmaps);
    texture->SetName("Grass");
    texture->SetPixel(0, 2, 3, ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    texture->GetSettings().m_WrapMode = 1;
    const ByteArray bytes = Write(*texture);
    // Name (4 + 5, padded to 12), five ints, the readable flag and its padding.
    ASSERT_GT(bytes.size(), 12u + 20u + 4u);
    // The header starts at 12 and its five ints end at 32, where the flag is stored. The three
    // zeros after it are padding up to the next field at 36.
    EXPECT_EQ(bytes[32], 1);
    EXPECT_EQ(bytes[33], 0);
    EXPECT_EQ(bytes[34], 0);
    EXPECT_EQ(bytes[35], 0);

    Texture2D* copy = NewTexture<Texture2D>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    EXPECT_STREQ(copy->GetName(), "Grass");
    EXPECT_EQ(copy->GetDataWidth(), 6);
    EXPECT_EQ(copy->GetMipmapCount(), texture->GetMipmapCount());
    EXPECT_EQ(copy->GetGPUWidth(), texture->GetGPUWidth());
    EXPECT_EQ(copy->GetSettings().m_WrapMode, 1);
    ASSERT_NE(copy->GetStore(), nullptr);
    // Compares the image bytes alone; the spare bytes at the end of the store are not part of the
    // stored form.
    EXPECT_EQ(std::memcmp(copy->GetStore()->GetData(), texture->GetStore()->GetData(),
                          static_cast<size_t>(texture->GetStore()->GetImageSize())),
              0);
    // Writing the copy again covers the fields that have no check of their own: one that was lost
    // on reading would change these bytes.
    EXPECT_EQ(ToVector(Write(*copy)), ToVector(bytes));
}

TEST_F(Texture2DSerializeTest, VersionOneMipFlagBecomesTheDeviceMipCount)
{
    Texture2DVersionOne old;
    // Sized for 8 levels, the larger of the two counts tried below, so the same bytes are enough
    // for either device.
    old.imageSize = static_cast<int32_t>(ComputeMipChainSize(100, 60, TextureFormat::RGBA32, 8));
    old.pixels.assign(static_cast<size_t>(old.imageSize), 0x22);
    TypeTree tree;
    // The tree describes the old layout, which the tolerant reader needs to match fields by name,
    // since the current layout differs.
    BuildValueTree(old, tree);
    const ByteArray bytes = WriteValue(old);
    struct DeviceCase
    {
        int32_t npot;
        int32_t levels;
    };
    // The same bytes give 7 or 8 levels: the old flag just says that there are mips, and the count
    // comes from the device size, 100 x 60 or 128 x 64, at the time of reading.
    for (const DeviceCase& c : {DeviceCase{2, 7}, DeviceCase{1, 8}})
    {
        GetGraphicsCaps().npotTextureSupport = c.npot;
        Texture2D* copy = NewTexture<Texture2D>();
        ASSERT_TRUE(
            ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { copy->Transfer(transfer); }));
        EXPECT_EQ(copy->GetMipmapCount(), c.levels) << c.npot;
        ASSERT_NE(copy->GetStore(), nullptr);
        // The fill value shows that the pixels arrived as well, not just the header.
        EXPECT_EQ(copy->GetStore()->GetData()[0], 0x22);
    }
}

TEST_F(Texture2DSerializeTest, OtherByteOrderSwapsSixteenAndThirtyTwoBitPixels)
{
    struct SwapCase
    {
        TextureFormat format;
        int32_t unit;
    };
    // The unit is the number of bytes that are reversed together: 2 for a packed 16-bit pixel, 4
    // for a float channel, 1 where single bytes need no swap.
    const SwapCase cases[] = {{TextureFormat::RGB565, 2}, {TextureFormat::ARGBFloat, 4}, {TextureFormat::RGBA32, 1}};
    for (const SwapCase& c : cases)
    {
        Texture2D* texture = NewTexture2D(2, 2, c.format);
        uint8_t* data = texture->GetStore()->GetData();
        const size_t size = static_cast<size_t>(texture->GetStore()->GetImageSize());
        // The largest case has 2 x 2 pixels of 16 bytes, so 64 values, and each byte holds its own
        // index without wrapping.
        for (size_t i = 0; i < size; ++i)
            data[i] = static_cast<uint8_t>(i);
        TypeTree tree;
        Tree(*texture, tree);
        // Reverses the numbers the tree describes but leaves the pixels as they are, since they
        // are typeless bytes. Swapping those is up to the reader, which has to go by the format.
        const ByteArray swapped = SwapByTree(tree, Write(*texture));
        Texture2D* copy = NewTexture<Texture2D>();
        ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
            swapped, [&](SwappedBinaryRead& transfer) { copy->Transfer(transfer); }, kTransferSwapEndianess));
        ASSERT_NE(copy->GetStore(), nullptr);
        const uint8_t* read = copy->GetStore()->GetData();
        for (size_t i = 0; i < size; ++i)
        {
            // Mirrors the index inside its unit. For unit 4 and i = 5 the unit starts at 4 and the
            // expected value is 4 + (3 - 1) = 6; for unit 1 it is i itself.
            const size_t unitStart = i / c.unit * c.unit;
            const size_t expected = unitStart + (c.unit - 1 - (i - unitStart));
            ASSERT_EQ(read[i], static_cast<uint8_t>(expected)) << static_cast<int>(c.format) << " byte " << i;
        }
    }
}

TEST_F(Texture2DSerializeTest, HeadersThatDoNotDescribeTheirPixelsGiveNoStore)
{
    struct HeaderCase
    {
        const char* name;
        size_t offset; // of the int32 patched, after the 12-byte name
        int32_t value;
    };
    // Each row spoils one field of a valid 8 x 8 header. Its image size should be 256, so 8 is too
    // short, and the data count at 68 is cut to 4 while the header still claims the full size.
    const HeaderCase cases[] = {
        {"HugeWidth", 12, 40000}, {"NegativeHeight", 16, -4},        {"ShortImageSize", 20, 8}, {"BadFormat", 24, 37},
        {"ZeroMips", 28, 0},      {"TooManyImages", 36, 0x7fffffff}, {"ShortImageData", 68, 4},
    };
    Texture2D* texture = NewTexture2D(8, 8, TextureFormat::RGBA32);
    // Eight letters and the 4-byte length make exactly 12 bytes without padding. The offsets in
    // the table depend on this length.
    texture->SetName("Bad1xxxx");
    const ByteArray good = Write(*texture);
    for (const HeaderCase& c : cases)
    {
        ByteArray bytes = good;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        Texture2D* copy = NewTexture<Texture2D>();
        ScopedLogCapture log;
        // The result is not checked, because a refused header may still let the rest of the stream
        // be read, depending on the field.
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); });
        EXPECT_EQ(copy->GetStore(), nullptr) << c.name;
        // A short count also leaves the rest of the stream out of step.
        ASSERT_GE(log.Errors().size(), 1u) << c.name;
        // The first error must be the refusal; later ones may follow from it.
        EXPECT_NE(log.Errors()[0].find("Texture2D 'Bad1xxxx': stored header refused"), std::string::npos) << c.name;
        // A refused texture can still be asked to upload, and must get through that without a
        // store.
        copy->UploadTexture();
    }
}

TEST_F(Texture2DSerializeTest, AHeaderWithoutInlinePixelsAllocatesNothing)
{
    // A small readable texture's stored form with a 16384 x 16384 header.
    Texture2D* small = NewTexture2D(2, 2, TextureFormat::RGBA32);
    ByteArray bytes = Write(*small);
    const int32_t edge = 16384;
    // One gigabyte, 1073741824, still fits in an int32. The size matches the new width and height,
    // so the header agrees with itself and is not refused for that.
    const int32_t size = static_cast<int32_t>(ComputeTextureSize(edge, edge, TextureFormat::RGBA32));
    // The name is empty here and takes just its 4-byte length, so width, height and image size are
    // at 4, 8 and 12.
    std::memcpy(bytes.data() + 4, &edge, 4);
    std::memcpy(bytes.data() + 8, &edge, 4);
    std::memcpy(bytes.data() + 12, &size, 4);
    // Drop the 16 stored bytes: count 0, then the stream data.
    ByteArray cut;
    // The count is at 60: 4 bytes of name and 56 of header. Everything before it is kept.
    for (size_t i = 0; i < 60; ++i)
        cut.PushBack(bytes[i]);
    for (int i = 0; i < 4; ++i)
        cut.PushBack(0);
    // Skips the old count and the 16 pixel bytes, so the stream data comes right after the new
    // count of 0.
    for (size_t i = 60 + 4 + 16; i < bytes.size(); ++i)
        cut.PushBack(bytes[i]);
    Texture2D* copy = NewTexture<Texture2D>();
    ScopedLargestAllocation largest;
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    EXPECT_LT(largest.Bytes(), size_t{1} << 20);
    ASSERT_NE(copy->GetStore(), nullptr);
    // The store exists and knows its size but has no bytes. Code that reaches for pixels has to
    // ask HasBytes and not just test the pointer.
    EXPECT_FALSE(copy->GetStore()->HasBytes());
    EXPECT_EQ(copy->GetDataWidth(), edge);
    // Reading a pixel from such a store gives white rather than touching memory that isn't there.
    EXPECT_EQ(copy->GetPixel(0, 3, 3).r, 1.0f);
}

TEST_F(Texture2DSerializeTest, TruncatedDataFailsCleanly)
{
    Texture2D* texture = NewTexture2D(8, 8, TextureFormat::RGBA32);
    const ByteArray good = Write(*texture);
    // Steps of 7 don't line up with the 4-byte fields, so the cuts fall inside numbers as well as
    // between them. The length stays below the full size, so each read must fail.
    for (size_t length = 0; length < good.size(); length += 7)
    {
        ByteArray cut;
        for (size_t i = 0; i < length; ++i)
            cut.PushBack(good[i]);
        Texture2D* copy = NewTexture<Texture2D>();
        ScopedLogCapture log;
        EXPECT_FALSE(ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }))
            << length;
        // Whatever a failed read left behind must still stand an upload.
        copy->UploadTexture();
    }
}

TEST_F(Texture2DSerializeTest, MoreStoredBytesThanTheHeaderDescribesKeepsOnlyThoseThatFit)
{
    Texture2D* texture = NewTexture2D(2, 2, TextureFormat::Alpha8);
    ByteArray bytes = Write(*texture);
    // The image-data count follows the empty name (4 bytes) and fourteen
    // header words; make it 8 and put eight bytes where four were.
    const size_t countAt = 4 + 56;
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + countAt, 4);
    // Confirms that the offset really points at the count, 2 x 2 pixels of one byte. If the header
    // layout changes, the test stops here and doesn't patch some other field.
    ASSERT_EQ(count, 4);
    ByteArray grown;
    for (size_t i = 0; i < countAt; ++i)
        grown.PushBack(bytes[i]);
    const int32_t bigger = 8;
    // Writes the count with its lowest byte first.
    for (int i = 0; i < 4; ++i)
        grown.PushBack(static_cast<uint8_t>(bigger >> (8 * i)));
    for (int i = 0; i < 8; ++i)
        grown.PushBack(static_cast<uint8_t>(0x40 + i));
    // Skips the 4 bytes of the old count and the 4 old pixels.
    for (size_t i = countAt + 8; i < bytes.size(); ++i)
        grown.PushBack(bytes[i]);
    Texture2D* copy = NewTexture<Texture2D>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(grown, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
    ASSERT_NE(copy->GetStore(), nullptr);
    // The first four of the eight bytes are kept, 0x40 to 0x43, so the last pixel is 0x43.
    EXPECT_EQ(copy->GetStore()->GetData()[3], 0x43);
    // An empty path shows that the four surplus bytes were read past. Had they been left in the
    // stream, 0x44 to 0x47 would have been taken for the start of the stream data.
    EXPECT_TRUE(copy->GetStreamData().path.empty());
}
} // namespace
