#pragma once
// PhysicsModule: the one implementation of IPhysics. Capsule colliders and
// height fields are not part of this build: their operations refuse with a
// logged error and a null or false answer. Installing the module also gives
// meshes their cooking hooks (shared and baked collision meshes).
#include "Runtime/Mono/IPhysics.h"

class PhysicsModule final : public IPhysics
{
public:
    PhysicsModule() = default;
    PhysicsModule(const PhysicsModule&) = delete;
    PhysicsModule& operator=(const PhysicsModule&) = delete;

    void OverlapBoxWithCallback(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& rotation,
                                int32_t layerMask, int32_t triggerInteraction, OverlapBoxCallback callback,
                                void* userData) override;
    bool GetColliderShapeData(Collider* collider, ColliderShapeData& out) override;
    void GetCollidersInChildren(GameObject& gameObject, bool includeInactive, bool includeDisabled,
                                std::vector<Velto::Component*>& out) override;
    void SetRigidbodyState(Rigidbody* body, const RigidbodyState& state) override;
    void GetRigidbodyState(Rigidbody* body, RigidbodyState& out) override;
    Vector3f GetRigidbodyVelocity(Rigidbody* body) override;
    Vector3f GetGravity() override;
    bool IsRigidbodyKinematic(Rigidbody* body) override;
    void SetCapsuleHeight(Collider* capsule, float height) override;
    void* ConvertCollision(const CollisionReport& report) override;
    int32_t GetColliderMaterial(Collider* collider) override;
    int32_t GetMeshColliderMesh(Collider* meshCollider) override;
    void* CreatePhysicsMesh(Mesh* mesh, bool convex) override;
    bool CookMeshToBuffer(Mesh* mesh, bool convex, std::vector<uint8_t>& out) override;
    void ReleaseKitObject(void* kitObject) override;
    void* CreateHeightField(const void* descriptor) override;
    void ReleaseTriangleMesh(void* kitMesh) override;
    void ReleaseConvexMesh(void* kitMesh) override;
    void* CreateMeshFromCookedData(bool convex, const void* data, size_t length) override;
    void FreeMemory(void* pointer) override;

    // The report as its current receiver sees it (receiver side 0: the second
    // side's body and collider, the relative velocity negated).
    static CollisionData ConvertCollisionData(const CollisionReport& report);
};

// Adds the module's life-cycle callbacks (create and install after class
// registration, free and uninstall at shutdown).
void RegisterPhysicsModule();
// The two halves, for hosts that run them directly.
void InstallPhysicsModule();
void UninstallPhysicsModule();
