/*
 * Checks the bit forms of NetworkViewID by encoding to a BitStream and decoding back. A table of
 * limit values drives the round trip. Separate cases cover streams that end too early, the
 * reserved form and the text output.
 */
#include "Runtime/networking/NetworkViewID.h"

#include <gtest/gtest.h>

#include "Platform/raknet/BitStream.h"

namespace
{
struct ViewIDFormCase
{
    const char* name;
    NetworkViewID viewID;
    uint32_t bits;
};

// The limits follow from the field widths. Prefix 15 and identifier 1023 take 4 + 10 bits, leaving
// 2 of the 16 for the form; 32767 and 16383 take 15 + 14, leaving 3 of 32. One past a limit moves
// to the next form, or to 0 bits when none is left.
const ViewIDFormCase kViewIDFormCases[] = {
    {"SceneShortAtItsLimits", NetworkViewID::Scene(15, 1023), 16},
    {"SceneLongForPrefix16", NetworkViewID::Scene(16, 5), 32},
    {"SceneLongForIdentifier1024", NetworkViewID::Scene(0, 1024), 32},
    {"SceneLongAtItsLimits", NetworkViewID::Scene(32767, 16383), 32},
    {"SceneIdentifierBeyondEveryForm", NetworkViewID::Scene(1, 16384), 0},
    {"ScenePrefixBeyondEveryForm", NetworkViewID::Scene(32768, 1), 0},
    {"AllocatedShortAtItsLimit", NetworkViewID::Allocated(16383), 16},
    {"AllocatedLong", NetworkViewID::Allocated(16384), 32},
    {"AllocatedLongAtItsLimit", NetworkViewID::Allocated(536870911), 32},
    {"AllocatedBeyondEveryForm", NetworkViewID::Allocated(536870912), 0},
};

class NetworkViewIDFormTest : public testing::TestWithParam<ViewIDFormCase>
{
};
} // namespace

TEST_P(NetworkViewIDFormTest, TakesItsBitsAndReadsBack)
{
    const ViewIDFormCase& c = GetParam();
    raknet::BitStream stream;
    NetworkViewID::Encode(stream, c.viewID);
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.bits);
    // An ID that fits no form writes nothing, so there is nothing to decode.
    if (c.bits == 0)
        return;
    stream.WriteBits(0, 16); // what follows must not be read
    NetworkViewID read;
    ASSERT_TRUE(NetworkViewID::Decode(stream, read));
    EXPECT_EQ(read, c.viewID);
    EXPECT_EQ(stream.GetReadOffset(), c.bits);
}

INSTANTIATE_TEST_SUITE_P(Networking, NetworkViewIDFormTest, testing::ValuesIn(kViewIDFormCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(NetworkViewIDTest, DecodingTooShortAStreamFailsAndLeavesAllZero)
{
    struct Case
    {
        const char* name;
        uint64_t bits;
        uint32_t count;
    };
    // 15 bits of a short form; a long form cut after 31 bits; the reserved
    // 64-bit form with only 40 bits.
    const Case cases[] = {
        {"FifteenBitsLeft", 0x1fff, 15},
        {"LongFormCut", 0x40000001ull, 31},
        {"ReservedFormCut", 0xc000000000ull, 40},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        raknet::BitStream stream;
        stream.WriteBits(c.bits, c.count);
        // Starts from a non-zero ID, so the unassigned result proves that the failed decode
        // cleared it.
        NetworkViewID read = NetworkViewID::Scene(3, 4);
        EXPECT_FALSE(NetworkViewID::Decode(stream, read));
        EXPECT_TRUE(read.IsUnassigned());
    }
}

TEST(NetworkViewIDTest, ReservedFormReadsOnlyItsKind)
{
    raknet::BitStream stream;
    stream.WriteBits(0x7, 3); // 1 1, then kind bit 1: allocated
    // These 61 bits complete the 64-bit form. They are non-zero, yet the result is Allocated(0)
    // and the offset stays at 3, so none of them is consumed.
    stream.WriteBits(0x123456789ull, 61);
    NetworkViewID read = NetworkViewID::Scene(3, 4);
    ASSERT_TRUE(NetworkViewID::Decode(stream, read));
    EXPECT_EQ(read, NetworkViewID::Allocated(0));
    EXPECT_EQ(stream.GetReadOffset(), 3u);
}

TEST(NetworkViewIDTest, TextForms)
{
    EXPECT_STREQ(NetworkViewID::Scene(7, 42).ToString().c_str(), "SceneID: 42 Level Prefix: 7");
    EXPECT_STREQ(NetworkViewID::Allocated(149).ToString().c_str(), "AllocatedID: 149");
}
