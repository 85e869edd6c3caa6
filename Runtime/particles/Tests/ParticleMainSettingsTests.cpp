// Main settings: clamps after loading, the upgrades of older system data, the
// reset, and the advance of the system time.
#include <gtest/gtest.h>

#include "Runtime/particles/Tests/ParticleTestHarness.h"

// An older system entry: the version and which main fields it stored.
struct OlderSystemLayout
{
    // Version 4 is only the starting value; the upgrade test also builds layouts with versions 3
    // and 1.
    int16_t version = 4;
    // The store flags are never written themselves. Each one decides whether the field after it
    // goes into the data, so a test can leave a field out entirely instead of storing it as zero.
    bool storeDelayAsFloat = false;
    float startDelay = 0.0f;
    bool storeMoveWith = false;
    bool moveWithTransform = false;
    bool storeSeed = false;
    int32_t randomSeed = 0;
};
VELTO_STRUCT_SERIALIZE_TRAITS(OlderSystemLayout, "ParticleSystem")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, OlderSystemLayout& value)
{
    // The version goes ahead of the fields, and the optional fields keep one fixed order,
    // whichever of them are stored.
    TransferSetVersion(transfer, value.version);
    if (value.storeDelayAsFloat)
        TransferField(transfer, "startDelay", value.startDelay);
    if (value.storeMoveWith)
    {
        TransferField(transfer, "moveWithTransform", value.moveWithTransform);
        // The bool is narrower than the int32_t that can follow it, so the alignment belongs to
        // the bool and is skipped along with it.
        TransferAlign(transfer);
    }
    if (value.storeSeed)
        TransferField(transfer, "randomSeed", value.randomSeed);
}

