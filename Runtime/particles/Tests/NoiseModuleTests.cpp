// Gradient noise with derivatives and the noise module: the tables, the
// derivatives against the noise value, the lattice period, the fractal sum,
// the job split, the kernels' settings and the stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/particles/NoiseModule.h"
#include "Runtime/particles/ParticleNoise.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

namespace
{
// One value per lane, in lane order. The kernels under test take four points at once, so tests
// that vary the input by lane build it here and the others use Same.
NoiseLanes Lanes(float a, float b, float c, float d)
{
    return NoiseLanes{{a, b, c, d}};
}

NoiseLanes Same(float value)
{
    return Lanes(value, value, value, value);
}

// Puts one point in all four lanes. A test that uses it may check every lane against the same
// number, or read lane 0 alone.
NoisePoint4 Point(float x, float y, float z)
{
    return NoisePoint4{Same(x), Same(y), Same(z)};
}

// The noise value itself, written from the definition (a blend of corner
// values g · (t − corner) by the fade weights), for finite differences.
double NoiseFade(double t)
{
    // The quintic 6t⁵ − 15t⁴ + 10t³. It runs from 0 at t = 0 to 1 at t = 1 with a slope of zero at
    // both ends, so the blend joins smoothly across cell borders. At t = 0.5 it gives 0.125 × (0.5
    // × (3 − 15) + 10) = 0.5.
    return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}

// Works in double because the finite differences below subtract two nearly equal results. It takes
// coordinates already multiplied by the frequency and returns the plain blend, without the factors
// 2 and √2 that the 1D and 2D kernels carry; callers apply those themselves.
double NoiseValue(int dimensions, double x, double y, double z)
{
    const int32_t* perm = NoisePermutation();
    const double coordinates[3] = {x, y, z};
    int32_t cell[3];
    double t[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const double floored = std::floor(coordinates[axis]);
        // The mask on a signed 64-bit integer wraps negative cells the right way: −3.25 floors to
        // −4, and −4 & 255 is 252. The fraction is taken from the unwrapped floor, so it stays in
        // 0 to 1 on both sides of zero.
        cell[axis] = int32_t(int64_t(floored) & 255);
        t[axis] = coordinates[axis] - floored;
    }
    if (dimensions == 1)
    {
        // The right-hand corner reads perm[cell + 1], which is perm[256] for cell 255. That entry
        // exists because the table holds its 256 values twice.
        const double g0 = kNoiseGradients1D[perm[cell[0]] & 1], g1 = kNoiseGradients1D[perm[cell[0] + 1] & 1];
        // A linear blend written as left + fade × (right − left). The right corner's distance is t
        // − 1, so its contribution is measured from that corner and not from the left one.
        return g0 * t[0] + NoiseFade(t[0]) * (g1 * (t[0] - 1.0) - g0 * t[0]);
    }
    double sum = 0.0;
    const int corners = dimensions == 2 ? 4 : 8;
    for (int corner = 0; corner < corners; ++corner)
    {
        // The bits of the corner number choose the side on each axis: corner 5 is binary 101, so a
        // = 1, b = 0, c = 1. In 2D the loop stops at 4 and c stays 0.
        const int a = corner & 1, b = (corner >> 1) & 1, c = (corner >> 2) & 1;
        // Each axis gives the fade to the far side and its complement to the near side, so the
        // weights of all corners add up to 1.
        double weight = (a ? NoiseFade(t[0]) : 1.0 - NoiseFade(t[0])) * (b ? NoiseFade(t[1]) : 1.0 - NoiseFade(t[1]));
        double value;
        if (dimensions == 2)
        {
            // The hash is nested one axis at a time. Its largest index is 255 + 255 + 1 = 511, the
            // last entry of the doubled table, so no mask is needed between the steps.
            const float* g = kNoiseGradients2D[perm[perm[cell[0] + a] + cell[1] + b] & 7];
            value = g[0] * (t[0] - a) + g[1] * (t[1] - b);
        }
        else
        {
            // The weight above covers two axes only; without this third factor the eight weights
            // would add up to 2 in 3D.
            weight *= c ? NoiseFade(t[2]) : 1.0 - NoiseFade(t[2]);
            const float* g = kNoiseGradients3D[perm[perm[perm[cell[0] + a] + cell[1] + b] + cell[2] + c] & 15];
            value = g[0] * (t[0] - a) + g[1] * (t[1] - b) + g[2] * (t[2] - c);
        }
        sum += weight * value;
    }
    return sum;
}

// Lets a test loop over the dimension count. Any count other than 1 or 2 takes the 3D kernel, so
// callers pass 1 to 3.
NoiseDerivatives4 NoiseGradientOf(int dimensions, const NoisePoint4& point, const NoiseLanes& frequency)
{
    if (dimensions == 1)
        return GradientNoise1D(point, frequency);
    if (dimensions == 2)
        return GradientNoise2D(point, frequency);
    return GradientNoise3D(point, frequency);
}
} // namespace

