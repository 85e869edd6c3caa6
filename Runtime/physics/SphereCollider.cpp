/*
 * Gives a collider a sphere shape in the physics kit and keeps that shape in step with the
 * serialized radius and centre. Create builds the shape; after that a radius or scale change edits
 * its geometry in place, and a centre change goes through TransformChanged. Without a shape the
 * setters just store the value. World size and position are worked out from the transform on each
 * call, not cached.
 */
#include "Runtime/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/transform/RendererBounds.h"
#include "Runtime/transform/Transform.h"

VELTO_IMPLEMENT_OBJECT_CLASS(SphereCollider, "SphereCollider", "", 135, kClassFlagsNone)

SphereCollider::SphereCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode)
{
}

SphereCollider::~SphereCollider() = default;

template <typename TransferFunction>
void SphereCollider::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    TransferAlign(transfer);
    // A radius and a centre hold no object references, so an ID remapping pass has nothing to do
    // here.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_Radius", m_Radius);
    TransferField(transfer, "m_Center", m_Center);
}

VELTO_IMPLEMENT_TRANSFERS(SphereCollider)

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f();
}

float SphereCollider::GetScaledRadius(const Vector3f& multiplier) const
{
    Transform* transform = GetTransform();
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float largest =
        std::max({std::fabs(s.x * multiplier.x), std::fabs(s.y * multiplier.y), std::fabs(s.z * multiplier.z)});
    const float r = std::fabs(m_Radius * largest);
    // Radius 0.5 under scale (1, -3, 2) gives 0.5 * 3 = 1.5. The floor keeps a zero radius or
    // scale from producing an empty sphere; a NaN fails the comparison and gets the floor too.
    return r > 1e-5f ? r : 1e-5f;
}

Vector3f SphereCollider::GetWorldCenter() const
{
    Transform* transform = GetTransform();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

physx::PxTransform SphereCollider::CalculateTransform() const
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return physx::PxTransform();
    return ToKitPose(transform->GetRotation(), GetWorldCenter());
}

void SphereCollider::GetBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Shape == nullptr)
    {
        Super::GetBounds(center, extents);
        return;
    }
    const float r = GetScaledRadius();
    center = GetWorldCenter();
    extents = Vector3f(r, r, r);
}

void SphereCollider::Create(Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        Cleanup();
    CreateWithGeometry(physx::PxSphereGeometry(GetScaledRadius()), ignoreRigidbody);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    physx::PxSphereGeometry sphere;
    if (!m_Shape->getSphereGeometry(sphere))
        return;
    sphere.radius = GetScaledRadius();
    m_Shape->setGeometry(sphere);
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    // The geometry must have the new radius before the body's mass is derived from it.
    ScaleChanged();
    UpdateAttachedRigidbodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(static_cast<int32_t>(0x80000003u));
}

void SphereCollider::SmartReset()
{
    GameObject* gameObject = GetGameObject();
    AABB bounds;
    if (gameObject == nullptr || !GetRendererLocalBounds(*gameObject, bounds) || bounds.m_Extent == Vector3f())
    {
        SetRadius(0.5f);
        SetCenter(Vector3f());
        return;
    }
    // Extents are half sizes: (1, 2, 0.5) gives radius 2, enough for the longest axis though not
    // for the box's corners.
    SetRadius(std::max({bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z}));
    SetCenter(bounds.m_Center);
}

void SphereCollider::OnLoaded(int32_t loadMode)
{
    // Loading can write the fields without going through the setters, so an existing shape is
    // brought up to date here, geometry first and mass last.
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        TransformChanged(static_cast<int32_t>(0x80000003u));
        UpdateAttachedRigidbodyMass();
    }
    Super::OnLoaded(loadMode);
}
