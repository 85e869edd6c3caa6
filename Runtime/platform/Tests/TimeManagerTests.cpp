#include "Runtime/platform/TimeManager.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/GameTimeSource.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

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
        s_RealTime = 100.0;
        m_Manager = static_cast<TimeManager*>(
            Object::Produce(TimeManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Manager->Reset();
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
    Frame(0.5);
    EXPECT_EQ(m_Manager->GetFrameTime(), 0.0);
    EXPECT_FLOAT_EQ(m_Manager->GetActiveDeltaTime(), 0.02f);
    EXPECT_EQ(m_Manager->GetFrameCount(), 1);

    Frame(0.5);
    EXPECT_NEAR(m_Manager->GetFrameTime(), 0.02, 1e-7);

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
    Frame(2.0);
    EXPECT_NEAR(m_Manager->GetFrameTime() - before, TimeManager::kDefaultMaximumTimestep, 1e-6);

    m_Manager->DidChangePauseState();
    const double paused = m_Manager->GetFrameTime();
    Frame(30.0);
    EXPECT_NEAR(m_Manager->GetFrameTime() - paused, 0.02, 1e-6);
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
    PlayerLoopSlotTable[37] = &CountFixedPass;
    Frame(0.0);
    m_Manager->AdvanceFixedStep(); // the first step after a reset
    m_Manager->AdvanceFixedStep();
    Frame(0.0);  // 0.02
    Frame(0.05); // 0.07: three steps of 0.02 are due
    s_FixedPasses = 0;
    PlayerLoop();
    EXPECT_EQ(s_FixedPasses, 3);
    EXPECT_FALSE(m_Manager->IsInFixedStep());

    SetManagerInTable(kTimeManagerSlot, nullptr);
    s_FixedPasses = 0;
    PlayerLoop();
    EXPECT_EQ(s_FixedPasses, 0);
    PlayerLoopSlotTable[37] = nullptr;
}
} // namespace