TEST(ParticleNoiseTest, ThePermutationIsTheReferenceOrderRepeatedOnce)
{
    const int32_t* perm = NoisePermutation();
    const int32_t start[10] = {151, 160, 137, 91, 90, 15, 131, 13, 201, 95};
    EXPECT_TRUE(std::equal(start, start + 10, perm));
    // As many distinct values as entries means that no value occurs twice in the first half.
    EXPECT_EQ(std::set<int32_t>(perm, perm + 256).size(), 256u);
    EXPECT_EQ(*std::max_element(perm, perm + 256), 255);
    // The second half must mirror the first, because the nested lookups add a cell and a corner to
    // a table value without wrapping the sum.
    EXPECT_TRUE(std::equal(perm, perm + 256, perm + 256));
    // Not Perlin's grad() order: indices 12 to 15 repeat four edge directions.
    EXPECT_EQ(kNoiseGradients3D[14][0], 0.0f);
    EXPECT_EQ(kNoiseGradients3D[14][1], -1.0f);
    EXPECT_EQ(kNoiseGradients3D[14][2], 1.0f);
}

// On a lattice point every fraction is 0, and there both the fade and its slope are 0. The other
// corners drop out of value and derivative alike, which leaves the gradient of one corner. This
// gives exact expected numbers without any finite difference.
TEST(ParticleNoiseTest, AtALatticePointTheResultIsTheCornerGradientTimesTheFactor)
{
    const int32_t* perm = NoisePermutation();
    // Cells (3, 7, 250) at frequency 2: the point (1.5, 3.5, 125).
    const NoisePoint4 point = Point(1.5f, 3.5f, 125.0f);
    const NoiseLanes frequency = Same(2.0f);
    const float g1 = kNoiseGradients1D[perm[3] & 1];
    const float* g2 = kNoiseGradients2D[perm[perm[3] + 7] & 7];
    const float* g3 = kNoiseGradients3D[perm[perm[perm[3] + 7] + 250] & 15];
    const NoiseDerivatives4 one = GradientNoise1D(point, frequency);
    const NoiseDerivatives4 two = GradientNoise2D(point, frequency);
    const NoiseDerivatives4 three = GradientNoise3D(point, frequency);
    for (int lane = 0; lane < 4; ++lane)
    {
        // The first 2 is the scale of the 1D form, the second is the frequency from the chain
        // rule. In 2D the scale is √2, and in 3D only the frequency remains.
        EXPECT_FLOAT_EQ(one.d1.v[lane], 2.0f * 2.0f * g1);
        // The 1D form has no second coordinate to differentiate by, so d2 is exactly 0 and not
        // merely small.
        EXPECT_EQ(one.d2.v[lane], 0.0f);
        EXPECT_FLOAT_EQ(two.d1.v[lane], 1.4142135f * 2.0f * g2[0]);
        EXPECT_FLOAT_EQ(two.d2.v[lane], 1.4142135f * 2.0f * g2[1]);
        EXPECT_FLOAT_EQ(three.d1.v[lane], 2.0f * g3[0]);
        EXPECT_FLOAT_EQ(three.d2.v[lane], 2.0f * g3[1]);
    }
}

