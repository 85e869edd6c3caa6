// The emission module: rates with a carried fraction, bursts with cycles and
// repeats, replay after a reseed, and the stored form with its upgrades and a
// damaged burst count.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/particles/Tests/ParticleTestHarness.h"

// The emission module as older versions stored it.
struct OlderEmissionLayout
{
    int16_t version = 2;
    // Type 0 sends the old rate to rateOverTime, as the timed case below checks; the default 1
    // stands for emission by distance.
    int32_t type = 1;
    MinMaxCurve rate;
    uint32_t cnt0 = 12;
    float time0 = 0.5f;
};
VELTO_STRUCT_SERIALIZE_TRAITS(OlderEmissionLayout, "EmissionModule")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OlderEmissionLayout& value)
{
    TransferSetVersion(transfer, value.version);
    TransferField(transfer, "m_Type", value.type);
    TransferField(transfer, "rate", value.rate);
    TransferField(transfer, "cnt0", value.cnt0);
    TransferField(transfer, "time0", value.time0);
}

// The current layout with a burst count and array of any length.
struct DamagedEmissionLayout
{
    int32_t burstCount = 9;
    dynamic_array<ParticleSystemEmissionBurst> bursts;
};
VELTO_STRUCT_SERIALIZE_TRAITS(DamagedEmissionLayout, "EmissionModule")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, DamagedEmissionLayout& value)
{
    TransferSetVersion(transfer, 4);
    // The fields before the bursts carry defaults, but they still have to be written in this order
    // and with these alignments: the direct reader is given no type tree and finds a field by its
    // position alone.
    bool enabled = true;
    TransferField(transfer, "enabled", enabled);
    TransferAlign(transfer);
    MinMaxCurve rateOverTime, rateOverDistance;
    TransferField(transfer, "rateOverTime", rateOverTime);
    TransferField(transfer, "rateOverDistance", rateOverDistance);
    TransferField(transfer, "m_BurstCount", value.burstCount);
    TransferAlign(transfer);
    TransferField(transfer, "m_Bursts", value.bursts);
}

namespace
{
class EmissionModuleTest : public testing::Test
{
protected:
    EmissionModule module;
    EmissionState state;

    // Raises the burst count to cover index and never lowers it. Setting a slot above 0 alone
    // would also switch on the slots below it, with whatever they hold.
    void SetBurst(int index, float time, int minCount, int maxCount, int cycles, float interval)
    {
        module.m_Bursts[index] = ParticleSystemEmissionBurst{time, minCount, maxCount, cycles, interval};
        module.m_BurstCount = std::max(module.m_BurstCount, index + 1);
    }
    // Returns rate particles and burst particles together and drops the separate rate figure. It
    // advances state, so the order of calls in a test matters, and t1 below t0 stands for a step
    // that wraps at the loop end.
    int Count(float t0, float t1, float duration = 5.0f)
    {
        int rate = 0;
        return EmissionModule::EmitOverTime(state, rate, module, t0, t1, duration);
    }
};

TEST_F(EmissionModuleTest, ARateCarriesItsFractionFromStepToStep)
{
    const float dt = 1.0f / 60.0f;
    int total = 0;
    float t = 0.0f;
    for (int step = 0; step < 600; ++step)
    {
        int rate = 0;
        // The time wraps at the duration of 5 s, so 600 steps of 1/60 s cover two loops, and the
        // carry has to survive the wrap.
        const float next = std::fmod(t + dt, 5.0f);
        total += EmissionModule::EmitOverTime(state, rate, module, t, next, 5.0f);
        // The default rate of ten per second gives 10 / 60 = 1/6 particle a step, so two particles
        // lie 1 / (1/6) = 6 steps apart.
        EXPECT_NEAR(state.spacing, 6.0f, 1e-3f);
        EXPECT_GE(state.carry, 0.0f);
        EXPECT_LT(state.carry, 1.0f);
        t = next;
    }
    EXPECT_NEAR(total, 100, 1) << "ten seconds at ten per second";
}

TEST_F(EmissionModuleTest, EveryCallDrawsOnceEvenWithoutARate)
{
    module.rateOverTime.Init(kMinMaxCurveConstant, 0.0f);
    RandomState expected;
    expected.Seed(0);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Count(0.1f * i, 0.1f * (i + 1)), 0);
        expected.Next();
    }
    EXPECT_EQ(state.generator.x, expected.x);
    EXPECT_EQ(state.generator.w, expected.w);
    EXPECT_EQ(state.spacing, 1.0f);
}

