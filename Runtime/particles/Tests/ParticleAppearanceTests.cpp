// The colour, size and rotation modules: what they multiply into the drawn
// colour and size, what they add to the spin, their validation and their
// stored forms. The particles come from the harness; the tests set ages,
// speeds and seeds directly.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/particles/ParticleAppearance.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

namespace
{
constexpr uint32_t kAppearanceWhite = 0xFFFFFFFFu;

// A seed whose colour-over-lifetime random value is exactly 0.
constexpr uint32_t kAppearanceSeedWithZeroColorRandom = 1511836u;

// Takes int so that tests can write plain numbers. Each value is cut to eight bits, so it must lie
// in 0 to 255.
uint32_t AppearancePack(int r, int g, int b, int a)
{
    return PackParticleColor32(ColorRGBA32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)));
}

// Red at time `from`, blue at 1, opaque.
void AppearanceRedToBlue(Gradient& gradient, float from = 0.0f)
{
    // A `from` above 0 leaves a stretch before the first key, which the test of early ages and the
    // stored-form test use. Alpha is 1 at both ends, so only the colour channels vary.
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), from}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    gradient.SetColorKeys(colors, 2);
    gradient.SetAlphaKeys(alphas, 2);
}

// Drives the modules directly on a few particles whose state the test sets by hand. The modules
// write into separate buffers of drawn values, which lets tests check that the stored arrays stay
// as they were.
class ParticleAppearanceTest : public ParticleHarness
{
protected:
    // count particles, each with the given normalized age and speed along x.
    void Particles(const std::vector<float>& ages, const std::vector<float>& speeds = {})
    {
        Emit(ages.size());
        ASSERT_EQ(particles.count(), ages.size());
        for (size_t i = 0; i < ages.size(); ++i)
        {
            // Ages are passed as 0 to 1 and stored in percent. 1.0000001 ends up slightly above
            // 100, which is the case of a particle just past its lifetime.
            particles.agePercent[i] = ages[i] * 100.0f;
            // Speeds may be left out or be fewer than the ages; the remaining particles stand
            // still.
            particles.velocityX[i] = i < speeds.size() ? speeds[i] : 0.0f;
            particles.velocityY[i] = particles.velocityZ[i] = 0.0f;
            // The by-speed modules read velocity plus animated velocity, so a leftover here would
            // shift every mapped speed.
            particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
        }
    }
    // Every particle starts from `start` and not from its stored colour. The enabled modules then
    // multiply into the same buffer one after the other, so starting from white shows a module's
    // own colour.
    std::vector<uint32_t> DrawnColors(uint32_t start = kAppearanceWhite)
    {
        std::vector<uint32_t> colors(particles.count(), start);
        const ParticleSystemModules& m = block.modules;
        if (m.color.enabled)
            m.color.Update(particles, colors.data());
        if (m.colorBySpeed.enabled)
            m.colorBySpeed.Update(particles, colors.data());
        return colors;
    }
};

