// Natives of VeltoEngine.Transform and VeltoEngine.RectTransform: thin
// bridges that move value types across by reference and call the transform
// operation. Value types arrive as the caller's storage, laid out as the
// engine's own (Vector3f, Quaternionf, Matrix4x4f, Vector2f, Rectf).
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cstring>

#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ScriptTransform = VeltoEngine::Transform;

// The natives that act on a plain transform start here, in a statement of its own, so a bad self
// raises before the other arguments are examined.
Transform* TransformNativesSelf(ScriptTransform* self)
{
    return NativeObjectOrThrow<Transform>(self);
}

// Parent, root, child and path lookups all send their result through here. It makes no null test
// of its own and passes the pointer straight to ScriptWrapperOf.
ScriptTransform* TransformNativesWrap(Transform* transform)
{
    return WrapperAs<ScriptTransform>(ScriptWrapperOf(transform));
}

// The getter is a template argument, so each instantiation is an ordinary function whose address
// can be registered. Get has to return V by value; getters that return a reference do not match
// and need a template like RectTransformGet.
template <typename V, V (Transform::*Get)() const>
void TransformGet(ScriptTransform* self, V* out)
{
    Transform* transform = TransformNativesSelf(self);
    *RequireNonNull(out) = (transform->*Get)();
}

// The setter receives a reference to the caller's own storage, not a copy. TransformGet and
// TransformSet for the same V have the same function type, so the compiler cannot notice one
// registered in place of the other.
template <typename V, void (Transform::*Set)(const V&)>
void TransformSet(ScriptTransform* self, V* value)
{
    Transform* transform = TransformNativesSelf(self);
    (transform->*Set)(*RequireNonNull(value));
}

void TransformGetWorldToLocalMatrix(ScriptTransform* self, Matrix4x4f* out)
{
    Transform* transform = TransformNativesSelf(self);
    // The matrix is held in a local first, so that the copy below has an addressable source.
    const Matrix4x4f matrix = transform->GetWorldToLocalMatrix();
    // 64 bytes are 16 floats of 4 bytes. They are copied raw, so the script matrix must keep its
    // elements in the same order as Matrix4x4f.
    std::memcpy(RequireNonNull(out), &matrix, 64);
}

ScriptTransform* TransformGetParentInternal(ScriptTransform* self)
{
    return TransformNativesWrap(TransformNativesSelf(self)->GetParent());
}

// Assigning the parent property keeps the world position, exactly as SetParent does when its flag
// is true.
void TransformSetParentInternal(ScriptTransform* self, ScriptTransform* parent)
{
    Transform* transform = TransformNativesSelf(self);
    // Self must exist, but the parent may be missing: a null or destroyed parent is passed to
    // SetParent as null and does not raise here.
    transform->SetParent(NativeObjectOrNullTyped<Transform>(parent), kTransformWorldPositionStays);
}

void TransformSetParent(ScriptTransform* self, ScriptTransform* parent, int32_t worldPositionStays)
{
    Transform* transform = TransformNativesSelf(self);
    // When the flag is false the options are 0, so the world position is not asked to stay.
    transform->SetParent(NativeObjectOrNullTyped<Transform>(parent),
                         ScriptBoolean(worldPositionStays) ? kTransformWorldPositionStays : 0);
}

// The rotation whose forward axis points at the target; a target at the
// transform's own position leaves the rotation as it is.
void TransformLookAt(ScriptTransform* self, Vector3f* worldPosition, Vector3f* worldUp)
{
    Transform* transform = TransformNativesSelf(self);
    // The direction runs from the transform to the target in world space and is not normalised;
    // its length is needed again below.
    const Vector3f direction = *RequireNonNull(worldPosition) - transform->GetPosition();
    Quaternionf rotation = Quaternionf::Identity();
    // The normal path uses the up vector and fills rotation directly. The block below runs only
    // when no rotation could be built from this direction and up vector.
    if (!QuaternionLookingAlong(direction, *RequireNonNull(worldUp), rotation))
    {
        const float length = Magnitude(direction);
        // Written as a negated comparison so that NaN also returns: a NaN length is not greater
        // than 1e-5, and the rotation stays untouched. A target 0.000001 away returns here too.
        if (!(length > 1e-5f))
            return;
        Matrix3x3f matrix;
        // The fallback turns the forward axis (0, 0, 1) onto the direction and ignores the up
        // vector. Dividing by the length makes both inputs unit vectors: an offset of (0, 2, 0)
        // has length 2 and becomes (0, 1, 0). The test above keeps this from dividing by zero.
        matrix.FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), direction / length);
        rotation = QuaternionFromRotationMatrix(matrix);
    }
    // Both paths meet here, and this is the one place where the transform is changed.
    transform->SetRotation(rotation);
}

