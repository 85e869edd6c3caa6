#include "Runtime/objects/ManagedHandle.h"

#include "Runtime/core/EngineLog.h"

namespace
{
ScriptRuntimeHooks s_Hooks;
bool s_HasHooks = false;
} // namespace

void SetScriptRuntimeHooks(const ScriptRuntimeHooks* hooks)
{
    s_HasHooks = hooks != nullptr;
    s_Hooks = hooks != nullptr ? *hooks : ScriptRuntimeHooks();
}

bool HasScriptRuntime()
{
    return s_HasHooks;
}

ManagedObjectPtr ManagedHandleTarget(uint32_t handle)
{
    if (!s_HasHooks || s_Hooks.handleTarget == nullptr)
        return nullptr;
    return s_Hooks.handleTarget(handle);
}

void SetWrapperNativeObject(ManagedObjectPtr wrapper, Object* object)
{
    if (wrapper == nullptr || !s_HasHooks || s_Hooks.setWrapperNativeObject == nullptr)
        return;
    s_Hooks.setWrapperNativeObject(wrapper, object);
}

ManagedObjectPtr ManagedHandle::GetTarget() const
{
    if (m_Mode == kManagedHandleStrongCached && m_Object != nullptr)
        return m_Object;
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
    if (!s_HasHooks || s_Hooks.newHandle == nullptr)
    {
        // Without a script runtime there is no handle table to hold the object;
        // the record must not pretend to hold it.
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
            "ManagedHandle::Acquire(): no script runtime is installed (mode %d); no handle was taken", mode);
        record.m_Handle = kNoManagedHandle;
        record.m_Object = nullptr;
        return;
    }
    const bool strong = mode != kManagedHandleWeak;
    record.m_Handle = s_Hooks.newHandle(object, strong);
    record.m_Object = strong ? object : nullptr;
}

void ManagedHandle::AcquireStrong(ManagedHandle& record, ManagedObjectPtr object)
{
    Acquire(record, object, kManagedHandleStrongCached);
}

void ManagedHandle::Release(ManagedHandle& record)
{
    if (record.HasHandle() && s_HasHooks && s_Hooks.freeHandle != nullptr)
        s_Hooks.freeHandle(static_cast<uint32_t>(record.m_Handle));
    record.m_Handle = kNoManagedHandle;
    record.m_Mode = kManagedHandleEmpty;
    record.m_Object = nullptr;
}
