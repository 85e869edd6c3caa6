// The per-frame work of the physics manager: the fixed simulation step with
// the write-back of body poses, the trigger and collision messages, and the
// interpolation around the fixed-update loop.
#include <cmath>
#include <set>
#include <string>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/RestoreCallbackRestrictions.h"
#include "Runtime/physics/Collider.h"
#include "Runtime/physics/MeshCollider.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Tells the step that the kit's tasks have all run.
class CompletionTask : public physx::PxLightCpuTask
{
public:
    // The task is static and reused at every step, so its count and flag are set back first.
    // setContinuation leaves it with one reference held by the caller, which FixedUpdateWithDelta
    // gives up through removeReference.
    void Init(physx::PxScene& scene)
    {
        mRefCount = 0;
        setContinuation(*scene.getTaskManager(), nullptr);
        m_Done = false;
    }
    // The kit calls this once the last reference is gone. The flag is atomic because that can
    // happen on a worker thread while the main thread polls it in Wait.
    void run() override { m_Done = true; }
    const char* getName() const override { return "Completion Task"; }
    // The waiting thread runs queued jobs itself instead of sleeping, so it helps with the very
    // work it waits for.
    void Wait()
    {
        while (!m_Done.load())
            HelpRunOneJob();
    }

private:
    std::atomic<bool> m_Done{false};
};

// A message without a bit of its own, or with an index outside 0..31, has no place in the 32-bit
// mask and answers false, as does a null game object. Index 5, for example, tests the value 32.
bool PhysicsStepMaskHas(GameObject* gameObject, const ScriptMessageId& message)
{
    const int32_t index = message.GetIndex();
    return gameObject != nullptr && message.HasOption(kMessageUsesMessageBit) && index >= 0 && index < 32 &&
           (gameObject->GetMessageBits() & (1 << index)) != 0;
}

// This reads through the shape, so it must not be used for shapes the kit reports as removed;
// onTrigger and onContact sort those out first.
Collider* PhysicsStepColliderOf(const physx::PxShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

// Only the address of the payload is passed on, so what it points to has to live until the
// dispatch returns.
void PhysicsStepDispatch(Velto::Component& receiver, const ScriptMessageId& message, void* pointer)
{
    MessageData data;
    data.m_ParameterClass = message.GetParameterClass();
    data.m_Pointer = pointer;
    receiver.DispatchMessage(message, data);
}

// Each distinct text is reported once per run.
void PhysicsStepLogUnlessRepeated(const std::string& message, uint32_t mode, int32_t instanceID)
{
    // The text alone is the key: the same text with another mode or another object is dropped as
    // well. The set is never emptied here.
    static std::set<std::string> s_Reported;
    if (!s_Reported.insert(message).second)
        return;
    EngineLog(message.c_str(), 0, "", 0, mode, instanceID, 0, nullptr);
}
} // namespace

void PhysicsManager::ReportPendingWarnings()
{
    // Takes the head until the list is empty. Each node is unlinked before its text is built, so
    // the loop moves on whatever becomes of the warning afterwards.
    while (!m_PendingWarnings.IsEmptyList())
    {
        ListElement<PendingPhysicsWarning>* node = m_PendingWarnings.GetNext();
        PendingPhysicsWarning* warning = node->GetOwner();
        node->RemoveFromList();
        std::string context = DescribeSceneHierarchy(warning->context);
        // A mesh collider's warning names its mesh too.
        if (auto* meshCollider = ObjectCast<MeshCollider>(warning->context))
            if (Mesh* mesh = meshCollider->ResolveMesh())
                context = DescribeMeshForMessage(context, *mesh);
        // A null message counts as empty, and the space goes in only between two non-empty parts:
        // "A" and "B" give "A B", while "A" with no context stays "A".
        std::string message = warning->message != nullptr ? warning->message : "";
        if (!message.empty() && !context.empty())
            message += " ";
        message += context;
        const int32_t instanceID = warning->context != nullptr ? warning->context->GetInstanceID() : 0;
        PhysicsStepLogUnlessRepeated(message, warning->pending ? kLogModeWarning : 256u, instanceID);
    }
}

