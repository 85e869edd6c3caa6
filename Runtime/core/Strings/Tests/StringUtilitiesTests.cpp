/*
 * Checks FormatBytes at the edges of its ranges, where both the unit and the number of decimals
 * change.
 */
#include "Runtime/core/Strings/StringUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(FormatBytes, PicksTheUnitAndPrecisionByRange)
{
    struct Case
    {
        int64_t bytes;
        const char* text;
    };
    // A unit takes over at half its size: 512 bytes already read 0.5 KB. Just below the next
    // switch, 524287 / 1024 = 511.999 rounds up to 512.0 KB.
    const Case cases[] = {
        {0, "0 B"},
        {511, "511 B"},
        {512, "0.5 KB"},
        {524287, "512.0 KB"},
        {524288, "0.5 MB"},
        {268435456, "256.0 MB"},
        {536870911, "512.0 MB"},
        {536870912, "0.50 GB"},
        {int64_t(3) << 40, "3072.00 GB"},
        {-1, "Unknown"},
        {INT64_MIN, "Unknown"},
    };
    for (const Case& c : cases)
    {
        const core::string text = FormatBytes(c.bytes);
        EXPECT_EQ(std::string(text.c_str(), text.size()), c.text) << c.bytes;
        EXPECT_EQ(text.GetLabel(), kMemString);
    }
}
} // namespace
