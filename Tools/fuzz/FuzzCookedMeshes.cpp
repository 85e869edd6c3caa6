// Cooked collision meshes: the input is one option byte (bit 0: a convex
// mesh, else a triangle mesh) and then the cooked bytes, read through the
// physics kit. A mesh that reads is raycast and released as shapes use it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Platform/physx/PxPhysicsKit.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
class FuzzKitAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so the request is
        // rounded up to the next 16: 20 bytes become 32, and 32 stay 32. The physics kit needs its
        // blocks 16-byte aligned.
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};

class FuzzKitErrors : public physx::PxErrorCallback
{
public:
    // Reports are dropped because damaged input is the normal case here; a mesh that is refused
    // shows as a null pointer instead.
    void reportError(int, const char*, const char*, int) override {}
};

// Borrows the input bytes without copying them, so the buffer must outlive the stream.
class FuzzByteStream : public physx::PxInputStream
{
public:
    FuzzByteStream(const uint8_t* data, size_t size)
        : m_Data(data)
        , m_Size(size)
    {
    }
    physx::PxU32 read(void* destination, physx::PxU32 count) override
    {
        // m_Position never passes m_Size, so the subtraction can't wrap. With 10 bytes, position 8
        // and a count of 4, this gives 2, and the next read gives 0.
        const size_t n = count < m_Size - m_Position ? count : m_Size - m_Position;
        if (n != 0)
            std::memcpy(destination, m_Data + m_Position, n);
        m_Position += n;
        return static_cast<physx::PxU32>(n);
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};

physx::PxPhysics& FuzzKitPhysics()
{
    static FuzzKitAllocator s_Allocator;
    static FuzzKitErrors s_Errors;
    // Built on the first call and kept for the process, as the kit allows one foundation at a
    // time. The allocator and error callback are static too, since the foundation goes on using
    // them.
    static physx::PxPhysics* s_Physics = []
    {
        physx::PxFoundation* foundation = physx::PxCreateFoundation(physx::kPxPhysicsVersion, s_Allocator, s_Errors);
        return physx::PxCreateBasePhysics(physx::kPxPhysicsVersion, *foundation, physx::PxTolerancesScale(), false,
                                          nullptr);
    }();
    return *s_Physics;
}

template <typename Geometry>
void FuzzRaycastThrough(const Geometry& geometry)
{
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(geometry, physx::PxTransform(), 1.0f);
    const physx::PxVec3 center = (bounds.minimum + bounds.maximum) * 0.5f;
    physx::PxRaycastHit hit;
    // The ray runs from 1000 above the centre of the bounds to 1000 below it. Both sides count, so
    // the winding of the input's triangles doesn't decide whether one is hit.
    physx::PxGeometryQuery::raycast(center + physx::PxVec3(0.0f, 1000.0f, 0.0f), physx::PxVec3(0.0f, -1.0f, 0.0f),
                                    geometry, physx::PxTransform(), 2000.0f,
                                    physx::PxHitFlag::ePOSITION | physx::PxHitFlag::eMESH_BOTH_SIDES, 1, &hit);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    physx::PxPhysics& physics = FuzzKitPhysics();
    FuzzInput input(data, size);
    const bool convex = (input.Byte() & 1) != 0;
    FuzzByteStream stream(input.Data(), input.Size());
    if (convex)
    {
        // A null mesh means the bytes were refused, which is an ordinary result. One that was made
        // is released, or meshes would pile up over the runs.
        if (physx::PxConvexMesh* mesh = physics.createConvexMesh(stream))
        {
            FuzzRaycastThrough(physx::PxConvexMeshGeometry(mesh));
            mesh->release();
        }
    }
    else if (physx::PxTriangleMesh* mesh = physics.createTriangleMesh(stream))
    {
        FuzzRaycastThrough(physx::PxTriangleMeshGeometry(mesh));
        mesh->release();
    }
    return 0;
}