TEST(ParticleNoiseTest, TheResultsAreThePartialDerivativesOfTheNoiseValue)
{
    // Central differences of the value along the unscaled coordinates; the
    // 1D and 2D forms carry the factors 2 and √2.
    const float frequency = 0.7f;
    // Indexed by the dimension count, so entry 0 is a filler that the loop from 1 to 3 never
    // reads.
    const double factors[4] = {0.0, 2.0, 1.4142135, 1.0};
    const float points[][3] = {{0.3f, 0.6f, 0.2f}, {-5.27f, 13.9f, 4.41f}, {101.37f, -0.81f, -33.3f}};
    // The step suits double arithmetic. Near 101.37 × 0.7 ≈ 71 neighbouring floats are about 8e-6
    // apart, so a step of 1e-4 in float would be badly rounded.
    const double h = 1e-4;
    for (int dimensions = 1; dimensions <= 3; ++dimensions)
        for (const auto& p : points)
        {
            SCOPED_TRACE(testing::Message() << dimensions << "D at " << p[0] << ", " << p[1]);
            const NoiseDerivatives4 d = NoiseGradientOf(dimensions, Point(p[0], p[1], p[2]), Same(frequency));
            // These are cell coordinates, so the differences below are slopes per cell. The kernel
            // answers per unit of the original point, hence the extra multiplication by frequency
            // in the expectations.
            const double x = double(p[0]) * frequency, y = double(p[1]) * frequency, z = double(p[2]) * frequency;
            const double ddx = (NoiseValue(dimensions, x + h, y, z) - NoiseValue(dimensions, x - h, y, z)) / (2 * h);
            const double ddy = (NoiseValue(dimensions, x, y + h, z) - NoiseValue(dimensions, x, y - h, z)) / (2 * h);
            EXPECT_NEAR(d.d1.v[0], factors[dimensions] * frequency * ddx, 2e-3);
            EXPECT_NEAR(d.d2.v[0], dimensions == 1 ? 0.0 : factors[dimensions] * frequency * ddy, 2e-3);
        }
}

TEST(ParticleNoiseTest, TheFieldRepeatsEvery256CellsAndIgnoresUnreadCoordinates)
{
    // Powers of two keep the periods exact in float: 256, 512, 128 and 1024. Shifting a point then
    // costs no rounding in its fraction.
    const NoiseLanes frequency = Lanes(1.0f, 0.5f, 2.0f, 0.25f);
    for (int dimensions = 1; dimensions <= 3; ++dimensions)
    {
        SCOPED_TRACE(dimensions);
        // Lane by lane: a point, the same point 256 cells on (negative
        // cells wrap), and other values in the coordinates not read.
        NoisePoint4 base = {Lanes(-3.25f, 7.5f, -0.125f, 40.5f), Lanes(2.75f, -9.5f, 1.5f, -0.5f),
                            Lanes(0.5f, 1.75f, -6.25f, 3.0f)};
        NoisePoint4 shifted = base;
        NoisePoint4 other = base;
        for (int lane = 0; lane < 4; ++lane)
        {
            const float period = 256.0f / frequency.v[lane];
            // Lane 0 moves from −3.25 to −259.25. The floors are −4 and −260, and both wrap to
            // cell 252 with the fraction 0.75.
            shifted.a.v[lane] -= period;
            // Only coordinates that the kernel reads are shifted here. The changes to unread ones
            // go into `other`, so a failure tells which of the two rules broke. In 3D nothing is
            // unread and `other` equals `base`.
            shifted.b.v[lane] += dimensions >= 2 ? -period : 0.0f;
            shifted.c.v[lane] += dimensions == 3 ? period : 0.0f;
            if (dimensions < 3)
                other.c.v[lane] += 17.3f;
            if (dimensions < 2)
                other.b.v[lane] -= 5.1f;
        }
        const NoiseDerivatives4 a = NoiseGradientOf(dimensions, base, frequency);
        const NoiseDerivatives4 b = NoiseGradientOf(dimensions, shifted, frequency);
        const NoiseDerivatives4 c = NoiseGradientOf(dimensions, other, frequency);
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_NEAR(a.d1.v[lane], b.d1.v[lane], 1e-3f);
            EXPECT_NEAR(a.d2.v[lane], b.d2.v[lane], 1e-3f);
            // Exact equality, unlike the tolerance for the shifted point: a coordinate that is not
            // read cannot change even the last bit.
            EXPECT_EQ(a.d1.v[lane], c.d1.v[lane]);
            EXPECT_EQ(a.d2.v[lane], c.d2.v[lane]);
        }
    }
    // Coordinates beyond the int range or not finite give a finite answer.
    const NoiseDerivatives4 far =
        GradientNoise3D(NoisePoint4{Lanes(3e12f, -3e12f, INFINITY, NAN), Same(1.0f), Same(1.0f)}, Same(1.0f));
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_TRUE(std::isfinite(far.d1.v[lane]) && std::isfinite(far.d2.v[lane])) << lane;
}

