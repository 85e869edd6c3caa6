#pragma once
// VeltoEngine.RectTransformUtility: the UI library's pointer hit test on a
// rectangle transform, the mapping of a screen point onto a rectangle's
// plane, layout flips, and the snapping of points and rectangles to a
// canvas's pixel grid. Static internal calls; main thread only.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Ray.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class Camera;
class Canvas;
class RectTransform;
class Transform;

class RectTransformUtility : public System::Object
{
public:
    // False for a null or destroyed rectangle. With a camera the point's ray
    // is tested against the rectangle; without one the point is tested as a
    // screen position against its corners.
    static bool RectangleContainsScreenPoint(Ref<RectTransform> rect, Vector2 screenPoint, Ref<Camera> camera);
    // The screen point on the rectangle's plane, in the rectangle's own
    // space: through the camera's ray, or straight along the depth axis
    // without a camera. False (and the origin) when the ray misses the plane.
    static bool ScreenPointToLocalPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint, Ref<Camera> camera,
                                                   Vector2& localPoint);
    // Snapped to whole pixels when the canvas is pixel perfect and drawn in
    // screen space; unchanged otherwise.
    static Vector2 PixelAdjustPoint(Vector2 point, Ref<Transform> elementTransform, Ref<Canvas> canvas);
    static Rect PixelAdjustRect(Ref<RectTransform> rectTransform, Ref<Canvas> canvas);

    // The camera's ray through the point, or without a live camera a ray
    // from (x, y, -100) along +z.
    static Ray ScreenPointToRay(Ref<Camera> camera, Vector2 screenPoint);
    // Where the point's ray meets the rectangle's plane (in front of the
    // ray's origin); false and the zero point when it does not.
    static bool ScreenPointToWorldPointInRectangle(Ref<RectTransform> rect, Vector2 screenPoint, Ref<Camera> camera,
                                                   Vector3& worldPoint);
    // Mirrors the layout on the axis: the pivot always, the anchors and the
    // anchored position unless keepPositioning; children (when recursive) are
    // mirrored in full.
    static void FlipLayoutOnAxis(Ref<RectTransform> rect, int32_t axis, bool keepPositioning, bool recursive);
    // Swaps x and y of the pivot and size delta, and of the anchors and the
    // anchored position unless keepPositioning.
    static void FlipLayoutAxes(Ref<RectTransform> rect, bool keepPositioning, bool recursive);
    static Vector2 GetTransposed(Vector2 input) { return Vector2(input.y, input.x); }

    // Four scratch corners, made by the class constructor; kept for scripts
    // that expect the class to carry them.
    struct StaticFields
    {
        Ref<Array<Vector3>> s_Corners;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static void DescribeClass(ambrel::ClassBuilder<RectTransformUtility>& c);
};
} // namespace VeltoEngine
