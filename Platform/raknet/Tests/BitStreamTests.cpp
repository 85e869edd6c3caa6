/*
 * Pins down the bit layout of BitStream and the length checks of StringCompressor by writing small
 * streams and reading them back. Most writes are deliberately not byte-aligned, so values straddle
 * byte boundaries. Failed reads are checked for what they leave behind as well as for their
 * result.
 */
#include <gtest/gtest.h>

#include "Platform/raknet/BitStream.h"
#include "Platform/raknet/StringCompressor.h"

using raknet::BitStream;
using raknet::StringCompressor;

TEST(BitStreamTest, WritesMostSignificantBitFirstAndNumbersBigEndian)
{
    BitStream stream;
    stream.Write1();
    stream.Write0();
    stream.Write1();
    stream.WriteBits(0x1f, 5);
    stream.WriteUInt32(0x01020304u);
    stream.WriteBits(0x3, 3);
    // 3 single bits + 5 + 32 + 3 = 43.
    ASSERT_EQ(stream.GetNumberOfBitsUsed(), 43u);
    const uint8_t* data = stream.GetData();
    // Bits 1, 0, 1 and then 11111 make 10111111, which is 0xbf; the 32-bit number therefore starts
    // on a byte boundary.
    EXPECT_EQ(data[0], 0xbf);
    EXPECT_EQ(data[1], 0x01);
    EXPECT_EQ(data[4], 0x04);
    // The last three bits, 011, sit at the top of the byte: 01100000 is 0x60.
    EXPECT_EQ(data[5], 0x60);

    bool bit = false;
    uint64_t five = 0;
    uint32_t word = 0;
    EXPECT_TRUE(stream.ReadBit(bit) && bit);
    EXPECT_TRUE(stream.IgnoreBits(2));
    EXPECT_TRUE(stream.ReadBits(five, 5));
    EXPECT_EQ(five, 0x1fu);
    EXPECT_TRUE(stream.ReadUInt32(word));
    EXPECT_EQ(word, 0x01020304u);
}

TEST(BitStreamTest, ReadsPastTheEndFailAndLeaveThePositionAndOutput)
{
    BitStream stream;
    // 0x5a5a has its top bit clear, so 15 bits hold it whole, one bit short of what the 16-bit
    // reads below ask for.
    stream.WriteBits(0x5a5a, 15);
    uint16_t sixteen = 77;
    uint8_t bytes[2] = {9, 9};
    EXPECT_FALSE(stream.ReadUInt16(sixteen));
    EXPECT_EQ(sixteen, 77);
    EXPECT_FALSE(stream.ReadBytes(bytes, 2));
    EXPECT_EQ(bytes[0], 9);
    EXPECT_FALSE(stream.IgnoreBits(16));
    EXPECT_EQ(stream.GetReadOffset(), 0u);
    uint64_t value = 0;
    // 65 bits are more than the output can hold and more than the stream has.
    EXPECT_FALSE(stream.ReadBits(value, 65));
    EXPECT_TRUE(stream.ReadBits(value, 15));
    EXPECT_EQ(value, 0x5a5au);
    bool bit = false;
    EXPECT_FALSE(stream.ReadBit(bit));
}

TEST(BitStreamTest, UnalignedBytesAndStreamsKeepTheirBits)
{
    BitStream inner;
    inner.WriteBits(0x5, 3);
    BitStream outer;
    outer.Write1();
    outer.WriteStream(inner);
    const uint8_t payload[3] = {0xde, 0xad, 0xbe};
    outer.WriteBytes(payload, 3);
    // 1 + 3 + 24 bits: the inner stream adds its 3 bits, not a padded byte.
    EXPECT_EQ(outer.GetNumberOfBitsUsed(), 28u);
    uint64_t head = 0;
    uint8_t read[3] = {};
    ASSERT_TRUE(outer.ReadBits(head, 4));
    // The leading 1 and the inner 101 read together as 1101, which is 0xd.
    EXPECT_EQ(head, 0xdu);
    ASSERT_TRUE(outer.ReadBytes(read, 3));
    EXPECT_EQ(read[0], 0xde);
    EXPECT_EQ(read[2], 0xbe);
}

TEST(StringCompressorTest, RoundTripsAndCutsToTheLimit)
{
    BitStream stream;
    stream.Write1(); // unaligned on purpose
    StringCompressor::Instance().EncodeString("hello, peer", 4096, stream);
    StringCompressor::Instance().EncodeString("abcdef", 3, stream);
    bool bit = false;
    std::string text;
    ASSERT_TRUE(stream.ReadBit(bit));
    ASSERT_TRUE(StringCompressor::Instance().DecodeString(text, 4096, stream));
    EXPECT_EQ(text, "hello, peer");
    // The reader's limit is wide here, so the cut to three characters must have happened in the
    // encoder.
    ASSERT_TRUE(StringCompressor::Instance().DecodeString(text, 4096, stream));
    EXPECT_EQ(text, "abc");
}

TEST(StringCompressorTest, RefusesCountsBeyondTheLimitOrTheBitsLeft)
{
    struct Case
    {
        const char* name;
        uint16_t statedCount;
        uint32_t bytesPresent;
        uint32_t limit;
    };
    // The first three in numbers: 50 characters need 400 bits where 80 are left; 10 exceeds the
    // caller's 9; 5000 is under the caller's 10000 but over kMaxCharacters, 4096.
    const Case cases[] = {
        {"CountBeyondBytesLeft", 50, 10, 4096},
        {"CountBeyondCallersLimit", 10, 10, 9},
        {"CountBeyondKitLimit", 5000, 5000, 10000},
        {"NoCountAtAll", 0, 0, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BitStream stream;
        // The last case leaves the stream wholly empty, so reading the count itself fails; a
        // written count of 0 would be a valid empty text.
        if (c.statedCount != 0 || c.bytesPresent != 0)
            stream.WriteUInt16(c.statedCount);
        for (uint32_t i = 0; i < c.bytesPresent; ++i)
            stream.WriteUInt8('x');
        std::string text = "untouched";
        EXPECT_FALSE(StringCompressor::Instance().DecodeString(text, c.limit, stream));
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(stream.GetReadOffset(), 0u);
    }
}
