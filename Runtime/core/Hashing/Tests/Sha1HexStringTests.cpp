/*
 * Checks SHA-1 text against well-known digests, with its length and memory label.
 */
#include "Runtime/core/Hashing/Sha1HexString.h"

#include <string>

#include <gtest/gtest.h>

#include "Runtime/memory/AllocationManager.h"

TEST(Sha1HexStringTest, StandardMessagesGiveTheirPublishedDigests)
{
    // Set up before the first engine string is made under kMemString.
    AllocationManagerInstance().EnsureMainThreadAllocators();
    struct Case
    {
        std::string input;
        const char* digest;
    };
    // The 56-byte message cannot fit its padding and 8-byte length in one 64-byte block, so a
    // second block is needed.
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases)
    {
        const core::string text = Sha1HexString(c.input.data(), c.input.size());
        EXPECT_EQ(text.size(), 40u);
        // Reading through c_str also requires a terminator right after the digits.
        EXPECT_EQ(std::string(text.c_str()), c.digest) << "input of " << c.input.size() << " bytes";
        EXPECT_EQ(text.GetLabel(), kMemString);
    }
}
