/*
 * Steps small scenes by a fixed 0.02 seconds and checks which messages reach which objects, in
 * what order, and where transforms and actors end up. Listeners append lines such as
 * "T:OnTriggerEnter(O)" to the shared PhysicsMessageLog(), receiver first and the other side in
 * brackets. Because that log keeps growing, a test that checks several steps clears it between
 * them. A normal step simulates, sends the messages and writes poses back; a few tests bypass the
 * simulation by feeding trigger records or a collision report by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"
#include "Runtime/services/ObjectDestruction.h"

namespace
{
using StepLog = std::vector<std::string>;

// Calls the manager's trigger callback directly, as the kit does when a touch changes, so a touch
// can be recorded without a real overlap. Nothing is sent yet: the caller must run
// ProcessMessages() afterwards. Both colliders need a shape by then, as the pair refers to shapes
// rather than colliders.
void StepRecordTrigger(PhysicsManager& manager, physx::PxU16 status, Collider& trigger, Collider& other)
{
    physx::PxTriggerPair pair;
    pair.triggerShape = trigger.GetShape();
    pair.otherShape = other.GetShape();
    pair.status = status;
    manager.onTrigger(&pair, 1);
}
} // namespace

TEST(PhysicsStepTest, WithoutBodiesTheKitNeverSimulatesAndNothingIsSent)
{
    PhysicsTestScene scene;
    BoxCollider& trigger = scene.Box("T", Vector3f(), Vector3f(2, 2, 2), true);
    // Covers x from 0 to 1, inside the trigger's -1 to 1, so the silence is due to the missing
    // bodies and not to a missing overlap.
    BoxCollider& wall = scene.Box("O", Vector3f(0.5f, 0, 0), Vector3f(1, 1, 1));
    scene.Listen(*trigger.GetGameObject());
    scene.Listen(*wall.GetGameObject());
    // Compared with the count before the loop rather than with zero, so steps counted earlier do
    // not matter.
    const uint64_t before = scene.Manager().GetSimulatedStepCount();
    for (int i = 0; i < 3; ++i)
        scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_EQ(scene.Manager().GetSimulatedStepCount(), before);
    EXPECT_TRUE(PhysicsMessageLog().empty());
}

TEST(PhysicsStepTest, TriggerMessagesReachTriggerBodyAndTriggeringCollider)
{
    for (const bool otherIsTrigger : {false, true})
    {
        PhysicsTestScene scene;
        BoxCollider& trigger = scene.Box("T", Vector3f(), Vector3f(2, 2, 2), true);
        GameObject& rider = scene.Object("R", Vector3f(0, 0.5f, 0));
        Rigidbody& body = scene.Add<Rigidbody>(rider);
        body.SetUseGravity(false);
        // The collider sits on a child of the object with the body, which makes collider and body
        // two separate receivers.
        BoxCollider& other = scene.Box("O", Vector3f(0, 0.5f, 0), Vector3f(1, 1, 1), otherIsTrigger, &rider);
        // O listens in both passes, so its missing line in the solid case means that nothing was
        // sent to it, not that nobody was listening.
        for (GameObject* object : {trigger.GetGameObject(), &rider, other.GetGameObject()})
            scene.Listen(*object);

        if (!otherIsTrigger)
        {
            // Found by the kit in a real step.
            scene.Manager().FixedUpdateWithDelta(0.02f);
        }
        else
        {
            // Two triggers never touch in the kit; the record is fed directly.
            StepRecordTrigger(scene.Manager(), physx::PxPairFlag::eNOTIFY_TOUCH_FOUND, trigger, other);
            // A full step sends its messages itself; a record fed by hand waits until this call.
            scene.Manager().ProcessMessages();
        }
        // The trigger hears first and is given the collider's object O, not the body's object R.
        // The body hears second. The other collider gets its own message last, and just when it is
        // a trigger too.
        StepLog expected = {"T:OnTriggerEnter(O)", "R:OnTriggerEnter(T)"};
        if (otherIsTrigger)
            expected.push_back("O:OnTriggerEnter(T)");
        EXPECT_EQ(PhysicsMessageLog(), expected);
    }
}

TEST(PhysicsStepTest, APairFoundAndLostInOneStepEntersThenExits)
{
    PhysicsTestScene scene;
    BoxCollider& trigger = scene.Box("T", Vector3f(), Vector3f(1, 1, 1), true);
    // Ten units away from the trigger, so the fed records are the sole source of a touch.
    BoxCollider& other = scene.Box("O", Vector3f(0, 10, 0), Vector3f(1, 1, 1));
    scene.Listen(*trigger.GetGameObject());
    StepRecordTrigger(scene.Manager(), physx::PxPairFlag::eNOTIFY_TOUCH_FOUND, trigger, other);
    StepRecordTrigger(scene.Manager(), physx::PxPairFlag::eNOTIFY_TOUCH_LOST, trigger, other);
    // Both changes arrive before any message goes out. The pair must still send its enter and then
    // its exit, rather than cancel out or report the final state alone.
    scene.Manager().ProcessMessages();
    // The tracked pair count is read after the purge, which clears out pairs that have ended.
    scene.Manager().PurgeRemovedTriggerPairs();
    EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerEnter(O)", "T:OnTriggerExit(O)"}));
    EXPECT_EQ(scene.Manager().GetTrackedPairCount(), 0u);
}

TEST(PhysicsStepTest, TriggerLifeCycleOverRealStepsWithStayAndExit)
{
    PhysicsTestScene scene;
    BoxCollider& trigger = scene.Box("T", Vector3f(), Vector3f(2, 2, 2), true);
    // Stay messages have to be asked for by their bit; enter and exit arrive without one.
    scene.Listen(*trigger.GetGameObject(), PhysicsMessageBit(kOnTriggerStay));
    GameObject& mover = scene.Object("M", Vector3f(0, 0, 0));
    Rigidbody& body = scene.Add<Rigidbody>(mover);
    body.SetUseGravity(false);
    scene.Add<BoxCollider>(mover);

    scene.Manager().FixedUpdateWithDelta(0.02f);
    // The step that finds the touch also sends the first stay, after the enter.
    EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerEnter(M)", "T:OnTriggerStay(M)"}));
    EXPECT_EQ(scene.Manager().GetStayPairCount(), 1u);
    PhysicsMessageLog().clear();
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerStay(M)"}));

    PhysicsMessageLog().clear();
    // Unit box against a trigger reaching to y = 1: at y = 10 the two are far apart. The step that
    // reports the exit sends no stay for the pair.
    body.SetPosition(Vector3f(0, 10, 0));
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerExit(M)"}));
    EXPECT_EQ(scene.Manager().GetStayPairCount(), 0u);
}

// Static and kinematic colliders meet only for their triggers: a kinematic body
// dragged into a static trigger (or carrying one over a static collider) enters
// and exits, and two of them without a trigger report nothing.
TEST(PhysicsStepTest, KinematicBodiesMeetStaticAndKinematicCollidersOnlyThroughTriggers)
{
    enum class Target
    {
        kStatic,
        kKinematic
    };
    // One pairing of a moving kinematic object K with a resting object S, and the exact log
    // expected in the step when they meet and in the step when they part. Empty logs mean that the
    // pair must stay silent.
    struct PairCase
    {
        const char* name;
        bool moverIsTrigger;
        Target target;
        bool targetIsTrigger;
        bool moverAlsoSolid; // a second, solid collider on the mover
        StepLog enter;
        StepLog exit;
    };
    // In the cases with a trigger, the trigger's side is told first and the other side second, and
    // the exit keeps the order of the enter. A static collider has no body to receive the message,
    // so S hears it directly.
    const PairCase cases[] = {
        {"kinematic into a static trigger",
         false,
         Target::kStatic,
         true,
         false,
         {"S:OnTriggerEnter(K)", "K:OnTriggerEnter(S)"},
         {"S:OnTriggerExit(K)", "K:OnTriggerExit(S)"}},
        {"kinematic trigger over a static collider",
         true,
         Target::kStatic,
         false,
         false,
         {"K:OnTriggerEnter(S)", "S:OnTriggerEnter(K)"},
         {"K:OnTriggerExit(S)", "S:OnTriggerExit(K)"}},
        {"kinematic with a trigger and a solid collider over a static one",
         true,
         Target::kStatic,
         false,
         true,
         {"K:OnTriggerEnter(S)", "S:OnTriggerEnter(K)"},
         {"K:OnTriggerExit(S)", "S:OnTriggerExit(K)"}},
        {"kinematic into a kinematic trigger",
         false,
         Target::kKinematic,
         true,
         false,
         {"S:OnTriggerEnter(K)", "K:OnTriggerEnter(S)"},
         {"S:OnTriggerExit(K)", "K:OnTriggerExit(S)"}},
        {"kinematic and static without a trigger", false, Target::kStatic, false, false, {}, {}},
        {"two kinematics without a trigger", false, Target::kKinematic, false, false, {}, {}},
    };
    // Both objects also listen for collision messages, so the silent cases prove that none are
    // sent instead of leaving them unheard.
    const int32_t collisionBits = PhysicsMessageBit(kOnCollisionEnter) | PhysicsMessageBit(kOnCollisionExit) |
                                  PhysicsMessageBit(kOnCollisionStay);
    for (const PairCase& c : cases)
    {
        PhysicsTestScene scene;
        BoxCollider& spot = scene.Box("S", Vector3f(0, 0, 0), Vector3f(2, 2, 2), c.targetIsTrigger);
        if (c.target == Target::kKinematic)
            scene.Add<Rigidbody>(*spot.GetGameObject()).SetIsKinematic(true);
        // Starts 10 units off, clear of S, which covers x from -1 to 1. The first step can then
        // show that nothing is reported before the move.
        GameObject& mover = scene.Object("K", Vector3f(10, 0, 0));
        scene.Add<Rigidbody>(mover).SetIsKinematic(true);
        scene.Add<BoxCollider>(mover).SetIsTrigger(c.moverIsTrigger);
        // This solid box overlaps S together with the trigger, yet the solid pair must add no
        // lines: the expected logs are the same as without it.
        if (c.moverAlsoSolid)
            scene.Add<BoxCollider>(mover);
        scene.Listen(*spot.GetGameObject(), collisionBits);
        scene.Listen(mover, collisionBits);

        scene.Manager().FixedUpdateWithDelta(0.02f);
        EXPECT_TRUE(PhysicsMessageLog().empty()) << c.name;
        PhysicsMessageLog().clear();
        // The move goes through the transform, not the body, so the body has to pick it up for the
        // next step. At x = 0.5 the unit box covers 0 to 1, fully inside S.
        mover.GetTransform()->SetPosition(Vector3f(0.5f, 0, 0));
        scene.Manager().FixedUpdateWithDelta(0.02f);
        EXPECT_EQ(PhysicsMessageLog(), c.enter) << c.name;
        PhysicsMessageLog().clear();
        // No stay bit was requested for triggers, so a pair that remains touching leaves the log
        // empty.
        scene.Manager().FixedUpdateWithDelta(0.02f);
        EXPECT_TRUE(PhysicsMessageLog().empty()) << c.name << ": a resting pair stays entered";
        PhysicsMessageLog().clear();
        mover.GetTransform()->SetPosition(Vector3f(10, 0, 0));
        scene.Manager().FixedUpdateWithDelta(0.02f);
        EXPECT_EQ(PhysicsMessageLog(), c.exit) << c.name;
        PhysicsMessageLog().clear();
    }
}

// A handler that disables the other collider: the pair is forgotten at once,
// no stay follows and no exit is sent for it later.
TEST(PhysicsStepTest, AHandlerDisablingAColliderEndsItsPairWithoutAnExit)
{
    PhysicsTestScene scene;
    BoxCollider& trigger = scene.Box("T", Vector3f(), Vector3f(2, 2, 2), true);
    TestPhysicsListener& listener = scene.Listen(*trigger.GetGameObject(), PhysicsMessageBit(kOnTriggerStay));
    GameObject& mover = scene.Object("M");
    Rigidbody& body = scene.Add<Rigidbody>(mover);
    body.SetUseGravity(false);
    // Static so that the lambda below can name the collider without capturing it.
    static BoxCollider* s_Victim = nullptr;
    s_Victim = &scene.Add<BoxCollider>(mover);
    // Runs while the enter is being delivered, so the pair is dropped in the middle of the
    // manager's own message pass.
    listener.m_OnMessage = [](TestPhysicsListener&) { s_Victim->SetEnabled(false); };

    scene.Manager().FixedUpdateWithDelta(0.02f);
    // Enter went out; the stay of the same step saw the pair forgotten.
    EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerEnter(M)"}));
    EXPECT_EQ(scene.Manager().GetStayPairCount(), 0u);
    PhysicsMessageLog().clear();
    // Another step shows that the forgotten pair does not come back with a late exit or stay.
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_TRUE(PhysicsMessageLog().empty());
}

TEST(PhysicsStepTest, CollisionMessagesGoToBothSidesInEnterStayExitOrder)
{
    PhysicsTestScene scene;
    const int32_t bits = PhysicsMessageBit(kOnCollisionEnter) | PhysicsMessageBit(kOnCollisionExit) |
                         PhysicsMessageBit(kOnCollisionStay);
    BoxCollider& floor = scene.Box("floor", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
    scene.Listen(*floor.GetGameObject(), bits);
    // The floor's top is at y = 0 and the crate's unit box reaches down to 0.45 - 0.5 = -0.05, so
    // they touch in the very first step without any fall.
    GameObject& crate = scene.Object("crate", Vector3f(0, 0.45f, 0));
    scene.Listen(crate, bits);
    Rigidbody& body = scene.Add<Rigidbody>(crate);
    scene.Add<BoxCollider>(crate);

    scene.Manager().FixedUpdateWithDelta(0.02f);
    const StepLog& log = PhysicsMessageLog();
    ASSERT_EQ(log.size(), 2u);
    // Which object is side 0 is left open. Fixed are the order, side 0 before side 1, and that the
    // two lines differ.
    EXPECT_NE(log[0], log[1]);
    EXPECT_NE(log[0].find("OnCollisionEnter(side 0)"), std::string::npos);
    EXPECT_NE(log[1].find("OnCollisionEnter(side 1)"), std::string::npos);

    PhysicsMessageLog().clear();
    scene.Manager().FixedUpdateWithDelta(0.02f);
    ASSERT_EQ(PhysicsMessageLog().size(), 2u);
    EXPECT_NE(PhysicsMessageLog()[0].find("OnCollisionStay"), std::string::npos);

    PhysicsMessageLog().clear();
    body.SetPosition(Vector3f(0, 20, 0));
    scene.Manager().FixedUpdateWithDelta(0.02f);
    // Both sides hear the exit even though they are far apart by then.
    ASSERT_EQ(PhysicsMessageLog().size(), 2u);
    EXPECT_NE(PhysicsMessageLog()[0].find("OnCollisionExit"), std::string::npos);
}

TEST(PhysicsStepTest, ConvertedCollisionsShowTheOtherSide)
{
    PhysicsTestScene scene;
    BoxCollider& a = scene.Box("a", Vector3f(), Vector3f(1, 1, 1));
    // The boxes do not touch and no step runs: the conversion works from the report alone, so its
    // numbers can be chosen freely.
    BoxCollider& b = scene.Box("b", Vector3f(3, 0, 0), Vector3f(1, 1, 1));
    CollisionReport report;
    report.firstCollider = &a;
    report.secondCollider = &b;
    report.impulse = Vector3f(0, 2, 0);
    report.relativeVelocity = Vector3f(1, -2, 3);
    report.contacts.push_back({&a, &b, Vector3f(1, 1, 1), Vector3f(0, 1, 0), -0.25f});

    // The receiver is a, so the data must name b as the collider that was hit. b has no body,
    // which leaves the rigidbody null.
    report.receiverSide = 0;
    CollisionData first = PhysicsModule::ConvertCollisionData(report);
    EXPECT_EQ(first.collider, &b);
    EXPECT_EQ(first.rigidbody, nullptr);
    // For side 0 the velocity is negated, (1, -2, 3) to (-1, 2, -3), while the impulse and the
    // contact normals keep their sign.
    EXPECT_EQ(first.relativeVelocity, Vector3f(-1, 2, -3));
    EXPECT_EQ(first.impulse, Vector3f(0, 2, 0));
    ASSERT_EQ(first.contacts.size(), 1u);
    EXPECT_EQ(first.contacts[0].normal, Vector3f(0, 1, 0));
    EXPECT_EQ(first.contacts[0].thisColliderInstanceID, a.GetInstanceID());
    EXPECT_EQ(first.contacts[0].otherColliderInstanceID, b.GetInstanceID());
    EXPECT_FLOAT_EQ(first.contacts[0].separation, -0.25f);

    // For side 1 it is the other way round: the velocity is kept, the normal (0, 1, 0) turns to
    // (0, -1, 0), and the two collider IDs of a contact change places.
    report.receiverSide = 1;
    CollisionData second = PhysicsModule::ConvertCollisionData(report);
    EXPECT_EQ(second.collider, &a);
    EXPECT_EQ(second.relativeVelocity, Vector3f(1, -2, 3));
    EXPECT_EQ(second.contacts[0].normal, Vector3f(0, -1, 0));
    EXPECT_EQ(second.contacts[0].thisColliderInstanceID, b.GetInstanceID());
}

TEST(PhysicsStepTest, BodiesAreWrittenBackParentFirst)
{
    PhysicsTestScene scene;
    GameObject& parent = scene.Object("parent", Vector3f(0, 10, 0));
    scene.Add<Rigidbody>(parent);
    scene.Add<BoxCollider>(parent);
    GameObject& child = scene.Object("child", Vector3f(3, 10, 0), &parent);
    Rigidbody& childBody = scene.Add<Rigidbody>(child);
    // The parent falls while the child drifts sideways at a constant height, so the child's pose
    // relative to the parent changes and a wrong order of writing would show in y.
    childBody.SetUseGravity(false);
    childBody.SetVelocity(Vector3f(1, 0, 0));
    scene.Add<SphereCollider>(child);
    scene.Listen(parent).m_RecordMoves = true;
    scene.Listen(child).m_RecordMoves = true;
    // One body stands above the child's, giving depth 1. This depth is what lets parents be
    // written before their children.
    EXPECT_EQ(scene.Manager().FindRigidbodyDepth(childBody.GetDepthEntry()), 1);

    PhysicsMessageLog().clear();
    scene.Manager().FixedUpdateWithDelta(0.02f);
    // Writing a parent's transform carries its children along. A child written first would then be
    // shifted by the parent's fall and no longer match its actor.
    EXPECT_EQ(PhysicsMessageLog(), (StepLog{"parent:Moved", "child:Moved"}));
    // Written after its parent, the child's transform is its actor's pose.
    const Vector3f position = child.GetTransform()->GetPosition();
    const physx::PxVec3 actor = childBody.GetActor()->getGlobalPose().p;
    EXPECT_NEAR(position.x, actor.x, 1e-5f);
    EXPECT_NEAR(position.y, actor.y, 1e-5f);
    // One step at speed 1 moves the child by 0.02, to about x = 3.02, while y stays 10 despite the
    // falling parent.
    EXPECT_GT(position.x, 3.0f);
    EXPECT_NEAR(position.y, 10.0f, 1e-5f);
}

// While the manager writes a falling parent's pose, the kinematic body on its
// child follows the child's transform instead of staying where it was.
TEST(PhysicsStepTest, AKinematicChildFollowsItsSimulatedParent)
{
    PhysicsTestScene scene;
    GameObject& parent = scene.Object("parent", Vector3f(0, 10, 0));
    scene.Add<Rigidbody>(parent);
    scene.Add<BoxCollider>(parent);
    GameObject& child = scene.Object("child", Vector3f(3, 10, 0), &parent);
    Rigidbody& childBody = scene.Add<Rigidbody>(child);
    childBody.SetIsKinematic(true);
    scene.Add<SphereCollider>(child);
    // Several steps, so that a child lagging behind its parent would build up a visible
    // difference.
    for (int step = 0; step < 3; ++step)
        scene.Manager().FixedUpdateWithDelta(0.02f);
    const Vector3f position = child.GetTransform()->GetPosition();
    ASSERT_LT(parent.GetTransform()->GetPosition().y, 10.0f) << "the parent fell";
    ASSERT_LT(position.y, 10.0f) << "the child went with it";
    physx::PxTransform target;
    ASSERT_TRUE(childBody.GetActor()->getKinematicTarget(target));
    // A kinematic target takes effect in the next simulation. The actor's present pose is checked
    // too, so that it is not left a step behind its transform.
    EXPECT_NEAR(target.p.y, position.y, 1e-5f);
    EXPECT_NEAR(childBody.GetActor()->getGlobalPose().p.y, position.y, 1e-5f);
}

TEST(PhysicsStepTest, AngularDragSlowsSpinAndTheTransformFollows)
{
    PhysicsTestScene scene;
    GameObject& top = scene.Object("top");
    Rigidbody& body = scene.Add<Rigidbody>(top);
    scene.Add<BoxCollider>(top);
    body.SetUseGravity(false);
    // The drag is never set in this test, so the slowdown below rests on this default.
    EXPECT_FLOAT_EQ(body.m_AngularDrag, 0.05f);
    body.SetAngularVelocity(Vector3f(0, 5, 0));
    float previous = 5.0f;
    for (int i = 0; i < 20; ++i)
    {
        scene.Manager().FixedUpdateWithDelta(0.02f);
        const float speed = Magnitude(body.GetAngularVelocity());
        // With a drag of 0.05 a step takes off roughly 0.05 * 0.02 = 0.1 percent, so the speed
        // must fall strictly each time yet stay above zero.
        EXPECT_LT(speed, previous) << i;
        EXPECT_GT(speed, 0.0f);
        previous = speed;
    }
    const Quaternionf rotation = top.GetTransform()->GetRotation();
    // Twenty steps are 0.4 seconds, a turn of nearly 2 radians. The y part of the quaternion is
    // the sine of half the angle, about 0.84, well above 0.3.
    EXPECT_GT(std::fabs(rotation.y), 0.3f);
    const physx::PxQuat actor = body.GetActor()->getGlobalPose().q;
    // Compared by absolute value, because a quaternion and its negative stand for the same
    // rotation.
    EXPECT_NEAR(std::fabs(rotation.y), std::fabs(actor.y), 1e-5f);
}

TEST(PhysicsStepTest, FreezingPositionYKeepsTheHeightAndZeroesTheFall)
{
    PhysicsTestScene scene;
    GameObject& ball = scene.Object("ball", Vector3f(1, 5, 0));
    Rigidbody& body = scene.Add<Rigidbody>(ball);
    scene.Add<SphereCollider>(ball);
    // Gravity stays on, so the constraint alone must hold the height.
    body.SetConstraints(kFreezePositionY);
    body.SetVelocity(Vector3f(2, 0, 0));
    for (int i = 0; i < 5; ++i)
        scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_NEAR(ball.GetTransform()->GetPosition().y, 5.0f, 1e-4f);
    // Five steps at speed 2 move x from 1 to about 1.2: freezing one axis leaves the others free.
    EXPECT_GT(ball.GetTransform()->GetPosition().x, 1.1f);
    EXPECT_EQ(body.GetVelocity().y, 0.0f);

    // Without the constraint the same ball falls.
    body.SetConstraints(0);
    scene.Manager().FixedUpdateWithDelta(0.02f);
    // One step of gravity drops the ball by about 9.81 * 0.02 * 0.02 = 0.004, small but enough for
    // a strict comparison.
    EXPECT_LT(ball.GetTransform()->GetPosition().y, 5.0f);
}

// A handler of a trigger message that destroys its own component and game
// object at once, the way a script's DestroyImmediate does: both are refused
// with their messages, both stay, and the messages go on.
TEST(PhysicsStepTest, ImmediateDestructionInsideATriggerMessageIsRefused)
{
    RegisterObjectDestructionServices();
    // Undoes the registration on any way out of the test, a failed ASSERT included. It is declared
    // before the scene, and locals are destroyed in reverse order, so the scene is torn down while
    // the services are still registered.
    struct Unregister
    {
        ~Unregister() { UnregisterObjectDestructionServices(); }
    } unregister;
    PhysicsTestScene scene;
    BoxCollider& trigger = scene.Box("T", Vector3f(), Vector3f(2, 2, 2), true);
    TestPhysicsListener& listener = scene.Listen(*trigger.GetGameObject(), PhysicsMessageBit(kOnTriggerStay));
    GameObject& mover = scene.Object("M");
    Rigidbody& body = scene.Add<Rigidbody>(mover);
    body.SetUseGravity(false);
    scene.Add<BoxCollider>(mover);
    // The component comes first and its object second. The second call still needs self, so it
    // relies on the first one having been refused.
    listener.m_OnMessage = [](TestPhysicsListener& self)
    {
        DestroyObjectByRules(&self);
        DestroyObjectByRules(self.GetGameObject());
    };
    // The IDs are taken before the step, so that survival can be checked by lookup and not through
    // a pointer that might have gone stale.
    const InstanceID listenerID = listener.GetInstanceID();
    const InstanceID triggerObjectID = trigger.GetGameObject()->GetInstanceID();

    // Started after the set-up, so the errors compared below come from the step alone.
    ScopedLogCapture log;
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{
                  "Destroying components immediately is not permitted during physics trigger/contact, animation "
                  "event callbacks or OnValidate. You must use Destroy instead.",
                  "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                  "event callbacks or OnValidate. You must use Destroy instead."}));
    // ASSERT rather than EXPECT, because the listener is dereferenced next.
    ASSERT_NE(FindInstanceIDInMemory(listenerID), nullptr);
    ASSERT_NE(FindInstanceIDInMemory(triggerObjectID), nullptr);
    EXPECT_EQ(listener.GetGameObject(), trigger.GetGameObject());
    EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerEnter(M)", "T:OnTriggerStay(M)"}));
    PhysicsMessageLog().clear();
    // The refused calls must not have damaged the pair: the next step sends its stay as usual.
    scene.Manager().FixedUpdateWithDelta(0.02f);
    EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerStay(M)"}));
}

// A static trigger moved (or resized) away from a sleeping body: the body is
// woken, so the exit comes in the next step rather than whenever it wakes.
TEST(PhysicsStepTest, AStaticTriggerLeavingASleepingBodyReportsTheExitInTheNextStep)
{
    for (const bool resize : {false, true})
    {
        PhysicsTestScene scene;
        BoxCollider& trigger = scene.Box("T", Vector3f(), Vector3f(2, 2, 2), true);
        // Without the stay bit the log holds just enters and exits, so a quiet step leaves it
        // empty.
        scene.Listen(*trigger.GetGameObject());
        GameObject& sleeper = scene.Object("S");
        Rigidbody& body = scene.Add<Rigidbody>(sleeper);
        body.SetUseGravity(false);
        scene.Add<BoxCollider>(sleeper);
        scene.Manager().FixedUpdateWithDelta(0.02f);
        ASSERT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerEnter(S)"})) << resize;
        PhysicsMessageLog().clear();
        // Put to sleep by hand after the enter, instead of waiting for the kit to decide that the
        // body is at rest.
        body.GetActor()->putToSleep();
        scene.Manager().FixedUpdateWithDelta(0.02f);
        // If the body were awake here, the exit below would come anyway and the test would prove
        // nothing.
        ASSERT_TRUE(body.GetActor()->isSleeping()) << resize;
        ASSERT_TRUE(PhysicsMessageLog().empty()) << resize;

        if (resize)
        {
            // Shifts the shape inside its object while the transform stays put, so the wake-up has
            // to come from the collider's own setter and not from a transform change.
            trigger.SetCenter(Vector3f(0, 10, 0));
        }
        else
        {
            trigger.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 10, 0));
        }
        scene.Manager().FixedUpdateWithDelta(0.02f);
        // T covers y from -1 to 1 and is moved 10 up, far from the unit box of S, which itself
        // never moved.
        EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerExit(S)"})) << resize;
        PhysicsMessageLog().clear();
    }
}

// A shape released in the kit while its trigger pair touches, without the
// collider forgetting the pair first (a collider re-made with a fresh shape,
// on either side of the pair): the kit's removed-shape report gives one exit
// naming the colliders stored when the touch was found, the old pair's entry
// goes, and the fresh shape enters anew.
TEST(PhysicsStepTest, AShapeReleasedWhileTouchingATriggerExitsOnceThenItsSuccessorEnters)
{
    for (const bool releaseTrigger : {false, true})
    {
        PhysicsTestScene scene;
        BoxCollider& trigger = scene.Box("T", Vector3f(), Vector3f(2, 2, 2), true);
        scene.Listen(*trigger.GetGameObject(), PhysicsMessageBit(kOnTriggerStay));
        GameObject& mover = scene.Object("M");
        Rigidbody& body = scene.Add<Rigidbody>(mover);
        body.SetUseGravity(false);
        BoxCollider& other = scene.Add<BoxCollider>(mover);
        scene.Manager().FixedUpdateWithDelta(0.02f);
        ASSERT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerEnter(M)", "T:OnTriggerStay(M)"})) << releaseTrigger;
        PhysicsMessageLog().clear();

        // The message names T and M in both passes, so one expected log serves whichever side
        // loses its shape.
        BoxCollider& released = releaseTrigger ? trigger : other;
        released.ReCreate();
        // The successor must exist before the step, or there would be nothing to enter anew.
        ASSERT_NE(released.GetShape(), nullptr);
        scene.Manager().FixedUpdateWithDelta(0.02f);
        // One step closes the old pair and opens the new one. The exit has to come first, since
        // both lines name the same two objects and a reversed order would read as if the touch had
        // ended.
        EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerExit(M)", "T:OnTriggerEnter(M)", "T:OnTriggerStay(M)"}))
            << releaseTrigger;
        // One entry, not two: had the old pair stayed next to the new one, the following step
        // would send the stay twice.
        EXPECT_EQ(scene.Manager().GetStayPairCount(), 1u) << releaseTrigger;
        PhysicsMessageLog().clear();
        scene.Manager().FixedUpdateWithDelta(0.02f);
        EXPECT_EQ(PhysicsMessageLog(), (StepLog{"T:OnTriggerStay(M)"})) << releaseTrigger;
        PhysicsMessageLog().clear();
    }
}

// More touching pairs than the kit keeps ready-made contact records for: the
// pairs past them are still found and reported.
TEST(PhysicsStepTest, EveryPairOfAManyBodySceneIsReported)
{
    PhysicsTestScene scene;
    constexpr int kSide = 36; // 1,296 bodies, each touching the floor
    // Unit boxes spaced 2 apart leave gaps of 1, so the bodies touch the floor but not one
    // another.
    constexpr float kSpacing = 2.0f;
    // 36 * 2 + 4 = 76 units wide, from -38 to 38. The body centres run from -36 to 34, so the
    // outermost boxes still stand fully on the floor.
    scene.Box("F", Vector3f(0, 0, 0), Vector3f(kSide * kSpacing + 4, 1, kSide * kSpacing + 4));
    const int32_t enterBit = PhysicsMessageBit(kOnCollisionEnter);
    std::vector<std::string> names;
    for (int i = 0; i < kSide * kSide; ++i)
    {
        names.push_back("B" + std::to_string(i));
        // Fills the grid row by row: i = 0 lies at x = -36, z = -36, i = 35 at x = 34 in the same
        // row, and i = 36 starts the next row at z = -34. The floor's top is at 0.5 and the boxes
        // reach down to 0.4, so contact exists from the start.
        const Vector3f position((i % kSide - kSide / 2) * kSpacing, 0.9f, (i / kSide - kSide / 2) * kSpacing);
        GameObject& body = scene.Object(names.back().c_str(), position);
        // Gravity is not needed for the touch, as the boxes already overlap the floor by 0.1.
        scene.Add<Rigidbody>(body).SetUseGravity(false);
        scene.Add<BoxCollider>(body);
        scene.Listen(body, enterBit);
    }
    scene.Manager().FixedUpdateWithDelta(0.02f);
    size_t entered = 0;
    // The floor has no listener, so a touching body adds one line and the total must equal the
    // number of bodies.
    for (const std::string& line : PhysicsMessageLog())
        entered += line.find(":OnCollisionEnter(") != std::string::npos ? 1 : 0;
    EXPECT_EQ(entered, names.size());
    PhysicsMessageLog().clear();
}
