// The particle vertex writers: the preparation step, the per-particle extra
// records of a configured stream list, four vertices per particle in the
// renderer's layout for the quad modes, and a copy of a mesh per particle
// in mesh mode.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleGeometry.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSortOrder.h"
#include "Runtime/particles/ParticleSystemModules.h"

namespace
{
// Compared with a squared length in QuadNormalizeOr and in the speed and pivot tests, where it
// stands for a length of about 0.0032. The vertical mode compares it with a plain length, so a
// changed value moves the two kinds of test by different amounts.
constexpr float kQuadEpsilon = 1e-5f;
// Layout of job.flags as this code reads it: bits 0 to 11 hold the tiles across, 12 to 23 the
// tiles down, 24 to 28 the five channel bits, 29 and 30 the two flags below, and 31
// kMeshFlagLocalVertices. A new flag must not overlap these.
constexpr uint32_t kQuadFlagChannelShift = 24;
constexpr uint32_t kQuadFlagHasFrame = 1u << 29;
constexpr uint32_t kQuadFlagFlips = 1u << 30;
constexpr uint32_t kQuadStableRandomOffset = 0x3FB09A55u;
constexpr uint32_t kQuadFlipURandomOffset = 0x294FB5C7u;
constexpr uint32_t kQuadFlipVRandomOffset = 0x00D4CB82u;

// A NaN length fails the comparison as well, so it also yields the fallback rather than spreading
// into the vertices. For example (0.004, 0, 0) has a square of 1.6e-5 and becomes (1, 0, 0), while
// (0.003, 0, 0) with 9e-6 gives the fallback.
Vector3f QuadNormalizeOr(const Vector3f& v, const Vector3f& fallback)
{
    const float squared = SqrMagnitude(v);
    return squared > kQuadEpsilon ? v / std::sqrt(squared) : fallback;
}

// For directions and velocities; positions go through MultiplyPoint3 instead. The result is not
// normalised here, so callers that need a unit vector pass it on to QuadNormalizeOr.
Vector3f QuadRotate3(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// Columns of a 3 × 3 basis.
struct QuadBasis
{
    Vector3f x, y, z;
    // Weights the three columns by the components of v, which takes a local corner offset into the
    // space the columns are given in. No translation is added, so the result stays relative to the
    // particle's centre.
    Vector3f Apply(const Vector3f& v) const { return x * v.x + y * v.y + z * v.z; }
};

QuadBasis QuadBasisOf(const Matrix4x4f& m)
{
    return {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
}

// D · B: every column's x by q.x, y by q.z and z by q.y.
QuadBasis QuadScaleBasis(const QuadBasis& b, const Vector3f& q)
{
    const auto scale = [&q](const Vector3f& v) { return Vector3f(v.x * q.x, v.y * q.z, v.z * q.y); };
    return {scale(b.x), scale(b.y), scale(b.z)};
}

// The same factors as QuadScaleBasis for a single vector, with y and z of the scale exchanged: q =
// (2, 3, 4) turns (1, 1, 1) into (2, 4, 3). The two must stay alike, or the ground-aligned modes
// and the aligned quads would scale differently.
Vector3f QuadScaleByD(const Vector3f& v, const Vector3f& q)
{
    return Vector3f(v.x * q.x, v.y * q.z, v.z * q.y);
}

// Radians, counter-clockwise for positive angles: a quarter turn takes (1, 0, 0) to (0, 1, 0).
// Callers drawing a particle pass the negated rotation.
Vector3f QuadRotateZ(const Vector3f& v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector3f(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// transpose(Rz(rz) · Rx(rx) · Ry(ry)) applied to v.
Vector3f QuadRotate3DTransposed(const Vector3f& v, float rx, float ry, float rz)
{
    // The transpose of a product is the reversed product of the transposes,
    // and a rotation's transpose is the rotation by the negative angle.
    Vector3f r = QuadRotateZ(v, -rz);
    // Having undone z first, the code undoes x and then y; swapping the steps gives another
    // orientation once two of the angles are nonzero. With rx at a quarter turn, cx is 0 and sx is
    // -1, so (0, 1, 0) becomes (0, 0, -1).
    const float cx = std::cos(-rx), sx = std::sin(-rx);
    r = Vector3f(r.x, r.y * cx - r.z * sx, r.y * sx + r.z * cx);
    const float cy = std::cos(-ry), sy = std::sin(-ry);
    return Vector3f(r.x * cy + r.z * sy, r.y, -r.x * sy + r.z * cy);
}

// The per-job arrays the appearance step produces.
struct ParticleScratchArrays
{
    std::vector<uint32_t> color;
    // sizeY and sizeZ stay empty unless the particles have size3D, so every reader tests that flag
    // first and otherwise uses sizeX for all three axes.
    std::vector<float> sizeX, sizeY, sizeZ;
    // Empty when no sorting is asked for; the writers take that as the stored order.
    std::vector<ParticleSortEntry> sortEntries;
    // Sheet positions of the texture-sheet module, when it runs.
    std::vector<float> frame;
};

// Offsets of the streams inside a particle's extra record (-1: absent).
struct QuadStreamLocations
{
    // Counted in bytes from the start of the record, so code that indexes the float record divides
    // by four first.
    int32_t offset[ParticleVertexStream::End];
    // These four are written straight into the vertex, outside the record, so a flag is kept for
    // them in place of an offset.
    bool hasPosition = false, hasNormal = false, hasColor = false, hasTangent = false;
};

// Truncation toward zero kept within the int range (NaN gives 0), so data
// from a file cannot make the conversion undefined.
int32_t QuadTruncate(float value)
{
    // NaN is the one value that differs from itself.
    if (!(value == value))
        return 0;
    // This is the largest float below 2^31. From here on the answer is INT32_MAX, because
    // converting a float of 2^31 or more to int32_t is undefined.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // Truncation, unlike floor, moves negative values up: 2.7 gives 2 and -1.7 gives -1.
    return int32_t(value);
}

// Gives the next multiple of four: 0 stays 0, 5 becomes 8 and 8 stays 8.
uint32_t QuadRoundUp4(size_t n)
{
    return uint32_t((n + 3) & ~size_t(3));
}

// The drawn colour and size: the particles' own, times the enabled colour
// and size modules; the stored values stay as they are.
void ApplyAppearanceModules(const ParticleSystemModules* modules, const ParticleArrays& p,
                            ParticleScratchArrays& scratch)
{
    // The copies are what the modules below write to, so the simulation's own arrays are left
    // alone and drawing the same particles again starts from the same values.
    scratch.color.assign(p.color.begin(), p.color.end());
    scratch.sizeX.assign(p.sizeX.begin(), p.sizeX.end());
    if (p.size3D)
    {
        scratch.sizeY.assign(p.sizeY.begin(), p.sizeY.end());
        scratch.sizeZ.assign(p.sizeZ.begin(), p.sizeZ.end());
    }
    // Without modules the copies are the final appearance.
    if (modules != nullptr)
    {
        const ParticleSystemModules& m = *modules;
        if (m.color.enabled)
            m.color.Update(p, scratch.color.data());
        // Works on the buffer the colour module has just written, so the two effects build on each
        // other. The size modules below share their buffers in the same way.
        if (m.colorBySpeed.enabled)
            m.colorBySpeed.Update(p, scratch.color.data());
        // Null pointers go to the size modules when the particles have a single size, as the y and
        // z copies are empty then.
        float* y = p.size3D ? scratch.sizeY.data() : nullptr;
        float* z = p.size3D ? scratch.sizeZ.data() : nullptr;
        if (m.size.enabled)
            m.size.Update(p, scratch.sizeX.data(), y, z);
        if (m.sizeBySpeed.enabled)
            m.sizeBySpeed.Update(p, scratch.sizeX.data(), y, z);
    }
}

// Both writers call this once, before any other step, because the corner, texture and record
// helpers read what it leaves in job and scratch. It changes the job itself: the camera velocity
// is turned in place, so a second call on the same job would turn it twice.
void PrepareParticleGeometryJob(ParticleGeometryJob& job, ParticleScratchArrays& scratch)
{
    const ParticleArrays& p = *job.particles;
    const size_t n = p.count();
    const ParticleRendererSettings& s = job.settings;
    // From here on the camera velocity is in view space, where the stretched mode subtracts it
    // from the particle's velocity.
    job.cameraVelocity = QuadRotate3(job.viewMatrix, job.cameraVelocity);
    if (s.sortMode != kParticleSortNone)
    {
        // The room is rounded up to a multiple of four, so the array can be longer than the
        // particle count; entries past the count are not particles and the writers do not read
        // them.
        scratch.sortEntries.resize(QuadRoundUp4(n));
        Matrix4x4f viewToSimulation;
        // A matrix that cannot be inverted is replaced by the identity, so the sort still receives
        // a defined matrix.
        if (!InverseOfAffine(job.simulationToView, viewToSimulation))
            viewToSimulation.MakeIdentity();
        // Sorting receives the particles' stored arrays, not the scratch copies, so the changes
        // the size and colour modules make for drawing do not reach it.
        BuildSortedOrder(job.simulationToView, viewToSimulation, p, s.sortMode, scratch.sortEntries.data());
    }
    ApplyAppearanceModules(job.modules, p, scratch);
    // A tile count of zero is read as one, which keeps the divisions below finite. Flags of 0x2004
    // mean 4 tiles across and 2 down, so tileCount is 8 and the inverses are 0.25 and 0.5.
    const uint32_t tilesX = std::max(job.flags & 0xFFFu, 1u);
    const uint32_t tilesY = std::max((job.flags >> 12) & 0xFFFu, 1u);
    job.tileCount = float(tilesX * tilesY);
    job.inverseTilesX = 1.0f / float(tilesX);
    job.inverseTilesY = 1.0f / float(tilesY);

    const Matrix4x4f& v = job.viewMatrix;
    // The axes of a horizontal quad, lying in the xz plane; their cross product is (0, 1, 0), so
    // its normal offset points up.
    Vector3f w1(-1.0f, 0.0f, 0.0f);
    Vector3f w2(0.0f, 0.0f, 1.0f);
    if (s.renderMode == kParticleRenderVertical)
    {
        // The y component is fixed at zero and the second axis is straight up, so a vertical quad
        // turns with the view but does not lean. With an identity view matrix the first axis is
        // (1, 0, 0).
        const Vector3f raw(v.Get(2, 2), 0.0f, -v.Get(0, 2));
        const float length = Magnitude(raw);
        w1 = length > kQuadEpsilon ? raw / length : Vector3f();
        w2 = Vector3f(0.0f, 1.0f, 0.0f);
    }
    // QuadComputeCorners reads the axes from the job, once for each horizontal or vertical
    // particle.
    job.axis1 = w1;
    job.axis2 = w2;

    // Sheet channels and flips come from the texture-sheet module; without
    // a frame array only the flips can apply.
    job.flags &= ~(0x7Fu << kQuadFlagChannelShift);
    // The bits cleared above cover channels, frame and flips but not the tile counts or the
    // local-vertices bit. Without an enabled sheet module they stay clear, so a job prepared
    // earlier cannot leave stale flags behind.
    if (job.modules != nullptr && job.modules->uv.enabled)
    {
        const UVModule& uv = job.modules->uv;
        const uint32_t channels = uint32_t(uv.uvChannelMask) & 0x1Fu;
        job.flags |= channels << kQuadFlagChannelShift;
        // A flip needs a mapped channel as well as a chance above zero in at least one direction.
        if (channels != 0 && (uv.flipU > 0.0f || uv.flipV > 0.0f))
            job.flags |= kQuadFlagFlips;
        if (uv.HasSheet())
        {
            // Filled with zeros and sized like the sort entries. The values are fractions of the
            // whole sheet, which readers multiply by tileCount to get a frame position.
            scratch.frame.assign(QuadRoundUp4(n), 0.0f);
            uv.Update(p, scratch.frame.data());
            // With no channel mapped the frame array is still filled, so the frame streams of a
            // record carry values while the texture coordinates stay unmapped.
            if (channels != 0)
                job.flags |= kQuadFlagHasFrame;
        }
    }

    // Turns a normalDirection of 0 to 1 into 0 to 90 degrees, in radians. At 0 the normals lie
    // along the corner directions, and at 1 they point almost wholly along the offset below.
    const float angle = s.normalDirection * 90.0f * 0.017453292f;
    // At a normalDirection of 0.5 the cosine is 0.7071, so the factor is about 0.5 for a billboard
    // and 0.7071 for the other modes.
    job.normalFactor = (s.renderMode == kParticleRenderBillboard ? 0.70710677f : 1.0f) * std::cos(angle);
    // The part of the normal shared by all corners. World-fixed quads take the direction
    // perpendicular to their two axes, the others the camera's z axis in world space; the sine
    // weights it against normalFactor.
    if (s.renderMode == kParticleRenderHorizontal || s.renderMode == kParticleRenderVertical)
        job.normalOffset = QuadNormalizeOr(Cross(w1, w2), Vector3f()) * std::sin(angle);
    else
        job.normalOffset = QuadRotate3(job.cameraToWorld, Vector3f(0.0f, 0.0f, 1.0f)) * std::sin(angle);
}

// The walk over the active list: offsets of the extra streams inside a record.
void QuadLocateStreams(const ParticleRendererSettings& s, QuadStreamLocations& out)
{
    std::fill(std::begin(out.offset), std::end(out.offset), -1);
    int32_t offset = 0;
    // The loop is bounded by the list's capacity, so a full list without an End entry also stops.
    for (int i = 0; i < kParticleStreamListMaxEntries; ++i)
    {
        const uint8_t stream = s.activeStreams[i];
        if (stream == ParticleVertexStream::End)
            break;
        if (!IsParticleStreamValid(stream))
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Unexpected Particle System vertex stream (%d)",
                            int(stream));
            continue;
        }
        // The four streams handled here skip to the next list entry, so they take no room in the
        // record and do not shift the offsets of later streams.
        switch (stream)
        {
        case ParticleVertexStream::Position:
            out.hasPosition = true;
            continue;
        case ParticleVertexStream::Normal:
            out.hasNormal = true;
            continue;
        case ParticleVertexStream::Tangent:
            out.hasTangent = true;
            continue;
        case ParticleVertexStream::Color:
            out.hasColor = true;
            continue;
        default:
            break;
        }
        // Offsets follow the order of the list. With a stream of two floats, then one of three,
        // the offsets are 0 and 8 and the next stream starts at 20. A stream listed twice keeps
        // the later offset, though both entries take up room.
        out.offset[stream] = offset;
        offset += 4 * ParticleStreamFloatCount(stream);
    }
}

// The per-particle values of the extra streams (the writer adds the
// per-vertex ones).
// `rotation3D` is the writer's: only the writers that turn quads or meshes in
// three axes hand out x and y rotations (the others draw with z alone).
void QuadFillRecord(const ParticleGeometryJob& job, const ParticleScratchArrays& scratch,
                    const QuadStreamLocations& where, size_t i, float* record, size_t recordFloats, bool rotation3D)
{
    const ParticleArrays& p = *job.particles;
    // Writes nothing for a stream that is absent, and stops at the end of the record. The record's
    // length comes from extraStreamBytes and the offsets from the stream list, so the two are not
    // taken to agree.
    const auto put = [&](int stream, std::initializer_list<float> values)
    {
        const int32_t offset = where.offset[stream];
        if (offset < 0)
            return;
        size_t k = size_t(offset) / 4;
        for (float value : values)
            if (k < recordFloats)
                record[k++] = value;
    };
    // Drawn sizes after the modules but before the screen limits of QuadClampedHalfSizes.
    const float sx = scratch.sizeX[i];
    const float sy = p.size3D ? scratch.sizeY[i] : sx;
    const float sz = p.size3D ? scratch.sizeZ[i] : sx;
    const float rz = p.rotationZ[i];
    const bool turns3D = rotation3D && p.rotation3D;
    const float rx = turns3D ? p.rotationX[i] : 0.0f;
    const float ry = turns3D ? p.rotationY[i] : 0.0f;
    // The angular velocity arrays are read only when the particles use them; otherwise zero is
    // written.
    const float az = p.usesAngularVelocity ? p.angularVelocityZ[i] : 0.0f;
    const float ax = p.usesAngularVelocity && turns3D ? p.angularVelocityX[i] : 0.0f;
    const float ay = p.usesAngularVelocity && turns3D ? p.angularVelocityY[i] : 0.0f;
    // Simulation-space velocity. Both writers replace Velocity and Speed in the record afterwards
    // with a turned version, so this call has to come before theirs.
    const Vector3f velocity(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                            p.velocityZ[i] + p.animatedVelocityZ[i]);
    const float framePosition = scratch.frame.empty() ? 0.0f : scratch.frame[i] * job.tileCount;
    // The fraction towards the next frame: a position of 2.75 gives 0.75.
    put(ParticleVertexStream::FrameBlend, {framePosition - float(QuadTruncate(framePosition))});
    put(ParticleVertexStream::FramePosition, {framePosition});
    put(ParticleVertexStream::SizeX, {sx});
    put(ParticleVertexStream::SizeXY, {sx, sy});
    put(ParticleVertexStream::SizeXYZ, {sx, sy, sz});
    put(ParticleVertexStream::RotationZ, {rz});
    put(ParticleVertexStream::RotationXYZ, {rx, ry, rz});
    put(ParticleVertexStream::AngularVelocityZ, {az});
    put(ParticleVertexStream::AngularVelocityXYZ, {ax, ay, az});
    put(ParticleVertexStream::Velocity, {velocity.x, velocity.y, velocity.z});
    put(ParticleVertexStream::Speed, {Magnitude(velocity)});
    // Age is kept as a percentage, 0 to 100, and leaves as a fraction of 1.
    put(ParticleVertexStream::AgeFraction, {p.agePercent[i] * 0.01f});
    put(ParticleVertexStream::InverseLifetime, {p.inverseLifetime[i]});
    const uint32_t seed = p.randomSeed[i];
    // Feeds the age into the random offset, so the varying numbers get a new input as the particle
    // ages while the stable ones depend on the seed alone. An age of 25 percent adds 2500000.
    const uint32_t varying = uint32_t(QuadTruncate(p.agePercent[i] * 100000.0f));
    float stable[4], changing[4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        stable[k] = ModuleRandom(seed, kQuadStableRandomOffset + k);
        changing[k] = ModuleRandom(seed, kQuadStableRandomOffset + k + varying);
    }
    // Stream k of each family holds k + 1 numbers, and its values are the first ones of the longer
    // streams. This needs the four enumerators of a family to be consecutive.
    for (int k = 0; k < 4; ++k)
    {
        const int32_t stableOffset = where.offset[ParticleVertexStream::StableRandom1 + k];
        const int32_t varyingOffset = where.offset[ParticleVertexStream::VaryingRandom1 + k];
        for (int c = 0; c <= k; ++c)
        {
            if (stableOffset >= 0 && size_t(stableOffset / 4 + c) < recordFloats)
                record[stableOffset / 4 + c] = stable[c];
            if (varyingOffset >= 0 && size_t(varyingOffset / 4 + c) < recordFloats)
                record[varyingOffset / 4 + c] = changing[c];
        }
    }
    // Lets the loop below pick a component by number, again with k + 1 values in stream k.
    const ParticleFloatArray* custom1[4] = {&p.customData1X, &p.customData1Y, &p.customData1Z, &p.customData1W};
    const ParticleFloatArray* custom2[4] = {&p.customData2X, &p.customData2Y, &p.customData2Z, &p.customData2W};
    for (int k = 0; k < 4; ++k)
    {
        const int32_t first = where.offset[ParticleVertexStream::CustomData1X + k];
        const int32_t second = where.offset[ParticleVertexStream::CustomData2X + k];
        for (int c = 0; c <= k; ++c)
        {
            // Each custom data array is touched only when the particles use that set; a requested
            // stream without data reads as zeros.
            if (first >= 0 && size_t(first / 4 + c) < recordFloats)
                record[first / 4 + c] = p.usesCustomData1 ? (*custom1[c])[i] : 0.0f;
            if (second >= 0 && size_t(second / 4 + c) < recordFloats)
                record[second / 4 + c] = p.usesCustomData2 ? (*custom2[c])[i] : 0.0f;
        }
    }
}

// One quad in world space. Offsets are relative to the centre, so the writers add the centre for
// each position and can take the tangent from the offsets alone.
struct QuadCorners
{
    Vector3f centre;
    Vector3f offset[4];
    Vector3f normal[4];
};

// Top left, top right, bottom right, bottom left. kQuadCornerUV uses the same order, with v = 1 at
// the top, so the two tables must change together.
constexpr float kQuadCornerSigns[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
constexpr float kQuadCornerUV[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};

// The clamped half sizes of one particle.
void QuadClampedHalfSizes(const ParticleGeometryJob& job, const Vector3f& position, float sx, float sy, float age,
                          float& hx, float& hy)
{
    // Depth is taken from the simulation-space position, so callers must not pass the world-space
    // centre.
    const float z =
        job.depthRow[0] * position.x + job.depthRow[1] * position.y + job.depthRow[2] * position.z + job.depthRow[3];
    // The floor keeps the division below finite for a particle of zero size.
    const float m = std::max(std::max(sx, sy), 1e-6f);
    const float minLimit = job.orthographicSizeFactors[0] + job.perspectiveSizeFactors[0] * z;
    const float maxLimit = job.orthographicSizeFactors[1] + job.perspectiveSizeFactors[1] * z;
    // The limits apply to the larger side. A negative lower limit shrinks the quad to nothing,
    // whereas a negative upper limit is not applied.
    float half = minLimit >= 0.0f ? 0.5f * std::max(m, minLimit) : 0.0f;
    if (maxLimit >= 0.0f)
        half = std::min(half, 0.5f * maxLimit);
    // One factor for both sides keeps the proportions. With sizes 2 and 1, a lower limit of 0 and
    // an upper limit of 1, half is 0.5 and k is 0.25, so the half sizes are 0.5 and 0.25.
    const float k = half / m;
    // A particle at the end of its life keeps its four vertices but loses its area, so the slots
    // of the others do not move.
    const bool dead = age >= 100.0f;
    hx = dead ? 0.0f : sx * k;
    hy = dead ? 0.0f : sy * k;
}

// Every mode fills all four offsets and normals. The stretched mode sets its own normals and
// returns early; the other modes share the normal step at the end.
void QuadComputeCorners(const ParticleGeometryJob& job, const ParticleScratchArrays& scratch, size_t i,
                        QuadCorners& out)
{
    const ParticleArrays& p = *job.particles;
    const ParticleRendererSettings& s = job.settings;
    const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
    const Vector3f c = job.simulationToWorld.MultiplyPoint3(position);
    out.centre = c;
    const float sx = scratch.sizeX[i];
    const float sy = p.size3D ? scratch.sizeY[i] : sx;
    float hx, hy;
    QuadClampedHalfSizes(job, position, sx, sy, p.agePercent[i], hx, hy);
    const float rz = p.rotationZ[i];
    const Vector3f& q = job.particleScale;
    const Vector3f& pivot = s.pivot;
    const QuadBasis camera = QuadBasisOf(job.cameraToWorld);

    if (s.renderMode == kParticleRenderStretched)
    {
        const Vector3f velocity(p.velocityX[i] + p.animatedVelocityX[i], p.velocityY[i] + p.animatedVelocityY[i],
                                p.velocityZ[i] + p.animatedVelocityZ[i]);
        // Both terms are in view space; the camera's velocity was turned there by the preparation
        // step.
        const Vector3f vv =
            QuadRotate3(job.simulationToView, velocity) - job.cameraVelocity * (s.cameraVelocityScale * q.x);
        const float speedSquared = SqrMagnitude(vv);
        // For a nearly still particle the inverse speed is zero, which drops the lengthScale part
        // and the pivot shift along the motion.
        const float inv = speedSquared > kQuadEpsilon ? 1.0f / std::sqrt(speedSquared) : 0.0f;
        // A multiplier of the velocity rather than a distance. At speed 4 with velocityScale 0.5,
        // lengthScale 2 and unit scale and size, it is 0.5 + 2 × 0.25 = 1, so the streak is 4
        // long.
        const float length = s.velocityScale + s.lengthScale * q.x * sy * inv;
        Vector3f head = job.viewMatrix.MultiplyPoint3(c) + vv * (pivot.y * sy * inv);
        Vector3f tail = head - vv * length;
        // In view space the eye is the origin, so this is perpendicular to the plane through the
        // eye and the streak. Dropping its z gives a sideways direction across the streak as seen
        // on screen.
        const Vector3f across = Cross(tail, head);
        const Vector3f side = QuadNormalizeOr(Vector3f(across.x, across.y, 0.0f), Vector3f()) * hx;
        head += side * (pivot.x * sx);
        tail += side * (pivot.x * sx);
        // The first two corners lie on one side of the streak and the last two on the other; the
        // sign of the normals below relies on this order.
        const Vector3f view[4] = {head + side, tail + side, tail - side, head - side};
        const Vector3f sideWorld = QuadNormalizeOr(camera.Apply(side), Vector3f());
        for (int k = 0; k < 4; ++k)
        {
            // Brought back to world space and made relative to the centre, as the writers add the
            // centre again.
            out.offset[k] = job.cameraToWorld.MultiplyPoint3(view[k]) - c;
            out.normal[k] = job.normalOffset + sideWorld * (k < 2 ? job.normalFactor : -job.normalFactor);
        }
        return;
    }

    if (s.renderMode == kParticleRenderHorizontal || s.renderMode == kParticleRenderVertical)
    {
        // The added eighth of a turn aims at a corner instead of the middle of an edge. With equal
        // half sizes the corner therefore lies one half size from the centre, before the scale.
        const float a = std::cos(rz + 0.7853982f);
        const float b = std::sin(rz + 0.7853982f);
        const Vector3f W1 = QuadScaleByD(job.axis1, q);
        const Vector3f W2 = QuadScaleByD(job.axis2, q);
        const Vector3f e0 = W1 * (hx * a) + W2 * (hy * b);
        // For equal half sizes this is the first corner turned by a quarter. The remaining two
        // corners are the negatives of these, which gives the four in order around the quad.
        const Vector3f e1 = W2 * (hy * a) - W1 * (hx * b);
        Vector3f g;
        // The pivot shift is the same for all corners and moves the quad without changing its
        // shape.
        if (SqrMagnitude(pivot) > kQuadEpsilon)
        {
            const float cr = std::cos(rz), sr = std::sin(rz);
            const Vector3f local = s.renderMode == kParticleRenderHorizontal
                                       ? Vector3f(pivot.x * sx, pivot.z * sx * cr - pivot.y * sy * sr,
                                                  pivot.y * sy * cr + pivot.z * sx * sr)
                                       : Vector3f(pivot.x * sx * cr + pivot.y * sy * sr,
                                                  pivot.y * sy * cr - pivot.x * sx * sr, pivot.z * sx);
            g = QuadScaleByD(camera.Apply(local), q);
        }
        out.offset[0] = e0 + g;
        out.offset[1] = e1 + g;
        out.offset[2] = -e0 + g;
        out.offset[3] = -e1 + g;
    }
    else
    {
        QuadBasis basis;
        bool scaled = true;
        switch (s.renderAlignment)
        {
        // Alignment 1 uses the world axes, 2 the emitter's rotation, 3 faces the camera position
        // from each particle, and other values take the camera's own axes.
        case 1:
            basis = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
            break;
        case 2:
            basis = QuadBasisOf(job.emitterRotation);
            break;
        case 3:
        {
            // Builds a separate basis per particle from the line between camera and particle. The
            // fallbacks cover a particle at the camera and one straight along the camera's up
            // axis, where the direction or the cross product vanishes.
            const Vector3f cameraPosition = job.cameraToWorld.GetPosition();
            const Vector3f f = QuadNormalizeOr(c - cameraPosition, Vector3f(0.0f, 0.0f, 1.0f));
            const Vector3f r = QuadNormalizeOr(Cross(camera.y, f), Vector3f(1.0f, 0.0f, 0.0f));
            basis = {r, Cross(f, r), f};
            // This basis keeps its unit axes, so the particle scale does not enter the offsets
            // here.
            scaled = false;
            break;
        }
        default:
            basis = camera;
            break;
        }
        if (scaled)
            basis = QuadScaleBasis(basis, q);
        const bool rotation3D = p.rotation3D;
        const float rx = rotation3D ? p.rotationX[i] : 0.0f;
        const float ry = rotation3D ? p.rotationY[i] : 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            // The clamped half sizes shape the quad, but the pivot uses the unclamped sizes. With
            // half sizes 0.5, size 1 and a pivot of (0.5, 0, 0), the top right corner is at (1,
            // 0.5, 0) before turning.
            const Vector3f local(kQuadCornerSigns[k][0] * hx + pivot.x * sx, kQuadCornerSigns[k][1] * hy + pivot.y * sy,
                                 pivot.z * sx);
            // Both branches turn by the negated angles, so they agree when the x and y rotations
            // are zero.
            const Vector3f turned = rotation3D ? QuadRotate3DTransposed(local, rx, ry, rz) : QuadRotateZ(local, -rz);
            out.offset[k] = basis.Apply(turned);
        }
    }
    // Two directions serve four normals: corners 2 and 3 take the negatives of 0 and 1. They stay
    // opposite even when a pivot shift makes the offsets themselves unsymmetrical.
    const Vector3f dir0 = QuadNormalizeOr(out.offset[0], Vector3f());
    const Vector3f dir1 = QuadNormalizeOr(out.offset[1], Vector3f());
    out.normal[0] = job.normalOffset + dir0 * job.normalFactor;
    out.normal[1] = job.normalOffset + dir1 * job.normalFactor;
    out.normal[2] = job.normalOffset - dir0 * job.normalFactor;
    out.normal[3] = job.normalOffset - dir1 * job.normalFactor;
}

// The four corners of sheet frame f (row-major from the top left).
void QuadSheetCorners(const ParticleGeometryJob& job, float s, float f, float (&uv)[4][2])
{
    // s is the position in frames and f its whole part. On a sheet of 4 by 2, s = 5.3 gives row 1
    // and column 1, so u runs from 0.25 to 0.5 and v from 0 to 0.5.
    const float tilesX = float(job.flags & 0xFFFu);
    const float row = std::floor(s * job.inverseTilesX);
    const float column = f - tilesX * row;
    const float uMin = column * job.inverseTilesX;
    // Rows count down from the top while v grows upwards, hence the subtraction.
    const float vMin = (1.0f - job.inverseTilesY) - row * job.inverseTilesY;
    const float corners[4][2] = {{uMin, vMin + job.inverseTilesY},
                                 {uMin + job.inverseTilesX, vMin + job.inverseTilesY},
                                 {uMin + job.inverseTilesX, vMin},
                                 {uMin, vMin}};
    std::memcpy(uv, corners, sizeof(uv));
}

// Texture coordinates 0 and 1 of the four corners: the default corners, or
// the current and the next sheet frame for the channels the module maps.
void QuadCornerTexCoords(const ParticleGeometryJob& job, const ParticleScratchArrays& scratch, size_t i, bool custom,
                         float (&uv0)[4][2], float (&uv1)[4][2])
{
    // Both sets start as the full texture, so a channel the module does not map keeps the plain
    // corners.
    std::memcpy(uv0, kQuadCornerUV, sizeof(uv0));
    std::memcpy(uv1, kQuadCornerUV, sizeof(uv1));
    if ((job.flags & kQuadFlagHasFrame) == 0 || scratch.frame.empty())
        return;
    const float s = scratch.frame[i] * job.tileCount;
    const float f = std::floor(s);
    if ((job.flags & (1u << kQuadFlagChannelShift)) != 0)
        QuadSheetCorners(job, s, f, uv0);
    // The second set is worked out only for a configured stream list, as the fixed layout of
    // WriteParticleQuads has no place for it.
    if (custom && (job.flags & (2u << kQuadFlagChannelShift)) != 0)
    {
        // The row of the next frame comes from s + 1, so the last frame's
        // next one lies one row below the sheet.
        float next[4][2];
        const float tilesX = float(job.flags & 0xFFFu);
        const float row = std::floor((s + 1.0f) * job.inverseTilesX);
        const float column = f + 1.0f - tilesX * row;
        // Row and column are joined again into the whole frame number f + 1. On a sheet of 4 by 2
        // with s = 7.2 the row is 2 and the column 0, so frame 8 is passed and v starts at -0.5.
        QuadSheetCorners(job, (row * tilesX + column), row * tilesX + column, next);
        std::memcpy(uv1, next, sizeof(uv1));
    }
}

// Advances the caller's pointer, so successive calls lay values back to back. Copying bytes puts
// no alignment demand on the vertex address.
void QuadWriteBytes(uint8_t*& out, const void* data, size_t bytes)
{
    std::memcpy(out, data, bytes);
    out += bytes;
}
} // namespace

// Prepares the job, then handles each particle in draw order: corners, texture coordinates, and
// either the fixed layout or the configured stream list. It writes at most vertexCount / 4 whole
// quads, so 18 vertices hold 4 particles, and vertices beyond the last quad are left as they were.
void WriteParticleQuads(ParticleGeometryJob& job, uint8_t* vertices, uint32_t vertexCount)
{
    if (job.particles == nullptr || vertices == nullptr)
        return;
    const ParticleArrays& p = *job.particles;
    const size_t count = std::min<size_t>(p.count(), vertexCount / 4);
    if (count == 0)
        return;
    ParticleScratchArrays scratch;
    // Must come before the flags are read below, since it decides the flip and frame bits and
    // fills the sort entries.
    PrepareParticleGeometryJob(job, scratch);
    const ParticleRendererSettings& s = job.settings;
    const bool custom = s.useCustomStreams != 0;
    QuadStreamLocations where;
    QuadLocateStreams(s, where);
    const size_t recordFloats = custom ? s.extraStreamBytes / 4u : 0;
    // Kept at one float or more, so the vector is not empty when no extra streams exist.
    std::vector<float> record(std::max<size_t>(recordFloats, 1));
    // Flips act on the fixed layout only; a configured list gets its corners unflipped.
    const bool flips = (job.flags & kQuadFlagFlips) != 0 && !custom;
    const uint32_t stride = s.vertexStride;

    for (size_t n = 0; n < count; ++n)
    {
        // n is the place in the buffer and i the particle drawn there. When the buffer is too
        // small, it is the end of the draw order that is cut off.
        const size_t i = scratch.sortEntries.empty() ? n : scratch.sortEntries[n].index;
        QuadCorners corners;
        QuadComputeCorners(job, scratch, i, corners);
        float uv0[4][2], uv1[4][2];
        QuadCornerTexCoords(job, scratch, i, custom, uv0, uv1);
        int order[4] = {0, 1, 2, 3};
        if (flips)
        {
            // The modules pointer needs no test here, because the preparation step sets the flip
            // bit only when the sheet module exists and is enabled.
            const UVModule& uv = job.modules->uv;
            const int u = uv.flipU > ModuleRandom(p.randomSeed[i], kQuadFlipURandomOffset) ? 1 : 0;
            const int t = uv.flipV > ModuleRandom(p.randomSeed[i], kQuadFlipVRandomOffset) ? 3 : 0;
            // Only the choice of texture corner changes, not the geometry. A flip in u gives 1, 0,
            // 3, 2, a flip in v gives 3, 2, 1, 0, and both together give 2, 3, 0, 1.
            order[0] = u ^ t;
            order[1] = (1 - u) ^ t;
            order[2] = (u ^ 2) ^ t;
            order[3] = order[0] ^ 3;
        }
        const uint32_t colour = scratch.color[i];
        // Addressed from n, so a particle's place does not depend on what was written for the ones
        // before it.
        uint8_t* out = vertices + n * 4 * stride;
        if (!custom)
        {
            // Position, normal, colour and one texture coordinate take 36 bytes and follow each
            // other without padding, so this layout relies on a vertexStride of 36.
            for (int k = 0; k < 4; ++k)
            {
                const Vector3f position = corners.centre + corners.offset[k];
                QuadWriteBytes(out, &position, 12);
                QuadWriteBytes(out, &corners.normal[k], 12);
                QuadWriteBytes(out, &colour, 4);
                QuadWriteBytes(out, uv0[order[k]], 8);
            }
            continue;
        }
        if (recordFloats != 0)
        {
            // Filled once per particle; the loop over the corners then overwrites just the values
            // that differ between vertices.
            QuadFillRecord(job, scratch, where, i, record.data(), recordFloats,
                           s.renderMode == kParticleRenderBillboard);
            // Writes all three floats or none, so a vector at the end of a short record is not cut
            // in half.
            const auto put3 = [&](int stream, const Vector3f& v)
            {
                const int32_t offset = where.offset[stream];
                if (offset >= 0 && size_t(offset / 4 + 2) < recordFloats)
                    std::memcpy(&record[size_t(offset / 4)], &v, 12);
            };
            put3(ParticleVertexStream::Center, corners.centre);
            // Replaces the simulation-space values QuadFillRecord has just stored with world-space
            // ones, so the speed includes what the matrix does to the length.
            if (where.offset[ParticleVertexStream::Velocity] >= 0 || where.offset[ParticleVertexStream::Speed] >= 0)
            {
                const Vector3f velocity(p.velocityX[i] + p.animatedVelocityX[i],
                                        p.velocityY[i] + p.animatedVelocityY[i],
                                        p.velocityZ[i] + p.animatedVelocityZ[i]);
                const Vector3f world = QuadRotate3(job.simulationToWorld, velocity);
                put3(ParticleVertexStream::Velocity, world);
                const int32_t speed = where.offset[ParticleVertexStream::Speed];
                if (speed >= 0 && size_t(speed / 4) < recordFloats)
                    record[size_t(speed / 4)] = Magnitude(world);
            }
        }
        // One tangent for all four vertices, along the edge from corner 0 to corner 1; in
        // stretched mode that edge runs from head to tail.
        const Vector3f tangent = QuadNormalizeOr(corners.offset[1] - corners.offset[0], Vector3f());
        const float tangentW = -1.0f;
        for (int k = 0; k < 4; ++k)
        {
            // The order inside a vertex is fixed: position, normal, colour, the record, then the
            // tangent. The order of the stream list affects only the places inside the record.
            uint8_t* const vertexStart = out;
            // A list without a position gets none: the layout reserves no
            // room for it.
            if (where.hasPosition)
            {
                const Vector3f position = corners.centre + corners.offset[k];
                QuadWriteBytes(out, &position, 12);
            }
            if (where.hasNormal)
                QuadWriteBytes(out, &corners.normal[k], 12);
            if (where.hasColor)
                QuadWriteBytes(out, &colour, 4);
            if (recordFloats != 0)
            {
                const auto put2 = [&](int stream, const float* v)
                {
                    const int32_t offset = where.offset[stream];
                    if (offset >= 0 && size_t(offset / 4 + 1) < recordFloats)
                        std::memcpy(&record[size_t(offset / 4)], v, 8);
                };
                put2(ParticleVertexStream::TexCoord0, uv0[k]);
                put2(ParticleVertexStream::TexCoord1, uv1[k]);
                // Stored as a float, 0 to 3, because the whole record consists of floats.
                const int32_t corner = where.offset[ParticleVertexStream::CornerIndex];
                if (corner >= 0 && size_t(corner / 4) < recordFloats)
                    record[size_t(corner / 4)] = float(k);
                QuadWriteBytes(out, record.data(), recordFloats * 4);
            }
            if (where.hasTangent)
            {
                QuadWriteBytes(out, &tangent, 12);
                QuadWriteBytes(out, &tangentW, 4);
            }
            // Steps by the stride instead of the bytes written, so any padding at the end of a
            // vertex is skipped and left untouched.
            out = vertexStart + stride;
        }
    }
}

// ---- Mesh particles ----

namespace
{
constexpr uint32_t kMeshChoiceRandomOffset = 0xBC524E5Fu;
// Outside the bits the preparation step clears, so the caller's choice survives it.
constexpr uint32_t kMeshFlagLocalVertices = 1u << 31;

// One channel of a mesh, read as floats (or colour bytes); a channel the
// mesh lacks, or keeps in a form not read here, reads as its constant.
struct MeshChannelRead
{
    // Null marks a channel that cannot be read; the read functions below then give their constant
    // instead.
    const uint8_t* pointer = nullptr;
    uint32_t stride = 0;
    uint32_t dimension = 0;
    bool bytes = false;
};

// Accepts floats for any channel and four normalised bytes for colour alone. Everything else comes
// back with a null pointer, so callers need no check of their own.
MeshChannelRead MeshReadChannel(const SharedMeshData& shared, int32_t channel, bool colour)
{
    MeshChannelRead read;
    const VertexData& data = shared.m_VertexData;
    if (!data.HasChannel(channel) || data.GetData() == nullptr)
        return read;
    const ChannelInfo& info = data.GetChannel(channel);
    const bool isFloat = info.format == uint8_t(VertexFormat::kFloat);
    const bool isBytes = info.format == uint8_t(VertexFormat::kUNorm8);
    if (!(isFloat || (colour && isBytes && info.dimension == 4)))
        return read;
    const StridedPointer iterator = data.GetChannelIterator(channel, 0);
    read.pointer = iterator.pointer;
    read.stride = iterator.stride;
    read.dimension = info.dimension;
    read.bytes = isBytes;
    return read;
}

// Components the channel does not have keep the fill value: reading three floats from a channel of
// two leaves the third at fill. The vertex number is not checked, so it must lie within the mesh.
void MeshReadFloats(const MeshChannelRead& read, uint32_t vertex, float* out, uint32_t count, float fill)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = fill;
    if (read.pointer == nullptr)
        return;
    float values[4] = {fill, fill, fill, fill};
    // At most four floats are copied, which is all the local array holds, whatever dimension the
    // channel states.
    std::memcpy(values, read.pointer + size_t(vertex) * read.stride, sizeof(float) * std::min(read.dimension, 4u));
    for (uint32_t i = 0; i < count && i < read.dimension; ++i)
        out[i] = values[i];
}

// A missing colour reads as opaque white, which leaves the particle's colour unchanged in
// MeshBlendColour.
uint32_t MeshReadColour(const MeshChannelRead& read, uint32_t vertex)
{
    if (read.pointer == nullptr)
        return 0xFFFFFFFFu;
    const uint8_t* at = read.pointer + size_t(vertex) * read.stride;
    if (read.bytes)
    {
        uint32_t colour;
        std::memcpy(&colour, at, 4);
        return colour;
    }
    float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(values, at, sizeof(float) * std::min(read.dimension, 4u));
    uint32_t colour = 0;
    for (int c = 0; c < 4; ++c)
    {
        // NaN becomes 0 before the conversion, and the clamp keeps each result within one byte. A
        // value of 0.5 gives 127.5 + 0.5 = 128, and component 0 goes into the lowest byte.
        const float v = values[c] == values[c] ? std::clamp(values[c], 0.0f, 1.0f) : 0.0f;
        colour |= uint32_t(v * 255.0f + 0.5f) << (8 * c);
    }
    return colour;
}

// (particle byte × (mesh byte + 1)) >> 8 per channel.
uint32_t MeshBlendColour(uint32_t particle, uint32_t mesh)
{
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        const uint32_t p = (particle >> (8 * c)) & 0xFFu;
        const uint32_t m = (mesh >> (8 * c)) & 0xFFu;
        // Adding one lets a mesh byte of 255 keep the particle byte exactly, since p × 256 >> 8 is
        // p. A mesh byte of 0 gives 0, and 200 with 127 gives 100.
        out |= ((p * (m + 1)) >> 8) << (8 * c);
    }
    return out;
}

// The rotation alone serves normals, tangents and velocity; the columns are the same rotation with
// size and scale folded in and serve positions.
struct MeshPlacement
{
    Matrix3x3f rotation;
    Vector3f columns[3];
    Vector3f translation;
    Vector3f pivot;
};

Vector3f MeshRotate(const Matrix3x3f& r, const Vector3f& v)
{
    return r.MultiplyVector3(v);
}

// A particle at the end of its life gets zero sizes, so every vertex of its mesh lands on one
// point while the vertex count stays as planned.
void MeshPlace(const ParticleGeometryJob& job, const ParticleScratchArrays& scratch, size_t i, bool localVertices,
               MeshPlacement& out)
{
    const ParticleArrays& p = *job.particles;
    const bool dead = p.agePercent[i] >= 100.0f;
    const float sx = dead ? 0.0f : scratch.sizeX[i];
    const float sy = dead ? 0.0f : (p.size3D ? scratch.sizeY[i] : scratch.sizeX[i]);
    const float sz = dead ? 0.0f : (p.size3D ? scratch.sizeZ[i] : scratch.sizeX[i]);
    const Vector3f& pivot = job.settings.pivot;
    // Exchanges the pivot's y and z and negates z: with unit sizes (1, 2, 3) becomes (1, -3, 2).
    // It is added to the mesh vertex before the columns are applied.
    out.pivot = Vector3f(pivot.x * sx, -(pivot.z * sy), pivot.y * sz);
    if (p.rotation3D)
    {
        // Ry · Rx · Rz: z applied first, then x, then y.
        Matrix3x3f rx, ry, rz;
        rx.FromAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), p.rotationX[i]);
        ry.FromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), p.rotationY[i]);
        rz.FromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), p.rotationZ[i]);
        out.rotation = ry;
        out.rotation.MultiplyInPlace(rx);
        out.rotation.MultiplyInPlace(rz);
    }
    else
    {
        // Particles without three-axis rotation turn about a single axis by rotationZ. An axis too
        // short to normalise falls back to y.
        Vector3f axis(0.0f, 1.0f, 0.0f);
        if (p.usesAxisOfRotation)
        {
            const Vector3f raw(p.axisOfRotationX[i], p.axisOfRotationY[i], p.axisOfRotationZ[i]);
            const float length = Magnitude(raw);
            if (length > 1e-5f)
                axis = raw / length;
        }
        out.rotation.FromAxisAngle(axis, p.rotationZ[i]);
    }
    const Vector3f& q = job.particleScale;
    const float sizes[3] = {sx, sy, sz};
    const float scales[3] = {q.x, q.y, q.z};
    for (int c = 0; c < 3; ++c)
    {
        const Vector3f column(out.rotation.Get(0, c), out.rotation.Get(1, c), out.rotation.Get(2, c));
        // Sizes act along the mesh's own axes, before the rotation. With size 2 and scale 3 on x
        // the first column is 6 long, or 2 for local vertices, which leave the scale out.
        out.columns[c] = column * (sizes[c] * (localVertices ? 1.0f : scales[c]));
    }
    // The position stays in simulation space, unlike in the quad modes, which transform the centre
    // to world space.
    out.translation = Vector3f(p.positionX[i], p.positionY[i], p.positionZ[i]);
}

