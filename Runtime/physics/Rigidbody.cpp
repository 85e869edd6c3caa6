/*
 * Keeps a PhysX dynamic actor in step with the component's fields and its object's transform. The
 * fields hold the wanted settings and outlive the actor; CreateActor builds or replaces the actor,
 * PushFieldsIntoActor replays the fields into it, and setters such as SetMass or SetDrag update
 * both. Entering or leaving the scene replaces the actor, carrying its state over and re-creating
 * its colliders. Transform changes and root motion arrive as messages and end as pose writes or
 * kinematic targets. Pose and velocity live in the actor alone, so setting them without one has no
 * effect.
 */
#include "Runtime/physics/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/physics/Collider.h"
#include "Runtime/physics/MeshCollider.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Rigidbody, "Rigidbody", "", 54, kClassFlagsNone,
                                            &Rigidbody::InitializeClass, nullptr, nullptr)

namespace
{
// Bodies hear transform changes even while the manager writes simulated
// poses: a kinematic or sleeping body under a written one must follow its
// transform (TransformChanged decides, the awake ones ignore it then). The
// rendered poses of interpolation are not moves of the body.
void RigidbodyOnTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    // The manager can switch these notifications off as a whole. Without a manager they are let
    // through.
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && !manager->GetBodyTransformNotifications())
        return;
    static_cast<Rigidbody*>(receiver)->TransformChanged(data.m_Int);
}

void RigidbodyOnAnimatorMove(Object* receiver, int32_t, MessageData& data)
{
    // The message carries a pointer to shared motion data; the body marks it as consumed, so it is
    // passed on by reference.
    if (data.m_Pointer != nullptr)
        static_cast<Rigidbody*>(receiver)->ApplyRootMotion(*static_cast<RootMotionData*>(data.m_Pointer));
}

// Tells whether the message's bit is set in a GameObject's message mask. Index 3 tests the bit 1
// << 3 = 8, so a mask of 10 contains it and a mask of 6 does not. Messages without a bit, or with
// an index outside 0 to 31, count as absent, which also keeps the shift in range.
bool RigidbodyMaskHas(int32_t mask, const ScriptMessageId& message)
{
    const int32_t index = message.GetIndex();
    return message.HasOption(kMessageUsesMessageBit) && index >= 0 && index < 32 && (mask & (1 << index)) != 0;
}

// Allows an error of 0.01 in length, enough for rounding: (0, 0, 0, 0.995) passes, while (0, 0, 0,
// 0.98) and the zero quaternion fail. NaN and infinite components are refused first.
bool RigidbodyIsUnitQuaternion(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return std::fabs(Magnitude(q) - 1.0f) < 0.01f;
}

// Returns a copy of the shape list, so callers may change or remove shapes while they loop. An
// actor without shapes gives an empty vector.
std::vector<physx::PxShape*> RigidbodyShapesOf(const physx::PxRigidActor& actor)
{
    std::vector<physx::PxShape*> shapes(actor.getNbShapes());
    if (!shapes.empty())
        actor.getShapes(shapes.data(), static_cast<physx::PxU32>(shapes.size()));
    return shapes;
}
} // namespace

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
{
    // The member is the head of a circular list and links to itself while the list is empty; loops
    // over it end when they come back to it.
    m_ConcaveColliders.MakeEmptyList();
}

Rigidbody::~Rigidbody()
{
    // Entries belong to the colliders and may outlive the body, so they are unlinked before the
    // list head they point to disappears.
    UnlinkConcaveColliders();
    delete m_Interpolation;
}

void Rigidbody::RegisterConcaveCollider(ListElement<MeshCollider>& entry)
{
    // Leaving the current list first lets a collider register again, or move here from another
    // body, without being linked twice. Inserting before the head appends at the end.
    entry.RemoveFromList();
    entry.InsertBefore(m_ConcaveColliders);
}

void Rigidbody::UnlinkConcaveColliders()
{
    while (!m_ConcaveColliders.IsEmptyList())
        m_ConcaveColliders.GetNext()->RemoveFromList();
}

