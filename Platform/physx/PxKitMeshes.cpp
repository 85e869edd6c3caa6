/*
 * Turns raw points and triangles into checked, compact bytes, and turns those bytes back into mesh
 * objects. Cooking copies the caller's strided arrays, refuses bad input, drops triangles without
 * surface and points inside a hull, and writes a header followed by the arrays. The create methods
 * of PxPhysics read the same fields in the same order and check them again, so damaged bytes end
 * in a report and a null result. A triangle mesh also gets its Bullet tree here, built over the
 * mesh's own arrays; a convex mesh keeps its vertices, bounds and inflation.
 */
#include "Platform/physx/PxPhysicsKit.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/physx/PxKitShared.h"
#include "Platform/physx/PxKitWorld.h"

namespace physx
{
// ---- Meshes and cooking -------------------------------------------------------

namespace
{
// The cooked byte format: 32-bit words in the byte order of the machine.
// Triangle mesh: magic, version, flags (bit 0: flipped normals), vertex count,
// triangle count, source triangle count, the vertices (three floats each), the
// triangles (three vertex indices each) and the remap table (one source
// triangle index per triangle). Convex mesh: magic, version, inflation (float),
// vertex count and the vertices.
constexpr PxU32 kKitTriangleMeshMagic = 0x4D54564Bu;
constexpr PxU32 kKitConvexMeshMagic = 0x5843564Bu;
// Compared for equality on reading: raise it whenever the layout changes, or old bytes would be
// read under the new layout.
constexpr PxU32 kKitCookedVersion = 1;
// Bullet's quantized tree numbers at most 2^21 triangles per part.
constexpr PxU32 kKitMaxMeshTriangles = 1u << 21;
constexpr PxU32 kKitMaxMeshVertices = 1u << 24;
constexpr PxU32 kKitMaxConvexVertices = 256;

bool KitWrite(PxOutputStream& stream, const void* data, size_t bytes)
{
    // A short write counts as failure. Zero bytes succeed without touching the stream, so the null
    // pointer of an empty array is never passed on.
    return bytes == 0 || stream.write(data, static_cast<PxU32>(bytes)) == bytes;
}

bool KitReadWord(PxInputStream& stream, PxU32& word)
{
    return stream.read(&word, sizeof(word)) == sizeof(word);
}

// Reads count elements in slices, so that a count the bytes do not back
// never allocates more than one slice beyond the bytes present.
template <typename T>
bool KitReadArray(PxInputStream& stream, std::vector<T>& out, PxU32 count)
{
    // A count of 40000 is read as 16384, 16384 and 7232 elements. When the stream ends early, out
    // keeps what was resized so far, and the create methods throw it away with the mesh.
    constexpr PxU32 kSlice = 16384;
    out.clear();
    while (out.size() < count)
    {
        const PxU32 n = std::min<PxU32>(kSlice, count - static_cast<PxU32>(out.size()));
        const size_t at = out.size();
        out.resize(at + n);
        const PxU32 bytes = n * static_cast<PxU32>(sizeof(T));
        if (stream.read(&out[at], bytes) != bytes)
            return false;
    }
    return true;
}

bool KitFinite(const PxVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

PxBounds3 KitBoundsOf(const std::vector<PxVec3>& points)
{
    // The box starts inside out, so the first point sets both corners. Without points it would
    // stay that way, hence the reset to a default box below.
    PxBounds3 b{PxVec3(kPxMaxF32, kPxMaxF32, kPxMaxF32), PxVec3(-kPxMaxF32, -kPxMaxF32, -kPxMaxF32)};
    for (const PxVec3& p : points)
    {
        b.minimum = PxVec3(std::min(b.minimum.x, p.x), std::min(b.minimum.y, p.y), std::min(b.minimum.z, p.z));
        b.maximum = PxVec3(std::max(b.maximum.x, p.x), std::max(b.maximum.y, p.y), std::max(b.maximum.z, p.z));
    }
    if (points.empty())
        b = PxBounds3();
    return b;
}

bool KitReadPoints(const PxBoundedData& data, std::vector<PxVec3>& out)
{
    // A stride below the size of a point would make points overlap; a larger one skips the
    // caller's other vertex data. With stride 32, point 2 is read from byte 64.
    if (data.data == nullptr || data.stride < sizeof(PxVec3) || data.count == 0 || data.count > kKitMaxMeshVertices)
        return false;
    out.resize(data.count);
    const auto* bytes = static_cast<const uint8_t*>(data.data);
    for (PxU32 i = 0; i < data.count; ++i)
    {
        std::memcpy(&out[i], bytes + static_cast<size_t>(i) * data.stride, sizeof(PxVec3));
        if (!KitFinite(out[i]))
            return false;
    }
    return true;
}

// True when the points span a volume (not all on one plane).
bool KitPointsSpanVolume(const std::vector<PxVec3>& points)
{
    // Works outward in three steps: the point farthest from the first gives a line, the point
    // farthest from that line gives a plane, and the greatest distance from the plane gives the
    // depth. Fewer than four points cannot enclose a volume.
    if (points.size() < 4)
        return false;
    const PxVec3 p0 = points[0];
    PxVec3 p1 = p0;
    for (const PxVec3& p : points)
        if ((p - p0).magnitudeSquared() > (p1 - p0).magnitudeSquared())
            p1 = p;
    const PxReal extent = (p1 - p0).magnitude();
    if (!(extent > 0.0f))
        return false;
    PxVec3 normal;
    for (const PxVec3& p : points)
    {
        const PxVec3 n = (p1 - p0).cross(p - p0);
        if (n.magnitudeSquared() > normal.magnitudeSquared())
            normal = n;
    }
    // The cross product's length is extent times the distance from the line, so the limit is
    // relative: with extent 10 a point must lie more than 0.00001 off the line. The negated
    // comparison makes NaN fail too.
    if (!(normal.magnitude() > 1e-6f * extent * extent))
        return false;
    normal = normal * (1.0f / normal.magnitude());
    PxReal depth = 0.0f;
    for (const PxVec3& p : points)
        depth = std::max(depth, std::fabs(normal.dot(p - p0)));
    return depth > 1e-5f * extent;
}
} // namespace

void PxKitMeshBase::releaseReference()
{
    // The last release deletes the object, so the caller must not touch the mesh afterwards. The
    // create methods also use this to drop a mesh that failed its checks.
    if (--mRefCount == 0)
        delete this;
}

PxTriangleMesh::~PxTriangleMesh()
{
    // The shape refers to the mesh interface, so it goes first. The vertex and index arrays that
    // the interface points into are members and outlive this body.
    delete static_cast<btBvhTriangleMeshShape*>(mBtShape);
    delete static_cast<btTriangleIndexVertexArray*>(mBtMeshInterface);
}

PxConvexMesh::~PxConvexMesh() = default;

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const
{
    // Nothing reaches the stream until the input checks have passed, so refused input leaves it
    // untouched; only a failing write can leave a partial mesh behind.
    std::vector<PxVec3> points;
    if (!KitReadPoints(desc.points, points))
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                            "cookTriangleMesh: missing, too many or non-finite points");
        return false;
    }
    const bool small = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
    const PxU32 indexSize = small ? 2u : 4u;
    const PxBoundedData& tris = desc.triangles;
    if (tris.data == nullptr || tris.stride < 3 * indexSize || tris.count == 0 || tris.count > kKitMaxMeshTriangles)
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                            "cookTriangleMesh: missing or too many triangles");
        return false;
    }
    std::vector<PxU32> triangles;
    std::vector<PxU32> remap;
    triangles.reserve(static_cast<size_t>(tris.count) * 3);
    remap.reserve(tris.count);
    const auto* bytes = static_cast<const uint8_t*>(tris.data);
    for (PxU32 t = 0; t < tris.count; ++t)
    {
        PxU32 index[3];
        for (int k = 0; k < 3; ++k)
        {
            // With 16-bit indices and a stride of 6, corner 1 of triangle 2 sits at byte 2 * 6 + 1
            // * 2 = 14. The bytes are copied out, so they need no alignment.
            const uint8_t* at = bytes + static_cast<size_t>(t) * tris.stride + k * indexSize;
            if (small)
            {
                PxU16 i16;
                std::memcpy(&i16, at, 2);
                index[k] = i16;
            }
            else
            {
                std::memcpy(&index[k], at, 4);
            }
            // Checked before the degenerate test, so a bad index fails the whole cook even in a
            // triangle that would be dropped.
            if (index[k] >= points.size())
            {
                mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                    "cookTriangleMesh: triangle %u uses vertex %u of %u", t, index[k],
                                    static_cast<PxU32>(points.size()));
                return false;
            }
        }
        // Triangles with a repeated corner have no surface.
        if (index[0] == index[1] || index[1] == index[2] || index[0] == index[2])
            continue;
        triangles.insert(triangles.end(), index, index + 3);
        // Keeps the caller's numbering across the gaps: if triangle 1 of 0, 1, 2 is dropped, the
        // remap is 0, 2.
        remap.push_back(t);
    }
    if (remap.empty())
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                            "cookTriangleMesh: every triangle is degenerate");
        return false;
    }
    // createTriangleMesh reads these six words by position. Four vertices and two triangles give
    // 24 + 48 + 24 + 8 = 104 bytes in all.
    const PxU32 header[6] = {kKitTriangleMeshMagic,
                             kKitCookedVersion,
                             (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0 ? 1u : 0u,
                             static_cast<PxU32>(points.size()),
                             static_cast<PxU32>(remap.size()),
                             tris.count};
    return KitWrite(stream, header, sizeof(header)) &&
           KitWrite(stream, points.data(), points.size() * sizeof(PxVec3)) &&
           KitWrite(stream, triangles.data(), triangles.size() * sizeof(PxU32)) &&
           KitWrite(stream, remap.data(), remap.size() * sizeof(PxU32));
}