// Sheet mapping of one texture coordinate of channel j.
void MeshSheetMap(const ParticleGeometryJob& job, float frame, int channel, float (&uv)[2])
{
    const uint32_t tilesX = std::max(job.flags & 0xFFFu, 1u);
    const float c = frame * job.tileCount;
    // Channel 0 shows the current frame and the other channels the next one. The 64-bit type
    // leaves room for the added one even when the truncated value is INT32_MAX.
    const int64_t n = int64_t(QuadTruncate(c)) + (channel == 0 ? 0 : 1);
    const int64_t column = n % int64_t(tilesX);
    const int64_t row = n / int64_t(tilesX);
    // With 4 by 2 tiles and a frame of 0.6, the position is 4.8. Channel 0 then takes frame 4,
    // column 0 of row 1, and (0.5, 0.5) becomes (0.125, 0.25); channel 1 takes frame 5, where u is
    // 0.375.
    uv[0] = (uv[0] + float(column)) * job.inverseTilesX;
    uv[1] = (1.0f - job.inverseTilesY) - float(row) * job.inverseTilesY + uv[1] * job.inverseTilesY;
}
} // namespace

// Called by both the batch planning and the writer. The two must choose the same mesh for a
// particle, because the planned batch ends count that mesh's vertices.
uint32_t ChooseParticleMesh(uint32_t randomSeed, uint32_t meshCount)
{
    if (meshCount <= 1)
        return 0;
    const float r = ModuleRandom(randomSeed, kMeshChoiceRandomOffset);
    const float share = 1.0f / float(meshCount);
    // The shares include both ends and the first match wins: with four meshes 0.5 belongs to mesh
    // 1, not 2. If no share matches, mesh 0 is used.
    for (uint32_t l = 0; l < meshCount; ++l)
        if (float(l) * share <= r && r <= float(l + 1) * share)
            return l;
    return 0;
}

