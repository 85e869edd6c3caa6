/*
 * Ties a collider component to one PhysX shape, from creation to release. The shape sits either on
 * the actor of the nearest active rigidbody up the hierarchy or on a static actor of the
 * collider's own; the actor's userData, the body or null, tells the two cases apart. A null
 * m_Shape means nothing is built: setters then just store their value, and the next creation picks
 * it up. Messages about layers and transforms update the live shape, and its filter data carries
 * layer, contact report bits and the collider's address to the collision filter.
 */
#include "Runtime/physics/Collider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/physics/PhysXRaycast.h"
#include "Runtime/physics/PhysicMaterial.h"
#include "Runtime/physics/PhysicMaterialReference.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Collider, "Collider", "", 56, kClassAbstract, &Collider::InitializeClass,
                                            nullptr, nullptr)

namespace
{
// Every shape starts out solid; ApplyTriggerFlags then edits these flags in place, so the
// visualization bit survives.
constexpr physx::PxU8 kColliderCreateShapeFlags =
    physx::PxShapeFlag::eSIMULATION_SHAPE | physx::PxShapeFlag::eSCENE_QUERY_SHAPE | physx::PxShapeFlag::eVISUALIZATION;

// The mask holds one bit per message index, so index 5 tests 0x20. An index outside 0 to 31 has no
// bit, and shifting by it would be undefined.
bool ColliderMaskHas(int32_t mask, const ScriptMessageId& message)
{
    const int32_t index = message.GetIndex();
    return message.HasOption(kMessageUsesMessageBit) && index >= 0 && index < 32 && (mask & (1 << index)) != 0;
}

void ColliderOnLayersChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<Collider*>(receiver)->UpdateLayer();
}

void ColliderOnForceRecreate(Object* receiver, int32_t, MessageData&)
{
    static_cast<Collider*>(receiver)->ForceRecreate();
}

// The manager switches these off while it writes simulated poses itself.
void ColliderOnTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && !manager->GetTransformNotifications())
        return;
    // The integer carries the change flags that TransformChanged tests bit by bit.
    static_cast<Collider*>(receiver)->TransformChanged(data.m_Int);
}

bool ColliderPoseIsFinite(const physx::PxTransform& pose)
{
    return std::isfinite(pose.p.x) && std::isfinite(pose.p.y) && std::isfinite(pose.p.z) && std::isfinite(pose.q.x) &&
           std::isfinite(pose.q.y) && std::isfinite(pose.q.z) && std::isfinite(pose.q.w);
}

// The kit material of the named material; a reference that no longer
// resolves, or a material without kit material, gives the kit's first
// material (the manager's default).
physx::PxMaterial* ColliderKitMaterial(int32_t materialID)
{
    if (auto* material = ObjectCast<PhysicMaterial>(ResolveInstanceID(materialID)))
        if (physx::PxMaterial* kitMaterial = material->GetKitMaterial())
            return kitMaterial;
    // The result is null only when there is no kit or it holds no material; CreateShape then
    // builds nothing and SetMaterial leaves the shape as it is.
    physx::PxPhysics* physics = PhysicsManager::GetKitPhysics();
    physx::PxMaterial* material = nullptr;
    if (physics != nullptr)
        physics->getMaterials(&material, 1, 0);
    return material;
}
} // namespace

// Takes a component or a game object and returns an empty string when neither cast gives a game
// object. Without a transform the object's name stands in for the path.
std::string DescribeSceneHierarchy(Object* object)
{
    auto* component = ObjectCast<Velto::Component>(object);
    GameObject* gameObject = component != nullptr ? component->GetGameObject() : ObjectCast<GameObject>(object);
    if (gameObject == nullptr)
        return std::string();
    Transform* transform = gameObject->GetTransform();
    const std::string path =
        transform != nullptr ? std::string(transform->GetPathRelativeTo(nullptr).c_str()) : gameObject->GetName();
    return "Scene hierarchy path \"" + path + "\"";
}

