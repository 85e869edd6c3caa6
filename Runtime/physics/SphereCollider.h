#pragma once
// SphereCollider (class ID 135): a sphere of m_Radius around m_Center, in the
// game object's local space; the world radius uses the largest absolute axis
// of the world scale. Main thread only.
#include "Runtime/physics/Collider.h"

class SphereCollider : public Collider
{
    VELTO_DECLARE_OBJECT_CLASS(SphereCollider, Collider)
    VELTO_DECLARE_TRANSFERS()

    SphereCollider(MemoryLabel label, ObjectCreationMode mode);
    ~SphereCollider() override;

    void Reset() override;
    void OnLoaded(int32_t loadMode) override;
    void Create(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    physx::PxTransform CalculateTransform() const override;
    void GetBounds(Vector3f& center, Vector3f& extents) const override;

    void SetRadius(float radius);
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    float GetScaledRadius(const Vector3f& multiplier = Vector3f(1.0f, 1.0f, 1.0f)) const;
    Vector3f GetWorldCenter() const;
    void SmartReset();

    float m_Radius = 0.5f;
    Vector3f m_Center;
};
