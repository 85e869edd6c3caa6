/*
 * Checks the hash against published values that reach its different paths, and checks that the
 * seed matters.
 */
#include "Runtime/core/Hashing/XxHash32.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(XxHash32Test, PublishedValuesAcrossTheBlockAndTailPaths)
{
    struct Case
    {
        const char* text;
        uint32_t seed;
        uint32_t expected;
    };
    // The empty text reaches only the seed, length and final mix; "abc" adds three passes of the
    // byte loop.
    const Case cases[] = {
        {"", 0, 0x02CC5D05u},
        {"abc", 0, 0x32D153FFu},
        // 39 bytes: two 16-byte stripes, then word and byte tails.
        {"Nobody inspects the spammish repetition", 0, 0xE2293B2Fu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeXxHash32(c.text, std::strlen(c.text), c.seed), c.expected) << c.text;
}

TEST(XxHash32Test, SeedChangesTheHash)
{
    EXPECT_NE(ComputeXxHash32("Update", 6, 0), ComputeXxHash32("Update", 6, 0x8f37154bu));
}