physx::PxTransform ToKitPose(const Quaternionf& rotation, const Vector3f& position)
{
    return physx::PxTransform(ToKit(position), physx::PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
}

// The bits lie above the low byte, which holds the layer, so both fit in word0: layer 8 with a
// stay handler gives 0x21C08. Stay is tested first because its value contains the enter and exit
// value plus 0x800.
uint32_t Collider::ContactReportBits(int32_t messageMask)
{
    if (ColliderMaskHas(messageMask, kOnCollisionStay))
        return 0x21C00u;
    if (ColliderMaskHas(messageMask, kOnCollisionEnter) || ColliderMaskHas(messageMask, kOnCollisionExit))
        return 0x21400u;
    return 0;
}

Collider::Collider(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
{
    const PhysicsManager* manager = GetPhysicsManager();
    // Copied at construction and handed to the shape in CreateShape; without a manager the offset
    // is 0.
    m_ContactOffset = manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}

Collider::~Collider() = default;

void Collider::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(GetClassInfoStatic(), kOnLayersChanged, &ColliderOnLayersChanged, nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), kForceRecreateCollider, &ColliderOnForceRecreate, nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), kOnTransformChanged, &ColliderOnTransformChanged,
                             GetMessageParameterClass(kMessageParameterInt));
}

// One body serves reading, writing and the other transfer types, so the order of the calls is the
// order of the stored fields. The byte flags pass through bool temporaries, which turns whatever
// is read back into 0 or 1. Types without material or trigger support leave those fields out, so
// changing what SupportsMaterial or SupportsTrigger returns changes the stored layout.
template <typename TransferFunction>
void Collider::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if (SupportsMaterial())
    {
        PhysicMaterialReference material{m_Material};
        TransferField(transfer, "m_Material", material);
        m_Material = material.instanceID;
    }
    if (SupportsTrigger())
    {
        bool trigger = m_IsTrigger != 0;
        TransferField(transfer, "m_IsTrigger", trigger);
        m_IsTrigger = trigger ? 1 : 0;
    }
    bool enabled = m_Enabled != 0;
    TransferField(transfer, "m_Enabled", enabled, 257);
    m_Enabled = enabled ? 1 : 0;
    TransferAlign(transfer);
}

// The template's body is visible in this file only, so each transfer type used elsewhere needs its
// instantiation here or linking fails.
template void Collider::TransferFields(DirectBinaryWrite&);
template void Collider::TransferFields(DirectBinaryRead&);
template void Collider::TransferFields(IDRemapTransfer&);
template void Collider::TransferFields(TypeTreeBuilder&);
template void Collider::TransferFields(SwappedBinaryRead&);
template void Collider::TransferFields(TolerantBinaryRead&);

Transform* Collider::GetTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

bool Collider::IsActiveAndEnabled() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && GetEnabled();
}

