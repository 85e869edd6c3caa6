/*
 * Checks conversion of float colours to bytes, HTML colour parsing, the colour temperature fit and
 * the hook that reports the active colour space. The first three tests are independent and work on
 * local values. The last one goes through an installed reader that outlives a single call, so it
 * has to begin and end with none installed.
 */
#include "Runtime/math/Color.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

TEST(ColorTest, FromColorRGBAClampsAndRounds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 0.5 * 255 = 127.5 rounds up to 128, and NaN has to land on 0 like a negative input.
    EXPECT_EQ(ColorRGBA32::FromColorRGBA(ColorRGBAf(0.5f, 1.2f, -0.1f, nan)), ColorRGBA32(128, 255, 0, 0));
    // 0.998 * 255 = 254.49 rounds down, so only values from about 0.99804 up reach 255.
    EXPECT_EQ(ColorRGBA32::FromColorRGBA(ColorRGBAf(0.0f, 1.0f, 1.0f / 255.0f, 0.998f)), ColorRGBA32(0, 255, 1, 254));
}

TEST(ColorTest, ParseHtmlColor)
{
    struct Case
    {
        const char* text;
        bool accepted;
        ColorRGBA32 color; // white when refused
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    // Short forms double each digit, so the 8 in "#F008" becomes 0x88 = 136. Without alpha digits
    // the alpha is 255. Names match in any letter case but only as a whole.
    const Case cases[] = {
        {"#f00", true, ColorRGBA32(255, 0, 0, 255)},
        {"#F008", true, ColorRGBA32(255, 0, 0, 136)},
        {"#12345678", true, ColorRGBA32(0x12, 0x34, 0x56, 0x78)},
        {"#1234", true, ColorRGBA32(0x11, 0x22, 0x33, 0x44)},
        {"#a0B1c2", true, ColorRGBA32(0xA0, 0xB1, 0xC2, 255)},
        {"RED", true, ColorRGBA32(255, 0, 0, 255)},
        {"Grey", true, ColorRGBA32(128, 128, 128, 255)},
        {"lightBlue", true, ColorRGBA32(173, 216, 230, 255)},
        {"Magenta", true, ColorRGBA32(255, 0, 255, 255)},
        {"gray", false, white},
        {"re", false, white},
        {"redd", false, white},
        {"", false, white},
        {"#", false, white},
        {"#12", false, white},
        {"#12345", false, white},      // 6 characters
        {"#12345678a", false, white},  // 10 characters
        {"#1234567890", false, white}, // 11 characters
        {"#12g456", false, white},
        {"#12 456", false, white},
        {nullptr, false, white},
    };
    for (const Case& c : cases)
    {
        // No expected colour equals this start value, so a parser that leaves the output untouched
        // on refusal fails.
        ColorRGBA32 out(1, 2, 3, 4);
        const std::string label = c.text != nullptr ? c.text : "(null)";
        EXPECT_EQ(ParseHtmlColor(c.text, out), c.accepted) << label;
        EXPECT_EQ(out, c.color) << label;
    }
}

TEST(ColorTest, ColorFromTemperature)
{
    auto same = [](const ColorRGBAf& a, const ColorRGBAf& b) { return a == b; };
    EXPECT_TRUE(same(ColorFromTemperature(500.0f), ColorFromTemperature(1000.0f)));
    EXPECT_TRUE(same(ColorFromTemperature(50000.0f), ColorFromTemperature(40000.0f)));

    // 6570 K: the high fits for red and green, the low fit for blue.
    const float x = 6.57f, q = x * x;
    // Green comes to about 0.952 and blue to about 0.998, both below 1, so clamping cannot hide a
    // wrong coefficient.
    const ColorRGBAf split = ColorFromTemperature(6570.0f);
    EXPECT_EQ(split.r, 1.0f); // the high red fit exceeds 1 here and is clamped
    EXPECT_FLOAT_EQ(split.g, (734.616f * x + 1370.38f + 0.689955f * q) / (1699.87f * x - 4625.69f));
    EXPECT_FLOAT_EQ(split.b, (348.963f - 523.53f * x + 183.62f * q) / (2848.82f - 214.52f * x + 78.8614f * q));
    EXPECT_EQ(split.a, 1.0f);

    // Warm light is red-heavy with no blue; hot light is blue-heavy.
    const ColorRGBAf warm = ColorFromTemperature(1500.0f);
    EXPECT_EQ(warm.r, 1.0f);
    EXPECT_EQ(warm.b, 0.0f);
    const ColorRGBAf hot = ColorFromTemperature(20000.0f);
    EXPECT_EQ(hot.b, 1.0f);
    EXPECT_LT(hot.r, hot.b);
    for (float v : {warm.g, hot.r, hot.g})
    {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(ColorTest, ActiveColorSpaceComesFromTheInstalledReader)
{
    EXPECT_EQ(QueryActiveColorSpace(), -1);
    SetActiveColorSpaceReader([] { return 1; });
    EXPECT_EQ(QueryActiveColorSpace(), 1);
    // Removing the reader brings back -1, which the first check needs if the test runs again.
    SetActiveColorSpaceReader(nullptr);
    EXPECT_EQ(QueryActiveColorSpace(), -1);
}