// Re-creating a collider relinks its entry, so the colliders are collected
// first; one destroyed by a re-creation is no longer in the list.
void Rigidbody::RecreateConcaveColliders()
{
    std::vector<MeshCollider*> colliders;
    for (ListElement<MeshCollider>* node = m_ConcaveColliders.GetNext(); node != &m_ConcaveColliders;
         node = node->GetNext())
        colliders.push_back(node->GetOwner());
    for (MeshCollider* collider : colliders)
        collider->ForceRecreate();
}

void Rigidbody::InitializeClass()
{
    // The handlers read different members of MessageData, so each is registered with the parameter
    // type its message really carries.
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kOnTransformChanged, &RigidbodyOnTransformChanged,
                                         GetMessageParameterClass(kMessageParameterInt));
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kOnAnimatorMoveBuiltin, &RigidbodyOnAnimatorMove,
                                         kOnAnimatorMoveBuiltin.GetParameterClass());
}

template <typename TransferFunction>
void Rigidbody::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    // Nothing below refers to another object, so a pass that just remaps IDs has no work left.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    else
    {
        TransferField(transfer, "m_Mass", m_Mass);
        TransferField(transfer, "m_Drag", m_Drag);
        TransferField(transfer, "m_AngularDrag", m_AngularDrag);
        // The flags are bytes in the class but bools in the stream. Going through locals serves
        // both directions: a read changes the locals, a write leaves them alone, and the bytes end
        // as exactly 0 or 1.
        bool useGravity = m_UseGravity != 0;
        bool kinematic = m_IsKinematic != 0;
        TransferField(transfer, "m_UseGravity", useGravity);
        TransferField(transfer, "m_IsKinematic", kinematic);
        m_UseGravity = useGravity ? 1 : 0;
        m_IsKinematic = kinematic ? 1 : 0;
        TransferField(transfer, "m_Interpolate", m_Interpolate);
        TransferAlign(transfer);
        // Data of the first version has no m_Constraints field, so the flag stops the later
        // transfer from replacing the converted value. It stays false for all other transfer types
        // and for newer data.
        bool constraintsRead = false;
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        {
            // The first version stored only a rotation lock.
            if (transfer.IsVersion(1))
            {
                bool freezeRotation = false;
                TransferField(transfer, "m_FreezeRotation", freezeRotation);
                m_Constraints = freezeRotation ? kFreezeRotation : 0;
                constraintsRead = true;
            }
        }
        if (!constraintsRead)
            TransferField(transfer, "m_Constraints", m_Constraints, 0x400001);
        TransferField(transfer, "m_CollisionDetection", m_CollisionDetection);
    }
}

VELTO_IMPLEMENT_TRANSFERS(Rigidbody)