// Reads the body the shape is attached to now, while FindAttachedRigidbody searches for the one it
// belongs to; TransformChanged compares the two. Null means either no shape or a static actor.
Rigidbody* Collider::GetAttachedRigidbody() const
{
    if (m_Shape == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// Starts at the collider's own object and climbs to the root, so the nearest body wins. A body on
// an inactive object is passed over, and so is ignoreRigidbody, which lets a caller ask where the
// collider would go without that body.
Rigidbody* Collider::FindAttachedRigidbody(Rigidbody* ignoreRigidbody) const
{
    GameObject* gameObject = GetGameObject();
    while (gameObject != nullptr)
    {
        auto* body = static_cast<Rigidbody*>(gameObject->FindComponentOfType(Rigidbody::GetClassInfoStatic()));
        if (body != nullptr && body != ignoreRigidbody && gameObject->IsActiveInHierarchy())
            return body;
        Transform* transform = gameObject->GetTransform();
        Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = parent != nullptr ? parent->GetGameObject() : nullptr;
    }
    return nullptr;
}

// Expects no shape in place, because CreateShape overwrites m_Shape. Without a kit or a scene it
// returns silently; a failed actor is logged. In each of these cases no new shape exists, so
// callers must test m_Shape.
void Collider::CreateWithGeometry(const physx::PxGeometry& geometry, Rigidbody* ignoreRigidbody)
{
    physx::PxPhysics* physics = PhysicsManager::GetKitPhysics();
    physx::PxScene* scene = PhysicsManager::GetScene();
    if (physics == nullptr || scene == nullptr)
        return;
    static const char* const kActorFailure =
        "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";
    Rigidbody* body = FindAttachedRigidbody(ignoreRigidbody);
    if (body != nullptr)
    {
        body->CreateActor(true);
        if (body->GetActor() == nullptr)
        {
            LogPhysicsMessage(kLogModeError, GetInstanceID(), "%s", kActorFailure);
            return;
        }
        CreateShape(geometry, *body->GetActor(), body->GetCollisionDetectionMode(), !body->GetDetectCollisions());
        if (m_Shape == nullptr)
            return;
        // The pose comes first, since the mass distribution depends on where the shape sits on the
        // body.
        ComputeLocalPose(*body);
        body->UpdateMassDistribution();
        return;
    }
    physx::PxRigidStatic* actor = physics->createRigidStatic(physx::PxTransform());
    if (actor == nullptr)
    {
        LogPhysicsMessage(kLogModeError, GetInstanceID(), "%s", kActorFailure);
        return;
    }
    // Null marks the actor as the collider's own. It has to be set before CreateShape, which reads
    // userData as a Rigidbody, and Cleanup later relies on it to release the whole actor.
    actor->userData = nullptr;
    CreateShape(geometry, *actor, 0, false);
    if (m_Shape == nullptr)
    {
        // The actor is not in the scene yet and no shape refers to it, so this is the last chance
        // to free it.
        actor->release();
        return;
    }
    // Posed before it is added, so the actor enters the scene at its place and not at the origin.
    UpdateStaticPose();
    scene->addActor(*actor);
    GameObject* gameObject = GetGameObject();
    // CreateShape has already written the report bits; this call also registers the stay pairs,
    // which needs m_Shape set and userData null.
    SupportedMessagesDidChange(gameObject != nullptr ? gameObject->GetMessageBits() : 0);
}

void Collider::CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int32_t detectionMode,
                           bool collisionsDisabled)
{
    physx::PxMaterial* material = ColliderKitMaterial(m_Material);
    if (material == nullptr)
        return;
    m_Shape = actor.createShape(geometry, *material, kColliderCreateShapeFlags);
    if (m_Shape == nullptr)
        return;
    // Lets the kit's results lead back to the collider, as in ControllerHitReport::onShapeHit.
    m_Shape->userData = this;
    ApplyTriggerFlags();

    GameObject* gameObject = GetGameObject();
    int32_t mask = gameObject != nullptr ? gameObject->GetMessageBits() : 0;
    auto* body = static_cast<Rigidbody*>(actor.userData);
    // Messages wanted by the body's object count too, so a collider on a child object reports
    // contacts that only a script on the body handles.
    if (body != nullptr && body->GetGameObject() != nullptr)
        mask |= body->GetGameObject()->GetMessageBits();
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    // word0 holds the layer in its low byte and the report bits above it, word1 and word3 the low
    // and high halves of this collider's address, word2 the actor kind. For address
    // 0x00007F1234567890, word1 is 0x34567890 and word3 is 0x00007F12.
    physx::PxFilterData simulation;
    simulation.word0 = (gameObject != nullptr ? gameObject->GetLayer() & 0xFFu : 0u) | ContactReportBits(mask);
    simulation.word1 = static_cast<uint32_t>(address);
    simulation.word2 = actor.getType() == physx::PxActorType::eRIGID_DYNAMIC ? 2u : 1u;
    simulation.word3 = static_cast<uint32_t>(address >> 32);
    physx::PxFilterData query = simulation;
    // The state bits in word2 belong to the simulation copy alone; the two setters below never
    // touch the query data.
    query.word2 = 0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
    m_Shape->setRestOffset(0.0f);
    m_Shape->setContactOffset(m_ContactOffset);
    // Both setters read the simulation data back, change word2 and write it again, so they must
    // come after setSimulationFilterData.
    SetCollisionsDisabledBit(collisionsDisabled);
    SetCollisionDetectionBits(detectionMode);
}

// Triggers are query and trigger shapes only; a triangle mesh on a moving,
// non-kinematic body takes no part in the simulation.
void Collider::ApplyTriggerFlags()
{
    // The new set is built in a local and written once, because PhysX does not accept a shape that
    // is simulation and trigger shape at the same time.
    physx::PxU8 flags = m_Shape->getFlags();
    if (m_IsTrigger)
    {
        flags &= ~physx::PxShapeFlag::eSIMULATION_SHAPE;
        flags |= physx::PxShapeFlag::eSCENE_QUERY_SHAPE | physx::PxShapeFlag::eTRIGGER_SHAPE;
    }
    else
    {
        flags |= physx::PxShapeFlag::eSIMULATION_SHAPE;
        physx::PxRigidActor* actor = m_Shape->getActor();
        const physx::PxGeometryType type = m_Shape->getGeometryType();
        // The kinematic flag is read at this moment; after it changes on the body, this method has
        // to run again for a mesh or height field shape to follow.
        if (actor->getType() == physx::PxActorType::eRIGID_DYNAMIC &&
            (type == physx::PxGeometryType::eTRIANGLEMESH || type == physx::PxGeometryType::eHEIGHTFIELD) &&
            !(static_cast<physx::PxRigidDynamic*>(actor)->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC))
            flags &= ~physx::PxShapeFlag::eSIMULATION_SHAPE;
        flags |= physx::PxShapeFlag::eSCENE_QUERY_SHAPE;
        flags &= ~physx::PxShapeFlag::eTRIGGER_SHAPE;
    }
    m_Shape->setFlags(flags);
}

void Collider::SetCollisionsDisabledBit(bool disabled)
{
    if (m_Shape == nullptr)
        return;
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    // Only bit 0x10 changes: a dynamic shape's word2 goes from 0x2 to 0x12 and back.
    data.word2 = disabled ? (data.word2 | 0x10u) : (data.word2 & ~0x10u);
    m_Shape->setSimulationFilterData(data);
}

void Collider::SetCollisionDetectionBits(int32_t mode)
{
    if (m_Shape == nullptr)
        return;
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    // Both mode bits are cleared first, otherwise going from mode 2 to mode 1 would leave 0x8 set.
    // For a dynamic shape word2 becomes 0x6 in mode 1, 0xE in mode 2 and 0x2 in any other mode.
    data.word2 &= ~0xCu;
    if (mode == 1)
        data.word2 |= 0x4u;
    else if (mode == 2)
        data.word2 |= 0xCu;
    m_Shape->setSimulationFilterData(data);
}

bool Collider::ComputeLocalPose(Rigidbody& body)
{
    if (m_Shape == nullptr)
        return false;
    Transform* bodyTransform = body.GetGameObject() != nullptr ? body.GetGameObject()->GetTransform() : nullptr;
    if (bodyTransform == nullptr)
        return false;
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    bodyTransform->GetPositionAndRotation(bodyPosition, bodyRotation);
    // The inverse of the body's pose takes the collider's world pose into body space: with an
    // unrotated body at (10, 0, 0) and a collider at (12, 1, 0) the local position is (2, 1, 0).
    // Both poses come from the transforms, not from the actor.
    const physx::PxTransform local = ToKitPose(bodyRotation, bodyPosition).getInverse() * CalculateTransform();
    // A bad pose is logged and never reaches the kit; the shape keeps the local pose it had.
    if (!ColliderPoseIsFinite(local))
    {
        LogPhysicsMessage(kLogModeError, GetInstanceID(),
                          "Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                          "Collider. %s",
                          DescribeSceneHierarchy(this).c_str());
        return false;
    }
    m_Shape->setLocalPose(local);
    physx::PxRigidActor* actor = m_Shape->getActor();
    // A sleeping body would not react to its moved shape. PhysX allows wakeUp only on a dynamic,
    // non-kinematic actor that is in a scene, hence the three tests.
    if (actor->getType() == physx::PxActorType::eRIGID_DYNAMIC && actor->getScene() != nullptr &&
        !(static_cast<physx::PxRigidDynamic*>(actor)->getRigidBodyFlags() & physx::PxRigidBodyFlag::eKINEMATIC))
        static_cast<physx::PxRigidDynamic*>(actor)->wakeUp();
    return true;
}

// A kit pose has rotation and position but no scale, so scale has to go into the geometry itself.
// BoxCollider overrides this method; without a transform the result is the identity.
physx::PxTransform Collider::CalculateTransform() const
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return physx::PxTransform();
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    return ToKitPose(rotation, position);
}

