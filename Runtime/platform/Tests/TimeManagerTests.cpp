/*
 * Drives a TimeManager with a fake real-time clock and checks how the frame clock, the fixed-step
 * clock and the stored settings respond. The fixture hands the manager the fake clock and resets
 * its time; Frame() then moves real time and calls Update(), after which the getters show the
 * result. Fixed steps are pulled with AdvanceFixedStep() until it returns false. The tests of
 * stored settings run Transfer() through the tree builder, the writer and three readers, and the
 * load test adds CheckConsistency() and OnLoaded() in that order.
 */
#include "Runtime/platform/TimeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
const TestClassRegistration s_RegisterGameObjectClasses(&RegisterGameObjectClasses);
const TestClassRegistration s_RegisterTimeManager(&TimeManager::RegisterClass);

double s_RealTime = 0.0;
double FakeRealtime()
{
    return s_RealTime;
}

class TimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // A start well away from zero tells time since the reset apart from raw real time: a
        // manager that forgot to subtract its origin would be 100 seconds off.
        s_RealTime = 100.0;
        m_Manager = static_cast<TimeManager*>(
            Object::Produce(TimeManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
        // The fake clock has to be in place before ResetTime(), which samples real time as the
        // origin of later frames. In the other order the origin would come from the clock the
        // constructor installed.
        m_Manager->SetRealtimeClock(&FakeRealtime);
        m_Manager->ResetTime(true);
    }
    void TearDown() override { DestroyObject(m_Manager); }

    // One frame after the real time moved on by the given seconds.
    void Frame(double realSeconds)
    {
        s_RealTime += realSeconds;
        m_Manager->Update();
    }
    int CountFixedSteps()
    {
        int steps = 0;
        while (m_Manager->AdvanceFixedStep())
            ++steps;
        return steps;
    }

    TimeManager* m_Manager = nullptr;
};

TEST_F(TimeManagerTest, FirstFramesAfterAResetStepZeroThenASmallStepThenRealTime)
{
    // The first Update() after a reset just uses up the first-frame flag: the half second is
    // dropped, and the delta of 0.02 seen here is the one ResetTime() put in the clock.
    Frame(0.5);
    EXPECT_EQ(m_Manager->GetFrameTime(), 0.0);
    EXPECT_FLOAT_EQ(m_Manager->GetActiveDeltaTime(), 0.02f);
    EXPECT_EQ(m_Manager->GetFrameCount(), 1);

    Frame(0.5);
    EXPECT_NEAR(m_Manager->GetFrameTime(), 0.02, 1e-7);

    // From here real time counts: 0.02 plus the 0.1 that passed gives 0.12.
    Frame(0.1);
    EXPECT_NEAR(m_Manager->GetFrameTime(), 0.12, 1e-7);
    EXPECT_EQ(m_Manager->GetActiveTime(), m_Manager->GetFrameTime());
    EXPECT_EQ(m_Manager->GetFrameCount(), 3);
}

TEST_F(TimeManagerTest, StallAdvancesByTheMaximumTimestepAndPauseBySmallStep)
{
    Frame(0.0);
    Frame(0.0);
    const double before = m_Manager->GetFrameTime();
    // Two seconds exceed the maximum timestep of a third of a second, so the frame moves on by
    // that maximum times the scale of 1.
    Frame(2.0);
    EXPECT_NEAR(m_Manager->GetFrameTime() - before, TimeManager::kDefaultMaximumTimestep, 1e-6);

    // A pause change sets the after-reset flag but not the first-frame flag. The next frame
    // therefore advances by 0.02 at once, without a zero step before it, and the 30 seconds are
    // dropped.
    m_Manager->DidChangePauseState();
    const double paused = m_Manager->GetFrameTime();
    Frame(30.0);
    EXPECT_NEAR(m_Manager->GetFrameTime() - paused, 0.02, 1e-6);
}

TEST_F(TimeManagerTest, LevelLoadRestartsTheTimeSinceLevelLoadAndSkipsTheLoadingPause)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    ASSERT_NEAR(m_Manager->GetTimeSinceLevelLoad(), 0.12, 1e-7);
    // The offset becomes minus the current 0.12, so the time since the load starts at zero while
    // the frame time itself runs on.
    m_Manager->OnLevelLoaded();
    EXPECT_EQ(m_Manager->GetTimeSinceLevelLoad(), 0.0);
    const double loaded = m_Manager->GetFrameTime();
    // The seconds the load took are not played back.
    Frame(5.0);
    EXPECT_EQ(m_Manager->GetFrameTime(), loaded);
    Frame(0.1);
    EXPECT_NEAR(m_Manager->GetTimeSinceLevelLoad(), 0.02, 1e-6);
}