void Rigidbody::CreateActor(bool inScene)
{
    // An actor that is already on the wanted side of the scene is kept. An actor on the other side
    // is not moved but replaced further down.
    if (m_Actor != nullptr && (m_InScene != 0) == inScene)
        return;
    physx::PxPhysics* physics = PhysicsManager::GetKitPhysics();
    physx::PxScene* scene = PhysicsManager::GetScene();
    PhysicsManager* manager = GetPhysicsManager();
    if (physics == nullptr || scene == nullptr)
        return;
    physx::PxRigidDynamic* actor = physics->createRigidDynamic(physx::PxTransform());
    if (actor == nullptr)
        return;
    actor->setSolverIterationCounts(
        static_cast<physx::PxU32>(manager != nullptr ? manager->m_DefaultSolverIterations : 6),
        static_cast<physx::PxU32>(manager != nullptr ? manager->m_DefaultSolverVelocityIterations : 1));
    actor->setSleepThreshold(manager != nullptr ? manager->m_SleepThreshold : 0.005f);
    // The back pointer from the actor to its component.
    actor->userData = this;
    actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, m_CollisionDetection != 0);

    if (physx::PxRigidDynamic* old = m_Actor)
    {
        // Everything wanted from the old actor is read before ReleaseActor, which frees it. Mass,
        // damping, gravity and the kinematic flag are not read, since PushFieldsIntoActor takes
        // them from the fields.
        const physx::PxTransform pose = old->getGlobalPose();
        const physx::PxTransform massPose = old->getCMassLocalPose();
        const physx::PxVec3 inertia = old->getMassSpaceInertiaTensor();
        const physx::PxVec3 velocity = old->getLinearVelocity();
        const physx::PxVec3 angular = old->getAngularVelocity();
        physx::PxU32 positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        const float maxAngular = old->getMaxAngularVelocity();
        const float maxDepenetration = old->getMaxDepenetrationVelocity();
        ReleaseActor(true);
        m_InScene = inScene ? 1 : 0;
        m_Actor = actor;
        // The new actor joins the scene at the end of this function, so the pose and velocity
        // calls here pass false for waking it.
        actor->setGlobalPose(pose, false);
        // Only values set by hand are carried over. The two setters also switch automatic inertia
        // off, so calling them for an automatic body would freeze its inertia at the old numbers.
        if (!m_AutomaticInertia)
        {
            SetInertiaTensorRotation(FromKit(massPose.q));
            SetInertiaTensor(FromKit(inertia));
        }
        // Just the position is restored, and the rotation stays as it is on the new actor, because
        // that half belongs to the inertia setting above.
        if (!m_AutomaticCenterOfMass)
            actor->setCMassLocalPose(physx::PxTransform(massPose.p, actor->getCMassLocalPose().q));
        actor->setLinearVelocity(velocity, false);
        actor->setAngularVelocity(angular, false);
        // PhysX accepts counts from 1 to 255.
        actor->setSolverIterationCounts(std::clamp<physx::PxU32>(positionIterations, 1, 255),
                                        std::clamp<physx::PxU32>(velocityIterations, 1, 255));
        actor->setSleepThreshold(sleepThreshold);
        PushFieldsIntoActor();
        actor->setMaxAngularVelocity(maxAngular);
        actor->setMaxDepenetrationVelocity(maxDepenetration);
    }
    else
    {
        m_InScene = inScene ? 1 : 0;
        m_Actor = actor;
        // A first actor has no shapes yet, so it starts with unit inertia instead of one computed
        // from volume.
        actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
        actor->setMass(m_Mass);
        actor->setLinearDamping(m_Drag);
        actor->setAngularDamping(m_AngularDrag);
        actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
        actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, m_IsKinematic != 0);
        // The CCD flag was already set from the same field above, so the mode counts as applied.
        m_AppliedDetectionMode = m_CollisionDetection;
    }
    if (inScene)
    {
        scene->addActor(*actor);
        GameObject* gameObject = GetGameObject();
        // The replacement or its shapes may lack the contact report bits, so they are written
        // again from the object's current messages.
        SupportedMessagesDidChange(gameObject != nullptr ? gameObject->GetMessageBits() : 0);
    }
    // Comes last because it depends on m_InScene, and because releasing the old actor deleted its
    // interpolation entry.
    UpdateInterpolationRegistration();
}

// Brings an actor in line with the fields after loading or replacement. The setters skip values
// they believe to be applied, so the records of what was applied are first set to something
// different.
void Rigidbody::PushFieldsIntoActor()
{
    const uint8_t kinematic = m_IsKinematic;
    m_IsKinematic = m_Actor != nullptr && (m_Actor->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) ? 1 : 0;
    SetIsKinematic(kinematic != 0);
    SetMass(m_Mass);
    if (m_Actor != nullptr)
    {
        m_Actor->setLinearDamping(m_Drag);
        m_Actor->setAngularDamping(m_AngularDrag);
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
    }
    const int32_t mode = m_CollisionDetection;
    // No request equals -1, except -1 itself, so the setter below runs through to the actor and
    // its shapes.
    m_AppliedDetectionMode = -1;
    SetCollisionDetectionMode(mode);
    const uint8_t detect = m_DetectCollisions;
    // The opposite of the wanted value, for the same reason.
    m_AppliedDetectCollisions = detect ? 0 : 1;
    SetDetectCollisions(detect != 0);
}

