/*
 * Turns each particle into a quad of four vertices, oriented by the render mode.
 * GenerateLegacyParticleGeometry builds the matrices and axes once per call, then
 * LegacyGenerateOne finds the corners of each particle and LegacyWriteQuad adds normal, colour and
 * texture coordinates. The output must have room for four vertices per particle, and quad i starts
 * at vertex 4 × i. Stretched modes find their corners in camera space and transform them back,
 * while the billboard modes build them directly in world space.
 */
#include "Runtime/particles/LegacyParticleGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// Filled before the first particle and constant afterwards. axisA and axisB are set for the
// horizontal and vertical modes alone, so other modes must not read them.
struct LegacyGeometryFrame
{
    Matrix4x4f M; // particle space to world
    Matrix4x4f V; // world to camera
    Matrix4x4f C; // camera to world
    Matrix4x4f L; // particle space to camera
    Vector3f right;
    Vector3f up;
    Vector3f normal;
    Vector3f axisA; // the flat modes' axes
    Vector3f axisB;
};

// Returns one axis of the matrix, including any scale it carries.
Vector3f LegacyColumn(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// Computes just the z of the transformed point, which spares the rest of the matrix product.
float LegacyDepth(const Matrix4x4f& m, const Vector3f& p)
{
    return m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
}

// Upper bound for a particle's full size at camera-space z. With sizeOffset 0 and sizeScale -0.5,
// z = -10 allows 5, so a particle of size 8 gets a half size of 2.5.
float LegacyLimit(const LegacyParticleRenderData& data, float z)
{
    return data.sizeOffset + data.sizeScale * z;
}

void LegacyWriteQuad(LegacyParticleVertex* out, const Vector3f (&corners)[4], const LegacyGeometryFrame& frame,
                     const LegacyParticle& particle, const LegacyParticleUVRect& rect)
{
    const float uMin = rect.x;
    const float uMax = rect.x + rect.width;
    const float vMin = rect.y;
    const float vMax = rect.y + rect.height;
    // Matches the corner order of the callers: corners 0 and 1 take the upper v edge, 2 and 3 the
    // lower. For stretched quads u therefore runs along the streak, starting at uMin on the
    // particle's own position.
    const float uvs[4][2] = {{uMin, vMax}, {uMax, vMax}, {uMax, vMin}, {uMin, vMin}};
    for (int i = 0; i < 4; ++i)
    {
        out[i].position = corners[i];
        out[i].normal = frame.normal;
        out[i].color = particle.color;
        out[i].uv[0] = uvs[i][0];
        out[i].uv[1] = uvs[i][1];
    }
}

// Corners around centre with the half size h along right and up, turned by the
// particle's rotation when it is not 0.
void LegacyFacingCorners(Vector3f (&corners)[4], const Vector3f& centre, Vector3f right, Vector3f up, float h,
                         float rotation)
{
    if (rotation != 0.0f)
    {
        const float c = std::cos(rotation);
        const float s = std::sin(rotation);
        // Both new axes are built from the old pair before either is replaced. The angle is in
        // radians: a quarter turn makes right into -up and up into right, which moves corner 0 to
        // where corner 1 was.
        const Vector3f r = right * c - up * s;
        const Vector3f u = right * s + up * c;
        right = r;
        up = u;
    }
    const Vector3f rh = right * h;
    const Vector3f uh = up * h;
    corners[0] = centre - rh + uh;
    corners[1] = centre + rh + uh;
    corners[2] = centre + rh - uh;
    corners[3] = centre - rh - uh;
}

// Returns the velocity relative to the scaled camera motion, and in scale the factor that turns it
// into the streak. For speed 4, velocityScale 0.5, size 2 and lengthScale 3 the factor is 0.5 + 6
// / 4 = 2, a streak 8 long. A nearly still particle gets 0, which avoids dividing by its speed.
Vector3f LegacyStretchVelocity(const LegacyParticleRenderData& data, const LegacyParticle& particle, float& scale)
{
    const Vector3f w = particle.velocity - data.cameraVelocity * data.cameraVelocityScale;
    const float lengthSquared = SqrMagnitude(w);
    scale = lengthSquared > 0.00001f ? data.velocityScale + particle.size * data.lengthScale / std::sqrt(lengthSquared)
                                     : 0.0f;
    return w;
}

void LegacyGenerateOne(LegacyParticleVertex* out, const LegacyParticleRenderData& data,
                       const LegacyGeometryFrame& frame, const LegacyParticle& particle, int32_t mode)
{
    Vector3f corners[4];
    switch (mode)
    {
    case int32_t(LegacyParticleRenderMode::StretchedScreenAligned):
    {
        float s = 0.0f;
        const Vector3f w = LegacyStretchVelocity(data, particle, s);
        const Vector3f head = frame.L.MultiplyPoint3(particle.position);
        const Vector3f end = frame.L.MultiplyPoint3(particle.position + w * s);
        const float h = std::min(LegacyLimit(data, end.z), particle.size) * 0.5f;
        float dx = end.x - head.x;
        float dy = end.y - head.y;
        float length = std::sqrt(dx * dx + dy * dy);
        // A streak with almost no extent on screen has no usable direction, so the x axis stands
        // in and the division by length below stays valid.
        if (dx * dx + dy * dy < 0.00001f)
        {
            dx = 1.0f;
            dy = 0.0f;
            length = 1.0f;
        }
        // Perpendicular to the streak within the screen plane: for a direction of (3, 4) and h =
        // 0.5 this is (-0.4, 0.3, 0).
        const Vector3f o = Vector3f(-dy, dx, 0.0f) * (h / length);
        corners[0] = frame.C.MultiplyPoint3(head + o);
        corners[1] = frame.C.MultiplyPoint3(end + o);
        corners[2] = frame.C.MultiplyPoint3(end - o);
        corners[3] = frame.C.MultiplyPoint3(head - o);
        break;
    }
    case int32_t(LegacyParticleRenderMode::Stretched):
    {
        float s = 0.0f;
        const Vector3f w = LegacyStretchVelocity(data, particle, s);
        const Vector3f head = frame.L.MultiplyPoint3(particle.position);
        const Vector3f tail = frame.L.MultiplyPoint3(particle.position - w * s);
        const float h = std::min(LegacyLimit(data, tail.z), particle.size) * 0.5f;
        Vector3f g = head;
        // Keeps each component of the view ray at least 0.01 from zero, with its sign. Without it,
        // a particle straight ahead whose streak points at the camera would have a zero cross
        // product; a ray of (0.01, 0.01, -5) with a streak of (0, 0, 1) still gives (0.01, -0.01)
        // as width direction.
        for (float* component : {&g.x, &g.y, &g.z})
            if (std::fabs(*component) < 0.01f)
                *component = std::copysign(0.01f, *component);
        const Vector3f c = Cross(g, head - tail);
        const float length = std::sqrt(c.x * c.x + c.y * c.y);
        if (length > 0.0f)
        {
            const Vector3f o = Vector3f(c.x, c.y, 0.0f) * (h / length);
            corners[0] = frame.C.MultiplyPoint3(head + o);
            corners[1] = frame.C.MultiplyPoint3(tail + o);
            corners[2] = frame.C.MultiplyPoint3(tail - o);
            corners[3] = frame.C.MultiplyPoint3(head - o);
        }
        else
        {
            // No width direction: the quad collapses onto its head and shows nothing.
            const Vector3f collapsed = frame.C.MultiplyPoint3(head);
            corners[0] = corners[1] = corners[2] = corners[3] = collapsed;
        }
        break;
    }
    case int32_t(LegacyParticleRenderMode::HorizontalBillboard):
    case int32_t(LegacyParticleRenderMode::VerticalBillboard):
    {
        const Vector3f p = frame.M.MultiplyPoint3(particle.position);
        const float depth = LegacyDepth(frame.V, p);
        // The quad does not face the camera, so its limit is taken at a depth lowered by half the
        // diagonal of a square with side size: size 2 at depth -10 is limited as if at about
        // -11.41.
        const float h = std::min(LegacyLimit(data, depth - 0.70710677f * particle.size), particle.size) * 0.5f;
        LegacyFacingCorners(corners, p, frame.axisA, frame.axisB, h, particle.rotation);
        break;
    }
    // Plain billboards, the already sorted ones and unknown mode values end up here.
    default:
    {
        const Vector3f p = frame.M.MultiplyPoint3(particle.position);
        const float depth = LegacyDepth(frame.V, p);
        const float h = std::min(LegacyLimit(data, depth), particle.size) * 0.5f;
        LegacyFacingCorners(corners, p, frame.right, frame.up, h, particle.rotation);
        break;
    }
    }
    LegacyParticleUVRect rect;
    // Without a tile table the rect keeps its default. The count test also makes the cast to
    // unsigned valid.
    if (data.uvRectCount > 0 && data.uvRects != nullptr)
        rect = data.uvRects[LegacyParticleTileIndex(particle, data.framesOverLifetime, uint32_t(data.uvRectCount))];
    LegacyWriteQuad(out, corners, frame, particle, rect);
}

// Sorting these small pairs avoids moving whole particles around during the sort.
struct LegacyDepthKey
{
    float depth;
    uint32_t index;
};
} // namespace

