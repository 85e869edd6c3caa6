#pragma once
// Collider: the abstract base of the collision-shape components (class ID 56).
// A collider owns at most one kit shape whose user data is the collider. The
// shape sits on the actor of the first active Rigidbody found on the game
// object or above it (actor user data = the body), or on the collider's own
// static actor (actor user data null). The base class decides when a shape
// exists, its flags and filter words, and how transform, layer, material,
// trigger and enable changes reach it; subclasses supply the geometry. The
// shape's material is the kit material of the PhysicMaterial m_Material names,
// or the kit's first (default) material when that does not resolve.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/physx/PxPhysicsKit.h"
#include "Runtime/Mono/RaycastHit.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Component.h"

class Rigidbody;
class Transform;

// "Scene hierarchy path \"Root/Child/Object\"" for a game object or a
// component (its game object), "" for anything else: the context physics
// messages append after their text.
std::string DescribeSceneHierarchy(Object* object);

class Collider : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(Collider, Velto::Component)

    Collider(MemoryLabel label, ObjectCreationMode mode);
    ~Collider() override;

    // Contact-report bits of simulation word0 for a supported-messages mask.
    static uint32_t ContactReportBits(int32_t messageMask);

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void SetMessageBits(int32_t bits) override { SupportedMessagesDidChange(bits); }
    void Deactivate(int32_t mode) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsTrigger() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger != 0; }
    Rigidbody* GetAttachedRigidbody() const;
    // World bounds (centre, extents); without a shape the transform's position
    // and zero extents.
    virtual void GetBounds(Vector3f& center, Vector3f& extents) const;
    virtual void Create(Rigidbody* ignoreRigidbody) = 0;
    virtual void ScaleChanged() = 0;
    virtual void Cleanup();
    void ReCreate();
    void CreateIfNeeded();
    // World pose of the collider without scale (the transform's rotation and
    // position; box and sphere: the position of their centre).
    virtual physx::PxTransform CalculateTransform() const;
    virtual void TransformChanged(int32_t flags);
    virtual void UpdateStaticPose();

    bool Raycast(const PhysicsRay& ray, float maxDistance, RaycastHit& hit) const;
    Rigidbody* FindAttachedRigidbody(Rigidbody* ignoreRigidbody) const;
    void IgnoreCollision(Collider& other, bool ignore);
    bool IsIgnoring(const Collider& other) const;
    void SetMaterial(int32_t instanceID);
    int32_t GetMaterial() const { return m_Material; }
    void UpdateLayer();
    void ForceRecreate();
    void UpdateAttachedRigidbodyMass();
    void SupportedMessagesDidChange(int32_t mask);
    // The collision bits of simulation word2 for a detection mode and the
    // collisions-disabled bit.
    void SetCollisionDetectionBits(int32_t mode);
    void SetCollisionsDisabledBit(bool disabled);

    physx::PxShape* GetShape() const { return m_Shape; }
    float GetContactOffset() const { return m_ContactOffset; }

    int32_t m_Material = 0;
    uint8_t m_IsTrigger = 0;
    uint8_t m_Enabled = 1;

    template <typename TransferFunction>
    void TransferFields(TransferFunction& transfer);

protected:
    void CreateWithGeometry(const physx::PxGeometry& geometry, Rigidbody* ignoreRigidbody);
    // Sets the shape's local pose relative to the body; false (logged) when the
    // relative matrix is not finite.
    bool ComputeLocalPose(Rigidbody& body);
    Transform* GetTransform() const;
    bool IsActiveAndEnabled() const;

    physx::PxShape* m_Shape = nullptr;

private:
    static void InitializeClass();
    void CreateShape(const physx::PxGeometry& geometry, physx::PxRigidActor& actor, int32_t detectionMode,
                     bool collisionsDisabled);
    void ApplyTriggerFlags();

    std::vector<Collider*> m_IgnoreList;
    // The colliders whose ignore lists hold this one; they forget it when it
    // is destroyed, so no list keeps a freed collider.
    std::vector<Collider*> m_IgnoredBy;
    float m_ContactOffset;
};

// The kit's pose of a world rotation and position.
physx::PxTransform ToKitPose(const Quaternionf& rotation, const Vector3f& position);
inline physx::PxVec3 ToKit(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}
inline Vector3f FromKit(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
inline Quaternionf FromKit(const physx::PxQuat& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
