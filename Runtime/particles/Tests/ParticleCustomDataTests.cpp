// The custom-data module: which components of which stream it writes, the
// random value each draws, colour streams over every particle, validation,
// the stored form, and the streams filled by the component's pass.
#include <gtest/gtest.h>

#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

namespace
{
// Runs CustomDataModule::Update over particles with known ages and seeds and compares the streams
// with values worked out again from the same inputs. CustomParticles prepares the arrays, a test
// then sets modes, component counts, curves or gradients on the block's module, calls Update for
// an index range and reads customData1 (stream 0) and customData2 (stream 1). A random draw
// depends on the particle's seed and a per-component offset, so ModuleRandom gives the expected
// number. The last test needs no particles: it goes through Validate and the stored form of the
// whole block.
class ParticleCustomDataTest : public ParticleHarness
{
protected:
    // Seeds run 1000, 1017, 1034 and so on, so particles differ in their draws, and the age of 50
    // percent puts them halfway along a curve or gradient. The assertion ends this helper alone on
    // failure; the test that called it carries on.
    void CustomParticles(size_t count)
    {
        Emit(count);
        ASSERT_EQ(particles.count(), count);
        for (size_t i = 0; i < count; ++i)
        {
            particles.agePercent[i] = 50.0f;
            particles.randomSeed[i] = uint32_t(1000 + 17 * i);
        }
        // Both streams are switched on in the arrays, even when a test leaves one mode off,
        // because the untouched stream is read too and must hold 0.
        particles.EnableCustomData(0);
        particles.EnableCustomData(1);
    }
    // A reference into block, not a copy: what a test sets here is what the round trip of block
    // later stores.
    CustomDataModule& custom = block.modules.customData;
};

TEST_F(ParticleCustomDataTest, VectorsWriteTheirComponentsWithTheirOwnRandomValue)
{
    CustomParticles(4);
    custom.mode1 = 1;
    custom.vectorComponentCount1 = 3;
    for (MinMaxCurve& curve : custom.vector1)
    {
        // Between the constants 0 and 1 the curve's value is the random number itself, so the
        // stream can be compared with ModuleRandom directly.
        curve.Init(kMinMaxCurveTwoConstants, 1.0f);
        curve.minScalar = 0.0f;
    }
    // The fourth component gets a value that would show up as 9 in the stream if the count of 3
    // were ignored.
    custom.vector1[3].Init(kMinMaxCurveConstant, 9.0f);
    custom.Update(particles, 0, 4);
    const ParticleFloatArray* stream[4] = {&particles.customData2X, &particles.customData2Y, &particles.customData2Z,
                                           &particles.customData2W};
    for (size_t i = 0; i < 4; ++i)
    {
        // Stream 1 draws with offsets 4, 5 and 6 above the base; stream 0 takes 0 to 3, as the
        // next test checks with k.
        for (uint32_t c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ((*stream[c])[i], ModuleRandom(particles.randomSeed[i], 1940387771u + 4u + c))
                << "particle " << i << " component " << c;
        EXPECT_EQ((*stream[3])[i], 0.0f) << "components beyond the count are not written";
        EXPECT_EQ(particles.customData1X[i], 0.0f) << "stream 0 is off";
    }
    EXPECT_NE(particles.customData2X[0], particles.customData2Y[0]) << "each component draws its own value";
}

// Each curve mode runs its own kernel; every one must give the curve's own
// value at the particle's age and random value, with and without the
// polynomial form.
TEST_F(ParticleCustomDataTest, EveryCurveModeGivesTheCurvesValue)
{
    CustomParticles(8);
    for (size_t i = 0; i < 8; ++i)
        particles.agePercent[i] = 12.5f * float(i);
    custom.mode0 = 1;
    custom.mode1 = 1;
    custom.vectorComponentCount0 = 4;
    custom.vectorComponentCount1 = 4;
    const Keyframe upperKeys[] = {Keyframe(0, 1), Keyframe(0.5f, 3), Keyframe(1, 2)};
    const Keyframe lowerKeys[] = {Keyframe(0, 0), Keyframe(1, 1)};
    const Keyframe manyKeys[] = {Keyframe(0, 1), Keyframe(0.3f, 3), Keyframe(0.6f, -1), Keyframe(1, 2)};
    MinMaxCurve* curves[8] = {&custom.vector0[0], &custom.vector0[1], &custom.vector0[2], &custom.vector0[3],
                              &custom.vector1[0], &custom.vector1[1], &custom.vector1[2], &custom.vector1[3]};
    curves[0]->Init(kMinMaxCurveTwoConstants, 4.0f);
    curves[0]->minScalar = -2.0f;
    // The loop covers four combinations: c = 1 is one curve and c = 2 a pair, both with three keys
    // and a polynomial form; c = 3 and c = 4 repeat this with four keys, which have none. Curve 4
    // is already the first component of stream 1.
    for (int c = 1; c <= 4; ++c)
    {
        const bool polynomial = c <= 2;
        curves[c]->Init(c % 2 == 1 ? kMinMaxCurveCurve : kMinMaxCurveTwoCurves, 2.0f);
        if (polynomial)
            curves[c]->GetMaxCurve().curve.SetKeys(std::begin(upperKeys), std::end(upperKeys));
        else
            curves[c]->GetMaxCurve().curve.SetKeys(std::begin(manyKeys), std::end(manyKeys));
        if (curves[c]->minMaxState == kMinMaxCurveTwoCurves)
            curves[c]->GetMinCurve().curve.SetKeys(std::begin(lowerKeys), std::end(lowerKeys));
        // The keys were changed through the curves themselves, so the polynomial form is brought
        // up to date before IsOptimized is checked and Update runs.
        curves[c]->RefreshPolynomialForm();
        ASSERT_EQ(curves[c]->IsOptimized(), polynomial) << "curve " << c;
    }
    curves[5]->Init(kMinMaxCurveConstant, 7.0f);
    custom.Update(particles, 0, 8);
    const ParticleFloatArray* out[8] = {&particles.customData1X, &particles.customData1Y, &particles.customData1Z,
                                        &particles.customData1W, &particles.customData2X, &particles.customData2Y,
                                        &particles.customData2Z, &particles.customData2W};
    // Curves 6 and 7 were not set up and stay out of the comparison. The match is exact, without a
    // tolerance, so a kernel has to compute just what Evaluate does.
    for (uint32_t k = 0; k < 6; ++k)
        for (size_t i = 0; i < 8; ++i)
        {
            const float u = ModuleRandom(particles.randomSeed[i], 1940387771u + k);
            EXPECT_EQ((*out[k])[i], curves[k]->Evaluate(particles.agePercent[i] * 0.01f, u))
                << "curve " << k << " (mode " << curves[k]->minMaxState << ") particle " << i;
        }
}

TEST_F(ParticleCustomDataTest, ColoursCoverEveryParticleAndVectorsOnlyThePassRange)
{
    CustomParticles(8);
    custom.mode0 = 2;
    custom.color0.Reset(kMinMaxGradientTwoColors);
    custom.color0.minColor = ColorRGBAf(0, 0, 0, 0);
    custom.color0.maxColor = ColorRGBAf(1, 1, 1, 1);
    custom.mode1 = 1;
    custom.vector1[0].Init(kMinMaxCurveConstant, 3.0f);
    // A pass over the newborns 4 to 7 only.
    custom.Update(particles, 4, 8);
    for (size_t i = 0; i < 8; ++i)
    {
        // Black to white makes each channel equal to the draw, alpha included. Particles 0 to 3
        // are checked as well, although the pass began at 4.
        EXPECT_FLOAT_EQ(particles.customData1X[i], ModuleRandom(particles.randomSeed[i], 1940387770u)) << i;
        EXPECT_FLOAT_EQ(particles.customData1W[i], particles.customData1X[i]) << i;
        EXPECT_EQ(particles.customData2X[i], i >= 4 ? 3.0f : 0.0f) << i;
    }
    // Stream 1's colour draws with 1940387769.
    custom.mode1 = 2;
    custom.color1 = custom.color0;
    custom.Update(particles, 0, 8);
    EXPECT_FLOAT_EQ(particles.customData2X[0], ModuleRandom(particles.randomSeed[0], 1940387769u));

    // A gradient at the particle's age; mode 3 is off and keeps the values.
    custom.color0.Reset(kMinMaxGradientGradient);
    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    custom.color0.GetMaxGradient().SetColorKeys(keys, 2);
    custom.Update(particles, 0, 8);
    EXPECT_NEAR(particles.customData1X[0], 0.5f, 1e-3f);

    // A random colour is the gradient at the particle's own value, not at its
    // age: it stays put as the particle ages.
    custom.color0.minMaxState = kMinMaxGradientRandomColor;
    for (float age : {10.0f, 90.0f})
    {
        particles.agePercent[1] = age;
        custom.Update(particles, 0, 8);
        EXPECT_NEAR(particles.customData1X[1], ModuleRandom(particles.randomSeed[1], 1940387770u), 1e-3f) << age;
    }
    // Back to the gradient by age, and one more pass, so that particle 0 holds 0.5 again before
    // the stream is turned off. At age 100 a stream still being written would read 1.
    custom.color0.minMaxState = kMinMaxGradientGradient;
    custom.Update(particles, 0, 8);
    custom.mode0 = 3;
    particles.agePercent[0] = 100.0f;
    custom.Update(particles, 0, 8);
    EXPECT_NEAR(particles.customData1X[0], 0.5f, 1e-3f);
}

TEST_F(ParticleCustomDataTest, ValidationAndTheStoredForm)
{
    struct Case
    {
        int32_t stored;
        int32_t valid;
    };
    // Counts are clamped to 1 to 4: 0 and -3 become 1, 7 becomes 4, and 2 stays.
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{7, 4}, Case{2, 2}})
    {
        custom.vectorComponentCount0 = custom.vectorComponentCount1 = c.stored;
        custom.Validate();
        EXPECT_EQ(custom.vectorComponentCount0, c.valid) << c.stored;
        EXPECT_EQ(custom.vectorComponentCount1, c.valid) << c.stored;
    }
    custom.enabled = true;
    custom.mode1 = 2;
    // Set after the last Validate call, so the block is stored with 9 and the reading side has to
    // bring it down to 4.
    custom.vectorComponentCount0 = 9;
    custom.color1.Reset(kMinMaxGradientTwoColors);
    custom.color1.minColor = ColorRGBAf(0.25f, 0, 0, 1);
    custom.vector0[2].Init(kMinMaxCurveConstant, 6.0f);
    RoundTripThroughEveryReader(block,
                                [](ParticleSystemBlock& read)
                                {
                                    const CustomDataModule& m = read.modules.customData;
                                    EXPECT_TRUE(m.enabled);
                                    EXPECT_EQ(m.mode1, 2);
                                    EXPECT_EQ(m.vectorComponentCount0, 4) << "validated after the read";
                                    EXPECT_EQ(m.color1.minColor.r, 0.25f);
                                    EXPECT_EQ(m.vector0[2].scalar, 6.0f);
                                });
}
} // namespace