void PhysicsManager::FixedUpdate()
{
    const TimeManager* time = TimeManagerInstance();
    // Without a time manager the step falls back to 0.02 seconds, that is 50 steps per second.
    FixedUpdateWithDelta(time != nullptr ? time->GetFixedTimestep() : 0.02f);
}

void PhysicsManager::FixedUpdateWithDelta(float dt)
{
    // Comes before the availability check, so queued warnings are reported even when there is no
    // kit or scene.
    ReportPendingWarnings();
    physx::PxScene* scene = GetScene();
    if (!IsPhysicsAvailable() || scene == nullptr)
        return;

    // Must run before simulate: the actor's pose is still the one the last step left, and it
    // becomes the start point of the blend in InterpolateBodies. Only mode 1 needs it, as mode 2
    // extrapolates from the current pose. Clearing reset lets InterpolateBodies handle the entry
    // again.
    for (ListElement<RigidbodyInterpolationEntry>* node = m_InterpolationList.GetNext(); node != &m_InterpolationList;
         node = node->GetNext())
    {
        RigidbodyInterpolationEntry* entry = node->GetOwner();
        entry->reset = 0;
        if (entry->body->m_Interpolate == 1 && entry->body->GetActor() != nullptr)
        {
            const physx::PxTransform pose = entry->body->GetActor()->getGlobalPose();
            entry->previousPosition = FromKit(pose.p);
            entry->previousRotation = FromKit(pose.q);
        }
    }

    physx::PxSimulationStatistics stats;
    scene->getSimulationStatistics(stats);
    // With no dynamic body the step ends here: the step count stays put and no trigger or
    // collision message goes out, stay messages included.
    if (stats.nbDynamicBodies == 0)
        return;

    static CompletionTask s_Completion;
    // The order matters. Init gives the task one reference, simulate takes its own for as long as
    // it runs, and removeReference drops the first. Were that one kept, the task would never run
    // and Wait would loop forever.
    s_Completion.Init(*scene);
    scene->simulate(dt, &s_Completion);
    s_Completion.removeReference();
    s_Completion.Wait();
    // Ends the step and makes the new poses readable. The kit calls onContact and onTrigger from
    // here, which fill the records that ProcessMessages reads further down.
    scene->fetchResults(true);
    ++m_SimulatedSteps;

    // Poses now flow from the actors to the transforms, so the flag is down for the whole
    // write-back, kOnDidVelocityChange handlers included. It is up again before ProcessMessages,
    // so moves made by trigger and collision handlers happen with it on.
    SetTransformNotifications(false);
    // Lowest depth first: writing a parent transform carries its children along, so a child
    // written before its parent would be shifted away from its simulated pose.
    for (ListElement<Rigidbody>& list : m_DepthLists)
    {
        for (ListElement<Rigidbody>* node = list.GetNext(); node != &list;)
        {
            // A velocity-change handler may unlink bodies: step first.
            ListElement<Rigidbody>* next = node->GetNext();
            Rigidbody* body = node->GetOwner();
            physx::PxRigidDynamic* actor = body->GetActor();
            // The step did not move a sleeping body, so there is no new pose to write and no
            // constraint to enforce.
            if (actor == nullptr || actor->isSleeping())
            {
                node = next;
                continue;
            }
            // Has to come before the transform is written: the constraints take the transform's
            // old pose as their reference and correct the actor, whose pose is read only
            // afterwards.
            if (body->m_Constraints != 0)
                ApplyRigidbodyConstraints(*body);
            GameObject* gameObject = body->GetGameObject();
            Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
            // Bodies with this bit set keep the pose of their transform and get no velocity
            // message, though their constraints were still applied above.
            if ((body->GetStateBits() & Rigidbody::kTransformDrivenBit) == 0 && transform != nullptr)
            {
                const physx::PxTransform pose = actor->getGlobalPose();
                transform->SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
                if (PhysicsStepMaskHas(gameObject, kOnDidVelocityChange))
                {
                    // A local of this iteration; the handler gets its address, which is valid only
                    // during the dispatch.
                    Vector3f velocity = FromKit(actor->getLinearVelocity());
                    MessageData data;
                    data.m_ParameterClass = kOnDidVelocityChange.GetParameterClass();
                    data.m_Pointer = &velocity;
                    gameObject->DispatchMessage(kOnDidVelocityChange, data);
                }
            }
            node = next;
        }
    }
    SetTransformNotifications(true);

    // Purging comes last, because the handlers and loops in ProcessMessages only flag pairs.
    // Erasing one earlier could pull a map node from under the iterator in SendTriggerStay.
    ProcessMessages();
    PurgeRemovedTriggerPairs();
}