TEST_F(TimeManagerTest, FixedStepsCatchUpWithTheFrameAndSwitchTheActiveClock)
{
    Frame(0.0);
    // The first call after a reset runs once without advancing the fixed clock.
    EXPECT_TRUE(m_Manager->AdvanceFixedStep());
    EXPECT_TRUE(m_Manager->IsInFixedStep());
    EXPECT_EQ(m_Manager->GetActiveTime(), 0.0);
    EXPECT_FALSE(m_Manager->AdvanceFixedStep());

    Frame(0.0);  // 0.02
    Frame(0.05); // 0.07
    ASSERT_NEAR(m_Manager->GetFrameTime(), 0.07, 1e-7);
    // Steps fall due at 0.02, 0.04 and 0.06, while 0.08 lies past the frame time of 0.07. This
    // call takes the first and makes the fixed clock active; the count below takes the other two.
    EXPECT_TRUE(m_Manager->AdvanceFixedStep());
    EXPECT_NEAR(m_Manager->GetActiveTime(), 0.02, 1e-7);
    EXPECT_EQ(CountFixedSteps(), 2);
    EXPECT_FALSE(m_Manager->IsInFixedStep());
    EXPECT_EQ(m_Manager->GetActiveTime(), m_Manager->GetFrameTime());
    EXPECT_NEAR(m_Manager->GetFrameTime() - m_Manager->GetFixedTime(), 0.01, 1e-7);
}

TEST_F(TimeManagerTest, ManagerInSlotSevenIsTheObjectModelsClock)
{
    EXPECT_EQ(GetGameTimeSource().GetFrameCount(), 0);
    SetManagerInTable(kTimeManagerSlot, m_Manager);
    Frame(0.0);
    Frame(0.0);

    const GameTimeSource& clock = GetGameTimeSource();
    EXPECT_EQ(TimeManagerInstance(), m_Manager);
    EXPECT_EQ(clock.GetFrameCount(), 2);
    EXPECT_EQ(clock.GetFrameTime(), m_Manager->GetFrameTime());
    EXPECT_EQ(clock.GetActiveTime(), m_Manager->GetActiveTime());
    EXPECT_EQ(clock.GetFixedTime(), m_Manager->GetFixedTime());

    DestroyObject(m_Manager); // a destroyed manager leaves its slot
    // Cleared so that TearDown() does not destroy the same manager a second time.
    m_Manager = nullptr;
    EXPECT_EQ(TimeManagerInstance(), nullptr);
    EXPECT_EQ(GetGameTimeSource().GetFrameTime(), 0.0);
}
int s_FixedPasses = 0;
void CountFixedPass()
{
    ++s_FixedPasses;
}

TEST_F(TimeManagerTest, ThePlayerLoopRunsTheFixedPhasesWhileTheManagerInSlotSevenSaysSo)
{
    SetManagerInTable(kTimeManagerSlot, m_Manager);
    // This entry is called once per fixed step, so the number of calls equals the number of steps
    // the loop was granted.
    PlayerLoopSlotTable[37] = &CountFixedPass;
    Frame(0.0);
    m_Manager->AdvanceFixedStep(); // the first step after a reset
    // Returns false, because 0.02 lies past the frame time of 0. The first-step allowance is spent
    // now and cannot add a fourth pass below.
    m_Manager->AdvanceFixedStep();
    Frame(0.0);  // 0.02
    Frame(0.05); // 0.07: three steps of 0.02 are due
    s_FixedPasses = 0;
    PlayerLoop();
    EXPECT_EQ(s_FixedPasses, 3);
    EXPECT_FALSE(m_Manager->IsInFixedStep());

    // Without a manager in the slot the fixed-step question is answered with false, so the loop
    // leaves the fixed phases out.
    SetManagerInTable(kTimeManagerSlot, nullptr);
    s_FixedPasses = 0;
    PlayerLoop();
    EXPECT_EQ(s_FixedPasses, 0);
    PlayerLoopSlotTable[37] = nullptr;
}

// ---- Stored settings ---------------------------------------------------------

