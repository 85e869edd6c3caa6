/*
 * Checks how VertexData lays out channels in streams, keeps values when resized, converts between
 * formats and takes over stored data. Layout tests compare offsets, strides and sizes with numbers
 * worked out by hand. Conversion tests go through VdtConvert, which wraps two plain buffers as
 * single-channel vertex data and converts one into the other. The stored-data tests hand channel
 * records and bytes to AssignStored, including older record counts and damaged records that must
 * leave the object empty.
 */
#include "Runtime/graphics/mesh/VertexData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
constexpr uint32_t kVdtPosition = 1u << kChannelPosition;
constexpr uint32_t kVdtNormal = 1u << kChannelNormal;
constexpr uint32_t kVdtColor = 1u << kChannelColor;
constexpr uint32_t kVdtUV0 = 1u << kChannelTexCoord0;
constexpr uint32_t kVdtTangent = 1u << kChannelTangent;

uint8_t VdtFormat(VertexFormat format)
{
    return static_cast<uint8_t>(format);
}

// Writes one Float channel of a VertexData and reads it back as floats.
void VdtWriteFloats(VertexData& data, int32_t channel, const std::vector<float>& values)
{
    // The channel must hold floats, and values needs dimension entries per vertex, since the copy
    // doesn't check its length. Moving on by the stride steps over other channels interleaved in
    // the same stream.
    const uint32_t dimension = data.GetChannel(channel).dimension;
    const StridedPointer it = data.GetChannelIterator(channel, 0);
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        std::memcpy(it.pointer + v * it.stride, &values[v * dimension], dimension * sizeof(float));
}
} // namespace

// The expected offsets are indexed by channel. An absent channel has a 0 there that isn't
// compared; the test looks at its dimension instead.
struct LayoutCase
{
    const char* name;
    VertexStreamsLayout streams;
    uint32_t channels;
    uint32_t vertexCount;
    uint32_t expectedOffsets[kChannelCount];
    uint32_t expectedStreamOffsets[2];
    uint32_t expectedStrides[2];
    uint64_t expectedDataSize;
    uint64_t expectedVertexSize;
};

// In the default layout one stream holds 12 bytes of position, 4 of colour and 8 of coordinates:
// stride 24, and 5 * 24 = 120. In the skinned layout stream 0 holds 12 + 12 + 16 = 40 bytes per
// vertex. Three vertices take 120, rounded up to 128 where stream 1 starts, and 3 * 8 more bytes
// give 152. The vertex size adds both strides without that gap: 48.
const LayoutCase kLayoutCases[] = {
    {"DefaultVertexColorUV",
     kDefaultStreamLayout,
     kVdtPosition | kVdtColor | kVdtUV0,
     5,
     {0, 0, 12, 16, 0, 0, 0, 0},
     {0, 0},
     {24, 0},
     120,
     24},
    {"SkinnedVertexNormalTangentUV",
     kSkinnedStreamLayout,
     kVdtPosition | kVdtNormal | kVdtTangent | kVdtUV0,
     3,
     {0, 12, 0, 0, 0, 0, 0, 24},
     {0, 128},
     {40, 8},
     152,
     48},
};

class VertexDataLayoutTest : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(VertexDataLayoutTest, PlacesChannelsAndStreams)
{
    const LayoutCase& c = GetParam();
    VertexData data;
    ASSERT_TRUE(data.Resize(c.vertexCount, c.channels, 0, c.streams, kDefaultChannelFormats));
    EXPECT_EQ(data.GetChannelMask(), c.channels);
    for (int32_t ch = 0; ch < kChannelCount; ++ch)
    {
        if ((c.channels & (1u << ch)) != 0)
            EXPECT_EQ(data.GetChannel(ch).offset, c.expectedOffsets[ch]) << "channel " << ch;
        else
            EXPECT_EQ(data.GetChannel(ch).dimension, 0) << "channel " << ch;
    }
    for (int32_t s = 0; s < 2; ++s)
    {
        EXPECT_EQ(data.GetStream(s).offset, c.expectedStreamOffsets[s]);
        EXPECT_EQ(data.GetStream(s).stride, c.expectedStrides[s]);
    }
    EXPECT_EQ(data.GetDataSize(), c.expectedDataSize);
    EXPECT_EQ(data.GetVertexSize(), c.expectedVertexSize);
    // The block must start on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data.GetData()) % 32, 0u);
}