// Frees the actor and cleans up the colliders that had shapes on it. With recreateColliders they
// are then created again, provided they are enabled and their object is active; destruction passes
// false. Velocities and pose are lost here unless the caller has saved them, as CreateActor does.
void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor == nullptr)
        return;
    // Collected up front, as the colliders are needed again after Cleanup and after the actor that
    // listed their shapes is gone.
    std::vector<Collider*> colliders;
    for (physx::PxShape* shape : RigidbodyShapesOf(*m_Actor))
        if (shape->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shape->userData));
    for (Collider* collider : colliders)
        collider->Cleanup();
    physx::PxRigidDynamic* actor = m_Actor;
    m_Actor = nullptr;
    // The second argument wakes bodies that were touching this one, so that a stack does not stay
    // asleep in the air once its support is removed.
    if (m_InScene && actor->getScene() != nullptr)
        actor->getScene()->removeActor(*actor, true);
    actor->release();
    m_InScene = 0;
    if (recreateColliders)
    {
        for (Collider* collider : colliders)
        {
            GameObject* gameObject = collider->GetGameObject();
            if (gameObject != nullptr && gameObject->IsActiveInHierarchy() && collider->GetEnabled())
                collider->Create(this);
        }
    }
    delete m_Interpolation;
    m_Interpolation = nullptr;
    // With no actor left there is nothing that could differ from the fields, so both settings
    // count as applied.
    m_AppliedDetectionMode = m_CollisionDetection;
    m_AppliedDetectCollisions = m_DetectCollisions;
    m_DepthEntry.RemoveFromList();
}

// Recomputes mass, centre of mass and inertia from the shapes, leaving alone the parts set by
// hand. To be called after a change of mass, constraints, centre of mass or kinematic state, as
// the setters here do.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // Forces do not move a kinematic body, so its inertia can wait: SetIsKinematic calls this
    // again when the body turns dynamic.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_AutomaticInertia && !m_AutomaticCenterOfMass)
        return;
    // Triggers have no physical volume, so a body counts as solid when at least one shape is not a
    // trigger.
    bool solid = false;
    for (physx::PxShape* shape : RigidbodyShapesOf(*m_Actor))
        solid = solid || !(shape->getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE);
    if (solid)
    {
        // The PhysX helper overwrites the mass pose and the inertia together, so the old values
        // are kept for the parts that are not automatic. A centre set by hand is passed in, and
        // the inertia is then computed around it.
        const physx::PxTransform massPose = m_Actor->getCMassLocalPose();
        const physx::PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        physx::PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass,
                                                       m_AutomaticCenterOfMass ? nullptr : &massPose.p, false);
        // Inertia set by hand means the tensor and its rotation, so both are put back.
        if (!m_AutomaticInertia)
        {
            m_Actor->setCMassLocalPose(physx::PxTransform(m_Actor->getCMassLocalPose().p, massPose.q));
            m_Actor->setMassSpaceInertiaTensor(inertia);
        }
    }
    else
    {
        if (m_AutomaticCenterOfMass)
            m_Actor->setCMassLocalPose(physx::PxTransform(physx::PxVec3(), m_Actor->getCMassLocalPose().q));
        if (m_AutomaticInertia)
        {
            // Without a solid shape there is no volume to derive inertia from, and a unit tensor
            // takes its place.
            m_Actor->setMass(m_Mass);
            m_Actor->setMassSpaceInertiaTensor(physx::PxVec3(1.0f, 1.0f, 1.0f));
        }
    }
    // The inertia may just have been rewritten, so the constraints have to be applied on top of it
    // again.
    if (m_Constraints != 0 && (solid || m_AutomaticInertia))
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->ApplyRigidbodyConstraints(*this);
    }
}

// Spreads the object's message mask to the shapes, so that contacts are reported for the messages
// somebody listens to.
void Rigidbody::SupportedMessagesDidChange(int32_t mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t bits = Collider::ContactReportBits(mask);
    // Stay messages need the pairs that already touch, so these are registered at once and not at
    // their next contact.
    if (RigidbodyMaskHas(mask, kOnTriggerStay))
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->RegisterStayPairsOfRigidbody(*this);
    }
    for (physx::PxShape* shape : RigidbodyShapesOf(*m_Actor))
    {
        physx::PxFilterData data = shape->getSimulationFilterData();
        // The low byte holds other data and is kept; the bits above it are replaced. With word0 =
        // 0x305 and bits = 0x100 the result is 0x05 | 0x100 = 0x105, so the old 0x200 is cleared.
        // The data is a copy and must be set back on the shape.
        data.word0 = (data.word0 & 0xFFu) | bits;
        shape->setSimulationFilterData(data);
    }
}

