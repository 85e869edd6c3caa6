/*
 * Moves script objects in and out of handle records by way of the script runtime's handle service,
 * reached through one slot. A record goes from empty to holding through Acquire and back to empty
 * through Release; GetTarget reads it in between. While no service is registered, a fallback
 * object answers the calls.
 */
#include "Runtime/objects/ManagedHandle.h"

#include "Runtime/core/EngineLog.h"

namespace
{
class NullScriptHandleService final : public IScriptHandleService
{
public:
    // Acquire logs each refusal itself; nothing else is work skipped.
    uint32_t NewHandle(ManagedObjectPtr, bool) override { return ~uint32_t(0); }
    void FreeHandle(uint32_t) override {}
    ManagedObjectPtr HandleTarget(uint32_t) override { return nullptr; }
    void SetWrapperNativeObject(ManagedObjectPtr, Object*) override
    {
        LogServiceSkippedOnce("ManagedHandle: no script runtime, wrapper native object not written");
    }
};
NullScriptHandleService s_NullScriptHandles;
OwnerServiceSlot<IScriptHandleService> s_ScriptHandleSlot("ScriptHandles", s_NullScriptHandles);
} // namespace

OwnerServiceSlot<IScriptHandleService>& ScriptHandleServiceSlot()
{
    return s_ScriptHandleSlot;
}

bool HasScriptRuntime()
{
    return s_ScriptHandleSlot.IsPresent();
}

ManagedObjectPtr ManagedHandleTarget(uint32_t handle)
{
    return s_ScriptHandleSlot.Get().HandleTarget(handle);
}

void SetWrapperNativeObject(ManagedObjectPtr wrapper, Object* object)
{
    // Returning here keeps a null wrapper from reaching the service, so the fallback logs nothing
    // for it.
    if (wrapper == nullptr)
        return;
    s_ScriptHandleSlot.Get().SetWrapperNativeObject(wrapper, object);
}

ManagedObjectPtr ManagedHandle::GetTarget() const
{
    if (m_Mode == kManagedHandleStrongCached && m_Object != nullptr)
        return m_Object;
    // The test has to precede the cast: kNoManagedHandle cut to 32 bits is 0xFFFFFFFF, which the
    // service would receive as an ordinary handle number.
    if (!HasHandle())
        return nullptr;
    return ManagedHandleTarget(static_cast<uint32_t>(m_Handle));
}

void ManagedHandle::Acquire(ManagedHandle& record, ManagedObjectPtr object, int32_t mode)
{
    record.m_Mode = mode;
    if (object == nullptr)
    {
        record.m_Handle = kNoManagedHandle;
        record.m_Object = nullptr;
        return;
    }
    // The fallback's NewHandle result, 0xFFFFFFFF, widens to a 64-bit value that differs from
    // kNoManagedHandle. Without this branch HasHandle would answer true for a handle that does not
    // exist.
    if (!HasScriptRuntime())
    {
        // Without a script runtime there is no handle table to hold the object;
        // the record must not pretend to hold it.
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "ManagedHandle::Acquire(): no script runtime is installed (mode %d); no handle was taken",
                        mode);
        record.m_Handle = kNoManagedHandle;
        record.m_Object = nullptr;
        return;
    }
    const bool strong = mode != kManagedHandleWeak;
    record.m_Handle = s_ScriptHandleSlot.Get().NewHandle(object, strong);
    record.m_Object = strong ? object : nullptr;
}

void ManagedHandle::AcquireStrong(ManagedHandle& record, ManagedObjectPtr object)
{
    Acquire(record, object, kManagedHandleStrongCached);
}

void ManagedHandle::Release(ManagedHandle& record)
{
    // Emptying the record below means a second Release finds no handle and does not free the same
    // number twice.
    if (record.HasHandle())
        s_ScriptHandleSlot.Get().FreeHandle(static_cast<uint32_t>(record.m_Handle));
    record.m_Handle = kNoManagedHandle;
    record.m_Mode = kManagedHandleEmpty;
    record.m_Object = nullptr;
}
