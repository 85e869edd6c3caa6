/*
 * Checks scripted motion one frame at a time: the tests set the frame delta and call Start and
 * Update themselves, then compare transform positions. The mover tests cover direction, reversal
 * and new end points. The dash test separates a wait measured in time from travel measured in
 * frames. The placer test checks heights against depth, and what happens once the helper object is
 * gone.
 */
#include <gtest/gtest.h>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/Game/Effects/DepthPlacement.h"
#include "Scripts/Game/Effects/MotionEffects.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"

namespace GameTests
{
namespace
{
using tovanix::TwoPointMover;
using VeltoEngine::Vector3;

class MotionEffectsTest : public EffectsFixture
{
protected:
    // Each axis has its own non-fatal check, so one failure still reports the other two.
    static void ExpectAt(Ref<VeltoEngine::Component> component, Vector3 expected, float tolerance = 1e-5f)
    {
        const Vector3 position = component->get_transform()->get_position();
        EXPECT_NEAR(position.x, expected.x, tolerance);
        EXPECT_NEAR(position.y, expected.y, tolerance);
        EXPECT_NEAR(position.z, expected.z, tolerance);
    }

    Ref<TwoPointMover> MakeMover()
    {
        Ref<TwoPointMover> mover = Add<TwoPointMover>(MakeObject("Mover"));
        mover->Start();
        mover->SetPoints(Vector3(0.0f, 0.0f, 0.0f), Vector3(8.0f, 0.0f, 0.0f));
        // With this delta an update covers a quarter of the 8 unit path, 2 units; 0.125 is exact
        // in binary, so the steps add no rounding of their own.
        SetFrameDelta(0.125f);
        return mover;
    }
};

TEST_F(MotionEffectsTest, MoverToggledAfterAForwardRunGoesBackFromTheEnd)
{
    Ref<TwoPointMover> mover = MakeMover();
    EXPECT_FALSE(mover->get_enabled());
    mover->PlayForward();
    EXPECT_TRUE(mover->get_enabled());
    // x goes 2, 4, 6, 8; the fourth update reaches the end, stops the mover and disables it.
    for (int32_t frame = 0; frame < 4; ++frame)
        mover->Update();
    ExpectAt(mover, Vector3(8.0f, 0.0f, 0.0f));
    EXPECT_EQ(mover->direction, TwoPointMover::kStopped);
    EXPECT_EQ(mover->lastDirection, TwoPointMover::kForward);
    EXPECT_FALSE(mover->get_enabled());

    // The mover is stopped here, so the new direction comes from lastDirection: forward before,
    // backward now.
    mover->Toggle();
    EXPECT_EQ(mover->direction, TwoPointMover::kBackward);
    EXPECT_TRUE(mover->get_enabled());
    mover->Update();
    ExpectAt(mover, Vector3(6.0f, 0.0f, 0.0f));
    // A second toggle during the run turns forward from where it is.
    mover->Toggle();
    mover->Update();
    ExpectAt(mover, Vector3(8.0f, 0.0f, 0.0f));
    EXPECT_EQ(mover->direction, TwoPointMover::kStopped);
}

TEST_F(MotionEffectsTest, MoverGivenNewPointsMidRunRestartsFromPointA)
{
    Ref<TwoPointMover> mover = MakeMover();
    mover->PlayForward();
    mover->Update();
    mover->Update();
    ExpectAt(mover, Vector3(4.0f, 0.0f, 0.0f));
    mover->SetPoints(Vector3(0.0f, 0.0f, 4.0f), Vector3(0.0f, 0.0f, 12.0f));
    EXPECT_EQ(mover->direction, TwoPointMover::kForward);
    // One 2 unit step from the new start gives z = 4 + 2 = 6. Had the two earlier steps been
    // carried over, z would be 10.
    mover->Update();
    ExpectAt(mover, Vector3(0.0f, 0.0f, 6.0f));
}

TEST_F(MotionEffectsTest, PeriodicDashWaitsItsIntervalThenTravelsOneStepPerFrame)
{
    GameObject* object = MakeObject("Dash");
    Ref<tovanix::ConstantVelocityMover> companion = Add<tovanix::ConstantVelocityMover>(object);
    Ref<tovanix::PeriodicDash> dash = Add<tovanix::PeriodicDash>(object);
    // At angle 0 the dash runs along x, so y and z stay 0 in the checks below.
    dash->angle = 0.0f;
    dash->companion = companion;
    dash->Start();
    EXPECT_FALSE(companion->get_enabled());

    SetFrameDelta(0.5f);
    // 15 updates of 0.5 s make 7.5 s, still inside the wait; the next one reaches 8 s and starts
    // the dash.
    for (int32_t frame = 0; frame < 15; ++frame)
        dash->Update();
    EXPECT_EQ(dash->moving, 0);
    ExpectAt(dash, Vector3(0.0f, 0.0f, 0.0f));
    dash->Update();
    // Fatal, because the travel checks below mean nothing unless a dash is running.
    ASSERT_EQ(dash->moving, 1);
    EXPECT_TRUE(companion->get_enabled());
    // The start is only known to lie between 0 and 3 on x, so later positions are measured from
    // it.
    const Vector3 from = dash->get_transform()->get_position();
    EXPECT_GE(from.x, 0.0f);
    EXPECT_LE(from.x, 3.0f);

    // 5 units at 0.1 per frame, whatever the frame time.
    SetFrameDelta(1.0f);
    // 49 steps of 0.1 give 4.9 units, just short of the end. The doubled frame delta would show up
    // here if travel depended on time.
    for (int32_t frame = 0; frame < 49; ++frame)
        dash->Update();
    EXPECT_EQ(dash->moving, 1);
    // The looser tolerance allows for rounding that builds up over the many 0.1 steps.
    ExpectAt(dash, Vector3(from.x + 4.9f, 0.0f, 0.0f), 1e-4f);
    dash->Update();
    if (dash->moving == 1) // float steps may leave a sliver for one more frame
        dash->Update();
    EXPECT_EQ(dash->moving, 0);
    ExpectAt(dash, Vector3(from.x + 5.0f, 0.0f, 0.0f), 1e-4f);
    EXPECT_FALSE(companion->get_enabled());
}

TEST_F(MotionEffectsTest, DepthPlacerAppliesTheDepthRuleOfTheLiveHelper)
{
    GameObject* helperObject = MakeObject("Helper");
    Add<tovanix::HelperClass>(helperObject);
    // The expected heights drop 0.3 for every 10 units of depth: 0.4 at -5, 0.1 at 5, -0.2 at 15.
    for (auto [z, y] : {std::pair{-5.0f, 0.4f}, std::pair{15.0f, -0.2f}, std::pair{5.0f, 0.1f}})
    {
        Ref<tovanix::DepthHeightPlacer> placer = Add<tovanix::DepthHeightPlacer>(MakeObject("Placed"));
        // Height 9 matches none of the expected values, so a placer that did nothing would fail; x
        // and z must come through unchanged.
        placer->get_transform()->set_position(Vector3(3.0f, 9.0f, z));
        placer->Start();
        ExpectAt(placer, Vector3(3.0f, y, z));
    }

    // The helper must go before the orphan starts, since this case is about Start without one.
    DestroyScriptTestObject(helperObject);
    Ref<tovanix::DepthHeightPlacer> orphan = Add<tovanix::DepthHeightPlacer>(MakeObject("Orphan"));
    orphan->get_transform()->set_position(Vector3(0.0f, 9.0f, -5.0f));
    EXPECT_EQ(RaisedClassName([&] { orphan->Start(); }), "NullReferenceException");
    // The position is untouched, so the exception comes before any new height is written.
    ExpectAt(orphan, Vector3(0.0f, 9.0f, -5.0f));
}
} // namespace
} // namespace GameTests