void Rigidbody::SetMass(float mass)
{
    // NaN goes to the minimum as well.
    m_Mass = mass >= kMinMass ? std::min(mass, kMaxMass) : kMinMass;
    if (m_Actor == nullptr)
        return;
    // Automatic inertia grows with the mass and has to be recomputed; inertia set by hand stays,
    // and only the mass changes.
    if (m_AutomaticInertia)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    if (constraints == m_Constraints)
        return;
    // True when a freeze bit is being removed. From 6 to 2, 6 & ~2 = 4, so the body is woken,
    // since it may now be free to move. From 2 to 6 the result is 0 and a sleeping body goes on
    // sleeping.
    if ((m_Constraints & ~constraints) != 0)
        WakeUp();
    m_Constraints = constraints;
    // Runs after the field is stored, because it applies the new constraints. Going to 0, the
    // recomputation brings back the automatic inertia without them.
    UpdateMassDistribution();
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic ? 1 : 0;
    if (m_Actor == nullptr)
        return;
    // Compared with the actor and not with the field, which may have been loaded or changed
    // without reaching PhysX.
    const bool actorKinematic = (m_Actor->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) != 0;
    if (actorKinematic == kinematic)
        return;
    // Turning dynamic, the concave colliders are re-created first (they now
    // refuse the body); turning kinematic, afterwards (they now get shapes).
    if (!kinematic && m_InScene)
        RecreateConcaveColliders();
    // Re-creating colliders runs their code on this body, so the actor is checked once more before
    // use.
    if (m_Actor == nullptr)
        return;
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eKINEMATIC, kinematic);
    if (kinematic && m_InScene)
        RecreateConcaveColliders();
    UpdateInterpolationRegistration();
    UpdateMassDistribution();
    // Reads back what PhysX accepted, so the field cannot disagree with the actor. It also has to
    // come before WakeUp, which ignores kinematic bodies.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC) ? 1 : 0;
    m_StateBits &= ~kTransformDrivenBit;
    if (!kinematic)
        WakeUp();
}

void Rigidbody::SetUseGravity(bool useGravity)
{
    // A resting body would otherwise stay asleep in the air after its gravity is switched on.
    if (useGravity && !m_UseGravity)
        WakeUp();
    if (m_Actor != nullptr)
        m_Actor->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !useGravity);
    m_UseGravity = useGravity ? 1 : 0;
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // Compared with the mode last applied and not with the field, so that PushFieldsIntoActor can
    // force a loaded value through.
    if (mode == m_AppliedDetectionMode)
        return;
    m_CollisionDetection = mode;
    m_AppliedDetectionMode = mode;
    if (m_Actor == nullptr)
        return;
    m_Actor->setRigidBodyFlag(physx::PxRigidBodyFlag::eENABLE_CCD, mode != 0);
    // CCD is needed on the actor and in the filter bits of its shapes, so both are updated.
    for (physx::PxShape* shape : RigidbodyShapesOf(*m_Actor))
        if (shape->userData != nullptr)
            static_cast<Collider*>(shape->userData)->SetCollisionDetectionBits(mode);
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    const uint8_t value = detect ? 1 : 0;
    if (value == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = value;
    m_AppliedDetectCollisions = value;
    if (m_Actor == nullptr)
        return;
    for (physx::PxShape* shape : RigidbodyShapesOf(*m_Actor))
        if (shape->userData != nullptr)
            static_cast<Collider*>(shape->userData)->SetCollisionsDisabledBit(!detect);
}

void Rigidbody::SetInterpolation(uint8_t interpolate)
{
    m_Interpolate = interpolate;
    UpdateInterpolationRegistration();
}

// Drops the frozen world axes before the velocity reaches the actor: with Y frozen, (1, 2, 3)
// becomes (1, 0, 3). The body is woken.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    Vector3f v = velocity;
    if (m_Constraints & kFreezePositionX)
        v.x = 0.0f;
    if (m_Constraints & kFreezePositionY)
        v.y = 0.0f;
    if (m_Constraints & kFreezePositionZ)
        v.z = 0.0f;
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ToKit(v), true);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    Vector3f w = velocity;
    if (m_Constraints & kFreezeRotationX)
        w.x = 0.0f;
    if (m_Constraints & kFreezeRotationY)
        w.y = 0.0f;
    if (m_Constraints & kFreezeRotationZ)
        w.z = 0.0f;
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(ToKit(w), true);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getLinearVelocity()) : Vector3f();
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getAngularVelocity()) : Vector3f();
}

