/*
 * Decides whether two character controllers may collide, gathers what controllers hit, and owns
 * the one controller manager of the physics scene. The kit calls the filter and the hit report;
 * both get from a controller to its game object through userData. Hits are only copied into
 * records, to be read later through Records().
 */
#include "Runtime/physics/CharacterControllerCallbacks.h"

#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/physics/Collider.h"
#include "Runtime/physics/PhysicsManager.h"

namespace
{
// The parameter class belongs to the controller component, which is not part
// of this build: an unregistered record matches no object.
RuntimeClassInfo s_ControllerColliderHitClass;
} // namespace

ScriptMessageId kOnControllerColliderHit("OnControllerColliderHit", kMessageSendToScripts,
                                         &s_ControllerColliderHitClass);

namespace
{
// Null whenever no manager exists; RecreateControllerManager reads that as nothing to rebuild.
physx::PxControllerManager* s_ControllerManager = nullptr;

GameObject* ControllerGameObject(const physx::PxController& controller)
{
    auto* owner = static_cast<Velto::Component*>(controller.userData);
    return owner != nullptr ? owner->GetGameObject() : nullptr;
}

bool ControllerFirstShapeData(const physx::PxController& controller, physx::PxFilterData& out)
{
    physx::PxRigidDynamic* actor = controller.getActor();
    physx::PxShape* shape = nullptr;
    // Fails when the controller has no actor or the actor has no shape; the filter then lets the
    // pair collide.
    if (actor == nullptr || actor->getShapes(&shape, 1) != 1)
        return false;
    out = shape->getQueryFilterData();
    return true;
}
} // namespace

bool ControllerFilterCallback::filter(const physx::PxController& a, const physx::PxController& b)
{
    const PhysicsManager* manager = GetPhysicsManager();
    GameObject* objectA = ControllerGameObject(a);
    GameObject* objectB = ControllerGameObject(b);
    if (manager != nullptr && objectA != nullptr && objectB != nullptr)
    {
        const uint32_t layerA = objectA->GetLayer();
        const uint32_t layerB = objectB->GetLayer();
        // The range test keeps the shift defined and the row inside the matrix. With layers 8 and
        // 9, bit 0x200 of row 8 must be set for the pair to go on.
        if (layerA < 32 && layerB < 32 && (manager->m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0)
            return false;
    }
    physx::PxFilterData dataA, dataB;
    if (!ControllerFirstShapeData(a, dataA) || !ControllerFirstShapeData(b, dataB))
        return true;
    // The low byte of word0 is the layer Collider::CreateShape or UpdateLayer last wrote to the
    // shape, so this check follows the shape's data and the one above the game object's layer.
    if (manager != nullptr && manager->GetIgnoreLayerCollision(static_cast<int32_t>(dataA.word0 & 0xFFu),
                                                               static_cast<int32_t>(dataB.word0 & 0xFFu)))
        return false;
    return !PhysicsManager::ShouldIgnoreColliderPair(dataA, dataB);
}

void ControllerHitReport::Append(const physx::PxControllerHit& hit, Collider* other)
{
    GameObject* gameObject = hit.controller != nullptr ? ControllerGameObject(*hit.controller) : nullptr;
    // Without a receiver on the controller's own object the hit is dropped, so no records pile up
    // that nobody listens for.
    if (gameObject == nullptr || !gameObject->HasMessageReceiver(kOnControllerColliderHit))
        return;
    ControllerHitRecord record;
    record.other = other;
    // The kit holds controller positions in double precision; the record narrows them to float.
    record.point = Vector3f(static_cast<float>(hit.worldPos.x), static_cast<float>(hit.worldPos.y),
                            static_cast<float>(hit.worldPos.z));
    record.normal = FromKit(hit.worldNormal);
    record.moveDirection = FromKit(hit.dir);
    record.moveLength = hit.length;
    m_Records.push_back(record);
}

void ControllerHitReport::onShapeHit(const physx::PxControllerShapeHit& hit)
{
    Append(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
}

// ControllerGameObject reads the same userData as a Component, so the pointer stored there has to
// be valid as both types.
void ControllerHitReport::onControllerHit(const physx::PxControllersHit& hit)
{
    Append(hit, hit.other != nullptr ? static_cast<Collider*>(hit.other->userData) : nullptr);
}

ControllerFilterCallback& GetControllerFilterCallback()
{
    static ControllerFilterCallback s_Filter;
    return s_Filter;
}

ControllerHitReport& GetControllerHitReport()
{
    static ControllerHitReport s_Report;
    return s_Report;
}

// Does nothing without a scene. Call it only when no manager exists, since a new one replaces the
// pointer without releasing the old.
void CreateControllerManager()
{
    if (physx::PxScene* scene = PhysicsManager::GetScene())
        s_ControllerManager = physx::PxCreateControllerManager(*scene);
}

void ReleaseControllerManager()
{
    if (s_ControllerManager != nullptr)
        s_ControllerManager->release();
    s_ControllerManager = nullptr;
}

void RecreateControllerManager()
{
    if (s_ControllerManager == nullptr)
        return;
    ReleaseControllerManager();
    CreateControllerManager();
}

physx::PxControllerManager* GetControllerManager()
{
    return s_ControllerManager;
}
