/*
 * Checks the text of a hash for an all-zero value and for one with distinct bytes.
 */
#include "Runtime/core/Hashing/Hash128.h"

#include <gtest/gtest.h>

#include <string>

TEST(Hash128Test, TextIsTheBytesInMemoryOrder)
{
    const Hash128 zero;
    const core::string zeroText = Hash128ToString(zero);
    EXPECT_EQ(std::string(zeroText.data(), zeroText.size()), std::string(32, '0'));

    Hash128 hash;
    // In memory the lowest byte comes first, so the text opens with ef, and hash2's ff starts the
    // second half.
    hash.hash1 = 0x0123456789abcdefULL;
    hash.hash2 = 0x00000000000000ffULL;
    const core::string text = Hash128ToString(hash);
    EXPECT_EQ(std::string(text.data(), text.size()), "efcdab8967452301ff00000000000000");
}