void PhysicsManager::ProcessMessages()
{
    {
        // The previous restrictions are kept and put back when this block ends, so the ban on
        // immediate destruction covers just the three send passes.
        const uint32_t saved =
            SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionNoImmediateDestroy);
        RestoreCallbackRestrictions restore(&saved);
        // Trigger events go first so that the stay pass sees their effect: a pair that entered in
        // this step gets its first stay message at once, and a pair that was lost gets none.
        SendTriggerEvents();
        SendTriggerStay();
        SendCollisionEvents();
    }
    // Joints are not part of this build: nothing records broken joints.
    m_BrokenJoints.clear();
}

// Deliveries re-read the colliders' bodies each time: a handler may have
// disabled a collider (it then has no shape and no body).
void PhysicsManager::SendTriggerMessage(Collider* trigger, Collider* other, const ScriptMessageId& message)
{
    // Up to four deliveries. Take a trigger T below body A and a collider O below body B, each on
    // its own game object: T hears of O, B hears of T, O hears of T only if it is a trigger too,
    // and A hears of O. Without a body, O takes B's place. A body on the collider's own game
    // object adds no extra delivery.
    PhysicsStepDispatch(*trigger, message, other);
    Rigidbody* otherBody = other->GetAttachedRigidbody();
    Velto::Component* otherReceiver = otherBody != nullptr ? static_cast<Velto::Component*>(otherBody) : other;
    PhysicsStepDispatch(*otherReceiver, message, trigger);
    otherBody = other->GetAttachedRigidbody();
    if (otherBody != nullptr && otherBody->GetGameObject() != other->GetGameObject() && other->GetIsTrigger())
        PhysicsStepDispatch(*other, message, trigger);
    Rigidbody* triggerBody = trigger->GetAttachedRigidbody();
    if (triggerBody != nullptr && triggerBody->GetGameObject() != trigger->GetGameObject())
        PhysicsStepDispatch(*triggerBody, message, other);
}

void PhysicsManager::SendTriggerEvents()
{
    for (size_t i = 0; i < m_TriggerEvents.size(); ++i)
    {
        // A copy taken by index, so it stays valid even if the vector were to grow while a message
        // is being handled.
        const TriggerEvent event = m_TriggerEvents[i];
        // A collider that has lost its shape since the report, perhaps through an earlier handler
        // in this loop, gets no message, not even the exit.
        if (event.trigger == nullptr || event.other == nullptr || event.trigger->GetShape() == nullptr ||
            event.other->GetShape() == nullptr)
            continue;
        // Built from the shapes the colliders hold now, which can differ from the reported ones
        // when a shape was rebuilt.
        const TriggerPairKey key{event.trigger->GetShape(), event.other->GetShape()};
        const ScriptMessageId* message = nullptr;
        if (event.status == physx::PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            // The pair sits in whichever map was chosen when it entered, so both are tried.
            FlagPair(m_StayPairs, m_StayRemovals, key);
            FlagPair(m_TrackedPairs, m_TrackedRemovals, key);
            message = &kOnTriggerExit;
        }
        else if (event.status == physx::PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            // Decides once, at entry, whether any of up to four game objects (both colliders' and
            // both bodies') listens for stay messages. Only pairs in m_StayPairs are visited by
            // SendTriggerStay; the others are merely tracked.
            const bool stay =
                kOnTriggerStay.HasOption(kMessageUsesMessageBit) &&
                (PhysicsStepMaskHas(event.trigger->GetGameObject(), kOnTriggerStay) ||
                 PhysicsStepMaskHas(event.other->GetGameObject(), kOnTriggerStay) ||
                 (event.other->GetAttachedRigidbody() != nullptr &&
                  PhysicsStepMaskHas(event.other->GetAttachedRigidbody()->GetGameObject(), kOnTriggerStay)) ||
                 (event.trigger->GetAttachedRigidbody() != nullptr &&
                  PhysicsStepMaskHas(event.trigger->GetAttachedRigidbody()->GetGameObject(), kOnTriggerStay)));
            TriggerPairEntry& entry = stay ? m_StayPairs[key] : m_TrackedPairs[key];
            // Revives an entry flagged earlier in the same step. If a pair is lost and then found
            // again, its key is still in the removal list, but the purge sees the cleared flag and
            // keeps the entry.
            entry.removed = 0;
            entry.trigger = event.trigger;
            entry.other = event.other;
            message = &kOnTriggerEnter;
        }
        else
        {
            continue;
        }
        SendTriggerMessage(event.trigger, event.other, *message);
    }
    m_TriggerEvents.clear();
}

