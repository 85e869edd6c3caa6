#pragma once
// AsyncOperation: the base of every operation a script can wait on (scene and
// asset loads, unloading, downloads). Reference counted and shared between the
// loading thread and the main thread; the creator holds the first reference,
// the loading queue, the script-side wrapper and a waiting coroutine one each,
// and the last Release destroys it.
//
// It holds the continuation of at most one waiting coroutine: a callback on the
// coroutine's behaviour (kept by instance ID, so a destroyed behaviour is never
// called), its user data and a clean-up that releases that user data. The
// continuation is set, run and cleared on the main thread; the loading thread
// clears it only when it shuts down.
#include <cstdint>

#include "Runtime/core/Containers/ThreadSharedObject.h"

class Object;

class AsyncOperation : public ThreadSharedObject
{
public:
    using CoroutineCallback = void (*)(Object* behaviour, void* userData);
    using CoroutineCleanup = void (*)(void* userData);

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    virtual int32_t GetPriority() { return 0; }
    virtual void SetPriority(int32_t /*priority*/) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool /*allow*/) {}
    // Drops one reference; the last one destroys the operation.
    virtual void Release();

    // Stores the continuation of the coroutine that waits on this operation. A
    // null behaviour stores instance ID 0; all nulls empty the slot without
    // running the old clean-up. A callback needs a clean-up.
    void SetCoroutineCallback(CoroutineCallback callback, Object* behaviour, void* userData, CoroutineCleanup cleanup);
    // After the operation is done: calls the callback when its behaviour still
    // exists, then the clean-up either way, and empties the slot. At most once.
    void InvokeCoroutineCallback();
    // Runs the clean-up of a stored continuation without calling it.
    void ClearCoroutineCallback();
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    int32_t GetCoroutineBehaviourID() const { return m_BehaviourID; }
    void* GetCoroutineUserData() const { return m_CoroutineUserData; }

protected:
    AsyncOperation() = default;
    ~AsyncOperation() override;

private:
    CoroutineCallback m_CoroutineCallback = nullptr;
    CoroutineCleanup m_CoroutineCleanup = nullptr;
    void* m_CoroutineUserData = nullptr;
    int32_t m_BehaviourID = 0;
};
