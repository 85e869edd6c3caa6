/*
 * Answers where a game object's renderer lies by calling through a table of function pointers that
 * is installed from outside. Both queries look the renderer up, fetch its box and pass it through
 * one shared test that turns an all-zero extent into false and a zero box. The table is kept by
 * pointer, not copied, so it has to stay alive until it is replaced or set to null.
 */
#include "Runtime/transform/RendererBounds.h"

#include "Runtime/math/Matrix4x4.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"

namespace
{
const RendererBoundsServices* s_Services = nullptr;

Velto::Component* FindRenderer(GameObject& gameObject)
{
    if (s_Services == nullptr || s_Services->findRenderer == nullptr)
        return nullptr;
    return s_Services->findRenderer(gameObject);
}

bool IsZeroExtent(const AABB& box)
{
    // One nonzero axis is enough to count as a box: an extent of (1, 0, 0) passes.
    return box.m_Extent.x == 0.0f && box.m_Extent.y == 0.0f && box.m_Extent.z == 0.0f;
}

// The answer of both queries: the box when it has an extent, else zero.
bool Answer(const AABB& box, AABB& out)
{
    if (IsZeroExtent(box))
    {
        out = AABB::Zero();
        return false;
    }
    out = box;
    return true;
}
} // namespace

void SetRendererBoundsServices(const RendererBoundsServices* services)
{
    s_Services = services;
}

bool GetRendererWorldBounds(GameObject& gameObject, AABB& out)
{
    Velto::Component* renderer = FindRenderer(gameObject);
    // A found renderer proves that s_Services is not null, so the renderer test has to stay first.
    if (renderer == nullptr || s_Services->getWorldAABB == nullptr)
    {
        out = AABB::Zero();
        return false;
    }
    AABB box;
    s_Services->getWorldAABB(*renderer, box);
    return Answer(box, out);
}

bool GetRendererLocalBounds(GameObject& gameObject, AABB& out)
{
    Velto::Component* renderer = FindRenderer(gameObject);
    Transform* transform = renderer != nullptr && s_Services->getEffectiveTransform != nullptr
                               ? s_Services->getEffectiveTransform(*renderer)
                               : nullptr;
    if (transform == nullptr || s_Services->getLocalAABB == nullptr)
    {
        out = AABB::Zero();
        return false;
    }
    AABB localBox;
    Matrix4x4f rendererMatrix;
    s_Services->getLocalAABB(*renderer, localBox, rendererMatrix);
    transform->EnsureTransformTree();
    Matrix4x4f toTransformSpace;
    // Renderer space goes to world, then into the transform's space; when the two matrices are
    // inverses the box comes out unchanged.
    MatrixProduct4x4(transform->GetWorldToLocalMatrix(), rendererMatrix, toTransformSpace);
    AABB box;
    TransformAxisAlignedBox(localBox, toTransformSpace, box);
    return Answer(box, out);
}