namespace
{
TEST(ParticleMainSettingsTest, ValidateClampsEverySetting)
{
    struct Case
    {
        float length, speed, delay;
        float wantLength, wantSpeed, wantDelay;
    };
    // The rows cover values below the range, above it, and NaN. For example, a length of 0 rises
    // to 0.1 and 250000 drops to 100000, while a delay of 2 passes unchanged. NaN must end at the
    // lower bound; since NaN never equals itself, a NaN left in place would fail EXPECT_EQ.
    const Case cases[] = {
        {0.0f, -1.0f, -3.0f, 0.1f, 0.0f, 0.0f},
        {250000.0f, 250.0f, 2.0f, 100000.0f, 100.0f, 2.0f},
        {NAN, NAN, NAN, 0.1f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSystemMainSettings settings;
        settings.lengthInSec = c.length;
        settings.simulationSpeed = c.speed;
        settings.startDelay.Init(kMinMaxCurveConstant, c.delay);
        settings.Validate();
        EXPECT_EQ(settings.lengthInSec, c.wantLength);
        EXPECT_EQ(settings.simulationSpeed, c.wantSpeed);
        EXPECT_EQ(settings.startDelay.scalar, c.wantDelay);
    }

    // Prewarm survives validation only on a looping system, so turning looping off must clear it.
    ParticleSystemMainSettings once;
    once.looping = false;
    once.prewarm = true;
    once.Validate();
    EXPECT_FALSE(once.prewarm);

    ParticleSystemMainSettings prewarmed;
    prewarmed.prewarm = true;
    // Prewarm also rules out a start delay. The two-constant curve must collapse to a single
    // constant, with both scalar and minScalar at zero so that no old lower value stays behind.
    prewarmed.startDelay.Init(kMinMaxCurveTwoConstants, 2.0f);
    prewarmed.Validate();
    EXPECT_TRUE(prewarmed.prewarm);
    EXPECT_EQ(prewarmed.startDelay.minMaxState, kMinMaxCurveConstant);
    EXPECT_EQ(prewarmed.startDelay.scalar, 0.0f);
    EXPECT_EQ(prewarmed.startDelay.minScalar, 0.0f);
}

TEST(ParticleMainSettingsTest, ResetKeepsTheCustomTransform)
{
    ParticleSystemMainSettings settings;
    // The custom transform is the exception to the reset: its ID stays 42 while the length goes
    // back to 5.
    settings.moveWithCustomTransform.SetInstanceID(42);
    settings.lengthInSec = 9.0f;
    settings.Reset();
    EXPECT_EQ(settings.lengthInSec, 5.0f);
    EXPECT_EQ(settings.moveWithCustomTransform.GetInstanceID(), 42);
}

TEST(ParticleMainSettingsTest, OlderSystemDataIsUpgraded)
{
    struct Case
    {
        const char* name;
        OlderSystemLayout stored;
        int32_t wantSpace;
        int32_t wantSeed;
        bool wantAutoSeed;
        int32_t wantScaling;
        float wantDelay;
    };
    auto layout = [](int16_t version)
    {
        OlderSystemLayout l;
        l.version = version;
        return l;
    };
    // Each layout pairs a version with the field under test: the move flag with 4, the seed with 3
    // and the float delay with 1.
    OlderSystemLayout moveTrue = layout(4), moveFalse = layout(4), seed0 = layout(3), seed1234 = layout(3),
                      v1 = layout(1);
    moveTrue.storeMoveWith = moveFalse.storeMoveWith = true;
    moveTrue.moveWithTransform = true;
    seed0.storeSeed = seed1234.storeSeed = true;
    seed1234.randomSeed = 1234;
    v1.storeDelayAsFloat = true;
    v1.startDelay = 1.5f;
    // The old bool maps inversely onto the new integer: true becomes 0 and false becomes 1. A
    // stored seed of 1234 turns automatic seeding off, while zero or a missing seed turns it on.
    // Scaling mode is 2 for version 1 and 1 for versions 3 and 4.
    const Case cases[] = {
        {"MoveWithTransformTrue", moveTrue, 0, 0, true, 1, 0.0f},
        {"MoveWithTransformFalse", moveFalse, 1, 0, true, 1, 0.0f},
        {"SeedZeroMeansAutomatic", seed0, 0, 0, true, 1, 0.0f},
        {"StoredSeedIsKept", seed1234, 0, 1234, false, 1, 0.0f},
        {"NoSeedStored", layout(3), 0, 0, true, 1, 0.0f},
        {"VersionOne", v1, 0, 0, true, 2, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OlderSystemLayout stored = c.stored;
        ParticleSystemBlock block;
        // These starting values make a skipped upgrade visible: a version 3 row without a seed
        // must replace 77 and false with 0 and true.
        block.settings.randomSeed = 77;
        block.settings.autoRandomSeed = false;
        block.settings.moveWithTransform = 0;
        ReadOlderLayout(stored, block);
        EXPECT_EQ(block.settings.moveWithTransform, c.wantSpace);
        // Seed results are compared only up to version 3, so wantSeed and wantAutoSeed have no
        // effect in the two version 4 rows.
        if (c.stored.version <= 3)
        {
            EXPECT_EQ(block.settings.randomSeed, c.wantSeed);
            EXPECT_EQ(block.settings.autoRandomSeed, c.wantAutoSeed);
        }
        EXPECT_EQ(block.settings.scalingMode, c.wantScaling);
        EXPECT_EQ(block.settings.startDelay.minMaxState, kMinMaxCurveConstant);
        EXPECT_EQ(block.settings.startDelay.scalar, c.wantDelay);
    }
}

TEST(ParticleMainSettingsTest, CurrentDataRoundTripsThroughEveryReader)
{
    ParticleSystemBlock source;
    source.settings.lengthInSec = 3.0f;
    source.settings.looping = false;
    source.settings.randomSeed = -5;
    source.settings.autoRandomSeed = false;
    source.settings.moveWithTransform = kParticleSimulationCustom;
    // Zero differs from the 1 and 2 that the upgrades produce, so an upgrade wrongly applied to
    // current data would show up here.
    source.settings.scalingMode = 0;
    source.settings.startDelay.Init(kMinMaxCurveTwoConstants, 2.0f);
    source.modules.initial.maxNumParticles = 77;
    source.modules.emission.m_BurstCount = 2;
    source.modules.emission.m_Bursts[1].minCount = 3;
    RoundTripThroughEveryReader(source,
                                [](ParticleSystemBlock& read)
                                {
                                    EXPECT_EQ(read.settings.lengthInSec, 3.0f);
                                    EXPECT_FALSE(read.settings.looping);
                                    EXPECT_EQ(read.settings.randomSeed, -5);
                                    EXPECT_FALSE(read.settings.autoRandomSeed);
                                    EXPECT_EQ(read.settings.moveWithTransform, kParticleSimulationCustom);
                                    EXPECT_EQ(read.settings.scalingMode, 0);
                                    EXPECT_EQ(read.settings.startDelay.minMaxState, kMinMaxCurveTwoConstants);
                                    EXPECT_EQ(read.modules.initial.maxNumParticles, 77);
                                    EXPECT_EQ(read.modules.emission.m_BurstCount, 2);
                                    EXPECT_EQ(read.modules.emission.m_Bursts[1].minCount, 3);
                                    // The source sets only minCount for this burst. The expected
                                    // 30 already satisfies the rule against a minimum of 3.
                                    EXPECT_EQ(read.modules.emission.m_Bursts[1].maxCount, 30)
                                        << "validated: max at least min";
                                });
}

TEST(ParticleRuntimeStateTest, AdvanceTimeWrapsOnceOrStops)
{
    struct Case
    {
        bool looping;
        float time, dt;
        float wantTime;
        int32_t wantLoops;
    };
    // With a duration of 2, 1.5 + 1.0 gives 2.5, which wraps to 0.5 and counts one loop. 1.0 + 5.0
    // gives 6.0 and ends at 4.0, still past the duration. Without looping, time stops at 2.0 and
    // no loop is counted.
    const Case cases[] = {
        {true, 1.5f, 1.0f, 0.5f, 1},
        {true, 1.5f, 0.5f, 2.0f, 0}, // strictly greater wraps
        {true, 1.0f, 5.0f, 4.0f, 1}, // a long step subtracts the duration once
        {false, 1.5f, 1.0f, 2.0f, 0},
    };
    for (const Case& c : cases)
    {
        ParticleSystemMainSettings settings;
        settings.lengthInSec = 2.0f;
        settings.looping = c.looping;
        ParticleSystemRuntimeState state;
        state.time = c.time;
        state.AdvanceTime(settings, c.dt);
        EXPECT_FLOAT_EQ(state.time, c.wantTime);
        EXPECT_EQ(state.loopCount, c.wantLoops);
    }
    ParticleSystemMainSettings child;
    // A looping child has no duration limit, expressed as the largest finite float. This relies on
    // new settings looping by default; once looping is off, the limit is the child's own length.
    EXPECT_EQ(SubEmitterDurationLimit(child), 3.4028235e38f);
    child.looping = false;
    EXPECT_EQ(SubEmitterDurationLimit(child), child.lengthInSec);
}
} // namespace