INSTANTIATE_TEST_SUITE_P(Mesh, VertexDataLayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Resizes one object step by step, so each step depends on the values and channels the one before
// it left. The channel argument adds to what is there: passing 0 keeps the positions, and passing
// just the coordinates keeps them too.
TEST(VertexDataTest, ResizeKeepsValuesAcrossGrowthAndNewChannels)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(4, kVdtPosition, 0, kSkinnedStreamLayout, kDefaultChannelFormats));
    VdtWriteFloats(data, kChannelPosition, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});

    // Growth inside one stream keeps the first vertices and zeroes the new ones.
    ASSERT_TRUE(data.Resize(6, 0, 0, kSkinnedStreamLayout, kDefaultChannelFormats));
    const StridedPointer grown = data.GetChannelIterator(kChannelPosition, 3);
    float values[3];
    std::memcpy(values, grown.pointer, sizeof(values));
    // Vertex 3 was written as (10, 11, 12). Two strides further on is vertex 5, which didn't exist
    // before the growth and must be zero.
    EXPECT_EQ(values[0], 10.0f);
    std::memcpy(values, grown.pointer + 2 * grown.stride, sizeof(values));
    EXPECT_EQ(values[2], 0.0f);

    // A channel in a second stream moves stream 1 and keeps the positions.
    ASSERT_TRUE(data.Resize(6, kVdtUV0, 0, kSkinnedStreamLayout, kDefaultChannelFormats));
    // Six positions take 6 * 12 = 72 bytes, and the next stream starts at the following multiple
    // of 16, which is 80.
    EXPECT_EQ(data.GetStream(1).offset, 80u);
    std::memcpy(values, data.GetChannelIterator(kChannelPosition, 1).pointer, sizeof(values));
    EXPECT_EQ(values[0], 4.0f);
    EXPECT_EQ(values[2], 6.0f);

    // No vertices means no block: the pointer becomes null and the size 0, although the positions
    // and coordinates were there before.
    ASSERT_TRUE(data.Resize(0, 0, 0, kSkinnedStreamLayout, kDefaultChannelFormats));
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetDataSize(), 0u);
}

// A missing channel and a negative channel number both give a null pointer, so callers have to
// test the pointer. The stride of 1 doesn't reveal that the channel is absent.
TEST(VertexDataTest, IteratorsOfAbsentChannels)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(2, kVdtPosition, 0, kDefaultStreamLayout, kDefaultChannelFormats));
    const StridedPointer absent = data.GetChannelIterator(kChannelColor, 0);
    EXPECT_EQ(absent.pointer, nullptr);
    EXPECT_EQ(absent.stride, 1u);
    EXPECT_EQ(data.GetChannelIterator(-1, 0).pointer, nullptr);
}

TEST(VertexDataTest, FillDefaultsWritesOpaqueWhiteColoursAndZeroCoordinates)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(2, kVdtColor | kVdtUV0, 0, kDefaultStreamLayout, kDefaultChannelFormats));
    // The 0x55 pattern differs from both defaults, 0xFF and 0, so bytes that weren't written can
    // be told apart.
    std::memset(data.GetData(), 0x55, data.GetDataSize());
    data.FillDefaultChannelValues(1, 1, kVdtColor | kVdtUV0);
    // Vertex 1 starts one stride into the block. Its bytes 0 to 3 are the colour and 4 to 11 the
    // two float coordinates.
    const uint8_t* second = data.GetData() + data.GetStream(0).stride;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(second[i], 0xFF);
    for (int i = 4; i < 12; ++i)
        EXPECT_EQ(second[i], 0);
    EXPECT_EQ(data.GetData()[0], 0x55) << "vertices outside the range keep their bytes";
}

// ---- Conversion ---------------------------------------------------------------------

namespace
{
// Converts `values` of one channel from a (format, dimension) to another.
std::vector<uint8_t> VdtConvert(int32_t channel, VertexFormat from, uint8_t fromDimension, const void* values,
                                uint32_t count, VertexFormat to, uint8_t toDimension)
{
    const uint32_t fromSize = GetVertexFormatSize(VdtFormat(from)) * fromDimension;
    std::vector<uint8_t> source(static_cast<const uint8_t*>(values),
                                static_cast<const uint8_t*>(values) + count * fromSize);
    // The output starts as 0xAB, so a conversion that writes nothing can be recognised. Both
    // vectors are declared before the wrappers that point into them and so outlive them.
    std::vector<uint8_t> out(count * GetVertexFormatSize(VdtFormat(to)) * toDimension, 0xAB);
    VertexData in;
    in.WrapExternalChannel(source.data(), count, channel, VdtFormat(from), fromDimension);
    VertexData destination;
    destination.WrapExternalChannel(out.data(), count, channel, VdtFormat(to), toDimension);
    in.ConvertChannelsTo(count, 1u << channel, destination);
    return out;
}
} // namespace