bool PxCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const
{
    std::vector<PxVec3> points;
    if (!KitReadPoints(desc.points, points) || !KitPointsSpanVolume(points))
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                            "cookConvexMesh: the points are missing, not finite or span no volume");
        return false;
    }
    btConvexHullComputer hull;
    // The last two arguments, the shrink amount and its clamp, are 0, so the hull is not pulled
    // inward. Points inside it do not come back as vertices.
    hull.compute(&points[0].x, sizeof(PxVec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    std::vector<PxVec3> vertices;
    vertices.reserve(static_cast<size_t>(hull.vertices.size()));
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(FromBt(hull.vertices[i]));
    if (!KitPointsSpanVolume(vertices))
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "cookConvexMesh: the hull is flat");
        return false;
    }
    // A limit of 0 becomes 4, the fewest vertices that span a volume, and 1000 becomes 256.
    const PxU32 limit = std::clamp<PxU32>(desc.vertexLimit, 4, kKitMaxConvexVertices);
    if (vertices.size() > limit)
    {
        // The extreme vertices along directions spread evenly over the sphere.
        std::vector<PxVec3> kept;
        std::vector<bool> taken(vertices.size(), false);
        const float golden = 2.39996323f;
        for (PxU32 d = 0; d < limit; ++d)
        {
            // The heights are the middles of equal bands: for a limit of 4 they are 0.75, 0.25,
            // -0.25 and -0.75, while each step turns by golden radians around the y axis.
            const float y = 1.0f - 2.0f * (static_cast<float>(d) + 0.5f) / static_cast<float>(limit);
            const float r = std::sqrt(std::max(0.0f, 1.0f - y * y));
            const PxVec3 dir(std::cos(golden * d) * r, y, std::sin(golden * d) * r);
            size_t best = 0;
            for (size_t i = 1; i < vertices.size(); ++i)
                if (vertices[i].dot(dir) > vertices[best].dot(dir))
                    best = i;
            // Several directions can pick the same vertex. It is kept once, so the result may have
            // fewer vertices than the limit.
            if (!taken[best])
            {
                taken[best] = true;
                kept.push_back(vertices[best]);
            }
        }
        vertices.swap(kept);
        // The few vertices that remain may lie in one plane even though the full hull did not.
        if (!KitPointsSpanVolume(vertices))
            return false;
    }
    const PxReal inflation =
        (desc.flags & PxConvexFlag::eINFLATE_CONVEX) != 0 ? std::max(0.0f, mParams.skinWidth) : 0.0f;
    PxU32 inflationBits;
    std::memcpy(&inflationBits, &inflation, sizeof(inflationBits));
    const PxU32 header[4] = {kKitConvexMeshMagic, kKitCookedVersion, inflationBits,
                             static_cast<PxU32>(vertices.size())};
    return KitWrite(stream, header, sizeof(header)) &&
           KitWrite(stream, vertices.data(), vertices.size() * sizeof(PxVec3));
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream)
{
    auto* mesh = new PxTriangleMesh;
    const char* failure = nullptr;
    PxU32 header[6];
    for (PxU32& word : header)
        if (failure == nullptr && !KitReadWord(stream, word))
            failure = "the header is cut short";
    const PxU32 vertexCount = header[3], triangleCount = header[4], sourceCount = header[5];
    // The empty branch keeps the message of a short header. The chain depends on its order: counts
    // are bounded before they size the arrays, the arrays are read in the order they were written,
    // and the indices are checked once they are there. The source count may exceed the triangle
    // count, because cooking drops triangles, but not the reverse.
    if (failure != nullptr)
    {
    }
    else if (header[0] != kKitTriangleMeshMagic || header[1] != kKitCookedVersion || header[2] > 1u)
        failure = "the data is not a cooked triangle mesh of this version";
    else if (vertexCount == 0 || vertexCount > kKitMaxMeshVertices || triangleCount == 0 ||
             triangleCount > kKitMaxMeshTriangles || sourceCount < triangleCount || sourceCount > kKitMaxMeshTriangles)
        failure = "a count is out of range";
    else if (!KitReadArray(stream, mesh->mVertices, vertexCount) ||
             !KitReadArray(stream, mesh->mTriangles, triangleCount * 3) ||
             !KitReadArray(stream, mesh->mRemap, triangleCount))
        failure = "the data is cut short";
    else if (!std::all_of(mesh->mVertices.begin(), mesh->mVertices.end(), KitFinite))
        failure = "a vertex is not finite";
    else if (std::any_of(mesh->mTriangles.begin(), mesh->mTriangles.end(), [&](PxU32 i) { return i >= vertexCount; }))
        failure = "a triangle uses a vertex past the vertex count";
    else if (std::any_of(mesh->mRemap.begin(), mesh->mRemap.end(), [&](PxU32 i) { return i >= sourceCount; }))
        failure = "a remap entry is past the source triangle count";
    if (failure != nullptr)
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "createTriangleMesh: %s", failure);
        mesh->releaseReference();
        return nullptr;
    }
    mesh->mFlipped = header[2] == 1u;
    mesh->mBounds = KitBoundsOf(mesh->mVertices);
    // The collision copy carries the winding the normals ask for.
    mesh->mBtIndices.assign(mesh->mTriangles.begin(), mesh->mTriangles.end());
    // Swapping two corners reverses a triangle: 0, 1, 2 becomes 0, 2, 1. mTriangles keeps the
    // cooked order.
    if (mesh->mFlipped)
        for (size_t t = 0; t + 2 < mesh->mBtIndices.size(); t += 3)
            std::swap(mesh->mBtIndices[t + 1], mesh->mBtIndices[t + 2]);
    // Bullet keeps these pointers instead of copying the data, so mBtIndices and mVertices must
    // not be resized while the shape lives.
    auto* array = new btTriangleIndexVertexArray(static_cast<int>(triangleCount), mesh->mBtIndices.data(),
                                                 3 * static_cast<int>(sizeof(int)), static_cast<int>(vertexCount),
                                                 &mesh->mVertices[0].x, static_cast<int>(sizeof(PxVec3)));
    mesh->mBtMeshInterface = array;
    mesh->mBtShape = new btBvhTriangleMeshShape(array, true, true);
    return mesh;
}

