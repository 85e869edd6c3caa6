/*
 * Checks how a gradient stores its keys, evaluates them in blend and fixed mode, and turns them
 * into a lookup table. Colour and alpha keys share the array key, with rgb owned by the colour
 * keys and a by the alpha keys, while each kind has its own count and its own 16-bit times, where
 * 65535 stands for 1.0. Some tests go through the setters, which convert, clamp and sort. Others
 * write the fields directly to reach states the setters would not produce.
 */
#include "Runtime/math/Gradient.h"

#include <gtest/gtest.h>

namespace
{
ColorRGBA32 EvaluateOne(const Gradient& gradient, float time)
{
    // Evaluation takes times in groups of four, so the one time fills each lane and the first
    // result stands for them.
    const float times[4] = {time, time, time, time};
    ColorRGBA32 out[4];
    gradient.Evaluate4(times, out);
    return out[0];
}

const ColorRGBAf kRed(1, 0, 0, 1), kBlue(0, 0, 1, 1), kBlack(0, 0, 0, 1), kWhite(1, 1, 1, 1);
} // namespace

TEST(GradientTest, DefaultIsWhiteFromZeroToOne)
{
    const Gradient gradient;
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(gradient.ctime[1], 65535);
    EXPECT_EQ(gradient.atime[1], 65535);
    EXPECT_EQ(gradient.key[1], kWhite);
    EXPECT_EQ(gradient.m_Mode, Gradient::kModeBlend);
    EXPECT_EQ(EvaluateOne(gradient, 0.3f), ColorRGBA32(255, 255, 255, 255));
}

TEST(GradientTest, SetColorKeysConvertsClampsAndSorts)
{
    Gradient gradient;
    // Distinct alphas are planted first, so a setter that writes the alpha of its input colours,
    // 0.5 here, would be noticed.
    const float alphasBefore[] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i)
        gradient.key[i].a = alphasBefore[i];
    const GradientColorKey keys[] = {{ColorRGBAf(0.1f, 0, 0, 0.5f), 0.5f},
                                     {ColorRGBAf(0.2f, 0, 0, 0.5f), -1.0f},
                                     {ColorRGBAf(0.3f, 0, 0, 0.5f), 0.5f},
                                     {ColorRGBAf(0.4f, 0, 0, 0.5f), 2.0f}};
    gradient.SetColorKeys(keys, 4);
    ASSERT_EQ(gradient.m_NumColorKeys, 4);
    // 0.5 * 65535 + 0.5 = 32768; -1 and 2 are clamped to the two ends.
    const uint16_t times[] = {0, 32768, 32768, 65535};
    const float reds[] = {0.2f, 0.1f, 0.3f, 0.4f}; // equal times keep their order
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(gradient.ctime[i], times[i]);
        EXPECT_EQ(gradient.key[i].r, reds[i]);
        EXPECT_EQ(gradient.key[i].a, alphasBefore[i]); // alpha belongs to the alpha keys
    }

    // More than 8 keys are cut to 8.
    GradientColorKey many[10];
    for (int i = 0; i < 10; ++i)
        many[i] = {kRed, float(9 - i) / 9.0f};
    gradient.SetColorKeys(many, 10);
    EXPECT_EQ(gradient.m_NumColorKeys, 8);
    // The cut comes before the sort. The first eight keys have times 9/9 down to 2/9, so the
    // smallest left is 2/9; sorting first would have kept time 0.
    EXPECT_EQ(gradient.ctime[0], uint16_t(2.0f / 9.0f * 65535.0f + 0.5f));
}