void Rigidbody::MarkInterpolationReset()
{
    if (m_Interpolation != nullptr)
        m_Interpolation->reset = 1;
}

// Teleports the body and keeps its rotation. A kinematic body gets its target moved as well, so
// that an older target does not pull it back, and no longer counts as driven by its transform. A
// dynamic one restarts interpolation instead of blending across the jump.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToKit(position);
    if (m_IsKinematic)
    {
        SetKinematicTargetPosition(position);
        m_StateBits &= ~kTransformDrivenBit;
    }
    else
    {
        MarkInterpolationReset();
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!RigidbodyIsUnitQuaternion(rotation))
    {
        LogPhysicsMessage(kLogModeError, GetInstanceID(), "Rotation quaternions must be unit length.");
        return;
    }
    if (m_Actor == nullptr)
        return;
    physx::PxTransform pose = m_Actor->getGlobalPose();
    pose.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_StateBits &= ~kTransformDrivenBit;
    }
    else
    {
        MarkInterpolationReset();
    }
    m_Actor->setGlobalPose(pose, true);
}

// Unlike SetRotation, this gives a kinematic body just a target, so it turns there during the next
// step and pushes what it meets. A dynamic body is turned at once, but its interpolation is not
// reset.
void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!RigidbodyIsUnitQuaternion(rotation))
    {
        LogPhysicsMessage(kLogModeError, GetInstanceID(), "Rotation quaternions must be unit length.");
        return;
    }
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        SetKinematicTargetRotation(rotation);
        m_StateBits &= ~kTransformDrivenBit;
        return;
    }
    m_Actor->setGlobalPose(
        physx::PxTransform(m_Actor->getGlobalPose().p, physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w)),
        true);
}

void Rigidbody::SetKinematicTargetPosition(const Vector3f& position)
{
    // PhysX takes kinematic targets only for actors in a scene.
    if (m_Actor == nullptr || !m_InScene)
        return;
    physx::PxTransform target;
    // Starting from a target already set this step keeps its other half. After a new position and
    // then a new rotation, the target holds both; starting from the current pose each time would
    // lose the first.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.p = ToKit(position);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetKinematicTargetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    physx::PxTransform target;
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    target.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_AutomaticInertia = 0;
    constexpr float kMinimum = 1.1920929e-7f;
    // Written so that NaN fails the test too and is reported instead of reaching the actor.
    if (tensor.x > kMinimum && tensor.y > kMinimum && tensor.z > kMinimum)
    {
        if (m_Actor != nullptr)
            m_Actor->setMassSpaceInertiaTensor(ToKit(tensor));
    }
    else
    {
        LogPhysicsMessage(kLogModeError, GetInstanceID(),
                          "Inertia tensor must be larger then zero in all coordinates.");
    }
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_AutomaticInertia = 0;
    if (m_Actor != nullptr)
        m_Actor->setCMassLocalPose(physx::PxTransform(m_Actor->getCMassLocalPose().p,
                                                      physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w)));
}

void Rigidbody::SetCenterOfMass(const Vector3f& position)
{
    if (m_Actor != nullptr)
        m_Actor->setCMassLocalPose(physx::PxTransform(ToKit(position), m_Actor->getCMassLocalPose().q));
    // Cleared before the update, which would otherwise compute the centre from the shapes and
    // overwrite the given one. Automatic inertia is then recomputed around the new centre.
    m_AutomaticCenterOfMass = 0;
    UpdateMassDistribution();
}