// Splits the particles into batches by vertex count and stores running totals as exclusive ends.
// The order passed in must be the one the writer will draw in, since particles can use meshes of
// different sizes. It returns false when the batches run out, with the plan still usable for the
// particles that fit.
bool PlanMeshParticleBatches(MeshParticleBatches& b, const ParticleArrays& particles, const uint32_t* order)
{
    const size_t count = particles.count();
    b.batchCount = 0;
    b.maxMeshVertexCount = 0;
    for (uint32_t m = 0; m < b.meshCount; ++m)
        b.maxMeshVertexCount = std::max(b.maxMeshVertexCount, b.meshes[m].vertexCount);
    // Leaves batchCount at 0, on which WriteMeshParticles returns at once.
    if (b.meshCount == 0)
        return true;
    uint64_t batchStart = 0, verticesBefore = 0, indicesBefore = 0;
    int batch = 0;
    for (size_t n = 0; n < count; ++n)
    {
        const size_t k = order != nullptr ? order[n] : n;
        const MeshParticleEntry& mesh = b.meshes[ChooseParticleMesh(particles.randomSeed[k], b.meshCount)];
        // The batch closes before the particle that would reach the limit, so no particle's mesh
        // is split. If the limit were 100 and each mesh had 40 vertices, the third particle would
        // close the batch at particle 2, vertex 80.
        if (verticesBefore + mesh.vertexCount >= batchStart + kMeshParticleBatchVertices)
        {
            b.batchEndParticle[batch] = int32_t(n);
            b.batchEndVertex[batch] = int32_t(verticesBefore);
            b.batchEndIndex[batch] = int32_t(indicesBefore);
            ++batch;
            batchStart = verticesBefore;
            // Stops before the end arrays are indexed past their last entry. The particles from n
            // onwards belong to no batch and are not drawn.
            if (batch == kMaxMeshParticleBatches)
            {
                b.batchCount = kMaxMeshParticleBatches;
                const uint64_t needed = std::max<uint64_t>(uint64_t(count) * b.meshes[0].vertexCount, 524281u);
                EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                                "Mesh particle system has too many vertices - some particles will be ignored (%zu "
                                "exceeds limit of %d)",
                                size_t(needed), int(kMaxMeshParticleBatches * kMeshParticleBatchVertices));
                return false;
            }
        }
        verticesBefore += mesh.vertexCount;
        indicesBefore += mesh.indexCount;
    }
    // Closes the last, partly filled batch. With meshes but no particles this yields one batch
    // whose ends are all zero.
    b.batchEndParticle[batch] = int32_t(count);
    b.batchEndVertex[batch] = int32_t(verticesBefore);
    b.batchEndIndex[batch] = int32_t(indicesBefore);
    b.batchCount = uint16_t(batch + 1);
    return true;
}