TEST_F(ParticleAppearanceTest, ColourOverLifetimeConstantsAndTheEndsOfAGradient)
{
    Particles({0.0f, 0.5f, 1.0f, 1.0000001f});
    ColorModule& color = block.modules.color;
    color.enabled = true;
    color.gradient.Reset(kMinMaxGradientColor);
    const uint32_t start = AppearancePack(200, 100, 50, 255);
    EXPECT_EQ(DrawnColors(start), std::vector<uint32_t>(4, start)) << "white changes nothing";
    color.gradient.maxColor = ColorRGBAf(0, 0, 0, 0);
    // Alpha is multiplied as well, so the whole packed value becomes 0 and not only its colour
    // part.
    EXPECT_EQ(DrawnColors(start), std::vector<uint32_t>(4, 0u)) << "(0, 0, 0, 0) zeroes";
    color.gradient.maxColor = ColorRGBAf(0.5f, 1, 1, 1);
    EXPECT_EQ(UnpackParticleColor(DrawnColors(start)[0]).r, 100) << "200 × 128 / 255 rounded";

    color.gradient.Reset(kMinMaxGradientGradient);
    AppearanceRedToBlue(color.gradient.GetMaxGradient());
    const std::vector<uint32_t> drawn = DrawnColors();
    EXPECT_EQ(drawn[0], AppearancePack(255, 0, 0, 255)) << "birth: the first key";
    // The table ends with a segment of no length at time 1: ages 1 and the
    // 100.00001 % a dying particle may reach read it, as the last key.
    EXPECT_EQ(drawn[2], AppearancePack(0, 0, 255, 255));
    EXPECT_EQ(drawn[3], AppearancePack(0, 0, 255, 255));
    EXPECT_EQ(UnpackParticleColor(drawn[1]).r, 128) << "half way: 255 − floor((255 × 127 − 128) / 256)";
    EXPECT_EQ(particles.color[0], kAppearanceWhite) << "the stored colour is untouched";
    // The weight counts in 256ths, so 255 stops just short of the second colour: 255 × 255 / 256
    // is 254. An ordinary segment could not reach its last key exactly, which is why the table
    // needs the closing segment checked above.
    EXPECT_EQ(AppearanceLerp8(ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255), 255),
              ColorRGBA32(254, 254, 254, 254));

    // In fixed mode each key's colour holds up to its time.
    color.gradient.GetMaxGradient().m_Mode = Gradient::kModeFixed;
    const std::vector<uint32_t> fixed = DrawnColors();
    // At age 0.5 the red key at time 0 is already past, so the blue key at time 1 supplies the
    // colour for everything after birth.
    EXPECT_EQ(fixed[1], AppearancePack(0, 0, 255, 255));
}

TEST_F(ParticleAppearanceTest, AgesBelowTheFirstKeyTakeItsColour)
{
    Particles({0.0f, 0.1f, 0.19f});
    ColorModule& color = block.modules.color;
    color.enabled = true;
    // The gradient's mode is left at its default, so this also shows that the default reads the
    // max gradient. The colour before the key at 0.2 is held, not extrapolated.
    AppearanceRedToBlue(color.gradient.GetMaxGradient(), 0.2f);
    EXPECT_EQ(DrawnColors(), std::vector<uint32_t>(3, AppearancePack(255, 0, 0, 255)));
}

TEST_F(ParticleAppearanceTest, RandomStatesUseTheParticlesOwnValue)
{
    Particles({0.3f, 0.3f});
    particles.randomSeed[0] = kAppearanceSeedWithZeroColorRandom;
    // Checks the premise first. If the random function or its salt changes, the test stops here
    // and does not go on to fail with a puzzling colour below.
    ASSERT_EQ(ModuleRandom(kAppearanceSeedWithZeroColorRandom, 1494990940u), 0.0f);
    ColorModule& color = block.modules.color;
    color.enabled = true;
    color.gradient.Reset(kMinMaxGradientTwoColors);
    color.gradient.minColor = ColorRGBAf(0, 1, 0, 1);
    color.gradient.maxColor = ColorRGBAf(1, 0, 0, 1);
    // Only particle 0 is looked at: its seed was chosen, while particle 1 keeps the one from the
    // harness and may land anywhere between the two colours.
    EXPECT_EQ(DrawnColors()[0], AppearancePack(0, 255, 0, 255)) << "r = 0 gives exactly minColor";

    // Two gradients: between the two at the particle's age by its value.
    color.gradient.Reset(kMinMaxGradientTwoGradients);
    // Both ends get the same gradient, so the result cannot depend on the random value and both
    // particles can be checked. It also shows that blending two equal colours loses nothing to
    // rounding.
    AppearanceRedToBlue(color.gradient.GetMaxGradient());
    AppearanceRedToBlue(color.gradient.GetMinGradient());
    // The expected colour comes from the same lookup table and blend at age 0.3, so this checks
    // how the two gradients are combined and not the table itself.
    const uint32_t expected = PackParticleColor32(AppearanceTableBlend(
        [&]
        {
            GradientLookupTable table;
            color.gradient.GetMaxGradient().BuildLookupTable(table);
            return table;
        }(),
        0.3f));
    EXPECT_EQ(DrawnColors(), std::vector<uint32_t>(2, expected)) << "equal gradients blend to themselves";
}

