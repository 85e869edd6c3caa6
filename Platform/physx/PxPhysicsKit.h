#pragma once
// The physics kit: rigid bodies, shapes, scene queries and simulation events
// on Bullet. It includes no engine header; the engine implements its callback
// interfaces (allocator, errors, CPU dispatcher, simulation events, query
// filters) and reaches the rest through these classes.
//
// Model: a scene is one Bullet dynamics world. An actor is one Bullet
// collision object (a rigid body for dynamic actors) over a compound of its
// shapes. Shape pairs are filtered per pair by the scene's filter shader the
// first time their actors' contact manifolds hold points for them; trigger
// pairs, suppressed pairs and pairs without simulation shapes lose their
// points before the solver sees them. Events are collected during the step
// and delivered by fetchResults on the calling thread.
//
// Threading: everything on one thread at a time, except that simulate runs
// the Bullet step as a task through the CPU dispatcher; the caller must not
// touch the scene until fetchResults.
//
// Triangle meshes and convex meshes are cooked into the kit's own byte format
// (PxCooking) and read back from it (PxPhysics::createTriangleMesh and
// createConvexMesh). Cooked bytes may come from files: the reader bounds every
// count, checks every index and remap entry and refuses damaged data with one
// reported error and a null mesh. A mesh stays alive while shapes use it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace physx
{
using PxU32 = uint32_t;
using PxU16 = uint16_t;
using PxU8 = uint8_t;
using PxI32 = int32_t;
using PxReal = float;

constexpr PxU32 kPxPhysicsVersion = 0x03030300u;
constexpr PxReal kPxMaxF32 = 3.4028234663852886e38f;

struct PxVec3
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f;
    constexpr PxVec3() = default;
    constexpr PxVec3(PxReal ax, PxReal ay, PxReal az)
        : x(ax)
        , y(ay)
        , z(az)
    {
    }
    PxVec3 operator+(const PxVec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    PxVec3 operator-(const PxVec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    PxVec3 operator-() const { return {-x, -y, -z}; }
    PxVec3 operator*(PxReal s) const { return {x * s, y * s, z * s}; }
    PxReal dot(const PxVec3& v) const { return x * v.x + y * v.y + z * v.z; }
    PxVec3 cross(const PxVec3& v) const { return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x}; }
    PxReal magnitudeSquared() const { return dot(*this); }
    PxReal magnitude() const;
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
};

struct PxQuat
{
    PxReal x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    constexpr PxQuat() = default;
    constexpr PxQuat(PxReal ax, PxReal ay, PxReal az, PxReal aw)
        : x(ax)
        , y(ay)
        , z(az)
        , w(aw)
    {
    }
    PxQuat operator*(const PxQuat& q) const;
    PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    PxVec3 rotate(const PxVec3& v) const;
    PxVec3 rotateInv(const PxVec3& v) const { return getConjugate().rotate(v); }
};

struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    constexpr PxTransform() = default;
    constexpr PxTransform(const PxVec3& position, const PxQuat& rotation)
        : q(rotation)
        , p(position)
    {
    }
    explicit constexpr PxTransform(const PxVec3& position)
        : p(position)
    {
    }
    PxTransform operator*(const PxTransform& t) const { return {q.rotate(t.p) + p, q * t.q}; }
    PxTransform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
};

struct PxBounds3
{
    PxVec3 minimum;
    PxVec3 maximum;
};

