/*
 * Declares the objects that callers hold pointers to. A foundation carries the reports, a physics
 * object is made on it, and scenes, actors, materials and meshes come from there, while shapes
 * come from an actor. Most constructors are private or protected and opened to friends, so objects
 * are made through create calls and not with new. Many setters only store a member, to be read
 * when the value is needed. Implementation data stays behind void pointers and structs that are
 * declared without their contents. A step begins with simulate and is finished by fetchResults.
 */
#pragma once
// The physics kit's objects: materials, actors, shapes, the scene, the
// foundation and the physics object that makes them (see PxPhysicsKit.h).
#include "Platform/physx/PxKitCallbacks.h"

namespace physx
{
// Objects.
// A material lives while its creator holds it or a shape uses it: release()
// drops the creator's hold and takes it out of the physics object's list
// (getMaterials no longer answers it), and the last shape that lets it go
// frees it, so a shape never points at a freed material.
class PxMaterial
{
public:
    void release();
    // The setters here store the value as given and touch no shape, so a change takes effect
    // wherever the material is next read.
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

    // Kit internals: the shapes' hold.
    void acquireReference() { ++mReferences; }
    void releaseReference();

private:
    friend class PxPhysics;
    class PxPhysics* mPhysics = nullptr;
    // A material used by two shapes stands at 3. After the creator's release it is 2, and it lives
    // on until both shapes let go.
    PxU32 mReferences = 1; // the creator's hold and one per shape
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
// Declared without contents: users of this header can pass the pointer along but not look inside.
struct PxKitActorData;

// Holds what static and dynamic actors share: the shapes, the flags, the internal data and the
// link to the scene. Friends reach the members directly, so a change to how mScene or mShapes is
// kept has to be checked against PxScene, PxShape and PxPhysics too.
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
    void rebuildCollisionShape();

    class PxPhysics* mPhysics;
    PxScene* mScene = nullptr;
    std::vector<PxShape*> mShapes;
    PxKitActorData* mData;
    PxU8 mActorFlags = 0;
};

// Adds only its type tag and the false it passes for dynamic; shapes, pose and flags are handled
// by the base.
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

// Mass, inertia, damping and the limits are members of this class, and their getters answer them
// directly. The velocities have no member here, so there is no second copy in this class to keep
// in step.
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
    // Negative damping would add speed instead of taking it away, so it is stored as 0: -0.5
    // becomes 0, while 0.2 stays 0.2.
    void setLinearDamping(PxReal value) { mLinearDamping = value < 0.0f ? 0.0f : value; }
    void setAngularDamping(PxReal value) { mAngularDamping = value < 0.0f ? 0.0f : value; }
    PxReal getLinearDamping() const { return mLinearDamping; }
    PxReal getAngularDamping() const { return mAngularDamping; }
    void setSleepThreshold(PxReal value);
    PxReal getSleepThreshold() const { return mSleepThreshold; }
    // A call that names only the position count passes 1 for the velocity count; it does not mean
    // that the velocity count should be left as it was.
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
    // The largest float, which in effect means no limit until a caller sets one.
    PxReal mMaxDepenetrationVelocity = kPxMaxF32;
    // Kept apart from the pose because every pose, the default one included, is a valid target;
    // the pose alone could not say that none is set.
    bool mHasKinematicTarget = false;
    PxTransform mKinematicTarget;
    PxVec3 mForce;
};

// Bound to the actor given at construction, with no setter to move it to another. The constructor
// and destructor are private, so callers get a shape through createShape and cannot delete it
// themselves.
class PxShape
{
public:
    PxGeometryType getGeometryType() const { return mGeometry.getType(); }
    // Returned by value: editing the copy changes nothing until it is handed to setGeometry.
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
    // A plain store, unlike its simulation counterpart: the filter version does not move and no
    // pair is filtered again.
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
    // The members hold only the pose relative to the actor, so the result describes the moment of
    // the call and goes stale when the actor moves.
    PxTransform worldPose() const;

private:
    friend class PxRigidActor;
    friend class PxScene;
    // Takes a Bullet shape that is already built, so geometry that cannot be built can be turned
    // down before any PxShape exists.
    PxShape(PxRigidActor& actor, const PxGeometry& geometry, PxMaterial* material, PxU8 flags, void* btShape);
    ~PxShape();

    PxRigidActor* mActor;
    PxGeometryHolder mGeometry;
    PxTransform mLocalPose;
    PxU8 mFlags;
    PxFilterData mSimulationFilterData;
    PxFilterData mQueryFilterData;
    // A single pointer: though setMaterials takes an array, the shape has room for one material.
    PxMaterial* mMaterial;
    PxReal mContactOffset = 0.02f;
    PxReal mRestOffset = 0.0f;
    void* mBtShape;
    // A counter and not a flag: a reader can compare it with the value it last saw, so nobody has
    // to clear it.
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

// Events are held back until fetchResults, so the callback runs on the thread that asks for the
// results and not on one of the dispatcher's. Code that relies on contact events therefore sees
// them only after that call.
class PxScene
{
public:
    void release();
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return mGravity; }
    void setBounceThresholdVelocity(PxReal value) { mBounceThreshold = value; }
    PxReal getBounceThresholdVelocity() const { return mBounceThreshold; }
    // The scene keeps the bare pointer, so the callback must stay alive while it is set; passing
    // null clears it.
    void setSimulationEventCallback(PxSimulationEventCallback* callback) { mEventCallback = callback; }
    PxSimulationEventCallback* getSimulationEventCallback() const { return mEventCallback; }
    void addActor(PxRigidActor& actor);
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    PxU32 getNbActors(PxU32 typeFlags) const;
    void getSimulationStatistics(PxSimulationStatistics& stats) const;
    // Points at a member of the scene, so it is valid only as long as the scene is.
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
    // Takes references but keeps pointers: both callbacks belong to the caller and must outlive
    // their use by the foundation.
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& error)
        : mAllocator(&allocator)
        , mErrorCallback(&error)
    {
    }
    PxAllocatorCallback* mAllocator;
    PxErrorCallback* mErrorCallback;
    // All bits are set, so no code is masked out until setErrorLevel narrows the mask.
    int mErrorLevel = -1;
};

// Copied into the physics object when that is made, so later edits to the caller's struct have no
// effect there.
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
    // Borrowed: the mesh create methods report through it, so the foundation must outlive this
    // object's use.
    PxFoundation* mFoundation;
    PxTolerancesScale mScale;
    // Lists the materials whose creator still holds them. One that was released but is still used
    // by a shape is alive and yet not in here.
    std::vector<PxMaterial*> mMaterials;
};
} // namespace physx
