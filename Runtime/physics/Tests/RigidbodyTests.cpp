/*
 * Checks that the rigid body component and the PhysX actor behind it agree after each kind of
 * change: mass, constraints, forces, poses, activation and root motion. Each test makes its own
 * scene, adds a body, calls setters and reads the result back through the component, the actor or
 * both. No test steps the simulation, so the values seen are those the calls themselves left
 * behind. Where a setter must refuse its input, a log capture opened just before the call collects
 * the expected error.
 */
#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

TEST(RigidbodyTest, MassIsClampedIntoItsRangeAndReachesTheActor)
{
    PhysicsTestScene scene;
    GameObject& object = scene.Object("body");
    Rigidbody& body = scene.Add<Rigidbody>(object);
    struct MassCase
    {
        float mass;
        float stored;
    };
    // Zero and negative masses end at the lower bound 1e-7, 1e12 ends at the upper bound 1e9, and
    // 2.5 passes unchanged. Component and actor are compared separately, since a clamp applied to
    // one alone would let them drift apart.
    for (const MassCase c :
         {MassCase{0.0f, 1e-7f}, MassCase{1e12f, 1e9f}, MassCase{-3.0f, 1e-7f}, MassCase{2.5f, 2.5f}})
    {
        body.SetMass(c.mass);
        EXPECT_FLOAT_EQ(body.GetMass(), c.stored) << c.mass;
        EXPECT_FLOAT_EQ(body.GetActor()->getMass(), c.stored) << c.mass;
    }
}

TEST(RigidbodyTest, FrozenAxesAreZeroedInVelocities)
{
    PhysicsTestScene scene;
    Rigidbody& body = scene.Add<Rigidbody>(scene.Object("body"));
    // The constraint comes first, so it is the velocity setter that has to drop the frozen part:
    // (3, 4, 5) is stored as (3, 0, 5).
    body.SetConstraints(kFreezePositionY);
    body.SetVelocity(Vector3f(3, 4, 5));
    EXPECT_EQ(body.GetVelocity(), Vector3f(3, 0, 5));
    body.SetConstraints(kFreezeRotationX | kFreezeRotationZ);
    body.SetAngularVelocity(Vector3f(1, 2, 3));
    EXPECT_EQ(body.GetAngularVelocity(), Vector3f(0, 2, 0));
}

TEST(RigidbodyTest, ForceModesMapOntoTheKitAndAZeroForceNeverWakes)
{
    PhysicsTestScene scene;
    GameObject& object = scene.Object("body");
    Rigidbody& body = scene.Add<Rigidbody>(object);
    scene.Add<BoxCollider>(object);
    // A mass other than 1 tells the modes apart: mode 2 gives the vector itself as velocity, while
    // mode 1 turns (2, 0, 0) into 2 / 2 = 1 along x.
    body.SetMass(2.0f);
    body.SetUseGravity(false);

    // Velocity change: an impulse of mass times the vector.
    body.AddForce(Vector3f(1, 2, 3), 2);
    EXPECT_EQ(body.GetVelocity(), Vector3f(1, 2, 3));
    body.SetVelocity(Vector3f());
    // Impulse: divided by the mass.
    body.AddForce(Vector3f(2, 0, 0), 1);
    EXPECT_EQ(body.GetVelocity(), Vector3f(1, 0, 0));

    body.SetVelocity(Vector3f());
    body.GetActor()->putToSleep();
    ASSERT_TRUE(body.GetActor()->isSleeping());
    // PhysX wakes an actor when a force is added, by default even a zero one, so the component has
    // to hold the zero vector back. The small force after it shows that the same mode does wake
    // the body.
    body.AddForce(Vector3f(), 0);
    EXPECT_TRUE(body.GetActor()->isSleeping());
    body.AddForce(Vector3f(0, 1, 0), 0);
    EXPECT_FALSE(body.GetActor()->isSleeping());

    // A kinematic body is not driven by forces, so even a velocity change leaves its velocity at
    // zero.
    body.SetIsKinematic(true);
    body.AddForce(Vector3f(5, 0, 0), 2);
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
}

