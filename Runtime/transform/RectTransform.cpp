/*
 * Keeps a user-interface rectangle and the transform's local position in step, in both directions.
 * A setter stores its layout value and calls UpdateRect, which has RecalculateRect derive the
 * rectangle and the local x and y from the parent's rectangle, then takes a changed rectangle down
 * to the children before announcing it. In the other direction OnTransformChanged turns a direct
 * move into a new anchored position; the layout flags its own moves so that they do not come back
 * this way. ResetRectValues and the reading of stored fields only mark the rectangle dirty, and
 * GetRect or the next UpdateRect settles it.
 */
#include "Runtime/transform/RectTransform.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/transform/TransformHierarchy.h"
#include "Runtime/transform/TransformTree.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(UI::RectTransform, "RectTransform", "UI", 224, kClassFlagsNone,
                                            &UI::RectTransform::InitializeClass, nullptr,
                                            &UI::RectTransform::CleanupClass)

ScriptMessageId kOnRectTransformRemoved("OnRectTransformRemoved", kMessageSendToScripts);
ScriptMessageId kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", kMessageSendToScripts);

namespace
{
constexpr int32_t kRectTransformSetterMaxUlps = 10;
constexpr int32_t kRectTransformPositionMoved = 1;
constexpr int32_t kRectTransformRectChanged = 2;
// Load modes whose recomputation is not announced: 1, 4 (clones) and 8
// (activation) all have a bit of 0xD.
constexpr int32_t kRectTransformSilentLoadModes = 0xD;

class NullReapplyDrivenPropertiesService final : public IReapplyDrivenPropertiesService
{
public:
    void ReapplyDrivenProperties(UI::RectTransform&) override
    {
        LogServiceSkippedOnce("RectTransform: no ReapplyDrivenProperties, driven values not reapplied");
    }
};
// Defined ahead of its slot because statics of one source file are constructed in order and the
// slot's constructor is handed this object.
NullReapplyDrivenPropertiesService s_NullReapplyDrivenProperties;
OwnerServiceSlot<IReapplyDrivenPropertiesService> s_ReapplyDrivenPropertiesSlot("ReapplyDrivenProperties",
                                                                                s_NullReapplyDrivenProperties);

// Leaves size and bounds unwritten, so a caller must test the result before reading them.
class NullSpriteRectService final : public ISpriteRectService
{
public:
    bool GetSpriteRect(Velto::Component&, Vector2f&, AABB&) override
    {
        LogServiceSkippedOnce("RectTransform: no SpriteRect, a rectangle sized to its sprite takes size 1");
        return false;
    }
};
NullSpriteRectService s_NullSpriteRect;
OwnerServiceSlot<ISpriteRectService> s_SpriteRectSlot("SpriteRect", s_NullSpriteRect);

// The tolerance scales with the magnitude: near 100 one step is about 0.0000076, so ten steps
// ignore changes up to about 0.000076, while a stored 0 still accepts a value as small as 1e-30. A
// NaN with the same bits has distance 0 and counts as equal.
bool RectTransformFloatUlpsEqual(float a, float b, int32_t maxUlps)
{
    int32_t ia = 0;
    int32_t ib = 0;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    if ((ia < 0) != (ib < 0))
        return a == b;
    // Of one sign the bit patterns are ordered like the magnitudes, so their
    // distance counts the representable floats between the two.
    const int64_t distance = std::llabs(static_cast<int64_t>(ia) - static_cast<int64_t>(ib));
    return distance <= maxUlps;
}

Vector2f RectTransformScale(const Vector2f& a, const Vector2f& b)
{
    return Vector2f(a.x * b.x, a.y * b.y);
}

void RectTransformOnTransformChangedHandler(Object* receiver, int32_t, MessageData& data)
{
    static_cast<UI::RectTransform*>(receiver)->OnTransformChanged(data.m_Int);
}
} // namespace

OwnerServiceSlot<IReapplyDrivenPropertiesService>& ReapplyDrivenPropertiesServiceSlot()
{
    return s_ReapplyDrivenPropertiesSlot;
}

OwnerServiceSlot<ISpriteRectService>& SpriteRectServiceSlot()
{
    return s_SpriteRectSlot;
}

bool CompareVector2ApproximatelyUlps(const Vector2f& a, const Vector2f& b, int32_t maxUlps)
{
    return RectTransformFloatUlpsEqual(a.x, b.x, maxUlps) && RectTransformFloatUlpsEqual(a.y, b.y, maxUlps);
}

