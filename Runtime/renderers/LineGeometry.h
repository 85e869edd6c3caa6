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

// The steps of a build, shared with the particle trails that join many
// lines in one strip.
struct LineWorkPoint
{
    float x, y, z, w;
};

// Working arrays of one build: count points in build space, the length of
// the segment that ends at each point (0 for the first), the side direction
// at each point (x and y in build space) and the miters of the joints.
struct LineBuildScratch
{
    LineWorkPoint* positions;
    float* segmentLength;
    Vector2f* side;
    Vector2f* miter; // miter[j] belongs to working point j + 1
    int32_t numCornerVertices;
    int32_t numCapVertices;
    size_t count;
    int32_t alignment;
    bool loop;
    float totalLength;
};

// Writes vertices taken to world space by toWorld, each with the emitter's
// colour and u.
struct LineEmitter
{
    LineVertex* out;
    const Matrix4x4f* toWorld;
    ColorRGBA32 color;
    float u;

    void Emit(float x, float y, float z, float v)
    {
        out->position = toWorld->MultiplyPoint3(Vector3f(x, y, z));
        out->color = color;
        out->uv = Vector2f(u, v);
        ++out;
    }
};

// Fills positions, segment lengths, the total length, the sides and the
// miters of s for n points (s.count working points; a loop adds three).
void PrepareLinePoints(LineBuildScratch& s, const Matrix4x4f& toBuildSpace, const Vector3f* points, int32_t n);
// The vertex pair of working point i at the given full width, with the caps
// and rounded corners s asks for: v = 1 on one side of the point, 0 on the
// other.
void EmitLinePointPair(const LineBuildScratch& s, LineEmitter& e, size_t i, float width);

// The build matrices of a renderer: for alignment 0 the camera's
// world-to-camera matrix and its inverse; otherwise the transform with its Z
// axis in the translation column and its inverse. Local points
// (pointsAreLocal) are taken through localToWorld first.
void ChooseLineBuildMatrices(int32_t alignment, const Matrix4x4f& worldToCamera, const Matrix4x4f& localToWorld,
                             bool pointsAreLocal, Matrix4x4f& toBuildSpace, Matrix4x4f& toWorld);
