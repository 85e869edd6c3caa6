/*
 * Answers geometry questions about UI rectangles and flips their layout. The hit test and the two
 * pixel adjustments are thin calls into the engine that pass points and rectangles by address. The
 * screen mapping is worked out here in layers: a screen point becomes a ray, the ray is cut with
 * the rectangle's plane, and the world hit is taken into the rectangle's own space. The two flips
 * go down the child tree first and then rewrite the rectangle's own pivot, anchors and position.
 */
#include "Scripts/VeltoEngine/RectTransformUtility.h"

#include <bit>

#include "Runtime/math/Vector2.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Plane.h"
#include "Scripts/VeltoEngine/Ray.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine
{
bool RectTransformUtility::RectangleContainsScreenPoint(Ref<RectTransform> rect, Vector2 screenPoint,
                                                        Ref<Camera> camera)
{
    static InternalCall<int32_t(RectTransform*, Vector2f*, Camera*)> s_Call(
        "VeltoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint(VeltoEngine.RectTransform,"
        "VeltoEngine.Vector2&,VeltoEngine.Camera)");
    // The native reads an engine vector through a pointer, so the by-value script vector is
    // reinterpreted bit for bit into a local. The cast compiles only while both types have the
    // same size.
    Vector2f point = std::bit_cast<Vector2f>(screenPoint);
    return s_Call(rect.Get(), &point, camera.Get()) != 0;
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Ref<Transform> elementTransform, Ref<Canvas> canvas)
{
    static InternalCall<void(Vector2f*, Transform*, Canvas*, Vector2f*)> s_Call(
        "VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(VeltoEngine.Vector2&,VeltoEngine.Transform,"
        "VeltoEngine.Canvas,VeltoEngine.Vector2&)");
    Vector2f in = std::bit_cast<Vector2f>(point);
    // The output starts as the input, so a native that leaves it unwritten gives the caller the
    // original point back.
    Vector2f out = in;
    s_Call(&in, elementTransform.Get(), canvas.Get(), &out);
    return std::bit_cast<Vector2>(out);
}

Rect RectTransformUtility::PixelAdjustRect(Ref<RectTransform> rectTransform, Ref<Canvas> canvas)
{
    static InternalCall<void(RectTransform*, Canvas*, Rect*)> s_Call(
        "VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect(VeltoEngine.RectTransform,VeltoEngine.Canvas,"
        "VeltoEngine.Rect&)");
    Rect rect(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(rectTransform.Get(), canvas.Get(), &rect);
    return rect;
}

Ray RectTransformUtility::ScreenPointToRay(Ref<Camera> camera, Vector2 screenPoint)
{
    // Compared through the engine object's equality and not by pointer, so a camera that is no
    // longer live takes the fallback as well as a null one.
    if (!VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(camera), nullptr))
        return camera->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0.0f));
    // Without a camera, screen x and y are used directly as world x and y. The origin at z -100
    // means that a plane at or behind that depth is never hit, since the caller asks for a
    // positive distance.
    return Ray(Vector3(screenPoint.x, screenPoint.y, -100.0f), Vector3(0.0f, 0.0f, 1.0f));
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint,
                                                              Ref<Camera> camera, Vector3& worldPoint)
{
    worldPoint = Vector3(0.0f, 0.0f, 0.0f);
    const Ray ray = ScreenPointToRay(camera, screenPoint);
    const Vector3 position = rect->get_position();
    // The normal is the rectangle's local -z turned into world space. Its sign does not matter for
    // the hit: flipping it negates both the numerator and the divisor of t.
    Vector3 normal = rect->get_rotation() * Vector3(0.0f, 0.0f, -1.0f);
    // A normal too short to normalise becomes zero. That makes along zero as well, so the call
    // ends in the parallel exit below and not in a division.
    normal = normal.Length() > 1e-5f ? normal.Normalized() : Vector3(0.0f, 0.0f, 0.0f);
    // The plane is kept as normal · p + distance = 0, passing through the rectangle's position.
    const float distance = -Vector3::DotProduct(normal, position);
    const float along = Vector3::DotProduct(ray.GetDirection(), normal);
    // A ray parallel to the plane has no single hit point, and along is the divisor below.
    if (Mathf::NearlyEqual(along, 0.0f))
        return false;
    // With no camera, screen point (30, 40) and an unrotated rectangle at the world origin: normal
    // (0, 0, -1), distance 0, along -1, origin · normal 100, so t = -100 / -1 = 100 and the hit is
    // (30, 40, 0).
    const float t = (-Vector3::DotProduct(ray.GetOrigin(), normal) - distance) / along;
    // Negated so that a NaN is refused along with zero and negative distances.
    if (!(t > 0.0f))
        return false;
    worldPoint = ray.PointAt(t);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint,
                                                              Ref<Camera> camera, Vector2& localPoint)
{
    localPoint = Vector2(0.0f, 0.0f);
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world))
        return false;
    // The plane runs through the rectangle's position and faces along its local z, so for an
    // unskewed transform the local z is about zero and can be dropped.
    const Vector3 local = rect->InverseTransformPoint(world);
    localPoint = Vector2(local.x, local.y);
    return true;
}

