/*
 * Exercises the physics module through the interfaces it installs: start-up wiring, box overlaps,
 * collecting colliders below an object, refusals on missing input, and the poses drawn between
 * fixed steps. Where objects are needed, a PhysicsTestScene is built first; its contents are then
 * queried through ModuleRegistry::Physics() or stepped through scene.Manager(). Loop slots and the
 * manager table are state shared beyond one test, so the test that empties the slots refills them
 * and takes its time manager out of the table before destroying it. The pose tests step first and
 * then call the phase or the interpolation by hand, with times whose result can be worked out on
 * paper.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"
#include "Runtime/platform/TimeManager.h"

TEST(PhysicsModuleTest, StartUpInstallsTheInterfacesAndThePhases)
{
    EnsurePhysicsTestManager();
    EXPECT_NE(PhysicsManager::GetKitPhysics(), nullptr);
    EXPECT_NE(PhysicsManager::GetScene(), nullptr);
    EXPECT_EQ(ModuleRegistry::Raycast(), GetPhysXRaycast());
    EXPECT_NE(ModuleRegistry::Physics(), nullptr);
    // Slot 32 is also fetched and called directly by the pre-fixed phase test below, so moving
    // that phase to another slot means changing both places.
    for (const int slot : {32, 41, 47})
        EXPECT_NE(GetPlayerLoopSlot(slot), nullptr) << slot;
    EXPECT_EQ(ModuleRegistry::Physics()->GetGravity(), Vector3f(0, -9.81f, 0));
}

TEST(PhysicsModuleTest, OverlapBoxHandsEveryShapeOverToTheCallback)
{
    PhysicsTestScene scene;
    // The near box covers x from -0.5 to 0.5, the trigger from 0.5 to 1.5, and the far one begins
    // at 9.5. A query centred at x = 0.5 therefore reaches the first two and stays well clear of
    // the third.
    BoxCollider& near = scene.Box("near", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    BoxCollider& trigger = scene.Box("trigger", Vector3f(1, 0, 0), Vector3f(1, 1, 1), true);
    // With its own layer and the trigger flag, this box has two properties a filter could drop it
    // for; it must be found all the same.
    trigger.GetGameObject()->SetLayer(4);
    scene.Box("far", Vector3f(10, 0, 0), Vector3f(1, 1, 1));
    std::vector<Collider*> found;
    // Neither the mask nor the trigger setting restricts this query.
    ModuleRegistry::Physics()->OverlapBoxWithCallback(
        Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1), Quaternionf::Identity(), 0, 1,
        [](void* user, Collider* collider) { static_cast<std::vector<Collider*>*>(user)->push_back(collider); },
        &found);
    // The query promises no order of its hits, so both lists are sorted by address before they are
    // compared.
    std::sort(found.begin(), found.end());
    std::vector<Collider*> expected = {&near, &trigger};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST(PhysicsModuleTest, CollidersInChildrenDropDisabledOnesByMovingTheLast)
{
    PhysicsTestScene scene;
    GameObject& root = scene.Object("root");
    BoxCollider& a = scene.Add<BoxCollider>(root);
    BoxCollider& b = scene.Add<BoxCollider>(root);
    GameObject& child = scene.Object("child", Vector3f(), &root);
    SphereCollider& c = scene.Add<SphereCollider>(child);
    GameObject& hidden = scene.Object("hidden", Vector3f(), &root);
    SphereCollider& d = scene.Add<SphereCollider>(hidden);
    hidden.SetActive(false);
    // Two different ways of being off: d is enabled but sits on an inactive object, while b is
    // itself disabled on an active one. The two flags below tell them apart.
    b.SetEnabled(false);

    std::vector<Velto::Component*> all;
    // The first flag admits colliders on inactive objects, the second disabled colliders. With
    // both set nothing is dropped, which shows the plain collecting order: the root's colliders,
    // then those of the children.
    ModuleRegistry::Physics()->GetCollidersInChildren(root, true, true, all);
    EXPECT_EQ(all, (std::vector<Velto::Component*>{&a, &b, &c, &d}));
    std::vector<Velto::Component*> active;
    ModuleRegistry::Physics()->GetCollidersInChildren(root, false, false, active);
    // Dropping b gives {a, c} whether the gap is filled by the last entry or by shifting, so this
    // query does not show which way is used.
    EXPECT_EQ(active, (std::vector<Velto::Component*>{&a, &c}));
    std::vector<Velto::Component*> inactiveToo;
    // From {a, b, c, d}, b at index 1 is dropped and the last entry d takes its place, giving {a,
    // d, c}. A removal that shifts the rest down would give {a, c, d}.
    ModuleRegistry::Physics()->GetCollidersInChildren(root, true, false, inactiveToo);
    EXPECT_EQ(inactiveToo, (std::vector<Velto::Component*>{&a, &d, &c}));
}

TEST(PhysicsModuleTest, OperationsOfAbsentClassesRefuseWithAnError)
{
    PhysicsTestScene scene;
    PhysicsModule module;
    ScopedLogCapture capture;
    // A buffer the module allocates itself is zeroed: no cooked mesh, one error.
    EXPECT_EQ(module.CreateMeshFromCookedData(false, nullptr, 16), nullptr);
    EXPECT_EQ(module.CreatePhysicsMesh(nullptr, true), nullptr);
    EXPECT_EQ(module.CreateHeightField(nullptr), nullptr);
    // Three calls return null but two errors are expected: one for the cooked data, and one
    // between the other two calls.
    EXPECT_EQ(capture.Errors().size(), 2u);
    // Without a script image there is no Collision class to make.
    CollisionReport report;
    EXPECT_EQ(module.ConvertCollision(report), nullptr);
    ColliderShapeData data;
    // A value other than zero, so that an output left untouched can be told from one that was
    // cleared.
    data.type = 7;
    EXPECT_FALSE(module.GetColliderShapeData(nullptr, data));
    EXPECT_EQ(data.type, 7);
}

TEST(PhysicsModuleTest, ThePreFixedPhaseRestoresSimulatedPosesOnlyWhenAFixedStepIsDue)
{
    PhysicsTestScene scene;
    GameObject& ball = scene.Object("ball", Vector3f(0, 0, 0));
    Rigidbody& body = scene.Add<Rigidbody>(ball);
    scene.Add<SphereCollider>(ball);
    body.SetUseGravity(false);
    body.SetInterpolation(1);
    body.SetVelocity(Vector3f(1, 0, 0));
    // One real step gives the body a simulated pose, at y = 0, for the phase to restore later.
    scene.Manager().FixedUpdateWithDelta(0.02f);
    const PlayerLoopFunction preFixed = GetPlayerLoopSlot(32);
    ASSERT_NE(preFixed, nullptr);
    auto* time = static_cast<TimeManager*>(
        Object::Produce(TimeManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    time->Reset();
    time->ResetTime(false);
    SetManagerInTable(kTimeManagerSlot, time);
    // A frame of the loop takes the world's playing state for the phases.
    std::vector<PlayerLoopFunction> saved;
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
    {
        // With the slots empty, the frame below runs none of the installed phases. The pre-fixed
        // function was fetched beforehand and stays callable.
        saved.push_back(GetPlayerLoopSlot(slot));
        SetPlayerLoopSlot(slot, nullptr);
    }
    PlayerLoop();
    for (int slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        SetPlayerLoopSlot(slot, saved[size_t(slot)]);
    ASSERT_EQ(GetPlayStateActiveThisFrame(), 1);
    auto drawnAway = [&]
    {
        // With notifications off, the new position is not taken for a move of the body. The
        // transform then differs from the simulated pose, as it does after an interpolated draw.
        scene.Manager().SetTransformNotifications(false);
        ball.GetTransform()->SetPosition(Vector3f(0, 5, 0));
        scene.Manager().SetTransformNotifications(true);
    };
    // The frame ran its fixed steps: none is due now.
    while (time->AdvanceFixedStep())
    {
    }
    ASSERT_FALSE(time->IsFixedStepDue());
    drawnAway();
    preFixed();
    EXPECT_EQ(ball.GetTransform()->GetPosition().y, 5.0f) << "no fixed step this frame: the drawn pose stays";
    // The ball is still at y = 5 from the first half, so making a step due is the one thing that
    // changes before the phase runs again.
    time->ResetTime(false);
    ASSERT_TRUE(time->IsFixedStepDue()) << "the first step after a reset";
    preFixed();
    EXPECT_NEAR(ball.GetTransform()->GetPosition().y, 0.0f, 1e-5f) << "the simulated pose is back";
    // The table entry is cleared before the object goes, so the slot never points at a destroyed
    // manager.
    SetManagerInTable(kTimeManagerSlot, nullptr);
    DestroyObject(time);
}

TEST(PhysicsModuleTest, InterpolationBlendsFromThePreviousPoseAndClampsEarlyTimes)
{
    PhysicsTestScene scene;
    GameObject& ball = scene.Object("ball", Vector3f(0, 0, 0));
    Rigidbody& body = scene.Add<Rigidbody>(ball);
    scene.Add<SphereCollider>(ball);
    body.SetUseGravity(false);
    // Mode 1 blends between the last two simulated poses; mode 2, set further down, projects the
    // newest pose ahead by the velocity.
    body.SetInterpolation(1);
    ASSERT_NE(body.GetInterpolationEntry(), nullptr);
    // A kinematic body riding on the ball follows its simulated pose, never
    // the rendered one.
    GameObject& rider = scene.Object("rider", Vector3f(0, 1, 0), &ball);
    Rigidbody& riderBody = scene.Add<Rigidbody>(rider);
    riderBody.SetIsKinematic(true);
    body.SetVelocity(Vector3f(10, 0, 0));
    scene.Manager().FixedUpdateWithDelta(0.02f); // clears the reset flag, previous = x 0
    scene.Manager().FixedUpdateWithDelta(0.02f); // previous = x 0.2, now x 0.4
    const float now = body.GetActor()->getGlobalPose().p.x;
    const float previous = body.GetInterpolationEntry()->previousPosition.x;
    ASSERT_GT(now, previous);
    physx::PxTransform target;
    ASSERT_TRUE(riderBody.GetActor()->getKinematicTarget(target));
    EXPECT_NEAR(target.p.x, now, 1e-5f);
    // The time lies 0.01 past the fixed time of 1.0, half of the 0.02 step, so the ball is drawn
    // halfway between 0.2 and 0.4, at x = 0.3.
    scene.Manager().InterpolateBodies(1.01, 1.0, 0.02f);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, previous + 0.5f * (now - previous), 1e-4f);
    ASSERT_TRUE(riderBody.GetActor()->getKinematicTarget(target));
    EXPECT_NEAR(target.p.x, now, 1e-5f) << "the interpolated pose is not a move of the rider";
    // A time before the fixed time would give the factor (0.5 - 1.0) / 0.02 = -25. It is clamped
    // to 0, which leaves the previous pose.
    scene.Manager().InterpolateBodies(0.5, 1.0, 0.02f);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, previous, 1e-5f);

    body.SetInterpolation(2);
    scene.Manager().InterpolateBodies(1.01, 1.0, 0.02f);
    // Ahead by 0.01 s at a speed of 10 from x = 0.4 makes about 0.5, beyond the newest simulated
    // pose.
    EXPECT_NEAR(ball.GetTransform()->GetPosition().x, now + 0.01f * 10.0f, 1e-3f);
}