// Modes: 1 is an impulse, 2 a velocity change, 5 an acceleration, and anything else a plain force.
// The mass-independent modes are multiplied by the mass: for mass 2, a velocity change of 3
// becomes an impulse of 6, which PhysX divides by 2 again. A zero force returns early and so does
// not wake a sleeping body.
void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    if (m_Actor == nullptr || !m_InScene || force == Vector3f() || m_IsKinematic)
        return;
    physx::PxVec3 f = ToKit(force);
    physx::PxForceMode::Enum kitMode = physx::PxForceMode::eFORCE;
    switch (mode)
    {
    case 1:
        kitMode = physx::PxForceMode::eIMPULSE;
        break;
    case 2:
        kitMode = physx::PxForceMode::eIMPULSE;
        f = f * m_Mass;
        break;
    case 5:
        f = f * m_Mass;
        break;
    default:
        break;
    }
    m_Actor->addForce(f, kitMode, true);
}

void Rigidbody::WakeUp()
{
    // The scene test has to come before isSleeping, which PhysX defines for actors in a scene.
    if (m_Actor == nullptr || m_IsKinematic || !m_InScene || !m_Actor->isSleeping())
        return;
    m_Actor->wakeUp();
}

void Rigidbody::TransformChanged(int32_t flags)
{
    if (m_Actor == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManager();
    // While the manager writes simulated poses, an awake dynamic body is the source of the change
    // and must not take it back. Kinematic and sleeping bodies go on.
    if (!m_IsKinematic && manager != nullptr && !manager->GetTransformNotifications() && !m_Actor->isSleeping())
        return;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    physx::PxTransform pose = m_Actor->getGlobalPose();
    // Bit 0x1 means moved, 0x2 turned and 0x8 both. Flags of 0x3 or 0x8 take the whole pose, 0x2
    // just the rotation and 0x1 just the position; flags with none of these return without
    // touching the actor.
    const bool moved = (flags & 0x1) != 0;
    const bool turned = (flags & 0x2) != 0;
    const bool whole = (moved && turned) || (flags & 0x8) != 0;
    if (whole)
        pose = ToKitPose(rotation, position);
    else if (turned)
        pose.q = physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w);
    else if (moved)
        pose.p = ToKit(position);
    else
        return;
    if (m_IsKinematic)
    {
        // With 0x40 the body is not teleported but gets a target only, and so travels to the new
        // pose during the step.
        if ((flags & 0x40) == 0)
            m_Actor->setGlobalPose(pose, true);
        // A change of one half of the pose keeps the other half of a target
        // already set this step (a position given through the body).
        if (whole)
        {
            if (m_InScene)
                m_Actor->setKinematicTarget(pose);
        }
        else if (turned)
        {
            SetKinematicTargetRotation(rotation);
        }
        else
        {
            SetKinematicTargetPosition(position);
        }
        // Set last. SetPosition, SetRotation and MoveRotation clear this bit again when the body
        // itself is given a pose.
        m_StateBits |= kTransformDrivenBit;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    MarkInterpolationReset();
}

void Rigidbody::ApplyRootMotion(RootMotionData& motion)
{
    // The motion can be offered to several receivers; the first one that has an actor uses it, and
    // the mark at the end keeps it from being applied twice.
    if (m_Actor == nullptr || motion.consumed)
        return;
    if (m_IsKinematic)
    {
        SetPosition(FromKit(m_Actor->getGlobalPose().p) + motion.deltaPosition);
        SetRotation(motion.targetRotation);
    }
    else
    {
        const physx::PxQuat rotation = m_Actor->getGlobalPose().q;
        const TimeManager* time = TimeManagerInstance();
        const float delta = time != nullptr ? time->GetActiveDeltaTime() : 0.0f;
        // Turns a displacement into a velocity: 0.1 units in 0.02 seconds give 0.1 * 50 = 5. For a
        // zero or tiny time step the factor is 1, which avoids a division by zero.
        const float inverseDelta = delta > 1e-5f ? 1.0f / delta : 1.0f;
        // Both velocities are taken into the body's own frame, so that the mix below is made along
        // its own up axis. The same rotation is used for the way back, hence MoveRotation comes
        // afterwards.
        const physx::PxVec3 d = rotation.rotateInv(ToKit(motion.deltaPosition * inverseDelta));
        const physx::PxVec3 c = rotation.rotateInv(m_Actor->getLinearVelocity());
        const float w = motion.gravityWeight;
        // Sideways the animation decides; along the up axis the weight blends in the current
        // velocity. With w = 0.25, a current -4 and an animated 2 give -1 + 1.5 = 0.5. At w = 1
        // falling is left to the simulation.
        const physx::PxVec3 local(d.x, w * c.y + (1.0f - w) * d.y, d.z);
        if (!(m_Actor->getActorFlags() & physx::PxActorFlag::eDISABLE_GRAVITY))
        {
            const PhysicsManager* manager = GetPhysicsManager();
            const Vector3f gravity = manager != nullptr ? manager->m_Gravity : Vector3f(0.0f, -9.81f, 0.0f);
            AddForce(gravity * -(1.0f - w), 0);
        }
        // SetVelocity still removes the frozen axes, so constraints hold for root motion too.
        SetVelocity(FromKit(rotation.rotate(local)));
        MoveRotation(motion.targetRotation);
    }
    motion.consumed = 1;
}

// Keeps the rule that an entry exists just while interpolation is wanted and the body is in the
// scene. To be called after a change to either; an existing entry is kept with its state.
void Rigidbody::UpdateInterpolationRegistration()
{
    if (m_Interpolate != 0 && m_InScene)
    {
        if (m_Interpolation == nullptr)
        {
            m_Interpolation = new RigidbodyInterpolationEntry;
            m_Interpolation->body = this;
            if (PhysicsManager* manager = GetPhysicsManager())
                manager->LinkInterpolationEntry(m_Interpolation->node);
        }
        return;
    }
    delete m_Interpolation;
    m_Interpolation = nullptr;
}

void Rigidbody::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    CreateActor(active);
    // If CreateActor kept an existing actor, the loaded fields have not reached it yet. Load modes
    // with bit 1 set skip this.
    if ((loadMode & 1) == 0)
        PushFieldsIntoActor();
    UpdateInterpolationRegistration();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The transform is the source of the starting pose. An inactive object leaves the actor where
    // it is and gets its pose when it is loaded as active.
    if (active && m_Actor != nullptr && transform != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        const physx::PxTransform pose = ToKitPose(rotation, position);
        if (m_IsKinematic)
        {
            if (m_InScene)
                m_Actor->setKinematicTarget(pose);
            m_StateBits |= kTransformDrivenBit;
        }
        m_Actor->setGlobalPose(pose, true);
    }
    if (!m_IsKinematic)
        m_StateBits &= ~kTransformDrivenBit;
    if ((loadMode & 8) != 0 && transform != nullptr)
    {
        MessageData data;
        // Asks the colliders on this object and below to rebuild themselves, as they may now
        // belong to this body.
        transform->SendMessageToHierarchy(kForceRecreateCollider, data);
    }
    // Unlinked first, so that an inactive body drops out of the depth lists and an active one is
    // filed anew under its current depth.
    m_DepthEntry.RemoveFromList();
    if (m_InScene && transform != nullptr)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->SetRigidbodyDepth(transform->GetDepth(), m_DepthEntry);
    }
}