namespace
{
// Copies one mesh through one particle's placement into the vertex stream
// (sheet mapping of the texture coordinates when `sheet`); answers the byte
// after the last vertex written.
uint8_t* WriteMeshParticleVertices(const MeshParticleEntry& mesh, const MeshChannelRead (&r)[8], size_t i,
                                   const ParticleGeometryJob& job, uint32_t particleColour, const MeshPlacement& place,
                                   const QuadStreamLocations& where, std::vector<float>& record, size_t recordFloats,
                                   float frame, bool sheet, uint8_t* out)
{
    const ParticleArrays& p = *job.particles;
    const ParticleRendererSettings& s = job.settings;
    const bool custom = s.useCustomStreams != 0;
    const uint32_t stride = s.vertexStride;
    // Four is the number of local coordinate pairs and of texture channels held in r, so a larger
    // count in the settings cannot index past either.
    const uint32_t texCoords = std::min<uint32_t>(s.texCoordStreamCount, 4);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
    {
        uint8_t* const vertexStart = out;
        float position[3], normal[3], tangent[4];
        MeshReadFloats(r[0], v, position, 3, 0.0f);
        MeshReadFloats(r[1], v, normal, 3, 0.0f);
        MeshReadFloats(r[3], v, tangent, 4, 0.0f);
        const Vector3f local = Vector3f(position[0], position[1], position[2]) + place.pivot;
        const Vector3f placed =
            place.translation + place.columns[0] * local.x + place.columns[1] * local.y + place.columns[2] * local.z;
        // Uses the rotation without size or scale, so normals and tangents keep the length they
        // have in the mesh.
        const Vector3f turnedNormal = MeshRotate(place.rotation, Vector3f(normal[0], normal[1], normal[2]));
        const Vector3f turnedTangent = MeshRotate(place.rotation, Vector3f(tangent[0], tangent[1], tangent[2]));
        const uint32_t colour = MeshBlendColour(particleColour, MeshReadColour(r[2], v));
        // Pairs beyond the mapped count stay zero, and a configured list that asks for them
        // receives those zeros.
        float uv[4][2] = {};
        for (uint32_t j = 0; j < texCoords; ++j)
        {
            MeshReadFloats(r[4 + j], v, uv[j], 2, 0.0f);
            // Bit j of the channel mask decides for each coordinate set on its own whether the
            // sheet applies.
            if (sheet && (job.flags & (1u << (kQuadFlagChannelShift + j))) != 0)
                MeshSheetMap(job, frame, int(j), uv[j]);
        }
        if (where.hasPosition)
            QuadWriteBytes(out, &placed, 12);
        if (where.hasNormal)
            QuadWriteBytes(out, &turnedNormal, 12);
        if (where.hasColor)
            QuadWriteBytes(out, &colour, 4);
        if (!custom)
        {
            for (uint32_t j = 0; j < texCoords; ++j)
            {
                QuadWriteBytes(out, uv[j], 8);
                // In the default layout the blend fraction and frame position follow the second
                // coordinate set, so with fewer than two sets they are not written. Without a
                // sheet both are zero.
                if (j == 1)
                {
                    const float c = frame * job.tileCount;
                    const float blend[2] = {sheet ? c - float(QuadTruncate(c)) : 0.0f, sheet ? c : 0.0f};
                    QuadWriteBytes(out, blend, 8);
                }
            }
        }
        else if (recordFloats != 0)
        {
            const auto put = [&](int stream, const float* values, size_t floats)
            {
                const int32_t offset = where.offset[stream];
                if (offset >= 0 && size_t(offset / 4) + floats <= recordFloats)
                    std::memcpy(&record[size_t(offset / 4)], values, floats * 4);
            };
            // The record is shared by all vertices of the particle. The coordinates and the vertex
            // number must be stored again for each vertex before the record is copied out.
            for (uint32_t j = 0; j < 4; ++j)
                put(ParticleVertexStream::TexCoord0 + int(j), uv[j], 2);
            const float corner = float(v);
            put(ParticleVertexStream::CornerIndex, &corner, 1);
            put(ParticleVertexStream::Center, &place.translation.x, 3);
            // The velocity is turned by the particle's own rotation and replaces the one from
            // QuadFillRecord; the speed is then measured from this version.
            const Vector3f velocity = MeshRotate(place.rotation, Vector3f(p.velocityX[i] + p.animatedVelocityX[i],
                                                                          p.velocityY[i] + p.animatedVelocityY[i],
                                                                          p.velocityZ[i] + p.animatedVelocityZ[i]));
            put(ParticleVertexStream::Velocity, &velocity.x, 3);
            const float speed = Magnitude(velocity);
            put(ParticleVertexStream::Speed, &speed, 1);
            QuadWriteBytes(out, record.data(), recordFloats * 4);
        }
        if (where.hasTangent)
        {
            QuadWriteBytes(out, &turnedTangent, 12);
            // The fourth tangent component comes from the mesh unturned, since a rotation does not
            // change handedness.
            QuadWriteBytes(out, &tangent[3], 4);
        }
        out = vertexStart + stride;
    }
    return out;
}
} // namespace

