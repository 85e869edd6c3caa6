/*
 * Cooks one small pyramid-like point set twice, as an indexed triangle mesh and as a convex hull,
 * and writes each result as a seed. The cooker sends its bytes through an output stream that
 * gathers them in memory, and the option byte is put in front afterwards. A cooking call that
 * fails is counted in s_Failures.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>
#include <cstdlib>

#include "Platform/physx/PxPhysicsKit.h"

namespace fuzzseeds
{
namespace
{
// Cooked collision meshes from the physics kit's cooking: a triangle mesh
// with a degenerate triangle (so its remap table is not the identity) and a
// hull, each behind its option byte.
class SeedKitAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

class SeedKitErrors : public physx::PxErrorCallback
{
public:
    void reportError(int, const char* message, const char*, int) override
    {
        std::fprintf(stderr, "velto_fuzz_seeds: physics kit: %s\n", message);
    }
};

class SeedKitStream : public physx::PxOutputStream
{
public:
    physx::PxU32 write(const void* source, physx::PxU32 count) override
    {
        const auto* bytes = static_cast<const uint8_t*>(source);
        // Appends, because the cooker may deliver one mesh over many calls.
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    Bytes data;
};
} // namespace

void CookedMeshSeeds()
{
    static SeedKitAllocator s_Allocator;
    static SeedKitErrors s_Errors;
    physx::PxFoundation* foundation = physx::PxCreateFoundation(physx::kPxPhysicsVersion, s_Allocator, s_Errors);
    physx::PxCooking* cooking = physx::PxCreateCooking(physx::kPxPhysicsVersion, *foundation,
                                                       physx::PxCookingParams(physx::PxTolerancesScale()));
    // Five points of three floats, hence the stride of 12 below: four corners at height 0 and an
    // apex at height 1.
    const float points[] = {-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1, 0, 1, 0};
    // The first triangle names vertex 0 twice and so has no area. Each triangle is three 16-bit
    // indices, 6 bytes.
    const uint16_t triangles[] = {0, 0, 1, 0, 1, 2, 0, 2, 3, 0, 1, 4, 2, 3, 4};
    physx::PxTriangleMeshDesc mesh;
    mesh.points = {12, 5, points};
    mesh.triangles = {6, 5, triangles};
    // Without this flag the indices would be read as 32-bit values.
    mesh.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    SeedKitStream triangleBytes;
    if (!cooking->cookTriangleMesh(mesh, triangleBytes))
        ++s_Failures;
    WriteSeed("cooked_meshes", "triangles", Prefixed({0}, triangleBytes.data));
    physx::PxConvexMeshDesc hull;
    hull.points = {12, 5, points};
    // Only points are given, no polygons, so the cooker has to work out the hull itself.
    hull.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    SeedKitStream hullBytes;
    if (!cooking->cookConvexMesh(hull, hullBytes))
        ++s_Failures;
    WriteSeed("cooked_meshes", "hull", Prefixed({1}, hullBytes.data));
    // The cooker was created on the foundation, so it goes first.
    cooking->release();
    foundation->release();
}
} // namespace fuzzseeds