// One body serves points and directions, both to and from world space; the template argument picks
// the conversion. Convert returns by value, so the result is complete before it is stored, and
// value and result may be the same storage.
template <Vector3f (Transform::*Convert)(const Vector3f&) const>
void TransformConvert(ScriptTransform* self, Vector3f* value, Vector3f* result)
{
    Transform* transform = TransformNativesSelf(self);
    *RequireNonNull(result) = (transform->*Convert)(*RequireNonNull(value));
}

ScriptTransform* TransformGetRoot(ScriptTransform* self)
{
    return TransformNativesWrap(TransformNativesSelf(self)->GetRoot());
}

int32_t TransformGetChildCount(ScriptTransform* self)
{
    // The engine counts in size_t while script expects a 32-bit integer, hence the cast.
    return static_cast<int32_t>(TransformNativesSelf(self)->GetChildrenCount());
}

ScriptTransform* TransformGetChild(ScriptTransform* self, int32_t index)
{
    Transform* transform = TransformNativesSelf(self);
    // The negative test comes first, so the cast to size_t only ever sees valid values. With three
    // children, 0 to 2 pass, while -1 and 3 raise.
    if (index < 0 || static_cast<size_t>(index) >= transform->GetChildrenCount())
        RaiseVeltoException("Transform child out of bounds");
    return TransformNativesWrap(transform->GetChild(static_cast<size_t>(index)));
}

void TransformSetAsFirstSibling(ScriptTransform* self)
{
    TransformNativesSelf(self)->SetSiblingIndex(0, true);
}

ScriptTransform* TransformFind(ScriptTransform* self, System::String* path)
{
    Transform* transform = TransformNativesSelf(self);
    // The converted path is kept in a named local because c_str() points into it, and it must live
    // until the search has finished.
    core::string text = ScriptStringToEngineString(path);
    return TransformNativesWrap(transform->FindChildByPath(text.c_str(), false));
}

int32_t TransformIsChildOf(ScriptTransform* self, ScriptTransform* parent)
{
    Transform* transform = TransformNativesSelf(self);
    // Unlike SetParent, this needs a real second transform: IsChildOf takes a reference, so a
    // missing parent raises instead of answering false.
    return ScriptBooleanResult(transform->IsChildOf(*NativeObjectOrThrow<Transform>(parent)));
}

// Rect transforms.
UI::RectTransform* RectTransformNativesSelf(ScriptTransform* self)
{
    // The wrapper arrives typed as a plain Transform, and it is the template argument that asks
    // for a RectTransform. The rect natives use this in place of TransformNativesSelf because the
    // members they call belong to that type.
    return NativeObjectOrThrow<UI::RectTransform>(self);
}

void RectTransformGetRect(ScriptTransform* self, Rectf* out)
{
    UI::RectTransform* rect = RectTransformNativesSelf(self);
    // The rectangle is copied into a local before being written out, so the caller receives values
    // and no link to the transform.
    const Rectf value = rect->GetRect();
    // 16 bytes are the four floats of a Rectf. As with the matrix above, the script's Rect has to
    // hold them in the same order.
    std::memcpy(RequireNonNull(out), &value, 16);
}

// The counterpart of TransformGet for getters that return a const reference. The assignment copies
// the vector, so script does not hold on to the transform's own field.
template <const Vector2f& (UI::RectTransform::*Get)() const>
void RectTransformGet(ScriptTransform* self, Vector2f* out)
{
    UI::RectTransform* rect = RectTransformNativesSelf(self);
    *RequireNonNull(out) = (rect->*Get)();
}

// Here V is fixed to Vector2f, since the anchors, position, size and pivot registered below all
// share that type.
template <void (UI::RectTransform::*Set)(const Vector2f&)>
void RectTransformSet(ScriptTransform* self, Vector2f* value)
{
    UI::RectTransform* rect = RectTransformNativesSelf(self);
    (rect->*Set)(*RequireNonNull(value));
}
} // namespace