namespace UI
{
RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode)
    : Transform(label, mode)
    , m_RectDirty(true)
{
    ResetRectValues();
    // Set separately because ResetRectValues leaves the anchored position alone, which
    // ResetRectFields relies on.
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
}

RectTransform::~RectTransform() = default;

void RectTransform::InitializeClass()
{
    RegisterFieldRename("RectTransform", "m_Position", "m_AnchoredPosition");
    GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), kOnTransformChanged,
                                         &RectTransformOnTransformChangedHandler,
                                         GetMessageParameterClass(kMessageParameterInt));
    // After the Transform class, which creates the change dispatch.
    RegisterWorldCornersSystem();
}

void RectTransform::CleanupClass()
{
    ReleaseWorldCornersSystem();
    s_ReapplyDrivenPropertiesSlot.Register(nullptr);
}

// Both anchors at the parent's centre span nothing, so the size is the size delta itself, 100 by
// 100 whatever the parent's size. Nothing is recomputed here; the local position also keeps its
// old value until the next recalculation.
void RectTransform::ResetRectValues()
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_RectDirty = true;
    MarkRectChangedForWatchers();
}

void RectTransform::Reset()
{
    Transform::Reset();
    ResetRectValues();
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
}

void RectTransform::ResetRectFields()
{
    // The defaults must come first, since fitting to a sprite overwrites the size delta and may
    // overwrite the pivot.
    ResetRectValues();
    FitToSpriteRenderer();
}

void RectTransform::OnLoaded(int32_t loadMode)
{
    Transform::OnLoaded(loadMode);
    // The mask decides the announcement: mode 4 & 0xD is 4, so a clone stays silent, while mode 2
    // & 0xD is 0 and is announced.
    UpdateRect((loadMode & kRectTransformSilentLoadModes) == 0);
    SendReapplyDrivenProperties();
}

void RectTransform::Deactivate(int32_t mode)
{
    Transform::Deactivate(mode);
    if (mode == 1)
    {
        MessageData noData;
        SendMessageToHierarchy(kOnRectTransformRemoved, noData);
    }
    SendReapplyDrivenProperties();
}

void RectTransform::TakeMergedLocalPosition(const Vector3f& position)
{
    // No dirty mark is needed: the kept rectangle is relative to the pivot and depends on size and
    // pivot, not on the anchored position.
    SetAnchoredPositionNoNotify(Vector2f(position.x, position.y));
}

Rectf RectTransform::GetRect()
{
    if (m_RectDirty)
        UpdateRect(false);
    return m_Rect;
}

// The value is stored as given, neither clamped to 0..1 nor ordered against the other anchor.
void RectTransform::SetAnchorMin(const Vector2f& value)
{
    if (CompareVector2ApproximatelyUlps(value, m_AnchorMin, kRectTransformSetterMaxUlps))
        return;
    m_AnchorMin = value;
    UpdateRect(true);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    if (CompareVector2ApproximatelyUlps(value, m_AnchorMax, kRectTransformSetterMaxUlps))
        return;
    m_AnchorMax = value;
    UpdateRect(true);
}

// Changes the local position only. The rectangle in its own space stays the same, so UpdateRect
// stops before the children and no dimensions message is sent.
void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    if (CompareVector2ApproximatelyUlps(value, m_AnchoredPosition, kRectTransformSetterMaxUlps))
        return;
    m_AnchoredPosition = value;
    UpdateRect(true);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    if (CompareVector2ApproximatelyUlps(value, m_SizeDelta, kRectTransformSetterMaxUlps))
        return;
    m_SizeDelta = value;
    UpdateRect(true);
}

// With coinciding anchors the local position stays and the rectangle shifts around it: at width
// 100, going from pivot 0.5 to 0 moves the rectangle's x from -50 to 0. With anchors apart, the
// local position also moves, by the anchors' span times the pivot change.
void RectTransform::SetPivot(const Vector2f& value)
{
    if (CompareVector2ApproximatelyUlps(value, m_Pivot, kRectTransformSetterMaxUlps))
        return;
    m_Pivot = value;
    UpdateRect(true);
}