// 0.25 * 127 = 31.75 rounds to 32, and 0.25 * 255 = 63.75 rounds to 64. -2 is clamped first: to -1
// for the signed format, which gives -127 and not -128, and to 0 for the unsigned one.
TEST(VertexConversionTest, FloatToBytesRoundsAndClamps)
{
    const float values[2] = {0.25f, -2.0f};
    const std::vector<uint8_t> snorm =
        VdtConvert(kChannelNormal, VertexFormat::kFloat, 2, values, 1, VertexFormat::kSNorm8, 2);
    EXPECT_EQ(static_cast<int8_t>(snorm[0]), 32);
    EXPECT_EQ(static_cast<int8_t>(snorm[1]), -127);
    const std::vector<uint8_t> unorm =
        VdtConvert(kChannelColor, VertexFormat::kFloat, 2, values, 1, VertexFormat::kUNorm8, 2);
    EXPECT_EQ(unorm[0], 64);
    EXPECT_EQ(unorm[1], 0);
}

// A half has 10 mantissa bits, so the step above 1 is 1/1024. The first value is one full step and
// gives 0x3C01; the second is half a step and is cut off to 0x3C00. The smallest denormal is
// 2^-24, about 6e-8, and the largest finite half is 65504, so 1e-9 and 1e6 fall outside on either
// side.
TEST(VertexConversionTest, FloatToHalfTruncatesTheMantissa)
{
    const float values[4] = {1.0009766f, 1.0004883f, 1e-9f, 1e6f};
    const std::vector<uint8_t> out =
        VdtConvert(kChannelTexCoord0, VertexFormat::kFloat, 4, values, 1, VertexFormat::kFloat16, 4);
    uint16_t halves[4];
    std::memcpy(halves, out.data(), sizeof(halves));
    EXPECT_EQ(halves[0], 0x3C01);
    EXPECT_EQ(halves[1], 0x3C00);
    EXPECT_EQ(halves[2], 0x0000) << "below the smallest denormal: signed zero";
    EXPECT_EQ(halves[3], 0x7C00) << "above the half range: infinity";
    EXPECT_EQ(HalfToFloat(0x0001), 5.9604645e-8f);
    EXPECT_EQ(HalfToFloat(0xC000), -2.0f);
}

// Converts three floats to four and reads the added one at byte 12. A position needs w = 1 to be
// moved by a matrix's translation; a normal is a direction and gets 0.
TEST(VertexConversionTest, WideningFillsWOnlyForPositions)
{
    const float xyz[3] = {1.0f, 2.0f, 3.0f};
    for (int32_t channel : {kChannelPosition, kChannelNormal})
    {
        const std::vector<uint8_t> out = VdtConvert(channel, VertexFormat::kFloat, 3, xyz, 1, VertexFormat::kFloat, 4);
        float w;
        std::memcpy(&w, out.data() + 12, 4);
        EXPECT_EQ(w, channel == kChannelPosition ? 1.0f : 0.0f) << "channel " << channel;
    }
}

// There is no conversion from 32-bit integers to floats. The output must keep its 0xAB fill, and
// the failure shows up as a single logged error.
TEST(VertexConversionTest, UnsupportedPairLogsAndLeavesTheChannel)
{
    const uint32_t values[2] = {7, 9};
    ScopedLogCapture log;
    const std::vector<uint8_t> out =
        VdtConvert(kChannelTexCoord1, VertexFormat::kUInt32, 2, values, 1, VertexFormat::kFloat, 2);
    EXPECT_EQ(out[0], 0xAB);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unsupported conversion of vertex formats");
}

TEST(VertexDataTest, SwapBytesReversesFloatComponentsOnly)
{
    VertexData data;
    VertexChannelsFormats formats = kDefaultChannelFormats;
    formats.channels[kChannelTexCoord0] = {VdtFormat(VertexFormat::kFloat16), 2};
    ASSERT_TRUE(data.Resize(1, kVdtPosition | kVdtColor | kVdtUV0, 0, kDefaultStreamLayout, formats));
    // Numbering the bytes makes each move readable. The vertex is 20 bytes: position at 0, colour
    // at 12, two half coordinates at 16. The first float 0, 1, 2, 3 becomes 3, 2, 1, 0 and the
    // first half 16, 17 becomes 17, 16. Colour components are single bytes and have no order to
    // swap.
    for (uint32_t i = 0; i < data.GetVertexSize(); ++i)
        data.GetData()[i] = static_cast<uint8_t>(i);
    data.SwapBytes();
    const uint8_t* v = data.GetData();
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[3], 0);
    EXPECT_EQ(v[12], 12) << "colour bytes stay";
    EXPECT_EQ(v[16], 17);
    EXPECT_EQ(v[17], 16);
}

