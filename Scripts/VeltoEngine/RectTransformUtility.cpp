#include "Scripts/VeltoEngine/RectTransformUtility.h"

#include <bit>

#include "Runtime/math/Vector2.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Canvas.h"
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
    Vector2f point = std::bit_cast<Vector2f>(screenPoint);
    return s_Call(rect.Get(), &point, camera.Get()) != 0;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint,
                                                              Ref<Camera> camera, Vector2& localPoint)
{
    localPoint = Vector2{0.0f, 0.0f};
    if (VeltoEngine::Object::AreEqual(rect, nullptr))
        return false;
    Ray ray;
    if (!VeltoEngine::Object::AreEqual(camera, nullptr))
        ray = camera->ScreenPointToRay(Vector3(screenPoint.x, screenPoint.y, 0.0f));
    else
        ray = Ray(Vector3(screenPoint.x, screenPoint.y, -100.0f), Vector3(0.0f, 0.0f, 1.0f));
    const Plane plane(rect->get_rotation() * Vector3(0.0f, 0.0f, -1.0f), rect->get_position());
    float distance = 0.0f;
    if (!plane.RayDistance(ray, distance))
        return false;
    const Vector3 local = rect->InverseTransformPoint(ray.PointAt(distance));
    localPoint = Vector2{local.x, local.y};
    return true;
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Ref<Transform> elementTransform, Ref<Canvas> canvas)
{
    static InternalCall<void(Vector2f*, Transform*, Canvas*, Vector2f*)> s_Call(
        "VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(VeltoEngine.Vector2&,VeltoEngine.Transform,"
        "VeltoEngine.Canvas,VeltoEngine.Vector2&)");
    Vector2f in = std::bit_cast<Vector2f>(point);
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

void RectTransformUtility::DescribeClass(ambrel::ClassBuilder<RectTransformUtility>& c)
{
    c.Flags(ambrel::kTypeAttrSealed | ambrel::kTypeAttrAbstract)
        .Method<&RectTransformUtility::RectangleContainsScreenPoint>("RectangleContainsScreenPoint",
                                                                     ambrel::kMethodStatic)
        .Method<&RectTransformUtility::PixelAdjustPoint>("PixelAdjustPoint", ambrel::kMethodStatic)
        .Method<&RectTransformUtility::PixelAdjustRect>("PixelAdjustRect", ambrel::kMethodStatic);
}
} // namespace VeltoEngine
