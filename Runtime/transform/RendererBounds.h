#pragma once
// The bounds of a game object's renderer, in world space and in the space of
// the transform that positions it.
//
// Renderers belong to a later subsystem. It plugs in through
// RendererBoundsServices at its start-up; until then (and whenever the hook
// is absent) every game object answers "no renderer": false and a zero box.
// Main thread only.
#include "Runtime/math/AABB.h"

class GameObject;
class Matrix4x4f;
class Transform;

namespace Velto
{
class Component;
}

struct RendererBoundsServices
{
    // The game object's renderer, or null.
    Velto::Component* (*findRenderer)(GameObject& gameObject);
    // The renderer's world box.
    void (*getWorldAABB)(Velto::Component& renderer, AABB& out);
    // The renderer's local box and its local-to-world matrix.
    void (*getLocalAABB)(Velto::Component& renderer, AABB& outBox, Matrix4x4f& outLocalToWorld);
    // The transform that positions the renderer (its own, or a batch root's).
    Transform* (*getEffectiveTransform)(Velto::Component& renderer);
};
// Null removes them.
void SetRendererBoundsServices(const RendererBoundsServices* services);

// True with the renderer's world box when the game object has a renderer whose
// box is not all zero; otherwise false and out is the zero box.
bool GetRendererWorldBounds(GameObject& gameObject, AABB& out);
// The renderer's local box carried into the local space of its effective
// transform (that transform's world-to-local matrix times the renderer's own
// matrix); the same true / false rule and zero box.
bool GetRendererLocalBounds(GameObject& gameObject, AABB& out);
