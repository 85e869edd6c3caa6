#pragma once
// What the engine implements for the physics kit: allocator, errors, tasks,
// simulation events and query filters, and the query hits (see
// PxPhysicsKit.h).
#include "Platform/physx/PxKitGeometry.h"

namespace physx
{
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
} // namespace physx