// The parent's rectangle has its origin at the parent's pivot, which is also the origin of this
// transform's local position, so no conversion is needed. Example: parent (-200, -100, 400, 200),
// anchors 0 and 1, size delta (-20, -20), pivot 0.5, anchored position 0. Low is (-200, -100),
// high (200, 100), the size 380 by 180 and the offset (-10, -10), giving the corner (-190, -90): a
// margin of 10 on each side.
Rectf RectTransform::GetParentRelativeRect()
{
    Rectf parent;
    if (Transform* father = GetParent(); father != nullptr && father->IsRectTransform())
        parent = static_cast<RectTransform*>(father)->GetRect();

    const Vector2f low(parent.x + parent.width * m_AnchorMin.x, parent.y + parent.height * m_AnchorMin.y);
    const Vector2f high(parent.x + parent.width * m_AnchorMax.x, parent.y + parent.height * m_AnchorMax.y);
    const Vector2f size(high.x - low.x + m_SizeDelta.x, high.y - low.y + m_SizeDelta.y);
    const Vector2f offset = RectTransformScale(m_SizeDelta, m_Pivot);
    return Rectf(low.x + m_AnchoredPosition.x - offset.x, low.y + m_AnchoredPosition.y - offset.y, size.x, size.y);
}

// Changes state without telling scripts or children; the returned bits let UpdateRect decide on
// that. A caller that drops the bits loses the news, because a second call finds nothing left to
// change.
int32_t RectTransform::RecalculateRect()
{
    int32_t bits = 0;
    const Rectf relative = GetParentRelativeRect();
    const Vector2f pivotPosition(relative.x + relative.width * m_Pivot.x, relative.y + relative.height * m_Pivot.y);

    // The layout works on the live entry; a transform made without a load
    // gets its tree here (without one, the allocator reported it and the
    // stored values are all there is).
    EnsureTransformTree();
    if (GetTransformTree() != nullptr)
    {
        const Vector3f local = GetLocalPosition();
        if (pivotPosition.x != local.x || pivotPosition.y != local.y)
        {
            // The layout determines x and y only, so the present z is carried over.
            SetLocalPositionNoNotify(Vector3f(pivotPosition.x, pivotPosition.y, local.z));
            bits |= kRectTransformPositionMoved;
        }
    }

    // Same size as the parent-relative rectangle, but measured from the pivot: a width of 380 with
    // pivot 0.5 starts at x = -190.
    const Rectf rect(-relative.width * m_Pivot.x, -relative.height * m_Pivot.y, relative.width, relative.height);
    if (!(rect == m_Rect))
    {
        m_Rect = rect;
        bits |= kRectTransformRectChanged;
        MarkRectChangedForWatchers();
    }
    // Must be cleared before UpdateRect visits the children: each child asks this transform for
    // GetRect, and a rectangle still dirty would start the update again from there.
    m_RectDirty = false;
    return bits;
}

void RectTransform::UpdateRect(bool notify)
{
    const int32_t bits = RecalculateRect();
    if ((bits & kRectTransformPositionMoved) != 0 && notify && GetTransformTree() != nullptr)
    {
        // Flagged as the layout's own move, so that no rectangle transform
        // takes it for a direct one.
        TransformTree::SendTransformChanged(*GetTransformTree(), GetTransformIndex(),
                                            kTransformChangedPosition | kTransformChangedByRectLayout);
        QueueTransformTree(*GetTransformTree());
    }
    // A pure move ends here. Children are laid out against this rectangle in its own space, which
    // a move leaves unchanged.
    if ((bits & kRectTransformRectChanged) == 0)
        return;

    // The announcement below reaches scripts, and a child's announcement may
    // already have: walk the children by ID and check this one afterwards.
    const InstanceID selfID = GetInstanceID();
    dynamic_array<InstanceID> children(kMemTempAlloc);
    children.Reserve(GetChildrenCount());
    for (Transform* child : GetChildren())
    {
        if (child != nullptr && child->IsRectTransform())
            children.PushBack(child->GetInstanceID());
    }
    for (InstanceID childID : children)
    {
        // A child destroyed by an earlier child's scripts no longer resolves and is skipped; one
        // that was re-parented meanwhile recomputes against its present parent.
        if (RectTransform* child = ObjectCast<RectTransform>(ResolveInstanceID(childID)))
            child->UpdateRect(notify);
    }
    if (!notify || ResolveInstanceID(selfID) != this)
        return;
    // Sent after the children were updated, so a script that hears it can already read their new
    // rectangles.
    MessageData noData;
    DispatchMessage(kOnRectTransformDimensionsChange, noData);
}