void PhysicsManager::SendTriggerStay()
{
    for (auto it = m_StayPairs.begin(); it != m_StayPairs.end(); ++it)
    {
        // Read the entry again each time: a previous handler may have flagged it.
        if (it->second.removed)
            continue;
        Collider* trigger = it->second.trigger;
        Collider* other = it->second.other;
        // Comparing with the key catches a collider that rebuilt its shape: it has a shape, but no
        // longer the one that touched, so this record is out of date.
        if (trigger->GetShape() != nullptr && other->GetShape() != nullptr &&
            trigger->GetShape() == it->first.trigger && other->GetShape() == it->first.other)
        {
            SendTriggerMessage(trigger, other, kOnTriggerStay);
        }
        else
        {
            // Flagged rather than erased, since the loop still stands on this entry;
            // PurgeRemovedTriggerPairs removes it.
            it->second.removed = 1;
            m_StayRemovals.push_back(it->first);
        }
    }
}

void PhysicsManager::SendCollisionEvents()
{
    // The two arrays run in parallel and fix the order enter, exit, stay. A report with events 20
    // (4 found + 16 lost) sends enter to both sides and then exit to both; one with 8 sends only
    // stay.
    static const ScriptMessageId* const kMessages[] = {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay};
    static const int32_t kEvents[] = {physx::PxPairFlag::eNOTIFY_TOUCH_FOUND, physx::PxPairFlag::eNOTIFY_TOUCH_LOST,
                                      physx::PxPairFlag::eNOTIFY_TOUCH_PERSISTS};
    for (size_t i = 0; i < m_CollisionReports.size(); ++i)
    {
        for (int e = 0; e < 3; ++e)
        {
            CollisionReport& report = m_CollisionReports[i];
            if ((report.events & kEvents[e]) == 0)
                continue;
            // Both sides receive the same report, and this field tells the handler which side it
            // is on, so it has to be set just before each dispatch. A body is preferred as
            // receiver; without one the collider gets the message.
            report.receiverSide = 0;
            Velto::Component* first =
                report.firstBody != nullptr ? static_cast<Velto::Component*>(report.firstBody) : report.firstCollider;
            if (first != nullptr)
                PhysicsStepDispatch(*first, *kMessages[e], &report);
            // Looked up afresh, so nothing from before the first handler ran is relied on.
            CollisionReport& again = m_CollisionReports[i];
            again.receiverSide = 1;
            Velto::Component* second =
                again.secondBody != nullptr ? static_cast<Velto::Component*>(again.secondBody) : again.secondCollider;
            if (second != nullptr)
                PhysicsStepDispatch(*second, *kMessages[e], &again);
        }
    }
    // Handlers were given pointers into this vector, so those pointers end here.
    m_CollisionReports.clear();
}

void PhysicsManager::PurgeRemovedTriggerPairs()
{
    for (auto [map, removals] :
         {std::pair{&m_StayPairs, &m_StayRemovals}, std::pair{&m_TrackedPairs, &m_TrackedRemovals}})
    {
        for (const TriggerPairKey& key : *removals)
        {
            auto it = map->find(key);
            // A key may be listed twice, in which case the second lookup finds nothing, or its
            // entry may have been revived by a new touch, in which case the flag is clear and it
            // stays.
            if (it != map->end() && it->second.removed)
                map->erase(it);
        }
        removals->clear();
    }
}