// ---- Stored channel records -------------------------------------------------------

TEST(VertexDataStoredTest, SixRecordsMoveTheTangentAndWidenUNorm8Colours)
{
    // With six records the tangent is record 5, while the current channel list has it at bit 7.
    // The colour record says one component but occupies the four bytes from 12 to 16, so it must
    // come out with dimension 4. The tangent's offset of 16 stays as stored, and the stride is 16
    // + 16 = 32.
    ChannelInfo records[6] = {};
    records[0] = {0, 0, VdtFormat(VertexFormat::kFloat), 3};
    records[2] = {0, 12, VdtFormat(VertexFormat::kUNorm8), 1};
    records[5] = {0, 16, VdtFormat(VertexFormat::kFloat), 4};
    std::vector<uint8_t> bytes(2 * 32, 1);
    VertexData data;
    ASSERT_TRUE(data.AssignStored(0, 2, records, 6, bytes.data(), bytes.size(), "m"));
    EXPECT_EQ(data.GetChannel(kChannelColor).dimension, 4);
    EXPECT_EQ(data.GetChannel(kChannelTangent).dimension, 4);
    EXPECT_EQ(data.GetChannel(kChannelTangent).offset, 16);
    EXPECT_EQ(data.GetChannelMask(), kVdtPosition | kVdtColor | kVdtTangent);
}

TEST(VertexDataStoredTest, NoRecordsMapTheOldMaskToDefaults)
{
    std::vector<uint8_t> bytes(1 * 44, 0);
    VertexData data;
    // 0x23 sets bits 0, 1 and 5. Bits 0 and 1 stay, and the old tangent bit 5 moves to bit 7,
    // giving 0x83. Without records, format and dimension come from the defaults, four floats for a
    // tangent.
    ASSERT_TRUE(data.AssignStored(0x23, 1, nullptr, 0, bytes.data(), bytes.size(), "m"));
    EXPECT_EQ(data.GetChannelMask(), 0x83u);
    EXPECT_EQ(data.GetChannel(kChannelTangent).format, VdtFormat(VertexFormat::kFloat));
    EXPECT_EQ(data.GetChannel(kChannelTangent).dimension, 4);
}

// An unexpected number of records is logged but isn't a failure for this empty input: the call
// returns true and no channel is set, even though the mask asks for two.
TEST(VertexDataStoredTest, FiveRecordsAreAnUnknownChannelCount)
{
    ChannelInfo records[5] = {};
    VertexData data;
    ScopedLogCapture log;
    EXPECT_TRUE(data.AssignStored(0x3, 0, records, 5, nullptr, 0, "m"));
    EXPECT_EQ(data.GetChannelMask(), 0u);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unknown shader channel count");
}

struct DamagedRecordCase
{
    const char* name;
    ChannelInfo position;
    uint32_t vertexCount;
    size_t byteCount;
};

// The position record reads stream, offset, format, dimension, and each case breaks one thing. The
// first three have bytes enough for their single vertex, for instance 7 * 4 = 28 for dimension 7,
// so a size check alone wouldn't refuse them. The last record is valid, but 4 * 12 = 48 bytes are
// needed and 47 are given.
const DamagedRecordCase kDamagedRecordCases[] = {
    {"StreamAbove3", {4, 0, 0, 3}, 1, 12},
    {"UnknownFormat", {0, 0, 9, 3}, 1, 12},
    {"DimensionAbove4", {0, 0, 0, 7}, 1, 28},
    {"FewerBytesThanTheLayout", {0, 0, 0, 3}, 4, 47},
};

class VertexDataDamagedTest : public testing::TestWithParam<DamagedRecordCase>
{
};

// The other seven records stay zero, so the position is the sole source of trouble. A refused call
// must leave neither a vertex count nor a block behind, and its one error must carry the name
// passed in.
TEST_P(VertexDataDamagedTest, LogsOnceAndStaysEmpty)
{
    const DamagedRecordCase& c = GetParam();
    ChannelInfo records[8] = {};
    records[0] = c.position;
    std::vector<uint8_t> bytes(c.byteCount, 0);
    VertexData data;
    ScopedLogCapture log;
    EXPECT_FALSE(data.AssignStored(1, c.vertexCount, records, 8, bytes.data(), bytes.size(), "Damaged"));
    EXPECT_EQ(data.GetVertexCount(), 0u);
    EXPECT_EQ(data.GetData(), nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("'Damaged'"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Mesh, VertexDataDamagedTest, testing::ValuesIn(kDamagedRecordCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });
