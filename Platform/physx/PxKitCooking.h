#pragma once
// The physics kit's meshes and their cooking, the character controllers
// and the free functions: creation, geometry queries and mass (see
// PxPhysicsKit.h).
#include "Platform/physx/PxKitObjects.h"

namespace physx
{
// Meshes: read-only geometry shared by every shape that uses it. release drops
// the creator's reference; the mesh goes when no shape uses it any more.
class PxKitMeshBase
{
public:
    void release() { releaseReference(); }
    PxBounds3 getLocalBounds() const { return mBounds; }

    // Kit internals.
    void acquireReference() { ++mRefCount; }
    void releaseReference();
    void* kitShape() const { return mBtShape; }

protected:
    PxKitMeshBase() = default;
    virtual ~PxKitMeshBase() = default;
    std::atomic<int32_t> mRefCount{1};
    PxBounds3 mBounds;
    void* mBtShape = nullptr;
};

class PxTriangleMesh : public PxKitMeshBase
{
public:
    PxU32 getNbVertices() const { return static_cast<PxU32>(mVertices.size()); }
    const PxVec3* getVertices() const { return mVertices.data(); }
    PxU32 getNbTriangles() const { return static_cast<PxU32>(mTriangles.size() / 3); }
    // Three vertex indices per triangle, in the order they were cooked.
    const PxU32* getTriangles() const { return mTriangles.data(); }
    // For each triangle, its index in the triangles the cooking was given.
    const PxU32* getTrianglesRemap() const { return mRemap.data(); }
    bool hasFlippedNormals() const { return mFlipped; }

private:
    friend class PxPhysics;
    PxTriangleMesh() = default;
    ~PxTriangleMesh() override;
    std::vector<PxVec3> mVertices;
    std::vector<PxU32> mTriangles;
    std::vector<PxU32> mRemap;
    std::vector<int> mBtIndices;
    void* mBtMeshInterface = nullptr;
    bool mFlipped = false;
};

class PxConvexMesh : public PxKitMeshBase
{
public:
    PxU32 getNbVertices() const { return static_cast<PxU32>(mVertices.size()); }
    const PxVec3* getVertices() const { return mVertices.data(); }
    // How far the hull is pushed out (the skin width of inflated cooking).
    PxReal getInflation() const { return mInflation; }

private:
    friend class PxPhysics;
    PxConvexMesh() = default;
    ~PxConvexMesh() override;
    std::vector<PxVec3> mVertices;
    PxReal mInflation = 0.0f;
};

struct PxBoundedData
{
    PxU32 stride = 0;
    PxU32 count = 0;
    const void* data = nullptr;
};

namespace PxMeshFlag
{
enum : PxU16
{
    eFLIPNORMALS = 1,
    e16_BIT_INDICES = 2,
};
}
namespace PxConvexFlag
{
enum : PxU16
{
    e16_BIT_INDICES = 1,
    eCOMPUTE_CONVEX = 4,
    eINFLATE_CONVEX = 8,
};
}

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    PxU16 flags = 0;
};

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxU16 flags = 0;
    PxU16 vertexLimit = 256;
};

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& scale)
        : skinWidth(0.025f * scale.length)
        , areaTestEpsilon(0.06f * scale.length * scale.length)
    {
    }
    PxU32 targetPlatform = 0; // 0 PC, 2 console, 3 ARM: one byte format for all here
    PxReal skinWidth;
    PxReal areaTestEpsilon;
    PxReal meshWeldTolerance = 0.0f;
    PxReal meshSizePerformanceTradeOff = 0.55f;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
};

class PxCooking
{
public:
    void release();
    const PxCookingParams& getParams() const { return mParams; }
    void setParams(const PxCookingParams& params) { mParams = params; }
    // False when the description holds no usable triangle, an index past the
    // points or a point that is not finite. Degenerate triangles are dropped
    // (the remap table keeps the source numbering).
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const;
    // The hull of the points (at most vertexLimit of them, chosen as the
    // extreme points in evenly spread directions); false for fewer than four
    // points, a flat hull or a point that is not finite.
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const;

private:
    friend PxCooking* PxCreateCooking(PxU32, PxFoundation&, const PxCookingParams&);
    PxCooking(PxFoundation& foundation, const PxCookingParams& params)
        : mFoundation(&foundation)
        , mParams(params)
    {
    }
    PxFoundation* mFoundation;
    PxCookingParams mParams;
};

// Character controllers. The manager exists with its scene; this kit moves no
// controllers of its own, but the callback interfaces are those a controller
// implementation reports through.
struct PxExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

class PxController
{
public:
    virtual ~PxController() = default;
    virtual PxRigidDynamic* getActor() const = 0;
    void* userData = nullptr;
};

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    PxReal length = 0.0f;
};
struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};
struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};
struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
    virtual ~PxUserControllerHitReport() = default;
};

class PxControllerManager
{
public:
    explicit PxControllerManager(PxScene& scene)
        : mScene(&scene)
    {
    }
    void release() { delete this; }
    PxScene& getScene() const { return *mScene; }
    PxU32 getNbControllers() const { return 0; }

private:
    PxScene* mScene;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                               bool trackOutstandingAllocations, void* profileZoneManager);
void PxRegisterHeightFields(PxPhysics& physics);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

namespace PxGeometryQuery
{
PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation = 1.01f);
// Up to maxHits hits (this kit gives at most one) of the ray against the
// geometry at the pose; answers the count.
PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose,
              PxReal maxDist, PxU16 hitFlags, PxU32 maxHits, PxRaycastHit* hits);
// Sweeps geometry0 (a sphere or box) from pose0 along unitDir for distance
// against geometry1 (a convex shape or a triangle mesh) at pose1. A start in overlap hits at distance 0, or, with
// eMTD and without eDISTANCE, at minus the penetration depth along the
// separating direction.
bool sweep(const PxVec3& unitDir, PxReal distance, const PxGeometry& geometry0, const PxTransform& pose0,
           const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& sweepHit, PxU16 hitFlags);
} // namespace PxGeometryQuery

namespace PxRigidBodyExt
{
// Mass spread over the simulation shapes by volume; null massLocalPose puts
// the centre of mass at the shapes' centroid.
bool setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose = nullptr,
                             bool includeNonSimShapes = false);
} // namespace PxRigidBodyExt
} // namespace physx