void PhysicsManager::onTrigger(physx::PxTriggerPair* pairs, physx::PxU32 count)
{
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxTriggerPair& pair = pairs[i];
        if (pair.flags &
            (physx::PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | physx::PxTriggerPairFlag::eREMOVED_SHAPE_OTHER))
        {
            // The shapes are gone; only the pair records know the colliders.
            const TriggerPairKey key{pair.triggerShape, pair.otherShape};
            // Points into a map node. Nodes keep their address, and nothing is erased before the
            // purge, so it remains valid for the push below.
            const TriggerPairEntry* taken = nullptr;
            for (auto [map, removals] :
                 {std::pair{&m_StayPairs, &m_StayRemovals}, std::pair{&m_TrackedPairs, &m_TrackedRemovals}})
            {
                auto it = map->find(key);
                if (it == map->end() || it->second.removed)
                    continue;
                // Flagging at once means that a second report of the same removed pair finds no
                // live entry and records no second event.
                it->second.removed = 1;
                removals->push_back(key);
                taken = &it->second;
            }
            // A removed pair found in neither map has no known colliders, so it leaves no event.
            if (taken != nullptr)
                m_TriggerEvents.push_back({pair.status, taken->trigger, taken->other});
            continue;
        }
        // Either collider may come out null here; SendTriggerEvents skips such events.
        m_TriggerEvents.push_back(
            {pair.status, PhysicsStepColliderOf(pair.triggerShape), PhysicsStepColliderOf(pair.otherShape)});
    }
}