// Binds script names to the natives above, most of them template instantiations. A property's
// getter and setter share the same parameter list and native type, so only the name and the chosen
// template keep them apart; check both when adding a pair.
void RegisterTransformNatives()
{
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_get_position", "VeltoEngine.Vector3&",
                         &TransformGet<Vector3f, &Transform::GetPosition>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_set_position", "VeltoEngine.Vector3&",
                         &TransformSet<Vector3f, &Transform::SetPosition>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_get_localPosition", "VeltoEngine.Vector3&",
                         &TransformGet<Vector3f, &Transform::GetLocalPosition>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_set_localPosition", "VeltoEngine.Vector3&",
                         &TransformSet<Vector3f, &Transform::SetLocalPosition>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_get_rotation", "VeltoEngine.Quaternion&",
                         &TransformGet<Quaternionf, &Transform::GetRotation>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_set_rotation", "VeltoEngine.Quaternion&",
                         &TransformSet<Quaternionf, &Transform::SetRotation>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_get_localRotation", "VeltoEngine.Quaternion&",
                         &TransformGet<Quaternionf, &Transform::GetLocalRotation>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_set_localRotation", "VeltoEngine.Quaternion&",
                         &TransformSet<Quaternionf, &Transform::SetLocalRotation>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_get_localScale", "VeltoEngine.Vector3&",
                         &TransformGet<Vector3f, &Transform::GetLocalScale>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_set_localScale", "VeltoEngine.Vector3&",
                         &TransformSet<Vector3f, &Transform::SetLocalScale>);
    // Only a getter is registered for this scale, while localScale above has both directions.
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_get_lossyScale", "VeltoEngine.Vector3&",
                         &TransformGet<Vector3f, &Transform::GetLossyScale>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_get_worldToLocalMatrix", "VeltoEngine.Matrix4x4&",
                         &TransformGetWorldToLocalMatrix);
    // This getter returns the wrapper itself and so has an empty list, where the vector properties
    // write through a reference.
    RegisterEngineNative("VeltoEngine.Transform::get_parentInternal", "", &TransformGetParentInternal);
    RegisterEngineNative("VeltoEngine.Transform::set_parentInternal", "VeltoEngine.Transform",
                         &TransformSetParentInternal);
    RegisterEngineNative("VeltoEngine.Transform::SetParent", "VeltoEngine.Transform,System.Boolean",
                         &TransformSetParent);
    // Here the transform is listed as the first parameter, followed by the target position and the
    // up vector, in the order the native takes them.
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_CALL_LookAt",
                         "VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&", &TransformLookAt);
    // The four conversions share one signature, so the template argument is all that separates a
    // direction from a point, or a conversion from its inverse.
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_CALL_TransformDirection",
                         "VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&",
                         &TransformConvert<&Transform::TransformDirection>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_CALL_InverseTransformDirection",
                         "VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&",
                         &TransformConvert<&Transform::InverseTransformDirection>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_CALL_TransformPoint",
                         "VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&",
                         &TransformConvert<&Transform::TransformPoint>);
    RegisterEngineNative("VeltoEngine.Transform::INTERNAL_CALL_InverseTransformPoint",
                         "VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&",
                         &TransformConvert<&Transform::InverseTransformPoint>);
    RegisterEngineNative("VeltoEngine.Transform::get_root", "", &TransformGetRoot);
    RegisterEngineNative("VeltoEngine.Transform::get_childCount", "", &TransformGetChildCount);
    RegisterEngineNative("VeltoEngine.Transform::GetChild", "System.Int32", &TransformGetChild);
    RegisterEngineNative("VeltoEngine.Transform::SetAsFirstSibling", "", &TransformSetAsFirstSibling);
    RegisterEngineNative("VeltoEngine.Transform::Find", "System.String", &TransformFind);
    RegisterEngineNative("VeltoEngine.Transform::IsChildOf", "VeltoEngine.Transform", &TransformIsChildOf);

    // The rectangle has a getter and no setter here; the anchor, position, size and pivot
    // properties that follow come in pairs.
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_get_rect", "VeltoEngine.Rect&", &RectTransformGetRect);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_get_anchorMin", "VeltoEngine.Vector2&",
                         &RectTransformGet<&UI::RectTransform::GetAnchorMin>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_set_anchorMin", "VeltoEngine.Vector2&",
                         &RectTransformSet<&UI::RectTransform::SetAnchorMin>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_get_anchorMax", "VeltoEngine.Vector2&",
                         &RectTransformGet<&UI::RectTransform::GetAnchorMax>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_set_anchorMax", "VeltoEngine.Vector2&",
                         &RectTransformSet<&UI::RectTransform::SetAnchorMax>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_get_anchoredPosition", "VeltoEngine.Vector2&",
                         &RectTransformGet<&UI::RectTransform::GetAnchoredPosition>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_set_anchoredPosition", "VeltoEngine.Vector2&",
                         &RectTransformSet<&UI::RectTransform::SetAnchoredPosition>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_get_sizeDelta", "VeltoEngine.Vector2&",
                         &RectTransformGet<&UI::RectTransform::GetSizeDelta>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_set_sizeDelta", "VeltoEngine.Vector2&",
                         &RectTransformSet<&UI::RectTransform::SetSizeDelta>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_get_pivot", "VeltoEngine.Vector2&",
                         &RectTransformGet<&UI::RectTransform::GetPivot>);
    RegisterEngineNative("VeltoEngine.RectTransform::INTERNAL_set_pivot", "VeltoEngine.Vector2&",
                         &RectTransformSet<&UI::RectTransform::SetPivot>);
}
