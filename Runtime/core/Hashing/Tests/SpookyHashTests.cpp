/*
 * Tests the hash against published low words for lengths 0 to 15, against a loop-form
 * implementation for lengths up to 600, and for two properties callers see: the switch of form at
 * 192 bytes and the chaining of seeds. RefHash picks RefShort or, for long input, runs RefMix over
 * the blocks and finishes with three RefEndPartial rounds. It takes the seeds through out1 and
 * out2 and returns the hash there, so both implementations start from equal values and can be
 * compared directly.
 */
#include "Runtime/core/Hashing/SpookyHash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
// A second implementation of the same published algorithm, written as loops
// over rotation tables and zero-padded word loads instead of the unrolled rounds
// and tail switch of the engine's version, so that a slip in one form (a wrong
// rotation, word or tail byte) shows up as a mismatch.
uint64_t Rot(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// Builds a little-endian word from at most 8 bytes and takes those beyond available as zero. That
// replaces the whole tail switch: three available bytes 1, 2, 3 give 0x030201.
uint64_t LoadPadded(const uint8_t* p, size_t available)
{
    uint64_t value = 0;
    for (size_t i = 0; i < 8 && i < available; ++i)
        value |= static_cast<uint64_t>(p[i]) << (8 * i);
    return value;
}

constexpr uint64_t kConst = 0xdeadbeefdeadbeefULL;

void RefShortMix(std::array<uint64_t, 4>& h)
{
    static const int kRot[12] = {50, 52, 30, 41, 54, 48, 38, 37, 62, 34, 5, 36};
    for (int i = 0; i < 12; ++i)
    {
        // The walk starts at word 2, and the order 2, 3, 0, 1 repeats three times.
        const int k = (i + 2) % 4;
        h[k] = Rot(h[k], kRot[i]);
        h[k] += h[(k + 1) % 4];
        h[(k + 2) % 4] ^= h[k];
    }
}

void RefShortEnd(std::array<uint64_t, 4>& h)
{
    static const int kRot[11] = {15, 52, 26, 51, 28, 9, 47, 54, 32, 25, 63};
    for (int i = 0; i < 11; ++i)
    {
        // The eleventh step has i = 10 and k = 0, so h[1] is the last word to receive a sum.
        const int k = (i + 2) % 4;
        h[(k + 1) % 4] ^= h[k];
        h[k] = Rot(h[k], kRot[i]);
        h[(k + 1) % 4] += h[k];
    }
}

void RefShort(const uint8_t* p, size_t length, uint64_t& out1, uint64_t& out2)
{
    std::array<uint64_t, 4> h = {out1, out2, kConst, kConst};
    size_t done = 0;
    // Whole 16-byte halves go through the mix; after each pair of halves the
    // second half is also folded into the seeds.
    if (length > 15)
    {
        // For 70 bytes this runs twice and leaves done at 64; the 6 bytes left are too few for
        // another half.
        for (; done + 32 <= length; done += 32)
        {
            h[2] += LoadPadded(p + done, 8);
            h[3] += LoadPadded(p + done + 8, 8);
            RefShortMix(h);
            h[0] += LoadPadded(p + done + 16, 8);
            h[1] += LoadPadded(p + done + 24, 8);
        }
        if (length - done >= 16)
        {
            h[2] += LoadPadded(p + done, 8);
            h[3] += LoadPadded(p + done + 8, 8);
            RefShortMix(h);
            done += 16;
        }
    }
    const size_t rest = length - done;
    h[3] += static_cast<uint64_t>(length) << 56;
    // rest is 0 to 15 here, and 0 for every multiple of 16, including an empty message.
    if (rest == 0)
    {
        h[2] += kConst;
        h[3] += kConst;
    }
    else
    {
        // LoadPadded stops after 8 bytes by itself, so a rest of 11 puts 8 bytes here and 3 in
        // h[3]. At most 7 bytes reach h[3], which keeps them below the length in its top byte.
        h[2] += LoadPadded(p + done, rest);
        if (rest > 8)
            h[3] += LoadPadded(p + done + 8, rest - 8);
    }
    RefShortEnd(h);
    out1 = h[0];
    out2 = h[1];
}

void RefMix(const uint8_t* block, std::array<uint64_t, 12>& s)
{
    static const int kRot[12] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    for (int i = 0; i < 12; ++i)
    {
        // Adding 10 or 11 modulo 12 means two places or one place back, without a negative index.
        s[i] += LoadPadded(block + 8 * i, 8);
        s[(i + 2) % 12] ^= s[(i + 10) % 12];
        s[(i + 11) % 12] ^= s[i];
        s[i] = Rot(s[i], kRot[i]);
        s[(i + 11) % 12] += s[(i + 1) % 12];
    }
}

void RefEndPartial(std::array<uint64_t, 12>& h)
{
    static const int kRot[12] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    for (int i = 0; i < 12; ++i)
    {
        h[(i + 11) % 12] += h[(i + 1) % 12];
        h[(i + 2) % 12] ^= h[(i + 11) % 12];
        // The table is shifted by one word: kRot[0] rotates h[1] and kRot[11] rotates h[0].
        h[(i + 1) % 12] = Rot(h[(i + 1) % 12], kRot[i]);
    }
}

void RefHash(const uint8_t* p, size_t length, uint64_t& out1, uint64_t& out2)
{
    // The limit is a literal here, so a change to kSpookyHashShortLimit shows up as a mismatch.
    if (length < 192)
    {
        RefShort(p, length, out1, out2);
        return;
    }
    std::array<uint64_t, 12> h;
    for (int i = 0; i < 12; ++i)
        h[i] = i % 3 == 0 ? out1 : i % 3 == 1 ? out2 : kConst;
    size_t done = 0;
    for (; done + 96 <= length; done += 96)
        RefMix(p + done, h);
    uint8_t last[96] = {};
    std::memcpy(last, p + done, length - done);
    // A tail has at most 95 bytes, so the copy above cannot reach this byte.
    last[95] = static_cast<uint8_t>(length - done);
    for (int i = 0; i < 12; ++i)
        h[i] += LoadPadded(last + 8 * i, 8);
    for (int round = 0; round < 3; ++round)
        RefEndPartial(h);
    out1 = h[0];
    out2 = h[1];
}

// The author's published check: the low 32 bits of hash1 with both seeds 0 for
// the first bytes of a buffer whose byte i is i + 128, lengths 0 to 15.
const uint32_t kPublishedLowWords[16] = {
    0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233,
    0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886, 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9,
};

std::vector<uint8_t> PatternBuffer(size_t size)
{
    std::vector<uint8_t> bytes(size);
    // The cast wraps: byte 127 is 255, byte 128 is 0, and the pattern repeats every 256 bytes.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i + 128);
    return bytes;
}
} // namespace