// Only for the collider's own static actor; on a body the shape is placed by ComputeLocalPose. The
// whole pose goes to the actor, and the shape's local pose is left alone.
void Collider::UpdateStaticPose()
{
    if (m_Shape == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    m_Shape->getActor()->setGlobalPose(CalculateTransform(), true);
}

void Collider::SupportedMessagesDidChange(int32_t mask)
{
    // A shape on a body is left out, because its report bits also depend on the messages of the
    // body's object, which this mask does not cover.
    if (m_Shape == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    if (ColliderMaskHas(mask, kOnTriggerStay))
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->RegisterStayPairsOfCollider(*this);
    }
    physx::PxFilterData data = m_Shape->getSimulationFilterData();
    // The low byte is kept, so the layer survives the new report bits.
    data.word0 = (data.word0 & 0xFFu) | ContactReportBits(mask);
    m_Shape->setSimulationFilterData(data);
}

void Collider::UpdateLayer()
{
    if (m_Shape == nullptr)
        return;
    GameObject* gameObject = GetGameObject();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() & 0xFFu : 0u;
    const uint64_t address = reinterpret_cast<uintptr_t>(this);
    physx::PxFilterData simulation = m_Shape->getSimulationFilterData();
    physx::PxFilterData query = m_Shape->getQueryFilterData();
    // Only the layer byte is replaced: 0x21408 moved to layer 9 becomes 0x21409. Copying word0 to
    // the query data also brings its report bits up to date, while word2 stays different in the
    // two.
    simulation.word0 = (simulation.word0 & ~0xFFu) | layer;
    query.word0 = simulation.word0;
    simulation.word1 = query.word1 = static_cast<uint32_t>(address);
    simulation.word3 = query.word3 = static_cast<uint32_t>(address >> 32);
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger ? 1 : 0;
    if (m_Shape == nullptr)
        return;
    // The flags change first, so that the mass update sees the shape in its new role.
    ApplyTriggerFlags();
    UpdateAttachedRigidbodyMass();
}

void Collider::SetMaterial(int32_t instanceID)
{
    if (!SupportsMaterial())
        LogPhysicsMessage(kLogModeError, GetInstanceID(),
                          "Setting the Material property is not supported for Colliders of type %s.", GetClassName());
    m_Material = instanceID;
    if (m_Shape == nullptr)
        return;
    // An ID that does not resolve puts the default material on the shape, while m_Material keeps
    // the ID as given.
    physx::PxMaterial* material = ColliderKitMaterial(m_Material);
    if (material != nullptr)
        m_Shape->setMaterials(&material, 1);
}

void Collider::GetBounds(Vector3f& center, Vector3f& extents) const
{
    // Without a shape the bounds shrink to a point at the transform's position.
    if (m_Shape == nullptr)
    {
        Transform* transform = GetTransform();
        center = transform != nullptr ? transform->GetPosition() : Vector3f();
        extents = Vector3f();
        return;
    }
    const physx::PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    // The factor 1.0 asks for bounds without enlargement. Extents are half sizes: a minimum of (1,
    // 0, 0) and a maximum of (3, 2, 4) give center (2, 1, 2) and extents (1, 1, 2).
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(m_Shape->getGeometry().any(), pose, 1.0f);
    center = FromKit((bounds.minimum + bounds.maximum) * 0.5f);
    extents = FromKit((bounds.maximum - bounds.minimum) * 0.5f);
}

// Tests this one shape's geometry directly and not through the scene, so layers and the trigger
// flag play no part.
bool Collider::Raycast(const PhysicsRay& ray, float maxDistance, RaycastHit& hit) const
{
    if (m_Shape == nullptr)
        return false;
    const physx::PxTransform pose = m_Shape->getActor()->getGlobalPose() * m_Shape->getLocalPose();
    physx::PxU16 flags =
        physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eDISTANCE | physx::PxHitFlag::eNORMAL | physx::PxHitFlag::eUV;
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->m_QueriesHitBackfaces)
        flags |= physx::PxHitFlag::eMESH_BOTH_SIDES;
    // Infinity is accepted as "no limit", but the kit gets the largest finite float.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = std::numeric_limits<float>::max();
    physx::PxRaycastHit kitHit;
    const physx::PxU32 count = physx::PxGeometryQuery::raycast(
        ToKit(ray.origin), ToKit(ray.direction), m_Shape->getGeometry().any(), pose, maxDistance, flags, 1, &kitHit);
    // PhysX reports distance 0 for a ray that starts inside a solid shape, and this counts as a
    // miss. The negated comparison rejects NaN as well.
    if (count == 0 || !(kitHit.distance > 0.0f))
        return false;
    // A pure geometry query knows neither shape nor actor, so both are filled in before the hit is
    // converted.
    kitHit.shape = m_Shape;
    kitHit.actor = m_Shape->getActor();
    PhysXRaycast::FillRaycastHit(kitHit, hit);
    hit.textureCoord = Vector2f(kitHit.u, kitHit.v);
    return true;
}