TEST_F(EmissionModuleTest, BurstsFireOnTheirCyclesAndOnlyOncePerCall)
{
    module.rateOverTime.Init(kMinMaxCurveConstant, 0.0f);
    // Five particles at 0 with three cycles one second apart: firings at 0, 1 and 2, and none at 3
    // or 4, which the last two steps check.
    SetBurst(0, 0.0f, 5, 5, 3, 1.0f);
    struct Step
    {
        float t0, t1;
        int expected;
    };
    // The first firing counts in the step that starts at its time, a repeat
    // in the step whose end reaches it.
    const Step steps[] = {
        {0.0f, 0.5f, 5}, {0.5f, 1.0f, 5}, {1.0f, 1.5f, 0}, {1.5f, 2.5f, 5}, {2.5f, 3.5f, 0}, {3.5f, 4.5f, 0},
    };
    for (const Step& s : steps)
        EXPECT_EQ(Count(s.t0, s.t1), s.expected) << s.t0 << " to " << s.t1;
    EXPECT_EQ(Count(0.2f, 2.7f), 5) << "two repeats in one step fire once";

    module.m_Bursts[0].cycleCount = 0;
    EXPECT_EQ(Count(3.5f, 4.5f), 5) << "endless cycles fire every second";

    // A wrapping step counts first firings only: the repeat at 4 lies before
    // the loop end and is not counted; the first firing at 0 is.
    EXPECT_EQ(Count(3.9f, 0.1f), 5);
}

TEST_F(EmissionModuleTest, ABurstAtTheLoopEndFiresOnlyInTheWrappingStep)
{
    module.rateOverTime.Init(kMinMaxCurveConstant, 0.0f);
    SetBurst(0, 5.0f, 4, 4, 1, 0.01f);
    // A first firing belongs to a step with t0 <= time < t1, so 5 is outside 4.9 to 5.0. With t1 =
    // 0.05 the step wraps and takes in the loop end, where the burst lies.
    EXPECT_EQ(Count(4.9f, 5.0f), 0) << "a non-looping system ends here";
    EXPECT_EQ(Count(4.9f, 0.05f), 4);
}

TEST_F(EmissionModuleTest, BurstCountsDrawWithinTheRange)
{
    module.rateOverTime.Init(kMinMaxCurveConstant, 0.0f);
    SetBurst(0, 0.0f, 5, 5, 1, 0.01f);
    RandomState before = state.generator;
    EXPECT_EQ(EmissionModule::CountBursts(state, module, false, 0.0f, 1.0f), 5);
    before.Next();
    EXPECT_EQ(state.generator.w, before.w) << "one draw";

    // With the limits reversed the span is max - min + 1 = 5 - 10 + 1 = -4, and the results fit
    // four values counted down from min: 10, 9, 8, 7. The maximum of 5 is not reached.
    module.m_Bursts[0].minCount = 10;
    module.m_Bursts[0].maxCount = 5;
    for (int i = 0; i < 50; ++i)
    {
        const int n = EmissionModule::CountBursts(state, module, false, 0.0f, 1.0f);
        EXPECT_GE(n, 7);
        EXPECT_LE(n, 10);
    }
    // The span is now 9 - 10 + 1 = 0, which leaves min as the result.
    module.m_Bursts[0].maxCount = 9;
    before = state.generator;
    EXPECT_EQ(EmissionModule::CountBursts(state, module, false, 0.0f, 1.0f), 10);
    EXPECT_EQ(state.generator.w, before.w) << "min one above max needs no draw";

    // The widest range in 32 bits (set through a binding, past validation)
    // spans 2^32 values and must not divide by zero.
    module.m_Bursts[0].minCount = -2147483647 - 1;
    // 2147483647 + 2147483648 + 1 = 2^32, which is 0 in 32 bits, the same span as in the case
    // above; a remainder by it would be a division by zero.
    module.m_Bursts[0].maxCount = 2147483647;
    EXPECT_GE(EmissionModule::CountBursts(state, module, false, 0.0f, 1.0f), 0);
}

