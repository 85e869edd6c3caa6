/*
 * Tests which controller pairs the filter callback lets collide and which shape hits the hit
 * report keeps. No kit controller is created: a small test class returns a body's actor, and the
 * callbacks are called directly, without a simulation step.
 */
#include <gtest/gtest.h>

#include "Runtime/physics/CharacterControllerCallbacks.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

namespace
{
class TestController : public physx::PxController
{
public:
    explicit TestController(Rigidbody& body)
        : m_Body(body)
    {
        // The body can be reached through userData as well as through getActor, and both must lead
        // to the same one.
        userData = &body;
    }
    physx::PxRigidDynamic* getActor() const override { return m_Body.GetActor(); }

private:
    Rigidbody& m_Body;
};

struct ControllerPair
{
    PhysicsTestScene scene;
    Rigidbody* bodyA;
    Rigidbody* bodyB;
    BoxCollider* boxA;
    BoxCollider* boxB;

    ControllerPair(uint32_t layerA, uint32_t layerB)
    {
        GameObject& a = scene.Object("A");
        GameObject& b = scene.Object("B", Vector3f(5, 0, 0));
        a.SetLayer(layerA);
        b.SetLayer(layerB);
        // Bodies come before boxes so that each box finds the body on its own object when it is
        // added.
        bodyA = &scene.Add<Rigidbody>(a);
        bodyB = &scene.Add<Rigidbody>(b);
        boxA = &scene.Add<BoxCollider>(a);
        boxB = &scene.Add<BoxCollider>(b);
    }
};
} // namespace

TEST(CharacterControllerTest, TheFilterFollowsTheLayerMatrixAndIgnoreLists)
{
    EnsurePhysicsTestManager();
    EXPECT_NE(GetControllerManager(), nullptr);
    {
        ControllerPair pair(8, 9);
        TestController a(*pair.bodyA), b(*pair.bodyB);
        EXPECT_TRUE(GetControllerFilterCallback().filter(a, b));
        pair.scene.Manager().IgnoreLayerCollision(8, 9, true);
        EXPECT_FALSE(GetControllerFilterCallback().filter(a, b));
        // The layers are ignored once, as (8, 9), and the refusal must hold with the controllers
        // swapped.
        EXPECT_FALSE(GetControllerFilterCallback().filter(b, a));
    }
    {
        // Both objects share layer 3, which may collide with itself, as the last check shows, so
        // the first refusal comes from the ignore list alone.
        ControllerPair pair(3, 3);
        TestController a(*pair.bodyA), b(*pair.bodyB);
        pair.boxA->IgnoreCollision(*pair.boxB, true);
        EXPECT_FALSE(GetControllerFilterCallback().filter(a, b));
        pair.boxA->IgnoreCollision(*pair.boxB, false);
        EXPECT_TRUE(GetControllerFilterCallback().filter(a, b));
    }
}

TEST(CharacterControllerTest, HitsAreRecordedOnlyForControllersWithAReceiver)
{
    ControllerPair pair(0, 0);
    TestController a(*pair.bodyA);
    ControllerHitReport report;
    physx::PxControllerShapeHit hit;
    hit.controller = &a;
    hit.shape = pair.boxB->GetShape();
    hit.worldPos.x = 1.5;
    hit.worldNormal = physx::PxVec3(0, 1, 0);
    hit.dir = physx::PxVec3(1, 0, 0);
    hit.length = 0.25f;
    report.onShapeHit(hit);
    EXPECT_TRUE(report.Records().empty());

    pair.scene.Listen(*pair.bodyA->GetGameObject());
    // The same hit is sent again: exactly one record shows that the first was dropped rather than
    // kept for later.
    report.onShapeHit(hit);
    ASSERT_EQ(report.Records().size(), 1u);
    const ControllerHitRecord& record = report.Records()[0];
    EXPECT_EQ(record.other, pair.boxB);
    EXPECT_FLOAT_EQ(record.point.x, 1.5f);
    EXPECT_EQ(record.normal, Vector3f(0, 1, 0));
    EXPECT_EQ(record.moveDirection, Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(record.moveLength, 0.25f);
}