struct PxFilterData
{
    PxU32 word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

namespace PxShapeFlag
{
enum : PxU8
{
    eSIMULATION_SHAPE = 1,
    eSCENE_QUERY_SHAPE = 2,
    eTRIGGER_SHAPE = 4,
    eVISUALIZATION = 8,
};
}
namespace PxRigidBodyFlag
{
enum : PxU8
{
    eKINEMATIC = 1,
    eENABLE_CCD = 4,
};
}
namespace PxActorFlag
{
enum : PxU8
{
    eDISABLE_GRAVITY = 2,
};
}
namespace PxActorType
{
enum : PxU32
{
    eRIGID_STATIC = 1,
    eRIGID_DYNAMIC = 2,
};
}
namespace PxForceMode
{
enum Enum : int
{
    eFORCE = 0,
    eIMPULSE = 1,
    eVELOCITY_CHANGE = 2,
    eACCELERATION = 3,
};
}
namespace PxPairFlag
{
enum : PxU16
{
    eSOLVE_CONTACT = 1,
    eNOTIFY_TOUCH_FOUND = 4,
    eNOTIFY_TOUCH_PERSISTS = 8,
    eNOTIFY_TOUCH_LOST = 16,
    eNOTIFY_CONTACT_POINTS = 0x200,
    eDETECT_DISCRETE_CONTACT = 0x400,
    eDETECT_CCD_CONTACT = 0x800,
};
}
namespace PxFilterFlag
{
enum : PxU16
{
    eKILL = 1,
    eSUPPRESS = 2,
};
}
namespace PxFilterObjectFlag
{
enum : PxU32
{
    eKINEMATIC = 0x10,
    eTRIGGER = 0x20,
};
}
namespace PxTriggerPairFlag
{
enum : PxU8
{
    eREMOVED_SHAPE_TRIGGER = 1,
    eREMOVED_SHAPE_OTHER = 2,
};
}
namespace PxContactPairFlag
{
enum : PxU16
{
    eREMOVED_SHAPE_0 = 1,
    eREMOVED_SHAPE_1 = 2,
};
}
namespace PxContactPairHeaderFlag
{
enum : PxU16
{
    eREMOVED_ACTOR_0 = 1,
    eREMOVED_ACTOR_1 = 2,
};
}
namespace PxHitFlag
{
enum : PxU16
{
    ePOSITION = 1,
    eNORMAL = 2,
    eDISTANCE = 4,
    eUV = 8,
    eMESH_BOTH_SIDES = 128,
    eMTD = 512,
};
}
namespace PxQueryFlag
{
enum : PxU16
{
    eSTATIC = 1,
    eDYNAMIC = 2,
    ePREFILTER = 4,
    ePOSTFILTER = 8,
    eANY_HIT = 16,
};
}
namespace PxQueryHitType
{
enum Enum : int
{
    eNONE = 0,
    eTOUCH = 1,
    eBLOCK = 2,
};
}
namespace PxErrorCode
{
enum Enum : int
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
};
}

enum class PxGeometryType : int
{
    eSPHERE = 0,
    ePLANE = 1,
    eCAPSULE = 2,
    eBOX = 3,
    eCONVEXMESH = 4,
    eTRIANGLEMESH = 5,
    eHEIGHTFIELD = 6,
    eINVALID = -1,
};

class PxTriangleMesh;
class PxConvexMesh;

struct PxGeometry
{
    PxGeometryType getType() const { return mType; }

protected:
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
    const PxBoxGeometry& box() const { return mBox; }
    const PxSphereGeometry& sphere() const { return mSphere; }
    const PxTriangleMeshGeometry& triangleMesh() const { return mMesh; }
    const PxConvexMeshGeometry& convexMesh() const { return mConvex; }

private:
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

// Engine callbacks.
class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(int code, const char* message, const char* file, int line) = 0;
};

class PxBaseTask;
class PxCpuDispatcher
{
public:
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
    virtual ~PxCpuDispatcher() = default;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher)
        : mDispatcher(dispatcher)
    {
    }
    void submit(PxBaseTask& task);
    PxCpuDispatcher* getCpuDispatcher() const { return mDispatcher; }

private:
    PxCpuDispatcher* mDispatcher;
};

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called by whoever ran the task, after run.
    virtual void release() = 0;
};

// A task with a reference count: it is handed to its task manager when the
// count drops to 0, and releasing it drops one reference of its continuation.
class PxLightCpuTask : public PxBaseTask
{
public:
    PxLightCpuTask() = default;
    void setContinuation(PxTaskManager& taskManager, PxLightCpuTask* continuation);
    void addReference() { ++mRefCount; }
    void removeReference();
    int32_t getReference() const { return mRefCount.load(); }
    PxLightCpuTask* getContinuation() const { return mCont; }
    void release() override;

protected:
    PxTaskManager* mTm = nullptr;
    PxLightCpuTask* mCont = nullptr;
    std::atomic<int32_t> mRefCount{0};
};

class PxShape;
class PxActor;
class PxRigidActor;

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxShape* otherShape = nullptr;
    PxU16 status = 0; // PxPairFlag::eNOTIFY_TOUCH_FOUND or _LOST
    PxU8 flags = 0;   // PxTriggerPairFlag
};

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation = 0.0f;
    PxVec3 normal;
    PxVec3 impulse;
};

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    PxU16 events = 0; // PxPairFlag touch bits
    PxU16 flags = 0;  // PxContactPairFlag
    PxU32 contactCount = 0;
    bool hasImpulses = true;
    // Copies up to bufferSize points; answers how many.
    PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const;
    const PxContactPairPoint* points = nullptr;
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxU16 flags = 0; // PxContactPairHeaderFlag
};

