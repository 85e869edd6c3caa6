#pragma once
// The UI library's pointer hit test and pixel snapping, and the two default
// UI materials (created on first request and kept for the rest of the run).
// Main thread only.
#include <cstdint>

#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/transform/RectTransform.h"

class Camera;
class Material;
class Transform;

namespace UI
{
class Canvas;
} // namespace UI

// True when the screen point falls on the rectangle. With a camera the
// point's ray is tested against the rectangle's two triangles; without one
// (overlay canvases: world space is screen pixels) an even-odd test over the
// corners, with points on an edge inside.
bool RectangleContainsScreenPoint(const Vector2f& screenPoint, UI::RectTransform* rectTransform, Camera* camera);

// The overlay test's first step: whether the point lies within the bounds of
// the corners' x and y (negated comparisons, so that a NaN corner or point
// never does).
inline bool OverlayBoundsHold(const RectWorldCorners& world, const Vector2f& point)
{
    return point.x >= world.minX && point.x <= world.maxX && point.y >= world.minY && point.y <= world.maxY;
}

// The engine's part of the graphic raycaster's test of one graphic, in one
// call: skipped when its renderer is culled or not placed in its canvas
// (depth -1), otherwise whether the point falls on its rectangle (as
// RectangleContainsScreenPoint; a missing rectangle transform is outside).
// Inline, with the overlay bounds' reject, since the raycaster asks it for
// every graphic of a canvas.
enum class RaycastCandidate : int32_t
{
    Skipped = 0,
    Outside = 1,
    Inside = 2,
};
inline RaycastCandidate TestRaycastCandidate(const UI::CanvasRenderer& renderer, UI::RectTransform* rectTransform,
                                             const Vector2f& screenPoint, Camera* camera)
{
    if (renderer.GetCull() || renderer.GetAbsoluteDepth() == -1)
        return RaycastCandidate::Skipped;
    if (rectTransform == nullptr)
        return RaycastCandidate::Outside;
    if (camera == nullptr && !OverlayBoundsHold(rectTransform->GetWorldCorners(), screenPoint))
        return RaycastCandidate::Outside;
    return RectangleContainsScreenPoint(screenPoint, rectTransform, camera) ? RaycastCandidate::Inside
                                                                            : RaycastCandidate::Outside;
}

// The point or rectangle snapped to whole pixels of the canvas, when the
// canvas is screen space, its root scale factor is not 0 and it is
// effectively pixel perfect; unchanged otherwise.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* elementTransform, UI::Canvas* canvas);
Rectf PixelAdjustRect(UI::RectTransform* rectTransform, UI::Canvas* canvas);

// "Default UI Material" from the shader "UI/Default" and "ETC1 Supported UI
// Material" from "UI/DefaultETC1", or from the error shader when that shader
// is missing.
Material* GetDefaultCanvasMaterial();
Material* GetETC1SupportedCanvasMaterial();