TEST(GradientTest, SingleKeyColoursTheWholeRange)
{
    Gradient gradient;
    const GradientColorKey colorKey = {ColorRGBAf(0.2f, 0.4f, 0.6f, 0.0f), 0.3f};
    // A lone key is copied to both ends of the range and its own time of 0.3 is dropped. Its alpha
    // of 0 is ignored, so the default alpha of 1 remains.
    gradient.SetColorKeys(&colorKey, 1);
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.ctime[0], 0);
    EXPECT_EQ(gradient.ctime[1], 65535);
    EXPECT_EQ(gradient.key[1], ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));

    const GradientAlphaKey alphaKey = {0.25f, 0.7f};
    gradient.SetAlphaKeys(&alphaKey, 1);
    EXPECT_EQ(gradient.atime[1], 65535);
    EXPECT_EQ(gradient.key[1].a, 0.25f);
    EXPECT_EQ(EvaluateOne(gradient, 0.9f), ColorRGBA32(51, 102, 153, 64));

    // Counts below two can occur when the fields are filled without the setters. The Ensure calls
    // then copy the first key into slot 1 and move it to the end, overwriting the stale time 7.
    // Colour and alpha are repaired separately, so both calls are needed before key[1] is 0.5 in
    // all four channels.
    Gradient loaded;
    loaded.m_NumColorKeys = 1;
    loaded.m_NumAlphaKeys = 0;
    loaded.key[0] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    loaded.key[1] = ColorRGBAf(0, 0, 0, 0);
    loaded.ctime[1] = 7;
    loaded.EnsureTwoColorKeys();
    loaded.EnsureTwoAlphaKeys();
    EXPECT_EQ(loaded.m_NumColorKeys, 2);
    EXPECT_EQ(loaded.m_NumAlphaKeys, 2);
    EXPECT_EQ(loaded.ctime[1], 65535);
    EXPECT_EQ(loaded.key[1], ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
}