PxConvexMesh* PxPhysics::createConvexMesh(PxInputStream& stream)
{
    auto* mesh = new PxConvexMesh;
    const char* failure = nullptr;
    PxU32 header[4];
    for (PxU32& word : header)
        if (failure == nullptr && !KitReadWord(stream, word))
            failure = "the header is cut short";
    PxReal inflation = 0.0f;
    if (failure == nullptr)
        std::memcpy(&inflation, &header[2], sizeof(inflation));
    // The empty branch again keeps the header failure. The negated test on inflation refuses NaN
    // along with negative values, and isfinite refuses infinity.
    if (failure != nullptr)
    {
    }
    else if (header[0] != kKitConvexMeshMagic || header[1] != kKitCookedVersion)
        failure = "the data is not a cooked convex mesh of this version";
    else if (!(inflation >= 0.0f) || !std::isfinite(inflation) || header[3] < 4 || header[3] > kKitMaxConvexVertices)
        failure = "the inflation or the vertex count is out of range";
    else if (!KitReadArray(stream, mesh->mVertices, header[3]))
        failure = "the data is cut short";
    else if (!std::all_of(mesh->mVertices.begin(), mesh->mVertices.end(), KitFinite))
        failure = "a vertex is not finite";
    if (failure != nullptr)
    {
        mFoundation->report(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "createConvexMesh: %s", failure);
        mesh->releaseReference();
        return nullptr;
    }
    // Stored beside the vertices, which stay as they were read; getWorldBounds, for one, adds the
    // inflation itself.
    mesh->mInflation = inflation;
    mesh->mBounds = KitBoundsOf(mesh->mVertices);
    return mesh;
}

} // namespace physx