TEST_F(EmissionModuleTest, AReseededStateReplaysTheSameCounts)
{
    module.rateOverTime.Init(kMinMaxCurveTwoConstants, 30.0f);
    module.rateOverTime.minScalar = 5.0f;
    SetBurst(0, 0.0f, 1, 20, 0, 0.3f);
    auto run = [&]()
    {
        // Reset has to put back the generator and the carry; a fraction left from the first run
        // would move particles to other steps in the second.
        state.Reset(1234);
        std::vector<int> counts;
        float t = 0.0f;
        for (int i = 0; i < 40; ++i)
        {
            const float next = std::fmod(t + 0.13f, 5.0f);
            counts.push_back(Count(t, next));
            t = next;
        }
        return counts;
    };
    EXPECT_EQ(run(), run());
}

TEST_F(EmissionModuleTest, AHugeRateCountsWithoutOverflow)
{
    // 1e12 particles in one second do not fit an int (at most 2147483647), so the count has to be
    // limited, and the carry must still end as a fraction below 1.
    module.rateOverTime.Init(kMinMaxCurveConstant, 1e12f);
    int rate = 0;
    const int total = EmissionModule::EmitOverTime(state, rate, module, 0.0f, 1.0f, 5.0f);
    EXPECT_GT(rate, 2000000000);
    EXPECT_EQ(total, rate);
    EXPECT_GE(state.carry, 0.0f);
    EXPECT_LT(state.carry, 1.0f);
}