TEST(GradientTest, BlendAndFixedEvaluation)
{
    Gradient blend;
    const GradientColorKey blackToWhite[] = {{kBlack, 0.0f}, {kWhite, 1.0f}};
    blend.SetColorKeys(blackToWhite, 2);
    EXPECT_EQ(EvaluateOne(blend, 0.5f), ColorRGBA32(128, 128, 128, 255));
    EXPECT_EQ(EvaluateOne(blend, -1.0f), ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(EvaluateOne(blend, 2.0f), ColorRGBA32(255, 255, 255, 255));

    Gradient fixed;
    fixed.m_Mode = Gradient::kModeFixed;
    const GradientColorKey redThenBlue[] = {{kRed, 0.0f}, {kBlue, 0.5f}};
    fixed.SetColorKeys(redThenBlue, 2);
    ASSERT_EQ(fixed.ctime[1], 32768);
    // In fixed mode a time takes the colour of the first key at or after it, so red shows only at
    // exactly 0. Even 0.0001, about 6.6 of 65535 steps, is already blue, and times past the last
    // key stay blue.
    const float times[4] = {0.0f, 0.0001f, 0.5f, 1.0f};
    ColorRGBA32 out[4];
    fixed.Evaluate4(times, out);
    EXPECT_EQ(out[0], ColorRGBA32(255, 0, 0, 255));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(out[i], ColorRGBA32(0, 0, 255, 255)) << times[i];
}

TEST(GradientTest, CorruptKeyCountsStayInsideTheKeys)
{
    Gradient gradient;
    // Both counts exceed the eight keys a setter accepts. Evaluation and table building have to
    // limit them, which bounds the table at 8 + 8 = 16 entries.
    gradient.m_NumColorKeys = 200;
    gradient.m_NumAlphaKeys = 9;
    (void)EvaluateOne(gradient, 0.5f);
    GradientLookupTable table;
    gradient.BuildLookupTable(table);
    EXPECT_LE(table.m_Count, 16);
}

TEST(GradientTest, LookupTableOfDefaultGradient)
{
    GradientLookupTable table;
    Gradient().BuildLookupTable(table);
    // The colour and alpha times 0 and 1 coincide and merge to two entries; the appended 1.0 is
    // the third.
    ASSERT_EQ(table.m_Count, 3);
    EXPECT_EQ(table.m_Times[0], 0.0f);
    EXPECT_EQ(table.m_Times[1], 1.0f);
    EXPECT_EQ(table.m_Times[2], 1.0f);
    EXPECT_EQ(table.m_Times[3], 1.0f); // padding to a group of four
    // Entry i holds the inverse length of the span that ends at time i, here 1 / (1 - 0).
    EXPECT_EQ(table.m_InverseDeltas[1], 1.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table.m_Colors[i], ColorRGBA32(255, 255, 255, 255));
}

TEST(GradientTest, LookupTableMergesSortsAndCaps)
{
    Gradient gradient;
    const GradientColorKey colors[] = {{kBlack, 0.0f}, {kRed, 0.25f}, {kWhite, 1.0f}};
    const GradientAlphaKey alphas[] = {{1.0f, 0.0f}, {0.0f, 0.75f}};
    gradient.SetColorKeys(colors, 3);
    gradient.SetAlphaKeys(alphas, 2);
    GradientLookupTable table;
    gradient.BuildLookupTable(table);
    // 0, 0.25, 1 and 0, 0.75 merge to 0, 0.25, 0.75, 1, then 1.0 is appended.
    ASSERT_EQ(table.m_Count, 5);
    // 0.25 is stored as 16384 and 0.75 as 49151, since 0.75 * 65535 + 0.5 = 49151.75 is cut to an
    // integer. The expected times therefore differ slightly from 0.25 and 0.75.
    const float expectedTimes[] = {0.0f, 16384.0f / 65535.0f, 49151.0f / 65535.0f, 1.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(table.m_Times[i], expectedTimes[i], 1e-7f) << i;
        // Each table colour has to match direct evaluation at the table's own time; the other
        // three lanes are filler.
        const float times[4] = {table.m_Times[i], 0, 0, 0};
        ColorRGBA32 out[4];
        gradient.Evaluate4(times, out);
        EXPECT_EQ(table.m_Colors[i], out[0]) << i;
    }
    EXPECT_NEAR(table.m_InverseDeltas[2], 1.0f / (expectedTimes[2] - expectedTimes[1]), 1e-3f);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(table.m_Times[i], 1.0f);

    // Fixed mode moves every time one step earlier.
    gradient.m_Mode = Gradient::kModeFixed;
    // Rebuilding into the same table replaces its contents. The shift does not touch the closing
    // 1.0, so the table still reaches the end of the range.
    gradient.BuildLookupTable(table);
    EXPECT_NEAR(table.m_Times[1], expectedTimes[1] - 1.0f / 65535.0f, 1e-7f);
    EXPECT_EQ(table.m_Times[table.m_Count - 1], 1.0f);

    // 16 distinct times: the last becomes 1.0 and nothing is appended.
    Gradient full;
    GradientColorKey manyColors[8];
    GradientAlphaKey manyAlphas[8];
    for (int i = 0; i < 8; ++i)
    {
        // Colour times 0.05 to 0.75 interleave with alpha times 0.1 to 0.8, so nothing merges. The
        // final alpha time 0.8 is the one replaced by 1.0, which leaves the last colour time at
        // index 14.
        manyColors[i] = {kRed, 0.05f + 0.1f * float(i)};
        manyAlphas[i] = {1.0f, 0.1f + 0.1f * float(i)};
    }
    full.SetColorKeys(manyColors, 8);
    full.SetAlphaKeys(manyAlphas, 8);
    full.BuildLookupTable(table);
    ASSERT_EQ(table.m_Count, 16);
    EXPECT_EQ(table.m_Times[15], 1.0f);
    EXPECT_NEAR(table.m_Times[14], full.ctime[7] / 65535.0f, 1e-6f);
}

namespace
{
// Writes the keys as given, without the clamping, sorting or doubling of SetColorKeys. The caller
// must pass times in ascending order and no more than eight keys. The alpha keys keep their
// default times at both ends, and the alphas of the first two colours become their values.
Gradient MakeColorGradient(std::initializer_list<std::pair<ColorRGBAf, uint16_t>> keys, Gradient::Mode mode)
{
    Gradient gradient;
    int i = 0;
    for (const auto& [color, time] : keys)
    {
        gradient.key[i] = color;
        gradient.ctime[i] = time;
        ++i;
    }
    gradient.m_NumColorKeys = uint8_t(i);
    gradient.m_Mode = mode;
    return gradient;
}
} // namespace

TEST(GradientTest, FourWideLanesEvaluateIndependently)
{
    const Gradient blend = MakeColorGradient({{kRed, 0}, {kBlue, 65535}}, Gradient::kModeBlend);
    // The lanes mix times inside, before and after the range, so clamping one lane must not
    // disturb its neighbours. Red falls as 1 - t, which gives 0.75 at 0.25.
    const float times[4] = {0.5f, -1.0f, 2.0f, 0.25f};
    GradientColors4 out;
    blend.EvaluateBlend4(times, out);
    const float expectedR[4] = {0.5f, 1.0f, 0.0f, 0.75f};
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_NEAR(out.r[lane], expectedR[lane], 1e-4f) << lane;
        EXPECT_NEAR(out.g[lane], 0.0f, 1e-6f) << lane;
        EXPECT_NEAR(out.b[lane], 1.0f - expectedR[lane], 1e-4f) << lane;
        EXPECT_EQ(out.a[lane], 1.0f) << lane;
    }

    const ColorRGBAf kGreen(0, 1, 0, 1);
    const Gradient fixed = MakeColorGradient({{kRed, 0}, {kGreen, 32768}, {kBlue, 65535}}, Gradient::kModeFixed);
    // 0.25 lies before the green key and takes its colour, while 0.6 is past it and takes blue.
    // 0.5 * 65535 = 32767.5 does not pass the key at 32768, so it is still green.
    const float fixedTimes[4] = {0.0f, 0.25f, 0.6f, 0.5f};
    fixed.EvaluateFixed4(fixedTimes, out);
    const float fixedR[4] = {1, 0, 0, 0}, fixedG[4] = {0, 1, 0, 1}, fixedB[4] = {0, 0, 1, 0};
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(out.r[lane], fixedR[lane]) << lane;
        EXPECT_EQ(out.g[lane], fixedG[lane]) << lane;
        EXPECT_EQ(out.b[lane], fixedB[lane]) << lane;
    }
}

