#pragma once
// The triangle strip of a line or trail: camera-dependent (or transform-
// aligned) widening of an ordered point list, with mitred or rounded joints
// and optional rounded end caps. Pure functions of their inputs, safe on job
// threads while the inputs are held by reference.
#include <cstddef>
#include <cstdint>

#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"

class LineParameters;

// The one vertex format of line and trail geometry (channels position,
// colour and first UV).
struct LineVertex
{
    Vector3f position; // world space
    ColorRGBA32 color;
    Vector2f uv; // v = 1 on one edge, 0 on the other, 0.5 at cap centres
};
static_assert(sizeof(LineVertex) == 24, "line vertices are 24 bytes");

// Vertices of a line of pointCount stored points (a loop of N points passes
// N): open 2N + 2c(N - 2), plus 4q + 8 with caps; loop 2(N + 1)(c + 1). Zero
// below 2 points. The same count serves reservation and draw.
size_t GetLineVertexCount(int32_t pointCount, int32_t cornerVertices, int32_t capVertices, bool loop);
size_t GetLineVertexCount(int32_t pointCount, const LineParameters& parameters, bool loop);

// The miter of a joint between two unit side vectors, limited to length 4.
// A zero side (a segment along the line of sight) gives a zero miter.
Vector2f ComputeMiter(Vector2f na, Vector2f nb);

// Writes GetLineVertexCount(pointCount, parameters, loop) vertices to out.
// points are in the renderer's point space; toBuildSpace takes them into the
// space the width is computed in and toWorld takes the result to world space.
// pointCount is the number of stored points (the loop's closing point is
// added here). Scratch comes from the thread's temporary allocator.
void BuildLineGeometry(LineVertex* out, const LineParameters& parameters, const Matrix4x4f& toBuildSpace,
                       const Matrix4x4f& toWorld, const Vector3f* points, int32_t pointCount, bool loop);

// The build matrices of a renderer: for alignment 0 the camera's
// world-to-camera matrix and its inverse; otherwise the transform with its Z
// axis in the translation column and its inverse. Local points
// (pointsAreLocal) are taken through localToWorld first.
void ChooseLineBuildMatrices(int32_t alignment, const Matrix4x4f& worldToCamera, const Matrix4x4f& localToWorld,
                             bool pointsAreLocal, Matrix4x4f& toBuildSpace, Matrix4x4f& toWorld);