TEST(ParticleNoiseTest, TheFractalSumWeighsOctavesAndAZeroMultiplierLeavesTheFirst)
{
    const NoisePoint4 point = {Lanes(0.3f, 4.7f, -2.2f, 9.1f), Lanes(1.1f, -3.3f, 5.5f, 0.7f),
                               Lanes(2.9f, 0.4f, -7.6f, 1.2f)};
    const NoiseLanes f = Same(0.8f), scale = Same(2.0f), half = Same(0.5f), zero = Same(0.0f);
    const NoiseDerivatives4 first = GradientNoise3D(point, f);
    // 1.6 is 0.8 × 2, the frequency the second octave gets from the octave scale.
    const NoiseDerivatives4 second = GradientNoise3D(point, Same(1.6f));
    const NoiseDerivatives4 one = FractalNoise3D(point, f, 1, scale, half);
    const NoiseDerivatives4 two = FractalNoise3D(point, f, 2, scale, half);
    // With a multiplier of 0 the weights are 1, 0, 0, 0. Their sum is 1, so dividing by it must
    // return the first octave bit for bit, even though four octaves were asked for.
    const NoiseDerivatives4 silent = FractalNoise3D(point, f, 4, scale, zero);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ(one.d1.v[lane], first.d1.v[lane]);
        EXPECT_EQ(silent.d1.v[lane], first.d1.v[lane]);
        EXPECT_EQ(silent.d2.v[lane], first.d2.v[lane]);
        // The weights are 1 and 0.5, and the sum is divided by their total of 1.5. Adding octaves
        // therefore does not raise the overall range.
        EXPECT_FLOAT_EQ(two.d1.v[lane], (first.d1.v[lane] + 0.5f * second.d1.v[lane]) / 1.5f);
        EXPECT_FLOAT_EQ(two.d2.v[lane], (first.d2.v[lane] + 0.5f * second.d2.v[lane]) / 1.5f);
    }
}