void Rigidbody::Deactivate(int32_t mode)
{
    // Done before the actor is replaced, while the recorded pairs still refer to it.
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetRigidbodyPairs(*this);
    // Replaces the actor by one outside the scene that keeps pose and velocity, ready for
    // reactivation. Mode 2 leaves the actor alone, so the depth entry is unlinked separately
    // below.
    if (mode != 2)
        CreateActor(false);
    m_DepthEntry.RemoveFromList();
}

void Rigidbody::CleanupBeforeDestroy()
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetRigidbodyPairs(*this);
    // Passes false, since colliders re-created now would attach to a body about to disappear. The
    // concave colliders are unlinked after that, and the base class cleans up last.
    ReleaseActor(false);
    UnlinkConcaveColliders();
    Super::CleanupBeforeDestroy();
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN fails the comparison and becomes the minimum as well.
    m_Mass = m_Mass >= kMinMass ? m_Mass : kMinMass;
}

void Rigidbody::Reset()
{
    Super::Reset();
    // With an actor the defaults go through the setters, so that the simulation changes with the
    // fields; without one, writing the fields is enough, as the next CreateActor reads them.
    if (m_Actor != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_UseGravity = 1;
        m_IsKinematic = 0;
        m_Constraints = 0;
        m_CollisionDetection = 0;
        m_DetectCollisions = 1;
        m_AppliedDetectCollisions = 1;
    }
    m_Interpolate = 0;
}
