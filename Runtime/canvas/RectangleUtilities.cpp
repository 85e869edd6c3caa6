#include "Runtime/canvas/RectangleUtilities.h"

#include <cmath>

#include "Runtime/camera/Camera.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/math/Intersection.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/RectTransform.h"

namespace
{
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    const Vector3f q = m.MultiplyPoint3(p);
    const float w = m.m_Data[3] * p.x + m.m_Data[7] * p.y + m.m_Data[11] * p.z + m.m_Data[15];
    if (!(std::fabs(w) > 0.0000001f))
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(q.x / w, q.y / w, q.z / w);
}

// The snap space and the matrices into it and back; false when snapping does
// not apply.
struct Snap
{
    Matrix4x4f toSpace;
    Matrix4x4f fromSpace;
    float rx;
    float ry;
    float scale;
};

bool PrepareSnap(Transform* element, UI::Canvas* canvas, Snap& snap)
{
    if (element == nullptr || canvas == nullptr || canvas->GetEffectiveRenderMode() == UI::kRenderModeWorld)
        return false;
    const float scale = canvas->GetRootCanvas()->GetScaleFactor();
    if (scale == 0.0f || !canvas->GetEffectivePixelPerfect())
        return false;
    UI::Canvas* space = canvas;
    while (space->GetParentCanvas() != nullptr && space->GetParentCanvas()->GetEffectivePixelPerfect())
        space = space->GetParentCanvas();
    GameObject* gameObject = space->GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr || !transform->IsRectTransform())
        return false;
    const Rectf rect = static_cast<UI::RectTransform*>(transform)->GetRect();
    MatrixProduct4x4(transform->GetWorldToLocalMatrix(), element->GetLocalToWorldMatrix(), snap.toSpace);
    InverseOfMatrix4x4(snap.toSpace, snap.fromSpace);
    snap.rx = rect.x;
    snap.ry = rect.y;
    snap.scale = scale;
    return true;
}

Vector2f SnapPoint(const Snap& snap, float x, float y)
{
    Vector3f q = Project(snap.toSpace, Vector3f(x, y, 0.0f));
    q.x = snap.rx + std::floor(snap.scale * (q.x - snap.rx) + 0.5f) / snap.scale;
    q.y = snap.ry + std::floor(snap.scale * (q.y - snap.ry) + 0.5f) / snap.scale;
    const Vector3f back = Project(snap.fromSpace, q);
    return Vector2f(back.x, back.y);
}

Material* DefaultMaterial(PPtr<Material>& cache, const char* shaderName, const char* materialName)
{
    if (Material* cached = cache)
        return cached;
    Shader* shader = ScriptMapper::FindShader(shaderName);
    if (shader == nullptr)
        shader = Shader::GetErrorShader();
    Material* material = Material::CreateWithShader(shader, 61);
    material->SetName(materialName);
    cache = material;
    return material;
}
} // namespace

bool RectangleContainsScreenPoint(const Vector2f& screenPoint, UI::RectTransform* rectTransform, Camera* camera)
{
    if (rectTransform == nullptr)
        return false;
    // Kept by the rectangle transform while it and its parents stay put.
    const RectWorldCorners& world = rectTransform->GetWorldCorners();
    const Vector3f* corner = world.corners;
    if (camera != nullptr)
    {
        const CameraRay ray = camera->ScreenPointToRay(screenPoint.x, screenPoint.y);
        return IntersectRayTriangle(ray.origin, ray.direction, corner[0], corner[1], corner[2]) ||
               IntersectRayTriangle(ray.origin, ray.direction, corner[0], corner[2], corner[3]);
    }
    // On the screen only x and y count.
    const float px = screenPoint.x, py = screenPoint.y;
    // Most rectangles miss: their bounds reject the point first.
    if (!OverlayBoundsHold(world, screenPoint))
        return false;
    // An affine map keeps the rectangle a parallelogram (convex): the point is
    // inside or on its outline when it lies on no edge's outer side. Each
    // side test is the sign of a cross product of float differences, taken
    // in double, where those products are exact: a point exactly on an edge
    // gives exactly zero and counts as inside. A NaN side (a corner at
    // infinity) counts as both sides, and so as outside.
    bool anyLeft = false, anyRight = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const double ex = static_cast<double>(corner[i].x) - corner[j].x;
        const double ey = static_cast<double>(corner[i].y) - corner[j].y;
        const double cross =
            ex * (static_cast<double>(py) - corner[j].y) - ey * (static_cast<double>(px) - corner[j].x);
        anyLeft = anyLeft || !(cross <= 0.0);
        anyRight = anyRight || !(cross >= 0.0);
    }
    return !(anyLeft && anyRight);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* elementTransform, UI::Canvas* canvas)
{
    Snap snap;
    if (!PrepareSnap(elementTransform, canvas, snap))
        return point;
    return SnapPoint(snap, point.x, point.y);
}

Rectf PixelAdjustRect(UI::RectTransform* rectTransform, UI::Canvas* canvas)
{
    if (rectTransform == nullptr)
        return Rectf();
    const Rectf r = rectTransform->GetRect();
    Snap snap;
    if (!PrepareSnap(rectTransform, canvas, snap))
        return r;
    const Vector2f left = SnapPoint(snap, r.x, r.y + r.height / 2);
    const Vector2f bottom = SnapPoint(snap, r.x + r.width / 2, r.y);
    const Vector2f right = SnapPoint(snap, r.x + r.width, r.y + r.height / 2);
    const Vector2f top = SnapPoint(snap, r.x + r.width / 2, r.y + r.height);
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

Material* GetDefaultCanvasMaterial()
{
    static PPtr<Material> s_Material;
    return DefaultMaterial(s_Material, "UI/Default", "Default UI Material");
}

Material* GetETC1SupportedCanvasMaterial()
{
    static PPtr<Material> s_Material;
    return DefaultMaterial(s_Material, "UI/DefaultETC1", "ETC1 Supported UI Material");
}