struct PxConstraintInfo
{
    void* externalReference = nullptr;
};

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, PxU32 count) = 0;
    virtual void onWake(PxActor** actors, PxU32 count) = 0;
    virtual void onSleep(PxActor** actors, PxU32 count) = 0;
    virtual void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, PxU32 count) = 0;
};

using PxFilterObjectAttributes = PxU32;
// (attributes 0, filter data 0, attributes 1, filter data 1, out pair flags,
// constant block, its size) -> PxFilterFlag bits (0 keeps the pair).
using PxSimulationFilterShader = PxU16 (*)(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes,
                                           PxFilterData, PxU16& pairFlags, const void* constantBlock,
                                           PxU32 constantBlockSize);

// Query hits.
struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};
struct PxLocationHit : PxQueryHit
{
    PxU16 flags = 0;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = kPxMaxF32;
};
struct PxRaycastHit : PxLocationHit
{
    PxReal u = 0.0f, v = 0.0f;
};
struct PxSweepHit : PxLocationHit
{
};
struct PxOverlapHit : PxQueryHit
{
};

class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, PxU16& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

struct PxQueryFilterData
{
    PxFilterData data;
    PxU16 flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};

// Receives query hits: one blocking hit, and touching hits through a touch
// buffer that is handed over with processTouches whenever it is full and at
// the end of the query.
template <typename HitType>
class PxHitCallback
{
public:
    PxHitCallback(HitType* touchBuffer, PxU32 maxTouches)
        : touches(touchBuffer)
        , maxNbTouches(maxTouches)
    {
    }
    virtual ~PxHitCallback() = default;
    // false stops the query.
    virtual bool processTouches(const HitType* buffer, PxU32 count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
};

template <typename HitType>
class PxHitBuffer : public PxHitCallback<HitType>
{
public:
    explicit PxHitBuffer(HitType* touchBuffer = nullptr, PxU32 maxTouches = 0)
        : PxHitCallback<HitType>(touchBuffer, maxTouches)
    {
    }
    bool processTouches(const HitType*, PxU32) override { return false; }
};
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;
using PxRaycastCallback = PxHitCallback<PxRaycastHit>;

template <PxU32 N>
class PxOverlapBufferN : public PxHitBuffer<PxOverlapHit>
{
public:
    PxOverlapBufferN()
        : PxHitBuffer<PxOverlapHit>(mStorage, N)
    {
    }

private:
    PxOverlapHit mStorage[N];
};

// Objects.
class PxMaterial
{
public:
    void release();
    void setStaticFriction(PxReal value) { mStaticFriction = value; }
    void setDynamicFriction(PxReal value) { mDynamicFriction = value; }
    void setRestitution(PxReal value) { mRestitution = value; }
    void setFrictionCombineMode(int mode) { mFrictionCombine = mode; }
    void setRestitutionCombineMode(int mode) { mRestitutionCombine = mode; }
    PxReal getStaticFriction() const { return mStaticFriction; }
    PxReal getDynamicFriction() const { return mDynamicFriction; }
    PxReal getRestitution() const { return mRestitution; }
    int getFrictionCombineMode() const { return mFrictionCombine; }
    int getRestitutionCombineMode() const { return mRestitutionCombine; }

private:
    friend class PxPhysics;
    class PxPhysics* mPhysics = nullptr;
    PxReal mStaticFriction = 0.5f;
    PxReal mDynamicFriction = 0.5f;
    PxReal mRestitution = 0.0f;
    int mFrictionCombine = 0;
    int mRestitutionCombine = 0;
};

class PxActor
{
public:
    virtual ~PxActor();
    virtual PxU32 getType() const = 0;
    void* userData = nullptr;
};

class PxScene;
struct PxKitActorData;

class PxRigidActor : public PxActor
{
public:
    ~PxRigidActor() override;
    void release();
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    // Null when the geometry cannot be built (triangle meshes, invalid sizes).
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material, PxU8 shapeFlags);
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    PxU32 getNbShapes() const { return static_cast<PxU32>(mShapes.size()); }
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    PxScene* getScene() const { return mScene; }
    PxU8 getActorFlags() const { return mActorFlags; }
    void setActorFlag(PxU8 flag, bool value);

    // Kit internals.
    PxKitActorData* kitData() const { return mData; }

protected:
    friend class PxScene;
    friend class PxShape;
    friend class PxPhysics;
    PxRigidActor(class PxPhysics& physics, const PxTransform& pose, bool dynamic);
    void rebuildCompound();

    class PxPhysics* mPhysics;
    PxScene* mScene = nullptr;
    std::vector<PxShape*> mShapes;
    PxKitActorData* mData;
    PxU8 mActorFlags = 0;
};