// Picks the tile from the share of life used up. Energy 1 of 4 left means 0.75 used, so 8 frames
// give frame 6, which is tile 2 of 4.
uint32_t LegacyParticleTileIndex(const LegacyParticle& particle, int32_t framesOverLifetime, uint32_t tileCount)
{
    if (tileCount == 0)
        return 0;
    const float r = particle.energy / particle.startEnergy;
    float used = r < 0.0f ? 1.0f : 1.0f - std::min(r, 1.0f);
    // NaN (a particle with zero energies) shows the first tile.
    if (!(used >= 0.0f))
        used = 0.0f;
    const double frame = std::trunc(double(framesOverLifetime) * double(used));
    // The count is int32 and used at most 1, so the frame fits 64 bits; a
    // negative count wraps as an unsigned number would.
    return static_cast<uint32_t>(static_cast<int64_t>(frame)) % tileCount;
}

void GenerateLegacyParticleGeometry(LegacyParticleVertex* output, const LegacyParticleRenderData& data)
{
    // With nothing to draw, the output is left untouched.
    if (output == nullptr || data.particles == nullptr || data.particleCount <= 0)
        return;
    LegacyGeometryFrame frame;
    if (data.worldSpace)
        frame.M.MakeIdentity();
    else
        frame.M = data.emitterMatrix;
    frame.V = data.worldToCamera;
    // A view matrix that cannot be inverted falls back to identity, so the axes below are still
    // defined.
    if (!InverseOfMatrix4x4(frame.V, frame.C))
        frame.C.MakeIdentity();
    MatrixProduct4x4(frame.V, frame.M, frame.L);
    frame.right = LegacyColumn(frame.C, 0);
    frame.up = LegacyColumn(frame.C, 1);
    frame.normal = LegacyColumn(frame.C, 2);

    const int32_t mode = data.renderMode;
    if (mode == int32_t(LegacyParticleRenderMode::HorizontalBillboard))
    {
        frame.axisA = LegacyColumn(frame.M, 0);
        frame.axisB = LegacyColumn(frame.M, 2);
    }
    else if (mode == int32_t(LegacyParticleRenderMode::VerticalBillboard))
    {
        frame.axisB = LegacyColumn(frame.M, 1);
        const Vector3f forward = frame.M.MultiplyVector3(RotateVectorByQuat(data.cameraRotation, Vector3f(0, 0, 1)));
        const Vector3f a = Cross(frame.axisB, forward);
        const float length = Magnitude(a);
        // The width axis is unit length while axisB keeps the matrix scale. Looking along axisB
        // leaves no width direction, and the length test prevents dividing by almost zero.
        frame.axisA = length > 0.00001f ? a / length : Vector3f();
    }

    const uint32_t count = uint32_t(data.particleCount);
    if (mode == int32_t(LegacyParticleRenderMode::SortedBillboard))
    {
        dynamic_array<LegacyDepthKey> keys(kMemTempAlloc);
        keys.Resize(count);
        LegacyParticleArray sorted(kMemTempAlloc);
        sorted.Resize(count);
        // If either temporary array did not reach its size, the call ends without writing any
        // vertex.
        if (keys.size() != count || sorted.size() != count)
            return;
        for (uint32_t i = 0; i < count; ++i)
        {
            // A NaN depth would break the sort's ordering: it draws first.
            const float depth = LegacyDepth(frame.L, data.particles[i].position);
            keys[i] = {depth == depth ? depth : -std::numeric_limits<float>::infinity(), i};
        }
        // Smallest z first, so depths -10 and -2 are written in that order. std::sort is not
        // stable: particles of equal depth may come out in either order.
        std::sort(keys.begin(), keys.end(),
                  [](const LegacyDepthKey& a, const LegacyDepthKey& b) { return a.depth < b.depth; });
        for (uint32_t i = 0; i < count; ++i)
            sorted[i] = data.particles[keys[i].index];
        for (uint32_t i = 0; i < count; ++i)
            LegacyGenerateOne(output + 4 * i, data, frame, sorted[i], int32_t(LegacyParticleRenderMode::Billboard));
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        LegacyGenerateOne(output + 4 * i, data, frame, data.particles[i], mode);
}