TEST_F(EmissionModuleTest, DistanceEmissionSharesTheCarry)
{
    EXPECT_EQ(EmissionModule::EmitOverDistance(state, module, Vector3f(3, 4, 0), 0.0f, 1.0f, 5.0f), 0);
    EXPECT_EQ(state.generator.x, 0u) << "no rate, no draw";
    module.rateOverDistance.Init(kMinMaxCurveConstant, 0.5f);
    // Speed 5 for 0.1 s is a distance of 0.5, which at a rate of 0.5 gives 0.25 particle. With the
    // carry of 0.75 that makes exactly one and leaves 0, and the spacing is 1 / 0.25 = 4.
    state.carry = 0.75f;
    EXPECT_EQ(EmissionModule::EmitOverDistance(state, module, Vector3f(3, 4, 0), 0.0f, 0.1f, 5.0f), 1);
    EXPECT_NEAR(state.carry, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(state.spacing, 4.0f);
}

TEST(EmissionModuleValidateTest, KeepsRatesAndBurstsInRange)
{
    EmissionModule module;
    module.rateOverTime.scalar = NAN;
    module.rateOverDistance.scalar = -2.0f;
    module.m_BurstCount = 2;
    module.m_Bursts[0] = ParticleSystemEmissionBurst{-1.0f, -4, -8, -2, 0.0f};
    // Time 9 lies past the duration of 4 passed to Validate and is pulled back to it; the maximum
    // of 2 rises to the minimum of 6.
    module.m_Bursts[1] = ParticleSystemEmissionBurst{9.0f, 6, 2, 3, 0.5f};
    module.Validate(4.0f);
    EXPECT_EQ(module.rateOverTime.scalar, 0.0f);
    EXPECT_EQ(module.rateOverDistance.scalar, 0.0f);
    const ParticleSystemEmissionBurst& a = module.m_Bursts[0];
    EXPECT_EQ(a.time, 0.0f);
    EXPECT_EQ(a.minCount, 0);
    EXPECT_EQ(a.maxCount, 0);
    EXPECT_EQ(a.cycleCount, 0);
    EXPECT_EQ(a.repeatInterval, 0.01f);
    EXPECT_EQ(module.m_Bursts[1].time, 4.0f);
    EXPECT_EQ(module.m_Bursts[1].maxCount, 6);
}

TEST(EmissionModuleStoredFormTest, RoundTripsAndUpgradesOlderData)
{
    EmissionModule source;
    source.rateOverTime.Init(kMinMaxCurveCurve, 7.0f);
    source.m_BurstCount = 2;
    source.m_Bursts[1] = ParticleSystemEmissionBurst{1.5f, 3, 9, 0, 0.25f};
    source.m_Bursts[2].minCount = 99; // beyond the count: not stored
    RoundTripThroughEveryReader(source,
                                [](EmissionModule& read)
                                {
                                    EXPECT_EQ(read.rateOverTime.minMaxState, kMinMaxCurveCurve);
                                    EXPECT_EQ(read.m_BurstCount, 2);
                                    EXPECT_EQ(read.m_Bursts[1].time, 1.5f);
                                    EXPECT_EQ(read.m_Bursts[1].maxCount, 9);
                                    EXPECT_EQ(read.m_Bursts[1].cycleCount, 0);
                                    EXPECT_EQ(read.m_Bursts[2].minCount, 30);
                                });

    OlderEmissionLayout distance;
    distance.rate.Init(kMinMaxCurveConstant, 0.0f);
    EmissionModule fromDistance;
    fromDistance.m_BurstCount = 3;
    ReadOlderLayout(distance, fromDistance);
    EXPECT_EQ(fromDistance.rateOverTime.scalar, 0.0f);
    EXPECT_EQ(fromDistance.rateOverDistance.scalar, 0.0f);
    EXPECT_EQ(fromDistance.m_BurstCount, 0);

    OlderEmissionLayout timed;
    timed.type = 0;
    timed.rate.Init(kMinMaxCurveConstant, 4.0f);
    EmissionModule fromTimed;
    // Set before the read: the old form has a single rate, and the one its type does not choose
    // must be zeroed, not left at 2.
    fromTimed.rateOverDistance.Init(kMinMaxCurveConstant, 2.0f);
    ReadOlderLayout(timed, fromTimed);
    EXPECT_EQ(fromTimed.rateOverTime.scalar, 4.0f);
    EXPECT_EQ(fromTimed.rateOverDistance.scalar, 0.0f);
    EXPECT_EQ(fromTimed.m_Bursts[0].minCount, 12);
    EXPECT_EQ(fromTimed.m_Bursts[0].time, 0.5f);
    EXPECT_EQ(fromTimed.m_Bursts[0].maxCount, 30) << "version 2 keeps the stored maximum";

    OlderEmissionLayout v1 = timed;
    v1.version = 1;
    EmissionModule fromV1;
    // Slot 5 is not in the stored data and keeps this 3; its maximum of 3 afterwards shows that
    // the version 1 upgrade copies the minimum into the maximum even in slots the data did not
    // fill.
    fromV1.m_Bursts[5].minCount = 3;
    ReadOlderLayout(v1, fromV1);
    EXPECT_EQ(fromV1.m_Bursts[0].maxCount, 12);
    EXPECT_EQ(fromV1.m_Bursts[5].maxCount, 3) << "every slot";
}

TEST(EmissionModuleStoredFormTest, ABurstCountOutsideTheSlotsTouchesNoOtherSlot)
{
    // 9 is one more than the eight slots and -1 lies below zero; both have to come out between 0
    // and kMaxBursts.
    for (int32_t storedCount : {9, -1})
    {
        SCOPED_TRACE(storedCount);
        DamagedEmissionLayout stored;
        stored.burstCount = storedCount;
        for (int i = 0; i < 9; ++i)
            stored.bursts.PushBack(ParticleSystemEmissionBurst{0.5f, 1, 2, 3, 0.5f});
        const ByteArray bytes = WriteValue(stored);
        TypeTree tree;
        BuildValueTree(stored, tree);
        struct Guarded
        {
            EmissionModule module;
            // A word placed behind the module: a write running past the module's end would change
            // the pattern.
            uint32_t after = 0xA5A5A5A5u;
        };
        for (int reader = 0; reader < 2; ++reader)
        {
            Guarded read;
            if (reader == 0)
                ReadValue<DirectBinaryRead>(bytes, read.module);
            else
                ReadTolerant(tree, bytes, read.module);
            EXPECT_GE(read.module.m_BurstCount, 0);
            EXPECT_LE(read.module.m_BurstCount, EmissionModule::kMaxBursts);
            EXPECT_EQ(read.after, 0xA5A5A5A5u);
            // Nine stored elements do not fit the slots: all keep their values.
            EXPECT_EQ(read.module.m_Bursts[7].minCount, 30);
        }
    }
}
} // namespace