TEST(NoiseModuleTest, RangesSplitIntoJobsOfAtMost500InMultiplesOfFour)
{
    struct Case
    {
        uint64_t from, to;
        std::vector<uint64_t> lengths;
    };
    // For 501 items two jobs are needed: 501 / 2 rounded up to a multiple of four is 252, and the
    // last job takes the remaining 249. For 1001 it is three jobs: 334 becomes 336, twice, and 329
    // is left. The rounding concerns lengths, not positions, so a range may start at 7.
    const Case cases[] = {
        {0, 500, {500}}, {0, 501, {252, 249}}, {0, 1001, {336, 336, 329}}, {7, 8, {1}}, {1000, 1002, {2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to - c.from);
        NoiseJobRecord records[8];
        const uint32_t count = SplitNoiseJobs(c.from, c.to, records, 8);
        ASSERT_EQ(count, c.lengths.size());
        // Following `next` from one record to the following one proves that the jobs touch without
        // a gap or overlap, and the check after the loop that they reach the end of the range.
        uint64_t next = c.from;
        for (uint32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(records[i].first, next);
            EXPECT_EQ(records[i].end - records[i].first, c.lengths[i]);
            next = records[i].end;
        }
        EXPECT_EQ(next, c.to);
    }
}

class NoiseModuleHarness : public ParticleHarness
{
protected:
    NoiseModule& Noise() { return block.modules.noise; }

    // count particles spread over a few cells, animated velocity cleared.
    void Spawn(size_t count)
    {
        Emit(count);
        // The moduli 41 and 53 share no factor, so the X and Y pairs do not soon repeat, while Z
        // grows without end. The ages run through 0 to 99 percent.
        for (size_t i = 0; i < particles.count(); ++i)
        {
            particles.positionX[i] = -7.0f + 0.37f * float(i % 41);
            particles.positionY[i] = 3.0f - 0.23f * float(i % 53);
            particles.positionZ[i] = 0.11f * float(i);
            particles.agePercent[i] = float(i % 100);
        }
        ClearAnimated();
    }
    // Tests call this between runs so that the values they compare come from one Run alone.
    void ClearAnimated()
    {
        for (size_t i = 0; i < particles.count(); ++i)
            particles.animatedVelocityX[i] = particles.animatedVelocityY[i] = particles.animatedVelocityZ[i] = 0.0f;
    }
    // `from` and `to` form a half-open range. `dt` fills all four entries of the step array, and
    // `advance` decides whether this update also moves the scroll.
    void Run(uint64_t from, uint64_t to, bool advance = true, float dt = 0.1f)
    {
        const float steps[4] = {dt, dt, dt, dt};
        Noise().Update(block.settings, particles, from, to, steps, advance, 0.5f);
    }
    // Flattened as x, y, z per particle, so particle i starts at index 3i. Comparing two such
    // vectors with EXPECT_EQ compares every component exactly.
    std::vector<float> Animated() const
    {
        std::vector<float> out;
        for (size_t i = 0; i < particles.count(); ++i)
        {
            out.push_back(particles.animatedVelocityX[i]);
            out.push_back(particles.animatedVelocityY[i]);
            out.push_back(particles.animatedVelocityZ[i]);
        }
        return out;
    }
};

TEST_F(NoiseModuleHarness, ARangeChangesExactlyItsParticlesAndWorkersDoNotChangeTheResult)
{
    // Set before Spawn so that the 1008 particles fit under the limit. That count is above the 500
    // a single job may hold: by the split tested above it makes three jobs of 336.
    block.modules.initial.maxNumParticles = 5000;
    Spawn(1008);
    Noise().enabled = true;
    Run(1000, 1004);
    for (size_t i = 0; i < particles.count(); ++i)
    {
        const bool moved = particles.animatedVelocityX[i] != 0.0f || particles.animatedVelocityY[i] != 0.0f ||
                           particles.animatedVelocityZ[i] != 0.0f;
        EXPECT_EQ(moved, i >= 1000 && i < 1004) << i;
    }

    // The whole range inline (no job system), then on one and on eight
    // workers: the same bits.
    for (int quality = 0; quality <= 2; ++quality)
    {
        SCOPED_TRACE(quality);
        Noise().quality = quality;
        Noise().separateAxes = quality == 1;
        // Remembers whether a queue already existed, because the inline run needs none. The queue
        // is put back at the end of each pass so that later tests find one again.
        const bool ownQueue = JobSystemExists();
        if (ownQueue)
            DestroyJobSystemQueue();
        ClearAnimated();
        Run(0, particles.count());
        const std::vector<float> inlineResult = Animated();
        for (int workers : {1, 8})
        {
            ASSERT_TRUE(CreateJobSystemQueue(workers));
            ClearAnimated();
            Run(0, particles.count());
            DestroyJobSystemQueue();
            // Compared without a tolerance: the way the range is divided among workers must not
            // influence the arithmetic of any particle.
            EXPECT_EQ(Animated(), inlineResult) << workers << " workers";
        }
        if (ownQueue)
            CreateJobSystemQueue(2);
    }
}

TEST_F(NoiseModuleHarness, AnUnknownQualityLogsEachUpdateAndOnlyTheScrollMoves)
{
    Spawn(8);
    Noise().enabled = true;
    Noise().scrollSpeed.Init(kMinMaxCurveConstant, 3.0f);
    Noise().quality = 5;
    ScopedLogCapture log;
    Run(0, 8, true, 0.5f);
    Run(0, 8, true, 0.5f);
    // The third update does not advance. It still logs, which makes three errors, but it leaves
    // the scroll alone: 3 × 0.5 s × 2 updates = 3.
    Run(0, 8, false, 0.5f);
    const std::vector<std::string> expected(3, "Unexpected number of dimensions passed to particle noise");
    EXPECT_EQ(log.Errors(), expected);
    EXPECT_EQ(Animated(), std::vector<float>(24, 0.0f));
    EXPECT_FLOAT_EQ(Noise().scrollOffset, 3.0f);

    // The scroll slides the field: a valid quality with the scroll moved
    // gives other values than with the scroll at 0.
    Noise().quality = 2;
    // Without advancing, the scroll stays at 3 for this run and at 0 for the one after the reset,
    // so the offset is the only difference between them.
    Run(0, 8, false);
    const std::vector<float> scrolled = Animated();
    ClearAnimated();
    Noise().ResetScroll();
    Run(0, 8, false);
    EXPECT_NE(Animated(), scrolled);
}

TEST_F(NoiseModuleHarness, DampingRemapAndSeparateAxesShapeTheVelocity)
{
    Spawn(400);
    Noise().enabled = true;
    Noise().frequency = 0.8f;
    const float f = 0.8f;
    // Switched off explicitly, since `plain` is the undamped reference for every later comparison
    // in this test.
    Noise().damping = false;
    Run(0, 400);
    const std::vector<float> plain = Animated();

    // Damping divides by the frequency.
    ClearAnimated();
    Noise().damping = true;
    Run(0, 400);
    std::vector<float> damped = Animated();
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR(damped[i], plain[i] / f, 1e-4f * (1.0f + std::fabs(plain[i]))) << i;
    // Off again, so that the remap below can be compared with `plain` directly.
    Noise().damping = false;

    // The default remap passes |v| ≤ 2f and clamps beyond.
    ClearAnimated();
    Noise().remapEnabled = true;
    Run(0, 400);
    const std::vector<float> remapped = Animated();
    size_t clamped = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        // With f = 0.8 the limit is 1.6: a component of 1.2 passes unchanged and one of 2.0
        // becomes 1.6.
        const float expected = std::clamp(plain[i], -2.0f * f, 2.0f * f);
        clamped += expected != plain[i];
        ASSERT_NEAR(remapped[i], expected, 1e-4f) << i;
    }
    // Without at least one clamped component the comparison above would pass even if the remap did
    // nothing.
    EXPECT_GT(clamped, 0u) << "the fixture reaches beyond the remap's range";

    // A constant remap gives c × 2f on the axes it serves; without separate
    // axes the Y and Z curves have no effect.
    ClearAnimated();
    Noise().remapY.Init(kMinMaxCurveConstant, 0.25f);
    Noise().strengthZ.Init(kMinMaxCurveConstant, 9.0f);
    Run(0, 400);
    // Both curves are already set here but separateAxes is still off, so the output must match the
    // earlier remapped run exactly.
    EXPECT_EQ(Animated(), remapped);
    ClearAnimated();
    Noise().separateAxes = true;
    Run(0, 400);
    const std::vector<float> separate = Animated();
    for (size_t i = 0; i < separate.size(); i += 3)
    {
        // X keeps its own curves, so turning on separate axes leaves it as it was.
        EXPECT_NEAR(separate[i], remapped[i], 1e-5f);
        // The constant replaces the noise value altogether: 0.25 × 2 × 0.8 = 0.4 for every
        // particle, wherever it is.
        EXPECT_FLOAT_EQ(separate[i + 1], 0.25f * 2.0f * f);
        // Strength is applied after the remap. Z may therefore exceed the remap's limit of 1.6 and
        // reach 9 × 1.6 = 14.4; clamping after the strength would fail here.
        EXPECT_NEAR(separate[i + 2], 9.0f * remapped[i + 2], 1e-4f);
    }
}