void RectTransform::OnTransformChanged(int32_t flags)
{
    if ((flags & kTransformChangedParent) != 0)
    {
        // The layout values win over the local position: they are kept and applied to the new
        // parent's rectangle. Returning here ignores a position flag in the same message, which
        // would otherwise rewrite the anchored position.
        UpdateRect(true);
        return;
    }
    constexpr int32_t kRelevant =
        kTransformChangedPosition | kTransformChangedByRectLayout | kTransformChangedSiblingOrder;
    // Among these three flags, position must be the only one set. A move flagged as the layout's
    // own would otherwise feed back into the values it was derived from.
    if ((flags & kRelevant) != kTransformChangedPosition || GetTransformTree() == nullptr)
        return;

    const Vector3f local = GetLocalPosition();
    const Rectf relative = GetParentRelativeRect();
    // Adds the distance between the actual local position and the one the layout would give.
    // Example in x: anchored position 5, layout position 105, moved to 130 gives 5 + 130 - 105 =
    // 30. The layout position then becomes 130 too, so, rounding aside, the recalculation has
    // nothing to move.
    const Vector2f anchored(m_AnchoredPosition.x + local.x - (relative.x + relative.width * m_Pivot.x),
                            m_AnchoredPosition.y + local.y - (relative.y + relative.height * m_Pivot.y));
    // A driver's move only stores the value, without UpdateRect and therefore without any message
    // from here.
    if ((flags & kTransformChangedByDriver) != 0)
        m_AnchoredPosition = anchored;
    else
        SetAnchoredPosition(anchored);
}

void RectTransform::GetWorldRectPositionAndSize(Vector3f& position, Vector2f& size)
{
    // Read before the position, since a dirty rectangle is recomputed here and that may move the
    // transform. The size is in the transform's own units, without world scale.
    const Rectf rect = GetRect();
    size = Vector2f(rect.width, rect.height);
    EnsureTransformTree();
    position = GetTransformTree() != nullptr ? GetPosition() : GetSerializedLocalPosition();
}

void RectTransform::SetWorldRectPositionAndSize(const Vector3f& position, const Vector2f& size, bool notify)
{
    const Rectf relative = GetParentRelativeRect();
    // Adds the missing size to the delta, which works for any anchors: with a parent width of 400,
    // anchors 0 and 1 and a delta of -20 the width is 380; asking for 300 gives -20 + 300 - 380 =
    // -100, and 400 - 100 is 300.
    m_SizeDelta = Vector2f(m_SizeDelta.x + size.x - relative.width, m_SizeDelta.y + size.y - relative.height);
    RecalculateRect();

    if (GetTransformTree() != nullptr)
    {
        const Vector3f world = GetPosition();
        const Vector3f d(position.x - world.x, position.y - world.y, position.z - world.z);
        const Matrix4x4f toLocal =
            GetParent() != nullptr ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
        const Vector3f local = toLocal.MultiplyVector3(d);
        m_AnchoredPosition = Vector2f(m_AnchoredPosition.x + local.x, m_AnchoredPosition.y + local.y);
    }
    UpdateRect(notify);
}

void RectTransform::FitToSpriteRenderer()
{
    // Sizing to a sprite needs the sprite renderer's class; in a build
    // without it no game object can hold one.
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    const RuntimeClassInfo* spriteRenderer = FindClassByName("SpriteRenderer", 0);
    Velto::Component* renderer = spriteRenderer != nullptr ? gameObject->FindComponentOfType(spriteRenderer) : nullptr;
    if (renderer == nullptr)
        return;
    Vector2f size;
    AABB bounds;
    if (!s_SpriteRectSlot.Get().GetSpriteRect(*renderer, size, bounds))
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    SetSizeDelta(size);
    // A zero size on either axis would divide by zero below, so the pivot is then left as it is.
    if (size.x != 0.0f && size.y != 0.0f)
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        // Puts the pivot at the origin of the sprite's bounds. Example: size (2, 4), centre (0.5,
        // 0) and extent (1, 2) give a lowest corner of (-0.5, -2) and a pivot of (0.25, 0.5); with
        // coinciding anchors the rectangle then starts at -2 * 0.25 = -0.5, like the bounds.
        SetPivot(Vector2f(-(c.x - e.x) / size.x, -(c.y - e.y) / size.y));
    }
}

void RectTransform::SendReapplyDrivenProperties()
{
    s_ReapplyDrivenPropertiesSlot.Get().ReapplyDrivenProperties(*this);
}

template <typename TransferFunction>
void RectTransform::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_AnchorMin", m_AnchorMin);
    TransferField(transfer, "m_AnchorMax", m_AnchorMax);
    TransferField(transfer, "m_AnchoredPosition", m_AnchoredPosition);
    TransferField(transfer, "m_SizeDelta", m_SizeDelta);
    TransferField(transfer, "m_Pivot", m_Pivot);
    // The rectangle is not stored but derived, so new field values make it stale. Transfers that
    // only write the fields out leave it untouched.
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        m_RectDirty = true;
        MarkRectChangedForWatchers();
    }
}

VELTO_IMPLEMENT_TRANSFERS(RectTransform)
} // namespace UI
