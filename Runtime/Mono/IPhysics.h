#pragma once
// The physics module interface: how audio, particles, networking, meshes and
// scripts reach physics without naming its classes. Declared here below its
// users; owner: the physics module (Runtime/physics, PhysicsModule), which
// installs it in the module registry (ModuleRegistry::Physics) after class
// registration. Null without physics; callers test for that. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"

class Collider;
class GameObject;
class Mesh;
class Rigidbody;
struct CollisionReport;
namespace Velto
{
class Component;
}

struct ColliderShapeData
{
    Collider* collider = nullptr;
    int32_t type = 0; // 0 mesh, 1 box, 2 sphere, 3 capsule
    Vector3f position;
    Quaternionf rotation;
    Vector3f size;
    Mesh* mesh = nullptr;
};

struct RigidbodyState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f velocity;
    Vector3f angularVelocity;
};

// One contact point of a converted collision, as the receiving side sees it.
struct CollisionContactData
{
    Vector3f point;
    Vector3f normal;
    int32_t thisColliderInstanceID = 0;
    int32_t otherColliderInstanceID = 0;
    float separation = 0.0f;
};

// A collision report as the receiving side sees it (the fields of the script
// Collision object, with engine objects in place of script wrappers).
struct CollisionData
{
    Vector3f impulse;
    Vector3f relativeVelocity;
    Rigidbody* rigidbody = nullptr;
    Collider* collider = nullptr;
    std::vector<CollisionContactData> contacts;
};

// (user data, collider, shape) for every shape a box overlaps.
using OverlapBoxCallback = void (*)(void* userData, Collider* collider);

class IPhysics
{
public:
    virtual void OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents,
                                        const Quaternionf& rotation, int32_t layerMask, int32_t triggerInteraction,
                                        OverlapBoxCallback callback, void* userData) = 0;
    virtual bool GetColliderShapeData(Collider* collider, ColliderShapeData& out) = 0;
    virtual void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                        std::vector<Velto::Component*>& out) = 0;
    virtual void SetRigidbodyState(Rigidbody* body, const RigidbodyState& state) = 0;
    virtual void GetRigidbodyState(Rigidbody* body, RigidbodyState& out) = 0;
    virtual Vector3f GetRigidbodyVelocity(Rigidbody* body) = 0;
    virtual Vector3f GetGravity() = 0;
    virtual bool IsRigidbodyKinematic(Rigidbody* body) = 0;
    virtual void SetCapsuleHeight(Collider* capsule, float height) = 0;
    // The script Collision object; null (logged) while the script classes of
    // physics are not available.
    virtual void* ConvertCollision(const CollisionReport& report) = 0;
    virtual int32_t GetColliderMaterial(Collider* collider) = 0;
    virtual int32_t GetMeshColliderMesh(Collider* meshCollider) = 0;
    virtual void* CreatePhysicsMesh(Mesh* mesh, bool convex) = 0;
    virtual bool CookMeshToBuffer(Mesh* mesh, bool convex, std::vector<uint8_t>& out) = 0;
    virtual void ReleaseKitObject(void* kitObject) = 0;
    virtual void* CreateHeightField(const void* descriptor) = 0;
    virtual void ReleaseTriangleMesh(void* kitMesh) = 0;
    virtual void ReleaseConvexMesh(void* kitMesh) = 0;
    virtual void* CreateMeshFromCookedData(bool convex, const void* data, size_t length) = 0;
    virtual void FreeMemory(void* pointer) = 0;

protected:
    ~IPhysics() = default;
};
