#pragma once
// BoxCollider (class ID 65): a box of m_Size (full edge lengths) around
// m_Center, in the game object's local space, scaled by the transform's world
// scale. Negative sizes or scales are made positive and warned about at the
// next fixed step. Main thread only.
#include "Runtime/physics/Collider.h"
#include "Runtime/physics/PhysicsManager.h"

class BoxCollider : public Collider
{
    VELTO_DECLARE_OBJECT_CLASS(BoxCollider, Collider)
    VELTO_DECLARE_TRANSFERS()

    static constexpr const char* kNegativeScaleWarning =
        "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and "
        "is likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use "
        "the convex MeshCollider.";
    static constexpr const char* kStaticBatchingWarning =
        "BoxColliders created at Runtime does not work well with Statically Combined meshes.\nStatically Combined "
        "meshes cannot be expected to have the same size as the original Mesh.\nPlease either add the BoxColliders in "
        "the Editor or avoid setting the GameObject to Static.";

    BoxCollider(MemoryLabel label, ObjectCreationMode mode);
    ~BoxCollider() override;

    void Reset() override;
    void OnLoaded(int32_t loadMode) override;
    void CleanupBeforeDestroy() override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    physx::PxTransform CalculateTransform() const override;

    void SetSize(const Vector3f& size);
    void SetCenter(const Vector3f& center);
    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    // World half extents (multiplier normally (1, 1, 1)); queues or drops the
    // negative-scale warning.
    Vector3f GetScaledHalfExtents(const Vector3f& multiplier = Vector3f(1.0f, 1.0f, 1.0f));
    Vector3f GetWorldCenter() const;
    // Fits the box to the renderer's bounds; without a renderer the defaults.
    void SmartReset();
    const PendingPhysicsWarning& GetNegativeScaleWarning() const { return m_NegativeScaleWarning; }

    Vector3f m_Center;
    Vector3f m_Size{1.0f, 1.0f, 1.0f};

private:
    PendingPhysicsWarning m_NegativeScaleWarning;
    PendingPhysicsWarning m_StaticBatchingWarning;
};
