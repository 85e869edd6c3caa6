/*
 * Carries script calls on transforms to the engine and brings the results back. Most accessors
 * hold a function-local static InternalCall and pass it to a small helper, which converts between
 * script and engine value types and hands the engine a pointer to a stack copy. The euler,
 * direction and translate or rotate members add no engine entry of their own: they combine those
 * accessors with quaternion and vector arithmetic. Child walks go through ChildEnumerator, which
 * asks its transform for the count and the child at each step. RectTransform adds its layout
 * values and one static event.
 */
#include "Scripts/VeltoEngine/Transform.h"

#include <array>
#include <bit>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/EngineValues.h"

namespace VeltoEngine
{
namespace
{
// A getter: the engine fills a zeroed value on the caller's stack.
template <typename Script>
Script TransformReadValue(InternalCall<void(Transform*, typename EngineValueOf<Script>::Type*)>& call, Transform* self)
{
    using Engine = typename EngineValueOf<Script>::Type;
    // The bit_cast from a zeroed byte array needs no default constructor, but Engine must be
    // trivially copyable. If the call writes nothing, the caller receives the all-zero value; for
    // a rotation that is four zero components, not the identity.
    Engine value = std::bit_cast<Engine>(std::array<unsigned char, sizeof(Engine)>{});
    // The pointer refers to this stack frame, so it is meaningful only for the duration of the
    // call.
    call(self, &value);
    return FromEngineValue<Script>(value);
}

// Counterpart of TransformReadValue. It has the same call type, so only the signature string given
// to the InternalCall tells a setter from a getter; passing the wrong s_Call would still compile.
template <typename Script>
void TransformWriteValue(InternalCall<void(Transform*, typename EngineValueOf<Script>::Type*)>& call, Transform* self,
                         const Script& script)
{
    // The call takes a non-const pointer, so it is given a converted local copy and the script
    // value stays untouched.
    typename EngineValueOf<Script>::Type value = ToEngineValue(script);
    call(self, &value);
}

// Shared path of the four point and direction conversions: one vector in, one vector out. The
// space and the direction of the conversion are decided entirely by which call is passed in.
Vector3 TransformConvertByCall(InternalCall<void(Transform*, Vector3f*, Vector3f*)>& call, Transform* self,
                               Vector3 input)
{
    Vector3f in = ToEngineValue(input);
    // A separate output, starting at zero, keeps the input and the result from sharing storage
    // while the engine works.
    Vector3f out(0.0f, 0.0f, 0.0f);
    call(self, &in, &out);
    return FromEngineValue<Vector3>(out);
}
} // namespace

Vector3 Transform::get_position()
{
    // The Vector3& in the signature corresponds to the Vector3f* in the template type: the value
    // travels by address and the call itself returns void. The other INTERNAL_get and INTERNAL_set
    // entries follow the same pattern.
    static InternalCall<void(Transform*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_get_position(VeltoEngine.Vector3&)");
    return TransformReadValue<Vector3>(s_Call, this);
}

void Transform::set_position(Vector3 value)
{
    static InternalCall<void(Transform*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_set_position(VeltoEngine.Vector3&)");
    TransformWriteValue(s_Call, this, value);
}

Vector3 Transform::get_localPosition()
{
    static InternalCall<void(Transform*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_get_localPosition(VeltoEngine.Vector3&)");
    return TransformReadValue<Vector3>(s_Call, this);
}

void Transform::set_localPosition(Vector3 value)
{
    static InternalCall<void(Transform*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_set_localPosition(VeltoEngine.Vector3&)");
    TransformWriteValue(s_Call, this, value);
}

Quaternion Transform::get_rotation()
{
    static InternalCall<void(Transform*, Quaternionf*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_get_rotation(VeltoEngine.Quaternion&)");
    return TransformReadValue<Quaternion>(s_Call, this);
}

void Transform::set_rotation(Quaternion value)
{
    static InternalCall<void(Transform*, Quaternionf*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_set_rotation(VeltoEngine.Quaternion&)");
    TransformWriteValue(s_Call, this, value);
}

Quaternion Transform::get_localRotation()
{
    static InternalCall<void(Transform*, Quaternionf*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_get_localRotation(VeltoEngine.Quaternion&)");
    return TransformReadValue<Quaternion>(s_Call, this);
}

void Transform::set_localRotation(Quaternion value)
{
    static InternalCall<void(Transform*, Quaternionf*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_set_localRotation(VeltoEngine.Quaternion&)");
    TransformWriteValue(s_Call, this, value);
}

Vector3 Transform::get_localScale()
{
    static InternalCall<void(Transform*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_get_localScale(VeltoEngine.Vector3&)");
    return TransformReadValue<Vector3>(s_Call, this);
}

void Transform::set_localScale(Vector3 value)
{
    static InternalCall<void(Transform*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_set_localScale(VeltoEngine.Vector3&)");
    TransformWriteValue(s_Call, this, value);
}

Vector3 Transform::get_lossyScale()
{
    static InternalCall<void(Transform*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_get_lossyScale(VeltoEngine.Vector3&)");
    return TransformReadValue<Vector3>(s_Call, this);
}

Matrix4x4 Transform::get_worldToLocalMatrix()
{
    static InternalCall<void(Transform*, Matrix4x4f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_get_worldToLocalMatrix(VeltoEngine.Matrix4x4&)");
    return TransformReadValue<Matrix4x4>(s_Call, this);
}

// Replaces the whole world rotation; the previous one is not read. SetLocalEulerDegrees does the
// same relative to the parent.
void Transform::SetWorldEulerDegrees(Vector3 euler)
{
    set_rotation(Quaternion::FromEulerVector(euler));
}

void Transform::SetLocalEulerDegrees(Vector3 euler)
{
    set_localRotation(Quaternion::FromEulerVector(euler));
}

// The angles are worked out from the stored quaternion, so they need not be the numbers last given
// to SetLocalEulerDegrees: different angle triples can describe the same rotation.
Vector3 Transform::LocalEulerDegrees()
{
    return get_localRotation().EulerDegrees();
}

// Turns the unit y axis by the world rotation. Scale does not enter, so the length stays 1 for a
// unit quaternion. An identity rotation gives (0, 1, 0), and a half turn about z gives (0, -1, 0).
Vector3 Transform::UpDirection()
{
    return Quaternion::RotateVector(get_rotation(), Vector3(0.0f, 1.0f, 0.0f));
}

// Same method as UpDirection, with the unit z axis: a half turn about y gives (0, 0, -1).
Vector3 Transform::ForwardDirection()
{
    return Quaternion::RotateVector(get_rotation(), Vector3(0.0f, 0.0f, 1.0f));
}

// Both branches write the world position; the space only decides how the offset is read. From (1,
// 0, 0), with the transform turned half way round y, an offset of (0, 0, 2) leads to (1, 0, 2) in
// world space and to (1, 0, -2) in its own.
void Transform::TranslateBy(Vector3 translation, Space space)
{
    if (space == Space::World)
    {
        set_position(Vector3::Add(translation, get_position()));
        return;
    }
    // The position is read before the offset is converted.
    const Vector3 position = get_position();
    // TransformDirection makes a further engine call, so this branch costs three calls where the
    // world branch costs two.
    set_position(Vector3::Add(position, TransformDirection(translation)));
}

// Adds a turn to the current rotation instead of replacing it. Quaternion products do not commute,
// so the side on which the turn is multiplied selects the axes it acts about.
void Transform::RotateByEuler(Vector3 eulerDegrees, Space space)
{
    const Quaternion turn = Quaternion::FromEulerDegrees(eulerDegrees.x, eulerDegrees.y, eulerDegrees.z);
    if (space == Space::Self)
    {
        // The turn stands on the right of the local rotation, so it is applied about the
        // transform's own, already rotated axes. Swapping the operands would turn it about the
        // parent's axes.
        set_localRotation(Quaternion::Multiply(get_localRotation(), turn));
        return;
    }
    // R * ((R⁻¹ * q) * R), R read each time it is used.
    const Quaternion inner = Quaternion::Multiply(Quaternion::Inverse(get_rotation()), turn);
    // Together with the last product this reduces algebraically to turn * R, a turn about the
    // world axes: R * R⁻¹ cancels. Nothing is written before set_rotation, so the reads of R all
    // see the rotation from before the turn. Shortening the chain could change the result in the
    // last bits, because each product rounds.
    const Quaternion outer = Quaternion::Multiply(inner, get_rotation());
    set_rotation(Quaternion::Multiply(get_rotation(), outer));
}

void Transform::LookAt(Vector3 worldPoint)
{
    static InternalCall<void(Transform*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_CALL_LookAt(VeltoEngine.Transform,VeltoEngine.Vector3&,VeltoEngine.Vector3&)");
    Vector3f point = ToEngineValue(worldPoint);
    // World up is fixed as y. The engine takes it as a separate vector, and callers of this
    // overload cannot choose another.
    Vector3f up(0.0f, 1.0f, 0.0f);
    s_Call(this, &point, &up);
}

// The four conversions below differ only in the engine entry they name. The Inverse pair goes from
// world space to the transform's own, the other pair the opposite way.
Vector3 Transform::TransformPoint(Vector3 point)
{
    static InternalCall<void(Transform*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_CALL_TransformPoint(VeltoEngine.Transform,VeltoEngine.Vector3&,"
        "VeltoEngine.Vector3&)");
    return TransformConvertByCall(s_Call, this, point);
}

Vector3 Transform::InverseTransformPoint(Vector3 point)
{
    static InternalCall<void(Transform*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_CALL_InverseTransformPoint(VeltoEngine.Transform,VeltoEngine.Vector3&,"
        "VeltoEngine.Vector3&)");
    return TransformConvertByCall(s_Call, this, point);
}

Vector3 Transform::TransformDirection(Vector3 direction)
{
    static InternalCall<void(Transform*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_CALL_TransformDirection(VeltoEngine.Transform,VeltoEngine.Vector3&,"
        "VeltoEngine.Vector3&)");
    return TransformConvertByCall(s_Call, this, direction);
}

Vector3 Transform::InverseTransformDirection(Vector3 direction)
{
    static InternalCall<void(Transform*, Vector3f*, Vector3f*)> s_Call(
        "VeltoEngine.Transform::INTERNAL_CALL_InverseTransformDirection(VeltoEngine.Transform,VeltoEngine.Vector3&,"
        "VeltoEngine.Vector3&)");
    return TransformConvertByCall(s_Call, this, direction);
}

Ref<Transform> Transform::get_parent()
{
    // The engine returns a raw pointer that becomes a Ref on return, so a null result turns into a
    // null Ref. get_root, GetChild and Find return their transforms the same way.
    static InternalCall<Transform*(Transform*)> s_Call("VeltoEngine.Transform::get_parentInternal()");
    return s_Call(this);
}

// The class test comes before the engine call and only logs: after the warning the parent is still
// set. SetParent uses its own engine entry and never reaches this check, whichever pose option is
// chosen.
void Transform::set_parent(Ref<Transform> parent)
{
    // Only exactly a rectangle transform is warned about, not a class derived
    // from it.
    if (GetClass() == ambrel::ClassOf<RectTransform>())
    {
        Debug::LogAsWarningWithContext(
            System::String::New("The parent of a RectTransform was set through the parent property, which keeps "
                                "its world pose; SetParent with keepWorldPose false keeps its local layout "
                                "instead."),
            Ref<Object>(this));
    }
    static InternalCall<void(Transform*, Transform*)> s_Call(
        "VeltoEngine.Transform::set_parentInternal(VeltoEngine.Transform)");
    // A null parent is passed on as a null pointer; nothing here treats it specially.
    s_Call(this, parent.Get());
}

void Transform::SetParent(Ref<Transform> parent, bool keepWorldPose)
{
    static InternalCall<void(Transform*, Transform*, int32_t)> s_Call(
        "VeltoEngine.Transform::SetParent(VeltoEngine.Transform,System.Boolean)");
    // The boolean crosses as a 32-bit integer, 1 or 0, although the signature names
    // System.Boolean. IsChildOf receives its answer in the same form and tests it against zero.
    s_Call(this, parent.Get(), keepWorldPose ? 1 : 0);
}

Ref<Transform> Transform::get_root()
{
    static InternalCall<Transform*(Transform*)> s_Call("VeltoEngine.Transform::get_root()");
    return s_Call(this);
}

int32_t Transform::get_childCount()
{
    static InternalCall<int32_t(Transform*)> s_Call("VeltoEngine.Transform::get_childCount()");
    return s_Call(this);
}

// The index is not checked on this side; it reaches the engine as given, negative values included.
Ref<Transform> Transform::GetChild(int32_t index)
{
    static InternalCall<Transform*(Transform*, int32_t)> s_Call("VeltoEngine.Transform::GetChild(System.Int32)");
    return s_Call(this, index);
}

Ref<Transform> Transform::Find(Ref<System::String> path)
{
    static InternalCall<Transform*(Transform*, System::String*)> s_Call("VeltoEngine.Transform::Find(System.String)");
    return s_Call(this, path.Get());
}

bool Transform::IsChildOf(Ref<Transform> parent)
{
    static InternalCall<int32_t(Transform*, Transform*)> s_Call(
        "VeltoEngine.Transform::IsChildOf(VeltoEngine.Transform)");
    return s_Call(this, parent.Get()) != 0;
}

void Transform::SetAsFirstSibling()
{
    static InternalCall<void(Transform*)> s_Call("VeltoEngine.Transform::SetAsFirstSibling()");
    s_Call(this);
}

// Each call creates a fresh enumerator, so nested or repeated walks over one transform keep
// separate positions.
Ref<Transform::ChildEnumerator> Transform::GetEnumerator()
{
    Ref<ChildEnumerator> enumerator = New<ChildEnumerator>();
    enumerator->m_Outer = this;
    // Starting one before the first child lets the first MoveNext land on index 0.
    enumerator->m_CurrentIndex = -1;
    return enumerator;
}

// Advances first and then compares. With two children the index goes 0, 1, 2 and the results are
// true, true, false. The index also moves on a failing call, so it keeps growing if MoveNext is
// called past the end; Reset puts it back to -1.
bool Transform::ChildEnumerator::MoveNext()
{
    // Read again at each step: if one of three children is removed after the first step, the count
    // becomes 2 and the walk ends after index 1.
    const int32_t count = m_Outer->get_childCount();
    return ++m_CurrentIndex < count;
}

// Meaningful only after MoveNext has returned true. Before that the index is -1, and past the end
// it is at least the child count. The child is fetched anew on each call, so a change in the
// hierarchy between two calls can give a different one.
Ref<Transform> Transform::ChildEnumerator::CurrentTransform()
{
    return m_Outer->GetChild(m_CurrentIndex);
}

// The interface's untyped form of CurrentTransform; the same child is returned as a
// System::Object.
Ref<System::Object> Transform::ChildEnumerator::get_Current()
{
    return CurrentTransform();
}

// The three IEnumerator methods are registered as virtual, matching their overrides.
// CurrentTransform is left out, which makes it a helper for C++ callers.
void Transform::ChildEnumerator::DescribeClass(ambrel::ClassBuilder<ChildEnumerator>& c)
{
    c.Implements<System::Collections::IEnumerator>()
        .Field("m_Outer", &ChildEnumerator::m_Outer, ambrel::kFieldPrivate)
        .Field("m_CurrentIndex", &ChildEnumerator::m_CurrentIndex, ambrel::kFieldPrivate)
        .Method<&ChildEnumerator::MoveNext>("MoveNext", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ChildEnumerator::get_Current>("get_Current", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&ChildEnumerator::Reset>("Reset", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// Registers the plain accessors and hierarchy members under their script names. The members
// composed in C++, such as TranslateBy and UpDirection, are not in the list.
void Transform::DescribeClass(ambrel::ClassBuilder<Transform>& c)
{
    c.Parent<Component>()
        .Method<&Transform::get_position>("get_position")
        .Method<&Transform::set_position>("set_position")
        .Method<&Transform::get_localPosition>("get_localPosition")
        .Method<&Transform::set_localPosition>("set_localPosition")
        .Method<&Transform::get_rotation>("get_rotation")
        .Method<&Transform::set_rotation>("set_rotation")
        .Method<&Transform::get_localRotation>("get_localRotation")
        .Method<&Transform::set_localRotation>("set_localRotation")
        .Method<&Transform::get_localScale>("get_localScale")
        .Method<&Transform::set_localScale>("set_localScale")
        .Method<&Transform::get_lossyScale>("get_lossyScale")
        .Method<&Transform::get_parent>("get_parent")
        .Method<&Transform::set_parent>("set_parent")
        .Method<&Transform::get_root>("get_root")
        .Method<&Transform::get_childCount>("get_childCount")
        .Method<&Transform::GetChild>("GetChild")
        .Method<&Transform::Find>("Find")
        .Method<&Transform::IsChildOf>("IsChildOf")
        .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling")
        .Method<&Transform::GetEnumerator>("GetEnumerator");
}
void RectTransform::add_reapplyDrivenProperties(Ref<ReapplyDrivenPropertiesHandler> handler)
{
    // Statics<RectTransform>() supplies the static fields, and the helper receives the field
    // itself, not a copy, because it has to replace the stored delegate.
    AddToDelegateField(Statics<RectTransform>().reapplyDrivenProperties, handler);
}

void RectTransform::remove_reapplyDrivenProperties(Ref<ReapplyDrivenPropertiesHandler> handler)
{
    RemoveFromDelegateField(Statics<RectTransform>().reapplyDrivenProperties, handler);
}

void RectTransform::SendReapplyDrivenProperties(Ref<RectTransform> driven)
{
    // The field is read once into a local, so the null test and the Invoke see the same delegate
    // even if a handler subscribes or unsubscribes while it runs. With no subscribers the event
    // does nothing.
    Ref<ReapplyDrivenPropertiesHandler> handlers = Statics<RectTransform>().reapplyDrivenProperties;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(driven);
}

Rect RectTransform::get_rect()
{
    static InternalCall<void(Transform*, Rectf*)> s_Call(
        "VeltoEngine.RectTransform::INTERNAL_get_rect(VeltoEngine.Rect&)");
    // Four floats do not fit the two-component helpers below, so the rectangle is read directly.
    // It starts as an empty rectangle at the origin, which is what the caller gets if the engine
    // writes nothing.
    Rectf rect(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(this, &rect);
    return Rect(rect.x, rect.y, rect.width, rect.height);
}

namespace
{
using RectVectorCall = InternalCall<void(Transform*, Vector2f*)>;

// Reads any of the two-component layout values. RectVectorCall has one shape for getters and
// setters alike, so the signature string alone decides which way the value flows.
Vector2 ReadRectVector(RectVectorCall& call, Transform* self)
{
    Vector2f value(0.0f, 0.0f);
    call(self, &value);
    return Vector2{value.x, value.y};
}

void WriteRectVector(RectVectorCall& call, Transform* self, Vector2 value)
{
    // A local engine vector gives the call an address to read from; value is a script type and is
    // copied component by component.
    Vector2f stored(value.x, value.y);
    call(self, &stored);
}
} // namespace

Vector2 RectTransform::get_pivot()
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_get_pivot(VeltoEngine.Vector2&)");
    return ReadRectVector(s_Call, this);
}

void RectTransform::set_pivot(Vector2 value)
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_set_pivot(VeltoEngine.Vector2&)");
    WriteRectVector(s_Call, this, value);
}

Vector2 RectTransform::get_anchorMin()
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_get_anchorMin(VeltoEngine.Vector2&)");
    return ReadRectVector(s_Call, this);
}

void RectTransform::set_anchorMin(Vector2 value)
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_set_anchorMin(VeltoEngine.Vector2&)");
    WriteRectVector(s_Call, this, value);
}

Vector2 RectTransform::get_anchorMax()
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_get_anchorMax(VeltoEngine.Vector2&)");
    return ReadRectVector(s_Call, this);
}

void RectTransform::set_anchorMax(Vector2 value)
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_set_anchorMax(VeltoEngine.Vector2&)");
    WriteRectVector(s_Call, this, value);
}

Vector2 RectTransform::get_anchoredPosition()
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_get_anchoredPosition(VeltoEngine.Vector2&)");
    return ReadRectVector(s_Call, this);
}

void RectTransform::set_anchoredPosition(Vector2 value)
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_set_anchoredPosition(VeltoEngine.Vector2&)");
    WriteRectVector(s_Call, this, value);
}

Vector2 RectTransform::get_sizeDelta()
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_get_sizeDelta(VeltoEngine.Vector2&)");
    return ReadRectVector(s_Call, this);
}

void RectTransform::set_sizeDelta(Vector2 value)
{
    static RectVectorCall s_Call("VeltoEngine.RectTransform::INTERNAL_set_sizeDelta(VeltoEngine.Vector2&)");
    WriteRectVector(s_Call, this, value);
}

void RectTransform::DescribeClass(ambrel::ClassBuilder<RectTransform>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // Naming Transform as the parent makes its registered members part of this class too, so only
    // the additions are listed.
    c.Parent<Transform>()
        .StaticField("reapplyDrivenProperties", &s_Statics.reapplyDrivenProperties, ambrel::kFieldPrivate)
        .Method<&RectTransform::add_reapplyDrivenProperties>("add_reapplyDrivenProperties", kStatic)
        .Method<&RectTransform::remove_reapplyDrivenProperties>("remove_reapplyDrivenProperties", kStatic)
        .Method<&RectTransform::SendReapplyDrivenProperties>("SendReapplyDrivenProperties",
                                                             ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&RectTransform::get_rect>("get_rect")
        .Method<&RectTransform::get_pivot>("get_pivot")
        .Method<&RectTransform::set_pivot>("set_pivot")
        .Method<&RectTransform::get_anchorMin>("get_anchorMin")
        .Method<&RectTransform::set_anchorMin>("set_anchorMin")
        .Method<&RectTransform::get_anchorMax>("get_anchorMax")
        .Method<&RectTransform::set_anchorMax>("set_anchorMax")
        .Method<&RectTransform::get_anchoredPosition>("get_anchoredPosition")
        .Method<&RectTransform::set_anchoredPosition>("set_anchoredPosition")
        .Method<&RectTransform::get_sizeDelta>("get_sizeDelta")
        .Method<&RectTransform::set_sizeDelta>("set_sizeDelta");
}
} // namespace VeltoEngine
