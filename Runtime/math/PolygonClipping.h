#pragma once
// Convex clipping of polygons against planes, and the part of a view frustum
// inside a box with its extrusion along a light direction (the volume a
// directional shadow has to cover). Points are kept on the inner side of a
// plane (normal · p + d >= 0). Only ClipFrustumToBoxAndExtrude allocates, for
// its output and its working polygons (TempAlloc, freed before it returns).
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Vector3.h"

struct Plane;
struct MinMaxAABB;
class Matrix4x4f;

// Clips the polygon of count points and writes the part on the inner side to
// out, setting outCount; true when that part has points. A polygon of 2 points
// or fewer gives 0. Every crossing of the plane is appended to capPoints at
// capCount (capCount grows), so the cap points of several calls together
// outline the cut through a convex body; capPoints may be null to drop them.
// Expects out to have room for 2 * count points and capPoints for count more
// (a convex polygon needs count + 1 and 2).
bool ClipPolygonToPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* out, int& outCount,
                        Vector3f* capPoints, int& capCount);

// Clips each polygon (the points of polygon k follow those of polygon k - 1,
// counts[k] of them) against the plane, projects every remaining point through
// m with perspective divide (a point with w within 1e-7 of zero counts as the
// origin) and grows box to hold it; box is not reset first. Finally box's x and
// y ranges are limited to [-1, 1]; z is left alone.
void ClipPolygonsToPlaneAndProject(const Vector3f* points, const int* counts, int polygonCount, const Plane& plane,
                                   const Matrix4x4f& m, MinMaxAABB& box);

// Clips the frustum (eight corners, see Frustum.h) against the box and appends
// each point of the clipped body to outPoints, each followed (when the ray
// along -direction from it leaves the box) by its exit point from the box.
// Appends nothing when the frustum misses the box.
void ClipFrustumToBoxAndExtrude(const Vector3f (&corners)[8], const Vector3f& direction, const MinMaxAABB& box,
                                dynamic_array<Vector3f>& outPoints);