void Collider::IgnoreCollision(Collider& other, bool ignore)
{
    if (&other == this)
        return;
    // Writing the filter data again makes the kit filter the shape's pairs anew.
    if (m_Shape != nullptr)
        m_Shape->setSimulationFilterData(m_Shape->getSimulationFilterData());
    // m_IgnoreList stays sorted by address and free of duplicates, which IsIgnoring needs for its
    // binary search. The relation is stored on this side only; m_IgnoredBy of the other collider
    // is the unsorted back reference used at destruction.
    auto it = std::lower_bound(m_IgnoreList.begin(), m_IgnoreList.end(), &other);
    const bool present = it != m_IgnoreList.end() && *it == &other;
    if (ignore && !present)
    {
        m_IgnoreList.insert(it, &other);
        other.m_IgnoredBy.push_back(this);
    }
    else if (!ignore && present)
    {
        m_IgnoreList.erase(it);
        auto back = std::find(other.m_IgnoredBy.begin(), other.m_IgnoredBy.end(), this);
        if (back != other.m_IgnoredBy.end())
            other.m_IgnoredBy.erase(back);
    }
}

// Answers for one direction: it is false when only the other collider lists this one.
bool Collider::IsIgnoring(const Collider& other) const
{
    return std::binary_search(m_IgnoreList.begin(), m_IgnoreList.end(), const_cast<Collider*>(&other));
}

