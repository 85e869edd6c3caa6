#pragma once
// Sphere, ray and triangle tests against boxes and triangles. Pure functions,
// any thread.
#include "Runtime/math/Vector3.h"

struct AABB;
class Matrix4x4f;

// Kind bits of the matrix given to IntersectSphereTransformedAABB, the same
// bits a transform reports for its scale.
enum : int
{
    kSphereBoxUniformScale = 1 << 0, // the matrix's axes share one length
    kSphereBoxGeneralMatrix = 1 << 1 // non-uniform scale, possibly skewed
};

// A sphere that only touches the box does not intersect it.
bool IntersectSphereAABB(const Vector3f& center, float radius, const AABB& box);

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Two-sided: the triangle is hit from either face, edges and corners included.
// A ray (nearly) parallel to the triangle's plane misses. outDistance (may be
// null) receives the distance along the direction, in units of its length.
bool IntersectRayTriangle(const Vector3f& origin, const Vector3f& direction, const Vector3f& a, const Vector3f& b,
                          const Vector3f& c, float* outDistance = nullptr);

// Does the sphere (in world space) touch the box given in the local space of
// the matrix? kindBits as above: 0 means rotation and translation only. With a
// general matrix the answer may be a false positive near edges, never a false
// negative.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& m, int kindBits, const Vector3f& center,
                                    float radius);
