/*
 * Describes collision shapes as small tagged values and declares the byte streams that cooked data
 * passes through. Each concrete geometry sets its type tag in its constructor, and code holding a
 * PxGeometry reference reads that tag to learn which derived struct it may cast to. Mesh
 * geometries add a scale and a plain pointer to the mesh. The holder keeps one member per concrete
 * kind plus a tag of its own, so a geometry can be stored by value when its kind is known only at
 * run time.
 */
#pragma once
// The physics kit's geometries and the byte streams of cooked data (see
// PxPhysicsKit.h).
#include "Platform/physx/PxKitTypes.h"

namespace physx
{
class PxTriangleMesh;
class PxConvexMesh;

struct PxGeometry
{
    PxGeometryType getType() const { return mType; }

protected:
    // Protected so that only derived geometries choose a tag. Copying one into a plain PxGeometry
    // by value keeps the tag but loses the dimensions, so pass geometries by reference.
    explicit constexpr PxGeometry(PxGeometryType type)
        : mType(type)
    {
    }
    PxGeometryType mType;
};

struct PxBoxGeometry : PxGeometry
{
    constexpr PxBoxGeometry()
        : PxGeometry(PxGeometryType::eBOX)
    {
    }
    explicit constexpr PxBoxGeometry(const PxVec3& halfExtents_)
        : PxGeometry(PxGeometryType::eBOX)
        , halfExtents(halfExtents_)
    {
    }
    // Measured from the centre: (1, 2, 3) is a box of 2 by 4 by 6.
    PxVec3 halfExtents;
};

struct PxSphereGeometry : PxGeometry
{
    constexpr PxSphereGeometry()
        : PxGeometry(PxGeometryType::eSPHERE)
    {
    }
    explicit constexpr PxSphereGeometry(PxReal radius_)
        : PxGeometry(PxGeometryType::eSPHERE)
        , radius(radius_)
    {
    }
    PxReal radius = 0.0f;
};

// Scale of a mesh geometry, applied in the mesh's frame (rotation identity
// is the only rotation this kit applies).
struct PxMeshScale
{
    PxVec3 scale{1.0f, 1.0f, 1.0f};
    PxQuat rotation;
    constexpr PxMeshScale() = default;
    explicit constexpr PxMeshScale(const PxVec3& s)
        : scale(s)
    {
    }
    constexpr PxMeshScale(const PxVec3& s, const PxQuat& r)
        : scale(s)
        , rotation(r)
    {
    }
};

namespace PxMeshGeometryFlag
{
enum : PxU8
{
    eDOUBLE_SIDED = 2,
};
}

struct PxTriangleMeshGeometry : PxGeometry
{
    constexpr PxTriangleMeshGeometry()
        : PxGeometry(PxGeometryType::eTRIANGLEMESH)
    {
    }
    PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& scaling = PxMeshScale(), PxU8 flags = 0)
        : PxGeometry(PxGeometryType::eTRIANGLEMESH)
        , scale(scaling)
        , meshFlags(flags)
        , triangleMesh(mesh)
    {
    }
    PxMeshScale scale;
    PxU8 meshFlags = 0;
    // Stored as given, without acquireReference, so the mesh must outlive this geometry and its
    // copies.
    PxTriangleMesh* triangleMesh = nullptr;
};

struct PxConvexMeshGeometry : PxGeometry
{
    constexpr PxConvexMeshGeometry()
        : PxGeometry(PxGeometryType::eCONVEXMESH)
    {
    }
    PxConvexMeshGeometry(PxConvexMesh* mesh, const PxMeshScale& scaling = PxMeshScale())
        : PxGeometry(PxGeometryType::eCONVEXMESH)
        , scale(scaling)
        , convexMesh(mesh)
    {
    }
    PxMeshScale scale;
    PxConvexMesh* convexMesh = nullptr;
};

// A copy of any geometry.
class PxGeometryHolder
{
public:
    PxGeometryHolder() = default;
    explicit PxGeometryHolder(const PxGeometry& geometry) { storeAny(geometry); }
    void storeAny(const PxGeometry& geometry);
    PxGeometryType getType() const { return mType; }
    const PxGeometry& any() const;
    // This and the next three accessors return their member without looking at mType, so check
    // getType first.
    const PxBoxGeometry& box() const { return mBox; }
    const PxSphereGeometry& sphere() const { return mSphere; }
    const PxTriangleMeshGeometry& triangleMesh() const { return mMesh; }
    const PxConvexMeshGeometry& convexMesh() const { return mConvex; }

private:
    // Stays eINVALID in a default-built holder, even though the four members below already carry
    // their own tags.
    PxGeometryType mType = PxGeometryType::eINVALID;
    PxBoxGeometry mBox;
    PxSphereGeometry mSphere;
    PxTriangleMeshGeometry mMesh;
    PxConvexMeshGeometry mConvex;
};

// Byte streams of cooked data.
class PxOutputStream
{
public:
    virtual PxU32 write(const void* source, PxU32 count) = 0;
    virtual ~PxOutputStream() = default;
};
class PxInputStream
{
public:
    virtual PxU32 read(void* destination, PxU32 count) = 0;
    virtual ~PxInputStream() = default;
};
} // namespace physx