namespace
{
bool RectIsLive(const Ref<RectTransform>& rect)
{
    return !VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(rect), nullptr);
}
} // namespace

// Mirrors on one axis, 0 for x and 1 for y. Children are mirrored with keepPositioning false
// whatever the caller passed, because that flag concerns the place of the top rectangle alone.
void RectTransformUtility::FlipLayoutOnAxis(Ref<RectTransform> rect, int32_t axis, bool keepPositioning, bool recursive)
{
    if (!RectIsLive(rect))
        return;
    if (recursive)
    {
        const int32_t children = rect->get_childCount();
        for (int32_t i = 0; i < children; ++i)
        {
            // A child that is not a rectangle transform comes back null from the cast and is
            // skipped together with everything beneath it.
            Ref<RectTransform> child = As<RectTransform>(rect->GetChild(i));
            if (RectIsLive(child))
                FlipLayoutOnAxis(child, axis, false, true);
        }
    }
    Vector2 pivot = rect->get_pivot();
    // Mirrored about the middle of the 0 to 1 range: 0.25 becomes 0.75, and 0.5 stays.
    pivot.SetComponentAt(axis, 1.0f - pivot.GetComponentAt(axis));
    rect->set_pivot(pivot);
    if (keepPositioning)
        return;
    Vector2 position = rect->get_anchoredPosition();
    position.SetComponentAt(axis, -position.GetComponentAt(axis));
    rect->set_anchoredPosition(position);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    // The old minimum is saved because anchorMin is overwritten before anchorMax needs it. The two
    // trade places as they mirror, which keeps them in order: 0.1 and 0.4 become 0.6 and 0.9.
    const float oldMin = anchorMin.GetComponentAt(axis);
    anchorMin.SetComponentAt(axis, 1.0f - anchorMax.GetComponentAt(axis));
    anchorMax.SetComponentAt(axis, 1.0f - oldMin);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

void RectTransformUtility::FlipLayoutAxes(Ref<RectTransform> rect, bool keepPositioning, bool recursive)
{
    if (!RectIsLive(rect))
        return;
    if (recursive)
    {
        const int32_t children = rect->get_childCount();
        for (int32_t i = 0; i < children; ++i)
        {
            Ref<RectTransform> child = As<RectTransform>(rect->GetChild(i));
            if (RectIsLive(child))
                FlipLayoutAxes(child, false, true);
        }
    }
    rect->set_pivot(GetTransposed(rect->get_pivot()));
    // The size is transposed even when the position is kept: (200, 50) becomes (50, 200).
    rect->set_sizeDelta(GetTransposed(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    rect->set_anchoredPosition(GetTransposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(GetTransposed(rect->get_anchorMin()));
    rect->set_anchorMax(GetTransposed(rect->get_anchorMax()));
}

void RectTransformUtility::StaticConstructor()
{
    s_Statics.s_Corners = Array<Vector3>::New(4);
}

void RectTransformUtility::DescribeClass(ambrel::ClassBuilder<RectTransformUtility>& c)
{
    // Sealed together with abstract is how .NET metadata marks a static class.
    c.Flags(ambrel::kTypeAttrSealed | ambrel::kTypeAttrAbstract)
        .StaticField("s_Corners", &s_Statics.s_Corners, ambrel::kFieldPrivate)
        .StaticConstructor<&RectTransformUtility::StaticConstructor>()
        .Method<&RectTransformUtility::RectangleContainsScreenPoint>("RectangleContainsScreenPoint",
                                                                     ambrel::kMethodStatic)
        .Method<&RectTransformUtility::PixelAdjustPoint>("PixelAdjustPoint", ambrel::kMethodStatic)
        .Method<&RectTransformUtility::PixelAdjustRect>("PixelAdjustRect", ambrel::kMethodStatic)
        .Method<&RectTransformUtility::ScreenPointToRay>("ScreenPointToRay", ambrel::kMethodStatic)
        .Method<&RectTransformUtility::ScreenPointToWorldPointInRectangle>("ScreenPointToWorldPointInRectangle",
                                                                           ambrel::kMethodStatic)
        .Method<&RectTransformUtility::ScreenPointToLocalPointInRectangle>("ScreenPointToLocalPointInRectangle",
                                                                           ambrel::kMethodStatic)
        .Method<&RectTransformUtility::FlipLayoutOnAxis>("FlipLayoutOnAxis", ambrel::kMethodStatic)
        .Method<&RectTransformUtility::FlipLayoutAxes>("FlipLayoutAxes", ambrel::kMethodStatic)
        .Method<&RectTransformUtility::GetTransposed>("GetTransposed", ambrel::kMethodStatic);
}
} // namespace VeltoEngine