// A manager with the default settings, as a load produces it before reading.
TimeManager* MakeLoadedTimeManager()
{
    TimeManager* manager = static_cast<TimeManager*>(
        Object::Produce(TimeManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    return manager;
}

// The settings as the file stores them: four float32 in their stored order.
ByteArray TimeManagerStoredSettings(float fixedStep, float maximumStep, float timeScale, float particleStep)
{
    // The name given to the fields does not reach the bytes: the round-trip test finds this output
    // equal to that of Transfer(), which uses other names.
    return WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            for (float value : {fixedStep, maximumStep, timeScale, particleStep})
                TransferField(transfer, "value", value);
        });
}

struct TimeManagerSettings
{
    float fixedStep, maximumStep, timeScale, particleStep;
};

void ExpectTimeManagerSettings(const TimeManager& manager, const TimeManagerSettings& wanted)
{
    EXPECT_EQ(manager.GetFixedTimestep(), wanted.fixedStep);
    EXPECT_EQ(manager.GetMaximumTimestep(), wanted.maximumStep);
    EXPECT_EQ(manager.GetTimeScale(), wanted.timeScale);
    EXPECT_EQ(manager.GetMaximumParticleTimestep(), wanted.particleStep);
}

TEST_F(TimeManagerTest, StoredSettingsRoundTripThroughEveryReader)
{
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, m_Manager, sizeof(TimeManager));
    m_Manager->Transfer(builder);
    std::vector<std::string> fields;
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        fields.push_back(std::string(field.TypeName()) + " " + field.FieldName());
    EXPECT_EQ(fields, (std::vector<std::string>{"float Fixed Timestep", "float Maximum Allowed Timestep",
                                                "float m_TimeScale", "float Maximum Particle Timestep"}));
    // The defaults, written in the stored order.
    EXPECT_EQ(ToVector(WriteWith([&](DirectBinaryWrite& t) { m_Manager->Transfer(t); })),
              ToVector(TimeManagerStoredSettings(0.02f, 1.0f / 3.0f, 1.0f, 0.03f)));

    // These four values differ from the defaults, so a setting that a reader skipped would show
    // up.
    const ByteArray stored = TimeManagerStoredSettings(0.05f, 0.5f, 2.0f, 0.1f);
    const TimeManagerSettings wanted{0.05f, 0.5f, 2.0f, 0.1f};
    TimeManager* direct = MakeLoadedTimeManager();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(stored, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    ExpectTimeManagerSettings(*direct, wanted);

    // Each setting is four bytes wide, so reversing the bytes in groups of four gives the file as
    // a machine of the other byte order would write it.
    ByteArray swappedBytes = stored;
    for (size_t i = 0; i < swappedBytes.size(); i += 4)
        std::reverse(swappedBytes.begin() + i, swappedBytes.begin() + i + 4);
    TimeManager* swapped = MakeLoadedTimeManager();
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        swappedBytes, [&](SwappedBinaryRead& t) { swapped->Transfer(t); }, kTransferSwapEndianess));
    ExpectTimeManagerSettings(*swapped, wanted);

    TimeManager* tolerant = MakeLoadedTimeManager();
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), stored, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
    ExpectTimeManagerSettings(*tolerant, wanted);

    for (TimeManager* read : {direct, swapped, tolerant})
        DestroyObject(read);
}

// A file written with fewer settings, in another order: the tolerant reader
// takes what is there by name and keeps the current values of the rest.
TEST_F(TimeManagerTest, TolerantReadKeepsSettingsTheFileDoesNotHave)
{
    TypeTree older;
    TypeTreeBuilder builder(older, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "TimeManager", nullptr, 0);
    float value = 0.0f;
    TransferField(builder, "m_TimeScale", value);
    TransferField(builder, "Fixed Timestep", value);
    builder.EndField();
    const ByteArray stored = WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            // The values follow the order of the older tree: 0.5 is the time scale and 0.04 the
            // fixed step.
            for (float field : {0.5f, 0.04f})
                TransferField(transfer, "value", field);
        });

    EXPECT_TRUE(ReadTolerantWith(older.Root(), stored, [&](TolerantBinaryRead& t) { m_Manager->Transfer(t); }));
    // The two maxima were not in the file and keep the defaults that Reset() gave them in SetUp().
    ExpectTimeManagerSettings(*m_Manager, {0.04f, 1.0f / 3.0f, 0.5f, 0.03f});
}

struct TimeManagerConsistencyCase
{
    const char* name;
    TimeManagerSettings stored;
    TimeManagerSettings wanted;
};