TEST_F(ParticleAppearanceTest, SpeedMapsThroughTheRangeAndAZeroWidthRangeSteps)
{
    struct Case
    {
        Vector2f range;
        float speed;
        float t;
    };
    // Inside the range the value is (speed − x) / (y − x): for 3 in (2, 4) that is 1 / 2. Speeds
    // outside are held at 0 or 1. For equal ends the formula would divide by zero, so the expected
    // step is 0 up to and including the shared value and 1 above it.
    const Case cases[] = {
        {Vector2f(2, 4), 1.0f, 0.0f},
        {Vector2f(2, 4), 3.0f, 0.5f},
        {Vector2f(2, 4), 10.0f, 1.0f},
        {Vector2f(0, 2), 1.0f, 0.5f},
        {Vector2f(0, 2), 5.0f, 1.0f},
        // Written through the bindings without validation: a step, never NaN.
        {Vector2f(2, 2), 1.0f, 0.0f},
        {Vector2f(2, 2), 2.0f, 0.0f},
        {Vector2f(2, 2), 3.0f, 1.0f},
        {Vector2f(0, 0), 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppearanceSpeedParameter(c.speed, c.range), c.t)
            << c.range.x << ", " << c.range.y << " @ " << c.speed;

    // The module reads velocity + animatedVelocity: a black-to-white gradient
    // over (2, 4) gives mid grey at speed 2 + 1.
    Particles({0.5f, 0.5f}, {2.0f, 10.0f});
    // Raises particle 0 from speed 2, which would map to 0 and draw black, to speed 3. Grey can
    // therefore appear only if the animated part is counted.
    particles.animatedVelocityX[0] = 1.0f;
    ColorBySpeedModule& bySpeed = block.modules.colorBySpeed;
    bySpeed.enabled = true;
    bySpeed.range = Vector2f(2, 4);
    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    bySpeed.gradient.GetMaxGradient().SetColorKeys(keys, 2);
    const std::vector<uint32_t> drawn = DrawnColors();
    // The exact middle is 127.5, so either neighbour is accepted.
    EXPECT_NEAR(UnpackParticleColor(drawn[0]).r, 127, 1);
    EXPECT_EQ(UnpackParticleColor(drawn[1]).r, 255);
    bySpeed.range = Vector2f(3, 3);
    // Speed 3 lies exactly on the step and so still takes the lower end, black.
    EXPECT_EQ(UnpackParticleColor(DrawnColors()[0]).r, 0) << "a zero-width range draws no NaN colour";
}

TEST_F(ParticleAppearanceTest, ValidationMovesTheNamedEndOfEachRange)
{
    struct Case
    {
        Vector2f stored;
        Vector2f colorBySpeed;
        Vector2f sizeBySpeed;
        Vector2f rotationBySpeed;
    };
    // When the ends are equal or reversed, colour and size keep y and move x to 0.001 below it,
    // while rotation keeps x and moves y to 0.001 above it. From (5, 2) this gives (1.999, 2) and
    // (5, 5.001). A range already in order is not touched.
    const Case cases[] = {
        {Vector2f(1, 1), Vector2f(0.999f, 1), Vector2f(0.999f, 1), Vector2f(1, 1.001f)},
        {Vector2f(5, 2), Vector2f(1.999f, 2), Vector2f(1.999f, 2), Vector2f(5, 5.001f)},
        {Vector2f(0, 1), Vector2f(0, 1), Vector2f(0, 1), Vector2f(0, 1)},
    };
    for (const Case& c : cases)
    {
        ParticleSystemModules& m = block.modules;
        m.colorBySpeed.range = m.sizeBySpeed.range = m.rotationBySpeed.range = c.stored;
        m.colorBySpeed.Validate();
        m.sizeBySpeed.Validate();
        m.rotationBySpeed.Validate();
        for (auto [got, want] :
             {std::pair(m.colorBySpeed.range, c.colorBySpeed), std::pair(m.sizeBySpeed.range, c.sizeBySpeed),
              std::pair(m.rotationBySpeed.range, c.rotationBySpeed)})
        {
            EXPECT_FLOAT_EQ(got.x, want.x) << c.stored.x << ", " << c.stored.y;
            EXPECT_FLOAT_EQ(got.y, want.y) << c.stored.x << ", " << c.stored.y;
        }
    }
}

TEST_F(ParticleAppearanceTest, SingleParticleFormsFollowTheRecord)
{
    ColorModule& color = block.modules.color;
    AppearanceRedToBlue(color.gradient.GetMaxGradient());
    ParticleRecord record = {};
    // A start lifetime of 0 would make the age a division by zero, so it has to be treated as
    // birth.
    record.startLifetime = 0.0f;
    record.remainingLifetime = 0.0f;
    uint32_t packed = kAppearanceWhite;
    EXPECT_EQ(color.UpdateSingle(record, packed), ColorRGBA32(255, 0, 0, 255)) << "start lifetime 0: t = 0";
    // For m = 255 the product is c × 256 and the shift gives c back exactly; for m = 0 it is c >>
    // 8, which is 0 for every byte. White thus turns into pure red without losing a step.
    EXPECT_EQ(packed, AppearancePack(255, 0, 0, 255)) << "(c × (m + 1)) >> 8";

    record.startLifetime = 4.0f;
    record.remainingLifetime = 0.0f;
    packed = kAppearanceWhite;
    // The comma operator runs the update first and then yields `packed`, so the value checked is
    // the multiplied one and not the returned colour. Nothing remains of 4 seconds, so the age is
    // 1 and the last key applies.
    EXPECT_EQ(UnpackParticleColor((color.UpdateSingle(record, packed), packed)).b, 255);

    SizeModule& size = block.modules.size;
    size.curve.Init(kMinMaxCurveConstant, 3.0f);
    size.y.Init(kMinMaxCurveConstant, 5.0f);
    Vector3f sizes(1, 1, 1);
    size.UpdateSingle(record, false, sizes);
    // The y curve of 5 is set but ignored, as the flag passed in is false and separateAxes is off.
    EXPECT_EQ(sizes, Vector3f(3, 1, 1)) << "only x without per-axis sizes";
    size.separateAxes = true;
    sizes = Vector3f(1, 1, 1);
    size.UpdateSingle(record, true, sizes);
    // Z has no curve set here and stays at 1, so its default multiplies by 1.
    EXPECT_EQ(sizes, Vector3f(3, 5, 1));
}

TEST_F(ParticleAppearanceTest, SizeCurvesScaleTheDrawnSizeNeverBelowZero)
{
    Particles({0.25f, 0.75f}, {1.0f, 5.0f});
    // Comes before the per-axis sizes are written and read below.
    particles.SetSize3D(true);
    for (size_t i = 0; i < 2; ++i)
        particles.sizeX[i] = particles.sizeY[i] = particles.sizeZ[i] = 2.0f;
    // Generic so that it serves both size modules. It hands the module copies of the stored sizes
    // and returns the two particles' results, so each call starts again from 2.
    auto drawn = [&](auto& module)
    {
        std::vector<float> x(particles.sizeX.begin(), particles.sizeX.end());
        std::vector<float> y(particles.sizeY.begin(), particles.sizeY.end());
        std::vector<float> z(particles.sizeZ.begin(), particles.sizeZ.end());
        module.Update(particles, x.data(), y.data(), z.data());
        return std::vector<Vector3f>{Vector3f(x[0], y[0], z[0]), Vector3f(x[1], y[1], z[1])};
    };
    SizeModule& size = block.modules.size;
    size.curve.Init(kMinMaxCurveConstant, -2.0f);
    // 2 × −2 would be −4; the result is held at 0 because a negative size has no meaning when
    // drawn.
    EXPECT_EQ(drawn(size)[0], Vector3f(0, 0, 0)) << "a negative curve gives size 0";
    // Without separate axes every stored axis follows the curve.
    size.curve.Init(kMinMaxCurveConstant, 1.5f);
    size.y.Init(kMinMaxCurveConstant, 7.0f);
    size.z.Init(kMinMaxCurveConstant, 1.0f);
    // 2 × 1.5 = 3 on each axis, although y and z have curves of their own by now.
    EXPECT_EQ(drawn(size)[0], Vector3f(3, 3, 3));
    size.separateAxes = true;
    // Each axis now uses its own curve: 2 × 1.5, 2 × 7 and 2 × 1.
    EXPECT_EQ(drawn(size)[0], Vector3f(3, 14, 2));
    EXPECT_EQ(particles.sizeX[0], 2.0f) << "the stored size is untouched";

    // By speed over (0, 2) on the ramp: speed 1 reads 0.5, speed 5 reads 1.
    SizeBySpeedModule& bySpeed = block.modules.sizeBySpeed;
    // The curve stays at its default ramp, so the factor equals the mapped speed. Speed 5 is
    // beyond the range and is held at 1, which keeps the size at 2.
    bySpeed.range = Vector2f(0, 2);
    const std::vector<Vector3f> scaled = drawn(bySpeed);
    EXPECT_NEAR(scaled[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(scaled[1].x, 2.0f, 1e-5f);
}

TEST_F(ParticleAppearanceTest, RotationModulesAddASignedSpinToTheStep)
{
    Particles({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}, {1, 1, 1, 1, 1, 1, 1, 1});
    // The modules below write angularVelocityZ, so it is enabled before anything fills or reads
    // it.
    particles.EnableAngularVelocity();
    RotationModule& rotation = block.modules.rotation;
    // The module adds to the spin already there. Clearing it before each update keeps one call's
    // result out of the next.
    auto spins = [&](float randomize)
    {
        std::fill(particles.angularVelocityZ.begin(), particles.angularVelocityZ.end(), 0.0f);
        rotation.Update(particles, randomize, 0, particles.count());
        return std::vector<float>(particles.angularVelocityZ.begin(), particles.angularVelocityZ.end());
    };
    for (float spin : spins(0.0f))
        EXPECT_FLOAT_EQ(spin, 0.7853982f) << "the default turns π/4 per second about z";
    for (float spin : spins(1.0f))
        EXPECT_FLOAT_EQ(spin, -0.7853982f) << "1 reverses every particle";
    // Only the limits are checked, 1 to 7 of the 8 particles, because which of them turn backwards
    // depends on each particle's own random value.
    int backwards = 0;
    for (float spin : spins(0.5f))
        backwards += spin < 0.0f ? 1 : 0;
    EXPECT_GT(backwards, 0) << "0.5 reverses some";
    EXPECT_LT(backwards, 8) << "but not all";

    // The by-speed module adds on top, at the mapped speed.
    RotationBySpeedModule& bySpeed = block.modules.rotationBySpeed;
    // A constant gives 2 at any speed, so the sum below does not depend on the range.
    bySpeed.curve.Init(kMinMaxCurveConstant, 2.0f);
    std::fill(particles.angularVelocityZ.begin(), particles.angularVelocityZ.end(), 0.0f);
    rotation.Update(particles, 0.0f, 0, 4);
    bySpeed.Update(particles, 0.0f, 0, 4);
    EXPECT_FLOAT_EQ(particles.angularVelocityZ[0], 0.7853982f + 2.0f);
    // The range 0 to 4 is half-open, so particle 4 is the first one left alone and keeps the 0
    // from the fill.
    EXPECT_EQ(particles.angularVelocityZ[4], 0.0f) << "outside the range nothing is added";

    // An empty set on which angular velocity was never enabled. There is nothing to compare: the
    // test passes when the empty range returns without touching an array.
    ParticleArrays bare;
    rotation.Update(bare, 0.0f, 0, 0);
}

TEST_F(ParticleAppearanceTest, NewbornsTurnByTheAngleSinceBirth)
{
    Particles({0.25f, 0.5f});
    for (size_t i = 0; i < 2; ++i)
    {
        // The module gets the lifetime only as its inverse, so 0.5 stands for 2 seconds. The time
        // since birth is the age fraction times that lifetime.
        particles.inverseLifetime[i] = 0.5f;
        particles.rotationZ[i] = 0.0f;
    }
    RotationModule& rotation = block.modules.rotation;
    rotation.curve.Init(kMinMaxCurveConstant, 3.0f);
    // The argument order differs from Update: here the range comes before the randomize value.
    // With 3 radians per second, 0.5 s gives 1.5 and 1 s gives 3.
    rotation.IntegrateNewParticles(particles, 0, 2, 0.0f);
    // Lifetime 2 s: ages 0.5 s and 1 s.
    EXPECT_FLOAT_EQ(particles.rotationZ[0], 1.5f);
    EXPECT_FLOAT_EQ(particles.rotationZ[1], 3.0f);
    rotation.IntegrateNewParticles(particles, 0, 1, 1.0f);
    // The turn is added to the current angle: 1.5 from the call above minus 1.5 gives 0.
    EXPECT_FLOAT_EQ(particles.rotationZ[0], 0.0f) << "reversed";

    // A ramp (v = 3u) integrates to 1.5 t²: t = 0.5 over 2 s gives 0.75.
    rotation.curve.Init(kMinMaxCurveCurve, 3.0f);
    particles.rotationZ[0] = 0.0f;
    rotation.IntegrateNewParticles(particles, 1, 2, 0.0f);
    // Particle 1 still holds 3 from the first call. The curve runs over normalized age, so its
    // integral must be multiplied by the lifetime: 1.5 × 0.5² × 2 = 0.75.
    EXPECT_NEAR(particles.rotationZ[1], 3.0f + 0.75f, 1e-4f);
}

TEST_F(ParticleAppearanceTest, StoredFormsRoundTripAndValidateInTheBlock)
{
    block.modules.color.enabled = true;
    AppearanceRedToBlue(block.modules.color.gradient.GetMaxGradient(), 0.2f);
    // The three by-speed ranges are stored with equal ends on purpose. No test code calls Validate
    // here, so the corrected values below show that reading the block does it.
    block.modules.colorBySpeed.range = Vector2f(3, 3);
    block.modules.size.separateAxes = true;
    block.modules.size.z.Init(kMinMaxCurveConstant, 4.0f);
    block.modules.sizeBySpeed.range = Vector2f(1, 1);
    block.modules.rotation.curve.Init(kMinMaxCurveConstant, 2.5f);
    block.modules.rotationBySpeed.range = Vector2f(1, 1);
    RoundTripThroughEveryReader(block,
                                [](ParticleSystemBlock& read)
                                {
                                    const ParticleSystemModules& m = read.modules;
                                    EXPECT_TRUE(m.color.enabled);
                                    // The accessor can return null, so this must hold before the
                                    // next line dereferences it. On failure ASSERT leaves the
                                    // lambda.
                                    ASSERT_NE(m.color.gradient.MaxGradientIfPresent(), nullptr);
                                    // Key times are stored as 16-bit fractions of 65535: 0.2 ×
                                    // 65535 = 13107.
                                    EXPECT_EQ(m.color.gradient.MaxGradientIfPresent()->ctime[0], 13107);
                                    EXPECT_FLOAT_EQ(m.colorBySpeed.range.x, 2.999f);
                                    EXPECT_TRUE(m.size.separateAxes);
                                    EXPECT_EQ(m.size.z.scalar, 4.0f);
                                    // Colour and size come back with the lower end moved, rotation
                                    // with the upper one, the same rule the validation test checks
                                    // on its own.
                                    EXPECT_FLOAT_EQ(m.sizeBySpeed.range.x, 0.999f);
                                    EXPECT_EQ(m.rotation.curve.scalar, 2.5f);
                                    EXPECT_FLOAT_EQ(m.rotationBySpeed.range.y, 1.001f);
                                });
}
} // namespace
