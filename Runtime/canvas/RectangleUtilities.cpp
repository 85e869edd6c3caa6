#include "Runtime/canvas/RectangleUtilities.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/camera/Camera.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/math/Intersection.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/TransformMath.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
// A rectangle's local-to-world map: a 3x3 linear part (column-major) and an
// offset, composed in one walk up its parents rather than one per corner.
struct RectToWorld
{
    float linear[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float offset[3] = {0.0f, 0.0f, 0.0f};

    Vector3f Point(float x, float y) const
    {
        return Vector3f(linear[0] * x + linear[3] * y + offset[0], linear[1] * x + linear[4] * y + offset[1],
                        linear[2] * x + linear[5] * y + offset[2]);
    }
};

// Whether the rotation has an x, y or z part: one test of the three bit
// patterns without their signs, so that -0 counts as no part and a NaN as one,
// as the float comparisons would have it.
bool Rotates(const Quaternionf& q)
{
    uint32_t x, y, z;
    std::memcpy(&x, &q.x, sizeof(x));
    std::memcpy(&y, &q.y, sizeof(y));
    std::memcpy(&z, &q.z, sizeof(z));
    return ((x | y | z) & 0x7FFFFFFFu) != 0;
}

// Composes one rotated level (rotation q, scale s, position p) over the
// map of the levels below it.
void ComposeRotatedLevel(RectToWorld& m, const Quaternionf& q, const Vector3f& s, const Vector3f& p)
{
    const Matrix3x3f levelLinear = TransformMath::ScaleColumns(TransformMath::RotationMatrix(q), s);
    RectToWorld composed;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            composed.linear[row + column * 3] = levelLinear.Get(row, 0) * m.linear[column * 3] +
                                                levelLinear.Get(row, 1) * m.linear[1 + column * 3] +
                                                levelLinear.Get(row, 2) * m.linear[2 + column * 3];
        composed.offset[row] = levelLinear.Get(row, 0) * m.offset[0] + levelLinear.Get(row, 1) * m.offset[1] +
                               levelLinear.Get(row, 2) * m.offset[2] + p[row];
    }
    m = composed;
}

// UI levels seldom rotate: a level whose rotation is the identity (no x, y
// or z part, whatever its w) composes as a scale of the rows and an offset,
// which is what the full product gives for it. While no level has rotated
// the map is a diagonal scale and an offset, kept in locals (a walk of a
// deep hierarchy then costs a few multiplies a level, with nothing stored
// and read back between levels).
RectToWorld RectToWorldOf(const Transform& rect)
{
    RectToWorld m;
    const TransformTree* tree = rect.GetTransformTree();
    if (tree == nullptr)
        return m;
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    float ox = 0.0f, oy = 0.0f, oz = 0.0f;
    // The slots of a hierarchy share one tree: walk its parent array.
    int32_t slot = rect.GetTransformIndex();
    for (; slot >= 0; slot = tree->m_Parents[slot])
    {
        const TransformTRS& trs = tree->m_TRS[slot];
        const Quaternionf& q = trs.m_Rotation;
        if (Rotates(q))
            break;
        const Vector3f& scale = trs.m_Scale;
        const Vector3f& position = trs.m_Position;
        sx *= scale.x;
        sy *= scale.y;
        sz *= scale.z;
        ox = ox * scale.x + position.x;
        oy = oy * scale.y + position.y;
        oz = oz * scale.z + position.z;
    }
    m.linear[0] = sx;
    m.linear[4] = sy;
    m.linear[8] = sz;
    m.offset[0] = ox;
    m.offset[1] = oy;
    m.offset[2] = oz;
    // From the first rotated level up, the general product; an unrotated
    // level on the way scales the rows and the offset.
    for (; slot >= 0; slot = tree->m_Parents[slot])
    {
        const TransformTRS& trs = tree->m_TRS[slot];
        const Quaternionf& q = trs.m_Rotation;
        const Vector3f& scale = trs.m_Scale;
        const Vector3f& position = trs.m_Position;
        if (Rotates(q))
        {
            ComposeRotatedLevel(m, q, scale, position);
            continue;
        }
        for (int row = 0; row < 3; ++row)
        {
            for (int column = 0; column < 3; ++column)
                m.linear[row + column * 3] *= scale[row];
            m.offset[row] = m.offset[row] * scale[row] + position[row];
        }
    }
    return m;
}

float Min4(const float v[4])
{
    const float a = v[0] < v[1] ? v[0] : v[1];
    const float b = v[2] < v[3] ? v[2] : v[3];
    return a < b ? a : b;
}

float Max4(const float v[4])
{
    const float a = v[0] > v[1] ? v[0] : v[1];
    const float b = v[2] > v[3] ? v[2] : v[3];
    return a > b ? a : b;
}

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
    const Rectf r = rectTransform->GetRect();
    const RectToWorld toWorld = RectToWorldOf(*rectTransform);
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    if (camera != nullptr)
    {
        const Vector3f corner[4] = {toWorld.Point(x0, y0), toWorld.Point(x0, y1), toWorld.Point(x1, y1),
                                    toWorld.Point(x1, y0)};
        const CameraRay ray = camera->ScreenPointToRay(screenPoint.x, screenPoint.y);
        return IntersectRayTriangle(ray.origin, ray.direction, corner[0], corner[1], corner[2]) ||
               IntersectRayTriangle(ray.origin, ray.direction, corner[0], corner[2], corner[3]);
    }
    // On the screen only x and y count.
    const float* l = toWorld.linear;
    const float cx[4] = {l[0] * x0 + l[3] * y0 + toWorld.offset[0], l[0] * x0 + l[3] * y1 + toWorld.offset[0],
                         l[0] * x1 + l[3] * y1 + toWorld.offset[0], l[0] * x1 + l[3] * y0 + toWorld.offset[0]};
    const float cy[4] = {l[1] * x0 + l[4] * y0 + toWorld.offset[1], l[1] * x0 + l[4] * y1 + toWorld.offset[1],
                         l[1] * x1 + l[4] * y1 + toWorld.offset[1], l[1] * x1 + l[4] * y0 + toWorld.offset[1]};
    const float px = screenPoint.x, py = screenPoint.y;
    // Most rectangles miss: their bounds reject the point first (negated, so
    // that a NaN corner or point misses too).
    const float minX = Min4(cx), maxX = Max4(cx), minY = Min4(cy), maxY = Max4(cy);
    if (!(px >= minX && px <= maxX && py >= minY && py <= maxY))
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
        const double ex = static_cast<double>(cx[i]) - cx[j];
        const double ey = static_cast<double>(cy[i]) - cy[j];
        const double cross = ex * (static_cast<double>(py) - cy[j]) - ey * (static_cast<double>(px) - cx[j]);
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