TEST_F(TimeManagerTest, LoadingCorrectsOutOfRangeSettingsAndPreparesTheFixedClock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The fixed step is corrected first and the two maxima are then raised to it. That is why a
    // step of 20 ends as 10 and lifts maxima of 0.5 and 0.03 to 10 as well.
    const TimeManagerConsistencyCase cases[] = {
        {"in range", {0.05f, 0.5f, 2.0f, 0.1f}, {0.05f, 0.5f, 2.0f, 0.1f}},
        {"zero fixed step", {0.0f, 0.5f, 1.0f, 0.03f}, {0.0001f, 0.5f, 1.0f, 0.03f}},
        {"huge fixed step", {20.0f, 0.5f, 1.0f, 0.03f}, {10.0f, 10.0f, 1.0f, 10.0f}},
        {"maxima below the fixed step", {0.02f, 0.01f, 1.0f, 0.01f}, {0.02f, 0.02f, 1.0f, 0.02f}},
        // A NaN step would never make a fixed step due.
        {"NaN fixed step", {nan, 0.5f, 1.0f, 0.03f}, {0.0001f, 0.5f, 1.0f, 0.03f}},
        // Each of these is refused by Time.timeScale; stored, an infinite scale
        // kept the fixed-step loop from ever ending.
        {"infinite time scale", {0.02f, 0.5f, inf, 0.03f}, {0.02f, 0.5f, 100.0f, 0.03f}},
        {"huge time scale", {0.02f, 0.5f, 3.0e38f, 0.03f}, {0.02f, 0.5f, 100.0f, 0.03f}},
        {"negative time scale", {0.02f, 0.5f, -2.0f, 0.03f}, {0.02f, 0.5f, 0.0f, 0.03f}},
        {"NaN time scale", {0.02f, 0.5f, nan, 0.03f}, {0.02f, 0.5f, 1.0f, 0.03f}},
    };
    for (const TimeManagerConsistencyCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TimeManager* loaded = MakeLoadedTimeManager();
        const ByteArray stored = TimeManagerStoredSettings(c.stored.fixedStep, c.stored.maximumStep, c.stored.timeScale,
                                                           c.stored.particleStep);
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(stored, [&](DirectBinaryRead& t) { loaded->Transfer(t); }));
        // The loader's order: consistency first, then the loaded notification.
        ScopedLogCapture logs;
        loaded->CheckConsistency();
        loaded->OnLoaded(0);
        // Only a time scale out of range says so: the steps are brought into
        // range quietly, as they always were.
        const bool scaleRefused = !(c.stored.timeScale >= 0.0f && c.stored.timeScale <= 100.0f);
        ASSERT_EQ(logs.Errors().size(), scaleRefused ? 1u : 0u);
        if (scaleRefused)
        {
            EXPECT_NE(logs.Errors()[0].find("the stored time scale"), std::string::npos) << logs.Errors()[0];
        }
        ExpectTimeManagerSettings(*loaded, c.wanted);
        // The inverse and the smoothed step are not stored; OnLoaded() derives them from the
        // corrected step, for example an inverse of 20 for a step of 0.05.
        EXPECT_FLOAT_EQ(loaded->GetFixedClock().inverseDeltaTime, 1.0f / c.wanted.fixedStep);
        EXPECT_EQ(loaded->GetFixedClock().smoothedDeltaTime, c.wanted.fixedStep);
        DestroyObject(loaded);
    }
}
} // namespace

namespace
{
TEST_F(TimeManagerTest, CapturedFramesAdvanceByTheCaptureStepAndFrozenOnlyCounts)
{
    // At 25 captured frames per second a frame lasts 0.04 seconds. Update() tests for capture
    // before the first-frame flag, so there is no zero step.
    m_Manager->SetCaptureFrameRate(25);
    Frame(3.0); // real time does not matter, nor the first frame
    EXPECT_NEAR(m_Manager->GetFrameTime(), 0.04, 1e-7);
    EXPECT_TRUE(m_Manager->IsFixedStepDue());
    m_Manager->SetCaptureFrameRate(0);
    // A frozen manager returns from Update() right after counting, so both frame counters reach 2
    // while the frame time stays.
    m_Manager->SetFrozen(true);
    const double before = m_Manager->GetFrameTime();
    Frame(1.0);
    EXPECT_EQ(m_Manager->GetFrameTime(), before);
    EXPECT_EQ(m_Manager->GetFrameCount(), 2);
    EXPECT_EQ(m_Manager->GetRenderFrameCount(), 2);
}
} // namespace