class PxRigidStatic : public PxRigidActor
{
public:
    PxU32 getType() const override { return PxActorType::eRIGID_STATIC; }

private:
    friend class PxPhysics;
    PxRigidStatic(class PxPhysics& physics, const PxTransform& pose)
        : PxRigidActor(physics, pose, false)
    {
    }
};

class PxRigidDynamic : public PxRigidActor
{
public:
    PxU32 getType() const override { return PxActorType::eRIGID_DYNAMIC; }

    PxVec3 getLinearVelocity() const;
    PxVec3 getAngularVelocity() const;
    void setLinearVelocity(const PxVec3& v, bool autowake = true);
    void setAngularVelocity(const PxVec3& w, bool autowake = true);
    PxReal getMass() const { return mMass; }
    void setMass(PxReal mass);
    PxVec3 getMassSpaceInertiaTensor() const { return mInertia; }
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxTransform getCMassLocalPose() const { return mCMassLocalPose; }
    void setCMassLocalPose(const PxTransform& pose);
    PxU8 getRigidBodyFlags() const { return mBodyFlags; }
    void setRigidBodyFlag(PxU8 flag, bool value);
    void setLinearDamping(PxReal value) { mLinearDamping = value < 0.0f ? 0.0f : value; }
    void setAngularDamping(PxReal value) { mAngularDamping = value < 0.0f ? 0.0f : value; }
    PxReal getLinearDamping() const { return mLinearDamping; }
    PxReal getAngularDamping() const { return mAngularDamping; }
    void setSleepThreshold(PxReal value);
    PxReal getSleepThreshold() const { return mSleepThreshold; }
    void setSolverIterationCounts(PxU32 position, PxU32 velocity = 1);
    void getSolverIterationCounts(PxU32& position, PxU32& velocity) const;
    void setMaxAngularVelocity(PxReal value) { mMaxAngularVelocity = value; }
    PxReal getMaxAngularVelocity() const { return mMaxAngularVelocity; }
    void setMaxDepenetrationVelocity(PxReal value) { mMaxDepenetrationVelocity = value; }
    PxReal getMaxDepenetrationVelocity() const { return mMaxDepenetrationVelocity; }
    bool getKinematicTarget(PxTransform& target) const;
    void setKinematicTarget(const PxTransform& target);
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();

private:
    friend class PxPhysics;
    friend class PxScene;
    friend class PxRigidActor;
    PxRigidDynamic(class PxPhysics& physics, const PxTransform& pose);
    void applyMassProperties();

    PxReal mMass = 1.0f;
    PxVec3 mInertia{1.0f, 1.0f, 1.0f};
    PxTransform mCMassLocalPose;
    PxU8 mBodyFlags = 0;
    PxReal mLinearDamping = 0.0f;
    PxReal mAngularDamping = 0.05f;
    PxReal mSleepThreshold = 0.005f;
    PxU32 mPositionIterations = 4;
    PxU32 mVelocityIterations = 1;
    PxReal mMaxAngularVelocity = 7.0f;
    PxReal mMaxDepenetrationVelocity = kPxMaxF32;
    bool mHasKinematicTarget = false;
    PxTransform mKinematicTarget;
    PxVec3 mForce;
};

class PxShape
{
public:
    PxGeometryType getGeometryType() const { return mGeometry.getType(); }
    PxGeometryHolder getGeometry() const { return mGeometry; }
    bool getBoxGeometry(PxBoxGeometry& out) const;
    bool getSphereGeometry(PxSphereGeometry& out) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& out) const;
    bool getConvexMeshGeometry(PxConvexMeshGeometry& out) const;
    // A geometry of another type, or one that cannot be built, is ignored.
    void setGeometry(const PxGeometry& geometry);
    PxTransform getLocalPose() const { return mLocalPose; }
    void setLocalPose(const PxTransform& pose);
    PxU8 getFlags() const { return mFlags; }
    void setFlags(PxU8 flags);
    PxFilterData getSimulationFilterData() const { return mSimulationFilterData; }
    // Writing the simulation filter data (even unchanged) re-filters the
    // shape's pairs at the next step.
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const { return mQueryFilterData; }
    void setQueryFilterData(const PxFilterData& data) { mQueryFilterData = data; }
    void setMaterials(PxMaterial* const* materials, PxU16 count);
    PxU16 getMaterials(PxMaterial** buffer, PxU16 bufferSize) const;
    void setContactOffset(PxReal value) { mContactOffset = value; }
    PxReal getContactOffset() const { return mContactOffset; }
    void setRestOffset(PxReal value) { mRestOffset = value; }
    PxReal getRestOffset() const { return mRestOffset; }
    PxRigidActor* getActor() const { return mActor; }
    void* userData = nullptr;

    // Kit internals.
    void* kitShape() const { return mBtShape; }
    PxU32 kitFilterVersion() const { return mFilterVersion; }
    PxTransform worldPose() const;