TEST_F(NoiseModuleHarness, TheSeedPlacesTheField)
{
    Spawn(16);
    Noise().enabled = true;
    block.settings.randomSeed = 11;
    Run(0, 16);
    const std::vector<float> first = Animated();
    ClearAnimated();
    Run(0, 16);
    // The repeat with the same seed comes first. It shows that the difference found below comes
    // from the seed and not from something left over by a run.
    EXPECT_EQ(Animated(), first);
    ClearAnimated();
    block.settings.randomSeed = 12;
    Run(0, 16);
    EXPECT_NE(Animated(), first);
}

TEST(NoiseModuleStoredFormTest, ReadsClampAndRemapEnabledIsTheLastByte)
{
    NoiseModule noise;
    noise.enabled = true;
    noise.remapEnabled = true;
    noise.quality = 1;
    noise.octaveMultiplier = 0.25f;
    noise.strengthY.Init(kMinMaxCurveTwoConstants, 2.0f);
    // The lambda runs on the module as each reader returns it. `remap` was never set, so its check
    // covers the default mode as well.
    RoundTripThroughEveryReader(noise,
                                [](NoiseModule& n)
                                {
                                    EXPECT_TRUE(n.enabled);
                                    EXPECT_TRUE(n.remapEnabled);
                                    EXPECT_EQ(n.quality, 1);
                                    EXPECT_EQ(n.octaveMultiplier, 0.25f);
                                    EXPECT_EQ(n.strengthY.minMaxState, kMinMaxCurveTwoConstants);
                                    EXPECT_EQ(n.remap.minMaxState, kMinMaxCurveCurve);
                                });

    // Out-of-range stored values come back clamped.
    struct Case
    {
        float frequency;
        int32_t octaves;
        float octaveScale;
        float expectedFrequency;
        int32_t expectedOctaves;
        float expectedScale;
    };
    // One case lies below the lower limits for frequency and scale and above the limit for
    // octaves, the other the opposite way round. Together they pin both ends: frequency 0.0001 to
    // 100000, octaves 1 to 4, octave scale 1 to 4.
    const Case cases[] = {{0.0f, 9, 0.5f, 0.0001f, 4, 1.0f}, {1e9f, -3, 7.0f, 100000.0f, 1, 4.0f}};
    for (const Case& c : cases)
    {
        NoiseModule stored;
        stored.frequency = c.frequency;
        stored.octaves = c.octaves;
        stored.octaveScale = c.octaveScale;
        const ByteArray bytes = WriteValue(stored);
        NoiseModule read;
        ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
        // The values are written unclamped and Validate is called here by hand, because this test
        // reads a lone module and not a whole block.
        read.Validate();
        EXPECT_EQ(read.frequency, c.expectedFrequency);
        EXPECT_EQ(read.octaves, c.expectedOctaves);
        EXPECT_EQ(read.octaveScale, c.expectedScale);
    }

    // The stream ends with the remapEnabled byte and no padding after it.
    NoiseModule last;
    last.remapEnabled = true;
    const ByteArray bytes = WriteValue(last);
    ASSERT_FALSE(bytes.empty());
    // A remainder of 1 means that everything before the flag fills whole groups of four bytes and
    // the flag adds a single byte. Padding after it would make the remainder 0.
    EXPECT_EQ(bytes.size() % 4, 1u);
    EXPECT_EQ(bytes[bytes.size() - 1], 1);
}
