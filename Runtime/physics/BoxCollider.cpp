/*
 * Keeps a PhysX box shape in step with a stored size and centre and with the scale of the object's
 * transform. The scale goes into the geometry, through GetScaledHalfExtents, while the centre goes
 * into the pose. Setters and loading store values at any time but touch physics only while a shape
 * exists; Create picks the values up otherwise. Two warning records live inside the collider and
 * are queued with the physics manager, so they are unlinked before reuse and before cleanup.
 */
#include "Runtime/physics/BoxCollider.h"

#include <cmath>

#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/transform/RendererBounds.h"
#include "Runtime/transform/Transform.h"

VELTO_IMPLEMENT_OBJECT_CLASS(BoxCollider, "BoxCollider", "", 65, kClassFlagsNone)

namespace
{
// PhysX needs half extents above zero, so a flat or zero-sized box gets this tiny thickness
// instead.
constexpr float kBoxColliderMinimumHalfExtent = 1.1920929e-7f; // 2^-23
} // namespace

BoxCollider::BoxCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode)
{
    // The records point back at this collider, which therefore must outlive their stay in the
    // queue.
    m_NegativeScaleWarning.context = this;
    m_StaticBatchingWarning.context = this;
}

BoxCollider::~BoxCollider() = default;

template <typename TransferFunction>
void BoxCollider::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    TransferAlign(transfer);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    else
    {
        bool sizeRead = false;
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        {
            // Older records stored half sizes as "m_Extents".
            if (!transfer.IsCurrentVersion())
            {
                // Starts from the current size, and m_Size changes only if the field was really
                // read. Stored extents of 0.5 become a size of 1.
                Vector3f extents = m_Size * 0.5f;
                TransferField(transfer, "m_Extents", extents);
                if (transfer.DidReadLastField())
                    m_Size = extents * 2.0f;
                // Set even when m_Extents was absent, so a record of another version is not
                // searched for m_Size.
                sizeRead = true;
            }
        }
        if (!sizeRead)
            TransferField(transfer, "m_Size", m_Size);
        TransferField(transfer, "m_Center", m_Center);
    }
}

VELTO_IMPLEMENT_TRANSFERS(BoxCollider)

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

// Not const, because each call also withdraws or renews the negative scale warning.
Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& multiplier)
{
    // Drops the warning of an earlier call first, so a scale that is no longer negative leaves
    // none queued.
    m_NegativeScaleWarning.Unlink();
    Transform* transform = GetTransform();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f result;
    bool negative = false;
    for (int i = 0; i < 3; ++i)
    {
        // Size 2 under scale -3 with multiplier 1 gives -6: the half extent becomes 3 and the axis
        // is noted as negative.
        const float value = m_Size[i] * scale[i] * multiplier[i];
        float half = value / 2.0f;
        if (half < 0.0f)
        {
            negative = true;
            half = std::fabs(value) / 2.0f;
        }
        // NaN sizes fall back to the minimum too.
        result[i] = half > kBoxColliderMinimumHalfExtent ? half : kBoxColliderMinimumHalfExtent;
    }
    if (negative && m_Shape != nullptr)
    {
        m_NegativeScaleWarning.message = kNegativeScaleWarning;
        m_NegativeScaleWarning.pending = 1;
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->QueueWarning(m_NegativeScaleWarning);
    }
    return result;
}

Vector3f BoxCollider::GetWorldCenter() const
{
    Transform* transform = GetTransform();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

physx::PxTransform BoxCollider::CalculateTransform() const
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return physx::PxTransform();
    // The centre is already part of the position, so the pose describes the middle of the box, not
    // the object's origin.
    return ToKitPose(transform->GetRotation(), GetWorldCenter());
}

void BoxCollider::Create(Rigidbody* ignoreRigidbody)
{
    if (m_Shape != nullptr)
        Cleanup();
    // The shape must exist for the warning to be queued, so the extents are
    // computed again once it does.
    CreateWithGeometry(physx::PxBoxGeometry(ToKit(GetScaledHalfExtents())), ignoreRigidbody);
    if (m_Shape != nullptr)
        GetScaledHalfExtents();
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    physx::PxBoxGeometry box;
    // Fails when the shape does not hold a box, in which case its geometry is left alone.
    if (!m_Shape->getBoxGeometry(box))
        return;
    box.halfExtents = ToKit(GetScaledHalfExtents());
    m_Shape->setGeometry(box);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    if (m_Shape == nullptr)
        return;
    // The geometry is updated before the mass, which is worked out from the attached shapes.
    ScaleChanged();
    UpdateAttachedRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(static_cast<int32_t>(0x80000003u));
}

// Fits the box to the renderer's local bounds, or falls back to a centred unit box when there is
// no object, no bounds or a zero extent.
void BoxCollider::SmartReset()
{
    GameObject* gameObject = GetGameObject();
    AABB bounds;
    if (gameObject == nullptr || !GetRendererLocalBounds(*gameObject, bounds) || bounds.m_Extent == Vector3f())
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f());
        return;
    }
    // Bounds store half sizes: an extent of (0.5, 1, 0.5) gives a size of (1, 2, 1).
    SetSize(bounds.m_Extent * 2.0f);
    SetCenter(bounds.m_Center);
    // A statically combined mesh was built in world space from the originals,
    // so the box fitted to it need not match the object.
    m_StaticBatchingWarning.Unlink();
    const auto* renderer =
        static_cast<const Renderer*>(gameObject->FindComponentOfType(Renderer::GetClassInfoStatic()));
    // A non-zero submesh count marks a renderer that is part of a static batch. Without a shape no
    // warning is queued.
    if (renderer != nullptr && renderer->GetStaticBatchInfo().subMeshCount != 0 && m_Shape != nullptr)
    {
        m_StaticBatchingWarning.message = kStaticBatchingWarning;
        m_StaticBatchingWarning.pending = 1;
        if (PhysicsManager* manager = GetPhysicsManager())
            manager->QueueWarning(m_StaticBatchingWarning);
    }
}

void BoxCollider::OnLoaded(int32_t loadMode)
{
    // Loaded fields reach an existing shape: geometry, pose and mass.
    if (m_Shape != nullptr)
    {
        ScaleChanged();
        TransformChanged(static_cast<int32_t>(0x80000003u));
        UpdateAttachedRigidbodyMass();
    }
    Super::OnLoaded(loadMode);
}

void BoxCollider::Cleanup()
{
    // Unlinked before the base class cleans up, so the queue is not left holding records of a
    // collider being torn down. Create also comes through here when it replaces a shape.
    m_NegativeScaleWarning.Unlink();
    m_StaticBatchingWarning.Unlink();
    Super::Cleanup();
}

void BoxCollider::CleanupBeforeDestroy()
{
    // Destruction takes this separate path, so the records have to be unlinked here too: they are
    // members and vanish with the object.
    m_NegativeScaleWarning.Unlink();
    m_StaticBatchingWarning.Unlink();
    Super::CleanupBeforeDestroy();
}