void Collider::UpdateAttachedRigidbodyMass()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    physx::PxShape* shape = m_Shape;
    // Cleared before the kit calls, so m_Shape never points to a released shape.
    m_Shape = nullptr;
    physx::PxRigidActor* actor = shape->getActor();
    // A body's actor is shared with its other colliders and only loses this shape; a static actor
    // belongs to this collider and goes together with its shape.
    if (actor->userData != nullptr)
        actor->detachShape(*shape, true);
    else
        actor->release();
}

// Rebuilds only what is already built, so an inactive collider stays without a shape;
// CreateIfNeeded covers the opposite case.
void Collider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateIfNeeded()
{
    if (m_Shape == nullptr && IsActiveAndEnabled())
        Create(nullptr);
}

void Collider::ForceRecreate()
{
    if (IsActiveAndEnabled())
        Create(nullptr);
}

void Collider::TransformChanged(int32_t flags)
{
    if ((flags & 0x80) != 0 && m_Shape != nullptr)
    {
        // Moved from under body A to under body B, the collider is still attached to A while the
        // search finds B, and the rebuild puts the shape on B's actor.
        if (GetAttachedRigidbody() != FindAttachedRigidbody(nullptr))
            ReCreate();
    }
    // Tested again, because the rebuild above may have ended without a shape.
    if (m_Shape == nullptr)
        return;
    if ((flags & 0x8) != 0)
        ScaleChanged();
    Rigidbody* body = GetAttachedRigidbody();
    if (body == nullptr)
    {
        UpdateStaticPose();
        return;
    }
    ComputeLocalPose(*body);
    // A collider on the body's own object moves along with it and keeps its local pose, so the
    // mass is left alone unless bit 0x8 or the top bit is set. On another object any move may
    // shift the shape relative to the body.
    if ((flags & static_cast<int32_t>(0x80000008u)) != 0 || body->GetGameObject() != GetGameObject())
        UpdateAttachedRigidbodyMass();
}

void Collider::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    if (!IsActiveAndEnabled())
    {
        Cleanup();
        return;
    }
    // A shape that already exists may have been built from older field values, so the loaded
    // material and trigger setting are pushed to it.
    if (m_Shape != nullptr)
    {
        // SetMaterial logs an error for types without material support, so the question comes
        // first.
        if (SupportsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger != 0);
    }
    CreateIfNeeded();
    UpdateAttachedRigidbodyMass();
}

void Collider::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    // Set before CreateIfNeeded, which builds a shape only for a collider that is active and
    // enabled; after disabling, the collider therefore stays without one.
    m_Enabled = enabled ? 1 : 0;
    if (!enabled)
    {
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->ForgetColliderPairs(*this);
    }
    Cleanup();
    CreateIfNeeded();
}

// m_Enabled is not touched, so the collider's own setting outlasts the time its object is
// inactive.
void Collider::Deactivate(int32_t)
{
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetColliderPairs(*this);
    Cleanup();
}

void Collider::CleanupBeforeDestroy()
{
    // Every ignore relation with this collider ends, in both directions.
    while (!m_IgnoreList.empty())
    {
        Collider* other = m_IgnoreList.back();
        other->IgnoreCollision(*this, false);
        IgnoreCollision(*other, false);
    }
    // Each call erases this collider from the other's list and its entry from m_IgnoredBy, which
    // ends the loop. That works because IgnoreCollision changes both lists together; an entry in
    // one without its partner would break it.
    while (!m_IgnoredBy.empty())
        m_IgnoredBy.back()->IgnoreCollision(*this, false);
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->ForgetColliderPairs(*this);
    Cleanup();
    Super::CleanupBeforeDestroy();
}