TEST(SpookyHashTest, MatchesPublishedValuesForShortLengths)
{
    const std::vector<uint8_t> bytes = PatternBuffer(16);
    for (size_t length = 0; length < 16; ++length)
    {
        uint64_t hash1 = 0, hash2 = 0;
        SpookyHashV2(bytes.data(), length, hash1, hash2);
        // The table holds only the low half of hash1; its high half and hash2 are covered by the
        // comparison with RefHash.
        EXPECT_EQ(static_cast<uint32_t>(hash1), kPublishedLowWords[length]) << "length " << length;
    }
}

TEST(SpookyHashTest, MatchesLoopFormForEveryLengthSeedAndAlignment)
{
    // Lengths cover every short tail, the 16/32-byte steps, the 192-byte switch
    // to the long form, block multiples of 96 and long tails.
    const std::vector<uint8_t> bytes = PatternBuffer(700);
    // Two of the pairs have unequal halves, so seeds taken in the wrong order would be noticed.
    const uint64_t seeds[][2] = {{0, 0}, {1, 0}, {0x0123456789abcdefULL, 0xfedcba9876543210ULL}};
    for (const auto& seed : seeds)
    {
        // Three neighbouring start addresses cannot all be 8-byte aligned, so unaligned word reads
        // are exercised.
        for (size_t offset = 0; offset < 3; ++offset)
        {
            for (size_t length = 0; length + offset <= 600; ++length)
            {
                uint64_t hash1 = seed[0], hash2 = seed[1];
                uint64_t ref1 = seed[0], ref2 = seed[1];
                SpookyHashV2(bytes.data() + offset, length, hash1, hash2);
                RefHash(bytes.data() + offset, length, ref1, ref2);
                // Lengths rise, so the assertion stops at the shortest failing one for this seed
                // and offset.
                ASSERT_EQ(hash1, ref1) << "length " << length << " offset " << offset;
                ASSERT_EQ(hash2, ref2) << "length " << length << " offset " << offset;
            }
        }
    }
}

TEST(SpookyHashTest, ShortFormServesBelow192BytesOnly)
{
    const std::vector<uint8_t> bytes = PatternBuffer(192);
    uint64_t full1 = 0, full2 = 0, short1 = 0, short2 = 0;
    // 191 and 192 sit on either side of the limit: a limit one lower fails the equality here, and
    // one higher fails the inequality below.
    SpookyHashV2(bytes.data(), 191, full1, full2);
    SpookyHashShort(bytes.data(), 191, short1, short2);
    EXPECT_EQ(full1, short1);
    EXPECT_EQ(full2, short2);

    // The variables hold the last results, which would otherwise act as seeds for the next calls.
    full1 = full2 = short1 = short2 = 0;
    SpookyHashV2(bytes.data(), 192, full1, full2);
    SpookyHashShort(bytes.data(), 192, short1, short2);
    EXPECT_NE(full1, short1);
}

TEST(SpookyHashTest, ChainedFieldsUseThePreviousResultAsSeeds)
{
    const char first[] = "first field";
    const char second[] = "second";
    Hash128 chained;
    // sizeof includes the terminating null, so 12 bytes are hashed here and 7 for the second
    // field.
    SpookyHashV2(first, sizeof(first), chained);
    // Copied now because the next call overwrites chained.
    const Hash128 afterFirst = chained;
    SpookyHashV2(second, sizeof(second), chained);

    uint64_t hash1 = afterFirst.hash1, hash2 = afterFirst.hash2;
    SpookyHashV2(second, sizeof(second), hash1, hash2);
    EXPECT_EQ(chained.hash1, hash1);
    EXPECT_EQ(chained.hash2, hash2);

    Hash128 secondOnly;
    SpookyHashV2(second, sizeof(second), secondOnly);
    // Without this check, a hash that ignored its seeds would still pass.
    EXPECT_NE(chained, secondOnly);
}
