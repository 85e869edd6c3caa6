// The speed limit: damping of the excess over the step, the per-axis limits
// and their space, the zero-length rule, validation, reset and stored form.
#include <gtest/gtest.h>

#include "Runtime/particles/ClampVelocityModule.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

namespace
{
// Drives the speed limit on a single particle whose result can be worked out by hand. The fixture
// emits that particle under identity transforms, and Limit overwrites its velocities, runs one
// update and returns the total velocity. Tests change the limits through the clamp reference,
// which is the module inside the harness's block, and must do so before calling Limit.
class ClampVelocityModuleTest : public ParticleHarness
{
protected:
    ClampVelocityModuleTest()
    {
        block.state.simulationToWorld.MakeIdentity();
        block.state.worldToSimulation.MakeIdentity();
        Emit(1);
    }

    // One particle with the given persistent and animated velocity, limited
    // over one step; returns the total velocity afterwards.
    Vector3f Limit(const Vector3f& velocity, const Vector3f& animated, float step)
    {
        particles.velocityX[0] = velocity.x;
        particles.velocityY[0] = velocity.y;
        particles.velocityZ[0] = velocity.z;
        particles.animatedVelocityX[0] = animated.x;
        particles.animatedVelocityY[0] = animated.y;
        particles.animatedVelocityZ[0] = animated.z;
        // The module takes one step length per lane of four; equal entries make the lane
        // irrelevant.
        const float steps[4] = {step, step, step, step};
        clamp.Update(block.settings, block.state, particles, 0, 1, steps);
        // The animated part is added from the argument, so the sum shows what the limit did to the
        // persistent velocity alone. For a persistent (4, 8, 0) with an animated (2, 0, 0), a
        // total of (3, 4, 0) means the persistent part became (1, 4, 0).
        return Vector3f(particles.velocityX[0] + animated.x, particles.velocityY[0] + animated.y,
                        particles.velocityZ[0] + animated.z);
    }

    ClampVelocityModule& clamp = block.modules.clampVelocity;
};

TEST_F(ClampVelocityModuleTest, TheExcessSpeedIsDampedOverTheStep)
{
    struct Case
    {
        const char* name;
        float dampen, limit, step;
        Vector3f velocity, animated;
        Vector3f expected;
    };
    // The excess over the limit shrinks by the factor (1 - dampen) per thirtieth of a second. From
    // speed 10 with limit 4 and dampen 0.5, the excess of 6 becomes 3 after one thirtieth (speed
    // 7) and 1.5 after two (5.5). Dampen 1 removes it in a step of any length. The last case is
    // far below its limit and still ends at zero, because so short a vector gives no direction to
    // rebuild it from.
    const Case cases[] = {
        {"cut at once", 1.0f, 5.0f, 0.02f, {6, 8, 0}, {0, 0, 0}, {3, 4, 0}},
        {"the animated part counts", 1.0f, 5.0f, 0.02f, {4, 8, 0}, {2, 0, 0}, {3, 4, 0}},
        {"half a thirtieth", 0.5f, 4.0f, 1.0f / 30.0f, {10, 0, 0}, {0, 0, 0}, {7, 0, 0}},
        {"two thirtieths", 0.5f, 4.0f, 2.0f / 30.0f, {10, 0, 0}, {0, 0, 0}, {5.5f, 0, 0}},
        {"no damping", 0.0f, 4.0f, 0.02f, {10, 0, 0}, {0, 0, 0}, {10, 0, 0}},
        {"below the limit", 1.0f, 5.0f, 0.02f, {0, 3, 0}, {0, 0, 0}, {0, 3, 0}},
        {"too short for a direction", 1.0f, 5.0f, 0.02f, {0.001f, 0.001f, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clamp.dampen = c.dampen;
        clamp.magnitude.Init(kMinMaxCurveConstant, c.limit);
        const Vector3f total = Limit(c.velocity, c.animated, c.step);
        EXPECT_NEAR(total.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(total.y, c.expected.y, 1e-4f);
        EXPECT_NEAR(total.z, c.expected.z, 1e-4f);
    }
}

TEST_F(ClampVelocityModuleTest, SeparateAxesLimitEachComponentInTheirSpace)
{
    clamp.separateAxis = true;
    // No limit is set here, so the expected values rest on default axis limits of 1. The sign
    // survives: -3 becomes -1.
    const Vector3f total = Limit(Vector3f(-3.0f, 0.5f, 2.0f), Vector3f(0, 0, 0), 0.02f);
    EXPECT_FLOAT_EQ(total.x, -1.0f);
    EXPECT_FLOAT_EQ(total.y, 0.5f);
    EXPECT_FLOAT_EQ(total.z, 1.0f);

    // World axes in a local system turned a quarter about y: the local x
    // axis is the world's -z, limited by the z limit.
    clamp.inWorldSpace = true;
    // Differs from the x limit, so the result tells which of the two was applied: local (5, 0, 0)
    // is world (0, 0, -5), is cut to -2 and turns back into local x = 2.
    clamp.z.Init(kMinMaxCurveConstant, 2.0f);
    const float half = 0.70710677f;
    block.state.simulationToWorld.FromRotationTranslation(Quaternionf(0.0f, half, 0.0f, half),
                                                          Vector3f(0.0f, 0.0f, 0.0f));
    // The module reads both matrices from the state, so the inverse has to follow every change of
    // the first.
    InverseOfAffine(block.state.simulationToWorld, block.state.worldToSimulation);
    const Vector3f turned = Limit(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(0, 0, 0), 0.02f);
    EXPECT_NEAR(turned.x, 2.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
}

TEST_F(ClampVelocityModuleTest, ValidationResetAndStoredForm)
{
    clamp.dampen = 1.5f;
    clamp.x.Init(kMinMaxCurveConstant, -2.0f);
    clamp.Validate();
    EXPECT_EQ(clamp.dampen, 1.0f);
    EXPECT_EQ(clamp.x.scalar, 0.0f);
    clamp.dampen = -0.2f;
    clamp.Validate();
    EXPECT_EQ(clamp.dampen, 0.0f);

    clamp.magnitude.Init(kMinMaxCurveConstant, 7.0f);
    clamp.separateAxis = true;
    clamp.Reset();
    EXPECT_EQ(clamp.magnitude.scalar, 7.0f) << "the reset keeps the limits";
    EXPECT_FALSE(clamp.separateAxis);
    EXPECT_EQ(clamp.dampen, 1.0f);

    // These differ from what the reset left, so a reader that skips a field cannot pass by finding
    // the old value.
    clamp.enabled = true;
    clamp.inWorldSpace = true;
    clamp.dampen = 0.25f;
    RoundTripThroughEveryReader(clamp,
                                [](ClampVelocityModule& read)
                                {
                                    EXPECT_TRUE(read.enabled);
                                    EXPECT_TRUE(read.inWorldSpace);
                                    EXPECT_FALSE(read.separateAxis);
                                    EXPECT_EQ(read.dampen, 0.25f);
                                    EXPECT_EQ(read.magnitude.scalar, 7.0f);
                                });
}
} // namespace
