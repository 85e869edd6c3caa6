#pragma once
// The record through which a native owner (every engine Object among others)
// holds a script object: a garbage-collector handle number, a mode and, in the
// pinned mode, the object itself.
//
// The handle table lives in the script runtime (Runtime/Mono), a later module
// that registers its handle service (ScriptHandleServiceSlot) when it starts.
// Without it there is no script runtime: no handle can be taken, targets are
// null and releasing only empties the record.
//
// Rules: one record belongs to one thread at a time; the service may be called
// on any thread (the runtime locks its own table). Acquiring does not release a
// handle the record already holds: acquire only on an empty record.
#include <cstdint>

#include "Runtime/core/Utilities/OwnerService.h"

class Object;

using ManagedObjectPtr = void*;

constexpr uint64_t kNoManagedHandle = ~uint64_t(0);

enum ManagedHandleMode : int32_t
{
    kManagedHandleEmpty = 0,
    kManagedHandleWeak = 1,         // the object is reached through the handle
    kManagedHandleStrongCached = 2, // pinned; the object is kept in the record
};

struct ManagedHandle
{
    uint64_t m_Handle = kNoManagedHandle;
    int32_t m_Mode = kManagedHandleEmpty;
    ManagedObjectPtr m_Object = nullptr;

    bool HasHandle() const { return m_Handle != kNoManagedHandle; }
    // The script object held: the cached one in the pinned mode, else the target
    // of the handle, else null.
    ManagedObjectPtr GetTarget() const;

    // Stores the mode. With an object, mode 1 takes a weak handle and caches
    // nothing, any other mode a pinned handle with the object cached; without an
    // object the record holds no handle. With no script runtime installed a
    // request with an object is logged and leaves the record without a handle.
    static void Acquire(ManagedHandle& record, ManagedObjectPtr object, int32_t mode);
    // Acquire in the pinned mode: how script wrappers are attached.
    static void AcquireStrong(ManagedHandle& record, ManagedObjectPtr object);
    // Frees the handle when there is one; the record becomes empty.
    static void Release(ManagedHandle& record);
};

// The object behind a handle number; null when a weak handle's object was
// collected or no script runtime is installed.
ManagedObjectPtr ManagedHandleTarget(uint32_t handle);

// Stores the native object in a script wrapper (null detaches it); nothing when
// no script runtime is installed.
void SetWrapperNativeObject(ManagedObjectPtr wrapper, Object* object);

// The script runtime's handle table. Owner: Runtime/Mono
// (InstallManagedHandleRuntime, run when the runtime starts and stops; main
// thread, while no handle operation runs). The null object takes no handle
// (logging once that handles were refused), answers null targets and writes
// no wrapper.
class IScriptHandleService
{
public:
    // A new handle number on the object: pinned when strong, else weak.
    virtual uint32_t NewHandle(ManagedObjectPtr object, bool strong) = 0;
    virtual void FreeHandle(uint32_t handle) = 0;
    virtual ManagedObjectPtr HandleTarget(uint32_t handle) = 0;
    virtual void SetWrapperNativeObject(ManagedObjectPtr wrapper, Object* object) = 0;

protected:
    ~IScriptHandleService() = default;
};
OwnerServiceSlot<IScriptHandleService>& ScriptHandleServiceSlot();
bool HasScriptRuntime();