// Expects PlanMeshParticleBatches to have filled job.meshBatches for the same particles and the
// same draw order. Each particle receives a full copy of its chosen mesh, appended after the
// previous one. Passing null indices writes the vertices alone.
void WriteMeshParticles(ParticleGeometryJob& job, uint8_t* vertices, uint16_t* indices)
{
    // The test for zero batches also protects the lookup of the last batch's end below, which uses
    // batchCount - 1.
    if (job.particles == nullptr || vertices == nullptr || job.meshBatches.batchCount == 0)
        return;
    const ParticleArrays& p = *job.particles;
    ParticleScratchArrays scratch;
    PrepareParticleGeometryJob(job, scratch);
    const MeshParticleBatches& b = job.meshBatches;
    const ParticleRendererSettings& s = job.settings;
    const bool custom = s.useCustomStreams != 0;
    const bool localVertices = (job.flags & kMeshFlagLocalVertices) != 0;
    const bool sheet = (job.flags & kQuadFlagHasFrame) != 0 && !scratch.frame.empty();
    QuadStreamLocations where;
    QuadLocateStreams(s, where);
    if (!custom)
    {
        // The default mesh list: position, normal and tangent as the mesh
        // has them, always the colour.
        where.hasPosition = true;
    }
    const size_t recordFloats = custom ? s.extraStreamBytes / 4u : 0;
    std::vector<float> record(std::max<size_t>(recordFloats, 1));
    // The end of the last batch, which is less than the particle count when the planning ran out
    // of batches.
    const int32_t particleLimit = b.batchEndParticle[b.batchCount - 1];
    // The channels are looked up once per mesh instead of once per particle. Entries of a mesh
    // without shared data keep their null pointers.
    MeshChannelRead reads[kMaxParticleMeshes][8];
    for (uint32_t m = 0; m < b.meshCount; ++m)
    {
        const SharedMeshData* shared = b.meshes[m].shared;
        if (shared == nullptr)
            continue;
        reads[m][0] = MeshReadChannel(*shared, kChannelPosition, false);
        reads[m][1] = MeshReadChannel(*shared, kChannelNormal, false);
        reads[m][2] = MeshReadChannel(*shared, kChannelColor, true);
        reads[m][3] = MeshReadChannel(*shared, kChannelTangent, false);
        reads[m][4] = MeshReadChannel(*shared, kChannelTexCoord0, false);
        reads[m][5] = MeshReadChannel(*shared, kChannelTexCoord1, false);
        reads[m][6] = MeshReadChannel(*shared, kChannelTexCoord2, false);
        reads[m][7] = MeshReadChannel(*shared, kChannelTexCoord3, false);
    }
    uint8_t* out = vertices;
    uint16_t* indexOut = indices;
    uint64_t batchVertices = 0;
    int batch = 0;
    for (int32_t n = 0; n < particleLimit; ++n)
    {
        const size_t i = scratch.sortEntries.empty() ? size_t(n) : scratch.sortEntries[size_t(n)].index;
        // Moves on when n reaches the exclusive end of a batch. A loop instead of a single test
        // also passes over a batch that holds no particles.
        while (batch + 1 < b.batchCount && n >= b.batchEndParticle[batch])
        {
            ++batch;
            // Indices count from the first vertex of their batch, which keeps them small enough
            // for 16 bits.
            batchVertices = 0;
        }
        const uint32_t choice = ChooseParticleMesh(p.randomSeed[i], b.meshCount);
        const MeshParticleEntry& mesh = b.meshes[choice];
        if (mesh.shared == nullptr)
            continue;
        MeshPlacement place;
        MeshPlace(job, scratch, i, localVertices, place);
        if (recordFloats != 0)
            QuadFillRecord(job, scratch, where, i, record.data(), recordFloats, true);
        out = WriteMeshParticleVertices(mesh, reads[choice], i, job, scratch.color[i], place, where, record,
                                        recordFloats, sheet ? scratch.frame[i] : 0.0f, sheet, out);
        if (indexOut != nullptr)
        {
            // An index past the mesh's vertices would reach another
            // particle's: it is drawn as the first vertex instead.
            for (uint32_t k = 0; k < mesh.indexCount; ++k)
            {
                // The vertices already in this batch are added to the mesh's own index: with 80
                // before it, index 5 becomes 85.
                const uint32_t index = mesh.indices[k] < mesh.vertexCount ? mesh.indices[k] : 0u;
                *indexOut++ = uint16_t(index + batchVertices);
            }
        }
        // Advanced after the indices are written, so that this particle's indices point at its own
        // copy of the mesh.
        batchVertices += mesh.vertexCount;
    }
}