private:
    friend class PxRigidActor;
    friend class PxScene;
    PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial* material, PxU8 flags, void* btShape);
    ~PxShape();

    PxRigidActor* mActor;
    PxGeometryHolder mGeometry;
    PxTransform mLocalPose;
    PxU8 mFlags;
    PxFilterData mSimulationFilterData;
    PxFilterData mQueryFilterData;
    PxMaterial* mMaterial;
    PxReal mContactOffset = 0.02f;
    PxReal mRestOffset = 0.0f;
    void* mBtShape;
    PxU32 mFilterVersion = 0;
};

struct PxSceneDesc
{
    PxVec3 gravity;
    PxSimulationFilterShader filterShader = nullptr;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    PxU32 flags = 0;
};

struct PxSimulationStatistics
{
    PxU32 nbDynamicBodies = 0;
    PxU32 nbStaticBodies = 0;
};

struct PxKitSceneData;

class PxScene
{
public:
    void release();
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return mGravity; }
    void setBounceThresholdVelocity(PxReal value) { mBounceThreshold = value; }
    PxReal getBounceThresholdVelocity() const { return mBounceThreshold; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback) { mEventCallback = callback; }
    PxSimulationEventCallback* getSimulationEventCallback() const { return mEventCallback; }
    void addActor(PxRigidActor& actor);
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxU32 typeFlags) const;
    void getSimulationStatistics(PxSimulationStatistics& stats) const;
    PxTaskManager* getTaskManager() { return &mTaskManager; }
    // Hands one world step to the CPU dispatcher; the completion task's
    // reference is dropped once the step has run.
    void simulate(PxReal elapsedTime, PxLightCpuTask* completionTask = nullptr, void* scratch = nullptr,
                  PxU32 scratchSize = 0, bool controlSimulation = true);
    // Delivers the step's events to the callback on the calling thread.
    bool fetchResults(bool block = true);
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall,
                 PxU16 hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr) const;
    // Shapes whose world bounds meet the box's bounds (broadphase only).
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxHitCallback<PxOverlapHit>& hitCall,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr) const;

    // Kit internals.
    PxKitSceneData* kitData() const { return mData; }
    void runStep(PxReal dt);
    void shapeReleased(PxShape& shape);
    void actorReleased(PxRigidActor& actor);

private:
    friend class PxPhysics;
    explicit PxScene(class PxPhysics& physics, const PxSceneDesc& desc);
    ~PxScene();

    [[maybe_unused]] class PxPhysics* mPhysics; // the owner, kept as given; nothing reads it yet
    PxKitSceneData* mData;
    PxVec3 mGravity;
    PxReal mBounceThreshold = 2.0f;
    PxSimulationEventCallback* mEventCallback = nullptr;
    PxSimulationFilterShader mFilterShader;
    PxTaskManager mTaskManager;
};

class PxFoundation
{
public:
    void release();
    void setErrorLevel(int mask) { mErrorLevel = mask; }
    int getErrorLevel() const { return mErrorLevel; }
    PxErrorCallback& getErrorCallback() { return *mErrorCallback; }
    PxAllocatorCallback& getAllocatorCallback() { return *mAllocator; }
    // Reports through the error callback when the code is in the error level.
    void report(int code, const char* file, int line, const char* format, ...);

private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& error)
        : mAllocator(&allocator)
        , mErrorCallback(&error)
    {
    }
    PxAllocatorCallback* mAllocator;
    PxErrorCallback* mErrorCallback;
    int mErrorLevel = -1;
};

struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;
};

class PxPhysics
{
public:
    void release();
    PxScene* createScene(const PxSceneDesc& desc);
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxU32 getNbMaterials() const { return static_cast<PxU32>(mMaterials.size()); }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    // Meshes read from cooked bytes; null (with one reported error) when the
    // bytes are damaged.
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    const PxTolerancesScale& getTolerancesScale() const { return mScale; }
    PxFoundation& getFoundation() { return *mFoundation; }

    // Kit internals.
    void materialReleased(PxMaterial& material);

private:
    friend PxPhysics* PxCreateBasePhysics(PxU32, PxFoundation&, const PxTolerancesScale&, bool, void*);
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale)
        : mFoundation(&foundation)
        , mScale(scale)
    {
    }
    ~PxPhysics();
    PxFoundation* mFoundation;
    PxTolerancesScale mScale;
    std::vector<PxMaterial*> mMaterials;
};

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