void PhysicsManager::onContact(const physx::PxContactPairHeader& header, const physx::PxContactPair* pairs,
                               physx::PxU32 count)
{
    // With an actor gone, the userData and velocity reads below would touch a dead object, so the
    // whole header is dropped.
    if (header.flags &
        (physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | physx::PxContactPairHeaderFlag::eREMOVED_ACTOR_1))
        return;
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        const physx::PxContactPair& pair = pairs[i];
        if (pair.flags & (physx::PxContactPairFlag::eREMOVED_SHAPE_0 | physx::PxContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        CollisionReport report;
        report.events = pair.events;
        // Null user data stays null, and SendCollisionEvents then addresses the collider instead.
        report.firstBody = static_cast<Rigidbody*>(header.actors[0]->userData);
        report.secondBody = static_cast<Rigidbody*>(header.actors[1]->userData);
        report.firstCollider = PhysicsStepColliderOf(pair.shapes[0]);
        report.secondCollider = PhysicsStepColliderOf(pair.shapes[1]);
        std::vector<physx::PxContactPairPoint> points(pair.contactCount);
        // A pair without contact points, as is usual for a lost touch, skips the extraction but is
        // still reported, with an empty contact list.
        const physx::PxU32 extracted = points.empty() ? 0 : pair.extractContacts(points.data(), pair.contactCount);
        for (physx::PxU32 p = 0; p < extracted; ++p)
        {
            report.contacts.push_back({report.firstCollider, report.secondCollider, FromKit(points[p].position),
                                       FromKit(points[p].normal), points[p].separation});
            // Sums the impulses over all points: (0, 2, 0) and (0, 3, 0) are reported as (0, 5,
            // 0).
            if (pair.hasImpulses)
                report.impulse += FromKit(points[p].impulse);
        }
        // Only dynamic actors have a velocity to read, and the type check is what makes the cast
        // valid.
        auto velocityOf = [](physx::PxRigidActor* actor)
        {
            return actor->getType() == physx::PxActorType::eRIGID_DYNAMIC
                       ? FromKit(static_cast<physx::PxRigidDynamic*>(actor)->getLinearVelocity())
                       : Vector3f();
        };
        // First minus second, so the sign depends on the order of the actors in the header.
        report.relativeVelocity = velocityOf(header.actors[0]) - velocityOf(header.actors[1]);
        m_CollisionReports.push_back(std::move(report));
    }
}

void PhysicsManager::onConstraintBreak(physx::PxConstraintInfo* constraints, physx::PxU32 count)
{
    for (physx::PxU32 i = 0; i < count; ++i)
    {
        auto* object = static_cast<Object*>(constraints[i].externalReference);
        // Instance IDs are stored instead of pointers, so a record cannot dangle if its object is
        // destroyed later.
        if (object != nullptr && object->GetInstanceID() != 0 && ResolveInstanceID(object->GetInstanceID()) != nullptr)
            m_BrokenJoints.push_back(object->GetInstanceID());
    }
}

void PhysicsManager::ApplyRigidbodyConstraints(Rigidbody& body)
{
    physx::PxRigidDynamic* actor = body.GetActor();
    GameObject* gameObject = body.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (actor == nullptr || transform == nullptr)
        return;
    const physx::PxTransform massPose = actor->getCMassLocalPose();
    const physx::PxTransform pose = actor->getGlobalPose();
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    // Where the centre of mass would be had the body stayed at its transform's pose, which during
    // the step is still the pose from before the simulation. Frozen axes go back to this point.
    const physx::PxVec3 fromTransform = ToKitPose(rotation, position).transform(massPose.p);
    const physx::PxVec3 fromActor = pose.transform(massPose.p);
    physx::PxVec3 velocity = actor->getLinearVelocity();
    physx::PxVec3 center = fromActor;
    const int32_t constraints = body.m_Constraints;
    // Each frozen axis takes the old coordinate and loses its speed; the others keep the simulated
    // values. With the old centre at (0, 5, 0), the new one at (1, 4.8, 0) and Y frozen, the
    // result is (1, 5, 0).
    if (constraints & kFreezePositionX)
    {
        center.x = fromTransform.x;
        velocity.x = 0.0f;
    }
    if (constraints & kFreezePositionY)
    {
        center.y = fromTransform.y;
        velocity.y = 0.0f;
    }
    if (constraints & kFreezePositionZ)
    {
        center.z = fromTransform.z;
        velocity.z = 0.0f;
    }
    // The kit does not accept velocities for kinematic bodies. The false argument keeps the call
    // from waking the actor.
    if (!body.GetIsKinematic())
        actor->setLinearVelocity(velocity, false);
    if (constraints & kFreezeRotation)
    {
        // The inertia tensor is given along the axes of the mass frame, so the angular velocity is
        // turned into that frame, cleared per axis there and turned back afterwards.
        const physx::PxQuat massRotation = pose.q * massPose.q;
        physx::PxVec3 w = massRotation.rotateInv(actor->getAngularVelocity());
        physx::PxVec3 inertia = actor->getMassSpaceInertiaTensor();
        bool changed = false;
        const int32_t bits[3] = {kFreezeRotationX, kFreezeRotationY, kFreezeRotationZ};
        float* inertiaParts[3] = {&inertia.x, &inertia.y, &inertia.z};
        float* wParts[3] = {&w.x, &w.y, &w.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            // Zero inertia means to the kit that the body cannot be turned about that axis, so the
            // freeze lasts into later steps. An axis already at zero is passed over, which spares
            // rewriting the tensor every step.
            if ((constraints & bits[axis]) && *inertiaParts[axis] > 0.0f)
            {
                *inertiaParts[axis] = 0.0f;
                *wParts[axis] = 0.0f;
                changed = true;
            }
        }
        if (changed)
        {
            actor->setMassSpaceInertiaTensor(inertia);
            if (!body.GetIsKinematic())
                actor->setAngularVelocity(massRotation.rotate(w), true);
        }
    }
    // Goes back from the centre of mass to the actor's origin: with a mass offset of (0, 1, 0), no
    // rotation and a centre at (1, 6, 0), the origin is (1, 5, 0). The rotation is kept as
    // simulated.
    actor->setGlobalPose(physx::PxTransform(center - pose.q.rotate(massPose.p), pose.q), false);
}

// Puts the simulated pose back over the one InterpolateBodies wrote for rendering. This needs to
// happen before the next fixed step, since ApplyRigidbodyConstraints takes the transform as its
// reference and would otherwise freeze a body at a rendered position.
void PhysicsManager::ResetInterpolatedPoses()
{
    for (ListElement<RigidbodyInterpolationEntry>* node = m_InterpolationList.GetNext(); node != &m_InterpolationList;
         node = node->GetNext())
    {
        Rigidbody* body = node->GetOwner()->body;
        physx::PxRigidDynamic* actor = body->GetActor();
        GameObject* gameObject = body->GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (actor == nullptr || actor->isSleeping() || transform == nullptr)
            continue;
        const physx::PxTransform pose = actor->getGlobalPose();
        // The earlier value is restored rather than true, so a caller that had switched
        // notifications off keeps them off.
        const bool notifications = GetTransformNotifications();
        SetTransformNotifications(false);
        transform->SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
        SetTransformNotifications(notifications);
    }
}

void PhysicsManager::InterpolateBodies(double currentTime, double lastFixedTime, float fixedDelta)
{
    SetTransformNotifications(false);
    m_BodyTransformNotifications = false;
    const double elapsed = currentTime - lastFixedTime;
    // The share of the fixed step that has passed: 0.01 s after a step of 0.02 s gives 0.5. A
    // delta of zero or less gives 1, the latest simulated pose.
    float t = fixedDelta > 0.0f ? static_cast<float>(elapsed / fixedDelta) : 1.0f;
    // NaN, the one value unequal to itself, becomes 0; everything else is clamped to [0, 1], so
    // mode 1 never goes past the simulated pose.
    t = t < 0.0f || !(t == t) ? 0.0f : (t > 1.0f ? 1.0f : t);
    for (ListElement<RigidbodyInterpolationEntry>* node = m_InterpolationList.GetNext(); node != &m_InterpolationList;
         node = node->GetNext())
    {
        RigidbodyInterpolationEntry* entry = node->GetOwner();
        Rigidbody* body = entry->body;
        physx::PxRigidDynamic* actor = body->GetActor();
        GameObject* gameObject = body->GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        // While reset is set the entry is left alone, so a previous pose that no step has
        // refreshed is not blended in.
        if (entry->reset || actor == nullptr || actor->isSleeping() || transform == nullptr)
            continue;
        const physx::PxTransform pose = actor->getGlobalPose();
        if (body->m_Interpolate == 2)
        {
            // Mode 2 extrapolates with the unclamped elapsed time: at x = 1 with a speed of 10,
            // 0.01 s after the step, the body is drawn at 1.1.
            const float seconds = static_cast<float>(elapsed);
            const Vector3f position = FromKit(pose.p) + FromKit(actor->getLinearVelocity()) * seconds;
            const physx::PxVec3 w = actor->getAngularVelocity();
            const float m = w.magnitude();
            Quaternionf q = Quaternionf::Identity();
            // Turns the angular velocity into a rotation about the axis w / m by the angle m *
            // seconds, with the half angle in sine and cosine. Below the threshold the division by
            // m would be unreliable, so the rotation stays the identity.
            if (m > 0.00001f)
            {
                const float s = std::sin(seconds * m * 0.5f);
                q = Quaternionf(w.x / m * s, w.y / m * s, w.z / m * s, std::cos(seconds * m * 0.5f));
                const float length = Magnitude(q);
                q = length < 0.00001f ? Quaternionf::Identity() : Normalize(q);
            }
            // The extra turn stands on the left because the angular velocity is given in world
            // axes.
            transform->SetPositionAndRotation(position, q * FromKit(pose.q));
        }
        else if (body->m_Interpolate == 1)
        {
            // Mode 1 blends from the previous pose to the current one, so rendering trails the
            // simulation by up to one step: from 2 to 6 with t = 0.25 gives 3.
            const Vector3f position = FromKit(pose.p) * t + entry->previousPosition * (1.0f - t);
            transform->SetPositionAndRotation(position, QuaternionSlerp(entry->previousRotation, FromKit(pose.q), t));
        }
    }
    SetTransformNotifications(true);
    m_BodyTransformNotifications = true;
}
