#pragma once
// VeltoEngine.Transform: the script-side view of an engine transform, the
// position, rotation and scale of a game object in its hierarchy. The wrapper
// holds only the native pointer; every value lives in the engine and crosses
// through internal calls. A few members are composed here from those calls
// with the quaternion and vector arithmetic.
#include <cstdint>

#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Matrix4x4.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
// The axes a move or a turn is given in: 0 the world's, 1 (Self) the
// transform's own.
enum class Space : int32_t
{
    World = 0,
    Self = 1,
};

class Transform : public Component
{
public:
    class ChildEnumerator;

    Vector3 get_position();
    void set_position(Vector3 value);
    Vector3 get_localPosition();
    void set_localPosition(Vector3 value);
    Quaternion get_rotation();
    void set_rotation(Quaternion value);
    Quaternion get_localRotation();
    void set_localRotation(Quaternion value);
    Vector3 get_localScale();
    void set_localScale(Vector3 value);
    Vector3 get_lossyScale();
    Matrix4x4 get_worldToLocalMatrix();

    void SetWorldEulerDegrees(Vector3 euler);
    void SetLocalEulerDegrees(Vector3 euler);
    Vector3 LocalEulerDegrees();
    Vector3 UpDirection();
    Vector3 ForwardDirection();

    // One read and one write of the world position; any space other than the
    // world's converts the offset with the current rotation.
    void TranslateBy(Vector3 translation, Space space);
    void TranslateLocal(Vector3 translation) { TranslateBy(translation, Space::Self); }
    void RotateByEuler(Vector3 eulerDegrees, Space space);
    void RotateByEuler(float x, float y, float z, Space space) { RotateByEuler(Vector3(x, y, z), space); }
    void RotateByEulerLocal(Vector3 eulerDegrees) { RotateByEuler(eulerDegrees, Space::Self); }
    void RotateByEulerLocal(float x, float y, float z) { RotateByEuler(Vector3(x, y, z), Space::Self); }
    void LookAt(Vector3 worldPoint);

    Vector3 TransformPoint(Vector3 point);
    Vector3 InverseTransformPoint(Vector3 point);
    Vector3 TransformDirection(Vector3 direction);
    Vector3 InverseTransformDirection(Vector3 direction);

    Ref<Transform> get_parent();
    // Keeps the world pose; the engine refuses cycles and changes while the
    // parent is being activated, leaving the hierarchy as it was.
    void set_parent(Ref<Transform> parent);
    void SetParent(Ref<Transform> parent, bool keepWorldPose);
    void SetParent(Ref<Transform> parent) { SetParent(parent, true); }
    Ref<Transform> get_root();
    int32_t get_childCount();
    Ref<Transform> GetChild(int32_t index);
    Ref<Transform> Find(Ref<System::String> path);
    bool IsChildOf(Ref<Transform> parent);
    void SetAsFirstSibling();
    Ref<ChildEnumerator> GetEnumerator();

    static void DescribeClass(ambrel::ClassBuilder<Transform>& c);
};

// Walks a transform's direct children. The child count is read at every step,
// so children added or removed during a walk change it.
class Transform::ChildEnumerator : public System::Object, public System::Collections::IEnumerator
{
public:
    bool MoveNext() override;
    Ref<System::Object> get_Current() override;
    void Reset() override { m_CurrentIndex = -1; }
    // The current child with its own type.
    Ref<Transform> CurrentTransform();

    Ref<Transform> m_Outer;
    int32_t m_CurrentIndex = -1;

    static void DescribeClass(ambrel::ClassBuilder<ChildEnumerator>& c);
};

// The transform of a UI element. Script code that re-parents one through the
// parent property, rather than SetParent, is warned: the property keeps the
// world pose, which is rarely what a layout wants.
// The engine calls SendReapplyDrivenProperties by name with a rectangle
// transform whose driven values must be applied again (after loading, on
// deactivation); the layout code that drives them subscribes to the event.
// Main thread only; the event is combined and reduced with
// compare-and-exchange.
class RectTransform : public Transform
{
public:
    class ReapplyDrivenPropertiesHandler : public ScriptAction<ReapplyDrivenPropertiesHandler, Ref<RectTransform>>
    {
    };

    struct StaticFields
    {
        Ref<ReapplyDrivenPropertiesHandler> reapplyDrivenProperties;
    };
    static inline StaticFields s_Statics;

    static void add_reapplyDrivenProperties(Ref<ReapplyDrivenPropertiesHandler> handler);
    static void remove_reapplyDrivenProperties(Ref<ReapplyDrivenPropertiesHandler> handler);
    // Invokes the event with the transform when anyone subscribed.
    static void SendReapplyDrivenProperties(Ref<RectTransform> driven);

    // The rectangle in the transform's own space (pivot at the origin).
    Rect get_rect();
    // The point the rectangle turns and scales about, in rectangle units.
    Vector2 get_pivot();
    void set_pivot(Vector2 value);
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);

    static void DescribeClass(ambrel::ClassBuilder<RectTransform>& c);
};
} // namespace VeltoEngine