TEST(RigidbodyTest, MassDistributionComesFromSolidShapesOnly)
{
    PhysicsTestScene scene;
    GameObject& object = scene.Object("body");
    Rigidbody& body = scene.Add<Rigidbody>(object);
    body.SetMass(3.0f);
    BoxCollider& trigger = scene.Add<BoxCollider>(object);
    // Were the trigger counted, the centre of mass would move up to y = 4. Without a solid shape
    // it stays at the origin with an inertia of (1, 1, 1), and the mass that was set is kept.
    trigger.SetCenter(Vector3f(0, 4, 0));
    trigger.SetIsTrigger(true);
    physx::PxRigidDynamic* actor = body.GetActor();
    EXPECT_EQ(FromKit(actor->getCMassLocalPose().p), Vector3f());
    EXPECT_EQ(FromKit(actor->getMassSpaceInertiaTensor()), Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(actor->getMass(), 3.0f);

    // A solid 2x2x2 box centred at (1, 0, 0): its centre and its inertia.
    BoxCollider& solid = scene.Add<BoxCollider>(object);
    solid.SetSize(Vector3f(2, 2, 2));
    solid.SetCenter(Vector3f(1, 0, 0));
    EXPECT_NEAR(actor->getCMassLocalPose().p.x, 1.0f, 1e-5f);
    const physx::PxVec3 inertia = actor->getMassSpaceInertiaTensor();
    // Written with half extents: mass 3 times (1 + 1) / 3 gives 2, the same as m * (2^2 + 2^2) /
    // 12 for the full edges.
    EXPECT_NEAR(inertia.x, 3.0f * (1 + 1) / 3.0f, 1e-4f);
    EXPECT_NEAR(inertia.y, 2.0f, 1e-4f);

    ScopedLogCapture capture;
    // One zero component is enough to refuse the whole tensor: the error is logged and the 2
    // computed from the box remains.
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_EQ(capture.Errors(),
              std::vector<std::string>{"Inertia tensor must be larger then zero in all coordinates."});
    EXPECT_NEAR(actor->getMassSpaceInertiaTensor().y, 2.0f, 1e-4f);
}

TEST(RigidbodyTest, PoseSettersCheckRotationsAndMoveTheActor)
{
    PhysicsTestScene scene;
    Rigidbody& body = scene.Add<Rigidbody>(scene.Object("body"));
    body.SetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(FromKit(body.GetActor()->getGlobalPose().p), Vector3f(1, 2, 3));
    ScopedLogCapture capture;
    // This quaternion has length 2. It is refused, not normalized, so the actor keeps the identity
    // rotation.
    body.SetRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Rotation quaternions must be unit length."});
    EXPECT_EQ(FromKit(body.GetActor()->getGlobalPose().q), Quaternionf::Identity());

    PhysicsModule module;
    RigidbodyState state;
    state.position = Vector3f(4, 5, 6);
    state.rotation = Quaternionf(0, 1, 0, 0);
    state.velocity = Vector3f(1, 0, 0);
    state.angularVelocity = Vector3f(0, 0, 2);
    // The whole state goes in with one call and is read back with another, which shows that
    // setting the pose does not disturb the velocities.
    module.SetRigidbodyState(&body, state);
    RigidbodyState read;
    module.GetRigidbodyState(&body, read);
    EXPECT_EQ(read.position, state.position);
    EXPECT_EQ(read.velocity, state.velocity);
    EXPECT_EQ(read.angularVelocity, state.angularVelocity);
    EXPECT_EQ(module.GetRigidbodyVelocity(&body), state.velocity);
    EXPECT_FALSE(module.IsRigidbodyKinematic(&body));
}

TEST(RigidbodyTest, MovingTheTransformOfAKinematicBodyKeepsTheOtherHalfOfItsTarget)
{
    PhysicsTestScene scene;
    GameObject& object = scene.Object("platform");
    Rigidbody& body = scene.Add<Rigidbody>(object);
    body.SetIsKinematic(true);
    // A quarter turn about y: sine and cosine of the half angle of 45 degrees.
    const Quaternionf turned(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    body.MoveRotation(turned);
    // A kinematic target is a full pose. The transform change supplies only a position, so it has
    // to be merged into the pending target; taking the transform's own rotation, which has not
    // turned yet, would lose the one asked for above.
    object.GetTransform()->SetPosition(Vector3f(1, 2, 3));
    physx::PxTransform target;
    ASSERT_TRUE(body.GetActor()->getKinematicTarget(target));
    EXPECT_EQ(FromKit(target.p), Vector3f(1, 2, 3));
    EXPECT_NEAR(target.q.y, turned.y, 1e-6f) << "the rotation asked of the body stays";
    EXPECT_NEAR(target.q.w, turned.w, 1e-6f);
}

TEST(RigidbodyTest, DeactivationKeepsVelocityAcrossTheNewActor)
{
    PhysicsTestScene scene;
    GameObject& object = scene.Object("body");
    Rigidbody& body = scene.Add<Rigidbody>(object);
    BoxCollider& box = scene.Add<BoxCollider>(object);
    body.SetVelocity(Vector3f(0, 0, 7));
    // Deactivation takes the body out of the scene and drops the collider's shape, so the
    // component has to carry the velocity over until activation.
    object.SetActive(false);
    EXPECT_FALSE(body.IsInScene());
    EXPECT_EQ(box.GetShape(), nullptr);
    object.SetActive(true);
    ASSERT_TRUE(body.IsInScene());
    EXPECT_EQ(body.GetVelocity(), Vector3f(0, 0, 7));
    ASSERT_NE(box.GetShape(), nullptr);
    // The collider has to find its body again after activation, or its new shape would not belong
    // to the body.
    EXPECT_EQ(box.GetAttachedRigidbody(), &body);
}

TEST(RigidbodyTest, RootMotionMovesKinematicPosesAndDynamicVelocitiesOnce)
{
    PhysicsTestScene scene;
    Rigidbody& kinematic = scene.Add<Rigidbody>(scene.Object("puppet", Vector3f(1, 0, 0)));
    kinematic.SetIsKinematic(true);
    RootMotionData motion;
    motion.deltaPosition = Vector3f(0, 0, 2);
    // The pose moves at once, without a simulated step: (1, 0, 0) plus (0, 0, 2). The data is
    // marked as consumed, and the second call below would reach z = 4 if it ignored the mark.
    kinematic.ApplyRootMotion(motion);
    EXPECT_EQ(motion.consumed, 1);
    EXPECT_EQ(FromKit(kinematic.GetActor()->getGlobalPose().p), Vector3f(1, 0, 2));
    kinematic.ApplyRootMotion(motion);
    EXPECT_EQ(FromKit(kinematic.GetActor()->getGlobalPose().p), Vector3f(1, 0, 2)) << "consumed data moves nothing";

    // Gravity weight 1 keeps the fall; the horizontal part follows the motion
    // (without a time manager the inverse frame time is 1).
    Rigidbody& walker = scene.Add<Rigidbody>(scene.Object("walker"));
    walker.SetVelocity(Vector3f(0, -3, 0));
    RootMotionData step;
    step.deltaPosition = Vector3f(0.5f, 7, 0);
    step.gravityWeight = 1.0f;
    walker.ApplyRootMotion(step);
    // x is 0.5 times the inverse frame time of 1. y keeps the fall of -3, and the motion's 7 is
    // dropped.
    EXPECT_EQ(walker.GetVelocity(), Vector3f(0.5f, -3, 0));
}
