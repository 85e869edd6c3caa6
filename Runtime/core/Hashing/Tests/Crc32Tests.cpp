/*
 * Checks the CRC-32 functions against the standard check value and against zlib as an independent
 * reference, both for whole buffers and for buffers fed in two pieces.
 */
#include "Runtime/core/Hashing/Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace
{
uint32_t Checksum(const uint8_t* data, size_t length)
{
    return Crc32End(Crc32Update(Crc32Begin(), data, length));
}

uint32_t ZlibChecksum(const uint8_t* data, size_t length)
{
    // Called with a null buffer, zlib returns the initial value to start from.
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(length)));
}
} // namespace

TEST(Crc32Test, StandardCheckValue)
{
    const char text[] = "123456789";
    EXPECT_EQ(Checksum(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    // No bytes are read at length 0, and the CRC-32 of an empty message is 0.
    EXPECT_EQ(Checksum(nullptr, 0), 0u);
}

TEST(Crc32Test, EqualsZlibWholeAndInPieces)
{
    // A fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(5000);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());

    for (size_t length : {size_t(1), size_t(2), size_t(3), size_t(255), size_t(256), size_t(1000), size_t(5000)})
    {
        EXPECT_EQ(Checksum(bytes.data(), length), ZlibChecksum(bytes.data(), length)) << "length " << length;

        // The running value carries across updates of any split.
        const size_t split = length / 3;
        // Lengths 1 and 2 give a split of 0, so the first update gets an empty range; 5000 splits
        // into 1666 and 3334.
        uint32_t running = Crc32Begin();
        running = Crc32Update(running, bytes.data(), split);
        running = Crc32Update(running, bytes.data() + split, length - split);
        EXPECT_EQ(Crc32End(running), ZlibChecksum(bytes.data(), length)) << "length " << length;
    }
}
