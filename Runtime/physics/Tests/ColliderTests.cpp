/*
 * Tests colliders by reading back what they wrote into the kit: shape geometry, filter words,
 * shape flags, local poses and the actor they sit on. Other tests call the filter shader directly
 * with hand-made words, or run fixed steps and compare the messages and ray hits that follow. Each
 * scene test builds its own PhysicsTestScene, while the message log is shared, so staged tests
 * clear it just before the step they measure. Shape changes are expected to show at once; queued
 * warnings and messages need a step.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

namespace
{
// The tests mask a shape's flags with all three of these, so any other flag set on the shape does
// not affect the comparison.
constexpr physx::PxU8 kSimulation = physx::PxShapeFlag::eSIMULATION_SHAPE;
constexpr physx::PxU8 kQuery = physx::PxShapeFlag::eSCENE_QUERY_SHAPE;
constexpr physx::PxU8 kTrigger = physx::PxShapeFlag::eTRIGGER_SHAPE;

// Walks the circular list from the head's successor until it is back at the head. The head itself
// is not counted, so a head linked to itself gives 0.
size_t CountQueuedWarnings(const PhysicsManager& manager)
{
    size_t count = 0;
    const ListElement<PendingPhysicsWarning>& head = manager.GetPendingWarnings();
    for (const ListElement<PendingPhysicsWarning>* node = head.GetNext(); node != &head; node = node->GetNext())
        ++count;
    return count;
}
} // namespace

TEST(ColliderGeometryTest, BoxAndSphereSizesFollowScaleWithTheirFloorsAndSigns)
{
    struct BoxCase
    {
        Vector3f size;
        Vector3f scale;
        Vector3f halfExtents;
        size_t warnings;
    };
    // Half extents are |size * scale| / 2 per axis: -4 * 1 gives 2, and 3 * 1 gives 1.5. A zero
    // scale yields the smallest allowed half extent instead of 0 and is no reason to warn; a
    // negative product is made positive and warned about.
    const BoxCase boxes[] = {
        {{2, -4, 1}, {1, 1, 1}, {1, 2, 0.5f}, 1},
        {{1, 1, 1}, {1, 0, 1}, {0.5f, 1.1920929e-7f, 0.5f}, 0},
        {{1, 2, 3}, {-1, 1, 1}, {0.5f, 1, 1.5f}, 1},
    };
    for (const BoxCase& c : boxes)
    {
        PhysicsTestScene scene;
        BoxCollider& box = scene.Box("box", Vector3f(), Vector3f(1, 1, 1));
        box.GetGameObject()->GetTransform()->SetLocalScale(c.scale);
        box.SetSize(c.size);
        ASSERT_NE(box.GetShape(), nullptr);
        physx::PxBoxGeometry geometry;
        ASSERT_TRUE(box.GetShape()->getBoxGeometry(geometry));
        EXPECT_FLOAT_EQ(geometry.halfExtents.x, c.halfExtents.x);
        EXPECT_FLOAT_EQ(geometry.halfExtents.y, c.halfExtents.y);
        EXPECT_FLOAT_EQ(geometry.halfExtents.z, c.halfExtents.z);
        // In the last case the scale change and the size change both leave a negative product, yet
        // one entry is expected: a collider is queued once, not once per change.
        EXPECT_EQ(CountQueuedWarnings(scene.Manager()), c.warnings);
        // Made positive again before the step reports: nothing is left queued.
        box.SetSize(Vector3f(1, 1, 1));
        // A positive size cannot cure a negative scale, so the mirrored case still has its warning
        // and is left out of this check.
        if (c.scale.x > 0)
        {
            EXPECT_EQ(CountQueuedWarnings(scene.Manager()), 0u);
        }
    }

    struct SphereCase
    {
        float radius;
        Vector3f scale;
        float worldRadius;
        Vector3f shapeDataSize;
    };
    // The world radius is |radius| times the largest absolute scale axis: 0.5 under (1, 3, 2)
    // gives 1.5, and the shape data reports the diameter, 3, on every axis. The zero radius shows
    // the difference between the two: the shape gets the 1e-5 floor, while the shape data stays
    // exactly 0.
    const SphereCase spheres[] = {
        {0.5f, {1, 3, 2}, 1.5f, {3, 3, 3}},
        {0.5f, {-2, 1, 1}, 1.0f, {2, 2, 2}},
        {-0.5f, {1, -3, 2}, 1.5f, {3, 3, 3}},
        {0.0f, {1, 1, 1}, 1e-5f, {0, 0, 0}},
    };
    for (const SphereCase& c : spheres)
    {
        PhysicsTestScene scene;
        GameObject& object = scene.Object("sphere");
        object.GetTransform()->SetLocalScale(c.scale);
        SphereCollider& sphere = scene.Add<SphereCollider>(object);
        sphere.SetRadius(c.radius);
        EXPECT_FLOAT_EQ(sphere.GetScaledRadius(), c.worldRadius);
        physx::PxSphereGeometry geometry;
        ASSERT_TRUE(sphere.GetShape()->getSphereGeometry(geometry));
        EXPECT_FLOAT_EQ(geometry.radius, c.worldRadius);
        // Unlike a box, a sphere takes a negative radius or scale without queuing a warning.
        EXPECT_EQ(CountQueuedWarnings(scene.Manager()), 0u);
        PhysicsModule module;
        ColliderShapeData data;
        ASSERT_TRUE(module.GetColliderShapeData(&sphere, data));
        EXPECT_EQ(data.type, 2);
        EXPECT_FLOAT_EQ(data.size.x, c.shapeDataSize.x);
        EXPECT_FLOAT_EQ(data.size.z, c.shapeDataSize.z);
    }
}

TEST(ColliderGeometryTest, TheNegativeSizeWarningIsReportedOnceWithTheColliderPath)
{
    PhysicsTestScene scene;
    GameObject& parent = scene.Object("Parent");
    BoxCollider& box = scene.Box("Crate", Vector3f(), Vector3f(2, -4, 1), false, &parent);
    // The capture starts after the box is built, so what it holds was logged by the step and not
    // at creation. Comparing the whole list also fails on a second copy of the warning.
    ScopedLogCapture capture;
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_EQ(capture.Warnings(), std::vector<std::string>{std::string(BoxCollider::kNegativeScaleWarning) +
                                                           " Scene hierarchy path \"Parent/Crate\""});
    EXPECT_EQ(capture.Entries()[0].instanceID, box.GetInstanceID());
    EXPECT_EQ(CountQueuedWarnings(scene.Manager()), 0u);
}

// A script's trigger handler takes the collider it met: once physics is
// registered the trigger messages name its Collider class, not a placeholder
// no script parameter can match (the handlers were ignored with an error).
TEST(ColliderFilterTest, TriggerMessagesCarryThePhysicsColliderClass)
{
    EnsurePhysicsTestManager(); // registers physics, as the player's start-up does
    for (const ScriptMessageId* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay})
        EXPECT_EQ(message->GetParameterClass(), Collider::GetClassInfoStatic()) << message->GetName();
}

TEST(ColliderFilterTest, ContactReportBitsFollowTheHandledMessages)
{
    struct ReportCase
    {
        int32_t bits;
        uint32_t reportBits;
    };
    // Enter and exit ask for the same bits, 0x21400. Stay adds 0x800 to them, giving 0x21C00, and
    // enter together with stay is the union of both, which is again 0x21C00.
    const ReportCase cases[] = {
        {0, 0},
        {PhysicsMessageBit(kOnCollisionEnter), 0x21400},
        {PhysicsMessageBit(kOnCollisionExit), 0x21400},
        {PhysicsMessageBit(kOnCollisionStay), 0x21C00},
        {PhysicsMessageBit(kOnCollisionEnter) | PhysicsMessageBit(kOnCollisionStay), 0x21C00},
    };
    for (const ReportCase& c : cases)
    {
        PhysicsTestScene scene;
        GameObject& object = scene.Object("listener");
        object.SetLayer(9);
        // The listener is there before the box, so the shape must be created with the report bits
        // already in place. The end of the test covers the opposite order.
        scene.Listen(object, c.bits);
        BoxCollider& box = scene.Add<BoxCollider>(object);
        const physx::PxFilterData data = box.GetShape()->getSimulationFilterData();
        // The low byte of word0 is the layer and the report bits lie above it: layer 9 with an
        // enter handler gives 0x21409.
        EXPECT_EQ(data.word0, 9u | c.reportBits) << c.bits;
        EXPECT_EQ(box.GetShape()->getQueryFilterData().word0, data.word0);
        EXPECT_EQ(data.word2, 1u);
        // The collider's address is split over word1 (low half) and word3 (high half). Widening it
        // to 64 bits first keeps the shift by 32 valid where pointers have 32 bits.
        const uint64_t address = reinterpret_cast<uintptr_t>(&box);
        EXPECT_EQ(data.word1, static_cast<uint32_t>(address));
        EXPECT_EQ(data.word3, static_cast<uint32_t>(address >> 32));
    }
    // A handler added later reaches the existing shape.
    PhysicsTestScene scene;
    GameObject& object = scene.Object("late");
    BoxCollider& box = scene.Add<BoxCollider>(object);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0 & ~0xFFu, 0u);
    scene.Listen(object, PhysicsMessageBit(kOnCollisionStay));
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0 & ~0xFFu, 0x21C00u);
}

TEST(ColliderFilterTest, TheFilterShaderSuppressesByMatrixIgnoreListAndDisabledBodies)
{
    PhysicsTestScene scene;
    PhysicsManager& manager = scene.Manager();
    // Clears one direction only, by writing to the matrix itself: row 3 loses bit 5 while row 5
    // keeps bit 3. That makes the order of the shader's arguments visible in the checks below.
    manager.m_LayerCollisionMatrix[3] &= ~(1u << 5);
    physx::PxFilterData a, b;
    a.word0 = 3;
    b.word0 = 5;
    physx::PxU16 flags = 0x7777;
    EXPECT_EQ(PhysicsManager::PhysicsFilterShader(0, a, 0, b, flags, nullptr, 0), 2);
    EXPECT_EQ(flags, 0x7777) << "a suppressed pair keeps its flags";
    // The test reads the first object's word and the second's bit.
    EXPECT_EQ(PhysicsManager::PhysicsFilterShader(0, b, 0, a, flags, nullptr, 0), 0);

    struct FlagsCase
    {
        uint32_t word0A, word2A, word0B, word2B;
        physx::PxFilterObjectAttributes attributes;
        physx::PxU16 pairFlags;
    };
    // Every row uses layer 0 on both sides and expects the pair to pass with return value 0. The
    // report bits arrive shifted down by 8: 0x21C00 becomes 0x21C, and with the base 0x401 the
    // result is 0x61D. A trigger gets 0x414 in place of the base flags, not on top of them. In
    // word2, 1 marks a static actor and 2 a dynamic one; 0x4 adds the continuous flags against
    // static actors, and 0xC against dynamic ones too.
    const FlagsCase cases[] = {
        {0, 1, 0, 2, 0, 0x401},
        {0x21C00, 1, 0, 2, 0, 0x401 | 0x21C},
        {0, 1, 0, 2, physx::PxFilterObjectFlag::eTRIGGER, 0x414},
        {0, 1, 0, 2 | 0x4, 0, 0x401 | 0x801}, // continuous body against a static actor
        {0, 2, 0, 2 | 0x4, 0, 0x401},         // continuous body against a dynamic one
        {0, 2, 0, 2 | 0xC, 0, 0x401 | 0x801}, // continuous dynamic against a dynamic one
    };
    for (const FlagsCase& c : cases)
    {
        // Default filter data is all zero, so word1 and word3 name no collider and the ignore
        // lists play no part in these pairs.
        physx::PxFilterData x, y;
        x.word0 = c.word0A;
        x.word2 = c.word2A;
        y.word0 = c.word0B;
        y.word2 = c.word2B;
        physx::PxU16 pairFlags = 0;
        EXPECT_EQ(PhysicsManager::PhysicsFilterShader(c.attributes, x, 0, y, pairFlags, nullptr, 0), 0);
        EXPECT_EQ(pairFlags, c.pairFlags);
    }
    physx::PxFilterData disabled;
    // Bit 0x10 in word2 is enough to suppress the pair, although both layers are 0 and may
    // collide.
    disabled.word2 = 2 | 0x10;
    physx::PxU16 ignored = 0;
    EXPECT_EQ(PhysicsManager::PhysicsFilterShader(0, disabled, 0, physx::PxFilterData(), ignored, nullptr, 0), 2);

    // Built colliders are needed here: their filter data carries their addresses, which the
    // hand-made words above lack. Both are on the same layer, so only the ignore list can change
    // the result.
    BoxCollider& first = scene.Box("first", Vector3f(), Vector3f(1, 1, 1));
    BoxCollider& second = scene.Box("second", Vector3f(), Vector3f(1, 1, 1));
    first.IgnoreCollision(second, true);
    EXPECT_EQ(PhysicsManager::PhysicsFilterShader(0, first.GetShape()->getSimulationFilterData(), 0,
                                                  second.GetShape()->getSimulationFilterData(), ignored, nullptr, 0),
              2);
    first.IgnoreCollision(second, false);
    EXPECT_EQ(PhysicsManager::PhysicsFilterShader(0, first.GetShape()->getSimulationFilterData(), 0,
                                                  second.GetShape()->getSimulationFilterData(), ignored, nullptr, 0),
              0);

    ScopedLogCapture capture;
    // Each matrix row has 32 bits, so layer 40 has none. The query logs an error and answers
    // false, meaning not ignored.
    EXPECT_FALSE(manager.GetIgnoreLayerCollision(3, 40));
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"layer numbers must be between 0 and 31"});
}

TEST(ColliderFilterTest, TriggersOnMovingBodiesAreQueryAndTriggerShapesOnly)
{
    PhysicsTestScene scene;
    GameObject& object = scene.Object("body");
    Rigidbody& body = scene.Add<Rigidbody>(object);
    BoxCollider& box = scene.Add<BoxCollider>(object);
    box.SetIsTrigger(true);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(box.GetAttachedRigidbody(), &body);
    // Being a trigger swaps the simulation flag for the trigger flag, since the kit does not allow
    // both on one shape. The query flag stays in either state, so queries can still find the
    // shape.
    EXPECT_EQ(box.GetShape()->getFlags() & (kSimulation | kQuery | kTrigger), kQuery | kTrigger);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word2, 2u);
    box.SetIsTrigger(false);
    EXPECT_EQ(box.GetShape()->getFlags() & (kSimulation | kQuery | kTrigger), kSimulation | kQuery);
}

TEST(ColliderHierarchyTest, ShapesJoinTheNearestActiveBodyAndFollowParentChanges)
{
    PhysicsTestScene scene;
    GameObject& top = scene.Object("top");
    Rigidbody& topBody = scene.Add<Rigidbody>(top);
    GameObject& middle = scene.Object("middle", Vector3f(), &top);
    Rigidbody& middleBody = scene.Add<Rigidbody>(middle);
    BoxCollider& box = scene.Box("leaf", Vector3f(0, 2, 0), Vector3f(1, 1, 1), false, &middle);
    EXPECT_EQ(box.GetAttachedRigidbody(), &middleBody);
    // The argument is the body to leave out: the search goes on past it and ends at the next body
    // up. A body about to go away can use this to learn where its colliders belong next.
    EXPECT_EQ(box.FindAttachedRigidbody(&middleBody), &topBody);

    // An inactive body is passed over.
    middle.SetActive(false);
    // The box goes inactive and active together with its parent, and must end up on middleBody
    // again rather than on topBody.
    middle.SetActive(true);
    EXPECT_EQ(box.GetAttachedRigidbody(), &middleBody);

    // A new parent under another body rebuilds the shape on it.
    GameObject& other = scene.Object("other", Vector3f(5, 0, 0));
    Rigidbody& otherBody = scene.Add<Rigidbody>(other);
    box.GetGameObject()->GetTransform()->SetParent(other.GetTransform(), kTransformWorldPositionStays);
    EXPECT_EQ(box.GetAttachedRigidbody(), &otherBody);
    const physx::PxTransform local = box.GetShape()->getLocalPose();
    // The box keeps its world position (0, 2, 0) while its new body is at (5, 0, 0), so its pose
    // relative to that body is (-5, 2, 0).
    EXPECT_NEAR(local.p.x, -5.0f, 1e-5f);
    EXPECT_NEAR(local.p.y, 2.0f, 1e-5f);

    // Disabling removes the shape; enabling builds a new one.
    box.SetEnabled(false);
    EXPECT_EQ(box.GetShape(), nullptr);
    // Disabling twice in a row checks that a collider without a shape can take the call again.
    box.SetEnabled(false);
    box.SetEnabled(true);
    EXPECT_NE(box.GetShape(), nullptr);

    // Changing the centre moves the local pose relative to the body.
    box.SetCenter(Vector3f(0, 0, 1));
    EXPECT_NEAR(box.GetShape()->getLocalPose().p.z, 1.0f, 1e-5f);

    // A pose that is not finite is refused with the collider's path; the
    // shape keeps the pose it had.
    ScopedLogCapture capture;
    box.GetGameObject()->GetTransform()->SetPosition(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // The transform now holds a NaN, but the shape still has the -5 from the parent change above.
    EXPECT_NEAR(box.GetShape()->getLocalPose().p.x, -5.0f, 1e-5f);
    ASSERT_FALSE(capture.Errors().empty());
    EXPECT_EQ(capture.Errors()[0], "Infinity or NaN floating point numbers appear when calculating the transform "
                                   "matrix for a Collider. Scene hierarchy path \"other/leaf\"");
    EXPECT_EQ(capture.Entries()[0].instanceID, box.GetInstanceID());
}

// A collider destroyed while another one ignores it leaves no dangling entry
// (the sanitizer build would report the later read).
TEST(ColliderFilterTest, DestroyingAnIgnoredColliderEndsTheRelation)
{
    PhysicsTestScene scene;
    BoxCollider& keeper = scene.Box("keeper", Vector3f(), Vector3f(1, 1, 1));
    GameObject& doomed = scene.Object("doomed");
    // Created by hand because the test takes the component off its object and destroys it itself,
    // while the object lives on.
    auto* gone = NewTestObject<SphereCollider>();
    doomed.AddComponentInternal(gone);
    keeper.IgnoreCollision(*gone, true);
    gone->IgnoreCollision(keeper, true);
    ASSERT_TRUE(keeper.IsIgnoring(*gone));
    // The component leaves its game object before it is destroyed, so the object is not left
    // pointing at it. Its index has to be looked up while it is still attached.
    doomed.RemoveComponentAtIndex(static_cast<size_t>(doomed.GetComponentIndex(gone)));
    DestroyObject(gone);
    keeper.IgnoreCollision(keeper, true);
    // A new collider may be given the address of the destroyed one. If keeper still had the old
    // entry, it could then take the new box for the one it ignored.
    BoxCollider& fresh = scene.Box("fresh", Vector3f(), Vector3f(1, 1, 1));
    EXPECT_FALSE(keeper.IsIgnoring(fresh));
}

TEST(ColliderHierarchyTest, StaticShapesFollowTheirTransformAndLayer)
{
    PhysicsTestScene scene;
    BoxCollider& box = scene.Box("wall", Vector3f(1, 2, 3), Vector3f(1, 1, 1));
    EXPECT_EQ(box.GetAttachedRigidbody(), nullptr);
    EXPECT_EQ(box.GetShape()->getActor()->userData, nullptr);
    physx::PxTransform pose = box.GetShape()->getActor()->getGlobalPose();
    EXPECT_FLOAT_EQ(pose.p.y, 2.0f);
    // No step runs in this test: a move of the transform has to reach the static actor at once,
    // and so does a layer change, in the simulation and the query filter data alike.
    box.GetGameObject()->GetTransform()->SetPosition(Vector3f(4, 5, 6));
    pose = box.GetShape()->getActor()->getGlobalPose();
    EXPECT_FLOAT_EQ(pose.p.x, 4.0f);
    box.GetGameObject()->SetLayer(12);
    EXPECT_EQ(box.GetShape()->getSimulationFilterData().word0 & 0xFFu, 12u);
    EXPECT_EQ(box.GetShape()->getQueryFilterData().word0 & 0xFFu, 12u);
    Vector3f center, extents;
    // Bounds are given as centre and half size, so a box of size 1 has extents of 0.5, and the
    // centre has followed the move to (4, 5, 6).
    box.GetBounds(center, extents);
    EXPECT_NEAR(center.y, 5.0f, 1e-5f);
    EXPECT_NEAR(extents.x, 0.5f, 1e-5f);
}

TEST(PhysicsManagerTest, DeepBodiesAreOrderedAtTheLastDepthWithAnError)
{
    PhysicsTestScene scene;
    GameObject& object = scene.Object("body");
    Rigidbody& body = scene.Add<Rigidbody>(object);
    EXPECT_EQ(scene.Manager().FindRigidbodyDepth(body.GetDepthEntry()), 0);
    ScopedLogCapture capture;
    // Depths run from 0, for a body with no body above it, to 63. A request for 70 is not dropped:
    // the body is filed under 63, so it still takes part in the ordering, and the error is logged
    // once.
    scene.Manager().SetRigidbodyDepth(70, body.GetDepthEntry());
    EXPECT_EQ(scene.Manager().FindRigidbodyDepth(body.GetDepthEntry()), 63);
    EXPECT_EQ(capture.Errors(), std::vector<std::string>{"Too deep hierarchy to perform rigidbody ordering. Nested "
                                                         "rigidbodies might look strange"});
}

namespace
{
std::string ShapeTestHit(const PhysicsRay& ray)
{
    RaycastHit hit;
    if (!GetPhysXRaycast()->Raycast(ray, -1, 1, hit, 20.0f))
        return "-";
    char text[64];
    std::snprintf(text, sizeof(text), "%s@%.2f", hit.collider->GetGameObject()->GetName(), hit.distance);
    return text;
}

// The message log with the collision messages' side left out (it follows the
// order in which the kit first saw the pair).
std::vector<std::string> ShapeTestMessages()
{
    // Works on a copy, so the shared log keeps its full text. An entry is cut from "(side " to its
    // end, and entries without that part, such as trigger messages, stay whole.
    std::vector<std::string> messages = PhysicsMessageLog();
    for (std::string& message : messages)
        if (const size_t side = message.find("(side "); side != std::string::npos)
            message.erase(side);
    return messages;
}
} // namespace

// A body whose one shape gains a second one and loses it again keeps its
// trigger and contact pairs through every change (stays, never an exit and a
// new enter), and rays find each shape under its own collider.
TEST(ColliderHierarchyTest, ABodyKeepsItsPairsAndHitsAsItsShapeListGrowsAndShrinks)
{
    PhysicsTestScene scene;
    GameObject& bodyObject = scene.Object("body");
    Rigidbody& body = scene.Add<Rigidbody>(bodyObject);
    // A kinematic body is not moved by gravity or by the ball resting on it, so the ray distances
    // stay the same through all stages.
    body.SetIsKinematic(true);
    scene.Add<BoxCollider>(bodyObject);
    // The zone spans x from -1 to 1 and y from -2 to 0. It overlaps the lower half of the body's
    // box but does not reach the wing at x = 3, just as the gate overlaps the wing and not the
    // box.
    BoxCollider& zone = scene.Box("zone", Vector3f(0, -1, 0), Vector3f(2, 2, 2), true);
    scene.Listen(*zone.GetGameObject(), PhysicsMessageBit(kOnTriggerStay));
    // Where the second shape goes.
    BoxCollider& gate = scene.Box("gate", Vector3f(3, -1, 0), Vector3f(2, 2, 2), true);
    scene.Listen(*gate.GetGameObject());
    GameObject& ball = scene.Object("ball", Vector3f(0, 1, 0));
    scene.Add<Rigidbody>(ball);
    scene.Add<SphereCollider>(ball);
    scene.Listen(ball, PhysicsMessageBit(kOnCollisionEnter) | PhysicsMessageBit(kOnCollisionStay) |
                           PhysicsMessageBit(kOnCollisionExit));
    const PhysicsRay fromLeft{Vector3f(-5, 0, 0), Vector3f(1, 0, 0)};
    const PhysicsRay fromRight{Vector3f(10, 0, 0), Vector3f(-1, 0, 0)};
    // The first step creates the pairs that must survive the later changes; from here on the zone
    // and the ball may report only stays.
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_EQ(ShapeTestMessages(), (std::vector<std::string>{"zone:OnTriggerEnter(body)", "zone:OnTriggerStay(body)",
                                                             "ball:OnCollisionEnter"}));
    // The box reaches from -0.5 to 0.5 on x, so the ray from -5 travels 4.5 and the one from 10
    // travels 9.5. The ball hovers above both rays, at y 0.5 and up.
    EXPECT_EQ(ShapeTestHit(fromLeft), "body@4.50");
    EXPECT_EQ(ShapeTestHit(fromRight), "body@9.50");

    GameObject& wing = scene.Object("wing", Vector3f(3, 0, 0), &bodyObject);
    SphereCollider& wingSphere = scene.Add<SphereCollider>(wing);
    ASSERT_EQ(wingSphere.GetAttachedRigidbody(), &body);
    struct Stage
    {
        const char* name;
        bool wingEnabled;
        const char* fromRight;
        std::vector<std::string> messages;
    };
    // A disabled collider's pairs end without an exit.
    const std::vector<std::string> entered = {"gate:OnTriggerEnter(wing)", "zone:OnTriggerStay(body)",
                                              "ball:OnCollisionStay"};
    // With the wing in place the ray from the right stops at its sphere, whose edge is at 3.5: 10
    // - 3.5 = 6.5. Without it the ray goes on to the box at 9.5. Only the gate, which overlaps
    // just the wing, sees a new enter each time the wing returns.
    const Stage stages[] = {
        {"the second shape added", true, "wing@6.50", entered},
        {"the second shape removed", false, "body@9.50", {"zone:OnTriggerStay(body)", "ball:OnCollisionStay"}},
        {"the second shape added again", true, "wing@6.50", entered},
    };
    for (const Stage& stage : stages)
    {
        // In the first stage the sphere is already enabled; its shape was added together with the
        // component above.
        wingSphere.SetEnabled(stage.wingEnabled);
        // The rays are cast before the step, so queries have to see the changed shape list without
        // waiting for a simulation.
        EXPECT_EQ(ShapeTestHit(fromLeft), "body@4.50") << stage.name;
        EXPECT_EQ(ShapeTestHit(fromRight), stage.fromRight) << stage.name;
        PhysicsMessageLog().clear();
        scene.Manager().FixedUpdateWithDelta(0.02f);
        EXPECT_EQ(ShapeTestMessages(), stage.messages) << stage.name;
    }
}

// A lone shape away from its actor's origin (a collider's centre) is where its
// local pose puts it, and back at the origin once the centre is cleared: on a
// static actor, on a body whose centre of mass follows the shape, and on one
// whose centre of mass is held at its origin (the shape then sits off the
// body's frame).
TEST(ColliderHierarchyTest, ALoneShapeIsPlacedByItsLocalPose)
{
    // Both rays run along x, one at z = 0 where the actor is and one at z = 2 where the shape is
    // moved to. Exactly one of them should hit in each stage.
    const PhysicsRay atOrigin{Vector3f(-5, 0, 0), Vector3f(1, 0, 0)};
    const PhysicsRay atOffset{Vector3f(-5, 0, 2), Vector3f(1, 0, 0)};
    enum Holder
    {
        kStatic,
        kBody,
        kBodyHoldingItsCentreOfMass
    };
    for (const Holder holder : {kStatic, kBody, kBodyHoldingItsCentreOfMass})
    {
        const bool onBody = holder != kStatic;
        PhysicsTestScene scene;
        GameObject& crate = scene.Object("crate");
        if (onBody)
        {
            Rigidbody& body = scene.Add<Rigidbody>(crate);
            body.SetUseGravity(false);
            // Set before the box is added, so the centre of mass is already held at the origin
            // when the shape's mass is taken into account.
            if (holder == kBodyHoldingItsCentreOfMass)
                body.SetCenterOfMass(Vector3f());
        }
        BoxCollider& box = scene.Add<BoxCollider>(crate);
        BoxCollider& zone = scene.Box("zone", Vector3f(0, 0, 2), Vector3f(1, 1, 1), true);
        scene.Listen(*zone.GetGameObject());
        struct Stage
        {
            Vector3f center;
            const char* atOrigin;
            const char* atOffset;
            std::vector<std::string> messages;
        };
        const std::vector<std::string> none;
        // Only the crate on a body gives these messages: a static shape meeting a static trigger
        // reports nothing, so the static case expects an empty log in both stages.
        const std::vector<std::string> entered = {"zone:OnTriggerEnter(crate)"};
        const std::vector<std::string> left = {"zone:OnTriggerExit(crate)"};
        // The rays skip the zone (a trigger) and find the crate behind it.
        const Stage stages[] = {
            {Vector3f(0, 0, 2), "-", "crate@4.50", onBody ? entered : none},
            {Vector3f(), "crate@4.50", "-", onBody ? left : none},
        };
        for (const Stage& stage : stages)
        {
            // The stages depend on their order: the exit in the second one needs the overlap made
            // in the first. The centre changes before the log is cleared, so only the step's own
            // messages are compared.
            box.SetCenter(stage.center);
            PhysicsMessageLog().clear();
            scene.Manager().FixedUpdateWithDelta(0.02f);
            EXPECT_EQ(PhysicsMessageLog(), stage.messages) << holder << " " << stage.center.z;
            EXPECT_EQ(ShapeTestHit(atOrigin), stage.atOrigin) << holder << " " << stage.center.z;
            EXPECT_EQ(ShapeTestHit(atOffset), stage.atOffset) << holder << " " << stage.center.z;
            // Moving the shape must not move its object. With gravity off and nothing solid in
            // contact, any shift here would come from the change of centre or of the centre of
            // mass.
            const Vector3f position = crate.GetTransform()->GetPosition();
            EXPECT_NEAR(position.x, 0.0f, 1e-5f);
            EXPECT_NEAR(position.z, 0.0f, 1e-5f);
        }
    }
}
