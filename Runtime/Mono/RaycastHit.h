#pragma once
// The record of one raycast hit, shared with script code (the script side has
// the same 48-byte layout with the collider slot holding the script wrapper).
// It lives beside IRaycast, whose queries answer with it; the physics module
// fills it.
#include <cstdint>

#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"

class Collider;

struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    // The hit triangle's index in the source mesh; -1 for other geometry.
    int32_t triangleIndex = -1;
    float distance = 0.0f;
    // The kit's barycentric (u, v) until converted to a texture coordinate.
    Vector2f textureCoord;
    Collider* collider = nullptr;
};
static_assert(sizeof(RaycastHit) == 48, "RaycastHit is shared with script code");

// A ray: origin and unit direction.
struct PhysicsRay
{
    Vector3f origin;
    Vector3f direction;
};

// Trigger interaction of a query.
enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};