TEST(GradientTest, FourWideEdgeCases)
{
    // One colour key: colour white, alpha still from its keys.
    Gradient single = MakeColorGradient({{kRed, 0}}, Gradient::kModeBlend);
    single.key[0].a = 0.0f;
    single.key[1].a = 1.0f;
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    GradientColors4 out;
    single.EvaluateBlend4(half, out);
    EXPECT_EQ(out.r[0], 1.0f);
    // Blue tells the white result from the red key, because red is 1 in both.
    EXPECT_EQ(out.b[0], 1.0f);
    EXPECT_NEAR(out.a[0], 0.5f, 1e-4f);

    // Two keys at one time: a parameter at that time takes the first key in
    // both modes.
    for (Gradient::Mode mode : {Gradient::kModeBlend, Gradient::kModeFixed})
    {
        const Gradient same = MakeColorGradient({{kRed, 0}, {kBlue, 0}, {kBlack, 65535}}, mode);
        const ColorRGBA32 c = same.EvaluateColor32(0.0f);
        EXPECT_EQ(c, ColorRGBA32(255, 0, 0, 255)) << mode;
    }
}

TEST(GradientTest, Color32WrappersRoundAndClamp)
{
    // 0.999 * 255 = 254.7 rounds to 255 and 0.001 * 255 = 0.26 rounds to 0. The 1.5 is stored
    // unclamped, so the conversion to bytes has to limit it. Equal keys at both ends make the two
    // modes agree.
    const ColorRGBAf nearOne(0.999f, 0.001f, 1.5f, 1.0f);
    const Gradient gradient = MakeColorGradient({{nearOne, 0}, {nearOne, 65535}}, Gradient::kModeBlend);
    EXPECT_EQ(gradient.EvaluateBlendColor32(0.3f), ColorRGBA32(255, 0, 255, 255));
    EXPECT_EQ(gradient.EvaluateFixedColor32(0.3f), ColorRGBA32(255, 0, 255, 255));
}
